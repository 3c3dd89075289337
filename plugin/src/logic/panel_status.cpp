/*
 * Turns the vehicle's records into the texts, style sheets and status-bar picture that the panel's
 * slots set, with no widget touched here except through drawStatusBar's painter. The alarm part
 * works as a chain: updateAlarmLog builds the current lines and appends changed lists to the
 * history, and boundHistory trims the history by severity. Trimming uses droppedOverBound to count
 * what goes and lineLevel to read back the tag that alarmLine wrote. logViewEdit then turns the
 * count that updateAlarmLog returned into a small edit of the shown document, and logText writes
 * lines last-first. statusBarPicture works out all geometry and colours, and drawStatusBar only
 * paints what that picture holds.
 */
#include "logic/panel_status.h"

#include "logic/display_text.h"

#include <QCoreApplication>
#include <QFont>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace panel_status {
namespace {

// Three fixed decimals for positions and speeds, e.g. 1.5 gives "1.500"; number6 keeps six
// significant digits, e.g. 12.3456789 gives "12.3457".
QString number3(double value) { return QString::number(value, 'f', 3); }
QString number6(double value) { return QString::number(value, 'g', 6); }
QString flag(bool value) { return value ? QStringLiteral("1") : QStringLiteral("0"); }
QString word(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }
// A name or id from the vehicle as a label shows it.
QString shown(const std::string& value) { return display_text::shownText(value); }

// Built whole rather than assigned into: GCC's -O1 flow analysis takes the
// assignment into an empty optional for a read of uninitialised members.
std::optional<ReasonTexts> reasonTexts(bool active, int reason, double x, double y)
{
    // An inactive block or slow gives nothing, so its reason labels keep what they last showed.
    if (!active) return std::nullopt;
    return ReasonTexts{reasonName(reason), number6(x), number6(y)};
}

// A level paired with a pointer to one of the push record's four alarm vectors, so one loop over
// kAlarmLists reaches all of them.
struct AlarmList {
    AlarmLevel level;
    const std::vector<Alarm> RobotPushData::*alarms;
};
// Listed in AlarmLevel's order, so a list's level also indexes LevelCounts and updateAlarmLog
// emits fatals first.
constexpr AlarmList kAlarmLists[] = {
    {AlarmLevel::Fatal, &RobotPushData::fatals},
    {AlarmLevel::Error, &RobotPushData::errors},
    {AlarmLevel::Warning, &RobotPushData::warnings},
    {AlarmLevel::Notice, &RobotPushData::notices},
};

// The battery percent, truncated; a level from the vehicle too large for an
// int (or NaN) must not reach the cast.
int batteryPercent(double batteryLevel)
{
    // Truncation toward zero: 0.876 gives 87 and -0.005 gives 0; an infinite level is held by the
    // clamps below.
    const double percent = std::trunc(batteryLevel * 100);
    if (std::isnan(percent)) return 0;
    if (percent <= std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    if (percent >= std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    return static_cast<int>(percent);
}

QColor batteryColour(int level)
{
    // Bands by percent: below 20 red, below 40 orange, below 70 teal, else green; 87 is green.
    if (level < 20) return QColor(255, 0, 0);
    if (level < 40) return QColor(255, 128, 0);
    if (level < 70) return QColor(64, 128, 128);
    return QColor(0, 128, 0);
}

// The gauge's bar and the safety dot while the live data is old, and the percent.
const QColor kOldColour(190, 190, 190);
const QColor kOldTextColour(150, 150, 150);

QColor safetyDotColour(double minObstacleDist, double slowDist, double stopDist)
{
    // Beyond the slow distance the dot is dark green, beyond the stop distance pink, else red;
    // with slow 1.0 and stop 0.5, a distance of 0.7 is pink and exactly 1.0 is pink too.
    if (minObstacleDist > slowDist) return QColor(0, 64, 0);
    if (minObstacleDist > stopDist) return QColor(255, 128, 255);
    return QColor(255, 0, 0);
}

// Lines of each alarm level, in AlarmLevel's order.
using LevelCounts = std::array<qint64, 4>;

// How many lines of each level go when `held` lines exceed kHistoryLimit:
// notices before warnings before errors before fatals, which matter most.
LevelCounts droppedOverBound(const LevelCounts& held)
{
    // Starts at minus the bound, so after the sum it holds how far the lines exceed it; zero or
    // less drops nothing.
    qint64 excess = -kHistoryLimit;
    for (qint64 count : held) excess += count;
    LevelCounts drop{};
    // Walks from Notice back to Fatal without wrapping the unsigned index, taking what each level
    // can give. For held {9999, 0, 4, 2} the excess is 5: both notices go, then 3 warnings.
    for (std::size_t level = held.size(); level-- > 0 && excess > 0;) {
        drop[level] = std::min(excess, held[level]);
        excess -= drop[level];
    }
    return drop;
}

// The level of a line that alarmLine built: the tag after "[times:N]". The
// stamp holds no bracket, the code and the count are numbers.
AlarmLevel lineLevel(const QString& line)
{
    // Each tag starts with the bracket that closes the count, so the match begins exactly at that
    // closing bracket.
    static const QLatin1String tags[] = {QLatin1String("][fatal] "), QLatin1String("][error] "),
                                         QLatin1String("][warning] "), QLatin1String("][notice] ")};
    const int times = line.indexOf(QLatin1String("][times:"));
    if (times >= 0) {
        // 8 is the length of "][times:", so the search starts inside the count, whose first ']'
        // closes it. In "[s][7][times:3][error] x\n" that is the ']' before "[error] ".
        const int close = line.indexOf(QLatin1Char(']'), times + 8);
        for (std::size_t level = 0; level < 4 && close >= 0; ++level)
            if (line.midRef(close, tags[level].size()) == tags[level]) return static_cast<AlarmLevel>(level);
    }
    // Not an alarm line: kept as long as a notice.
    return AlarmLevel::Notice;
}

// A line's length in a text document: "\r\n" becomes one block end there.
// A line ending in "\r" would join a "\n" starting the line below it; alarm
// lines end in "\n".
int documentLength(const QString& line)
{
    // E.g. "a\r\nb\n" has size 5 but takes 4 positions in the document.
    int length = line.size();
    for (int i = 1; i < line.size(); ++i)
        if (line[i] == QLatin1Char('\n') && line[i - 1] == QLatin1Char('\r')) --length;
    return length;
}

} // namespace

PushTexts pushTexts(const RobotPushData& push)
{
    PushTexts t;
    t.x = number3(push.x);
    t.y = number3(push.y);
    t.angle = number3(push.angle);
    t.vx = number3(push.vx);
    t.vy = number3(push.vy);
    t.w = number3(push.w);
    t.currentStation = shown(push.current_station);
    t.currentMap = shown(push.current_map);
    t.vehicleId = shown(push.vehicle_id);
    t.controllerTemp = number3(push.controller_temp);
    t.charging = push.charging ? QCoreApplication::translate("QObject", "Charging")
                               : QCoreApplication::translate("QObject", "Idle");
    t.chargingIcon = push.charging;
    t.emergencyImage = QString::fromLatin1(push.emergency ? kEmergencyImage : kNoEmergencyImage);
    t.brake = flag(push.brake);
    t.softEmc = flag(push.soft_emc);
    std::size_t alarms = 0;
    // The button counts every alarm of all four lists; its text is not translated.
    for (const AlarmList& list : kAlarmLists) alarms += (push.*list.alarms).size();
    t.errorsButton = QStringLiteral("errors (%1)").arg(alarms);
    return t;
}

QString blockState(const RobotStatusBlock& block)
{
    // Checked first, so a record both slowed and blocked reads "slowed".
    if (block.slowed) return QCoreApplication::translate("KivoAgvWidget", "slowed");
    if (block.blocked) return QCoreApplication::translate("KivoAgvWidget", "blocked");
    return QCoreApplication::translate("KivoAgvWidget", "unblocked");
}

QString reasonName(int reason)
{
    static const char* const names[] = {
        "Ultrasonic",       // 0
        "Laser",            // 1
        "Fallingdown",      // 2
        "Collision",        // 3
        "Infrared",         // 4
        "Lock",             // 5
        "Dynamic Obstacle", // 6
        "Virtial Laser",    // 7
        "3D camera",        // 8
        "Distance sensor",  // 9
        "DI ultrasonic",    // 10
    };
    constexpr int count = static_cast<int>(sizeof names / sizeof names[0]);
    // A reason outside the table, negative ones included, shows as its number: 11 gives "11". The
    // table's names are not translated.
    if (reason < 0 || reason >= count) return QString::number(reason);
    return QString::fromLatin1(names[reason]);
}

std::optional<BlockDetails> blockDetails(const RobotStatusBlock& block)
{
    if (block.ret_code != 0) return std::nullopt;
    return BlockDetails{
        word(block.blocked),
        reasonTexts(block.blocked, block.block_reason, block.block_x, block.block_y),
        word(block.slowed),
        reasonTexts(block.slowed, block.slow_reason, block.slow_x, block.slow_y),
    };
}

std::optional<IoLook> ioLook(const RobotPushData& push)
{
    // The DO loop below runs on its own bounds, so outputs come only when DI is non-empty as well.
    if (push.DI.empty()) return std::nullopt;
    IoLook look;
    // Entries past the shorter of kInputCount and the record's list stay empty; extra DI entries
    // are ignored.
    for (std::size_t i = 0; i < look.inputs.size() && i < push.DI.size(); ++i) look.inputs[i] = flag(push.DI[i].status);
    for (std::size_t i = 0; i < look.outputs.size() && i < push.DO.size(); ++i) {
        if (push.DO[i].status)
            look.outputs[i] = OutputLook{QStringLiteral("background: rgb(0,255,0)"),
                                         QCoreApplication::translate("KivoAgvWidget", "On")};
        else
            look.outputs[i] = OutputLook{QStringLiteral("background: rgb(255,0,0)"),
                                         QCoreApplication::translate("KivoAgvWidget", "Off")};
    }
    return look;
}

// Second precision; all alarm lines of one refresh share this stamp.
QString alarmStamp(const QDateTime& time) { return time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }

QString alarmLine(AlarmLevel level, const Alarm& alarm, const QString& stamp)
{
    // Indexed by AlarmLevel's value, so this order must match the enum's; lineLevel relies on the
    // tag text written here.
    static const char* const formats[] = {
        "[%1][%2][times:%3][fatal] %4\n",
        "[%1][%2][times:%3][error] %4\n",
        "[%1][%2][times:%3][warning] %4\n",
        "[%1][%2][times:%3][notice] %4\n",
    };
    // One pass over the format: a description holding "%1" stays as it is.
    return QString::fromLatin1(formats[static_cast<int>(level)])
        .arg(stamp, QString::number(alarm.code), QString::number(alarm.times),
             display_text::shownText(alarm.desc, display_text::kAlarmChars));
}

int updateAlarmLog(const RobotPushData& push, const RobotPushData& previous, const QString& stamp, QStringList& current,
                   QStringList& history)
{
    // Only the lines either log keeps are built: a record may hold hundreds
    // of thousands of alarms, and this runs on the GUI thread.
    LevelCounts total{};
    // `entering` counts only lists whose size changed: previous warnings 2 and now 3 sends all 3
    // warnings to the history, while an unchanged errors list sends none.
    LevelCounts entering{};
    for (const AlarmList& list : kAlarmLists) {
        const auto level = static_cast<std::size_t>(list.level);
        total[level] = static_cast<qint64>((push.*list.alarms).size());
        // A list whose count changed enters the history again, whole.
        if ((push.*list.alarms).size() != (previous.*list.alarms).size()) entering[level] = total[level];
    }
    // skipCurrent bounds the current log on its own; skipHistory bounds only what enters, and the
    // lines already held are trimmed afterwards by boundHistory.
    const LevelCounts skipCurrent = droppedOverBound(total);
    const LevelCounts skipHistory = droppedOverBound(entering);

    current.clear();
    // The history's old size marks where this refresh's lines begin, for the count returned at the
    // end.
    const int firstNew = history.size();
    for (const AlarmList& list : kAlarmLists) {
        const auto level = static_cast<std::size_t>(list.level);
        const std::vector<Alarm>& alarms = push.*list.alarms;
        const bool changed = entering[level] > 0;
        qint64 index = 0;
        for (const Alarm& alarm : alarms) {
            // The first `skip` entries of a level's vector are the ones left out of each log.
            const bool toCurrent = index >= skipCurrent[level];
            const bool toHistory = changed && index >= skipHistory[level];
            ++index;
            if (!toCurrent && !toHistory) continue;
            QString line = alarmLine(list.level, alarm, stamp);
            // One built line serves both logs: the history takes a copy and the current log takes
            // the line itself.
            if (toHistory) history.append(line);
            if (toCurrent) current.append(std::move(line));
        }
    }
    return boundHistory(history, firstNew);
}

int boundHistory(QStringList& history, int firstNew)
{
    const qint64 excess = history.size() - kHistoryLimit;
    // Within the bound nothing is dropped; max keeps the count at zero if `firstNew` lies past the
    // end.
    if (excess <= 0) return std::max(0, history.size() - firstNew);
    LevelCounts held{};
    // Levels are read back from each line's text, since the history holds only strings.
    for (const QString& line : std::as_const(history)) ++held[static_cast<std::size_t>(lineLevel(line))];
    LevelCounts drop = droppedOverBound(held);
    QStringList kept;
    kept.reserve(kHistoryLimit);
    int newKept = 0;
    for (int i = 0; i < history.size(); ++i) {
        // Each level's counter is used up from the front, so the oldest lines of a dropped level
        // go and later ones stay.
        qint64& left = drop[static_cast<std::size_t>(lineLevel(history[i]))];
        if (left > 0) {
            --left;
            continue;
        }
        kept.append(std::move(history[i]));
        // E.g. 10002 lines with two new notices at the end and older notices before them: the two
        // oldest notices go, and 2 is returned.
        newKept += i >= firstNew;
    }
    history.swap(kept);
    return newKept;
}

QString logText(const QStringList& lines)
{
    qint64 length = 0;
    for (const QString& line : lines) length += line.size();
    QString log;
    // The total is summed in 64 bits and only reserved when it fits an int.
    if (length <= std::numeric_limits<int>::max()) log.reserve(static_cast<int>(length));
    // Reverse order puts the last line at the document's start, as the view shows it.
    for (auto line = lines.crbegin(); line != lines.crend(); ++line) log += *line;
    return log;
}

LogViewEdit logViewEdit(const QStringList& shown, const QStringList& wanted, int appended)
{
    const int kept = wanted.size() - appended;
    // A negative count, or more kept lines than were shown, cannot come from the expected shape:
    // rebuild.
    if (appended < 0 || kept < 0 || kept > shown.size()) return {true, 0, {}, {}};
    // Nothing kept: rebuild unless both lists are empty, when there is nothing to change.
    if (kept == 0) return {!shown.isEmpty() || !wanted.isEmpty(), 0, {}, {}};
    // The kept lines of a history share their data with what was shown:
    // checking them all costs little next to laying them out again.
    const auto same = [](const QString& was, const QString& is) {
        // Shared data is compared by pointer first; the text comparison covers the rest.
        return was.constData() == is.constData() || was == is;
    };
    // Document position of each shown line: the last one stands at the top.
    std::vector<int> at(static_cast<std::size_t>(shown.size()) + 1, 0);
    // at[i] is where shown line i ends in the document. For lines of lengths 3, 4 and 5, at is
    // {12, 9, 5, 0}: the last line spans [0,5) and the first [9,12).
    for (int i = shown.size() - 1; i >= 0; --i)
        at[static_cast<std::size_t>(i)] = at[static_cast<std::size_t>(i) + 1] + documentLength(shown[i]);

    LogViewEdit edit;
    int k = 0;
    for (int i = 0; i < shown.size(); ++i) {
        // Kept lines are matched in order and greedily; every shown line not matched is removed.
        if (k < kept && same(shown[i], wanted[k])) {
            ++k;
            continue;
        }
        // Line i spans [at[i + 1], at[i]); neighbours that both go make one range.
        const int start = at[static_cast<std::size_t>(i) + 1];
        const int length = at[static_cast<std::size_t>(i)] - start;
        // Ranges come out with falling starts; with the example above, removing the first two
        // lines gives {9,3}, then {5,4}, merged into {5,7}.
        if (!edit.removedRanges.empty() && edit.removedRanges.back().start == start + length)
            edit.removedRanges.back() = {start, edit.removedRanges.back().length + length};
        else
            edit.removedRanges.push_back({start, length});
        edit.removed += length;
    }
    // Some kept line was not found in order among the shown ones: the edit cannot be trusted, so
    // rebuild.
    if (k != kept) return {true, 0, {}, {}};
    // The new lines go on top, last first, as logText writes them.
    edit.inserted = logText(wanted.mid(kept));
    return edit;
}

// Two decimals, e.g. 0.657 gives "0.66".
QString confidenceText(double confidence) { return QString::number(confidence, 'f', 2); }

QString confidenceStyle(double confidence, bool old)
{
    // Old data is greyed whatever the confidence.
    if (old) return QStringLiteral("background: rgb(220,220,220); color : rgb(150,150,150)");
    // Bands: from 0.8 green, from 0.6 olive, from 0.3 orange, below red; 0.65 is olive.
    if (confidence >= 0.8) return QStringLiteral("background: rgb(0,255,0); color : white");
    if (confidence >= 0.6) return QStringLiteral("background: rgb(128,128,0); color : white");
    if (confidence >= 0.3) return QStringLiteral("background: rgb(255,134,13); color : white");
    return QStringLiteral("background: rgb(255,0,0); color : white");
}

bool liveDataOld(bool statusConnected, std::chrono::steady_clock::time_point taken,
                 std::chrono::steady_clock::time_point now)
{
    // The default time point is the clock's epoch, the value held while no record was stored.
    if (!statusConnected || taken == std::chrono::steady_clock::time_point()) return true;
    // Strictly greater, so a record exactly kLiveDataAge old still counts as live.
    return now - taken > kLiveDataAge;
}

QString oldDataText(bool statusConnected, std::chrono::steady_clock::time_point taken,
                    std::chrono::steady_clock::time_point now)
{
    // A `taken` later than `now` also drops the count rather than showing a negative age.
    if (!statusConnected || taken == std::chrono::steady_clock::time_point() || now < taken)
        return QCoreApplication::translate("KivoAgvWidget", "No data from the vehicle");
    // Whole seconds, truncated: 2.9 s shows as 2.
    const auto age = std::chrono::duration_cast<std::chrono::seconds>(now - taken).count();
    return QCoreApplication::translate("KivoAgvWidget", "No data from the vehicle for %1 s").arg(age);
}

LoginTexts loginTexts(const RobotStatusInfo& info)
{
    return {shown(info.id), shown(info.model), shown(info.current_map)};
}

QString emergencyText() { return QCoreApplication::translate("QObject", "Emergency stop triggered"); }

EmergencyAlert emergencyAlert(const RobotStatusEmergency& record, bool announced)
{
    // With an emergency on, the box opens only if it was not announced, and it is then announced.
    if (record.emergency) return {!announced, true};
    // A failed request reports nothing, and the emergency may still be on.
    return {false, announced && record.ret_code != 0};
}

NavigationFailure navigationFailure(int cancelResult, bool cancelFlag)
{
    // Only a return of 0 counts as cancelled; -1 or any other value gives the address or reboot
    // message.
    const bool cancelled = cancelResult == 0;
    NavigationFailure failure;
    failure.message = cancelled ? QCoreApplication::translate(
                                      "QObject", "Please ensure that the agv has been relocated at correct point.")
                                : QCoreApplication::translate(
                                      "QObject", "Please ensure that the agv ip address is correct or try reboot");
    failure.debugLine = cancelled ? QStringLiteral("Agv cancel navigation succeed.")
                                  : QStringLiteral("Agv cancel navigation failed.");
    // The box follows the flag as it was before the cancel, and the flag afterwards records
    // whether this cancel succeeded.
    failure.openBox = !cancelFlag;
    failure.cancelFlag = cancelled;
    return failure;
}

StatusBarPicture statusBarPicture(QPointF anchor, double batteryLevel, double minObstacleDist, double slowDist,
                                  double stopDist, bool old)
{
    // The origin sits 3 left of and 3 below the anchor; the body is 40 by 20 at (1,1) from it,
    // with the terminal on its right end.
    const double ax = anchor.x() - 3;
    const double ay = anchor.y() + 3;
    StatusBarPicture p;
    p.body = QRectF(ax + 1, ay + 1, 40, 20);
    p.terminal = QRectF(ax + 41, ay + 8, 3, 4);
    p.level = batteryPercent(batteryLevel);
    p.levelColour = old ? kOldColour : batteryColour(p.level);
    // Integer division as the gauge has always drawn it; in 64 bits so that no
    // percent overflows.
    const auto width = static_cast<long long>(p.level) * 35 / 100;
    p.bar = QRectF(ax + 4, ay + 4, static_cast<double>(width), 14);
    p.levelText = QString::number(p.level) + QLatin1Char('%');
    p.textColour = old ? kOldTextColour : QColor(Qt::black);
    p.textOrigin = QPointF(ax + 4, ay + 17);
    p.dotColour = old ? kOldColour : safetyDotColour(minObstacleDist, slowDist, stopDist);
    // The dot sits 17 left of the origin, level with the body's middle.
    p.dotCentre = QPointF(ax - 17, ay + 12);
    p.dotRadius = 6;
    return p;
}

void drawStatusBar(QPainter& painter, const StatusBarPicture& p)
{
    // Saved and restored so that pen, brush, font and render hints do not carry over to the
    // caller's later drawing.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);

    const QColor grey(128, 128, 128);
    painter.setPen(QPen(grey, 1, Qt::SolidLine));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(p.body, 2, 2);
    painter.setBrush(grey);
    painter.drawRect(p.terminal);

    painter.setPen(QPen(p.levelColour, 1));
    painter.setBrush(p.levelColour);
    painter.drawRoundedRect(p.bar, 1, 1);

    painter.setPen(p.textColour);
    painter.setBrush(p.textColour);
    QFont font(QStringLiteral("Microsoft YaHei"), 11, QFont::Bold);
    font.setStyleStrategy(QFont::PreferAntialias);
    painter.setFont(font);
    // A point origin is the text's baseline, which is why it sits near the body's bottom.
    painter.drawText(p.textOrigin, p.levelText);

    painter.setPen(QPen(p.dotColour, 1));
    painter.setBrush(p.dotColour);
    painter.drawEllipse(p.dotCentre, p.dotRadius, p.dotRadius);
    painter.restore();
}

} // namespace panel_status
