/*
 * Simulates the vehicle behind the controller's request types. answer() dispatches on a type's
 * group to per-group handlers that read and change the model's state, and advance() moves
 * simulated time in fixed sub-steps that carry out relocation, navigation along warehouse routes,
 * jogging with a wall clearance check, the walking person and battery drain. Navigation and jog
 * set vx_ and w_, which the status and push replies report. Laser scans ray-cast against the
 * warehouse and the person's circle, and draw their noise from the seeded generator, the model's
 * only source of randomness.
 */
#include <vehicle_sim/vehicle_model.h>

#include <vehicle_client/vehicle_api.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace sim {

namespace {

using nlohmann::json;
namespace status = vehicle_api::status;
namespace control = vehicle_api::control;
namespace task = vehicle_api::task;
namespace config = vehicle_api::config;
namespace other = vehicle_api::other;
namespace push = vehicle_api::push;

constexpr double kPi = 3.141592653589793;
// What requests the simulator cannot carry out answer with, beside an err_msg.
constexpr int kRefused = 1;
// advance() splits longer spans into steps of this size, so turns, jog wall checks and relocation
// countdowns all run at this granularity.
constexpr double kStep = 0.01;  // seconds of simulated time per step
constexpr double kLaserX = 0.3; // mounting position on the vehicle, metres
constexpr double kLaserRange = 30;
constexpr int kBeams = 271;           // -135 to 135 degrees, one a degree
constexpr double kLaserNoise = 0.005; // metres, one standard deviation

// Adds ret_code 0 to a reply object; with no argument the reply is just the code.
json ok(json reply = json::object())
{
    reply["ret_code"] = 0;
    return reply;
}

json refused(const std::string& why) { return {{"ret_code", kRefused}, {"err_msg", why}}; }

// The thousands of a request type tell its group.
bool sameGroup(std::uint16_t type, std::uint16_t member) { return type / 1000 == member / 1000; }

// std::remainder keeps the result within [-π, π]: 3π/2 becomes -π/2, so a difference of angles
// takes the shorter way round.
double wrap(double angle) { return std::remainder(angle, 2 * kPi); }

// True only when request is an object whose key holds a finite number. A missing or non-numeric
// key leaves value untouched, so callers can preset a default, as the motion request does with
// zero.
bool number(const json& request, const char* key, double& value)
{
    if (!request.is_object() || !request.contains(key) || !request[key].is_number()) return false;
    value = request[key].get<double>();
    return std::isfinite(value);
}

// Turns `angle` towards `goal` by at most `rate` × `seconds`; true when there.
// `w` is the angular speed the vehicle reports for the turn, clockwise
// positive like the speed a jog asks for, while the angle grows anticlockwise.
bool turnTowards(double& angle, double goal, double rate, double seconds, double& w)
{
    // Example: angle 0, goal π/2, rate 1 rad/s, 0.01 s. The diff of π/2 exceeds 0.01, so the angle
    // becomes 0.01 and w is -1: an anticlockwise turn is reported as negative.
    const double diff = wrap(goal - angle);
    const double turn = rate * seconds;
    if (std::abs(diff) <= turn) {
        angle = wrap(goal);
        w = 0;
        return true;
    }
    angle = wrap(angle + std::copysign(turn, diff));
    w = -std::copysign(rate, diff);
    return false;
}

} // namespace

// Starts at the first station with its heading, which needs the warehouse to have at least one
// station. The seed feeds only the laser noise.
VehicleModel::VehicleModel(ModelOptions options)
    : random_(options.seed)
    , person_(options.person)
    , pushIntervalMs_(options.pushIntervalMs)
{
    const Station& home = warehouse_.stations().front();
    pose_ = {home.pos.x, home.pos.y, home.dir};
}

// Groups are compared by thousands: a type goes to the handler whose listed member has the same
// thousand, and each handler refuses the types it does not know. The map download answers with the
// bare document, so that reply carries no ret_code.
json VehicleModel::answer(std::uint16_t type, const json& request)
{
    if (sameGroup(type, status::kInfo)) return statusAnswer(type, request);
    if (sameGroup(type, control::kStop)) return controlAnswer(type, request);
    if (sameGroup(type, task::kPause)) return taskAnswer(type, request);
    if (sameGroup(type, other::kPlayAudio)) return otherAnswer(type, request);
    if (type == config::kDownloadMap) {
        if (!request.is_object() || request.value("map_name", json()) != warehouse_.name())
            return refused("no such map");
        return warehouse_.document(); // the document itself, without a code
    }
    if (type == config::kPush || type == push::kConfig) return pushSetUp(request);
    return refused("request type " + std::to_string(type) + " is not simulated");
}

