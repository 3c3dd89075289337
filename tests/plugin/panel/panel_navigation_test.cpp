#include "box_responder.h"
#include "panel_at_work.h"

#include <vehicle_client/kivoagv_status.h>

// The panel acting on the navigation state against a fake controller that
// keeps one: the cancel of a FAILED navigation, the cancel of the
// disconnect, the state shown across a reconnect and the pause button's text.
// Each decision rests on a state read on the polling thread; these tests make
// the vehicle change between that read and the decision.

namespace {

using namespace panel_test;
using Nav = NavigationScript;
using Clock = std::chrono::steady_clock;

class PanelNavigation : public PanelAtWork {
protected:
    // Runs the GUI thread's events until the controller has answered `more`
    // state requests with `state`, and a data refresh has run after that.
    bool waitAnswers(Nav::State state, int more)
    {
        const int target = navigation.answers(state) + more;
        if (!waitUntil([&] { return navigation.answers(state) >= target; })) return false;
        return refreshedOnce();
    }
    bool refreshedOnce()
    {
        bool ran = false;
        QMetaObject::Connection c = QObject::connect(Access::dataTimer(*panel), &QTimer::timeout, [&] { ran = true; });
        const bool done = waitUntil([&] { return ran; });
        QObject::disconnect(c);
        return done;
    }
    // Without the GUI thread's events: nothing of the panel runs meanwhile.
    static bool waitQuietly(const std::function<bool()>& condition, std::chrono::milliseconds limit = 5s)
    {
        const auto deadline = Clock::now() + limit;
        while (!condition()) {
            if (Clock::now() > deadline) return false;
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }
    // As std::string, for readable failures.
    std::string stateShown() { return shown("lbl_navigation_status").toStdString(); }
    // The refreshes show what the polling thread stored last.
    bool waitShown(const char* state)
    {
        return waitUntil([&] { return stateShown() == state; });
    }
    std::string pauseButton() { return shown("pbn_pause_continue_navigation").toStdString(); }

    Nav navigation{controller};
};

// The operator (or a robot program) starts a navigation right after one
// FAILED, within 100 ms of the state request: before the answer is back,
// before the panel has seen it, or after. The cancel meant for the failed
// navigation never reaches the new one.
TEST_F(PanelNavigation, ANewNavigationAfterAFailedOneIsNeverCancelled)
{
    enum class Start {
        WhileTheAnswerTravels, // the answer says FAILED, the vehicle already runs
        BeforeTheRefresh,      // the GUI thread rests from the answer to the start
        Later,                 // the refreshes run meanwhile
    };
    KivoAgvWidget& p = connectedPanel();
    BoxResponder responder(QMessageBox::Ok);
    Access::dataTimer(p)->start(20);

    for (int trial = 0; trial < 12; ++trial) {
        const Start start = static_cast<Start>(trial % 3);
        const auto delay = std::chrono::milliseconds(start == Start::WhileTheAnswerTravels ? 0 : (trial * 37) % 100);
        SCOPED_TRACE(testing::Message() << "trial " << trial << ", start " << int(start) << ", after " << delay.count()
                                        << " ms");
        navigation.set(Nav::Failed);
        navigation.delayAnswers(start == Start::WhileTheAnswerTravels ? 40ms : 0ms);
        ASSERT_TRUE(refreshedOnce()); // asks for the state
        const int failed = navigation.answers(Nav::Failed);
        const auto asked = [&] { return navigation.answers(Nav::Failed) > failed; };
        const bool quiet = start != Start::Later;
        ASSERT_TRUE(quiet ? waitQuietly(asked) : waitUntil(asked));
        const auto clickAt = Clock::now() + delay;
        const auto due = [&] { return Clock::now() >= clickAt; };
        ASSERT_TRUE(quiet ? waitQuietly(due) : waitUntil(due));
        navigation.delayAnswers(0ms);
        const int after = navigation.answers(Nav::Running) + navigation.answers(Nav::Canceled);

        ui().pbn_move_to_target->click();

        // The state read after the start, and the refresh that shows it.
        ASSERT_TRUE(
            waitUntil([&] { return navigation.answers(Nav::Running) + navigation.answers(Nav::Canceled) > after; }));
        ASSERT_TRUE(refreshedOnce());
        ASSERT_EQ(navigation.navigationsCancelled(), 0);
        EXPECT_EQ(navigation.state(), Nav::Running);
    }
    Access::dataTimer(p)->stop();
    EXPECT_GT(navigation.cancelsOf(Nav::Failed), 0) << "the failures seen before a start are cancelled";
    EXPECT_TRUE(waitUntil([&] { return !responder.anyOpen(); }));
}

// A disconnect cancels the navigation that the last state read found under
// way, and only that.
TEST_F(PanelNavigation, DisconnectCancelsARunningOrSuspendedNavigationOnly)
{
    struct Case {
        Nav::State state;
        const char* name;
        bool cancels;
    };
    for (const Case& c : {Case{Nav::None, "NONE", false}, Case{Nav::Waiting, "WAITING", false},
                          Case{Nav::Running, "RUNNING", true}, Case{Nav::Suspended, "SUSPENDED", true},
                          Case{Nav::Completed, "COMPLETED", false}, Case{Nav::Canceled, "CANCELED", false}}) {
        SCOPED_TRACE(c.name);
        navigation.set(c.state);
        KivoAgvWidget& p = connectedPanel();
        Access::dataTimer(p)->start(20);
        ASSERT_TRUE(waitShown(c.name));
        Access::dataTimer(p)->stop();
        controller.clearReceived();

        ui().pbn_connect->click();

        EXPECT_FALSE(p.isAgvConnected());
        ASSERT_TRUE(waitCommands());
        EXPECT_EQ(typesOn(fake::kTaskPort),
                  c.cancels ? std::vector<std::uint16_t>{type::kCancel} : std::vector<std::uint16_t>{});
        EXPECT_TRUE(stateShown().empty());
        panel.reset();
    }
}

// The state asked for before a disconnect is answered after it, and the
// vehicle's state changes meanwhile: after the next connect the panel shows
// nothing until it has read the state anew, and a disconnect then judges by
// the new state.
TEST_F(PanelNavigation, AReconnectShowsNoStateFromBeforeIt)
{
    navigation.set(Nav::Running);
    KivoAgvWidget& p = connectedPanel();
    Access::dataTimer(p)->start(20);
    ASSERT_TRUE(waitShown("RUNNING"));
    Access::dataTimer(p)->stop();

    navigation.delayAnswers(300ms);
    const std::size_t asked = count(fake::kStatusPort, type::kTaskState);
    p.slot_refresh_agv_data();
    ASSERT_TRUE(waitUntil([&] { return count(fake::kStatusPort, type::kTaskState) > asked; }));
    ui().pbn_connect->click();
    navigation.set(Nav::Completed);
    navigation.delayAnswers(0ms);
    ASSERT_TRUE(waitConnectionSettled());
    ui().pbn_connect->click();
    ASSERT_TRUE(waitConnectionSettled());
    ASSERT_TRUE(p.isAgvConnected());
    Access::dataTimer(p)->stop();
    Access::mapTimer(p)->stop();
    EXPECT_TRUE(stateShown().empty());

    // Refreshes until the new state shows; none shows the old one.
    std::vector<std::string> shownStates;
    ASSERT_TRUE(waitUntil([&] {
        p.slot_refresh_agv_data();
        shownStates.push_back(stateShown());
        return shownStates.back() == "COMPLETED";
    }));
    EXPECT_EQ(std::count(shownStates.begin(), shownStates.end(), std::string("RUNNING")), 0);

    controller.clearReceived();
    ui().pbn_connect->click();
    ASSERT_TRUE(waitCommands());
    EXPECT_TRUE(typesOn(fake::kTaskPort).empty()) << "the navigation had completed";
}

// The pause button reads "pause" again once nothing is left to resume,
// whether the operator or the vehicle ended the navigation, and a state read
// before the operator's latest click does not undo what it showed.
TEST_F(PanelNavigation, PauseButtonComesBack)
{
    struct Case {
        const char* name;
        std::function<void()> after; // run once the button reads "continue"
        const char* shows;
    };
    const std::vector<Case> cases = {
        {"cancel", [this] { ui().pbn_cancel_navigation->click(); }, "pause"},
        {"a refused cancel",
         [this] {
             controller.reply(type::kCancel, R"({"ret_code":-1})");
             ui().pbn_cancel_navigation->click();
         },
         "continue"},
        {"completion",
         [this] {
             navigation.set(Nav::Completed);
             ASSERT_TRUE(waitShown("COMPLETED"));
         },
         "pause"},
        {"failure",
         [this] {
             navigation.set(Nav::Failed);
             ASSERT_TRUE(waitShown("FAILED"));
         },
         "pause"},
        {"still paused",
         [this] {
             ASSERT_TRUE(waitShown("SUSPENDED"));
             ASSERT_TRUE(waitAnswers(Nav::Suspended, 1));
         },
         "continue"},
        {"a new move", [this] { ui().pbn_move_to_target->click(); }, "pause"},
        {"a completion read before the next pause",
         [this] {
             // Asked while completed, answered once the operator has moved
             // and paused again.
             navigation.set(Nav::Completed);
             navigation.delayAnswers(300ms);
             const std::size_t asked = count(fake::kStatusPort, type::kTaskState);
             ASSERT_TRUE(waitUntil([&] { return count(fake::kStatusPort, type::kTaskState) > asked; }));
             navigation.delayAnswers(0ms);
             ui().pbn_move_to_target->click();
             ASSERT_TRUE(waitCommands());
             ui().pbn_pause_continue_navigation->click();
             ASSERT_TRUE(waitCommands());
             ASSERT_EQ(pauseButton(), "continue");
             ASSERT_TRUE(waitShown("COMPLETED"));
             refreshedOnce();
         },
         "continue"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BoxResponder responder(QMessageBox::Ok);
        navigation.install();
        navigation.set(Nav::None);
        KivoAgvWidget& p = connectedPanel();
        Access::dataTimer(p)->start(20);
        ui().pbn_move_to_target->click();
        EXPECT_FALSE(ui().pbn_pause_continue_navigation->isEnabled()) << "its text comes with the answer";
        ASSERT_TRUE(waitCommands());
        ui().pbn_pause_continue_navigation->click();
        ASSERT_TRUE(waitCommands());
        ASSERT_EQ(pauseButton(), "continue");
        ASSERT_EQ(navigation.state(), Nav::Suspended);

        c.after();
        ASSERT_TRUE(waitCommands());

        EXPECT_EQ(pauseButton(), c.shows);
        Access::dataTimer(p)->stop();
        ASSERT_TRUE(waitUntil([&] { return !responder.anyOpen(); }));
        panel.reset();
    }
}

} // namespace
