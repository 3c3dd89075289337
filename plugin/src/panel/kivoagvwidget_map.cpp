// The panel's map page, jog motion, navigation, relocation and digital outputs.

#include "panel/kivoagvwidget.h"

#include "ui_kivoagvwidget.h"

#include "logic/display_text.h"
#include "logic/panel_motion.h"
#include "panel/map_jobs.h"
#include "panel/result_or.h"

#include <map_canvas/mapdrawerform.h>
#include <vehicle_client/kivoagv_config.h>
#include <vehicle_client/kivoagv_control.h>
#include <vehicle_client/kivoagv_other.h>
#include <vehicle_client/kivoagv_status.h>
#include <vehicle_client/kivoagv_task.h>
#include <view_prefs/user_settings.h>

#include <QComboBox>
#include <QDebug>
#include <QEvent>
#include <QFocusEvent>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>

#include <iostream>
#include <memory>
#include <optional>
#include <utility>

using panel_motion::Jog;

namespace {

constexpr int kRefreshMs = 500;
constexpr int kRelocationWatchMs = 1000;

// Each item shows its name cut for showing and keeps it whole, as requests
// send it.
void fillNames(QComboBox* combo, const QStringList& names)
{
    combo->clear();
    for (const QString& name : names) combo->addItem(display_text::shownText(name), name);
}

// The whole name of the chosen item; an item without one is its text.
QString chosenName(const QComboBox* combo)
{
    const QVariant whole = combo->currentData();
    return whole.isValid() ? whole.toString() : combo->currentText();
}

} // namespace

// Map refresh: the vehicle marker, the safety ring and the laser overlay.
void KivoAgvWidget::slot_refresh_map()
{
    // The vehicle clients write their log lines there.
    std::cout.flush();
    if (!agvConnected || !mapReady) return;

    struct Pose {
        double x, y, angle;
    };
    const Pose pose = locationHolder.read([](const RobotStatusLocation& l) { return Pose{l.x, l.y, l.angle}; });
    mapCanvas->setAGVPos(QPointF(pose.x, pose.y), pose.angle);
    mapCanvas->setSafePointPos(nearestObstacle, minObstacleDist, false);
    mapCanvas->cleanLaserData();
    // Placed with the pose read with it, not the marker's of another moment.
    const safety_detection::PosedScan posed = laserHolder;
    if (!posed.scan.lasers.empty())
        mapCanvas->drawLaserData(posed.scan, QPointF(posed.pose.x, posed.pose.y), posed.pose.angle,
                                 panel_motion::kLaserRange, panel_motion::kLaserMinAngle, panel_motion::kLaserMaxAngle);
}

void KivoAgvWidget::on_pbn_refresh_map_clicked() { startMapRequests(true, false); }

// Downloads the map the vehicle runs on, whatever the list shows.
void KivoAgvWidget::on_pbn_download_map_clicked() { startMapRequests(false, true); }

// The list refresh, the download, or the one and then the other, on the map
// thread. The list needs the status client, the download the config client;
// a download stops the map refresh until it has ended, and without the
// config client the map refresh stays stopped until the next connect.
void KivoAgvWidget::startMapRequests(bool list, bool download, const std::optional<std::string>& mapName)
{
    if (mapRequestRunning) return;
    const bool listing = list && rpcServer->getKivoagvStatus()->hasConnected();
    bool downloading = false;
    if (download) {
        mapTimer->stop();
        downloading = rpcServer->getKivoagvConfig()->hasConnected();
    }
    if (!listing && !downloading) return;
    beginMapRequest();

    const std::uint64_t session = connectSession;
    const std::string name = !downloading ? std::string()
                             : mapName    ? *mapName
                                          : infoHolder.read(&RobotStatusInfo::current_map);
    const double resolution = Settings::getResolution();
    const int blur = Settings::getBlur();
    mapJobs->run([this, server = rpcServer, session, listing, downloading, name, resolution, blur] {
        if (listing) {
            RobotStatusMap failed;
            failed.ret_code = -1;
            const RobotStatusMap reply = resultOr([&] { return server->getKivoagvStatus()->robot_status_map_req(); },
                                                  std::move(failed));
            MapResult listed;
            listed.session = session;
            listed.last = !downloading;
            if (std::optional<panel_motion::MapList> names = panel_motion::mapList(reply))
                listed.list = std::make_shared<const panel_motion::MapList>(std::move(*names));
            else
                qDebug().noquote() << panel_motion::mapListFailure(reply.ret_code);
            handOver(std::move(listed));
        }
        if (!downloading) return;
        giveBackFreedMemory();
        AgvMapDataType failed;
        failed.ret_code = -1;
        AgvMapDataType map = resultOr([&] { return server->getKivoagvConfig()->robot_config_downloadmap_req(name); },
                                      std::move(failed));
        MapResult downloaded;
        downloaded.kind = MapResult::Kind::Download;
        downloaded.session = session;
        if (map.ret_code == 0)
            downloaded.map = std::make_shared<panel_motion::PreparedMap>(
                panel_motion::prepareMap(std::move(map), resolution, blur));
        else
            qDebug() << panel_motion::kDownloadFailed;
        handOver(std::move(downloaded));
    });
}