json VehicleModel::statusAnswer(std::uint16_t type, const json& request)
{
    switch (type) {
    case status::kInfo:
        return ok({{"id", "SIM-001"},
                   {"vehicle_id", "kivo-sim"},
                   {"model", "kivo-sim"},
                   {"version", "sim-1.0"},
                   {"current_map", warehouse_.name()}});
    // Simulated time in whole milliseconds, truncated: 1.2345 s reports 1234.
    case status::kRun: return ok({{"odo", odometer_}, {"time", static_cast<std::uint64_t>(time_ * 1000)}});
    // Confidence drops to 0.3 only while a relocation is in progress. last_station is the route
    // station just passed, route_[next_ - 1]; it is empty before the first station is reached or
    // when there is no route.
    case status::kLoc:
        return ok({{"x", pose_.x},
                   {"y", pose_.y},
                   {"angle", pose_.angle},
                   {"confidence", reloc_ == 2 ? 0.3 : 0.98},
                   {"current_station", nearestStation(0.1)},
                   {"last_station", next_ > 0 && next_ <= route_.size() ? route_[next_ - 1] : ""}});
    case status::kSpeed: return ok({{"vx", vx_}, {"vy", 0.0}, {"w", w_}});
    case status::kBlock:
        return ok({{"blocked", blocked_}, {"block_reason", blocked_ ? 1 : 0}, {"slowed", false}, {"slow_reason", 0}});
    case status::kBattery:
        // Voltage follows the battery level linearly: 0.95 gives 44 + 7.6 = 51.6.
        return ok({{"battery_level", battery_}, {"charging", false}, {"voltage", 44.0 + 8 * battery_}});
    // Each laser request takes a new scan. It draws noise and moves the sequence number on, so
    // repeated requests differ.
    case status::kLaser: return ok({{"lasers", json::array({laserScan()})}});
    case status::kEmergency:
        return ok(
            {{"emergency", emergency_}, {"driver_emc", false}, {"electric", false}, {"soft_emc", softEmergency_}});
    case status::kIo: return ok(ioState());
    case status::kTask: return ok(taskReply());
    case status::kReloc: return ok({{"reloc_status", reloc_}});
    case status::kLoadMap: return ok({{"loadmap_status", 1}});
    case status::kAlarm: return ok(alarms());
    case status::kMap: return ok({{"current_map", warehouse_.name()}, {"maps", json::array({warehouse_.name()})}});
    default: (void)request; return refused("request type " + std::to_string(type) + " is not simulated");
    }
}

json VehicleModel::controlAnswer(std::uint16_t type, const json& request)
{
    switch (type) {
    case control::kStop:
        // Stop clears only the jog speeds. A running navigation keeps going, since navigate() sets
        // its own speeds on every step.
        jogVx_ = jogVy_ = jogW_ = 0;
        if (task_ != Running) vx_ = w_ = 0;
        return ok();
    // Relocation is staged: state 2 counts down kRelocSeconds of simulated time in step(), then
    // the pose jumps to relocTo_ and the state waits at 3 for a confirm request.
    case control::kReloc: {
        Pose to;
        // With home set, x, y and direction are ignored and the first station is used.
        const bool home = request.is_object() && request.value("home", false);
        if (home) {
            const Station& s = warehouse_.stations().front();
            to = {s.pos.x, s.pos.y, s.dir};
        } else if (!number(request, "x", to.x) || !number(request, "y", to.y) ||
                   !number(request, "direction", to.angle)) {
            return refused("relocation needs x, y and direction");
        }
        relocTo_ = to;
        reloc_ = 2;
        relocLeft_ = kRelocSeconds;
        return ok();
    }
    case control::kComfirmLoc:
        if (reloc_ != 3) return refused("no relocation to confirm");
        reloc_ = 1;
        return ok();
    case control::kMotion: {
        // Absent speeds stay zero, so a motion request with no fields halts the jog. Jogging
        // cancels any running or paused navigation.
        double vx = 0, vy = 0, w = 0;
        number(request, "vx", vx);
        number(request, "vy", vy);
        number(request, "w", w);
        if (task_ == Running || task_ == Suspended) task_ = Canceled;
        jogVx_ = vx;
        jogVy_ = vy;
        jogW_ = w;
        return ok();
    }
    case control::kLoadMap:
        if (!request.is_object() || request.value("map_name", json()) != warehouse_.name())
            return refused("no such map");
        return ok();
    default: return refused("request type " + std::to_string(type) + " is not simulated");
    }
}

