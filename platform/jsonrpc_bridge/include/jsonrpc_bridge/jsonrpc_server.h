#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

class KivoagvStatus;
class KivoagvControl;
class KivoagvTask;
class KivoagvConfig;
class KivoagvOther;
class KivoagvPush;
class ConnectionSupervisor;
class JsonrpcEndpoint;

// The bridge between the plug-in and robot scripts: owns the vehicle API
// clients for the life of the bundle and keeps the safety-detection settings
// in effect. Serves robot scripts over JSON-RPC on 127.0.0.1 (POST /jsonrpc).
class JsonrpcServer {
public:
    // Port 0 serves on any free port. A port in use is logged and leaves the
    // bridge working without its JSON-RPC endpoint.
    explicit JsonrpcServer(int port = 8989);
    virtual ~JsonrpcServer();
    JsonrpcServer(const JsonrpcServer&) = delete;
    JsonrpcServer& operator=(const JsonrpcServer&) = delete;

    // The bridge's own clients: never null, the same objects while it lives.
    KivoagvStatus* getKivoagvStatus();
    KivoagvControl* getKivoagvControl();
    KivoagvTask* getKivoagvTask();
    KivoagvConfig* getKivoagvConfig();
    KivoagvOther* getKivoagvOther();
    KivoagvPush* getKivoagvPush();

    // Connects the status, control, task, config and push clients that are
    // not connected yet; disconnects them all. In between, the six clients
    // (the other-group client too, which the panel connects itself) are kept
    // connected to `ip`: one that drops is connected again in the background.
    void connectAgv(const std::string& ip);
    void disconnectAgv();

    // The port the JSON-RPC endpoint serves on; 0 when it does not serve.
    int getServicePort() const;

    // Safety detection; distances in metres.
    void setSafetyDetect(bool enable);
    void setStopDist(double metres);
    void setSlowDist(double metres);
    void configSafeDetect(bool enable, double stop, double slow);
    bool getSafetyDetect() const;
    double getStopDist() const;
    double getSlowDist() const;

    // The distance to the nearest obstacle the map does not explain, 1000 when none.
    void safeDetect(double metres);
    double lastSafeDistance() const;

private:
    int port_;
    std::unique_ptr<KivoagvStatus> status_;
    std::unique_ptr<KivoagvControl> control_;
    std::unique_ptr<KivoagvTask> task_;
    std::unique_ptr<KivoagvConfig> config_;
    std::unique_ptr<KivoagvOther> other_;
    std::unique_ptr<KivoagvPush> push_;
    std::unique_ptr<ConnectionSupervisor> supervisor_; // after the clients: it goes first

    std::mutex connectMutex_; // one connectAgv/disconnectAgv at a time
    std::atomic<bool> safetyDetect_{false};
    std::atomic<double> stopDist_{0.0};
    std::atomic<double> slowDist_{0.0};
    std::atomic<double> safeDistance_{1000.0};

    // Last, so that it stops serving before anything its methods use goes.
    std::unique_ptr<JsonrpcEndpoint> endpoint_;
};

using JsonrpcServerPtr = std::shared_ptr<JsonrpcServer>;
