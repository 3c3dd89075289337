#pragma once

#include "logic/safety_detection.h"

#include <vehicle_client/records/map.h>
#include <vehicle_client/records/push.h>
#include <vehicle_client/records/status.h>

#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>
#include <string>

// The operator panel's map page and buttons, from the records and widget
// texts alone: which request a button sends, what the map list and the
// relocation watch show. The panel's slots call these and send or set what
// they return. Texts come back translated in the panel's context
// ("KivoAgvWidget"); decisions on widget texts compare with those same
// translations, so they hold once a catalogue is installed.
namespace panel_motion {

// The laser overlay of each map refresh: range in metres, angles in degrees.
inline constexpr double kLaserRange = 20.0;
inline constexpr double kLaserMinAngle = -135.0;
inline constexpr double kLaserMaxAngle = 135.0;

// The four jog buttons.
enum class Jog { Forward, Backward, Clockwise, AntiClockwise };

// Arguments of robot_control_motion_req.
struct Motion {
    double vx = 0;
    double vy = 0;
    double w = 0;
};
// What a pressed jog button sends; its release sends stop. Clockwise turns
// with the positive angular speed.
Motion jogMotion(Jog jog, double jogSpeed, double jogWSpeed);

// A limit of robot_task_gotarget_req that is not given.
inline constexpr double kNoLimit = -2147483648.0;

// Arguments of robot_task_gotarget_req.
struct GoTarget {
    std::string id;
    double maxSpeed = kNoLimit;
    double maxWSpeed = kNoLimit;
    double maxAcc = kNoLimit;
    double maxWAcc = kNoLimit;
    std::string method;
};
// From the texts of cmb_advanced_point and cmb_navigation_direction: no limit
// is given; the method is "forward" or "backward" for those items and empty
// for "default" or anything else.
GoTarget goTarget(const QString& station, const QString& direction);

// pbn_pause_continue_navigation.
enum class NavigationToggle { None, Pause, Resume };
// Pause when the button reads "pause", resume when it reads "continue".
NavigationToggle navigationToggle(const QString& buttonText);
// The button's text after the request returned `result`; nothing keeps it.
std::optional<QString> navigationToggleText(NavigationToggle toggle, int result);

// The button's text once no navigation is left to pause or resume, as after
// a cancel or a go-to-target that returned 0.
QString pauseText();
// Whether a navigation of task_status `taskStatus` is under way: RUNNING or
// SUSPENDED. A disconnect cancels such a navigation.
bool navigationUnderWay(int taskStatus);
// Whether a navigation in state `state` (as the task state request names it)
// has nothing left to pause or resume: a state not under way. A request that
// gave no state ("", "-1", an unknown state) says nothing.
bool navigationSettled(const std::string& state);

// The first advanced point named exactly `name`.
std::optional<AdvancedPoint> findAdvancedPoint(const AgvMapDataType& map, const QString& name);

// Arguments of robot_control_reloc_req.
struct Relocation {
    double x = 0;
    double y = 0;
    double angle = 0;
    bool home = false;
};
// Relocation at the advanced point chosen in cmb_relocate; nothing when the
// map holds no point of that name.
std::optional<Relocation> relocationTarget(const AgvMapDataType& map, const QString& name);

// The relocation status held when a watch starts: neither ends nor asks, so a
// status left over from an earlier watch cannot decide the new one.
inline constexpr int kWatchStartStatus = -1;

enum class WatchNext { GoOn, End, Ask };
struct WatchStep {
    std::optional<QString> statusText;  // lbl_relocate_status; nothing keeps it
    std::optional<bool> confirmEnabled; // pbn_confirm_position; nothing keeps it
    WatchNext next = WatchNext::GoOn;
    bool sendConfirmation = false; // run the confirm action
};
// One tick of the relocation watch for the held reloc_status.
WatchStep relocationWatchStep(int relocStatus);
// After the question of status 3: Yes confirms and the watch goes on; any
// other answer ends it.
WatchStep relocationAnswer(bool yes);
QString relocationQuestionTitle();
QString relocationQuestion();

// The map list of a map status reply.
struct MapList {
    QStringList names; // cmb_maplist, in order, whole: a load map sends them
    QString current;   // lbl_agv_current_map, cut as display_text shows it
    int selected = -1; // the first name equal to current, case-sensitive; -1 none
};
// Nothing when the reply failed (ret_code not 0): the list stays as it was.
std::optional<MapList> mapList(const RobotStatusMap& reply);
// The debug line of a failed list refresh.
QString mapListFailure(int retCode);

// The debug line of a failed map download.
inline constexpr char kDownloadFailed[] = "Downloadmap failed!";

// cmb_advanced_point and cmb_relocate after a download, in the map's order.
QStringList advancedPointNames(const AgvMapDataType& map);

// A downloaded map with what the panel builds from it, made off the GUI
// thread: a large map takes long to rasterise.
struct PreparedMap {
    AgvMapDataType map;          // mapHolder
    AgvMapDataType toDraw;       // the same with cut point names, for the canvas: a copy is costly too
    safety_detection::Grid grid; // mapGrid
    QStringList pointNames;      // cmb_advanced_point and cmb_relocate
};
PreparedMap prepareMap(AgvMapDataType map, double resolution, int blur);

// How often a data refresh tries the first map after a connect again, while
// none has arrived.
inline constexpr std::chrono::seconds kFirstMapRetry{5};

// Whether a data refresh starts the list refresh and download of the first
// map after a connect: one is still wanted, the vehicle names its current
// map, no map request runs, and none was tried in the last kFirstMapRetry.
bool firstMapDue(bool pending, const QString& currentMap, bool mapRequestRunning,
                 std::optional<std::chrono::steady_clock::time_point> lastTry,
                 std::chrono::steady_clock::time_point now);

// The box of a load-map request that the vehicle refused, or that failed;
// the name cut as display_text shows it.
QString loadMapFailure(const QString& name);

// What a vehicle command that was dropped before it went out gives: a stop
// or a cancel came first. Nothing is told of it.
inline constexpr int kNotSent = -2147483647 - 1;
// What a connect to a text that is no numeric address gives.
inline constexpr int kNoAddress = -2;

// A vehicle command that failed, as the panel tells the operator: `what`
// names the command, `result` is what it returned and `error` the text of
// what it raised (empty when it returned). Plain text.
QString commandFailure(const QString& what, int result, const std::string& error);

// A connect to `address` that gave `result` (-1 unreachable, kNoAddress).
QString connectFailure(const QString& address, int result);

// Arguments of robot_other_setdo_req.
struct SetDo {
    int id = 0;
    bool status = false;
};
// What output button `output` sends: the negation of that output's pushed
// state; nothing when the push record does not hold it.
std::optional<SetDo> setDoRequest(const RobotPushData& push, int output);

} // namespace panel_motion
