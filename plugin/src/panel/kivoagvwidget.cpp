// The panel's core: construction and destruction, the polling thread, the
// timers, the connect and disconnect action and what the installation view
// calls on the panel.

#include "panel/kivoagvwidget.h"

#include "ui_kivoagvwidget.h"

#include "kivo_agv_resources.h"
#include "logic/panel_motion.h"
#include "panel/command_jobs.h"
#include "panel/map_jobs.h"
#include "panel/result_or.h"
#include "panel/setting_form.h"

#include <map_canvas/mapdrawerform.h>
#include <vehicle_client/kivoagv_config.h>
#include <vehicle_client/kivoagv_control.h>
#include <vehicle_client/kivoagv_other.h>
#include <vehicle_client/kivoagv_status.h>
#include <vehicle_client/kivoagv_task.h>

#include <QDebug>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPalette>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextOption>
#include <QTimer>
#include <QTranslator>

#include <chrono>
#include <exception>
#include <utility>

namespace {

constexpr int kStatusTab = 1;
constexpr int kMapTab = 2;
constexpr int kRefreshMs = 500;
constexpr int kRelocationWatchMs = 1000;
constexpr std::chrono::milliseconds kPollingPause{100};
// How long a failed command stays told under the pages.
constexpr int kCommandFailureMs = 6000;

// The connect button's texts; decisions compare with their translation, as shown.
const char* const kConnect = QT_TRANSLATE_NOOP("KivoAgvWidget", "Connect");
const char* const kDisconnect = QT_TRANSLATE_NOOP("KivoAgvWidget", "Disconnect");
const char* const kConnecting = QT_TRANSLATE_NOOP("KivoAgvWidget", "Connecting");

// One status request of the polling cycle: sent only while the client is
// connected; a raised error is a failed request and the holder keeps its record.
template <class Record>
void refreshHolder(JsonrpcServer& server, SafetyData<Record>& holder, Record (KivoagvStatus::*request)())
{
    KivoagvStatus* status = server.getKivoagvStatus();
    if (!status->hasConnected()) return;
    try {
        holder = (status->*request)();
    } catch (const std::exception&) {}
}

} // namespace

