// The host window with the real bundle, as an operator meets it: settings
// kept from one start to the next, a window that fits a small screen, and a
// jog that turns the vehicle on the map the way its button shows.
#include "host_window.h"
#include "installation_file.h"

#include <bridge_port_lock.h>
#include <debug_capture.h>
#include <gui_wait.h>
#include <vehicle_client/vehicle_api.h>
#include <vehicle_sim/simulator.h>
#include <velmo_test_host/entry_keyboard.h>
#include <view_prefs/user_settings.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSlider>
#include <QTabWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>

namespace {

using namespace std::chrono_literals;
using demohost::HostWindow;

constexpr double kPi = 3.141592653589793;

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A press or release of the left button in the middle of `widget`, as a mouse gives it.
void mouse(QWidget* widget, QEvent::Type type)
{
    const QPointF centre(widget->width() / 2.0, widget->height() / 2.0);
    QMouseEvent event(type, centre, widget->mapToGlobal(centre.toPoint()), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

void key(QWidget* widget, int code, const QString& text = QString())
{
    QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, text);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier, text);
    QApplication::sendEvent(widget, &release);
}

// The operator taps the field and enters `number` on the keypad the host
// shows, which starts from the field's text.
void enter(QLineEdit* field, const QString& number)
{
    const auto shown = [field] {
        auto* entry = field->window()->findChild<QDialog*>(QStringLiteral("entry_keyboard"));
        return entry && entry->isVisible() ? entry : nullptr;
    };
    mouse(field, QEvent::MouseButtonPress);
    mouse(field, QEvent::MouseButtonRelease);
    ASSERT_TRUE(processEventsUntil([&] { return shown() != nullptr; }));
    QDialog* entry = shown();
    EXPECT_EQ(entry->findChild<QLineEdit*>(QStringLiteral("le_entry"))->text(), field->text());
    for (const QChar c : number) entry->findChild<QPushButton*>(testhost::keypadKeyName(c))->click();
    entry->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    ASSERT_TRUE(processEventsUntil([&] { return shown() == nullptr; }));
}

// The turn, in degrees anticlockwise on screen, that best carries the disc of
// `radius` pixels around `from` in `before` onto the disc around `to` in `after`.
double turnOnScreen(const QImage& before, QPointF from, const QImage& after, QPointF to, double radius)
{
    const QImage a = before.convertToFormat(QImage::Format_RGB32);
    const QImage b = after.convertToFormat(QImage::Format_RGB32);
    const auto at = [](const QImage& image, double x, double y) -> QRgb {
        const int px = static_cast<int>(std::lround(x)), py = static_cast<int>(std::lround(y));
        if (px < 0 || py < 0 || px >= image.width() || py >= image.height()) return qRgb(0, 0, 0);
        return reinterpret_cast<const QRgb*>(image.constScanLine(py))[px];
    };
    const int r = static_cast<int>(radius);
    double best = 0, bestError = std::numeric_limits<double>::infinity();
    for (int degrees = -180; degrees < 180; ++degrees) {
        const double c = std::cos(degrees * kPi / 180), s = std::sin(degrees * kPi / 180);
        double error = 0;
        for (int y = -r; y <= r; ++y) {
            for (int x = -r; x <= r; ++x) {
                if (std::hypot(x, y) > radius) continue;
                // Screen y points down: turning (x, y) anticlockwise by the
                // angle gives (x c + y s, -x s + y c); this is the way back.
                const QRgb p = at(b, to.x() + x, to.y() + y);
                const QRgb q = at(a, from.x() + x * c - y * s, from.y() + x * s + y * c);
                const int dr = qRed(p) - qRed(q), dg = qGreen(p) - qGreen(q), db = qBlue(p) - qBlue(q);
                error += dr * dr + dg * dg + db * db;
            }
        }
        if (error < bestError) bestError = error, best = degrees;
    }
    return best;
}

// The host window started on the test's folder for its installation, beside
// the simulated vehicle on the test's own loopback address.
class HostWindowTest : public ::testing::Test {
protected:
    std::unique_ptr<HostWindow> start(const QString& vehicleAddress)
    {
        auto window = std::make_unique<HostWindow>(demohost::HostOptions{
            QStringLiteral(KIVO_AGV_BUNDLE), QStringLiteral(KIVO_RUN_SCRIPT), vehicleAddress, path});
        window->show();
        return window;
    }

