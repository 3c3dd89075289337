#include <vehicle_client/kivoagv_task.h>
#include <vehicle_client/vehicle_api.h>

#include "request.h"

using namespace request;
namespace task = vehicle_api::task;

namespace {

// Written so that NaN, which fails every comparison, counts as not given.
bool isGivenLimit(double value) { return value > KivoagvTask::kNoLimit && value < KivoagvTask::kLimitCeiling; }

json goTargetBody(const std::string& id, double max_speed, double max_wspeed, double max_acc, double max_wacc,
                  const std::string& method)
{
    json body = {{"id", id}};
    const std::pair<const char*, double> limits[] = {
        {"max_speed", max_speed}, {"max_wspeed", max_wspeed}, {"max_acc", max_acc}, {"max_wacc", max_wacc}};
    for (const auto& [key, value] : limits)
        if (isGivenLimit(value)) body[key] = value;
    if (!method.empty()) body["method"] = method;
    return body;
}

// An empty list goes out as null, not as an empty array.
json targetListBody(const std::vector<RobotTaskGoTarget>& targets)
{
    json list;
    for (const RobotTaskGoTarget& target : targets) list.push_back(target);
    return {{"move_task_list", list}};
}

} // namespace

// One line per operation: message type, body, label, fallback.
// clang-format off
int KivoagvTask::robot_task_pause_req() { return codeRequest(*this, task::kPause, kNoArguments, "AGVControl task_pause", -1); }
int KivoagvTask::robot_task_resume_req() { return codeRequest(*this, task::kResume, kNoArguments, "AGVControl task_resume", -1); }
int KivoagvTask::robot_task_cancel_req() { return codeRequest(*this, task::kCancel, kNoArguments, "AGVControl task_cancel", -1); }
int KivoagvTask::robot_task_target_path_req(const std::string& id) { return codeRequest(*this, task::kTargetPath, {{"id", id}}, "AGVControl task_target_path", 0); }
int KivoagvTask::robot_task_translate_req(const double dist, const double vx, const double vy, const int mode) { return codeRequest(*this, task::kTranslate, {{"dist", dist}, {"vx", vx}, {"vy", vy}, {"mode", mode}}, "AGVControl task_translate", -1); }
int KivoagvTask::robot_task_turn_req(const double angle, const double vw, const int mode) { return codeRequest(*this, task::kTurn, {{"angle", angle}, {"vw", vw}, {"mode", mode}}, "AGVControl task_turn", 0); }
int KivoagvTask::robot_task_spin_req(const double increase_spin_angle, const double robot_spin_angle, const double global_spin_angle, const int spin_direction) { return codeRequest(*this, task::kSpin, {{"increase_spin_angle", increase_spin_angle}, {"robot_spin_angle", robot_spin_angle}, {"global_spin_angle", global_spin_angle}, {"spin_direction", spin_direction}}, "robot_task_spin_req", 0); }
int KivoagvTask::robot_task_circular_req(const double rot_radius, const double rot_degree, const double rot_speed, const int mode) { return codeRequest(*this, task::kCircular, {{"rot_radius", rot_radius}, {"rot_degree", rot_degree}, {"rot_speed", rot_speed}, {"mode", mode}}, "robot_task_circular_req", 0); }
int KivoagvTask::robot_task_gotargetlist_req(const std::vector<RobotTaskGoTarget>& targets) { return codeRequest(*this, task::kGoTargetList, targetListBody(targets), "robot_task_gotargetlist_req", 0); }
int KivoagvTask::robot_task_cleartargetlist_req() { return codeRequest(*this, task::kClearTargetList, kNoArguments, "robot_task_cleartargetlist_req", 0); }
int KivoagvTask::robot_tasklist_status_req(const RobotTaskListStatus& status) { return codeRequest(*this, task::kTaskListStatus, {{"with_robot_status", status.with_robot_status}, {"task_list_name", status.task_list_name}}, "robot_tasklist_status_req", 0); }
int KivoagvTask::robot_tasklist_name_req(const std::string& name) { return codeRequest(*this, task::kTaskListName, {{"name", name}}, "robot_tasklist_name_req", 0); }
// clang-format on

int KivoagvTask::robot_task_gotarget_req(const std::string& id, double max_speed, double max_wspeed, double max_acc,
                                         double max_wacc, const std::string& method)
{
    const json body = goTargetBody(id, max_speed, max_wspeed, max_acc, max_wacc, method);
    std::lock_guard<std::mutex> lock(navigationMutex_);
    // Counted before it goes: one that fails half-way may still have started.
    ++navigationsStarted_;
    const json answer = request::exchange(*this, task::kGoTarget, body);
    // Any answer but a header error settles the navigation the panel may
    // have cancelled, so its failure message may show again.
    if (answer.contains("ret_code") && !reply::isFailure(answer)) navigation_cancelled = false;
    return reply::code(*logger(), answer, "AGVControl task_gotarget", -3051);
}

// Taken without waiting: the holder of the mutex is a go-to-target under
// way, whose answer may be the client's whole time limit away.
std::optional<std::uint64_t> KivoagvTask::navigationsStarted()
{
    std::unique_lock<std::mutex> lock(navigationMutex_, std::try_to_lock);
    if (!lock) return std::nullopt;
    return navigationsStarted_;
}

bool KivoagvTask::unlessNavigationStartedSince(std::uint64_t seen, const std::function<void()>& act)
{
    std::unique_lock<std::mutex> lock(navigationMutex_, std::try_to_lock);
    if (!lock || navigationsStarted_ != seen) return false;
    act();
    return true;
}
