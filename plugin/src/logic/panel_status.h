#pragma once

#include <vehicle_client/records/push.h>
#include <vehicle_client/records/status.h>

#include <QColor>
#include <QDateTime>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <array>
#include <chrono>
#include <optional>
#include <vector>

class QPainter;

// What the operator panel's data refresh and status bar show, from the records
// alone: the panel's slots read the holders, call these and set the widgets.
// Texts come back already translated: the panel's own in its context
// ("KivoAgvWidget"), the box messages and the charging state in the generic
// one ("QObject"). Numbers and "1"/"0", "true"/"false" are never translated.
namespace panel_status {

inline constexpr char kChargeImage[] = ":/resource/charge.png";
inline constexpr char kEmergencyImage[] = ":/resource/red.png";
inline constexpr char kNoEmergencyImage[] = ":/resource/blue.png";

// The Status page and status bar labels that come from one push record.
struct PushTexts {
    QString x, y, angle;       // lbl_x, lbl_y, lbl_angle
    QString vx, vy, w;         // lbl_vx, lbl_vy, lbl_w
    QString currentStation;    // lbl_current_station
    QString currentMap;        // lbl_current_map
    QString vehicleId;         // lbl_vehicle_id
    QString controllerTemp;    // lbl_controller_temp
    QString charging;          // lbl_charging
    bool chargingIcon = false; // lbl_is_charging: kChargeImage and shown, else cleared and hidden
    QString emergencyImage;    // lbl_emergency
    QString brake, softEmc;    // lbl_brake, lbl_soft_emc
    QString errorsButton;      // pbn_errors: all four alarm lists counted
};
// The station, map and vehicle names come cut as display_text shows them.
PushTexts pushTexts(const RobotPushData& push);

// lbl_blocked_or_slowed: slowed wins over blocked.
QString blockState(const RobotStatusBlock& block);

// The name of a block or slow reason; a number the table lacks shows as itself.
QString reasonName(int reason);

struct ReasonTexts {
    QString reason, x, y; // lbl_block_reason, lbl_block_x, lbl_block_y (or the slow ones)
};
struct BlockDetails {
    QString blocked;                  // lbl_blocked
    std::optional<ReasonTexts> block; // only while blocked; else the labels keep their texts
    QString slowed;                   // lbl_slowed
    std::optional<ReasonTexts> slow;  // only while slowed
};
// Nothing when the record holds no valid reply (ret_code not 0): every detail
// label keeps its text.
std::optional<BlockDetails> blockDetails(const RobotStatusBlock& block);

inline constexpr int kInputCount = 9;   // lbl_di0_status .. lbl_di8_status
inline constexpr int kOutputCount = 10; // pbn_DO0 .. pbn_DO9 with lbl_DO0 .. lbl_DO9

struct OutputLook {
    QString styleSheet;
    QString text;
};
// An entry the push record lacks is empty: its widgets keep their look.
struct IoLook {
    std::array<std::optional<QString>, kInputCount> inputs;
    std::array<std::optional<OutputLook>, kOutputCount> outputs; // button and label shown
};
// Nothing while the record's DI list is empty: no input or output changes.
std::optional<IoLook> ioLook(const RobotPushData& push);

// Bound of the alarm history and of the current log. Over it, notices go
// before warnings, warnings before errors and errors before fatals, the
// oldest of a level first: a flood of notices never pushes a fatal out.
inline constexpr int kHistoryLimit = 10000;

// %1 of the alarm lines: the refresh's local time.
QString alarmStamp(const QDateTime& time);

enum class AlarmLevel { Fatal, Error, Warning, Notice };
// The description is cut as display_text does for the log.
QString alarmLine(AlarmLevel level, const Alarm& alarm, const QString& stamp);

// `current` becomes the lines of `push`, fatals, errors, warnings, notices in
// order, within kHistoryLimit. Every line of a list whose count differs from
// that list in `previous` (the record of the last refresh) is appended to
// `history` again, which is then held within kHistoryLimit. Returns how many
// of the lines at the history's end are new: none, and the history view
// needs no rebuild.
int updateAlarmLog(const RobotPushData& push, const RobotPushData& previous, const QString& stamp, QStringList& current,
                   QStringList& history);

// Holds `history` (alarm lines, oldest first) within kHistoryLimit by the
// levels' order; returns how many of the lines from `firstNew` on it keeps.
int boundHistory(QStringList& history, int firstNew);

// What txb_log shows for `lines`: the last line on top, as if each had been
// inserted at the start of the document in turn. One text for setPlainText,
// built in one pass.
QString logText(const QStringList& lines);

// How txb_log follows a log from what it showed, `shown`, to `wanted` (both
// in list order, so a list's start is the bottom of the view), when the last
// `appended` lines of `wanted` are new and the others are lines of `shown`
// in the same order: the document loses the lines of `shown` that are gone
// (the alarm bound takes the oldest of the least severe level, wherever they
// stand) and takes `inserted` on top. When `wanted` is not of that shape, or
// keeps nothing of `shown`, the view is rebuilt from the whole log.
struct LogViewEdit {
    struct Range {
        int start = 0;
        int length = 0;
        bool operator==(const Range& other) const { return start == other.start && length == other.length; }
    };
    bool rebuild = false;
    int removed = 0; // characters in all
    // The document ranges that go, from the document's end towards its
    // start: each removed in turn leaves the next one where it was.
    std::vector<Range> removedRanges;
    QString inserted;
};
LogViewEdit logViewEdit(const QStringList& shown, const QStringList& wanted, int appended);

// lbl_confidence. While the live data is old its band is not shown.
QString confidenceText(double confidence);
QString confidenceStyle(double confidence, bool old = false);

// A push record older than this no longer shows the vehicle's state.
inline constexpr std::chrono::seconds kLiveDataAge{2};

// Whether the status bar's values are old and shown greyed: the status
// client is not connected, or the newest push record, stored at `taken`
// (the clock's epoch while there is none), is older than kLiveDataAge.
bool liveDataOld(bool statusConnected, std::chrono::steady_clock::time_point taken,
                 std::chrono::steady_clock::time_point now);

// The banner across the panel while the live data is old: "No data from
// the vehicle for N s", N whole seconds since the newest push record was
// stored at `taken`; without the N while there is none (the clock's epoch)
// or the status client is not connected.
QString oldDataText(bool statusConnected, std::chrono::steady_clock::time_point taken,
                    std::chrono::steady_clock::time_point now);

struct LoginTexts {
    QString id, agvName, mapName; // lbl_login_id, lbl_login_agv_name, lbl_login_map_name
};
// The vehicle's id, model and map come cut as display_text shows them.
LoginTexts loginTexts(const RobotStatusInfo& info);

// The emergency box's text; its title is empty.
QString emergencyText();

// The emergency box opens once per emergency: at the first refresh that finds
// one, and again only after a valid reply (ret_code 0) has reported none.
struct EmergencyAlert {
    bool openBox;   // at this refresh
    bool announced; // what the next refresh is given
};
EmergencyAlert emergencyAlert(const RobotStatusEmergency& record, bool announced);

// The navigation state that the panel answers with a cancel.
inline constexpr char kFailedState[] = "FAILED";

struct NavigationFailure {
    QString message;   // of the box, whose title is empty
    QString debugLine; // to the debug output
    bool openBox;      // the cancel flag was clear
    bool cancelFlag;   // the flag to set afterwards
};
// After a FAILED state: `cancelResult` is what the cancel returned (-1 when it
// raised), `cancelFlag` the task client's flag before it.
NavigationFailure navigationFailure(int cancelResult, bool cancelFlag);

// The battery gauge and the safety dot, placed from the anchor (label_12's
// top-left corner in the panel's coordinates); in grey, without the level's
// and the distance's colours, while the live data is old.
struct StatusBarPicture {
    QRectF body;     // rounded, radii 2, grey outline
    QRectF terminal; // grey
    int level = 0;   // battery percent
    QColor levelColour;
    QRectF bar;        // rounded, radii 1
    QString levelText; // the percent followed by "%"
    QColor textColour;
    QPointF textOrigin;
    QColor dotColour;
    QPointF dotCentre;
    double dotRadius = 0;
};
StatusBarPicture statusBarPicture(QPointF anchor, double batteryLevel, double minObstacleDist, double slowDist,
                                  double stopDist, bool old = false);
void drawStatusBar(QPainter& painter, const StatusBarPicture& picture);

} // namespace panel_status
