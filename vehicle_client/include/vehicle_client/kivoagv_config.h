#pragma once

#include <vehicle_client/socket_client.h>

// The config group of the vehicle controller's API, port 19207.
class KivoagvConfig : public SocketClient {
public:
    KivoagvConfig() : SocketClient(19207) {}
};
