#pragma once

#include <vehicle_client/socket_client.h>

// The task group of the vehicle controller's API, port 19206.
class KivoagvTask : public SocketClient {
public:
    KivoagvTask() : SocketClient(19206) {}
};
