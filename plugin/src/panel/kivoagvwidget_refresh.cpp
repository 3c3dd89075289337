// The panel's data refresh, status bar, alarm log and safety measurement.

#include "panel/kivoagvwidget.h"

#include "ui_kivoagvwidget.h"

#include "logic/panel_motion.h"
#include "logic/panel_status.h"
#include "logic/safety_detection.h"

#include <vehicle_client/kivoagv_push.h>
#include <vehicle_client/kivoagv_status.h>
#include <view_prefs/user_settings.h>

#include <QAbstractTextDocumentLayout>
#include <QDateTime>
#include <QDebug>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <chrono>
#include <optional>

namespace {

constexpr int kLogTab = 3;

} // namespace

void KivoAgvWidget::slot_refresh_agv_data()
{
    showEmergency();
    showSafetySettingsInForce();

    const KivoagvPush::TimedPushData latest = rpcServer->getKivoagvPush()->getTimedRobotPushData();
    const RobotPushData& push = latest.data;
    pushHolder = push;
    const bool statusConnected = rpcServer->getKivoagvStatus()->hasConnected();
    const auto refreshed = std::chrono::steady_clock::now();
    const bool old = panel_status::liveDataOld(statusConnected, latest.taken, refreshed);
    showLiveDataOld(old);
    if (old) oldDataBanner->setText(panel_status::oldDataText(statusConnected, latest.taken, refreshed));
    showPushRecord(push);
    showAlarmLog(push);
    prevPush = push;

    const panel_status::LoginTexts login = infoHolder.read(&panel_status::loginTexts);
    panelUi->lbl_login_id->setText(login.id);
    panelUi->lbl_login_agv_name->setText(login.agvName);
    panelUi->lbl_login_map_name->setText(login.mapName);

    const double confidence = locationHolder.read(&RobotStatusLocation::confidence);
    panelUi->lbl_confidence->setText(panel_status::confidenceText(confidence));
    panelUi->lbl_confidence->setStyleSheet(panel_status::confidenceStyle(confidence, old));

    // The first map after a connect, tried again until one has arrived.
    const auto now = std::chrono::steady_clock::now();
    if (panel_motion::firstMapDue(mapRefreshPending, login.mapName, mapRequestRunning, firstMapTried, now)) {
        firstMapTried = now;
        panelUi->lbl_agv_current_map->setText(login.mapName);
        startMapRequests(true, true);
    }

    showBlockDetails();
    showNavigationState();
    measureNearestObstacle();
}

// Status labels, the status bar and the inputs and outputs of one push record.
void KivoAgvWidget::showPushRecord(const RobotPushData& push)
{
    const panel_status::PushTexts t = panel_status::pushTexts(push);
    Ui_KivoAgvWidget& ui = *panelUi;
    ui.lbl_x->setText(t.x);
    ui.lbl_y->setText(t.y);
    ui.lbl_angle->setText(t.angle);
    ui.lbl_vx->setText(t.vx);
    ui.lbl_vy->setText(t.vy);
    ui.lbl_w->setText(t.w);
    ui.lbl_current_station->setText(t.currentStation);
    ui.lbl_current_map->setText(t.currentMap);
    ui.lbl_vehicle_id->setText(t.vehicleId);
    ui.lbl_controller_temp->setText(t.controllerTemp);
    updateStatusBarPicture();

    ui.lbl_blocked_or_slowed->setText(blockHolder.read(&panel_status::blockState));

    ui.lbl_charging->setText(t.charging);
    if (t.chargingIcon) {
        ui.lbl_is_charging->setPixmap(QPixmap(QString::fromLatin1(panel_status::kChargeImage)));
        ui.lbl_is_charging->show();
    } else {
        ui.lbl_is_charging->clear();
        ui.lbl_is_charging->hide();
    }
    ui.lbl_emergency->setPixmap(QPixmap(t.emergencyImage));
    ui.lbl_brake->setText(t.brake);
    ui.lbl_soft_emc->setText(t.softEmc);

    if (const std::optional<panel_status::IoLook> look = panel_status::ioLook(push)) {
        QLabel* const inputs[panel_status::kInputCount] = {
            ui.lbl_di0_status, ui.lbl_di1_status, ui.lbl_di2_status, ui.lbl_di3_status, ui.lbl_di4_status,
            ui.lbl_di5_status, ui.lbl_di6_status, ui.lbl_di7_status, ui.lbl_di8_status,
        };
        QPushButton* const buttons[panel_status::kOutputCount] = {
            ui.pbn_DO0, ui.pbn_DO1, ui.pbn_DO2, ui.pbn_DO3, ui.pbn_DO4,
            ui.pbn_DO5, ui.pbn_DO6, ui.pbn_DO7, ui.pbn_DO8, ui.pbn_DO9,
        };
        QLabel* const labels[panel_status::kOutputCount] = {
            ui.lbl_DO0, ui.lbl_DO1, ui.lbl_DO2, ui.lbl_DO3, ui.lbl_DO4,
            ui.lbl_DO5, ui.lbl_DO6, ui.lbl_DO7, ui.lbl_DO8, ui.lbl_DO9,
        };
        for (int i = 0; i < panel_status::kInputCount; ++i)
            if (look->inputs[i]) inputs[i]->setText(*look->inputs[i]);
        for (int i = 0; i < panel_status::kOutputCount; ++i) {
            const std::optional<panel_status::OutputLook>& output = look->outputs[i];
            if (!output) continue;
            buttons[i]->setStyleSheet(output->styleSheet);
            buttons[i]->setText(output->text);
            buttons[i]->show();
            labels[i]->show();
        }
    }

    ui.pbn_errors->setText(t.errorsButton);
}

