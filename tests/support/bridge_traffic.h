#pragma once

#include <jsonrpc_bridge/jsonrpc_server.h>

#include <vehicle_client/kivoagv_config.h>
#include <vehicle_client/kivoagv_control.h>
#include <vehicle_client/kivoagv_other.h>
#include <vehicle_client/kivoagv_push.h>
#include <vehicle_client/kivoagv_status.h>
#include <vehicle_client/kivoagv_task.h>
#include <vehicle_client/vehicle_api.h>

#include "fake_controller.h"

#include <atomic>
#include <chrono>
#include <exception>
#include <thread>
#include <vector>

// The bridge's six clients, in the order of their ports.
inline std::vector<SocketClient*> bridgeClients(JsonrpcServer& bridge)
{
    return {bridge.getKivoagvStatus(), bridge.getKivoagvControl(), bridge.getKivoagvTask(),
            bridge.getKivoagvConfig(), bridge.getKivoagvOther(),   bridge.getKivoagvPush()};
}

// What a connected vehicle sees in use: push frames from the controller, and
// a request on every request client of the bridge every 10 ms while it
// reports connected, as the panel's polling thread and robot scripts send
// them. A dropped connection is noticed by the exchange that fails on it,
// which prints its error on standard output from this thread.
class BridgeTraffic {
public:
    BridgeTraffic(JsonrpcServer& bridge, fake::FakeController& controller, std::chrono::microseconds pushInterval)
        : controller_(controller)
    {
        controller.startStreaming(
            fake::kPushPort,
            [](std::uint64_t n) {
                return fake::frame(vehicle_api::push::kFrame, "{\"x\":" + std::to_string(n + 1) + "}");
            },
            pushInterval);
        thread_ = std::thread([this, clients = bridgeClients(bridge)] {
            while (!stop_) {
                for (SocketClient* c : clients) {
                    if (c->port() == fake::kPushPort || !c->hasConnected()) continue;
                    nlohmann::json reply;
                    try {
                        c->commandAndReply(vehicle_api::status::kInfo, nlohmann::json::object(), reply);
                    } catch (const std::exception&) {
                        // a failed request, as its callers take it
                    }
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
    }

    ~BridgeTraffic()
    {
        stop_ = true;
        thread_.join();
        controller_.stopStreaming();
    }

    BridgeTraffic(const BridgeTraffic&) = delete;
    BridgeTraffic& operator=(const BridgeTraffic&) = delete;

private:
    fake::FakeController& controller_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};
