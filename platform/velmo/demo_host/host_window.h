#pragma once

#include "installation_file.h"
#include "program_runner.h"

#include <cppmicroservices/framework.h>
#include <velmo_test_host/entry_keyboard.h>
#include <velmo_test_host/host.h>
#include <zuno/velmo/installation_node.h>
#include <zuno/velmo/program_node.h>

#include <QMainWindow>
#include <QScrollArea>
#include <QSize>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTimer;

namespace demohost {

struct HostOptions {
    QString bundle;           // the plug-in module, loaded by its file
    QString runner;           // the script runtime's runner
    QString address;          // the vehicle's address; empty keeps the stored one, or the node's default
    QString installationFile; // where the installation is kept; empty keeps none
};

// The window's size on a screen whose available area is `available`: the
// preferred size when it fits with a window frame around it; nothing when the
// window should open maximised instead.
inline constexpr QSize kPreferredWindowSize{1280, 900};
std::optional<QSize> openingSize(QSize preferred, QSize available);

// A small robot-arm programming host: loads the plug-in through the plug-in
// framework, shows the installation node's panel on one page and a program of
// two nodes, a Safe Detect and a Move To, on the other, and runs that program
// through the script runtime in a child process. It keeps the installation and
// the program in its installation file, read at start and written when they
// change and when the window closes.
class HostWindow : public QMainWindow {
    Q_OBJECT
public:
    // Throws std::runtime_error when the bundle cannot be loaded or lacks a service.
    explicit HostWindow(const HostOptions& options);
    ~HostWindow() override;

    // The bridge serves scripts only when its JSON-RPC endpoint could bind.
    bool bridgeServing() const { return bridgePort_ > 0; }
    QString bridgeProblem() const;

    QTabWidget* pages() const { return pages_; }
    // The two pages scroll when the window is smaller than what they show.
    QScrollArea* installationPage() const { return installationPage_; }
    QScrollArea* programPage() const { return programPage_; }
    // The operator panel, as the installation view built it.
    QWidget* panel() const;
    ProgramRunner& runner() { return *runner_; }

    void showProgramNode(int index);
    // Generates the whole program and starts it; a running one is stopped.
    void runOrStopProgram();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void loadBundle(const QString& path);
    void buildInstallation(const QString& address, const NodeValues* stored);
    void buildProgram(const std::vector<NodeValues>* stored);
    void fitScreen();
    StoredInstallation installationNow() const;
    void saveInstallation();
    void refreshNodeTitles();
    QString generateProgram(QString* error) const;
    void programEnded(const ProgramRunner::Result& result);

    cppmicroservices::Framework framework_;
    std::shared_ptr<zuno::velmo::InstallationNodeService> installationService_;
    std::shared_ptr<zuno::velmo::ProgramNodeService> programService_;
    std::shared_ptr<testhost::Host> host_ = testhost::Host::create();

    InstallationFile installationFile_;
    std::shared_ptr<testhost::RecordingDataModel> installationModel_;
    std::vector<std::shared_ptr<testhost::RecordingDataModel>> nodeModels_;
    testhost::EntryKeyboard* keyboard_ = nullptr;

    zuno::velmo::InstallationNodeViewPtr installationView_;
    zuno::velmo::InstallationNodeContributionPtr installation_;
    zuno::velmo::ProgramNodeViewPtr programView_;
    std::shared_ptr<testhost::ShownContribution<zuno::velmo::ProgramNodeContribution>> shown_ =
        std::make_shared<testhost::ShownContribution<zuno::velmo::ProgramNodeContribution>>();
    std::vector<zuno::velmo::ProgramNodeContributionPtr> nodes_;
    zuno::velmo::ProgramNodeContribution* openNode_ = nullptr;
    int bridgePort_ = -1;

    QTabWidget* pages_ = nullptr;
    QScrollArea* installationPage_ = nullptr;
    QWidget* panelContainer_ = nullptr;
    QLabel* bridgeBanner_ = nullptr;
    QScrollArea* programPage_ = nullptr;
    QListWidget* nodeList_ = nullptr;
    QWidget* nodeContainer_ = nullptr;
    QPushButton* runButton_ = nullptr;
    QLabel* runStatus_ = nullptr;
    QPlainTextEdit* output_ = nullptr;
    QTimer* titleTimer_ = nullptr;
    QTimer* saveTimer_ = nullptr;
    ProgramRunner* runner_ = nullptr;
};

} // namespace demohost