// The alarm lines of this refresh, the history, and the log view. The view
// takes in only what changed: laying out a long history again costs tens of
// milliseconds of the GUI thread.
void KivoAgvWidget::showAlarmLog(const RobotPushData& push)
{
    const QString stamp = panel_status::alarmStamp(QDateTime::currentDateTime());
    const int appended = panel_status::updateAlarmLog(push, prevPush, stamp, currentLog, historyLog);

    LogShown wanted = LogShown::None;
    if (panelUi->rdo_current_log->isChecked())
        wanted = LogShown::Current;
    else if (panelUi->rdo_history_log->isChecked())
        wanted = LogShown::History;

    static const QStringList noLines;
    const QStringList& lines = wanted == LogShown::Current   ? currentLog
                               : wanted == LogShown::History ? historyLog
                                                             : noLines;
    // The current log is made anew at each refresh: nothing of it counts as
    // appended, so only an unchanged one (or one cut at its start) is kept.
    const panel_status::LogViewEdit edit = wanted == shownLog
                                               ? panel_status::logViewEdit(shownLines, lines,
                                                                           wanted == LogShown::History ? appended : 0)
                                               : panel_status::LogViewEdit{true, 0, {}, {}};
    shownLog = wanted;
    shownLines = lines;
    if (edit.rebuild) {
        panelUi->txb_log->setPlainText(panel_status::logText(lines));
        return;
    }
    if (!edit.removedRanges.empty() || !edit.inserted.isEmpty()) editLogView(edit);
}