// Results go through the queue rather than inside the queued call: what the
// map thread made is handed over under a lock the GUI thread takes too.
void KivoAgvWidget::handOver(MapResult result)
{
    {
        std::lock_guard<std::mutex> lock(mapResultsMutex);
        mapResults.push_back(std::move(result));
    }
    QMetaObject::invokeMethod(this, "takeMapResults", Qt::QueuedConnection);
}

void KivoAgvWidget::takeMapResults()
{
    std::vector<MapResult> taken;
    {
        std::lock_guard<std::mutex> lock(mapResultsMutex);
        taken.swap(mapResults);
    }
    for (MapResult& result : taken) {
        switch (result.kind) {
        case MapResult::Kind::List: applyMapList(result.session, result.list); break;
        case MapResult::Kind::Download: applyDownloadedMap(result.session, result.map); break;
        case MapResult::Kind::LoadMap: loadMapEnded(result.session, result.name, result.result); break;
        }
        if (result.last) endMapRequest();
    }
}

void KivoAgvWidget::applyMapList(std::uint64_t session, const std::shared_ptr<const panel_motion::MapList>& list)
{
    if (session != connectSession || !list) return;
    const QSignalBlocker quiet(panelUi->cmb_maplist);
    fillNames(panelUi->cmb_maplist, list->names);
    panelUi->lbl_agv_current_map->setText(list->current);
    panelUi->cmb_maplist->setCurrentIndex(list->selected);
}

// Only a map that arrived whole replaces the one drawn, its grid and its
// points. A download that ended after a connect or disconnect leaves the map
// refresh as that action set it.
void KivoAgvWidget::applyDownloadedMap(std::uint64_t session,
                                       const std::shared_ptr<panel_motion::PreparedMap>& prepared)
{
    if (session != connectSession) return;
    if (prepared) {
        mapCanvas->cleanLaserData();
        // A large map's items take the GUI thread a slice at a time.
        mapCanvas->drawMapGradually(std::move(prepared->toDraw));
        mapReady = true;
        mapGrid = std::move(prepared->grid);
        fillNames(panelUi->cmb_advanced_point, prepared->pointNames);
        fillNames(panelUi->cmb_relocate, prepared->pointNames);
        mapHolder = std::move(prepared->map);
        laserWanted = true;
        mapRefreshPending = false;
        // The old map is freed now; its items go a slice at a time and are
        // given back at the next download.
        mapJobs->run(giveBackFreedMemory);
    }
    mapTimer->start(kRefreshMs);
}

void KivoAgvWidget::beginMapRequest()
{
    mapRequestRunning = true;
    for (QPushButton* button : {panelUi->pbn_refresh_map, panelUi->pbn_download_map, panelUi->pbn_loadmap})
        button->setEnabled(false);
}

void KivoAgvWidget::endMapRequest()
{
    mapRequestRunning = false;
    for (QPushButton* button : {panelUi->pbn_refresh_map, panelUi->pbn_download_map, panelUi->pbn_loadmap})
        button->setEnabled(true);
}

