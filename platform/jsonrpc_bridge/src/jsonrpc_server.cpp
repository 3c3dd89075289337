/*
 * Owns the six vehicle clients, a ConnectionSupervisor watching them, and the JSON-RPC endpoint
 * whose methods are built from bridgeMethods(*this). Every instance also updates one census shared
 * across the process, guarded by its own mutex. connectAgv and disconnectAgv are serialised by
 * connectMutex_ and both go through the supervisor: connect runs first attempts in parallel and
 * then starts it, disconnect stops it before cutting the clients. The safety-detect values are
 * plain fields that are only stored and read back here.
 */
#include <jsonrpc_bridge/jsonrpc_server.h>

#include "bridge_methods.h"
#include "connection_supervisor.h"
#include "jsonrpc_endpoint.h"

#include <vehicle_client/kivoagv_config.h>
#include <vehicle_client/kivoagv_control.h>
#include <vehicle_client/kivoagv_other.h>
#include <vehicle_client/kivoagv_push.h>
#include <vehicle_client/kivoagv_status.h>
#include <vehicle_client/kivoagv_task.h>

#include <exception>
#include <thread>
#include <vector>

namespace {
// Shared by every JsonrpcServer in the process; census() copies the struct under this lock.
std::mutex censusMutex;
JsonrpcServer::Census liveCensus;
} // namespace

JsonrpcServer::Census JsonrpcServer::census()
{
    std::lock_guard<std::mutex> lock(censusMutex);
    return liveCensus;
}

// The supervisor gets raw pointers to the clients, so it has to be stopped while they still exist,
// which the destructor does first.
JsonrpcServer::JsonrpcServer(int port)
    : port_(port)
    , status_(std::make_unique<KivoagvStatus>())
    , control_(std::make_unique<KivoagvControl>())
    , task_(std::make_unique<KivoagvTask>())
    , config_(std::make_unique<KivoagvConfig>())
    , other_(std::make_unique<KivoagvOther>())
    , push_(std::make_unique<KivoagvPush>())
    , supervisor_(std::make_unique<ConnectionSupervisor>(std::vector<ConnectionSupervisor::Client>{
          {"status", status_.get()},
          {"control", control_.get()},
          {"task", task_.get()},
          {"config", config_.get()},
          {"other", other_.get()},
          {"push", push_.get(), false},
      }))
{
    // Built after all clients exist, because the endpoint starts serving inside its constructor
    // and its methods call back into this object.
    endpoint_ = std::make_unique<JsonrpcEndpoint>(port_, bridgeMethods(*this));
    std::lock_guard<std::mutex> lock(censusMutex);
    // built only ever grows, while alive drops again in the destructor; lastPort holds the port
    // asked for, which is 0 when any free port was requested, not the bound one.
    ++liveCensus.alive;
    ++liveCensus.built;
    liveCensus.lastPort = port_;
}

JsonrpcServer::~JsonrpcServer()
{
    // Before the clients go: nothing may connect them while they are destroyed.
    supervisor_->stop();
    // The census count drops only after the supervisor has stopped.
    std::lock_guard<std::mutex> lock(censusMutex);
    --liveCensus.alive;
}

KivoagvStatus* JsonrpcServer::getKivoagvStatus() { return status_.get(); }
KivoagvControl* JsonrpcServer::getKivoagvControl() { return control_.get(); }
KivoagvTask* JsonrpcServer::getKivoagvTask() { return task_.get(); }
KivoagvConfig* JsonrpcServer::getKivoagvConfig() { return config_.get(); }
KivoagvOther* JsonrpcServer::getKivoagvOther() { return other_.get(); }
KivoagvPush* JsonrpcServer::getKivoagvPush() { return push_.get(); }

void JsonrpcServer::connectAgv(const std::string& ip)
{
    std::lock_guard<std::mutex> lock(connectMutex_);
    // Connects five of the clients; disconnectAgv below also disconnects other_.
    SocketClient* const clients[] = {status_.get(), control_.get(), task_.get(), config_.get(), push_.get()};
    // All at once: against an address that drops packets, one after the
    // other would hold the caller for each client's whole time limit.
    std::vector<std::thread> connecting;
    for (SocketClient* client : clients) {
        // The reconnect thread may have connected the status client already;
        // connecting it again would cut an exchange in progress.
        if (client->hasConnected()) continue;
        // Each thread copies ip and one client pointer; all threads are joined below, so the
        // pointers stay valid for their whole run.
        connecting.emplace_back([client, ip] {
            try {
                client->connect(ip);
            } catch (const std::exception&) {
                // No numeric address: nothing to connect to, nothing kept.
            }
        });
    }
    // The caller waits only as long as the slowest client takes, not the sum; a failed connect
    // just leaves that client unconnected.
    for (std::thread& thread : connecting) thread.join();
    // Started only after the first attempts, with the same address.
    supervisor_->start(ip);
}

void JsonrpcServer::disconnectAgv()
{
    // The same lock as connectAgv, so a disconnect cannot interleave with a connect in progress.
    std::lock_guard<std::mutex> lock(connectMutex_);
    supervisor_->stop(); // first, or it would connect them again
    SocketClient* const clients[] = {status_.get(), control_.get(), task_.get(),
                                     config_.get(), other_.get(),   push_.get()};
    for (SocketClient* client : clients) client->disconnect();
}

// The port actually bound, which may differ from port_ when 0 was asked for; 0 when the endpoint
// is not serving.
int JsonrpcServer::getServicePort() const { return endpoint_->port(); }

// These setters only store the value; nothing here sends it to the vehicle.
void JsonrpcServer::setSafetyDetect(bool enable) { safetyDetect_ = enable; }
void JsonrpcServer::setStopDist(double metres) { stopDist_ = metres; }
void JsonrpcServer::setSlowDist(double metres) { slowDist_ = metres; }

// Applies all three values in one call, in this order.
void JsonrpcServer::configSafeDetect(bool enable, double stop, double slow)
{
    setSafetyDetect(enable);
    setStopDist(stop);
    setSlowDist(slow);
}

bool JsonrpcServer::getSafetyDetect() const { return safetyDetect_; }
double JsonrpcServer::getStopDist() const { return stopDist_; }
double JsonrpcServer::getSlowDist() const { return slowDist_; }

// Records the distance that lastSafeDistance later returns.
void JsonrpcServer::safeDetect(double metres) { safeDistance_ = metres; }
double JsonrpcServer::lastSafeDistance() const { return safeDistance_; }
