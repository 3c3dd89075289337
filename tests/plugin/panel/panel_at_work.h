#pragma once

#include "panel_fixture.h"

#include "fake_controller.h"

#include <map_canvas/mapdrawerform.h>

#include <vehicle_client/kivoagv_push.h>
#include <vehicle_client/testing/io_time_limit.h>
#include <vehicle_client/vehicle_api.h>

#include <nlohmann/json.hpp>

#include <QAbstractButton>
#include <QGraphicsView>
#include <QLabel>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The operator panel at work against a fake vehicle: every request the panel
// sends has an answer, the push stream is the test's to write, and the
// refreshes run when the test calls them.
namespace panel_test {

namespace type {
constexpr std::uint16_t kInfo = vehicle_api::status::kInfo;
constexpr std::uint16_t kLocation = vehicle_api::status::kLoc;
constexpr std::uint16_t kBlock = vehicle_api::status::kBlock;
constexpr std::uint16_t kLaser = vehicle_api::status::kLaser;
constexpr std::uint16_t kEmergency = vehicle_api::status::kEmergency;
constexpr std::uint16_t kTaskState = vehicle_api::status::kTask;
constexpr std::uint16_t kReloc = vehicle_api::status::kReloc;
constexpr std::uint16_t kMapList = vehicle_api::status::kMap;
constexpr std::uint16_t kStop = vehicle_api::control::kStop;
constexpr std::uint16_t kRelocate = vehicle_api::control::kReloc;
constexpr std::uint16_t kConfirm = vehicle_api::control::kComfirmLoc;
constexpr std::uint16_t kMotion = vehicle_api::control::kMotion;
constexpr std::uint16_t kLoadMap = vehicle_api::control::kLoadMap;
constexpr std::uint16_t kPause = vehicle_api::task::kPause;
constexpr std::uint16_t kResume = vehicle_api::task::kResume;
constexpr std::uint16_t kCancel = vehicle_api::task::kCancel;
constexpr std::uint16_t kGoTarget = vehicle_api::task::kGoTarget;
constexpr std::uint16_t kDownloadMap = vehicle_api::config::kDownloadMap;
constexpr std::uint16_t kSetDo = vehicle_api::other::kSetDo;
constexpr std::uint16_t kPush = vehicle_api::push::kFrame;
} // namespace type

// A 10 m square map, 100 x 100 cells at 0.1 m, with a wall of normal points
// along x = 5.05 and three advanced points.
inline const char* const kHallMap = R"({
  "header": {"mapName": "hall", "minPos": {"x": 0, "y": 0}, "maxPos": {"x": 10, "y": 10}, "resolution": 0.1},
  "normalPosList": [{"x": 5.05, "y": 1.05}, {"x": 5.05, "y": 2.05}, {"x": 5.05, "y": 3.05}],
  "advancedPointList": [
    {"className": "LocationMark", "instanceName": "LM1", "pos": {"x": 1, "y": 2}, "dir": 1.5},
    {"className": "LocationMark", "instanceName": "LM2", "pos": {"x": 8, "y": 8}, "dir": 0},
    {"className": "ChargePoint", "instanceName": "CP3", "pos": {"x": 3, "y": 4}, "dir": -0.5}
  ]
})";

// One laser at the vehicle's centre: a beam 1 m ahead, one with no echo, one 3 m ahead.
inline const char* const kScan =
    R"({"lasers":[{"install_info":{"x":0,"y":0,"yaw":0},"beams":[
         {"angle":0,"dist":1},{"angle":90,"dist":0},{"angle":0,"dist":3}]}],"ret_code":0})";

// The navigation as the controller keeps it: a go-to-target starts one
// (RUNNING), pause and resume switch it with SUSPENDED, and a cancel ends a
// RUNNING or SUSPENDED one (CANCELED) but leaves a FAILED or finished one as
// it is. The test sets FAILED or COMPLETED, and sees each cancel's victim.
class NavigationScript {
public:
    enum State { None = 0, Waiting, Running, Suspended, Completed, Failed, Canceled };