    template <class T>
    static T* inPanel(const HostWindow& window, const char* name)
    {
        QWidget* panel = window.panel();
        return panel ? panel->findChild<T*>(QString::fromLatin1(name)) : nullptr;
    }
    static QString text(const HostWindow& window, const char* field)
    {
        const auto* edit = inPanel<QLineEdit>(window, field);
        return edit ? edit->text() : QStringLiteral("(no %1)").arg(QString::fromLatin1(field));
    }
    static bool connected(const HostWindow& window)
    {
        return processEventsUntil(
            [&] {
                const auto* button = inPanel<QPushButton>(window, "pbn_connect");
                return button && button->text() == QStringLiteral("Disconnect");
            },
            20s);
    }
    static QString nodeTitle(const HostWindow& window, int row)
    {
        const auto* list = window.programPage()->findChild<QListWidget*>();
        return list && list->item(row) ? list->item(row)->text() : QString();
    }

    const BridgePortLock port;
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("kivo_agv_host_installation.json"));
    // Ten times as fast as the clock, with nobody walking about.
    sim::Simulator vehicle{{"", 10.0, {1, false, 500}}};
    const QString address = QString::fromStdString(vehicle.address());
};

TEST_F(HostWindowTest, SafetyDistancesAndTheMoveToStationComeBackAfterARestart)
{
    {
        std::unique_ptr<HostWindow> window = start(address);
        ASSERT_TRUE(connected(*window));
        inPanel<QTabWidget>(*window, "tbw_agv")->setCurrentIndex(4);
        auto* stop = inPanel<QLineEdit>(*window, "le_stop_dist");
        // Typed at the field, nothing arrives: the keypad is the way in.
        stop->setFocus(Qt::TabFocusReason);
        key(stop, Qt::Key_9, QStringLiteral("9"));
        EXPECT_EQ(stop->text(), QStringLiteral("1.50"));
        enter(stop, QStringLiteral("0.9"));
        // Kept within half a second of the change, not only at close: a host
        // that is killed keeps it too. The bound is five times that, and half
        // of a keeping every 5 s.
        EXPECT_TRUE(processEventsUntil([&] { return contents(path).contains("\"stop_dist\": 0.9"); }, 2500ms))
            << contents(path).toStdString();
        enter(inPanel<QLineEdit>(*window, "le_slow_dist"), QStringLiteral("2.2"));

        // The Move To node lists the stations of the vehicle's map.
        window->pages()->setCurrentWidget(window->programPage());
        window->showProgramNode(1);
        auto* stations = window->programPage()->findChild<QComboBox*>(QStringLiteral("cmb_advanced_point"));
        ASSERT_TRUE(stations);
        ASSERT_TRUE(processEventsUntil([&] { return stations->findText(QStringLiteral("LM3")) >= 0; }));
        ASSERT_TRUE(stations->isEnabled());
        stations->setCurrentIndex(stations->findText(QStringLiteral("LM3")));
        EXPECT_TRUE(processEventsUntil([&] { return nodeTitle(*window, 1).contains(QStringLiteral("Move To: LM3")); }));
        EXPECT_TRUE(window->close());
    }

    // Without an address given, the stored one is used.
    std::unique_ptr<HostWindow> window = start(QString());
    EXPECT_EQ(text(*window, "le_stop_dist"), QStringLiteral("0.90"));
    EXPECT_EQ(text(*window, "le_slow_dist"), QStringLiteral("2.20"));
    EXPECT_EQ(text(*window, "le_ip"), address);
    EXPECT_TRUE(processEventsUntil([&] { return nodeTitle(*window, 1).contains(QStringLiteral("Move To: LM3")); }))
        << nodeTitle(*window, 1).toStdString();
    // The node's form lists the stations when it opens on a connected panel.
    ASSERT_TRUE(connected(*window));
    window->pages()->setCurrentWidget(window->programPage());
    window->showProgramNode(1);
    const auto* stations = window->programPage()->findChild<QComboBox*>(QStringLiteral("cmb_advanced_point"));
    EXPECT_TRUE(processEventsUntil([&] { return stations->currentText() == QStringLiteral("LM3"); }))
        << stations->currentText().toStdString();
}