KivoAgvWidget::KivoAgvWidget(JsonrpcServerPtr server, std::shared_ptr<zuno::velmo::KeyboardManager> keyboards,
                             QWidget* parent)
    : QWidget(parent)
    , keyboardManager(std::move(keyboards))
    , panelUi(new Ui_KivoAgvWidget)
    , rpcServer(std::move(server))
{
    // The static core's images and catalogues must be registered before the form names them.
    initKivoAgvResources();
    panelUi->setupUi(this);
    // Each alarm line starts with Latin text ("[date][code][times:"), so its
    // direction is left to right anyway; fixed, the log view's layout need
    // not scan every line of a long history again when lines come on top.
    QTextOption logOption = panelUi->txb_log->document()->defaultTextOption();
    logOption.setTextDirection(Qt::LeftToRight);
    panelUi->txb_log->document()->setDefaultTextOption(logOption);
    // A log has nothing to undo, and an undo stack would keep every line
    // that left the view.
    panelUi->txb_log->document()->setUndoRedoEnabled(false);

    settingForm = new AgvSettingForm(keyboardManager, nullptr);
    settingForm->hide();

    panelUi->le_ip->setEnabled(false);
    panelUi->chk_safeDetect->setEnabled(true);
    panelUi->le_stop_dist->setEnabled(true);
    panelUi->le_slow_dist->setEnabled(true);
    // The jog speeds come from the installation, and the panel never reads
    // these two back: they show the speeds, they take none.
    for (QLineEdit* display : {panelUi->le_speed, panelUi->le_wspeed}) {
        display->setReadOnly(true);
        display->setFocusPolicy(Qt::NoFocus);
        display->setFrame(false);
        QPalette shown = display->palette();
        shown.setColor(QPalette::Base, Qt::transparent);
        display->setPalette(shown);
    }

    mapCanvas = new MapDrawerForm(rpcServer, panelUi->stk_map);
    panelUi->stk_map->addWidget(mapCanvas);
    panelUi->stk_map->setCurrentWidget(mapCanvas);

    dataTimer = new QTimer(this);
    mapTimer = new QTimer(this);
    relocTimer = new QTimer(this);
    // Named, so that each can be told apart among the panel's children.
    dataTimer->setObjectName(QStringLiteral("dataTimer"));
    mapTimer->setObjectName(QStringLiteral("mapTimer"));
    relocTimer->setObjectName(QStringLiteral("relocTimer"));
    dataTimer->setInterval(kRefreshMs);
    mapTimer->setInterval(kRefreshMs);
    relocTimer->setInterval(kRelocationWatchMs);
    connect(dataTimer, &QTimer::timeout, this, &KivoAgvWidget::slot_refresh_agv_data);
    connect(mapTimer, &QTimer::timeout, this, &KivoAgvWidget::slot_refresh_map);
    connect(relocTimer, &QTimer::timeout, this, &KivoAgvWidget::slot_refresh_relocate_status);

    // Names from the vehicle are shown as they are: markup in one is text,
    // not a picture or a link to follow.
    for (QLabel* label :
         {panelUi->lbl_current_station, panelUi->lbl_current_map, panelUi->lbl_vehicle_id, panelUi->lbl_login_id,
          panelUi->lbl_login_agv_name, panelUi->lbl_login_map_name, panelUi->lbl_agv_current_map})
        label->setTextFormat(Qt::PlainText);

    // Over every page: values that stand still must not pass for live ones.
    oldDataBanner = new QLabel(this);
    oldDataBanner->setObjectName(QStringLiteral("lbl_old_data"));
    oldDataBanner->setTextFormat(Qt::PlainText);
    oldDataBanner->setAlignment(Qt::AlignCenter);
    oldDataBanner->setStyleSheet(QStringLiteral("background: rgb(255,200,0); color: black; font-weight: bold; "
                                                "padding: 4px"));
    oldDataBanner->hide();
    panelUi->verticalLayout_6->insertWidget(0, oldDataBanner);

    panelUi->tbw_agv->setCurrentIndex(0);
    panelUi->pbn_confirm_position->setEnabled(false);
    panelUi->lbl_is_charging->hide();
    setTabsEnabled(true);
    // Nothing of the vehicle has been read yet.
    showLiveDataOld(true);

    mapJobs = std::make_unique<MapJobs>();
    commandJobs = std::make_unique<CommandJobs>();

    // Where the operator looks: just above the status strip.
    commandFailure = new QLabel(this);
    commandFailure->setObjectName(QStringLiteral("lbl_command_failed"));
    commandFailure->setTextFormat(Qt::PlainText);
    commandFailure->setWordWrap(true);
    commandFailure->setStyleSheet(QStringLiteral("color: rgb(170, 0, 0);"));
    commandFailure->hide();
    if (auto* column = qobject_cast<QBoxLayout*>(layout()))
        column->insertWidget(column->indexOf(panelUi->wd_all), commandFailure);
    commandFailureTimer = new QTimer(this);
    commandFailureTimer->setSingleShot(true);
    commandFailureTimer->setInterval(kCommandFailureMs);
    connect(commandFailureTimer, &QTimer::timeout, commandFailure, &QLabel::hide);

    updateThread = new std::thread(&KivoAgvWidget::updateAgvStatus, this);
    startUpdate();

    connect(
        this, &KivoAgvWidget::sigClickConnect, this,
        [this] {
            dataTimer->start(kRefreshMs);
            mapTimer->start(kRefreshMs);
        },
        Qt::DirectConnection);
    connect(
        this, &KivoAgvWidget::sigClickDisconnect, this,
        [this] {
            dataTimer->stop();
            mapTimer->stop();
        },
        Qt::DirectConnection);

    panelUi->le_stop_dist->installEventFilter(this);
    panelUi->le_slow_dist->installEventFilter(this);
    // The host learns of the keyboards before the first press too: a field
    // reached with Tab must not take typing that no setter ever sees.
    registerDistanceKeyboard(panelUi->le_stop_dist);
    registerDistanceKeyboard(panelUi->le_slow_dist);
    // A jog press that ends without its release must still stop the vehicle.
    for (QPushButton* jog : {panelUi->pbn_move_forward, panelUi->pbn_move_backward, panelUi->pbn_rotate_clockwise,
                             panelUi->pbn_rotate_anti_clockwise})
        jog->installEventFilter(this);

    get_second_local_config();
    // What the page shows of the second localisation is what the file holds.
    for (QLineEdit* field : secondLocalFields())
        connect(field, &QLineEdit::editingFinished, this, &KivoAgvWidget::keepSecondLocalEdits);
}

