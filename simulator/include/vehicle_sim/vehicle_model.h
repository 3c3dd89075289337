#pragma once

#include <vehicle_sim/warehouse.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <vector>

// The simulated vehicle: its pose under jog and navigation, laser scans
// ray-cast against the warehouse's walls and an unmapped walking person,
// relocation, digital outputs, battery, alarms and emergency. It answers the
// controller's requests by message type. Not thread-safe: the simulator
// guards it. Deterministic: the same seed, requests and steps give the same
// answers.
namespace sim {

struct ModelOptions {
    unsigned seed = 1;
    bool person = true;       // a person walks the middle aisle, not on the map
    int pushIntervalMs = 500; // until a push set-up request changes it
};

class VehicleModel {
public:
    // Navigation task states, as the status request reports them.
    enum TaskState { None = 0, Waiting, Running, Suspended, Completed, Failed, Canceled };
    enum class AlarmLevel { Fatal, Error, Warning, Notice };

    static constexpr double kDefaultSpeed = 1.0;  // m/s
    static constexpr double kDefaultWSpeed = 1.0; // rad/s
    static constexpr double kRadius = 0.3;        // the vehicle keeps this far from walls
    static constexpr double kPersonRadius = 0.25;
    static constexpr double kRelocSeconds = 1.0;
    static constexpr int kOutputs = 8;

    explicit VehicleModel(ModelOptions options = {});

    // The reply body to a request of `type` with body `request`.
    nlohmann::json answer(std::uint16_t type, const nlohmann::json& request);
    // Moves simulated time on by `seconds`.
    void advance(double seconds);

    // The push frame, restricted to the fields the push set-up asked for.
    nlohmann::json pushFrame() const;
    int pushIntervalMs() const { return pushIntervalMs_; }

    // The heading `angle` is counted anticlockwise from the map's x axis, and
    // the laser's beam angles from the heading likewise; angular speeds, asked
    // for or reported, are clockwise positive, as the panel's jog buttons send them.
    struct Pose {
        double x = 0;
        double y = 0;
        double angle = 0;
    };
    Pose pose() const { return pose_; }
    void setPose(Pose pose) { pose_ = pose; }
    TaskState taskState() const { return task_; }
    double time() const { return time_; }
    const Warehouse& warehouse() const { return warehouse_; }

    void setEmergency(bool on) { emergency_ = on; }
    void raiseAlarm(AlarmLevel level, int code, const std::string& desc);
    void clearAlarms();
    void setPerson(bool on) { person_ = on; }
    // The person stands at `at` from now on, shown, and walks no more.
    void holdPersonAt(Point at)
    {
        person_ = true;
        personAt_ = at;
        personStep_ = 0;
    }
    bool personShown() const { return person_; }
    Point personAt() const { return personAt_; }

    // The laser's scan now (degrees and metres, as the laser status reply).
    nlohmann::json laserScan();

private:
    struct Alarm {
        int code;
        int times;
        std::string desc;
    };

    nlohmann::json statusAnswer(std::uint16_t type, const nlohmann::json& request);
    nlohmann::json controlAnswer(std::uint16_t type, const nlohmann::json& request);
    nlohmann::json taskAnswer(std::uint16_t type, const nlohmann::json& request);
    nlohmann::json otherAnswer(std::uint16_t type, const nlohmann::json& request);
    nlohmann::json pushSetUp(const nlohmann::json& request);

    void startNavigation(const nlohmann::json& request);
    void step(double seconds);
    void navigate(double seconds);
    void jog(double seconds);
    void movePerson(double seconds);
    bool moveTo(double x, double y); // false when a wall is in the way
    std::string nearestStation(double within) const;
    nlohmann::json ioState() const;
    nlohmann::json alarms() const;
    nlohmann::json taskReply() const;

    Warehouse warehouse_;
    std::mt19937 random_;
    double time_ = 0;
    Pose pose_;
    double odometer_ = 0;
    double battery_ = 0.95;
    bool emergency_ = false;
    bool softEmergency_ = false;
    bool blocked_ = false;
    std::vector<bool> outputs_ = std::vector<bool>(kOutputs, false);

    // Jog: open-loop speeds until a stop.
    double jogVx_ = 0, jogVy_ = 0, jogW_ = 0;

    // Navigation along the stations of `route_`.
    TaskState task_ = None;
    std::string target_;
    std::vector<std::string> route_;
    std::size_t next_ = 0;   // index in route_ of the station driven to
    bool finalTurn_ = false; // at the target, turning to its heading
    bool backward_ = false;
    double speed_ = kDefaultSpeed, wspeed_ = kDefaultWSpeed;
    double vx_ = 0, w_ = 0; // what the vehicle does now

    int reloc_ = 1; // 0 failed, 1 succeeded, 2 relocating, 3 waiting for confirmation
    double relocLeft_ = 0;
    Pose relocTo_;

    bool person_;
    Point personAt_{6, 6.2};
    double personStep_ = 0.5; // m/s along x, sign is the direction

    std::vector<Alarm> alarms_[4];
    int pushIntervalMs_;
    std::set<std::string> included_, excluded_;
    std::uint64_t scans_ = 0;
};

} // namespace sim
