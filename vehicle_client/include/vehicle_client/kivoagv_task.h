#pragma once

#include <vehicle_client/records/task.h>
#include <vehicle_client/socket_client.h>
#include <vehicle_client/vehicle_api.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// The task group of the vehicle controller's API, port 19206: navigation
// tasks and motions. Also keeps the navigation cancel flag with which the
// panel remembers that it cancelled a failed navigation itself.
class KivoagvTask : public SocketClient {
public:
    KivoagvTask()
        : SocketClient(vehicle_api::kTaskPort)
    {}

    // A limit of go-to-target counts as given only strictly inside these
    // bounds; callers pass kNoLimit for "not set".
    static constexpr double kNoLimit = -2147483648.0;
    static constexpr double kLimitCeiling = 2147483648.0;

    int robot_task_pause_req();
    int robot_task_resume_req();
    int robot_task_cancel_req();
    // Limits outside (kNoLimit, kLimitCeiling), NaN included, and an empty
    // method are left out of the request. Any answer other than -1 clears
    // the cancel flag.
    int robot_task_gotarget_req(const std::string& id, double max_speed, double max_wspeed, double max_acc,
                                double max_wacc, const std::string& method);
    int robot_task_target_path_req(const std::string& id);
    int robot_task_translate_req(const double dist, const double vx, const double vy, const int mode);
    int robot_task_turn_req(const double angle, const double vw, const int mode);
    int robot_task_spin_req(const double increase_spin_angle, const double robot_spin_angle,
                            const double global_spin_angle, const int spin_direction);
    int robot_task_circular_req(const double rot_radius, const double rot_degree, const double rot_speed,
                                const int mode);
    int robot_task_gotargetlist_req(const std::vector<RobotTaskGoTarget>& targets);
    int robot_task_cleartargetlist_req();
    int robot_tasklist_status_req(const RobotTaskListStatus& status);
    int robot_tasklist_name_req(const std::string& name);

    void setNavigationCancelFlag(bool cancelled) { navigation_cancelled = cancelled; }
    bool getNavigationCancelFlag() const { return navigation_cancelled; }

    // Go-to-target requests sent so far, answered or not; nothing while one
    // is under way (its answer not yet back). A state read that follows a
    // count reflects every request counted. Never waits.
    std::optional<std::uint64_t> navigationsStarted();
    // Runs `act` unless a go-to-target has been sent since navigationsStarted()
    // gave `seen` or one is under way, and sends none while it runs: a cancel
    // that `act` sends for the state read after `seen` never reaches a
    // navigation started after that read, whoever started it. `act` must not
    // send a go-to-target. True when `act` ran; never waits to run it.
    bool unlessNavigationStartedSince(std::uint64_t seen, const std::function<void()>& act);

private:
    // Held across each go-to-target exchange and each `act` above; taken
    // before the exchange mutex, never after it.
    std::mutex navigationMutex_;
    std::uint64_t navigationsStarted_ = 0; // guarded by navigationMutex_
    // Read and written from the GUI thread and the bridge's script threads
    // without the exchange mutex.
    std::atomic<bool> navigation_cancelled{false};
};