KivoAgvWidget::~KivoAgvWidget()
{
    stopJog();
    // An edit still open when the panel goes is kept as a finished one is.
    keepSecondLocalEdits();
    // Open boxes go first: their answers reach into the panel.
    for (QPointer<QMessageBox>& box : openBoxes) delete box.data();
    {
        std::lock_guard<std::mutex> lock(pollingMutex);
        updateRunning = false;
    }
    pollingWake.notify_all();
    // Wait for the cycle and the map request under way: each exchange is
    // bounded by the client's time limit.
    if (updateThread->joinable()) updateThread->join();
    delete updateThread;
    mapJobs.reset();
    // The stop of a jog the panel's end cut short still goes out. Not
    // reset(), which empties the pointer first: a motion or go-to-target
    // that ends meanwhile still gives its stop or cancel to the threads.
    delete commandJobs.get();
    commandJobs.release();

    delete langTranslator;
    delete mapCanvas;
    delete settingForm;
    delete panelUi;
    delete dataTimer;
}

void KivoAgvWidget::startConnecting()
{
    setConnectButtonText(kConnecting);
    setButtonEnabled(panelUi->pbn_connect, false);
}

void KivoAgvWidget::stopConnecting()
{
    setConnectButtonText(kConnect);
    setButtonEnabled(panelUi->pbn_connect, true);
}

void KivoAgvWidget::click_pbn_connect() { panelUi->pbn_connect->click(); }

bool KivoAgvWidget::isAgvConnected() const { return agvConnected; }

void KivoAgvWidget::setPbnConnectText(const std::string& text) { setConnectButtonText(text.c_str()); }

void KivoAgvWidget::startUpdate() { updateRunning = true; }

AgvSettingForm* KivoAgvWidget::getMapsetting() { return settingForm; }

// Polling thread.

void KivoAgvWidget::updateAgvStatus()
{
    bool polled = false;
    while (updateRunning) {
        if (rpcServer->getKivoagvStatus()->hasConnected()) {
            getAgvStatus();
            QMetaObject::invokeMethod(this, "updateUnit", Qt::QueuedConnection);
            polled = true;
        } else if (polled) {
            // The connection dropped: the panel must not go on looking connected.
            QMetaObject::invokeMethod(this, "showConnectionState", Qt::QueuedConnection);
            polled = false;
        }
        pollingPause();
    }
}

void KivoAgvWidget::pollingPause()
{
    std::unique_lock<std::mutex> lock(pollingMutex);
    pollingWake.wait_for(lock, kPollingPause, [this] { return !updateRunning; });
}

void KivoAgvWidget::getAgvStatus()
{
    // Queued with the panel as context, so one still pending dies with the panel.
    QMetaObject::invokeMethod(this, "showConnectionState", Qt::QueuedConnection);

    JsonrpcServer& server = *rpcServer;
    if (relocWatch) refreshHolder(server, relocHolder, &KivoagvStatus::robot_status_reloc_req);
    refreshHolder(server, infoHolder, &KivoagvStatus::robot_status_info_req);
    readLocationAndScan();
    refreshHolder(server, blockHolder, &KivoagvStatus::robot_status_block_req);
    refreshHolder(server, emergencyHolder, &KivoagvStatus::robot_status_emergency_req);
    if (navigationWanted.exchange(false)) pollNavigationState();

    sendPendingLoadMap();
}