// The polling thread sends the request once the control client is
// connected; the label shows the map once the vehicle has loaded it.
void KivoAgvWidget::on_pbn_loadmap_clicked()
{
    if (mapRequestRunning) return;
    beginMapRequest();
    requestLoadMap(chosenName(panelUi->cmb_maplist));
}

void KivoAgvWidget::loadMapEnded(std::uint64_t session, const QString& name, int result)
{
    if (session != connectSession) return;
    if (result == 0) {
        panelUi->lbl_agv_current_map->setText(display_text::shownText(name));
        // The vehicle runs on the loaded map now: the panel draws it and
        // measures against its grid, as after a connect. Queued: this
        // request's buttons come back first.
        QMetaObject::invokeMethod(
            this,
            [this, session, name] {
                if (session == connectSession) startMapRequests(true, true, name.toStdString());
            },
            Qt::QueuedConnection);
    } else
        openBox(BoxKind::LoadMapFailure, QString(), panel_motion::loadMapFailure(name), QMessageBox::Ok);
}

// Jog. The motion waits its turn behind the other commands; the stop goes
// at once on its own connection. A motion still queued when its stop comes
// is dropped, and one that went out meanwhile is stopped once more after
// it: the stop may have reached the vehicle first.

void KivoAgvWidget::startJog(QPushButton* button, Jog jog)
{
    KivoagvControl* control = rpcServer->getKivoagvControl();
    if (!control->hasConnected()) {
        showCommandFailure(panel_motion::commandFailure(tr("Jog"), -1, "SocketClient client has not logined"));
        return;
    }
    // Active before the request: one that fails half-way may still drive.
    activeJog = button;
    const panel_motion::Motion motion = panel_motion::jogMotion(jog, jogSpeed, jogWSpeed);
    const std::uint64_t stops = stopCount;
    // No motion overtakes a stop still on its way.
    const std::uint64_t stopsGiven = commandJobs->given(CommandJobs::Lane::Stop);
    sendCommand(CommandJobs::Lane::Commands, {}, tr("Jog"),
                [this, server = rpcServer, motion, stops, stopsGiven, address = vehicleAddress, stop = tr("Stop")] {
                    commandJobs->waitEnded(CommandJobs::Lane::Stop, stopsGiven);
                    if (stopCount != stops) return panel_motion::kNotSent;
                    const auto stopAgain = [&] {
                        if (stopCount != stops) sendStop(address, stop);
                    };
                    int result = -1;
                    try {
                        result = server->getKivoagvControl()->robot_control_motion_req(motion.vx, motion.vy, motion.w);
                    } catch (const std::exception&) {
                        stopAgain();
                        throw;
                    }
                    stopAgain();
                    return result;
                });
}

void KivoAgvWidget::releaseJog()
{
    const bool pressed = activeJog != nullptr;
    activeJog = nullptr;
    if (!pressed && !rpcServer->getKivoagvControl()->hasConnected()) return;
    ++stopCount;
    sendStop(vehicleAddress, tr("Stop"));
}

// From the GUI thread and the command thread: touches no widget.
// Of the stops waiting behind one the vehicle keeps unanswered, the last goes.
void KivoAgvWidget::sendStop(const std::string& address, const QString& what)
{
    ++stopsWaiting;
    sendCommand(CommandJobs::Lane::Stop, {}, what, [this, server = rpcServer, address] {
        if (--stopsWaiting > 0) return panel_motion::kNotSent;
        // No connect of the panel's own to follow: the bridge's client it is.
        if (address.empty()) return server->getKivoagvControl()->robot_control_stop_req();
        return commandJobs->stopClient(address).robot_control_stop_req();
    });
}

// The press ends without its release: the button is let up, so that no
// release follows and the stop goes once.
void KivoAgvWidget::stopJog()
{
    if (!activeJog) return;
    activeJog->setDown(false);
    releaseJog();
}

bool KivoAgvWidget::endsJogPress(QObject* watched, const QEvent* event) const
{
    if (!activeJog || watched != activeJog) return false;
    switch (event->type()) {
    case QEvent::FocusOut:
    case QEvent::Hide: return true;
    case QEvent::EnabledChange: return !activeJog->isEnabled();
    default: return false;
    }
}

