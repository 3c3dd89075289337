/*
 * Shared setup for the panel tests. It gives them direct reach into the panel's timers, holders
 * and flags, a loop that runs GUI events until a condition holds, and a fixture that builds a
 * panel against its own bridge and test host. For each test, the settings directory variable
 * points at a fresh temporary directory and is put back afterwards. A test calls makePanel before
 * ui or any Access call, since those dereference the panel.
 */
#pragma once

#include "panel/kivoagvwidget.h"
#include "ui_kivoagvwidget.h"

#include <debug_capture.h>
#include <gui_wait.h>
#include <velmo_test_host/host.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTimer>
#include <QTranslator>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// What the tests see of the panel beyond its widgets.
struct KivoAgvWidgetTestAccess {
    static Ui_KivoAgvWidget& ui(KivoAgvWidget& panel) { return *panel.panelUi; }
    static QTimer* dataTimer(KivoAgvWidget& panel) { return panel.dataTimer; }
    static QTimer* mapTimer(KivoAgvWidget& panel) { return panel.mapTimer; }
    static QTimer* relocTimer(KivoAgvWidget& panel) { return panel.relocTimer; }
    static MapDrawerForm* mapCanvas(KivoAgvWidget& panel) { return panel.mapCanvas; }
    static QTranslator* translator(KivoAgvWidget& panel) { return panel.langTranslator; }
    static void setRelocWatch(KivoAgvWidget& panel, bool on) { panel.relocWatch = on; }
    static void setLaserWanted(KivoAgvWidget& panel, bool on) { panel.laserWanted = on; }
    // Returns a copy of the holder, so a test sees its state at the time of the call and not later
    // updates.
    static RobotStatusInfo info(KivoAgvWidget& panel) { return panel.infoHolder; }
    static RobotStatusLaser laser(KivoAgvWidget& panel) { return panel.laserHolder; }
    static bool mapRefreshPending(KivoAgvWidget& panel) { return panel.mapRefreshPending; }
    static bool mapReady(KivoAgvWidget& panel) { return panel.mapReady; }
    static bool laserWanted(KivoAgvWidget& panel) { return panel.laserWanted; }
    static bool relocWatch(KivoAgvWidget& panel) { return panel.relocWatch; }
    static AgvMapDataType map(KivoAgvWidget& panel) { return panel.mapHolder; }
    // Returns a reference into the panel, which is valid only while that panel lives.
    static const std::vector<std::vector<int>>& grid(KivoAgvWidget& panel) { return panel.mapGrid; }
    static RobotPushData push(KivoAgvWidget& panel) { return panel.pushHolder; }
    static QStringList& historyLog(KivoAgvWidget& panel) { return panel.historyLog; }
    static const QStringList& currentLog(KivoAgvWidget& panel) { return panel.currentLog; }
    static double minObstacleDist(KivoAgvWidget& panel) { return panel.minObstacleDist; }
    static QPointF nearestObstacle(KivoAgvWidget& panel) { return panel.nearestObstacle; }
    static void setMinObstacleDist(KivoAgvWidget& panel, double metres) { panel.minObstacleDist = metres; }
};

namespace panel_test {

using namespace std::chrono_literals;
using Access = KivoAgvWidgetTestAccess;

// Runs the GUI thread's events until `condition` holds or the limit passes.
inline bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = 5s)
{
    return processEventsUntil(condition, limit);
}

inline bool contains(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Sets an environment variable for one scope and puts back what was there.
class ScopedVariable {
public:
    // Whether the variable was set and its old value are read before overwriting it. This lets the
    // destructor tell a variable that was unset from one set to an empty value.
    ScopedVariable(const char* name, const QByteArray& value)
        : name_(name), had_(qEnvironmentVariableIsSet(name)), previous_(qgetenv(name))
    {
        qputenv(name_, value);
    }
    ~ScopedVariable()
    {
        if (had_)
            qputenv(name_, previous_);
        else
            qunsetenv(name_);
    }
    // Copying is forbidden, so the old value is put back exactly once.
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* name_;
    bool had_;
    QByteArray previous_;
};

// A panel of its own with its bridge, host keyboards and settings directory.
class PanelTest : public ::testing::Test {
protected:
    // The panel is destroyed first, while the bridge, host and settings variable it was built with
    // still exist.
    ~PanelTest() override { panel.reset(); }

    KivoAgvWidget& makePanel()
    {
        // A second call replaces the first panel, which is destroyed after the new one is built.
        panel = std::make_unique<KivoAgvWidget>(bridge, host->getKeyboardManager());
        return *panel;
    }
    Ui_KivoAgvWidget& ui() { return Access::ui(*panel); }
    QString configFile() const { return configDir.filePath(QStringLiteral("second_local_config.json")); }

    QTemporaryDir configDir;
    // Declared after configDir, so the directory already has its path when the variable is set.
    // Members are destroyed in reverse order, so the variable is restored before the directory is
    // removed.
    ScopedVariable configVariable{"KIVO_AGV_CONFIG_DIR", configDir.path().toLocal8Bit()};
    std::shared_ptr<testhost::Host> host = testhost::Host::create();
    JsonrpcServerPtr bridge = std::make_shared<JsonrpcServer>(0);
    std::unique_ptr<KivoAgvWidget> panel;
};

} // namespace panel_test