// The scan right after the location, and kept with it: the push record's
// pose can be half a second older than the scan, enough at a turn to put
// the walls' echoes off the walls. A scan without a valid location this
// cycle is not kept; the last pair stays.
void KivoAgvWidget::readLocationAndScan()
{
    KivoagvStatus* status = rpcServer->getKivoagvStatus();
    if (!status->hasConnected()) return;
    RobotStatusLocation location;
    try {
        location = status->robot_status_loc_req();
    } catch (const std::exception&) {
        return;
    }
    locationHolder = location;
    if (!laserWanted || location.ret_code != 0) return;
    try {
        laserHolder = safety_detection::PosedScan{status->robot_status_laser_req(),
                                                  {location.x, location.y, location.angle}};
    } catch (const std::exception&) {}
}

// Here rather than in the data refresh: a silent controller holds the request
// for the client's whole time limit, which must not be the GUI thread's.
void KivoAgvWidget::pollNavigationState()
{
    std::uint64_t epoch = 0;
    {
        std::lock_guard<std::mutex> lock(navigationMutex);
        epoch = navigationEpoch;
    }
    // Before the read: a go-to-target counted here is one the state reflects.
    // One under way is asked about again at the next cycle, after its answer.
    const std::optional<std::uint64_t> navigationsBefore = rpcServer->getKivoagvTask()->navigationsStarted();
    if (!navigationsBefore) {
        navigationWanted = true;
        return;
    }
    KivoagvStatus* status = rpcServer->getKivoagvStatus();
    NavigationState state;
    state.clicksSeen = navigationClicks;
    if (status->hasConnected()) state.name = resultOr([&] { return status->robot_status_task_req(); }, std::string());
    if (state.name == panel_status::kFailedState) {
        // Once per stretch of FAILED: a cancel at every read would answer
        // the same failure over and over.
        const bool sameStretch = failedStretch && failedStretch->epoch == epoch &&
                                 failedStretch->navigations == *navigationsBefore;
        if (!sameStretch) state.failure = cancelFailedNavigation(*navigationsBefore);
        failedStretch = FailedStretch{epoch, *navigationsBefore};
    } else if (!state.name.empty()) {
        failedStretch.reset();
    }
    state.serial = ++navigationSerial;

    const std::optional<int> taskStatus = KivoagvStatus::taskStatusOf(state.name);
    std::lock_guard<std::mutex> lock(navigationMutex);
    if (epoch != navigationEpoch) return;
    navigationHolder = state;
    // A request that gave no state leaves the last one for the disconnect to judge.
    if (taskStatus) {
        RobotStatusTask task;
        task.task_status = *taskStatus;
        taskHolder = task;
        navigationsAtRead = *navigationsBefore;
    }
}

// Cancels the FAILED navigation just read, unless a go-to-target was sent
// since the read: that cancel would stop the new navigation instead. The
// cancel flag is read and set with no go-to-target in between, which would
// clear it.
std::optional<panel_status::NavigationFailure> KivoAgvWidget::cancelFailedNavigation(std::uint64_t navigationsBefore)
{
    KivoagvTask* task = rpcServer->getKivoagvTask();
    std::optional<panel_status::NavigationFailure> failure;
    task->unlessNavigationStartedSince(navigationsBefore, [&] {
        const int result = resultOr([&] { return task->robot_task_cancel_req(); }, -1);
        failure = panel_status::navigationFailure(result, task->getNavigationCancelFlag());
        task->setNavigationCancelFlag(failure->cancelFlag);
    });
    if (failure) qDebug().noquote() << failure->debugLine;
    return failure;
}

