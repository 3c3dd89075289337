#pragma once

#include "logic/panel_motion.h"
#include "logic/panel_status.h"
#include "logic/safety_data.h"
#include "logic/safety_detection.h"
#include "panel/command_jobs.h"

#include <jsonrpc_bridge/jsonrpc_server.h>
#include <vehicle_client/records/laser.h>
#include <vehicle_client/records/map.h>
#include <vehicle_client/records/push.h>
#include <vehicle_client/records/status.h>
#include <zuno/velmo/system_api.h>

#include <QMessageBox>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class AgvSettingForm;
class MapDrawerForm;
class MapJobs;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QTranslator;
class Ui_KivoAgvWidget;
struct KivoAgvWidgetTestAccess;

// The operator panel: connects to the vehicle through the bridge's clients,
// shows its state, draws its map and drives it. A polling thread fetches the
// status records into the locked holders; the GUI thread's timers and buttons
// read them. The installation node view creates, configures and deletes it.
class KivoAgvWidget : public QWidget {
    Q_OBJECT

public:
    KivoAgvWidget(JsonrpcServerPtr rpcServer, std::shared_ptr<zuno::velmo::KeyboardManager> keyboardManager,
                  QWidget* parent = nullptr);
    ~KivoAgvWidget() override;

    // For the installation view and its reconnect thread (through the GUI thread).
    void startConnecting();
    void stopConnecting();
    void click_pbn_connect();
    bool isAgvConnected() const;
    void setPbnConnectText(const std::string& text);
    // The status client is back under a connected panel: the clients its
    // buttons use are connected again at once, on the command thread.
    void connectOtherClients();
    void startUpdate();

    // The node's stored settings, pushed in by the installation view; none of
    // them emits a signal of the panel.
    void updateUnitType(int unitType);
    void updateLanguage(const QString& lang);
    void updateIPAddress(const QString& address);
    void updateSafeDetect(bool on);
    void updateAutoReconnect(std::string autoReconnect);
    void updateStopDistance(double metres);
    void updateSlowDistance(double metres);
    void updateSpeed(double speed, double wspeed);
    AgvSettingForm* getMapsetting();

    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void sigClickConnect();
    void sigClickDisconnect();
    void setSafeDectect(bool on);
    void setAutoReconnect(std::string autoReconnect);
    void setStopDistance(double distance);
    void setSlowDistance(double distance);
    void speepdChanged(double speed);
    void wspeepdChanged(double wspeed);
    void IPAddressChanged(const QString& address);

public slots:
    void slot_refresh_agv_data();
    void slot_refresh_map();
    void slot_refresh_relocate_status();
    void slot_enable_safe_detect(bool on, double stop, double slow);

private slots:
    void on_pbn_connect_clicked();
    void on_pbn_refresh_map_clicked();
    void on_pbn_download_map_clicked();
    void on_pbn_loadmap_clicked();
    void on_pbn_move_forward_pressed();
    void on_pbn_move_forward_released();
    void on_pbn_move_backward_pressed();
    void on_pbn_move_backward_released();
    void on_pbn_rotate_clockwise_pressed();
    void on_pbn_rotate_clockwise_released();
    void on_pbn_rotate_anti_clockwise_pressed();
    void on_pbn_rotate_anti_clockwise_released();
    void on_pbn_move_to_target_clicked();
    void on_pbn_pause_continue_navigation_clicked();
    void on_pbn_cancel_navigation_clicked();
    void on_pbn_DO0_clicked();
    void on_pbn_DO1_clicked();
    void on_pbn_DO2_clicked();
    void on_pbn_DO3_clicked();
    void on_pbn_DO4_clicked();
    void on_pbn_DO5_clicked();
    void on_pbn_DO6_clicked();
    void on_pbn_DO7_clicked();
    void on_pbn_DO8_clicked();
    void on_pbn_DO9_clicked();
    void on_pbn_relocate_clicked();
    void on_pbn_confirm_position_clicked();
    void on_pbn_errors_clicked();
    void on_chk_safeDetect_clicked(bool on);
    void on_chk_auto_reconnect_clicked(bool on);
    void on_chk_second_local_clicked();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    friend struct KivoAgvWidgetTestAccess;

