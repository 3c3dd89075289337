#pragma once

#include <vehicle_client/socket_client.h>

// The status group of the vehicle controller's API, port 19204.
class KivoagvStatus : public SocketClient {
public:
    KivoagvStatus() : SocketClient(19204) {}
};
