/*
 * Builds the host's main window and runs its program page. The constructor reads the installation
 * file first, loads the plug-in bundle and looks up its two services, builds the installation
 * panel and then a program of nodes from the stored values or two default nodes, and sizes the
 * window to its screen. Each node gets its own data model, and these models together with the
 * installation's are what saveInstallation hands to InstallationFile: on a half-second timer, on
 * close and on destruction. Running joins the installation's script and every node's script in
 * list order and passes the result to ProgramRunner, whose output and finish signals feed the
 * program page.
 */
#include "host_window.h"

#include "bridge_port.h"

#include <velmo_test_host/lua_script_writer.h>

#include <QCloseEvent>
#include <QDebug>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <stdexcept>
#include <string>

using namespace zuno::velmo;

namespace demohost {

namespace {

template <class I>
std::shared_ptr<I> lookUp(const cppmicroservices::Framework& framework, const char* name)
{
    const auto references = framework.GetServiceReferences<I>({{"Name", std::string(name)}});
    if (references.empty())
        throw std::runtime_error("the bundle registered no " + cppmicroservices::detail::DemangledName(typeid(I)) +
                                 " named " + name);
    return framework.GetService<I>(references.front());
}

// A container as the host hands one to a view: a plain widget with a layout.
QWidget* container(QWidget* parent)
{
    // The parent owns the widget; the view builds its UI into it through widgetHandle.
    auto* widget = new QWidget(parent);
    auto* layout = new QVBoxLayout(widget);
    // Zero margins let the view's UI fill the container edge to edge.
    layout->setContentsMargins(0, 0, 0, 0);
    return widget;
}

// Room for the window's frame and title bar around the preferred size.
constexpr QSize kFrameAllowance{16, 64};
// How often the host looks for changed settings to keep.
constexpr int kSaveCheckMs = 500;

// A page as the tab shows it: its content scrolls when the window is smaller.
QScrollArea* scrollingPage(QWidget* parent, QWidget** content)
{
    // A resizable scroll area stretches the content when the page is larger and scrolls it when
    // the page is smaller.
    auto* page = new QScrollArea(parent);
    page->setWidgetResizable(true);
    page->setFrameShape(QFrame::NoFrame);
    *content = new QWidget(page);
    page->setWidget(*content);
    return page;
}

// What a new program holds: switch the safety detection on, then drive to
// station LM5 in the middle aisle.
std::map<std::string, testhost::Value> safeDetectNode()
{
    return {{"program_node_is_defined", true},
            {"safe_detect_command", true},
            {"safe_detect_on_or_off", std::string("true")},
            {"safe_detect_stop_dist", std::string("0.8")},
            {"safe_detect_slow_dist", std::string("1.6")}};
}
// The second default node; buildProgram adds it after the Safe Detect node, so its script follows
// that node's in the generated program.
std::map<std::string, testhost::Value> moveToNode()
{
    return {{"program_node_is_defined", true},
            {"move_to_command", true},
            {"advanced_point", std::string("LM5")},
            {"direction", std::string("default")},
            {"speed", std::string("1.2")}};
}

} // namespace

// Both dimensions must fit, ends included. For example, a preferred size of 1280x900 plus the
// allowance needs 1296x964. On 1920x1080 that fits and 1280x900 is returned; on 1366x768 the
// height 964 exceeds 768, so nothing is returned.
std::optional<QSize> openingSize(QSize preferred, QSize available)
{
    const QSize framed = preferred + kFrameAllowance;
    if (framed.width() <= available.width() && framed.height() <= available.height()) return preferred;
    return std::nullopt;
}

HostWindow::HostWindow(const HostOptions& options)
    : installationFile_(options.installationFile)
{
    setWindowTitle(tr("kivo_agv host"));
    pages_ = new QTabWidget(this);
    setCentralWidget(pages_);

    // The bridge banner sits above the panel and stays hidden unless buildInstallation finds the
    // bridge not serving.
    QWidget* installationContent = nullptr;
    installationPage_ = scrollingPage(pages_, &installationContent);
    auto* installationLayout = new QVBoxLayout(installationContent);
    bridgeBanner_ = new QLabel(installationContent);
    bridgeBanner_->setWordWrap(true);
    bridgeBanner_->setStyleSheet(QStringLiteral("background: rgb(255,220,200); color: rgb(140,0,0); padding: 6px;"));
    bridgeBanner_->hide();
    installationLayout->addWidget(bridgeBanner_);
    panelContainer_ = container(installationContent);
    installationLayout->addWidget(panelContainer_, 1);
    pages_->addTab(installationPage_, tr("Installation"));

    QWidget* programContent = nullptr;
    programPage_ = scrollingPage(pages_, &programContent);
    auto* programLayout = new QVBoxLayout(programContent);
    // The node list is on the left and the node's view on the right; stretch factor 1 gives the
    // view the extra width.
    auto* splitter = new QSplitter(Qt::Horizontal, programContent);
    nodeList_ = new QListWidget(splitter);
    nodeContainer_ = container(splitter);
    splitter->setStretchFactor(1, 1);
    nodeList_->setMinimumWidth(300);
    splitter->setSizes({320, 760});
    programLayout->addWidget(splitter, 3);
    auto* runRow = new QHBoxLayout;
    runButton_ = new QPushButton(tr("Run program"), programContent);
    // Fixed object names let these widgets be looked up by name with findChild.
    runButton_->setObjectName(QStringLiteral("pbn_run_program"));
    runStatus_ = new QLabel(programContent);
    runStatus_->setObjectName(QStringLiteral("lbl_run_status"));
    runRow->addWidget(runButton_);
    runRow->addWidget(runStatus_, 1);
    programLayout->addLayout(runRow);
    output_ = new QPlainTextEdit(programContent);
    output_->setReadOnly(true);
    output_->setObjectName(QStringLiteral("txt_program_output"));
    programLayout->addWidget(output_, 1);
    pages_->addTab(programPage_, tr("Program"));

    runner_ = new ProgramRunner(options.runner, this);
    // Text is always appended at the end, wherever the reader left the cursor; ensureCursorVisible
    // then scrolls to it.
    connect(runner_, &ProgramRunner::outputArrived, this, [this](const QString& text) {
        output_->moveCursor(QTextCursor::End);
        output_->insertPlainText(text);
        output_->ensureCursorVisible();
    });
    connect(runner_, &ProgramRunner::finished, this, &HostWindow::programEnded);
    connect(runButton_, &QPushButton::clicked, this, &HostWindow::runOrStopProgram);
    connect(nodeList_, &QListWidget::currentRowChanged, this, &HostWindow::showProgramNode);

    // The panel's fields take their entries through the host's keyboards.
    keyboard_ = new testhost::EntryKeyboard(host_->keyboards(), this);

    // Read before anything is built, so that nothing is written over it unseen.
    const InstallationFile::Loaded loaded = installationFile_.load();
    // Loaded and Missing are normal starts and are logged as information. Other outcomes are
    // logged as warnings, and only when they carry a line.
    if (loaded.outcome == InstallationFile::Outcome::Loaded || loaded.outcome == InstallationFile::Outcome::Missing)
        qInfo().noquote() << loaded.line;
    else if (!loaded.line.isEmpty())
        qWarning().noquote() << loaded.line;

    // The bundle must be loaded first because both builds use its services; fitScreen comes last
    // so the window sizes around the finished content.
    loadBundle(options.bundle);
    buildInstallation(options.address, loaded.stored ? &loaded.stored->installation : nullptr);
    buildProgram(loaded.stored ? &loaded.stored->program : nullptr);
    fitScreen();

    // Saving at once keeps a new or moved-aside installation from the start. save writes only when
    // the state differs from what the file last held, so a loaded installation that has not
    // changed is not rewritten.
    saveInstallation();
    saveTimer_ = new QTimer(this);
    connect(saveTimer_, &QTimer::timeout, this, &HostWindow::saveInstallation);
    saveTimer_->start(kSaveCheckMs);
}

HostWindow::~HostWindow()
{
    // Saving comes first because installationNow reads the data models released below.
    saveInstallation();
    delete keyboard_;
    // The views first, while the nodes and services they use still live. The
    // installation view stops its reconnect thread with the panel; the host's
    // pointer to it deletes nothing, so the host ends it here.
    delete runner_;
    delete panelContainer_;
    delete dynamic_cast<QObject*>(installationView_.get());
    delete nodeContainer_;
    shown_->show(nullptr);
    nodes_.clear();
    programView_.reset();
    installationView_.reset();
    installation_.reset();
    installationService_.reset();
    programService_.reset();
}

void HostWindow::loadBundle(const QString& path)
{
    // An install or start failure comes from the framework. A missing service throws in lookUp,
    // and both failures leave the constructor.
    cppmicroservices::Bundle bundle = framework_.InstallBundle(path.toStdString());
    bundle.Start();
    installationService_ = lookUp<InstallationNodeService>(framework_, "23KivoagvInstallationNode");
    programService_ = lookUp<ProgramNodeService>(framework_, "30KivoagvProgramNodeContribution");
    statusBar()->showMessage(
        tr("Bundle %1 from %2")
            .arg(QString::fromStdString(bundle.GetSymbolicName()), QFileInfo(path).absoluteFilePath()));
}

void HostWindow::buildInstallation(const QString& address, const NodeValues* stored)
{
    // A new installation takes the node's defaults and reconnects on its own;
    // a loaded one keeps what it stored. An address given to the host wins.
    installationModel_ = host_->newDataModel();
    if (stored) installationModel_->load(*stored);
    installationView_ = installationService_->createView(host_);
    installation_ = installationService_->createInstallationNode(host_, installationView_, installationModel_,
                                                                 host_->context(stored ? 1 : 0));
    // The address is set after the node is created, so a given address overrides both the stored
    // value and the node's default.
    if (!address.isEmpty()) installationModel_->set("ip_address", address.toStdString());
    // Only a new installation gets auto_reconnect switched on; a stored one keeps its own setting.
    if (!stored) installationModel_->set("auto_reconnect", std::string("true"));
    pages_->setTabText(0, QString::fromStdString(installationService_->getTitle()));

    installationView_->buildUi(widgetHandle(panelContainer_), installation_);
    installation_->openView();

    // The preamble names the port the bridge serves scripts on; 0 when its
    // endpoint could not bind (another program holds the port).
    auto writer = std::make_shared<testhost::LuaScriptWriter>();
    // The bridge's port is taken from the installation's script alone. If the script is empty, the
    // port becomes -1; bridgeServing needs a port above 0, so both -1 and 0 show the banner.
    installation_->generateScript(writer);
    bridgePort_ = writer->lines().empty() ? -1 : preamblePort(writer->lines().front());
    if (!bridgeServing()) {
        bridgeBanner_->setText(bridgeProblem());
        bridgeBanner_->show();
    }
}

QString HostWindow::bridgeProblem() const
{
    // Returns empty when the bridge serves, so callers may show the result unconditionally.
    if (bridgeServing()) return {};
    return tr("The plug-in's bridge could not open its JSON-RPC port 8989 on 127.0.0.1: another program holds it "
              "(its message is in the host's log). Robot programs cannot run; the panel works. Close the other "
              "program and start the host again.");
}

void HostWindow::buildProgram(const std::vector<NodeValues>* stored)
{
    programView_ = programService_->createView(host_);
    programView_->buildUi(widgetHandle(nodeContainer_), shown_);
    // Either program is loaded: its nodes hold their settings already.
    const std::vector<NodeValues> program = stored ? *stored : std::vector<NodeValues>{safeDetectNode(), moveToNode()};
    for (const NodeValues& values : program) {
        auto model = host_->newDataModel();
        model->load(values);
        // nodeModels_, nodes_ and the list rows share one index; refreshNodeTitles and
        // installationNow rely on this.
        nodeModels_.push_back(model);
        nodes_.push_back(programService_->createNode(host_, programView_, model, host_->context(1)));
        // Rows start empty; refreshNodeTitles fills in their text just below.
        nodeList_->addItem(QString());
    }
    pages_->setTabText(1, tr("Program (%1)").arg(QString::fromStdString(programService_->getTitle())));
    refreshNodeTitles();
    // The view writes the nodes' data models; their titles follow.
    titleTimer_ = new QTimer(this);
    connect(titleTimer_, &QTimer::timeout, this, &HostWindow::refreshNodeTitles);
    titleTimer_->start(500);
    // Selecting row 0 emits currentRowChanged, which opens the first node through showProgramNode.
    nodeList_->setCurrentRow(0);

    if (!bridgeServing()) {
        runButton_->setEnabled(false);
        runStatus_->setText(bridgeProblem());
        runStatus_->setWordWrap(true);
    }
}

void HostWindow::fitScreen()
{
    const QScreen* shownOn = screen();
    // Without a screen, the available area is assumed to be exactly what the preferred size needs,
    // so the preferred size is used.
    const QSize available = shownOn ? shownOn->availableGeometry().size() : kPreferredWindowSize + kFrameAllowance;
    const std::optional<QSize> size = openingSize(kPreferredWindowSize, available);
    // When the window does not fit, it is resized to the available area minus the allowance, at
    // least 320x240, and then maximised. For example, on 1366x768 it becomes 1350x704.
    resize(size ? *size : (available - kFrameAllowance).expandedTo(QSize(320, 240)));
    if (!size) setWindowState(windowState() | Qt::WindowMaximized);
}

StoredInstallation HostWindow::installationNow() const
{
    StoredInstallation now;
    // keptValues drops expression values and non-finite numbers, so only what JSON can hold is
    // compared and saved.
    now.installation = keptValues(installationModel_->values());
    for (const auto& model : nodeModels_) now.program.push_back(keptValues(model->values()));
    return now;
}

void HostWindow::saveInstallation()
{
    // The model is null until buildInstallation has run; until then there is nothing to save.
    if (!installationModel_) return;
    const InstallationFile::Saved saved = installationFile_.save(installationNow());
    if (!saved.line.isEmpty()) qWarning().noquote() << saved.line;
}

void HostWindow::closeEvent(QCloseEvent* event)
{
    saveInstallation();
    QMainWindow::closeEvent(event);
}

void HostWindow::refreshNodeTitles()
{
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
        // A node at index 1 titled T shows "2  T", followed by "  (not defined)" while it is
        // incomplete.
        QString title = QStringLiteral("%1  %2").arg(i + 1).arg(QString::fromStdString(nodes_[i]->getTitle()));
        if (!nodes_[i]->isDefined()) title += tr("  (not defined)");
        QListWidgetItem* item = nodeList_->item(static_cast<int>(i));
        // Text is set only when it changed, so the half-second refresh does not rewrite unchanged
        // items.
        if (item->text() != title) item->setText(title);
    }
}