    explicit NavigationScript(fake::FakeController& controller)
        : controller_(controller)
    {
        install();
    }

    // Answers the state, go-to-target, pause, resume and cancel requests
    // again, after a test gave one of them a script of its own.
    void install()
    {
        using namespace type;
        fake::FakeController& controller = controller_;
        const std::shared_ptr<Shared> shared = shared_;
        controller.answerWith(kTaskState, [shared](const fake::Received&) {
            std::lock_guard<std::mutex> lock(shared->mutex);
            ++shared->answers[shared->state];
            const nlohmann::json body = {{"task_status", shared->state}, {"ret_code", 0}};
            // Delayed, the answer tells the state as it was when asked.
            std::vector<fake::Send> sends;
            if (shared->delay.count() > 0) sends.push_back(fake::pause(shared->delay));
            sends.push_back(fake::frame(vehicle_api::replyType(kTaskState), body.dump()));
            return sends;
        });
        const auto change = [shared](std::uint16_t request, std::function<void(Shared&)> apply) {
            return [shared, request, apply](const fake::Received&) {
                std::lock_guard<std::mutex> lock(shared->mutex);
                apply(*shared);
                return std::vector<fake::Send>{fake::frame(vehicle_api::replyType(request), R"({"ret_code":0})")};
            };
        };
        controller.answerWith(kGoTarget, change(kGoTarget, [](Shared& s) { s.state = Running; }));
        controller.answerWith(kPause, change(kPause, [](Shared& s) {
                                  if (s.state == Running) s.state = Suspended;
                              }));
        controller.answerWith(kResume, change(kResume, [](Shared& s) {
                                  if (s.state == Suspended) s.state = Running;
                              }));
        controller.answerWith(kCancel, change(kCancel, [](Shared& s) {
                                  ++s.cancelsOf[s.state];
                                  if (s.state == Running || s.state == Suspended) s.state = Canceled;
                              }));
    }

    void set(State state)
    {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        shared_->state = state;
    }
    State state() const
    {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        return shared_->state;
    }
    // Each state request from now on is answered this much later.
    void delayAnswers(std::chrono::milliseconds delay)
    {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        shared_->delay = delay;
    }
    // State requests answered with `state`, and cancels that came in it.
    int answers(State state) const
    {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        return shared_->answers[state];
    }
    int cancelsOf(State state) const
    {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        return shared_->cancelsOf[state];
    }
    // Cancels that stopped a navigation under way.
    int navigationsCancelled() const { return cancelsOf(Running) + cancelsOf(Suspended); }

private:
    fake::FakeController& controller_;
    // Shared with the controller's handlers, which outlive the script.
    struct Shared {
        std::mutex mutex;
        State state = None;
        std::chrono::milliseconds delay{0};
        int answers[7] = {};
        int cancelsOf[7] = {};
    };
    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

class PanelAtWork : public PanelTest {
protected:
    PanelAtWork()
    {
        using namespace type;
        controller.reply(kInfo, R"({"current_map":"hall","id":"agv-7","model":"KV-300","ret_code":0})");
        controller.reply(kLocation, R"({"x":2,"y":2,"angle":0,"confidence":0.9,"ret_code":0})");
        controller.reply(kBlock, R"({"blocked":false,"slowed":false,"ret_code":0})");
        controller.reply(kEmergency, R"({"emergency":false,"ret_code":0})");
        controller.reply(kTaskState, R"({"task_status":0,"ret_code":0})");
        controller.reply(kReloc, R"({"reloc_status":2,"ret_code":0})");
        controller.reply(kLaser, kScan);
        controller.reply(kMapList, R"({"current_map":"hall","maps":["Hall","hall","yard"],"ret_code":0})");
        controller.reply(kDownloadMap, kHallMap);
        for (std::uint16_t t :
             {kStop, kRelocate, kConfirm, kMotion, kLoadMap, kPause, kResume, kCancel, kGoTarget, kSetDo})
            controller.reply(t, R"({"ret_code":0})");
    }
    ~PanelAtWork() override { panel.reset(); }