void KivoAgvWidget::sendPendingLoadMap()
{
    KivoagvControl* control = rpcServer->getKivoagvControl();
    if (!control->hasConnected()) return;
    QString name;
    {
        std::lock_guard<std::mutex> lock(loadMapMutex);
        if (!loadMapRequested) return;
        name = loadMapName;
        loadMapRequested = false;
    }
    const std::uint64_t session = connectSession;
    const int result = resultOr([&] { return control->robot_control_loadmap_req(name.toStdString()); }, -1);
    if (result != 0) qDebug().noquote() << QStringLiteral("Load map \"%1\" faild! \n").arg(name);
    MapResult loaded;
    loaded.kind = MapResult::Kind::LoadMap;
    loaded.session = session;
    loaded.name = name;
    loaded.result = result;
    handOver(std::move(loaded));
}

void KivoAgvWidget::requestLoadMap(const QString& name)
{
    std::lock_guard<std::mutex> lock(loadMapMutex);
    loadMapName = name;
    loadMapRequested = true;
}

// The state is read when this runs, not when the polling thread queued it: a
// disconnect in between must not be followed by a stale "Disconnect". While
// a connect or disconnect runs, its end shows the outcome.
void KivoAgvWidget::showConnectionState()
{
    if (connectionBusy) return;
    const bool connected = clientsConnected();
    if (!connectButtonShows(kConnecting)) setConnectButtonText(connected ? kDisconnect : kConnect);
    setTabsEnabled(connected);
}

// The status client alone carries no command: after a controller restart it
// may be back while a jog or a go-to would still fail.
bool KivoAgvWidget::clientsConnected() const
{
    JsonrpcServer& server = *rpcServer;
    return server.getKivoagvStatus()->hasConnected() && server.getKivoagvControl()->hasConnected() &&
           server.getKivoagvTask()->hasConnected() && server.getKivoagvConfig()->hasConnected() &&
           server.getKivoagvOther()->hasConnected();
}

// Connect and disconnect.

void KivoAgvWidget::on_pbn_connect_clicked()
{
    if (connectionBusy) return;
    if (agvConnected)
        disconnectAgv();
    else
        connectAgv();
}

// The connects run on the command thread: an address that drops packets
// holds them for the clients' whole time limit.
void KivoAgvWidget::connectAgv()
{
    const std::string address = panelUi->le_ip->text().toStdString();
    connectionBusy = true;
    setBusy(panelUi->pbn_connect);
    commandJobs->run(CommandJobs::Lane::Connection, [this, server = rpcServer, address] {
        int result = -1;
        try {
            result = server->getKivoagvOther()->connect(address);
        } catch (const std::exception&) {
            result = panel_motion::kNoAddress;
        }
        if (result == 0) server->connectAgv(address);
        handBack([this, address, result] { connectEnded(address, result); });
    });
}

void KivoAgvWidget::connectEnded(const std::string& address, int result)
{
    connectionBusy = false;
    setIdle(panelUi->pbn_connect);
    if (result != 0) {
        // On -1 the client has written its own failure line.
        if (result != -1) qDebug() << "agv 连接失败！";
        showCommandFailure(panel_motion::connectFailure(QString::fromStdString(address), result));
        return;
    }

    vehicleAddress = address;
    ++connectSession;
    firstMapTried.reset();
    forgetNavigationState();
    qDebug() << "agv 连接成功！";
    setTabsEnabled(true);
    emit sigClickConnect();
    agvConnected = true;
    mapRefreshPending = true;
    // Until every client is up, the polling cycle's display says so.
    if (!connectButtonShows(kConnecting)) setConnectButtonText(clientsConnected() ? kDisconnect : kConnect);
}

