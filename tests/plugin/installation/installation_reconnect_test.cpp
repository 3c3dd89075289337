#include "installation_view_fixture.h"

#include <vehicle_client/kivoagv_status.h>

#include <QCheckBox>

#include <gtest/gtest.h>

// The installation view's reconnect thread against a fake controller on the
// test's own loopback address: when it attempts, what it hands the panel, and
// how it ends.

namespace {

using namespace installation_test;
using Clock = std::chrono::steady_clock;

class Reconnect : public InstallationViewTest {
protected:
    std::size_t statusAccepted() const { return controller.accepted(fake::kStatusPort); }
    std::size_t otherAccepted() const { return controller.accepted(fake::kOtherPort); }
    void tickAutoReconnect() { find<QCheckBox>("chk_auto_reconnect")->click(); }
    // Connected by the thread and, through its click, by the panel's own connect action.
    bool panelConnected() const
    {
        return panel()->isAgvConnected() && bridge->getKivoagvStatus()->hasConnected() &&
               buttonShows("Disconnect", true);
    }
};

// "" (never set) and "false" attempt nothing; ticking the box connects once.
class ReconnectOff : public Reconnect, public ::testing::WithParamInterface<std::string> {};

TEST_P(ReconnectOff, NoAttemptUntilTheBoxIsTicked)
{
    build(GetParam());
    keepRunning(400ms);
    EXPECT_EQ(statusAccepted(), 0u);
    EXPECT_EQ(lines(kConnecting), 0u);
    EXPECT_TRUE(buttonShows("Connect", true));

    tickAutoReconnect();
    ASSERT_TRUE(waitUntil([&] { return panelConnected(); }));
    EXPECT_EQ(model->value("auto_reconnect"), Value(std::string("true")));
    EXPECT_TRUE(controller.waitAccepted(fake::kOtherPort, 1));
    EXPECT_EQ(lines(kConnecting), 1u);
    EXPECT_EQ(lines(kSucceeded), 1u);
    EXPECT_EQ(lines("agv 连接成功！"), 1u);

    // Connected: the thread only watches.
    keepRunning(300ms);
    EXPECT_EQ(statusAccepted(), 1u);
    EXPECT_EQ(lines(kConnecting), 1u);
    EXPECT_TRUE(panelConnected());
}

INSTANTIATE_TEST_SUITE_P(EmptyOrFalse, ReconnectOff, ::testing::Values(std::string(), std::string("false")),
                         [](const ::testing::TestParamInfo<std::string>& param) {
                             return param.param.empty() ? std::string("Empty") : param.param;
                         });

TEST_F(Reconnect, StatusClientAlreadyConnectedMakesNoAttempt)
{
    makeNode({{"auto_reconnect", std::string("true")}});
    ASSERT_EQ(bridge->getKivoagvStatus()->connect(controller.address()), 0);
    buildUi();
    // A second start is refused: the one thread keeps running.
    viewObject->auto_reconnect();

    keepRunning(400ms);
    EXPECT_EQ(statusAccepted(), 1u);
    EXPECT_EQ(lines(kConnecting), 0u);
    EXPECT_EQ(otherAccepted(), 0u);
    EXPECT_FALSE(panel()->isAgvConnected());
}

// A click on a connected panel would run its disconnect action.
TEST_F(Reconnect, ClientDroppedUnderAConnectedPanelIsReconnectedWithoutAClick)
{
    build("true");
    ASSERT_TRUE(waitUntil([&] { return panelConnected(); }));

    // The clients drop behind the panel's back, with no supervisor left to
    // restore them: the thread brings the status client back, and the panel
    // the others its buttons use, before it shows itself connected again.
    bridge->disconnectAgv();
    ASSERT_TRUE(waitUntil([&] { return lines(kSucceeded) == 2u; }));
    for (std::uint16_t port :
         {fake::kStatusPort, fake::kControlPort, fake::kTaskPort, fake::kConfigPort, fake::kOtherPort})
        EXPECT_TRUE(waitUntil([&] { return controller.accepted(port) >= 2; })) << port;
    ASSERT_TRUE(waitUntil([&] { return panelConnected(); }));
    EXPECT_EQ(lines("agv 连接成功！"), 1u) << "no second connect action";
    EXPECT_EQ(lines("断开成功！"), 0u);
}

// The bridge's supervisor and the thread may both see the status client
// drop; the client serialises their connects, and one connection remains.
TEST_F(Reconnect, CoexistsWithTheBridgesSupervisor)
{
    build("true");
    ASSERT_TRUE(waitUntil([&] { return panelConnected(); }));

    // The client may be connected before the controller's accept loop has
    // taken the connection in; only a taken one can be closed.
    ASSERT_TRUE(controller.waitOpenConnections(fake::kStatusPort, 1));
    controller.closeConnections(fake::kStatusPort);
    ASSERT_TRUE(controller.waitAccepted(fake::kStatusPort, 2));
    ASSERT_TRUE(waitUntil([&] { return panelConnected() && controller.openConnections(fake::kStatusPort) == 1; }));
    EXPECT_EQ(otherAccepted(), 1u);
    EXPECT_EQ(lines("断开成功！"), 0u);
}

// Outages the vehicle comes back from, silent (connects wait out their time
// limit) or refused, while the thread attempts. The bridge's supervisor
// races it to reconnect the status client, or the test does so itself while
// the thread waits between two attempts; now and then the operator unticks
// the box meanwhile. Whoever connects, the button always ends enabled, with
// the text of a connected panel.
TEST_F(Reconnect, TheButtonComesBackAfterEveryOutageWhoeverReconnects)
{
    using Away = fake::FakeController::Away;
    struct Outage {
        Away how;
        bool testConnects;
        bool untick;
    };
    const std::vector<Outage> outages = {
        {Away::Refuse, false, false}, {Away::Refuse, true, false},  {Away::Ignore, false, false},
        {Away::Ignore, true, false},  {Away::Refuse, true, true},   {Away::Ignore, true, true},
        {Away::Refuse, false, false}, {Away::Ignore, false, false},
    };
    vehicle_client::testing::ScopedIoTimeLimit quick{200ms};
    build("true");
    ASSERT_TRUE(waitUntil([&] { return panelConnected(); }));

    for (std::size_t i = 0; i < outages.size(); ++i) {
        const Outage& o = outages[i];
        SCOPED_TRACE(testing::Message() << "outage " << i);
        controller.stopAccepting(o.how);
        ASSERT_TRUE(waitUntil([&] { return buttonShows("Connecting", false); }));
        controller.acceptAgain();
        if (o.untick) tickAutoReconnect();
        if (o.testConnects) bridge->getKivoagvStatus()->connect(controller.address());

        ASSERT_TRUE(waitUntil([&] { return panelConnected(); }));
        if (o.untick) tickAutoReconnect();
    }
    EXPECT_EQ(lines("断开成功！"), 0u);
}

// Switched off by the box's own click, or by the host resetting the setting to "".
class ReconnectUnreachable : public Reconnect, public ::testing::WithParamInterface<const char*> {
protected:
    void switchOff()
    {
        if (std::string(GetParam()) == "Untick")
            tickAutoReconnect();
        else
            node->reset_auto_reconnect();
    }
};

TEST_P(ReconnectUnreachable, ConnectingEveryWaitUntilSwitchedOff)
{
    controller.stopAccepting(fake::FakeController::Away::Refuse);
    const Clock::time_point start = Clock::now();
    build("true");

    ASSERT_TRUE(waitUntil([&] { return lines(kConnecting) >= 4u && buttonShows("Connecting", false); }));
    // Three waits of 100 ms at least between the first attempt and the fourth.
    EXPECT_GE(Clock::now() - start, 300ms);

    switchOff();
    ASSERT_TRUE(waitUntil([&] { return lines(kCancelled) == 1u && buttonShows("Connect", true); }));
    const std::size_t attempts = lines(kConnecting);
    keepRunning(300ms);
    EXPECT_EQ(lines(kConnecting), attempts);
    EXPECT_EQ(statusAccepted(), 0u);
    EXPECT_EQ(lines(kSucceeded), 0u);

    // Set again by the host, with the vehicle back: picked up without a click.
    controller.acceptAgain();
    node->set_auto_reconnect("true");
    ASSERT_TRUE(waitUntil([&] { return panelConnected(); }));
    EXPECT_TRUE(controller.waitAccepted(fake::kStatusPort, 1));
    keepRunning(100ms);
    EXPECT_EQ(statusAccepted(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Switches, ReconnectUnreachable, ::testing::Values("Untick", "ResetToEmpty"),
                         [](const ::testing::TestParamInfo<const char*>& param) { return param.param; });

TEST_F(Reconnect, BadAddressFailsEveryAttemptAndIsPickedUpOnceFixed)
{
    build("true", {{"ip_address", std::string("agv-7.local")}});
    ASSERT_TRUE(waitUntil([&] { return lines(kConnecting) >= 3u && buttonShows("Connecting", false); }));
    EXPECT_EQ(lines(kCancelled), 0u);
    EXPECT_EQ(statusAccepted(), 0u);

    // The host stores the right address and shows the node again.
    node->set_ip_address(controller.address());
    node->openView();
    ASSERT_TRUE(waitUntil([&] { return panelConnected(); }));
    EXPECT_TRUE(controller.waitAccepted(fake::kStatusPort, 1));
    keepRunning(100ms);
    EXPECT_EQ(statusAccepted(), 1u);
}

// The thread waits (auto reconnection off) or attempts (vehicle away).
class ReconnectEnd : public Reconnect, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override
    {
        controller.stopAccepting(fake::FakeController::Away::Refuse);
        build(GetParam());
        if (std::string(GetParam()) == "true") {
            ASSERT_TRUE(waitUntil([&] { return lines(kConnecting) >= 2u; }));
        }
    }
    // No attempt after this point, even with the setting on.
    void expectEnded()
    {
        node->set_auto_reconnect("true");
        const std::size_t attempts = lines(kConnecting);
        keepRunning(300ms);
        EXPECT_EQ(lines(kConnecting), attempts);
    }
};

TEST_P(ReconnectEnd, DestroyingTheViewEndsTheThreadAndDeletesThePanel)
{
    const QPointer<KivoAgvWidget> shown = panel();
    const Clock::time_point start = Clock::now();
    destroyView();
    // One wait, and no connect that could hang: refused at once.
    EXPECT_LT(Clock::now() - start, 1s);
    EXPECT_FALSE(shown);
    EXPECT_EQ(panel(), nullptr);
    expectEnded();
}

TEST_P(ReconnectEnd, PanelDeletedByItsContainerFirstEndsTheThread)
{
    container.reset();
    expectEnded();
    // Nothing left to push into or to start.
    viewObject->updateUi();
    viewObject->auto_reconnect();
    expectEnded();
    destroyView();
}

TEST_P(ReconnectEnd, QuittingTheApplicationEndsTheThread)
{
    ASSERT_TRUE(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection));
    expectEnded();
    EXPECT_NE(panel(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(WaitingOrAttempting, ReconnectEnd, ::testing::Values("false", "true"),
                         [](const ::testing::TestParamInfo<const char*>& param) {
                             return std::string(param.param) == "true" ? "Attempting" : "Waiting";
                         });

} // namespace