void KivoAgvWidget::on_pbn_move_forward_pressed() { startJog(panelUi->pbn_move_forward, Jog::Forward); }
void KivoAgvWidget::on_pbn_move_forward_released() { releaseJog(); }
void KivoAgvWidget::on_pbn_move_backward_pressed() { startJog(panelUi->pbn_move_backward, Jog::Backward); }
void KivoAgvWidget::on_pbn_move_backward_released() { releaseJog(); }
void KivoAgvWidget::on_pbn_rotate_clockwise_pressed() { startJog(panelUi->pbn_rotate_clockwise, Jog::Clockwise); }
void KivoAgvWidget::on_pbn_rotate_clockwise_released() { releaseJog(); }
void KivoAgvWidget::on_pbn_rotate_anti_clockwise_pressed()
{
    startJog(panelUi->pbn_rotate_anti_clockwise, Jog::AntiClockwise);
}
void KivoAgvWidget::on_pbn_rotate_anti_clockwise_released() { releaseJog(); }

// Navigation. Each click counts before its request: a state read before it
// must not undo the pause button's text it leaves. A go-to-target, pause or
// continue still queued when a cancel comes is dropped; a go-to-target that
// went out meanwhile is cancelled once more after it.

void KivoAgvWidget::on_pbn_move_to_target_clicked()
{
    const QString station = chosenName(panelUi->cmb_advanced_point);
    const panel_motion::GoTarget target = panel_motion::goTarget(station,
                                                                 panelUi->cmb_navigation_direction->currentText());
    ++navigationClicks;
    const std::uint64_t cancels = cancelCount;
    sendCommand(
        CommandJobs::Lane::Commands, {panelUi->pbn_move_to_target, panelUi->pbn_pause_continue_navigation},
        tr("Move to %1").arg(display_text::shownText(station)),
        [this, server = rpcServer, target, cancels, address = vehicleAddress, cancel = tr("Cancel")] {
            if (cancelCount != cancels) return panel_motion::kNotSent;
            const auto cancelAgain = [&] {
                if (cancelCount != cancels) sendCancelRequest(address, cancel, {}, {});
            };
            int result = -1;
            try {
                result = server->getKivoagvTask()->robot_task_gotarget_req(
                    target.id, target.maxSpeed, target.maxWSpeed, target.maxAcc, target.maxWAcc, target.method);
            } catch (const std::exception&) {
                cancelAgain();
                throw;
            }
            cancelAgain();
            return result;
        },
        [this](int result) {
            // A new navigation starts unpaused.
            if (result == 0) panelUi->pbn_pause_continue_navigation->setText(panel_motion::pauseText());
        });
}

void KivoAgvWidget::on_pbn_pause_continue_navigation_clicked()
{
    const panel_motion::NavigationToggle toggle = panel_motion::navigationToggle(
        panelUi->pbn_pause_continue_navigation->text());
    if (toggle == panel_motion::NavigationToggle::None) return;
    ++navigationClicks;
    const bool pause = toggle == panel_motion::NavigationToggle::Pause;
    const std::uint64_t cancels = cancelCount;
    sendCommand(
        CommandJobs::Lane::Commands, {panelUi->pbn_pause_continue_navigation}, pause ? tr("Pause") : tr("Continue"),
        [this, server = rpcServer, pause, cancels] {
            if (cancelCount != cancels) return panel_motion::kNotSent;
            KivoagvTask* task = server->getKivoagvTask();
            return pause ? task->robot_task_pause_req() : task->robot_task_resume_req();
        },
        [this, toggle](int result) {
            if (const std::optional<QString> text = panel_motion::navigationToggleText(toggle, result))
                panelUi->pbn_pause_continue_navigation->setText(*text);
        });
}

void KivoAgvWidget::on_pbn_cancel_navigation_clicked()
{
    sendCancel([this](int result) {
        // Nothing is left to resume.
        if (result == 0) panelUi->pbn_pause_continue_navigation->setText(panel_motion::pauseText());
    });
}

// Relocation.

