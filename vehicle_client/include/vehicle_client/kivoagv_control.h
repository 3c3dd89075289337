#pragma once

#include <vehicle_client/socket_client.h>

// The control group of the vehicle controller's API, port 19205.
class KivoagvControl : public SocketClient {
public:
    KivoagvControl() : SocketClient(19205) {}
};