// What the operator asked takes effect at once: the jog stops, a navigation
// under way is cancelled, the refreshes end. The bridge lets its clients go
// on the command thread, where a connect may still run.
void KivoAgvWidget::disconnectAgv()
{
    stopJog();
    agvConnected = false;
    ++connectSession;
    showLiveDataOld(true);
    const int taskState = taskHolder.read(&RobotStatusTask::task_status);
    const bool cancel = panel_motion::navigationUnderWay(taskState) || navigationStartedSinceRead();
    forgetNavigationState();
    // Go-to-targets still queued are dropped; one under way is cancelled
    // again once it has gone out.
    if (cancel)
        sendCancel({});
    else
        ++cancelCount;
    emit sigClickDisconnect();
    connectionBusy = true;
    setBusy(panelUi->pbn_connect);
    commandJobs->run(CommandJobs::Lane::Connection, [this, server = rpcServer] {
        server->disconnectAgv();
        handBack([this] {
            connectionBusy = false;
            setIdle(panelUi->pbn_connect);
            qDebug() << "断开成功！";
        });
    });
    commandJobs->releaseConnections();
    setTabsEnabled(false);
    if (!connectButtonShows(kConnecting)) setConnectButtonText(kConnect);
}

void KivoAgvWidget::connectOtherClients()
{
    if (!agvConnected || connectionBusy || vehicleAddress.empty() || clientsConnected()) return;
    connectionBusy = true;
    setBusy(panelUi->pbn_connect);
    commandJobs->run(CommandJobs::Lane::Connection, [this, server = rpcServer, address = vehicleAddress] {
        KivoagvOther* other = server->getKivoagvOther();
        if (!other->hasConnected()) resultOr([&] { return other->connect(address); }, -1);
        server->connectAgv(address);
        handBack([this] {
            connectionBusy = false;
            setIdle(panelUi->pbn_connect);
            showConnectionState();
        });
    });
}

bool KivoAgvWidget::navigationStartedSinceRead()
{
    // Nothing when a go-to-target is under way.
    const std::optional<std::uint64_t> started = rpcServer->getKivoagvTask()->navigationsStarted();
    std::lock_guard<std::mutex> lock(navigationMutex);
    return !started || *started != navigationsAtRead;
}

void KivoAgvWidget::forgetNavigationState()
{
    const std::optional<std::uint64_t> started = rpcServer->getKivoagvTask()->navigationsStarted();
    {
        std::lock_guard<std::mutex> lock(navigationMutex);
        ++navigationEpoch;
        navigationHolder = NavigationState{};
        taskHolder = RobotStatusTask{};
        if (started) navigationsAtRead = *started;
    }
    navigationWanted = false;
    panelUi->lbl_navigation_status->clear();
}

bool KivoAgvWidget::connectButtonShows(const char* text) const { return panelUi->pbn_connect->text() == tr(text); }

void KivoAgvWidget::setConnectButtonText(const char* text) { panelUi->pbn_connect->setText(tr(text)); }

void KivoAgvWidget::setTabsEnabled(bool enabled)
{
    panelUi->tbw_agv->setTabEnabled(kStatusTab, enabled);
    panelUi->tbw_agv->setTabEnabled(kMapTab, enabled);
}