void KivoAgvWidget::on_pbn_relocate_clicked()
{
    const std::optional<panel_motion::Relocation> target = panel_motion::relocationTarget(
        AgvMapDataType(mapHolder), chosenName(panelUi->cmb_relocate));
    if (!target) return;
    sendCommand(
        CommandJobs::Lane::Commands, {panelUi->pbn_relocate}, tr("Relocation"),
        [server = rpcServer, target = *target] {
            return server->getKivoagvControl()->robot_control_reloc_req(target.x, target.y, target.angle, target.home);
        },
        [this](int result) {
            if (result == 0) startRelocationWatch();
        });
}

// The watch starts once the confirmation has had its answer, whatever it was.
void KivoAgvWidget::on_pbn_confirm_position_clicked()
{
    sendCommand(
        CommandJobs::Lane::Commands, {panelUi->pbn_confirm_position}, tr("Position confirmation"),
        [server = rpcServer] { return server->getKivoagvControl()->robot_control_comfirmloc_req(); },
        [this](int) {
            if (!relocTimer->isActive()) startRelocationWatch();
        });
}
// A status left from an earlier watch must neither end nor question this one.
void KivoAgvWidget::startRelocationWatch()
{
    RobotStatusRelocation held = relocHolder;
    held.reloc_status = panel_motion::kWatchStartStatus;
    relocHolder = held;
    relocWatch = true;
    relocTimer->start(kRelocationWatchMs);
}

void KivoAgvWidget::endRelocationWatch()
{
    relocTimer->stop();
    relocWatch = false;
}

void KivoAgvWidget::slot_refresh_relocate_status()
{
    const auto apply = [this](const panel_motion::WatchStep& step) {
        if (step.statusText) panelUi->lbl_relocate_status->setText(*step.statusText);
        if (step.confirmEnabled) setButtonEnabled(panelUi->pbn_confirm_position, *step.confirmEnabled);
        if (step.next == panel_motion::WatchNext::End) endRelocationWatch();
    };

    const panel_motion::WatchStep step = panel_motion::relocationWatchStep(
        relocHolder.read(&RobotStatusRelocation::reloc_status));
    apply(step);
    if (step.next != panel_motion::WatchNext::Ask) return;

    openBox(BoxKind::RelocationQuestion, panel_motion::relocationQuestionTitle(), panel_motion::relocationQuestion(),
            QMessageBox::Yes | QMessageBox::No, [this, apply](int button) {
                const panel_motion::WatchStep answer = panel_motion::relocationAnswer(button == QMessageBox::Yes);
                if (answer.sendConfirmation) on_pbn_confirm_position_clicked();
                apply(answer);
            });
}

// Digital outputs: each button sends the negation of its output's pushed
// state; an output the push record does not hold sends nothing.
int KivoAgvWidget::toggleDigitalOutput(int index)
{
    const std::optional<panel_motion::SetDo> request = pushHolder.read(
        [index](const RobotPushData& push) { return panel_motion::setDoRequest(push, index); });
    if (!request) return 0;
    auto* button = findChild<QPushButton*>(QStringLiteral("pbn_DO%1").arg(index));
    sendCommand(CommandJobs::Lane::Commands, {button}, tr("Output DO%1").arg(index),
                [server = rpcServer, request = *request] {
                    return server->getKivoagvOther()->robot_other_setdo_req(request.id, request.status);
                });
    return 0;
}
void KivoAgvWidget::on_pbn_DO0_clicked() { toggleDigitalOutput(0); }
void KivoAgvWidget::on_pbn_DO1_clicked() { toggleDigitalOutput(1); }
void KivoAgvWidget::on_pbn_DO2_clicked() { toggleDigitalOutput(2); }
void KivoAgvWidget::on_pbn_DO3_clicked() { toggleDigitalOutput(3); }
void KivoAgvWidget::on_pbn_DO4_clicked() { toggleDigitalOutput(4); }
void KivoAgvWidget::on_pbn_DO5_clicked() { toggleDigitalOutput(5); }
void KivoAgvWidget::on_pbn_DO6_clicked() { toggleDigitalOutput(6); }
void KivoAgvWidget::on_pbn_DO7_clicked() { toggleDigitalOutput(7); }
void KivoAgvWidget::on_pbn_DO8_clicked() { toggleDigitalOutput(8); }
void KivoAgvWidget::on_pbn_DO9_clicked() { toggleDigitalOutput(9); }