json VehicleModel::taskAnswer(std::uint16_t type, const json& request)
{
    switch (type) {
    // Pause works only from Running and resume only from Suspended; anything else is refused
    // without change. Cancel always succeeds and stops the vehicle, but marks Canceled only a task
    // that was active.
    case task::kPause:
        if (task_ != Running) return refused("no navigation running");
        task_ = Suspended;
        vx_ = w_ = 0;
        return ok();
    case task::kResume:
        if (task_ != Suspended) return refused("no navigation paused");
        task_ = Running;
        return ok();
    case task::kCancel:
        if (task_ == Running || task_ == Suspended) task_ = Canceled;
        vx_ = w_ = 0;
        return ok();
    case task::kGoTarget:
        if (!request.is_object() || !request.contains("id") || !request["id"].is_string())
            return refused("go-to-target needs a station id");
        startNavigation(request);
        return ok();
    default: return refused("request type " + std::to_string(type) + " is not simulated");
    }
}

json VehicleModel::otherAnswer(std::uint16_t type, const json& request)
{
    // Accepts only an object with an integer id in 0..kOutputs-1 and a boolean status; otherwise
    // it returns false and outputs_ is unchanged.
    const auto setOutput = [this](const json& item) {
        if (!item.is_object() || !item.contains("id") || !item["id"].is_number_integer() || !item.contains("status") ||
            !item["status"].is_boolean())
            return false;
        const auto id = item["id"].get<long long>();
        if (id < 0 || id >= kOutputs) return false;
        outputs_[static_cast<std::size_t>(id)] = item["status"].get<bool>();
        return true;
    };
    switch (type) {
    case other::kSetDo: return setOutput(request) ? ok() : refused("no such output");
    case other::kSetDos:
        if (!request.is_array()) return refused("a list of outputs is needed");
        // Items apply in order and the first bad one ends the list: [{id 1, true}, {id 9, true}]
        // sets output 1 and then refuses.
        for (const json& item : request)
            if (!setOutput(item)) return refused("no such output");
        return ok();
    case other::kSoftEmc:
        if (!request.is_object() || !request.contains("status") || !request["status"].is_boolean())
            return refused("status is needed");
        softEmergency_ = request["status"].get<bool>();
        return ok();
    default: return refused("request type " + std::to_string(type) + " is not simulated");
    }
}

// Only the fields present change: a missing interval keeps the old one, and a missing list keeps
// its old set. The interval is checked before either list, so a bad interval changes nothing; a
// bad excluded_fields is found after included_fields has been replaced. Names that are not strings
// are skipped. Clamping turns 5 into 20 and 100000 into 60000.
json VehicleModel::pushSetUp(const json& request)
{
    if (request.is_object()) {
        if (request.contains("interval")) {
            if (!request["interval"].is_number_integer() || request["interval"].get<long long>() < 1)
                return refused("interval must be a positive whole number of milliseconds");
            // Frames come at most every 20 ms, whatever was asked.
            pushIntervalMs_ = static_cast<int>(std::clamp<long long>(request["interval"].get<long long>(), 20, 60000));
        }
        for (auto [key, fields] :
             {std::pair{"included_fields", &included_}, std::pair{"excluded_fields", &excluded_}}) {
            if (!request.contains(key)) continue;
            if (!request[key].is_array()) return refused(std::string(key) + " must be a list");
            fields->clear();
            for (const json& name : request[key])
                if (name.is_string()) fields->insert(name.get<std::string>());
        }
    }
    // The reply carries the push frame as it looks under the new filters.
    return ok(pushFrame());
}