// The lines that went leave the document and the new ones come on top, as
// separate edits: one edit block over both ends would have the layout redo
// the whole document between them.
void KivoAgvWidget::editLogView(const panel_status::LogViewEdit& edit)
{
    QTextBrowser* view = panelUi->txb_log;
    QTextDocument* document = view->document();
    QScrollBar* bar = view->verticalScrollBar();
    const int scrolled = bar->value();
    const auto blockTop = [document](int position) {
        return document->documentLayout()->blockBoundingRect(document->findBlock(position)).top();
    };
    // The line at the top of the view, followed through the edits.
    int reading = scrolled > 0 ? view->cursorForPosition(QPoint(0, 0)).position() : 0;
    const double within = scrolled - blockTop(reading);

    QTextCursor cursor(document);
    for (const panel_status::LogViewEdit::Range& range : edit.removedRanges) {
        cursor.setPosition(range.start);
        cursor.setPosition(range.start + range.length, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        if (reading >= range.start + range.length)
            reading -= range.length;
        else if (reading > range.start)
            reading = range.start;
    }
    if (!edit.inserted.isEmpty()) {
        cursor.setPosition(0);
        cursor.insertText(edit.inserted);
        reading += cursor.position();
    }

    // At the top the newest lines come into view; an operator reading
    // further down keeps the same lines in view.
    if (scrolled > 0) bar->setValue(static_cast<int>(blockTop(reading) + within));
}

void KivoAgvWidget::showBlockDetails()
{
    const std::optional<panel_status::BlockDetails> details = blockHolder.read(&panel_status::blockDetails);
    if (!details) return;
    Ui_KivoAgvWidget& ui = *panelUi;
    ui.lbl_blocked->setText(details->blocked);
    if (details->block) {
        ui.lbl_block_reason->setText(details->block->reason);
        ui.lbl_block_x->setText(details->block->x);
        ui.lbl_block_y->setText(details->block->y);
    }
    ui.lbl_slowed->setText(details->slowed);
    if (details->slow) {
        ui.lbl_slow_reason->setText(details->slow->reason);
        ui.lbl_slow_x->setText(details->slow->x);
        ui.lbl_slow_y->setText(details->slow->y);
    }
}

// Once per emergency: a box at every refresh would keep the operator from
// the host's other pages for as long as the emergency lasts. The status
// bar's dot goes on showing it.
void KivoAgvWidget::showEmergency()
{
    const panel_status::EmergencyAlert alert = emergencyHolder.read(
        [this](const RobotStatusEmergency& e) { return panel_status::emergencyAlert(e, emergencyAnnounced); });
    emergencyAnnounced = alert.announced;
    // No buttons of its own: the box offers its OK.
    if (alert.openBox) openBox(BoxKind::Emergency, QString(), panel_status::emergencyText(), QMessageBox::NoButton);
}

// The state the polling thread fetched after the last refresh; this refresh
// asks for the next one. The polling thread has cancelled a FAILED state
// already; each answer's outcome is shown once.
void KivoAgvWidget::showNavigationState()
{
    const NavigationState state = rpcServer->getKivoagvStatus()->hasConnected() ? NavigationState(navigationHolder)
                                                                                : NavigationState{};
    navigationWanted = true;
    panelUi->lbl_navigation_status->setText(QString::fromStdString(state.name));
    panelUi->lbl_navi_status->setText(QString::fromStdString(state.name));
    if (state.serial != handledNavigationSerial) {
        handledNavigationSerial = state.serial;
        if (state.failure && state.failure->openBox)
            openBox(BoxKind::NavigationFailure, QString(), state.failure->message, QMessageBox::Ok);
    }
    // Nothing left to pause or resume; a state read before the latest
    // navigation click says nothing about what that click started.
    if (state.clicksSeen == navigationClicks && panel_motion::navigationSettled(state.name))
        panelUi->pbn_pause_continue_navigation->setText(panel_motion::pauseText());
}

void KivoAgvWidget::measureNearestObstacle()
{
    std::vector<QPointF> points;
    getLaserPointInRange(rpcServer->getSlowDist(), points);
    isPeopleNear(points, mapGrid, Settings::getResolution(), minObstacleDist, nearestObstacle);
    panelUi->lbl_min_laser_distance->setText(QString::number(minObstacleDist, 'g', 6));
    rpcServer->safeDetect(minObstacleDist);
}

// The values of the status bar, and the battery gauge and safety dot that
// paintEvent draws.
void KivoAgvWidget::showLiveDataOld(bool old)
{
    if (old == liveDataShownOld) return;
    liveDataShownOld = old;
    // The refresh puts the age in; a disconnect leaves this.
    if (old) oldDataBanner->setText(panel_status::oldDataText(false, {}, {}));
    oldDataBanner->setVisible(old);
    mapCanvas->setLiveDataOld(old);
    Ui_KivoAgvWidget& ui = *panelUi;
    for (QLabel* value : {ui.lbl_is_charging, ui.lbl_emergency, ui.lbl_navi_status, ui.lbl_blocked_or_slowed, ui.lbl_x,
                          ui.lbl_y, ui.lbl_angle, ui.lbl_current_station})
        value->setEnabled(!old);
    ui.lbl_confidence->setStyleSheet(
        panel_status::confidenceStyle(locationHolder.read(&RobotStatusLocation::confidence), old));
    updateStatusBarPicture();
}

// The status bar's strip only, which holds the gauge and the dot whatever
// they show: a repaint of the whole panel would repaint the map page's view,
// which takes long for a large map.
void KivoAgvWidget::updateStatusBarPicture()
{
    update(QRect(panelUi->wd_all->mapTo(this, QPoint(0, 0)), panelUi->wd_all->size()));
}

void KivoAgvWidget::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    const QPoint anchor = panelUi->label_12->mapTo(this, QPoint(0, 0));
    const panel_status::StatusBarPicture picture = panel_status::statusBarPicture(
        anchor, pushHolder.read(&RobotPushData::battery_level), minObstacleDist, rpcServer->getSlowDist(),
        rpcServer->getStopDist(), liveDataShownOld);
    QPainter painter(this);
    panel_status::drawStatusBar(painter, picture);
}

void KivoAgvWidget::on_pbn_errors_clicked() { panelUi->tbw_agv->setCurrentIndex(kLogTab); }

// Safety detection against the map grid.

void KivoAgvWidget::rasterizeNormalPoints(double resolution, std::vector<std::vector<int>>& grid)
{
    grid = safety_detection::rasterize(AgvMapDataType(mapHolder), resolution, Settings::getBlur());
}

// The scan is placed with the pose read with it; the distance is measured
// from that pose too.
void KivoAgvWidget::getLaserPointInRange(double range, std::vector<QPointF>& points)
{
    const safety_detection::PosedScan posed = laserHolder;
    measuredPose = posed.pose;
    const std::vector<QPointF> inRange = safety_detection::pointsInRange(posed.scan, posed.pose, range);
    points.insert(points.end(), inRange.begin(), inRange.end());
}

bool KivoAgvWidget::isPeopleNear(const std::vector<QPointF>& points, const std::vector<std::vector<int>>& grid,
                                 double resolution, double& distance, QPointF& position)
{
    const bool withGrid = safety_detection::hasCells(grid);
    if (!withGrid && !noGridReported)
        qDebug() << "Safety detection without a map grid: nearest obstacle distance" << safety_detection::kNothingFound;
    noGridReported = !withGrid;

    const MapPos minPos = mapHolder.read([](const AgvMapDataType& map) { return map.header.minPos; });
    const std::optional<safety_detection::FreePoint> found = safety_detection::nearestFreePoint(
        points, grid, minPos, resolution, measuredPose);
    distance = found ? found->dist : safety_detection::kNothingFound;
    if (found) position = found->pos;
    return found.has_value();
}