void HostWindow::showProgramNode(int index)
{
    // The previously open node's view is closed before any other node is shown, so at most one
    // node has its view open.
    if (openNode_) openNode_->closeView();
    openNode_ = nullptr;
    // An index of -1, which the list reports when it has no current row, or any index out of range
    // shows no node.
    if (index < 0 || index >= static_cast<int>(nodes_.size())) {
        shown_->show(nullptr);
        return;
    }
    shown_->show(nodes_[static_cast<std::size_t>(index)]);
    openNode_ = nodes_[static_cast<std::size_t>(index)].get();
    openNode_->openView();
    // This syncs the list when the call comes from elsewhere. When the list's own signal is the
    // caller, the row already matches and no second signal is emitted.
    if (nodeList_->currentRow() != index) nodeList_->setCurrentRow(index);
}

QString HostWindow::generateProgram(QString* error) const
{
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
        // The check stops at the first undefined node and numbers nodes from 1. It returns an
        // empty program with `error` set.
        if (!nodes_[i]->isDefined()) {
            *error = tr("Node %1 is not defined: complete it before running the program.").arg(i + 1);
            return {};
        }
    }
    auto writer = std::make_shared<testhost::LuaScriptWriter>();
    // The installation's script comes first, then each node's script in list order, all through
    // one writer.
    installation_->generateScript(writer);
    for (const auto& node : nodes_) node->generateScript(writer);
    return QString::fromStdString(writer->script());
}

void HostWindow::runOrStopProgram()
{
    // The same button stops a running program and starts a new one.
    if (runner_->running()) {
        runner_->stop();
        return;
    }
    if (!bridgeServing()) {
        runStatus_->setText(bridgeProblem());
        return;
    }
    QString error;
    const QString program = generateProgram(&error);
    // The output is cleared only after the runner has started, so a failed attempt leaves the
    // previous run's output in place.
    if (program.isEmpty() || !runner_->start(program, &error)) {
        runStatus_->setText(error);
        return;
    }
    output_->clear();
    runButton_->setText(tr("Stop program"));
    runStatus_->setText(tr("Program running..."));
}

void HostWindow::programEnded(const ProgramRunner::Result& result)
{
    runButton_->setText(tr("Run program"));
    runStatus_->setText(result.summary);
}

// Searches the container's descendants for the view's widget by object name; returns nullptr when
// the view built none with that name.
QWidget* HostWindow::panel() const { return panelContainer_->findChild<QWidget*>(QStringLiteral("KivoAgvWidget")); }

} // namespace demohost
