#pragma once

#include <vehicle_client/socket_client.h>

// The other group of the vehicle controller's API, port 19210.
class KivoagvOther : public SocketClient {
public:
    KivoagvOther() : SocketClient(19210) {}
};