void VehicleModel::startNavigation(const json& request)
{
    // Any jog is dropped and the previous route forgotten before the target is checked, so an
    // unknown station leaves the vehicle stopped with the task Failed.
    jogVx_ = jogVy_ = jogW_ = 0;
    target_ = request["id"].get<std::string>();
    route_.clear();
    next_ = 0;
    finalTurn_ = false;
    if (!warehouse_.station(target_)) {
        task_ = Failed;
        vx_ = w_ = 0;
        return;
    }
    double limit = 0;
    // A missing, non-positive or non-finite limit falls back to the default.
    speed_ = number(request, "max_speed", limit) && limit > 0 ? limit : kDefaultSpeed;
    wspeed_ = number(request, "max_wspeed", limit) && limit > 0 ? limit : kDefaultWSpeed;
    backward_ = request.value("method", std::string()) == "backward";

    // Onto the path network at the nearest station, then along the paths.
    const std::string entry = nearestStation(std::numeric_limits<double>::infinity());
    // The entry is the nearest station at any distance, and the route's first leg drives to the
    // entry itself. When the vehicle already stands within 1 cm of it, next_ starts at 1 and that
    // leg is skipped.
    route_ = warehouse_.route(entry, target_);
    const Station& first = *warehouse_.station(entry);
    if (std::hypot(first.pos.x - pose_.x, first.pos.y - pose_.y) < 0.01) next_ = 1;
    task_ = Running;
}

void VehicleModel::advance(double seconds)
{
    // Runs the span in steps of at most kStep: 0.025 s runs as 0.01, 0.01 and 0.005. The tiny
    // threshold keeps a floating-point leftover from adding a near-zero step.
    while (seconds > 1e-12) {
        const double dt = std::min(kStep, seconds);
        step(dt);
        time_ += dt;
        seconds -= dt;
    }
}

void VehicleModel::step(double seconds)
{
    // The relocation counts down first, so the jump to relocTo_ happens in the step that uses up
    // the remaining time.
    if (reloc_ == 2) {
        relocLeft_ -= seconds;
        if (relocLeft_ <= 0) {
            pose_ = relocTo_;
            reloc_ = 3;
        }
    }
    // Either emergency freezes motion without cancelling the task or the jog, and both resume once
    // it clears. Navigation takes precedence over jogging.
    if (emergency_ || softEmergency_) {
        vx_ = w_ = 0;
    } else if (task_ == Running) {
        navigate(seconds);
    } else if (jogVx_ != 0 || jogVy_ != 0 || jogW_ != 0) {
        jog(seconds);
    }
    movePerson(seconds);
    // The battery is recomputed, not integrated: 100 m driven and 1000 s elapsed give 0.95 - 0.05
    // - 0.01 = 0.89, and it never goes below 0.05.
    battery_ = std::max(0.05, 0.95 - 0.0005 * odometer_ - 0.00001 * time_);
}

// Each step first turns towards the next station; only a step in which that heading is reached
// also drives. Navigation moves along the paths without the wall check that jogging uses. Once
// every station is passed, the vehicle turns to the target's heading and the task completes.
void VehicleModel::navigate(double seconds)
{
    vx_ = w_ = 0;
    if (next_ < route_.size()) {
        const Point to = warehouse_.station(route_[next_])->pos;
        const double dx = to.x - pose_.x, dy = to.y - pose_.y;
        const double distance = std::hypot(dx, dy);
        if (distance < 1e-9) {
            ++next_;
            return;
        }
        // Backward travel faces away from the station, so the vehicle reverses towards it and
        // reports a negative vx.
        const double heading = std::atan2(dy, dx) + (backward_ ? kPi : 0);
        if (!turnTowards(pose_.angle, heading, wspeed_, seconds, w_)) return;
        const double travel = std::min(distance, speed_ * seconds);
        pose_.x += dx / distance * travel;
        pose_.y += dy / distance * travel;
        odometer_ += travel;
        vx_ = backward_ ? -speed_ : speed_;
        // The last part of a leg is clamped to the station, so the pose lands exactly on it and
        // the next leg starts from there.
        if (travel >= distance) {
            pose_.x = to.x;
            pose_.y = to.y;
            ++next_;
        }
        return;
    }
    if (turnTowards(pose_.angle, warehouse_.station(target_)->dir, wspeed_, seconds, w_)) task_ = Completed;
}