    // One answer to the navigation state request that a data refresh asked
    // the polling thread for. A FAILED state is cancelled by the polling
    // thread right after it was read, unless a go-to-target was sent since;
    // the refresh only shows the outcome.
    struct NavigationState {
        std::string name;                                       // empty when the request raised
        std::optional<panel_status::NavigationFailure> failure; // the cancel of a FAILED state
        std::uint64_t serial = 0;                               // counts the answers: each is handled once
        std::uint64_t clicksSeen = 0;                           // navigationClicks when the request went
    };

    // The boxes the panel opens by itself, at most one of each kind at a
    // time. They block neither the timer slots nor the host: the refreshes,
    // the safety measurement above all, go on while one is open, and the
    // host's other pages and its window stay usable.
    enum class BoxKind { Emergency, NavigationFailure, RelocationQuestion, LoadMapFailure, SettingsFile };
    // An information box, child of the panel, not modal, with the window
    // flags Dialog and MSWindowsFixedSizeDialogHint and its text as plain
    // text (no buttons gives its OK). `answered` gets the button when it closes, unless the panel has
    // gone. False when a box of that kind is still open and none opens.
    bool openBox(BoxKind kind, const QString& title, const QString& text, QMessageBox::StandardButtons buttons,
                 std::function<void(int)> answered = {});

    // Which log txb_log shows.
    enum class LogShown { None, Current, History };

    // Polling thread.
    void updateAgvStatus();
    void getAgvStatus();
    void readLocationAndScan();
    void pollNavigationState();
    std::optional<panel_status::NavigationFailure> cancelFailedNavigation(std::uint64_t navigationsBefore);
    void sendPendingLoadMap();
    void pollingPause();

    // Queued to the GUI thread by the polling thread; they carry no data and
    // read the client's state when they run.
    Q_INVOKABLE void showConnectionState();
    Q_INVOKABLE void updateUnit();

    void connectAgv();
    void connectEnded(const std::string& address, int result);
    void disconnectAgv();
    // Every client the panel's buttons use is connected: only then is the
    // panel shown connected.
    bool clientsConnected() const;
    // What was read of the navigation belongs to the connection it was read on.
    void forgetNavigationState();
    bool connectButtonShows(const char* text) const;
    void setConnectButtonText(const char* text);
    void setTabsEnabled(bool enabled);

    // Map requests: the list and the download run on mapJobs, the load map
    // on the polling thread; one at a time, with the buttons that would
    // start another disabled meanwhile. Each result is applied on the GUI
    // thread, unless a connect or disconnect came after its request started.
    struct MapResult {
        enum class Kind { List, Download, LoadMap };
        Kind kind = Kind::List;
        std::uint64_t session = 0;                         // connectSession when the request started
        bool last = true;                                  // the request's last result: the buttons come back
        std::shared_ptr<const panel_motion::MapList> list; // List; nothing when it failed
        std::shared_ptr<panel_motion::PreparedMap> map;    // Download; nothing when it failed
        QString name;                                      // LoadMap
        int result = -1;                                   // LoadMap
    };
    // The download fetches `mapName`, else the info record's current map.
    void startMapRequests(bool list, bool download, const std::optional<std::string>& mapName = std::nullopt);
    // From the map thread and the polling thread; taken on the GUI thread in order.
    void handOver(MapResult result);
    Q_INVOKABLE void takeMapResults();
    void applyMapList(std::uint64_t session, const std::shared_ptr<const panel_motion::MapList>& list);
    void applyDownloadedMap(std::uint64_t session, const std::shared_ptr<panel_motion::PreparedMap>& prepared);
    void beginMapRequest();
    void endMapRequest();
    void requestLoadMap(const QString& name);
    void loadMapEnded(std::uint64_t session, const QString& name, int result);

    // Data refresh steps.
    void showPushRecord(const RobotPushData& push);
    void showAlarmLog(const RobotPushData& push);
    void editLogView(const panel_status::LogViewEdit& edit);
    void showBlockDetails();
    void showEmergency();
    void showNavigationState();
    void measureNearestObstacle();
    // Greys the status bar's values while they are old, and back; the
    // banner across the panel and the map's marker and scan say so too.
    void showLiveDataOld(bool old);
    // The safety-detection switch and distances the bridge uses.
    void showSafetySettingsInForce();
    // The battery gauge and the safety dot, painted by paintEvent.
    void updateStatusBarPicture();