TEST_F(HostWindowTest, AStoredInstallationIsLoadedAsItIsAndAnAddressGivenWins)
{
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"({"version": 1,
                       "installation": {"ip_address": "127.0.0.1", "auto_reconnect": "false", "slow_dist": 3},
                       "program": [{"move_to_command": true, "advanced_point": "LM2", "direction": "forward",
                                    "program_node_is_defined": true}]})");
    }
    std::unique_ptr<HostWindow> window = start(address);
    EXPECT_EQ(text(*window, "le_ip"), address);
    EXPECT_EQ(text(*window, "le_slow_dist"), QStringLiteral("3.00"));
    EXPECT_EQ(text(*window, "le_stop_dist"), QStringLiteral("1.50")); // not stored: the default
    const auto* reconnect = inPanel<QCheckBox>(*window, "chk_auto_reconnect");
    ASSERT_TRUE(reconnect);
    EXPECT_FALSE(reconnect->isChecked());
    EXPECT_EQ(window->programPage()->findChild<QListWidget*>()->count(), 1);
    EXPECT_EQ(nodeTitle(*window, 0), QStringLiteral("1  Kivoagv  Move To: LM2 forward"));
    window->close();

    // A loaded node writes no defaults: only the address given changed.
    const demohost::ParsedInstallation kept = demohost::fromJson(contents(path));
    ASSERT_TRUE(kept.stored) << kept.problem.toStdString();
    const demohost::NodeValues expected = {
        {"ip_address", address.toStdString()}, {"auto_reconnect", std::string("false")}, {"slow_dist", 3.0}};
    EXPECT_TRUE(kept.stored->installation == expected) << contents(path).toStdString();
}

// A Move To whose stored limit its form does not offer is not defined: the
// program list says so and the program does not run. A new program's nodes
// are all defined.
TEST_F(HostWindowTest, ANodeWithALimitItsFormDoesNotOfferIsNotDefinedAndDoesNotRun)
{
    {
        std::unique_ptr<HostWindow> window = start(address);
        ASSERT_EQ(window->programPage()->findChild<QListWidget*>()->count(), 2);
        for (int row = 0; row < 2; ++row)
            EXPECT_FALSE(nodeTitle(*window, row).contains(QStringLiteral("not defined"))) << row;
        window->close();
    }
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(R"({"version": 1, "installation": {},
                       "program": [{"move_to_command": true, "advanced_point": "LM2", "speed": "1.5",
                                    "program_node_is_defined": true}]})");
    }
    std::unique_ptr<HostWindow> window = start(address);
    EXPECT_EQ(nodeTitle(*window, 0), QStringLiteral("1  Kivoagv  Move To: LM2   (not defined)"));
    auto* run = window->programPage()->findChild<QPushButton*>(QStringLiteral("pbn_run_program"));
    auto* status = window->programPage()->findChild<QLabel*>(QStringLiteral("lbl_run_status"));
    ASSERT_TRUE(run && status);
    ASSERT_TRUE(run->isEnabled()) << status->text().toStdString();
    run->click();
    EXPECT_TRUE(status->text().startsWith(QStringLiteral("Node 1 is not defined"))) << status->text().toStdString();
    EXPECT_EQ(run->text(), QStringLiteral("Run program"));
    window->close();
}

TEST_F(HostWindowTest, AMalformedInstallationFileGivesANewInstallationAndIsKeptAside)
{
    const QByteArray malformed = R"({"version": 1, "installation": {"stop_dist": 0.9)";
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(malformed);
    }
    DebugCapture log;
    std::unique_ptr<HostWindow> window = start(address);

    const QStringList aside = QDir(folder.path()).entryList({QStringLiteral("*.malformed-*")});
    ASSERT_EQ(aside.size(), 1);
    const QString keptAs = folder.filePath(aside.front());
    EXPECT_EQ(contents(keptAs), malformed);
    const std::vector<std::string> lines = log.lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
        const QString l = QString::fromStdString(line);
        return l.contains(path + QStringLiteral(" is malformed")) && l.contains(QStringLiteral("a new installation")) &&
               l.contains(keptAs);
    }));

    // A new installation: the node's defaults, kept in the file's place.
    EXPECT_EQ(text(*window, "le_stop_dist"), QStringLiteral("1.50"));
    const demohost::ParsedInstallation kept = demohost::fromJson(contents(path));
    ASSERT_TRUE(kept.stored) << kept.problem.toStdString();
    EXPECT_TRUE(kept.stored->installation.at("stop_dist") == testhost::Value(1.5));
    EXPECT_EQ(kept.stored->program.size(), 2u);
}