    std::string address() const { return controller.address(); }

    // Connected through the connect action, with both refresh timers stopped:
    // the test runs each refresh itself.
    KivoAgvWidget& connectedPanel()
    {
        KivoAgvWidget& p = makePanel();
        p.updateIPAddress(QString::fromStdString(address()));
        p.click_pbn_connect();
        EXPECT_TRUE(waitConnectionSettled());
        EXPECT_TRUE(p.isAgvConnected());
        // Push frames reach only a connection the controller has taken.
        EXPECT_TRUE(controller.waitOpenConnections(fake::kPushPort, 1));
        Access::dataTimer(p)->stop();
        Access::mapTimer(p)->stop();
        return p;
    }

    // Pushes a record and waits until the push listener holds it.
    void push(nlohmann::json record)
    {
        const std::string mark = std::to_string(++pushes);
        record["create_on"] = mark;
        controller.send(fake::kPushPort, {fake::frame(type::kPush, record.dump())});
        ASSERT_TRUE(waitUntil([&] { return bridge->getKivoagvPush()->getRobotPushData().create_on == mark; }));
    }

    // Answers `type` with `body` from now on and waits until the polling
    // thread has run a whole cycle after the change.
    void answer(std::uint16_t requestType, const std::string& body)
    {
        controller.reply(requestType, body);
        ASSERT_TRUE(waitCycles(2));
    }
    // Runs the GUI thread's events until no map request runs: the buttons
    // that would start one are enabled again.
    bool waitMapRequests()
    {
        return waitUntil([&] { return ui().pbn_download_map->isEnabledTo(ui().wd_robot_map); });
    }
    // The first map on show on the canvas's page.
    bool waitMapShown()
    {
        return waitUntil([&] { return Access::mapCanvas(*panel)->findChild<QGraphicsView*>() != nullptr; });
    }

    bool waitCycles(std::size_t cycles)
    {
        const std::size_t target = count(fake::kStatusPort, type::kEmergency) + cycles;
        return waitUntil([&] { return count(fake::kStatusPort, type::kEmergency) >= target; });
    }
    // Waits until the polling thread has stored a scan it asked for after
    // this call: it sends a laser request only once the one before was answered.
    bool waitScanRead()
    {
        const std::size_t target = count(fake::kStatusPort, type::kLaser) + 2;
        return waitUntil([&] { return count(fake::kStatusPort, type::kLaser) >= target; });
    }
    // Whether the polling thread asks for the relocation state: in two whole
    // cycles that began after this call.
    bool pollsRelocation()
    {
        if (!waitCycles(1)) return false;
        const std::size_t before = count(fake::kStatusPort, type::kReloc);
        EXPECT_TRUE(waitCycles(2));
        return count(fake::kStatusPort, type::kReloc) > before;
    }

    std::vector<std::string> bodies(std::uint16_t port, std::uint16_t requestType) const
    {
        std::vector<std::string> found;
        for (const fake::Received& r : controller.received())
            if (r.port == port && r.header.type == requestType) found.push_back(r.body);
        return found;
    }
    std::size_t count(std::uint16_t port, std::uint16_t requestType) const { return bodies(port, requestType).size(); }
    std::vector<std::uint16_t> typesOn(std::uint16_t port) const
    {
        std::vector<std::uint16_t> types;
        for (const fake::Received& r : controller.received())
            if (r.port == port) types.push_back(r.header.type);
        return types;
    }

    // The text a label or button of the panel shows, by object name.
    QString shown(const char* objectName)
    {
        QWidget* widget = panel->findChild<QWidget*>(QString::fromLatin1(objectName));
        if (auto* label = qobject_cast<QLabel*>(widget)) return label->text();
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) return button->text();
        ADD_FAILURE() << "no label or button " << objectName;
        return QString();
    }

    // A silent controller must not hold a test for the full 10 s.
    vehicle_client::testing::ScopedIoTimeLimit limit{std::chrono::seconds(3)};
    fake::FakeController controller;
    int pushes = 0;
};

} // namespace panel_test