void VehicleModel::jog(double seconds)
{
    // Jog speeds are in the vehicle's frame, vx forward and vy to the left, rotated by the heading
    // into motion on the map.
    const double c = std::cos(pose_.angle), s = std::sin(pose_.angle);
    const double x = pose_.x + (jogVx_ * c - jogVy_ * s) * seconds;
    const double y = pose_.y + (jogVx_ * s + jogVy_ * c) * seconds;
    // A blocked move keeps both position and heading and reports zero speeds.
    if (moveTo(x, y)) {
        // A positive angular speed turns clockwise on the map: the heading,
        // counted anticlockwise from the map's x axis, decreases.
        pose_.angle = wrap(pose_.angle - jogW_ * seconds);
        vx_ = jogVx_;
        w_ = jogW_;
    } else {
        vx_ = w_ = 0;
    }
}

// blocked_ records the outcome of the latest jog move; the block status and push frames report it.
bool VehicleModel::moveTo(double x, double y)
{
    // Steps are far shorter than the radius: no wall is ever jumped.
    blocked_ = warehouse_.clearance({x, y}) < kRadius;
    if (blocked_) return false;
    odometer_ += std::hypot(x - pose_.x, y - pose_.y);
    pose_.x = x;
    pose_.y = y;
    return true;
}

void VehicleModel::movePerson(double seconds)
{
    if (personStep_ == 0) return; // held where a test put it
    personAt_.x += personStep_ * seconds;
    // The person walks between x = 6 and x = 18 and turns at each end; at 0.5 m/s one crossing
    // takes 24 s.
    if (personAt_.x > 18 || personAt_.x < 6) {
        personStep_ = -personStep_;
        personAt_.x = std::clamp(personAt_.x, 6.0, 18.0);
    }
}

// Only a station strictly closer than within counts. The result is empty when none is that close,
// so a radius of 0.1 reports a station only within 10 cm.
std::string VehicleModel::nearestStation(double within) const
{
    std::string nearest;
    double best = within;
    for (const Station& s : warehouse_.stations()) {
        const double d = std::hypot(s.pos.x - pose_.x, s.pos.y - pose_.y);
        if (d < best) {
            best = d;
            nearest = s.name;
        }
    }
    return nearest;
}

json VehicleModel::laserScan()
{
    std::normal_distribution<double> noise(0.0, kLaserNoise);
    // Beams start from the laser's mount, kLaserX ahead of the vehicle's centre along the heading.
    const Point origin{pose_.x + kLaserX * std::cos(pose_.angle), pose_.y + kLaserX * std::sin(pose_.angle)};
    json beams = json::array();
    for (int i = 0; i < kBeams; ++i) {
        const double degrees = -135.0 + i;
        const double direction = pose_.angle + degrees * kPi / 180;
        double distance = warehouse_.rayCast(origin, direction);
        // The person is a circle the map does not have; while shown, the nearer of wall and person
        // wins.
        if (person_) distance = std::min(distance, rayToCircle(origin, direction, personAt_, kPersonRadius));
        // Beyond kLaserRange, including a ray that meets nothing, a beam is invalid with distance
        // and rssi 0 and draws no noise, so how many values random_ yields depends on the scene.
        const bool valid = distance <= kLaserRange;
        beams.push_back({{"angle", degrees},
                         {"dist", valid ? std::max(0.05, distance + noise(random_)) : 0.0},
                         {"is_obstacle", false},
                         {"is_virtual", false},
                         {"rssi", valid ? 100.0 : 0.0},
                         {"valid", valid}});
    }
    // Stamps are simulated nanoseconds written as text; seq counts scans since construction.
    const std::string stamp = std::to_string(static_cast<std::uint64_t>(time_ * 1e9));
    return {{"beams", beams},
            {"device_info",
             {{"device_name", "laser0"},
              {"max_angle", 135.0},
              {"min_angle", -135.0},
              {"max_range", kLaserRange},
              {"min_range", 0.05},
              {"pub_step", 1.0},
              {"real_step", 1.0},
              {"scan_freq", 15.0},
              {"time_increment", 0.0}}},
            {"header",
             {{"data_nsec", stamp}, {"frame_id", "laser0"}, {"pub_nsec", stamp}, {"seq", std::to_string(scans_++)}}},
            {"install_info", {{"upside", false}, {"x", kLaserX}, {"y", 0.0}, {"z", 0.2}, {"yaw", 0.0}}}};
}