    // Vehicle commands run on commandJobs; each result is applied on the GUI
    // thread by `applied`. The `busy` buttons stay disabled meanwhile, so the
    // command is not sent twice, nor one whose button's text it changes. A request that raised counts as -1 and
    // a result other than 0 is told to the operator as the failure of `what`.
    void sendCommand(CommandJobs::Lane lane, std::vector<QPushButton*> busy, const QString& what,
                     std::function<int()> request, std::function<void(int)> applied = {});
    // Runs `applied` on the GUI thread, in the order handed back.
    void handBack(std::function<void()> applied);
    Q_INVOKABLE void takeCommandResults();
    // A failure line under the pages for a few seconds, in plain text.
    void showCommandFailure(const QString& line);
    void setBusy(QPushButton* button);
    void setIdle(QPushButton* button);
    // Enables or disables a button that a command may hold busy: a busy one
    // takes the state once its command has ended.
    void setButtonEnabled(QPushButton* button, bool enabled);
    // The cancel of the navigation, ahead of every queued command.
    void sendCancel(std::function<void(int)> applied);
    void sendCancelRequest(const std::string& address, const QString& what, std::vector<QPushButton*> busy,
                           std::function<void(int)> applied);
    // Whether a navigation that the last state read did not see may have
    // started since: a go-to-target sent, or under way, after that read.
    bool navigationStartedSinceRead();

    // Jog: one press drives until its stop; the stop is sent however the press ends.
    void startJog(QPushButton* button, panel_motion::Jog jog);
    void releaseJog();
    void sendStop(const std::string& address, const QString& what);
    void stopJog();
    bool endsJogPress(QObject* watched, const QEvent* event) const;

    // Relocation watch.
    void startRelocationWatch();
    void endRelocationWatch();

    // Settings.
    void registerDistanceKeyboard(QLineEdit* field);
    void enterDistance(QLineEdit* field, const std::string& entry);
    double fieldMetres(const QLineEdit* field) const;
    void retranslateKeepingState(QTranslator* next);
    void get_second_local_config();
    void set_second_local_config();
    void keepSecondLocalEdits();
    std::array<QLineEdit*, 3> secondLocalFields() const;

    // Safety detection against the map grid.
    void rasterizeNormalPoints(double resolution, std::vector<std::vector<int>>& grid);
    void getLaserPointInRange(double range, std::vector<QPointF>& points);
    bool isPeopleNear(const std::vector<QPointF>& points, const std::vector<std::vector<int>>& grid, double resolution,
                      double& distance, QPointF& position);
    int toggleDigitalOutput(int index);

    std::shared_ptr<zuno::velmo::KeyboardManager> keyboardManager;
    Ui_KivoAgvWidget* panelUi;
    QTranslator* langTranslator = nullptr;
    AgvSettingForm* settingForm = nullptr;
    JsonrpcServerPtr rpcServer;
    // Metric until the installation view pushes the host's unit type.
    int unitType = 0;
    QTimer* dataTimer = nullptr;
    QTimer* mapTimer = nullptr;
    QTimer* relocTimer = nullptr;
    MapDrawerForm* mapCanvas = nullptr;

    // Each scan with the location read right before it.
    SafetyData<safety_detection::PosedScan> laserHolder;
    SafetyData<RobotStatusTask> taskHolder;
    SafetyData<RobotStatusRelocation> relocHolder;
    SafetyData<RobotStatusEmergency> emergencyHolder;
    SafetyData<RobotStatusInfo> infoHolder;
    SafetyData<RobotStatusLocation> locationHolder;
    SafetyData<RobotStatusBlock> blockHolder;
    SafetyData<AgvMapDataType> mapHolder;
    SafetyData<RobotPushData> pushHolder;
    RobotPushData prevPush;
    QStringList historyLog;
    QStringList currentLog;
    // What txb_log shows, in list order (the first line at the bottom): what
    // changed since is edited in.
    LogShown shownLog = LogShown::None;
    QStringList shownLines;

