#include "installation/kivoagv_installation_node_view.h"

#include "installation/kivoagv_installation_node.h"
#include "panel/kivoagvwidget.h"
#include "panel/result_or.h"
#include "panel/setting_form.h"
#include "precondition.h"

#include <jsonrpc_bridge/jsonrpc_server.h>
#include <vehicle_client/kivoagv_status.h>
#include <view_prefs/user_settings.h>

#include <QCoreApplication>
#include <QDebug>
#include <QLayout>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <utility>

using namespace zuno::velmo;

namespace {

const char* const kSource = "src/installation/kivoagv_installation_node_view.cpp";
constexpr std::chrono::milliseconds kReconnectWait{100};

} // namespace

KivoagvInstallationNodeView::KivoagvInstallationNodeView(ViewApiProviderPtr api, QObject* parent)
    : QObject(parent)
    , api_(std::move(api))
{
    KIVO_REQUIRE(api_, "api_provider", kSource);
    language_ = QString::fromStdString(api_->getSystemApi()->getLocale());
}

KivoagvInstallationNodeView::~KivoagvInstallationNodeView()
{
    stopReconnecting();
    delete panel_.data();
}

void KivoagvInstallationNodeView::buildUi(WidgetHandle parent, InstallationNodeContributionPtr contribution)
{
    node_ = std::dynamic_pointer_cast<KivoagvInstallationNode>(contribution);
    KIVO_REQUIRE(node_, "contribution", kSource);

    JsonrpcServerPtr bridge = node_->getJsonrpcServer();
    KeyboardManagerPtr keyboards = api_->getUserInterfaceApi()->getUserInteraction()->getKeyboardManager();

    panel_ = new KivoAgvWidget(std::move(bridge), std::move(keyboards), nullptr);
    containerWidget(parent)->layout()->addWidget(panel_);

    updateUi();
    auto_reconnect();
    connectPanelSignals();
}

void KivoagvInstallationNodeView::connectPanelSignals()
{
    KivoAgvWidget* const panel = panel_;
    const std::shared_ptr<KivoagvInstallationNode> node = node_;
    // Direct, on the emitting (GUI) thread; the connections go with the panel.
    connect(
        panel, &KivoAgvWidget::setSafeDectect, panel, [node](bool on) { node->set_safe_detect(on); },
        Qt::DirectConnection);
    connect(
        panel, &KivoAgvWidget::setAutoReconnect, panel,
        [node](std::string text) { node->set_auto_reconnect(std::move(text)); }, Qt::DirectConnection);
    connect(
        panel, &KivoAgvWidget::setStopDistance, panel, [node](double value) { node->setStopDist(value); },
        Qt::DirectConnection);
    connect(
        panel, &KivoAgvWidget::setSlowDistance, panel, [node](double value) { node->setSlowDist(value); },
        Qt::DirectConnection);
    connect(
        panel, &KivoAgvWidget::speepdChanged, panel, [node](double value) { node->setSpeed(value); },
        Qt::DirectConnection);
    connect(
        panel, &KivoAgvWidget::wspeepdChanged, panel, [node](double value) { node->setWSpeed(value); },
        Qt::DirectConnection);
    connect(
        panel, &KivoAgvWidget::IPAddressChanged, panel,
        [node](const QString& address) { node->set_ip_address(address.toUtf8().toStdString()); }, Qt::DirectConnection);

    // After the node has the edit: unticking the box must end attempts at once.
    connect(panel, &KivoAgvWidget::setAutoReconnect, this, [this] { takeReconnectSettings(); });
    connect(panel, &KivoAgvWidget::IPAddressChanged, this, [this] { takeReconnectSettings(); });
}

void KivoagvInstallationNodeView::updateUi()
{
    if (!panel_ || !node_) return;
    KivoAgvWidget& panel = *panel_;
    const KivoagvInstallationNode& node = *node_;

    panel.updateLanguage(language_);
    panel.updateUnitType(api_->getSystemApi()->getUnitType());
    panel.updateIPAddress(QString::fromStdString(node.get_ip_address()));
    panel.updateSafeDetect(node.get_safe_detect());
    panel.updateAutoReconnect(node.get_auto_reconnect());
    panel.updateStopDistance(node.get_stop_dist());
    panel.updateSlowDistance(node.get_slow_dist());
    panel.updateSpeed(node.get_speed(), node.get_wspeed());

    AgvSettingForm& form = *panel.getMapsetting();
    form.updateScaleAGV(Settings::getScaleAgv());
    form.updateScaleLM(Settings::getScaleLM());
    form.updateScaleDistance(Settings::getScaleDistance());
    form.updateScaleAxis(Settings::getScaleAxis());
    form.updateBlur(Settings::getBlur());
    form.updateResolution(Settings::getResolution());
    form.updateMaxLogCount(Settings::getMaxLogCount());

    takeReconnectSettings();
}