json VehicleModel::ioState() const
{
    json inputs = json::array(), outputs = json::array();
    for (int i = 0; i < kOutputs; ++i) {
        // Inputs are always reported off; outputs mirror outputs_.
        inputs.push_back({{"id", i}, {"source", "normal"}, {"status", false}, {"valid", true}});
        outputs.push_back({{"id", i},
                           {"source", "normal"},
                           {"status", bool(outputs_[static_cast<std::size_t>(i)])},
                           {"valid", true}});
    }
    return {{"DI", inputs}, {"DO", outputs}};
}

void VehicleModel::raiseAlarm(AlarmLevel level, int code, const std::string& desc)
{
    // Lists are indexed by the enum's order, Fatal 0 to Notice 3, matching the names alarms()
    // uses. A code already raised at that level counts again and takes the new text; the same code
    // at another level is a separate entry.
    auto& list = alarms_[static_cast<int>(level)];
    for (Alarm& a : list) {
        if (a.code == code) {
            ++a.times;
            a.desc = desc;
            return;
        }
    }
    list.push_back({code, 1, desc});
}

void VehicleModel::clearAlarms()
{
    for (auto& list : alarms_) list.clear();
}

json VehicleModel::alarms() const
{
    json levels = json::object();
    const char* const names[] = {"fatals", "errors", "warnings", "notices"};
    for (int i = 0; i < 4; ++i) {
        json list = json::array();
        for (const Alarm& a : alarms_[i]) list.push_back({{"code", a.code}, {"times", a.times}, {"desc", a.desc}});
        levels[names[i]] = list;
    }
    return levels;
}

json VehicleModel::taskReply() const
{
    json finished = json::array(), unfinished = json::array(), point = json::array();
    // Route stations before next_ count as finished: with route A, B, C and next_ 1, A is finished
    // while B and C are not.
    for (std::size_t i = 0; i < route_.size(); ++i) (i < next_ ? finished : unfinished).push_back(route_[i]);
    // target_point stays an empty array when the target is not a station, as after a failed
    // go-to-target.
    if (const Station* s = warehouse_.station(target_)) point = {s->pos.x, s->pos.y, s->dir};
    return {{"task_status", task_},   {"task_type", task_ == None ? 0 : 3}, {"target_id", target_},
            {"target_point", point},  {"finished_path", finished},          {"unfinished_path", unfinished},
            {"move_status_info", ""}, {"containers", json::array()}};
}

json VehicleModel::pushFrame() const
{
    json frame = {{"controller_temp", 38.5},
                  {"x", pose_.x},
                  {"y", pose_.y},
                  {"angle", pose_.angle},
                  {"current_station", nearestStation(0.1)},
                  {"vx", vx_},
                  {"vy", 0.0},
                  {"w", w_},
                  {"blocked", blocked_},
                  {"battery_level", battery_},
                  {"charging", false},
                  {"emergency", emergency_},
                  {"brake", emergency_ || softEmergency_},
                  {"soft_emc", softEmergency_},
                  {"current_map", warehouse_.name()},
                  {"vehicle_id", "kivo-sim"},
                  {"reloc_status", reloc_},
                  {"confidence", reloc_ == 2 ? 0.3 : 0.98},
                  {"task_status", task_},
                  {"target_id", target_},
                  {"odo", odometer_},
                  {"time", static_cast<std::uint64_t>(time_ * 1000)}};
    // The IO and alarm lists join the frame as top-level keys (DI, DO, fatals and the others)
    // before filtering, so they too can be included or excluded by name.
    frame.update(ioState());
    frame.update(alarms());
    // A non-empty include set keeps only its names, then excludes drop theirs: included {x, y}
    // with excluded {y} leaves only x. Unknown names are ignored.
    if (!included_.empty()) {
        json kept = json::object();
        for (const std::string& name : included_)
            if (frame.contains(name)) kept[name] = frame[name];
        frame = kept;
    }
    for (const std::string& name : excluded_) frame.erase(name);
    return frame;
}

} // namespace sim
