#pragma once

#include <zuno/velmo/installation_node.h>

#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class KivoAgvWidget;
class KivoagvInstallationNode;
class QTimer;

// Hosts the operator panel in the installation page and keeps it in step with
// the installation node: pushes the stored settings into the panel, hands the
// operator's edits to the node, and runs the reconnect thread, which keeps
// the status client connected to the stored address while automatic
// reconnection is on.
class KivoagvInstallationNodeView : public QObject, public zuno::velmo::InstallationNodeView {
    Q_OBJECT
public:
    explicit KivoagvInstallationNodeView(zuno::velmo::ViewApiProviderPtr api, QObject* parent = nullptr);
    // Stops the reconnect thread, then deletes the panel unless its container did.
    ~KivoagvInstallationNodeView() override;

    void buildUi(zuno::velmo::WidgetHandle parent, zuno::velmo::InstallationNodeContributionPtr contribution) override;
    // Pushes the node's stored settings and the display preferences into the
    // panel; the node calls it on openView. Nothing happens before buildUi.
    void updateUi();
    // Starts the reconnect thread; once per view, and only with a node attached.
    void auto_reconnect();

private:
    // The two settings the reconnect thread works from. The host's data model
    // is only promised to the GUI thread, so the GUI thread copies them here.
    struct ReconnectSettings {
        std::string autoReconnect;
        std::string address;
    };

    void connectPanelSignals();
    void takeReconnectSettings();
    ReconnectSettings reconnectSettings() const;

    // Reconnect thread.
    void reconnect(std::shared_ptr<KivoagvInstallationNode> node);
    // One 100 ms wait; false once the thread is to end.
    bool pause();
    // Hand-overs to the GUI thread, queued by name with the view as context:
    // never waited for, dropped with the view, and carrying no data across.
    // Each does nothing once the panel is gone.
    void handOver(const char* method);
    Q_INVOKABLE void showConnecting();
    Q_INVOKABLE void showConnected();
    Q_INVOKABLE void showCancelled();
    // Ends and joins the thread; the panel's end and the application's quit
    // call it too, since the host never deletes the view.
    void stopReconnecting();

    zuno::velmo::ViewApiProviderPtr api_;
    QPointer<KivoAgvWidget> panel_;
    std::shared_ptr<KivoagvInstallationNode> node_;
    std::thread reconnectThread_;
    QString language_;
    std::atomic<bool> stopRequested_{false};

    bool reconnectStarted_ = false;
    std::mutex wakeMutex_;
    std::condition_variable wake_;
    mutable std::mutex settingsMutex_;
    ReconnectSettings settings_;
    QTimer* settingsTimer_ = nullptr;
};