// Settings for the reconnect thread.

void KivoagvInstallationNodeView::takeReconnectSettings()
{
    if (!node_) return;
    ReconnectSettings fresh{node_->get_auto_reconnect(), node_->get_ip_address()};
    std::lock_guard<std::mutex> lock(settingsMutex_);
    settings_ = std::move(fresh);
}

KivoagvInstallationNodeView::ReconnectSettings KivoagvInstallationNodeView::reconnectSettings() const
{
    std::lock_guard<std::mutex> lock(settingsMutex_);
    return settings_;
}

// Reconnect thread.

void KivoagvInstallationNodeView::auto_reconnect()
{
    // Assigning to a running std::thread would end the process.
    if (reconnectStarted_ || !node_) return;
    reconnectStarted_ = true;

    takeReconnectSettings();
    // Catches what the host writes itself: a loaded installation, an undo.
    settingsTimer_ = new QTimer(this);
    connect(settingsTimer_, &QTimer::timeout, this, [this] { takeReconnectSettings(); });
    settingsTimer_->start(kReconnectWait);

    // The host never deletes the view: the thread must not outlive the panel
    // nor run into the application's teardown.
    if (panel_) connect(panel_, &QObject::destroyed, this, [this] { stopReconnecting(); });
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, [this] { stopReconnecting(); });

    reconnectThread_ = std::thread(&KivoagvInstallationNodeView::reconnect, this, node_);
}

void KivoagvInstallationNodeView::stopReconnecting()
{
    {
        std::lock_guard<std::mutex> lock(wakeMutex_);
        stopRequested_ = true;
    }
    wake_.notify_all();
    // At most one wait, or the connect under way (bounded by the client's time limit).
    if (reconnectThread_.joinable()) reconnectThread_.join();
    if (settingsTimer_) settingsTimer_->stop();
}

bool KivoagvInstallationNodeView::pause()
{
    std::unique_lock<std::mutex> lock(wakeMutex_);
    if (stopRequested_) return false;
    wake_.wait_for(lock, kReconnectWait, [this] { return stopRequested_.load(); });
    return !stopRequested_;
}

void KivoagvInstallationNodeView::handOver(const char* method)
{
    QMetaObject::invokeMethod(this, method, Qt::QueuedConnection);
}

void KivoagvInstallationNodeView::showConnecting()
{
    if (panel_) panel_->startConnecting();
}

void KivoagvInstallationNodeView::showConnected()
{
    if (!panel_) return;
    panel_->stopConnecting();
    // Asked here, on the GUI thread: on a connected panel a click would run
    // the disconnect action; its other clients are brought back instead.
    if (!panel_->isAgvConnected())
        panel_->click_pbn_connect();
    else
        panel_->connectOtherClients();
}

void KivoagvInstallationNodeView::showCancelled()
{
    if (!panel_) return;
    panel_->stopConnecting();
    panel_->setPbnConnectText("Connect");
}

void KivoagvInstallationNodeView::reconnect(std::shared_ptr<KivoagvInstallationNode> node)
{
    // Asked afresh at each use, as the bridge hands it out.
    const auto statusClient = [&node] { return node->getJsonrpcServer()->getKivoagvStatus(); };

    for (;;) {
        // Empty until the operator first sets the box; only "true" reconnects.
        if (reconnectSettings().autoReconnect != "true") {
            if (!pause()) return;
            continue;
        }

        // Set once the panel shows "Connecting": from then on the attempts
        // end with a hand-over that gives the button back.
        bool attempting = false;
        while (!statusClient()->hasConnected()) {
            handOver("showConnecting");
            attempting = true;
            // No numeric address: a failed attempt like any other.
            resultOr([&] { return statusClient()->connect(reconnectSettings().address); }, -1);
            qDebug() << "Agv_ui_ in installation node is connecting...";
            if (statusClient()->hasConnected()) break;
            // Any text but "true" ends the attempts: a reset to "" must not
            // leave the button stuck on "Connecting".
            if (reconnectSettings().autoReconnect != "true") {
                handOver("showCancelled");
                qDebug() << "Agv_ui_ in installation node cancel auto reconnect.";
                attempting = false;
                break;
            }
            if (!pause()) return;
        }
        // Connected by this thread's attempt, or by anyone else (the bridge's
        // supervisor) while it waited between two.
        if (attempting) {
            handOver("showConnected");
            qDebug() << "Agv_ui_ in installation node connect succeed.";
        }
        if (!pause()) return;
    }
}
