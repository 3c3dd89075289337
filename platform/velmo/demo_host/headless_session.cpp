/*
 * Plays an operator's session against the host window with no user present: connect, map, jog,
 * program and obstacle run in that order and stop at the first failure. Each step waits on the GUI
 * by polling with waitUntil, which keeps Qt's event loop turning. After each step, pass or fail,
 * screenshots saves every enabled panel tab, the map view and the program page under a numbered
 * prefix. mapDownload records the map's centre, which later screenshots scroll back to. run
 * returns 0 only when every step passes.
 */
#include "headless_session.h"

#include "host_window.h"
#include "image_check.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpression>
#include <QSlider>
#include <QTabWidget>
#include <QThread>

#include <cmath>
#include <cstdio>

namespace demohost {

using namespace std::chrono_literals;

namespace {

// Enough of the map view drawn to show walls, stations and paths.
constexpr double kMapShare = 0.01;
// The scan around the vehicle covers far more than this at every zoom the
// session uses.
constexpr double kLaserShare = 0.002;
// The Safe Detect node of the program sets this slow distance (metres).
constexpr double kSlowDistance = 1.6;
// Steps of the map's zoom slider the operator takes to look at the person.
constexpr int kZoomIn = 12;

// Flushed at once so progress shows up even when stdout is piped.
void say(const QString& line)
{
    std::fprintf(stdout, "session: %s\n", line.toLocal8Bit().constData());
    std::fflush(stdout);
}

// A press or release of the left button in the middle of `button`, as a mouse gives it.
void mouse(QWidget* button, QEvent::Type type)
{
    // Widget-local centre; the global position comes from mapToGlobal. The press event reports the
    // left button held and the release reports none, as a real mouse does.
    const QPointF centre(button->width() / 2.0, button->height() / 2.0);
    QMouseEvent event(type, centre, button->mapToGlobal(centre.toPoint()), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(button, &event);
}

} // namespace

HeadlessSession::HeadlessSession(HostWindow& window, QString folder)
    : window_(window)
    , folder_(std::move(folder))
{}

// Tests done before each check of the clock, so a condition that is already true returns true even
// with a zero limit. Between checks it handles events for up to 20 ms and sleeps 5 ms. Called with
// a condition that is never true, it simply lets the GUI run for the given time.
bool HeadlessSession::waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > limit.count()) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

template <class T>
T* HeadlessSession::inPanel(const char* name) const
{
    QWidget* panel = window_.panel();
    // Searches by object name through every level below the panel; gives null when there is no
    // panel yet.
    return panel ? panel->findChild<T*>(QString::fromLatin1(name)) : nullptr;
}

QString HeadlessSession::panelText(const char* label) const
{
    const QLabel* found = inPanel<QLabel>(label);
    return found ? found->text() : QString();
}

int HeadlessSession::run()
{
    if (!QDir().mkpath(folder_)) {
        say(QStringLiteral("cannot create the folder %1").arg(folder_));
        return 1;
    }
    // The screenshots show the window at its size on a desktop, whatever
    // the size of the offscreen platform's screen.
    window_.setWindowState(Qt::WindowNoState);
    window_.resize(kPreferredWindowSize);
    window_.show();
    // The && short-circuits: the first failing step ends the session, though its screenshots are
    // still saved.
    const bool passed = step(QStringLiteral("connect"), [this](QString* why) { return connect(why); }) &&
                        step(QStringLiteral("map"), [this](QString* why) { return mapDownload(why); }) &&
                        step(QStringLiteral("jog"), [this](QString* why) { return jog(why); }) &&
                        step(QStringLiteral("program"), [this](QString* why) { return runProgram(why); }) &&
                        step(QStringLiteral("obstacle"), [this](QString* why) { return obstacle(why); });
    if (!passed) return 1;
    say(QStringLiteral("every step passed; screenshots in %1").arg(QDir(folder_).absolutePath()));
    return 0;
}

bool HeadlessSession::step(const QString& name, const std::function<bool(QString* why)>& body)
{
    // Raised before the body runs, so the step's messages and screenshot prefix share one number,
    // starting at 1.
    ++stepNumber_;
    QElapsedTimer clock;
    clock.start();
    QString why;
    const bool ok = body(&why);
    // Taken whether the step passed or not.
    screenshots(name);
    if (!ok) {
        std::fprintf(stderr, "session: step %d (%s) failed: %s\n", stepNumber_, name.toLocal8Bit().constData(),
                     why.toLocal8Bit().constData());
        return false;
    }
    // The time shown includes the screenshots, since the clock is read after them.
    say(QStringLiteral("step %1 (%2) passed in %3 s")
            .arg(stepNumber_)
            .arg(name)
            .arg(clock.elapsed() / 1000.0, 0, 'f', 1));
    return true;
}

bool HeadlessSession::save(QWidget* widget, const QString& file)
{
    // Handles pending events so queued paints land before the grab; callers ignore the result.
    QApplication::processEvents();
    return widget && widget->grab().save(QDir(folder_).filePath(file));
}

void HeadlessSession::screenshots(const QString& step)
{
    // Step 3 "jog" gives the prefix "03-jog".
    const QString prefix = QStringLiteral("%1-%2").arg(stepNumber_, 2, 10, QLatin1Char('0')).arg(step);
    QTabWidget* pages = window_.pages();
    // The shown page and tab are restored at the end, so the screenshots leave the next step the
    // view it expects.
    const int shownPage = pages->currentIndex();
    pages->setCurrentWidget(window_.installationPage());
    if (auto* tabs = inPanel<QTabWidget>("tbw_agv")) {
        const int shownTab = tabs->currentIndex();
        for (int i = 0; i < tabs->count(); ++i) {
            if (!tabs->isTabEnabled(i)) continue;
            tabs->setCurrentIndex(i);
            scrollToMap();
            // "&Robot Map" becomes "robot map" and then "robot-map", giving for example
            // "03-jog-panel-2-robot-map.png".
            const QString name = tabs->tabText(i)
                                     .toLower()
                                     .remove(QLatin1Char('&'))
                                     .replace(QRegularExpression(QStringLiteral("[^a-z0-9]+")), QStringLiteral("-"));
            save(window_.panel(), QStringLiteral("%1-panel-%2-%3.png").arg(prefix).arg(i).arg(name));
        }
        if (auto* map = inPanel<QWidget>("wd_robot_map")) {
            tabs->setCurrentWidget(map);
            scrollToMap();
            // The first graphics view found in the panel, the same view that mapDownload waits on.
            save(window_.panel()->findChild<QGraphicsView*>(), prefix + QStringLiteral("-map.png"));
        }
        tabs->setCurrentIndex(shownTab);
    }
    pages->setCurrentWidget(window_.programPage());
    save(window_.programPage(), prefix + QStringLiteral("-program.png"));
    pages->setCurrentIndex(shownPage);
}

void HeadlessSession::scrollToMap()
{
    // The scan's reach grows the scene, and Qt then scrolls the view off the
    // map: the operator scrolls back to it.
    QWidget* panel = window_.panel();
    auto* view = panel ? panel->findChild<QGraphicsView*>() : nullptr;
    // Does nothing until mapDownload has set mapCentre_, so screenshots before then keep Qt's own
    // scroll position.
    if (view && mapCentre_) view->centerOn(*mapCentre_);
}

bool HeadlessSession::connect(QString* why)
{
    if (!window_.bridgeServing()) {
        *why = window_.bridgeProblem();
        return false;
    }
    const auto* button = inPanel<QPushButton>("pbn_connect");
    if (!button) {
        *why = QStringLiteral("the installation view built no operator panel");
        return false;
    }
    // This step presses nothing: it only waits for the panel to connect, as seen by the button
    // text turning to "Disconnect".
    if (!waitUntil([button] { return button->text() == QStringLiteral("Disconnect"); }, 45s)) {
        *why = QStringLiteral("the panel did not connect to the vehicle within 45 s (the connect button shows \"%1\"); "
                              "is the simulator running at the address given?")
                   .arg(button->text());
        return false;
    }
    return true;
}

bool HeadlessSession::mapDownload(QString* why)
{
    window_.pages()->setCurrentWidget(window_.installationPage());
    auto* tabs = inPanel<QTabWidget>("tbw_agv");
    auto* page = inPanel<QWidget>("wd_robot_map");
    if (!tabs || !page) {
        *why = QStringLiteral("the panel has no map page");
        return false;
    }
    tabs->setCurrentWidget(page);
    // The map canvas makes its view when it draws the downloaded map.
    QGraphicsView* view = nullptr;
    double share = 0;
    const bool drawn = waitUntil(
        [&] {
            view = window_.panel()->findChild<QGraphicsView*>();
            // At least 10 scene items are required before the more costly grab; the map counts as
            // drawn once 1% of the view's pixels are foreground.
            if (!view || !view->scene() || view->scene()->items().size() < 10) return false;
            share = foregroundShare(view->grab().toImage());
            return share >= kMapShare;
        },
        45s);
    if (!drawn) {
        *why = QStringLiteral("no map drawn within 45 s (%1 items, %2% of the view drawn)")
                   .arg(view && view->scene() ? view->scene()->items().size() : 0)
                   .arg(share * 100, 0, 'f', 2);
        return false;
    }
    // Kept in scene coordinates, so it still points at the map after the scan enlarges the scene.
    mapCentre_ = view->mapToScene(view->viewport()->rect().center());
    // The laser polling starts once the map is drawn; its scan shows on the
    // view, whether it came before this point or after.
    if (!waitUntil([&] { return laserShare(view->grab().toImage()) >= kLaserShare; }, 15s)) {
        *why = QStringLiteral("no laser scan drawn on the map within 15 s");
        return false;
    }
    return true;
}

bool HeadlessSession::jog(QString* why)
{
    auto* forward = inPanel<QPushButton>("pbn_move_forward");
    if (!forward || !forward->isEnabled()) {
        *why = QStringLiteral("the forward jog button is missing or disabled");
        return false;
    }
    // Labels that do not parse read as 0.
    const double x0 = panelText("lbl_x").toDouble(), y0 = panelText("lbl_y").toDouble();
    const auto moved = [&] {
        return std::hypot(panelText("lbl_x").toDouble() - x0, panelText("lbl_y").toDouble() - y0);
    };
    // The operator holds the button for two seconds.
    mouse(forward, QEvent::MouseButtonPress);
    // A fixed two-second wait with events running while the button is held.
    waitUntil([] { return false; }, 2s);
    mouse(forward, QEvent::MouseButtonRelease);
    // Passes on a straight-line move of at least 0.05 in the labels' units: from (1.00, 2.00) to
    // (1.03, 2.04) is 0.05.
    if (!waitUntil([&] { return moved() >= 0.05; }, 15s)) {
        *why = QStringLiteral("the vehicle did not move on the forward jog (at %1, %2, was at %3, %4)")
                   .arg(panelText("lbl_x"), panelText("lbl_y"))
                   .arg(x0)
                   .arg(y0);
        return false;
    }
    return true;
}

bool HeadlessSession::runProgram(QString* why)
{
    window_.pages()->setCurrentWidget(window_.programPage());
    window_.showProgramNode(1);
    window_.runOrStopProgram();
    ProgramRunner& runner = window_.runner();
    if (!runner.running()) {
        const auto* status = window_.programPage()->findChild<QLabel*>(QStringLiteral("lbl_run_status"));
        *why = QStringLiteral("the program did not start: %1").arg(status ? status->text() : QString());
        return false;
    }
    // On timeout the program is stopped, then up to 10 s more is allowed for it to stop; the
    // output file is written in either case before the result is judged.
    const bool ended = waitUntil([&] { return !runner.running(); }, 240s);
    if (!ended) runner.stop();
    waitUntil([&] { return !runner.running(); }, 10s);
    QFile out(QDir(folder_).filePath(QStringLiteral("program-output.txt")));
    // Rewritten each run, so it holds only this session's output.
    if (out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        out.write(
            (runner.output() + QStringLiteral("\n") + runner.lastResult().summary + QStringLiteral("\n")).toUtf8());
    if (!ended) {
        *why = QStringLiteral("the program did not end within 240 s");
        return false;
    }
    if (!runner.lastResult().completed) {
        *why = runner.lastResult().summary + QStringLiteral("\n") + runner.output().right(2000);
        return false;
    }
    return true;
}

bool HeadlessSession::obstacle(QString* why)
{
    window_.pages()->setCurrentWidget(window_.installationPage());
    if (auto* tabs = inPanel<QTabWidget>("tbw_agv")) tabs->setCurrentWidget(inPanel<QWidget>("wd_robot_map"));
    const auto nearest = [this] {
        bool ok = false;
        const double metres = panelText("lbl_min_laser_distance").toDouble(&ok);
        // An unreadable label counts as 1000 m, so the wait goes on rather than passing on a 0.
        return ok ? metres : 1000.0;
    };
    if (!waitUntil([&] { return nearest() < kSlowDistance; }, 120s)) {
        *why = QStringLiteral("nothing off the map came within %1 m of the vehicle in 120 s (nearest %2 m); the "
                              "simulator's person walks the middle aisle unless it runs with --no-person")
                   .arg(kSlowDistance)
                   .arg(nearest());
        return false;
    }
    // The operator zooms in on the vehicle, in the middle of the map, to see
    // the ring at the person; one more map refresh places it there.
    if (auto* view = window_.panel()->findChild<QGraphicsView*>()) {
        for (QSlider* slider : view->parentWidget()->findChildren<QSlider*>())
            if (slider->orientation() == Qt::Vertical) slider->setValue(slider->value() + kZoomIn);
    }
    // Gives the map time to refresh before the step's screenshots are taken.
    waitUntil([] { return false; }, 700ms);
    return true;
}

} // namespace demohost