    // Set by each connect until a download has brought a map.
    bool mapRefreshPending = true;
    // When the first map after the connect was last tried.
    std::optional<std::chrono::steady_clock::time_point> firstMapTried;
    bool mapReady = false;
    // A map list, download or load map runs or waits for the GUI thread.
    bool mapRequestRunning = false;
    // Counts connect and disconnect actions: a map result of a request
    // started before the latest one belongs to another connection.
    std::atomic<std::uint64_t> connectSession{0};
    std::mutex mapResultsMutex;
    std::vector<MapResult> mapResults;
    // The load-map name and its flag change together under loadMapMutex.
    bool loadMapRequested = false;
    QString loadMapName;
    std::mutex loadMapMutex;
    std::atomic<bool> laserWanted{false};
    std::atomic<bool> relocWatch{false};
    bool agvConnected = false;
    std::atomic<bool> updateRunning{true};
    // Nothing found, until the first data refresh measures.
    double minObstacleDist = 1000;
    QPointF nearestObstacle{0, 0};
    std::vector<std::vector<int>> mapGrid;
    // Measuring without a grid is logged once per stretch, not every refresh.
    bool noGridReported = false;
    std::thread* updateThread = nullptr;
    // Wakes the polling thread's pause when the panel goes.
    std::mutex pollingMutex;
    std::condition_variable pollingWake;
    // Asked by the data refresh, answered by the polling thread into
    // navigationHolder and taskHolder, unless a connect or disconnect
    // (navigationEpoch) came in between.
    std::atomic<bool> navigationWanted{false};
    SafetyData<NavigationState> navigationHolder;
    std::mutex navigationMutex; // the epoch, and its test with the two stores
    std::uint64_t navigationEpoch = 0;
    std::uint64_t navigationSerial = 0; // polling thread only
    // The FAILED state read last, if the latest state read was one: its
    // connection (navigationEpoch) and the go-to-targets counted before it.
    // One cancel per such stretch (polling thread only).
    struct FailedStretch {
        std::uint64_t epoch = 0;
        std::uint64_t navigations = 0;
    };
    std::optional<FailedStretch> failedStretch;
    std::uint64_t handledNavigationSerial = 0;
    // Clicks of move, pause, continue and cancel: a state read before the
    // latest one does not undo what it showed.
    std::atomic<std::uint64_t> navigationClicks{0};
    // The emergency box has opened for the emergency under way.
    bool emergencyAnnounced = false;
    std::array<QPointer<QMessageBox>, 5> openBoxes;
    // The status bar's values are shown as old; the constructor marks them.
    bool liveDataShownOld = false;
    // Across the panel, above every page, while the live data is old.
    QLabel* oldDataBanner = nullptr;
    // The pose the latest measurement placed its scan with (GUI thread).
    safety_detection::Pose measuredPose;
    // The jog button whose press is driving the vehicle, if any.
    QPushButton* activeJog = nullptr;
    // The installation node's defaults, until the view pushes the stored speeds.
    double jogSpeed = 0.1;
    double jogWSpeed = 0.17453292519943295;
    // Ended by the destructor after the polling thread: its jobs hand
    // results to the panel.
    std::unique_ptr<MapJobs> mapJobs;
    std::unique_ptr<CommandJobs> commandJobs;
    // The buttons whose command runs, with the enabled state each takes back
    // once the last of them has ended.
    struct Busy {
        bool enabled = true;
        int commands = 0;
    };
    std::map<QPushButton*, Busy> busyButtons;
    std::mutex commandResultsMutex;
    std::vector<std::function<void()>> commandResults;
    QLabel* commandFailure = nullptr;
    QTimer* commandFailureTimer = nullptr;
    // Counts stops and cancels: a motion or a navigation request queued
    // before one is dropped, and one that went out meanwhile is followed by
    // another stop or cancel.
    std::atomic<std::uint64_t> stopCount{0};
    std::atomic<std::uint64_t> cancelCount{0};
    // Stops and cancels queued and not yet started.
    std::atomic<int> stopsWaiting{0};
    std::atomic<int> cancelsWaiting{0};
    // A connect or disconnect runs.
    bool connectionBusy = false;
    // The address of the latest connect, for the stop and cancel connections.
    std::string vehicleAddress;
    // Go-to-targets the task client had sent when the latest navigation
    // state was read (under navigationMutex).
    std::uint64_t navigationsAtRead = 0;
};
