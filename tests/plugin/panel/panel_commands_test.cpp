#include "gap_probe.h"
#include "panel_at_work.h"

#include <vehicle_client/kivoagv_status.h>
#include <vehicle_client/kivoagv_task.h>

#include <QLabel>
#include <QMouseEvent>

#include <atomic>
#include <memory>

// The panel's vehicle commands against a vehicle that does not answer: no
// click holds the GUI thread, the jog's stop and the cancel go out at once,
// the panel shows itself connected only when its buttons work, and a
// disconnect cancels the navigation it may have just started.

namespace panel_commands_test {

using namespace panel_test;
using Clock = std::chrono::steady_clock;

void send(QAbstractButton* button, QEvent::Type type)
{
    const QPointF at = button->rect().center();
    QMouseEvent event(type, at, button->mapToGlobal(at.toPoint()), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(button, &event);
}
void press(QAbstractButton* button) { send(button, QEvent::MouseButtonPress); }
void release(QAbstractButton* button) { send(button, QEvent::MouseButtonRelease); }

// Runs the GUI thread's events for `span`.
void runEventsFor(std::chrono::milliseconds span)
{
    const auto until = Clock::now() + span;
    waitUntil([&] { return Clock::now() >= until; }, span + 1s);
}

class PanelCommands : public PanelAtWork {
protected:
    // Connected, with a map and an output the push record holds, so that
    // every button has something to send.
    KivoAgvWidget& readyPanel()
    {
        KivoAgvWidget& p = connectedPanel();
        EXPECT_TRUE(waitCycles(1));
        p.slot_refresh_agv_data();
        EXPECT_TRUE(waitMapRequests());
        EXPECT_EQ(ui().cmb_relocate->count(), 3) << "the map has come";
        push({{"DO", nlohmann::json::array({{{"id", 0}, {"status", false}}})}});
        p.slot_refresh_agv_data();
        ui().cmb_maplist->addItem("yard");
        ui().pbn_confirm_position->setEnabled(true);
        ui().tbw_agv->setCurrentIndex(2);
        p.show();
        return p;
    }
    // Nothing answers any more, on the connections the panel has and on new ones.
    void silence()
    {
        controller.setHandler([](const fake::Received&) { return std::vector<fake::Send>{}; });
    }
    QString failureShown() { return shown("lbl_command_failed"); }
};

// Each button, pressed against a vehicle that keeps silent and against an
// address whose packets vanish: the GUI thread keeps running (a 20 ms timer
// on it is never held for long), whatever the requests wait for.
TEST_F(PanelCommands, NoButtonHoldsTheGuiThread)
{
    struct Button {
        const char* name;
        std::function<void()> use;
    };
    const std::vector<Button> buttons = {
        {"move to target", [this] { ui().pbn_move_to_target->click(); }},
        {"jog forward",
         [this] {
             press(ui().pbn_move_forward);
             runEventsFor(50ms);
             release(ui().pbn_move_forward);
         }},
        {"jog clockwise",
         [this] {
             press(ui().pbn_rotate_clockwise);
             release(ui().pbn_rotate_clockwise);
         }},
        {"pause", [this] { ui().pbn_pause_continue_navigation->click(); }},
        {"continue",
         [this] {
             ui().pbn_pause_continue_navigation->setText("continue");
             ui().pbn_pause_continue_navigation->click();
         }},
        {"cancel", [this] { ui().pbn_cancel_navigation->click(); }},
        {"relocate", [this] { ui().pbn_relocate->click(); }},
        {"confirm position", [this] { ui().pbn_confirm_position->click(); }},
        {"digital output", [this] { ui().pbn_DO0->click(); }},
        {"load map", [this] { ui().pbn_loadmap->click(); }},
        {"refresh map list", [this] { ui().pbn_refresh_map->click(); }},
        {"disconnect", [this] { ui().pbn_connect->click(); }},
    };
    struct Vehicle {
        const char* name;
        std::function<void()> goAway;
    };
    const Vehicle vehicles[] = {
        {"silent", [this] { silence(); }},
        {"dropping packets",
         [this] {
             silence();
             controller.stopAccepting(fake::FakeController::Away::Ignore);
         }},
    };
    for (const Vehicle& vehicle : vehicles) {
        SCOPED_TRACE(vehicle.name);
        readyPanel();
        Access::dataTimer(*panel)->start(500);
        controller.clearReceived();
        vehicle.goAway();
        for (const Button& button : buttons) {
            SCOPED_TRACE(button.name);
            GapProbe probe(20ms);
            button.use();
            runEventsFor(200ms);
            EXPECT_LT(probe.longest(), kNeverHeldFor);
        }
        // The stop and the cancel went out at once on a silent vehicle,
        // though the go-to-target ahead of them waited for its answer.
        if (std::string(vehicle.name) == "silent") {
            EXPECT_GE(count(fake::kControlPort, type::kStop), 1u);
            EXPECT_GE(count(fake::kTaskPort, type::kCancel), 1u);
        }
        GapProbe probe(20ms);
        panel->hide();
        EXPECT_LT(probe.longest(), kNeverHeldFor);
        panel.reset();
        controller.setHandler({});
        controller.acceptAgain();
    }

    // A connect to an address that drops packets.
    controller.stopAccepting(fake::FakeController::Away::Ignore);
    KivoAgvWidget& p = makePanel();
    p.updateIPAddress(QString::fromStdString(address()));
    GapProbe probe(20ms);
    p.click_pbn_connect();
    EXPECT_FALSE(ui().pbn_connect->isEnabled()) << "while the connect runs";
    ASSERT_TRUE(waitConnectionSettled());
    EXPECT_LT(probe.longest(), kNeverHeldFor);
    EXPECT_FALSE(p.isAgvConnected());
    EXPECT_EQ(failureShown(),
              "Connect to " + QString::fromStdString(address()) + " failed: the vehicle cannot be reached");
}

// The stop of a jog goes out at once whatever the vehicle keeps unanswered
// ahead of it: the motion itself, or a go-to-target before the press.
TEST_F(PanelCommands, AJogReleaseStopsAtOnce)
{
    struct Case {
        const char* name;
        std::uint16_t unanswered;
        std::function<void()> before;
        std::size_t motions; // sent before the stop
    };
    const Case cases[] = {
        {"the motion unanswered", type::kMotion, {}, 1},
        {"a go-to-target unanswered ahead of the press", type::kGoTarget,
         [this] {
             ui().pbn_move_to_target->click();
             ASSERT_TRUE(waitUntil([&] { return count(fake::kTaskPort, type::kGoTarget) == 1; }));
         },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        controller.reply(type::kMotion, R"({"ret_code":0})");
        controller.reply(type::kGoTarget, R"({"ret_code":0})");
        readyPanel();
        controller.clearReceived();
        controller.on(c.unanswered, {});
        if (c.before) c.before();

        GapProbe probe(20ms);
        press(ui().pbn_move_forward);
        if (c.motions) {
            ASSERT_TRUE(waitUntil([&] { return count(fake::kControlPort, type::kMotion) == 1; }));
        }
        const auto released = Clock::now();
        release(ui().pbn_move_forward);
        ASSERT_TRUE(waitUntil([&] { return count(fake::kControlPort, type::kStop) == 1; }));
        // Against the request's 3 s limit that the old order waited out.
        EXPECT_LT(Clock::now() - released, kNeverHeldFor);
        EXPECT_LT(probe.longest(), kNeverHeldFor);

        // A motion still queued when its stop came is never sent after it.
        ASSERT_TRUE(waitCommands());
        EXPECT_EQ(count(fake::kControlPort, type::kMotion), c.motions);
        EXPECT_EQ(typesOn(fake::kControlPort).back(), type::kStop);
        panel.reset();
    }
}

// After a controller restart the status client is back first (the
// installation's reconnect thread); the panel shows "Disconnect" only once
// a jog and a go-to-target work, which is at once.
TEST_F(PanelCommands, AfterARestartDisconnectShowsWhenTheButtonsWork)
{
    KivoAgvWidget& p = readyPanel();
    ASSERT_TRUE(waitUntil([&] { return shown("pbn_connect") == "Disconnect"; }));

    controller.stopAccepting(fake::FakeController::Away::Refuse);
    ASSERT_TRUE(waitUntil([&] { return shown("pbn_connect") == "Connect"; }));
    // The bridge has tried again meanwhile and waits for its next attempt.
    runEventsFor(300ms);
    controller.acceptAgain();
    ASSERT_EQ(bridge->getKivoagvStatus()->connect(address()), 0);
    controller.clearReceived();

    ASSERT_TRUE(waitUntil([&] { return shown("pbn_connect") == "Disconnect"; }));
    press(ui().pbn_move_forward);
    const int goTarget = bridge->getKivoagvTask()->robot_task_gotarget_req("LM2", -2147483648.0, -2147483648.0,
                                                                           -2147483648.0, -2147483648.0, "");
    ASSERT_TRUE(waitCommands());
    release(ui().pbn_move_forward);
    ASSERT_TRUE(waitCommands());

    EXPECT_EQ(goTarget, 0);
    EXPECT_EQ(count(fake::kControlPort, type::kMotion), 1u) << "the jog moved the vehicle";
    EXPECT_EQ(count(fake::kControlPort, type::kStop), 1u);
    EXPECT_FALSE(p.findChild<QLabel*>("lbl_command_failed")->isVisibleTo(&p)) << failureShown().toStdString();
}

// The operator moves and disconnects right after: the last state read knew
// nothing of the navigation, which the disconnect cancels all the same,
// whether the go-to-target has had its answer or not.
TEST_F(PanelCommands, ADisconnectRightAfterAMoveCancelsIt)
{
    struct Case {
        const char* name;
        std::chrono::milliseconds answerAfter;
    };
    for (const Case& c : {Case{"answered", 0ms}, Case{"not answered yet", 400ms}}) {
        SCOPED_TRACE(c.name);
        // 0 idle, 1 driving, 2 cancelled while driving.
        const auto driving = std::make_shared<std::atomic<int>>(0);
        controller.answerWith(type::kGoTarget, [driving, c](const fake::Received&) {
            *driving = 1;
            return std::vector<fake::Send>{fake::pause(c.answerAfter),
                                           fake::frame(vehicle_api::replyType(type::kGoTarget), R"({"ret_code":0})")};
        });
        controller.answerWith(type::kCancel, [driving](const fake::Received&) {
            int running = 1;
            driving->compare_exchange_strong(running, 2);
            return std::vector<fake::Send>{fake::frame(vehicle_api::replyType(type::kCancel), R"({"ret_code":0})")};
        });
        controller.reply(type::kTaskState, R"({"task_status":0,"ret_code":0})");
        KivoAgvWidget& p = readyPanel();
        // The state read before the move: nothing runs.
        const std::size_t asked = count(fake::kStatusPort, type::kTaskState);
        p.slot_refresh_agv_data();
        ASSERT_TRUE(waitUntil([&] { return count(fake::kStatusPort, type::kTaskState) > asked; }));
        ASSERT_TRUE(waitCycles(1));

        ui().pbn_move_to_target->click();
        ASSERT_TRUE(waitUntil([&] { return driving->load() == 1; }));
        runEventsFor(100ms);
        ui().pbn_connect->click();
        EXPECT_FALSE(p.isAgvConnected());

        EXPECT_TRUE(waitUntil([&] { return driving->load() == 2; })) << "left driving";
        ASSERT_TRUE(waitCommands());
        panel.reset();
    }
}

} // namespace panel_commands_test
