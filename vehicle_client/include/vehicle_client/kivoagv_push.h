#pragma once

#include <vehicle_client/socket_client.h>

// The push group of the vehicle controller's API, port 19301.
class KivoagvPush : public SocketClient {
public:
    KivoagvPush() : SocketClient(19301) {}
};
