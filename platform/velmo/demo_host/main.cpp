// kivo_agv_host: a stand-in for the robot-arm programming host that loads the
// kivo_agv plug-in by its file and shows its installation panel and program
// nodes.
//   kivo_agv_host [--address A] [--bundle FILE] [--runner FILE] [--scripted-session FOLDER]
// The window keeps its installation in kivo_agv_host_installation.json in
// KIVO_AGV_CONFIG_DIR. --scripted-session plays a scripted session without a
// display on a new installation it does not keep, and saves screenshots in
// FOLDER; the exit status says whether every step passed.
#include "headless_session.h"
#include "host_window.h"

#include <velmo_test_host/sanitizer_defaults.h>

#include <QApplication>
#include <QDir>
#include <QHostAddress>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QTimer>

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace {

int usage(const char* why)
{
    std::fprintf(stderr,
                 "kivo_agv_host: %s\n"
                 "usage: kivo_agv_host [--address A] [--bundle FILE] [--runner FILE] [--scripted-session FOLDER]\n",
                 why);
    return 2;
}

// Once the window has closed, the host ends within this, whatever the
// vehicle does: tearing the plug-in down waits for exchanges and connects
// under way, which a silent vehicle or an address that drops packets holds
// for the clients' whole time limit. The installation is written by then.
constexpr std::chrono::milliseconds kTeardownLimit{700};

class TeardownLimit {
public:
    explicit TeardownLimit(int status)
        : thread_([this, status] {
            std::unique_lock<std::mutex> lock(mutex_);
            if (!done_.wait_for(lock, kTeardownLimit, [this] { return finished_; })) {
                std::fprintf(stderr, "kivo_agv_host: the plug-in did not end in time; leaving without it\n");
                std::_Exit(status);
            }
        })
    {}
    ~TeardownLimit()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            finished_ = true;
        }
        done_.notify_all();
        thread_.join();
    }
    TeardownLimit(const TeardownLimit&) = delete;
    TeardownLimit& operator=(const TeardownLimit&) = delete;

private:
    std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false;
    std::thread thread_; // last: started once the rest is in place
};

// SIGTERM and SIGINT close the window as its close button does, so that the
// installation is kept and the host ends as promptly.
int g_closeSignal[2] = {-1, -1};

void onCloseSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_closeSignal[1], &byte, 1);
}

void closeOnSignal(QWidget& window)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_closeSignal) != 0) return;
    auto* notifier = new QSocketNotifier(g_closeSignal[0], QSocketNotifier::Read, &window);
    QObject::connect(notifier, &QSocketNotifier::activated, &window, [&window] {
        char byte = 0;
        [[maybe_unused]] const ssize_t got = ::read(g_closeSignal[0], &byte, 1);
        window.close();
    });
    struct sigaction action {};
    action.sa_handler = onCloseSignal;
    ::sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

} // namespace

int main(int argc, char** argv)
{
    // The session needs no display. (Its option is not "--session": Qt takes
    // that one for the desktop's session manager.)
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--scripted-session") == 0) ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);

    const QString here = QCoreApplication::applicationDirPath();
    demohost::HostOptions options{QDir(here).filePath(QStringLiteral("../lib/libkivo_agv.so")),
                                  QDir(here).filePath(QStringLiteral("kivo_run_script")), QString(), QString()};
    QString session;
    const QStringList arguments = QCoreApplication::arguments();
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& flag = arguments[i];
        if (i + 1 >= arguments.size()) return usage("an option without its value");
        const QString value = arguments[++i];
        if (flag == QStringLiteral("--address")) {
            if (QHostAddress(value).protocol() != QAbstractSocket::IPv4Protocol)
                return usage("--address needs an IPv4 address");
            options.address = value;
        } else if (flag == QStringLiteral("--bundle")) {
            options.bundle = value;
        } else if (flag == QStringLiteral("--runner")) {
            options.runner = value;
        } else if (flag == QStringLiteral("--scripted-session")) {
            session = value;
        } else {
            return usage("unknown option");
        }
    }

    // A scripted session starts from the same installation each time and
    // leaves the operator's as it was.
    if (session.isEmpty()) options.installationFile = demohost::installationFilePath();

    std::unique_ptr<demohost::HostWindow> window;
    try {
        window = std::make_unique<demohost::HostWindow>(options);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kivo_agv_host: cannot load the plug-in %s: %s\n",
                     options.bundle.toLocal8Bit().constData(), e.what());
        if (session.isEmpty())
            QMessageBox::critical(nullptr, QStringLiteral("kivo_agv host"),
                                  QStringLiteral("Cannot load the plug-in %1:\n%2").arg(options.bundle, e.what()));
        return 1;
    }

    if (!session.isEmpty()) {
        demohost::HeadlessSession player(*window, session);
        QTimer::singleShot(0, &app, [&] { app.exit(player.run()); });
        const int status = app.exec();
        const TeardownLimit limit(status);
        window.reset();
        return status;
    }
    if (!window->bridgeServing())
        std::fprintf(stderr, "kivo_agv_host: %s\n", window->bridgeProblem().toLocal8Bit().constData());
    closeOnSignal(*window);
    // Armed as the window goes, before the application's own end runs the
    // plug-in's handlers, which wait for the reconnect thread's connect.
    std::optional<TeardownLimit> limit;
    QObject::connect(&app, &QGuiApplication::lastWindowClosed, [&limit] {
        if (!limit) limit.emplace(0);
    });
    window->show();
    const int status = app.exec();
    if (!limit) limit.emplace(status);
    window.reset();
    return status;
}
