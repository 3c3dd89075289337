/*
 * Turns panel actions and vehicle replies into values the panel acts on: jog velocities, go-to
 * targets, pause/resume state, relocation steps, map lists and failure messages. The functions
 * hold no state and touch no widget. Texts are translated in the KivoAgvWidget context, so
 * comparisons against button or combo text match what the panel shows in the current language.
 * prepareMap rasterizes a map once and keeps both the full map and a copy whose long names are cut
 * for drawing.
 */
#include "logic/panel_motion.h"

#include "logic/display_text.h"

#include <vehicle_client/kivoagv_status.h>

#include <QCoreApplication>

#include <cstddef>
#include <utility>

namespace panel_motion {

Motion jogMotion(Jog jog, double jogSpeed, double jogWSpeed)
{
    // Linear jogs set only the first component and turns only the third, and the sign picks the
    // direction; for example, Backward with jogSpeed 0.2 gives {-0.2, 0, 0}.
    switch (jog) {
    case Jog::Forward: return {jogSpeed, 0, 0};
    case Jog::Backward: return {-jogSpeed, 0, 0};
    case Jog::Clockwise: return {0, 0, jogWSpeed};
    case Jog::AntiClockwise: return {0, 0, -jogWSpeed};
    }
    // Reached only for a value outside the four enumerators, and gives a value-initialised Motion.
    return {};
}

GoTarget goTarget(const QString& station, const QString& direction)
{
    GoTarget target;
    target.id = station.toStdString();
    // The combo's items are translated by the form in the panel's context;
    // the method sent is always the untranslated word.
    if (direction == QCoreApplication::translate("KivoAgvWidget", "forward"))
        target.method = "forward";
    else if (direction == QCoreApplication::translate("KivoAgvWidget", "backward"))
        target.method = "backward";
    // A direction that matches neither translation leaves method at GoTarget's default.
    return target;
}

NavigationToggle navigationToggle(const QString& buttonText)
{
    // Any text that is neither translated word gives None, including a word from a language other
    // than the current one.
    if (buttonText == QCoreApplication::translate("KivoAgvWidget", "pause")) return NavigationToggle::Pause;
    if (buttonText == QCoreApplication::translate("KivoAgvWidget", "continue")) return NavigationToggle::Resume;
    return NavigationToggle::None;
}

std::optional<QString> navigationToggleText(NavigationToggle toggle, int result)
{
    // A nonzero result keeps the current text. After a successful pause the button offers
    // continue, and after a resume it offers pause again.
    if (result != 0) return std::nullopt;
    switch (toggle) {
    case NavigationToggle::Pause: return QCoreApplication::translate("KivoAgvWidget", "continue");
    case NavigationToggle::Resume: return pauseText();
    case NavigationToggle::None: break;
    }
    return std::nullopt;
}

QString pauseText() { return QCoreApplication::translate("KivoAgvWidget", "pause"); }

bool navigationUnderWay(int taskStatus)
{
    // Only 2 and 3 count as under way; any other value, unknown ones included, counts as settled.
    constexpr int kRunning = 2;
    constexpr int kSuspended = 3;
    return taskStatus == kRunning || taskStatus == kSuspended;
}

bool navigationSettled(const std::string& state)
{
    // A state without a task status gives false, so a state that cannot be read is never taken as
    // settled.
    const std::optional<int> status = KivoagvStatus::taskStatusOf(state);
    return status && !navigationUnderWay(*status);
}

std::optional<AdvancedPoint> findAdvancedPoint(const AgvMapDataType& map, const QString& name)
{
    const std::string wanted = name.toStdString();
    // With duplicate names, the first point wins, and a copy of it is returned.
    for (const AdvancedPoint& point : map.advancedPointList)
        if (point.instanceName == wanted) return point;
    return std::nullopt;
}

std::optional<Relocation> relocationTarget(const AgvMapDataType& map, const QString& name)
{
    const std::optional<AdvancedPoint> point = findAdvancedPoint(map, name);
    // An unknown name gives nullopt.
    if (!point) return std::nullopt;
    return Relocation{point->pos.x, point->pos.y, point->dir, false};
}

WatchStep relocationWatchStep(int relocStatus)
{
    WatchStep step;
    // Statuses 0 and 1 end the watch with confirm disabled, 2 keeps watching with confirm
    // disabled, and 3 asks the operator. Any other status returns the default step untouched.
    switch (relocStatus) {
    case 0:
        step.statusText = QCoreApplication::translate("KivoAgvWidget", "relocate failed");
        step.confirmEnabled = false;
        step.next = WatchNext::End;
        break;
    case 1:
        step.statusText = QCoreApplication::translate("KivoAgvWidget", "relocate succ");
        step.confirmEnabled = false;
        step.next = WatchNext::End;
        break;
    case 2:
        step.statusText = QCoreApplication::translate("KivoAgvWidget", "relocating...");
        step.confirmEnabled = false;
        break;
    case 3:
        step.statusText = QCoreApplication::translate("KivoAgvWidget", "relocate finish");
        step.next = WatchNext::Ask;
        break;
    default: break;
    }
    return step;
}

WatchStep relocationAnswer(bool yes)
{
    WatchStep step;
    // A yes only asks for the confirmation to be sent and leaves every other field at its default.
    // A no re-enables confirm and ends the watch.
    if (yes) {
        step.sendConfirmation = true;
        return step;
    }
    step.statusText = QCoreApplication::translate("KivoAgvWidget", "relocate unconfirm");
    step.confirmEnabled = true;
    step.next = WatchNext::End;
    return step;
}

QString relocationQuestionTitle() { return QCoreApplication::translate("KivoAgvWidget", "title"); }

QString relocationQuestion() { return QCoreApplication::translate("KivoAgvWidget", "the agv position is correct?"); }

std::optional<MapList> mapList(const RobotStatusMap& reply)
{
    // A nonzero return code gives no list, and mapListFailure builds the message for it.
    if (reply.ret_code != 0) return std::nullopt;
    MapList list;
    list.current = display_text::shownText(reply.current_map);
    list.names.reserve(static_cast<int>(reply.maps.size()));
    for (std::size_t i = 0; i < reply.maps.size(); ++i) {
        list.names.append(QString::fromStdString(reply.maps[i]));
        // The selected < 0 test keeps the first match, compared on the uncut names; with maps {a,
        // b, b} and current b, selected is 1.
        if (list.selected < 0 && reply.maps[i] == reply.current_map) list.selected = static_cast<int>(i);
    }
    return list;
}

QString mapListFailure(int retCode) { return QStringLiteral("ret = %1").arg(retCode); }

QStringList advancedPointNames(const AgvMapDataType& map)
{
    QStringList names;
    names.reserve(static_cast<int>(map.advancedPointList.size()));
    for (const AdvancedPoint& point : map.advancedPointList) names.append(QString::fromStdString(point.instanceName));
    return names;
}

PreparedMap prepareMap(AgvMapDataType map, double resolution, int blur)
{
    PreparedMap prepared;
    // The grid, the point names and the drawing copy are all taken from map before it is moved
    // away at the end.
    prepared.grid = safety_detection::rasterize(map, resolution, blur);
    prepared.pointNames = advancedPointNames(map);
    prepared.toDraw = map;
    // The canvas labels each point with its name, cut as the lists show it;
    // a name of fewer bytes than the bound has fewer characters too.
    for (AdvancedPoint& point : prepared.toDraw.advancedPointList)
        if (point.instanceName.size() > static_cast<std::size_t>(display_text::kShownChars))
            point.instanceName = display_text::shownText(point.instanceName).toStdString();
    // Moved last, after every read of map.
    prepared.map = std::move(map);
    return prepared;
}

bool firstMapDue(bool pending, const QString& currentMap, bool mapRequestRunning,
                 std::optional<std::chrono::steady_clock::time_point> lastTry,
                 std::chrono::steady_clock::time_point now)
{
    // Not due while nothing is pending, no map is current, or a request is in flight. Otherwise it
    // is due on the first try, or once kFirstMapRetry has passed since the last one.
    if (!pending || currentMap.isEmpty() || mapRequestRunning) return false;
    return !lastTry || now - *lastTry >= kFirstMapRetry;
}

QString loadMapFailure(const QString& name)
{
    return QCoreApplication::translate("KivoAgvWidget", "Load map \"%1\" failed!").arg(display_text::shownText(name));
}

QString commandFailure(const QString& what, int result, const std::string& error)
{
    const auto says = [&error](const char* text) { return error.find(text) != std::string::npos; };
    QString why;
    // The cases are tested in order and the first match wins. An empty error text is shown as a
    // refusal with its code, for example "the vehicle refused it (3)", and unrecognised text is
    // shown as it stands.
    if (error.empty())
        why = QCoreApplication::translate("KivoAgvWidget", "the vehicle refused it (%1)").arg(result);
    else if (says("has not logined") || says("has not open"))
        why = QCoreApplication::translate("KivoAgvWidget", "not connected to the vehicle");
    else if (says("read failed"))
        why = QCoreApplication::translate("KivoAgvWidget", "no answer from the vehicle");
    else if (says("send failed"))
        why = QCoreApplication::translate("KivoAgvWidget", "the connection to the vehicle broke");
    else
        why = QString::fromStdString(error);
    return QCoreApplication::translate("KivoAgvWidget", "%1 failed: %2").arg(what, why);
}

QString connectFailure(const QString& address, int result)
{
    const QString what = QCoreApplication::translate("KivoAgvWidget", "Connect to %1").arg(address);
    // Only kNoAddress is told apart; every other result reads as unreachable.
    const QString why = result == kNoAddress
                            ? QCoreApplication::translate("KivoAgvWidget", "no numeric IPv4 address")
                            : QCoreApplication::translate("KivoAgvWidget", "the vehicle cannot be reached");
    return QCoreApplication::translate("KivoAgvWidget", "%1 failed: %2").arg(what, why);
}

std::optional<SetDo> setDoRequest(const RobotPushData& push, int output)
{
    // Out-of-range outputs, negatives included, give nullopt. Otherwise the request asks for the
    // opposite of the pushed status, toggling that output.
    if (output < 0 || static_cast<std::size_t>(output) >= push.DO.size()) return std::nullopt;
    return SetDo{output, !push.DO[static_cast<std::size_t>(output)].status};
}

} // namespace panel_motion