// Boxes the panel opens by itself.
bool KivoAgvWidget::openBox(BoxKind kind, const QString& title, const QString& text,
                            QMessageBox::StandardButtons buttons, std::function<void(int)> answered)
{
    QPointer<QMessageBox>& open = openBoxes[static_cast<std::size_t>(kind)];
    if (open) return false;
    // The operator's hand leaves the jog button for the box.
    stopJog();
    auto* box = new QMessageBox(QMessageBox::Information, title, text, buttons, this,
                                Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // A map name in the text is the vehicle's.
    box->setTextFormat(Qt::PlainText);
    // The panel lives inside the host's window: even a window-modal box
    // would lock the host's other pages and its close button. (Setting the
    // modality itself would drop MSWindowsFixedSizeDialogHint.)
    box->setModal(false);
    // With the panel as context: a box that goes with the panel answers nothing.
    connect(box, &QDialog::finished, this, [this, kind, answered = std::move(answered)](int answer) {
        openBoxes[static_cast<std::size_t>(kind)] = nullptr;
        if (answered) answered(answer);
    });
    open = box;
    box->show();
    return true;
}

// Vehicle commands.

void KivoAgvWidget::sendCommand(CommandJobs::Lane lane, std::vector<QPushButton*> busy, const QString& what,
                                std::function<int()> request, std::function<void(int)> applied)
{
    for (QPushButton* button : busy) setBusy(button);
    commandJobs->run(lane,
                     [this, busy = std::move(busy), what, request = std::move(request), applied = std::move(applied)] {
                         std::string error;
                         int result = -1;
                         try {
                             result = request();
                         } catch (const std::exception& e) {
                             error = e.what();
                         }
                         handBack([this, busy, what, result, error, applied] {
                             for (QPushButton* button : busy) setIdle(button);
                             if (result == panel_motion::kNotSent) return;
                             if (result != 0) showCommandFailure(panel_motion::commandFailure(what, result, error));
                             if (applied) applied(result);
                         });
                     });
}

// Through a queue under a lock the GUI thread takes too, as the map results:
// what a command thread made is handed over where the sanitizer sees it.
void KivoAgvWidget::handBack(std::function<void()> applied)
{
    {
        std::lock_guard<std::mutex> lock(commandResultsMutex);
        commandResults.push_back(std::move(applied));
    }
    QMetaObject::invokeMethod(this, "takeCommandResults", Qt::QueuedConnection);
}

void KivoAgvWidget::takeCommandResults()
{
    std::vector<std::function<void()>> taken;
    {
        std::lock_guard<std::mutex> lock(commandResultsMutex);
        taken.swap(commandResults);
    }
    for (std::function<void()>& applied : taken) applied();
}

void KivoAgvWidget::showCommandFailure(const QString& line)
{
    qDebug().noquote() << line;
    commandFailure->setText(line);
    commandFailure->show();
    commandFailureTimer->start();
}

void KivoAgvWidget::setBusy(QPushButton* button)
{
    // The first command keeps the state to give back.
    Busy& busy = busyButtons.emplace(button, Busy{button->isEnabled(), 0}).first->second;
    ++busy.commands;
    button->setEnabled(false);
}

void KivoAgvWidget::setIdle(QPushButton* button)
{
    const auto held = busyButtons.find(button);
    if (held == busyButtons.end() || --held->second.commands > 0) return;
    const bool enabled = held->second.enabled;
    busyButtons.erase(held);
    button->setEnabled(enabled);
}

void KivoAgvWidget::setButtonEnabled(QPushButton* button, bool enabled)
{
    const auto held = busyButtons.find(button);
    if (held != busyButtons.end())
        held->second.enabled = enabled;
    else
        button->setEnabled(enabled);
}

// On a connection of its own, so that it never waits behind a go-to-target
// the vehicle keeps unanswered; navigation requests still queued are dropped.
void KivoAgvWidget::sendCancel(std::function<void(int)> applied)
{
    ++navigationClicks;
    ++cancelCount;
    sendCancelRequest(vehicleAddress, tr("Cancel"),
                      {panelUi->pbn_cancel_navigation, panelUi->pbn_pause_continue_navigation}, std::move(applied));
}

// From the GUI thread and the command thread (with no buttons then). Of the
// cancels waiting behind one the vehicle keeps unanswered, the last goes.
void KivoAgvWidget::sendCancelRequest(const std::string& address, const QString& what, std::vector<QPushButton*> busy,
                                      std::function<void(int)> applied)
{
    ++cancelsWaiting;
    sendCommand(
        CommandJobs::Lane::Cancel, std::move(busy), what,
        [this, server = rpcServer, address] {
            if (--cancelsWaiting > 0) return panel_motion::kNotSent;
            // No connect of the panel's own to follow: the bridge's client it is.
            if (address.empty()) return server->getKivoagvTask()->robot_task_cancel_req();
            return commandJobs->cancelClient(address).robot_task_cancel_req();
        },
        std::move(applied));
}