TEST_F(HostWindowTest, OpensWithinTheScreenAndScrollsWhatDoesNotFit)
{
    std::unique_ptr<HostWindow> window = start(address);
    QApplication::processEvents();
    // The offscreen screen is 800 x 600, smaller than 1024 x 768.
    const QRect available = window->screen()->availableGeometry();
    ASSERT_LE(available.height(), 768);
    EXPECT_TRUE(available.contains(window->frameGeometry()))
        << window->frameGeometry().width() << " x " << window->frameGeometry().height();

    for (QScrollArea* page : {window->installationPage(), window->programPage()}) {
        SCOPED_TRACE(page == window->installationPage() ? "installation page" : "program page");
        window->pages()->setCurrentWidget(page);
        QApplication::processEvents();
        // Nothing is squeezed below what it needs; what does not fit scrolls.
        const QWidget* content = page->widget();
        EXPECT_GE(content->width(), content->minimumSizeHint().width());
        EXPECT_GE(content->height(), content->minimumSizeHint().height());
        const int hidden = content->height() - page->viewport()->height();
        EXPECT_EQ(page->verticalScrollBar()->isVisible(), hidden > 0);
        EXPECT_EQ(page->verticalScrollBar()->maximum(), std::max(hidden, 0));
        const int hiddenWidth = content->width() - page->viewport()->width();
        EXPECT_EQ(page->horizontalScrollBar()->maximum(), std::max(hiddenWidth, 0));
    }
    // The panel is taller than this screen: it needs its scroll bar.
    EXPECT_GT(window->installationPage()->verticalScrollBar()->maximum(), 0);
}

TEST_F(HostWindowTest, TheClockwiseButtonTurnsTheVehicleClockwiseOnTheMap)
{
    std::unique_ptr<HostWindow> window = start(address);
    ASSERT_TRUE(connected(*window));
    auto* tabs = inPanel<QTabWidget>(*window, "tbw_agv");
    ASSERT_TRUE(tabs);
    tabs->setCurrentWidget(inPanel<QWidget>(*window, "wd_robot_map"));
    QGraphicsView* view = nullptr;
    ASSERT_TRUE(processEventsUntil(
        [&] {
            view = window->panel()->findChild<QGraphicsView*>();
            if (!view || !view->scene()) return false;
            // The warehouse's nine stations drawn (stations stand at z 2).
            const auto items = view->scene()->items();
            return std::count_if(items.begin(), items.end(), [](const QGraphicsItem* i) { return i->zValue() == 2; }) >=
                   9;
        },
        30s));

    // The operator zooms in to see the marker better.
    for (QSlider* slider : view->parentWidget()->findChildren<QSlider*>())
        if (slider->orientation() == Qt::Vertical) slider->setValue(slider->value() + 30);

    // Clear of stations, paths and walls, facing along the map's x axis.
    const sim::VehicleModel::Pose start{3.5, 4.5, 0};
    vehicle.withModel([&](sim::VehicleModel& m) { m.setPose(start); });
    const double scale = Settings::getScaleDistance();
    const QPointF at = QPointF(start.x, start.y) * scale;
    // The map shows the vehicle's marker at a pose once an item sits there, turned as it.
    const auto shows = [&](double heading) {
        const double degrees = heading * 180 / kPi;
        const auto items = view->scene()->items();
        return std::any_of(items.begin(), items.end(), [&](const QGraphicsItem* item) {
            return QLineF(item->pos(), at).length() < 0.5 &&
                   std::abs(std::remainder(item->rotation() - degrees, 360)) < 0.5;
        });
    };
    const auto grab = [&](QPointF* centre) {
        view->centerOn(at);
        QApplication::processEvents();
        *centre = QPointF(view->mapFromScene(at));
        return view->viewport()->grab().toImage();
    };
    ASSERT_TRUE(processEventsUntil([&] { return shows(start.angle); }));
    QPointF from;
    const QImage before = grab(&from);

    auto* clockwise = inPanel<QPushButton>(*window, "pbn_rotate_clockwise");
    ASSERT_TRUE(clockwise && clockwise->isEnabled());
    const auto heading = [&] { return vehicle.withModel([](sim::VehicleModel& m) { return m.pose().angle; }); };
    mouse(clockwise, QEvent::MouseButtonPress);
    const bool turned = processEventsUntil([&] { return std::abs(heading()) > 0.5; });
    mouse(clockwise, QEvent::MouseButtonRelease);
    ASSERT_TRUE(turned);
    // Stopped, and the map caught up.
    const auto stopped = [&] {
        return vehicle.withModel([](sim::VehicleModel& m) {
            return m.answer(vehicle_api::status::kSpeed, nlohmann::json::object())["w"];
        }) == 0.0;
    };
    ASSERT_TRUE(processEventsUntil([&] { return stopped() && shows(heading()); }));
    const double end = heading();
    EXPECT_LT(end, start.angle - 0.5) << "a positive angular speed decreases the heading";

    QPointF to;
    const QImage after = grab(&to);
    const double radius = 0.45 * QLineF(view->mapFromScene(at), view->mapFromScene(at + QPointF(scale, 0))).length();
    const double seen = turnOnScreen(before, from, after, to, radius);
    EXPECT_NEAR(seen, (end - start.angle) * 180 / kPi, 3.0) << "the marker turned by " << seen << " degrees on screen";
    EXPECT_LT(seen, -25.0) << "clockwise on screen";
}

} // namespace
