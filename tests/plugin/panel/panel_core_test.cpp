/*
 * Drives the KivoAgvWidget panel against a FakeController that records every frame it receives,
 * with the port it arrived on. PanelCore sets canned replies for the status records before any
 * panel exists. Its helpers read back what the controller received on a port. They count polling
 * cycles by the emergency request each cycle sends, and wait on those counts with a five second
 * deadline. Tests build the panel through makePanel or makeCountingPanel, often after connecting
 * the bridge's status client so polling starts with construction. Access reaches the panel's
 * timers and records.
 */
#include "box_responder.h"
#include "panel_artefacts.h"
#include "panel_fixture.h"

#include "fake_controller.h"
#include "panel/setting_form.h"

#include <map_canvas/mapdrawerform.h>
#include <vehicle_client/kivoagv_config.h>
#include <vehicle_client/kivoagv_control.h>
#include <vehicle_client/kivoagv_other.h>
#include <vehicle_client/kivoagv_status.h>
#include <vehicle_client/kivoagv_task.h>
#include <vehicle_client/testing/io_time_limit.h>
#include <vehicle_client/vehicle_api.h>

#include <QLabel>
#include <QPixmap>
#include <QTabBar>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

// The panel's core against a fake vehicle controller on the test's own
// loopback address: construction, the polling thread, the connect and
// disconnect action, the load-map hand-over and destruction.

namespace {

using namespace panel_test;

// Message types the tests answer or look for: kInfo to kMapList travel on the status port,
// kLoadMap on the control port and kTaskCancel on the task port.
constexpr std::uint16_t kInfo = vehicle_api::status::kInfo;
constexpr std::uint16_t kLocation = vehicle_api::status::kLoc;
constexpr std::uint16_t kBlock = vehicle_api::status::kBlock;
constexpr std::uint16_t kLaser = vehicle_api::status::kLaser;
constexpr std::uint16_t kEmergency = vehicle_api::status::kEmergency;
constexpr std::uint16_t kReloc = vehicle_api::status::kReloc;
constexpr std::uint16_t kMapList = vehicle_api::status::kMap;
constexpr std::uint16_t kLoadMap = vehicle_api::control::kLoadMap;
constexpr std::uint16_t kTaskCancel = vehicle_api::task::kCancel;

// Every port group of the fake controller, so each of the bridge's clients can connect; a
// controller built with fewer ports refuses the missing ones, as AFailedConnectChangesNothing
// relies on.
const std::vector<std::uint16_t> kAllPorts = {fake::kStatusPort, fake::kControlPort, fake::kTaskPort,
                                              fake::kConfigPort, fake::kOtherPort,   fake::kPushPort};

// Gathers the header type of each frame received on `port`, in the order received() lists them;
// gives an empty vector if none came.
std::vector<std::uint16_t> typesOn(const fake::FakeController& controller, std::uint16_t port)
{
    std::vector<std::uint16_t> types;
    for (const fake::Received& r : controller.received())
        if (r.port == port) types.push_back(r.header.type);
    return types;
}

// Counts frames of any type on `port`, building the whole type list on each call.
std::size_t countOn(const fake::FakeController& controller, std::uint16_t port)
{
    return typesOn(controller, port).size();
}

class PanelCore : public PanelTest {
protected:
    // Replies are set before the panel exists, so the first polling cycle already finds answers.
    // The map "hall" and id "agv-7" are what AFailedPollKeepsTheHoldersRecord expects to survive
    // broken replies. The laser reply holds one scanner with no beams.
    PanelCore()
    {
        controller.reply(kInfo, R"({"current_map":"hall","id":"agv-7","ret_code":0})");
        controller.reply(kLocation, R"({"confidence":0.9,"ret_code":0})");
        controller.reply(kBlock, R"({"blocked":false,"ret_code":0})");
        controller.reply(kEmergency, R"({"emergency":false,"ret_code":0})");
        controller.reply(kReloc, R"({"reloc_status":2,"ret_code":0})");
        controller.reply(kLaser, R"({"lasers":[{"beams":[]}],"ret_code":0})");
        controller.reply(kTaskCancel, R"({"ret_code":0})");
    }
    // Members of this class are destroyed before the base's members, so without this reset the
    // panel and its polling thread would outlive the controller and the I/O limit.
    ~PanelCore() override { panel.reset(); }

    QString address() const { return QString::fromStdString(controller.address()); }
    // ASSERT_EQ inside a void helper only returns from the helper, so a failed connect is reported
    // but the calling test goes on.
    void connectStatusClient() { ASSERT_EQ(bridge->getKivoagvStatus()->connect(controller.address()), 0); }
    QString connectText() { return ui().pbn_connect->text(); }
    // Tabs 1 and 2 are the Status and Map tabs; tabsEnabled and tabsDisabled are not opposites,
    // and a mix of one enabled and one disabled fails both.
    bool tabsEnabled() { return ui().tbw_agv->isTabEnabled(1) && ui().tbw_agv->isTabEnabled(2); }
    bool tabsDisabled() { return !ui().tbw_agv->isTabEnabled(1) && !ui().tbw_agv->isTabEnabled(2); }
    // isEnabledTo(wd_robot_map) looks only at the buttons and their ancestors below the map
    // widget, so a disabled tab further up does not count.
    std::vector<bool> mapButtons()
    {
        std::vector<bool> enabled;
        for (QPushButton* b : {ui().pbn_refresh_map, ui().pbn_download_map, ui().pbn_loadmap})
            enabled.push_back(b->isEnabledTo(ui().wd_robot_map));
        return enabled;
    }
    // True only when all three buttons match; a mixed state makes both helpers false.
    bool mapButtonsEnabled() { return mapButtons() == std::vector<bool>(3, true); }
    bool mapButtonsDisabled() { return mapButtons() == std::vector<bool>(3, false); }
    // Lets the polling thread finish `cycles` more cycles (counted by their emergency request).
    bool waitCycles(std::size_t cycles)
    {
        // The target is taken from the current count, so cycles already finished do not count;
        // waitUntil runs the GUI thread's events while it waits.
        const std::size_t target = count(kEmergency) + cycles;
        return waitUntil([&] { return count(kEmergency) >= target; });
    }
    // The same without running the GUI thread's events.
    bool waitCyclesQuietly(std::size_t cycles)
    {
        const std::size_t target = count(kEmergency) + cycles;
        // Checks every millisecond and returns false after five seconds instead of failing the
        // test itself.
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (count(kEmergency) < target) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }
    // Counts only status-port frames, so the same type number arriving on another port is ignored.
    std::size_t count(std::uint16_t type)
    {
        const std::vector<std::uint16_t> types = typesOn(controller, fake::kStatusPort);
        return static_cast<std::size_t>(std::count(types.begin(), types.end(), type));
    }

    // A silent controller must not hold a test for the full 10 s.
    vehicle_client::testing::ScopedIoTimeLimit limit{5s};
    // Declared after `limit`, so the controller is built after the time limit is in place and
    // destroyed before it.
    fake::FakeController controller{kAllPorts};
    // Number of sigClickConnect and sigClickDisconnect emissions since makeCountingPanel.
    int connects = 0;
    int disconnects = 0;

    // Hooks up the counters and points the panel at the controller's address; a test wanting
    // another address calls updateIPAddress again afterwards.
    KivoAgvWidget& makeCountingPanel()
    {
        KivoAgvWidget& made = makePanel();
        QObject::connect(&made, &KivoAgvWidget::sigClickConnect, [this] { ++connects; });
        QObject::connect(&made, &KivoAgvWidget::sigClickDisconnect, [this] { ++disconnects; });
        made.updateIPAddress(address());
        return made;
    }
};

TEST_F(PanelCore, ConstructionSetsTheStartState)
{
    KivoAgvWidget& p = makePanel();

    EXPECT_EQ(ui().tbw_agv->currentIndex(), 0);
    EXPECT_TRUE(tabsEnabled());
    EXPECT_FALSE(ui().le_ip->isEnabled());
    EXPECT_TRUE(ui().chk_safeDetect->isEnabled());
    EXPECT_TRUE(ui().le_stop_dist->isEnabled());
    EXPECT_TRUE(ui().le_slow_dist->isEnabled());
    EXPECT_FALSE(ui().pbn_confirm_position->isEnabled());
    EXPECT_TRUE(ui().lbl_is_charging->isHidden());
    EXPECT_EQ(ui().stk_map->count(), 1);
    // The map stack holds only the map canvas at start.
    EXPECT_EQ(ui().stk_map->currentWidget(), Access::mapCanvas(p));

    // Each refresh timer is owned by the panel, so it goes with it, and none runs before a
    // connect.
    for (QTimer* timer : {Access::dataTimer(p), Access::mapTimer(p), Access::relocTimer(p)}) {
        EXPECT_FALSE(timer->isActive());
        EXPECT_EQ(timer->parent(), &p);
    }
    ASSERT_NE(p.getMapsetting(), nullptr);
    EXPECT_TRUE(p.getMapsetting()->isHidden());
    // The map settings form has no parent and so is its own hidden top-level window.
    EXPECT_EQ(p.getMapsetting()->parent(), nullptr);
    EXPECT_FALSE(p.isAgvConnected());

    // Nothing polls while the status client is not connected.
    EXPECT_FALSE(controller.waitReceived(1, 300ms));
}

TEST_F(PanelCore, ConnectGoesThroughTheOtherGroupThenTheBridgeAndDisconnectUndoesIt)
{
    DebugCapture debug;
    KivoAgvWidget& p = makeCountingPanel();

    // The connect runs off the GUI thread: the button is disabled at once, and
    // waitConnectionSettled waits for the action to end.
    p.click_pbn_connect();

    EXPECT_FALSE(ui().pbn_connect->isEnabled()) << "until the connect has ended";
    ASSERT_TRUE(waitConnectionSettled());
    EXPECT_TRUE(ui().pbn_connect->isEnabled());
    // The other group's port is checked first, then each port the bridge connects afterwards.
    EXPECT_TRUE(controller.waitAccepted(fake::kOtherPort, 1));
    for (std::uint16_t port :
         {fake::kStatusPort, fake::kControlPort, fake::kTaskPort, fake::kConfigPort, fake::kPushPort})
        EXPECT_TRUE(controller.waitAccepted(port, 1)) << port;
    EXPECT_TRUE(contains(debug.lines(), "agv 连接成功！"));
    EXPECT_EQ(connects, 1);
    EXPECT_TRUE(p.isAgvConnected());
    // A successful connect leaves a map refresh pending for the map timer to carry out.
    EXPECT_TRUE(Access::mapRefreshPending(p));
    EXPECT_EQ(connectText(), "Disconnect");
    EXPECT_TRUE(tabsEnabled());
    EXPECT_TRUE(Access::dataTimer(p)->isActive());
    EXPECT_TRUE(Access::mapTimer(p)->isActive());
    // Both refresh timers tick every 500 ms; the relocation timer stays off until a relocation is
    // under way.
    EXPECT_EQ(Access::dataTimer(p)->interval(), 500);
    EXPECT_EQ(Access::mapTimer(p)->interval(), 500);
    EXPECT_FALSE(Access::relocTimer(p)->isActive());
    // The bridge connected the status client, so the polling thread runs.
    EXPECT_TRUE(waitCycles(1));

    // Rendered, the Status and Map tabs read in dark text; kept for people to look at.
    const auto tabInk = [&](const QImage& image, int tab) {
        QTabBar* bar = ui().tbw_agv->tabBar();
        // tabRect is in the tab bar's coordinates; mapTo turns its top-left into the panel's, so
        // the rectangle indexes the grabbed image.
        return panel_artefacts::pixelsIn(
            image, QRect(bar->mapTo(&p, bar->tabRect(tab).topLeft()), bar->tabRect(tab).size()), panel_artefacts::dark);
    };
    // A fixed size keeps the saved image comparable from run to run.
    p.resize(907, 633);
    const QImage connected = p.grab().toImage();
    connected.save(panel_artefacts::path(QStringLiteral("panel_connected")));
    EXPECT_GT(tabInk(connected, 1), 0);
    EXPECT_GT(tabInk(connected, 2), 0);

    // The second click disconnects; the checks below run with no events processed, so the click
    // itself changes this state.
    p.click_pbn_connect();

    // At once, while the bridge lets its clients go on the command thread.
    EXPECT_FALSE(p.isAgvConnected());
    EXPECT_EQ(disconnects, 1);
    EXPECT_FALSE(Access::dataTimer(p)->isActive());
    EXPECT_FALSE(Access::mapTimer(p)->isActive());
    EXPECT_EQ(connectText(), "Connect");
    EXPECT_TRUE(tabsDisabled());
    const QImage disconnected = p.grab().toImage();
    // Disabled tabs are drawn without dark text, while tab 0 stays enabled and keeps it.
    EXPECT_EQ(tabInk(disconnected, 1), 0) << "greyed";
    EXPECT_EQ(tabInk(disconnected, 2), 0);
    EXPECT_GT(tabInk(disconnected, 0), 0);
    ASSERT_TRUE(waitConnectionSettled());
    EXPECT_TRUE(contains(debug.lines(), "断开成功！"));
    EXPECT_FALSE(bridge->getKivoagvStatus()->hasConnected());
    EXPECT_FALSE(bridge->getKivoagvOther()->hasConnected());
    // Nothing reached the task port, so disconnecting sent no task cancel.
    EXPECT_TRUE(typesOn(controller, fake::kTaskPort).empty()) << "no navigation ran: no cancel";

    // A second connect starts the refreshes again.
    p.click_pbn_connect();
    ASSERT_TRUE(waitConnectionSettled());
    EXPECT_EQ(connects, 2);
    EXPECT_TRUE(Access::dataTimer(p)->isActive());
    EXPECT_TRUE(Access::mapTimer(p)->isActive());
}

TEST_F(PanelCore, AFailedConnectChangesNothing)
{
    // A controller without the other group's port refuses the first connect.
    fake::FakeController statusOnly{{fake::kStatusPort}};
    // failureLine tells whether the panel writes its own failure line for this address.
    struct Case {
        std::string address;
        bool failureLine; // the panel's own; a refused connect is the client's to report
    };
    // The first address fails inside the client because the other port is missing; the two host
    // names produce the panel's failure line.
    for (const Case& c : {Case{statusOnly.address(), false}, Case{"localhost", true}, Case{"agv.local", true}}) {
        SCOPED_TRACE(c.address);
        DebugCapture debug;
        KivoAgvWidget& p = makeCountingPanel();
        // Replaces the address makeCountingPanel set.
        p.updateIPAddress(QString::fromStdString(c.address));

        p.click_pbn_connect();
        ASSERT_TRUE(waitConnectionSettled());

        EXPECT_EQ(contains(debug.lines(), "agv 连接失败！"), c.failureLine);
        // Told where the operator looks, not only in the debug output.
        EXPECT_TRUE(ui().tbw_agv->isVisibleTo(&p) && p.findChild<QLabel*>("lbl_command_failed")->isVisibleTo(&p));
        EXPECT_TRUE(p.findChild<QLabel*>("lbl_command_failed")
                        ->text()
                        .startsWith("Connect to " + QString::fromStdString(c.address) + " failed: "));
        EXPECT_FALSE(contains(debug.lines(), "agv 连接成功！"));
        EXPECT_FALSE(p.isAgvConnected());
        EXPECT_EQ(connects, 0);
        EXPECT_EQ(connectText(), "Connect");
        EXPECT_FALSE(Access::dataTimer(p)->isActive());
        EXPECT_FALSE(Access::mapTimer(p)->isActive());
        EXPECT_FALSE(bridge->getKivoagvStatus()->hasConnected());
        // The panel is destroyed in each round, so the next makeCountingPanel builds a fresh one.
        panel.reset();
    }
    // statusOnly never accepted a status connection: once the other group fails, the bridge
    // connects nothing.
    EXPECT_EQ(statusOnly.accepted(fake::kStatusPort), 0u) << "the bridge connects nothing after a failure";
}

TEST_F(PanelCore, PollsTheStatusRecordsInOrderWhileTheStatusClientIsConnected)
{
    // Shared with the controller's handler, which outlives this body.
    struct Arrivals {
        std::mutex mutex;
        std::vector<std::pair<std::uint16_t, std::chrono::steady_clock::time_point>> list;
    };
    const auto arrivals = std::make_shared<Arrivals>();
    // Replaces the canned replies: every request gets one body with both current_map and
    // reloc_status, under the reply type matching its request. The mutex is needed because this
    // runs on the controller's thread while the body reads the list.
    controller.setHandler([arrivals](const fake::Received& r) {
        {
            std::lock_guard<std::mutex> lock(arrivals->mutex);
            arrivals->list.emplace_back(r.header.type, std::chrono::steady_clock::now());
        }
        return std::vector<fake::Send>{fake::frame(vehicle_api::replyType(r.header.type),
                                                   R"({"current_map":"hall","reloc_status":2,"ret_code":0})")};
    });
    // The status client is connected before the panel exists, so polling starts as the panel is
    // built.
    connectStatusClient();
    KivoAgvWidget& p = makePanel();

    ASSERT_TRUE(waitCycles(3));
    const std::vector<std::uint16_t> plain = {kInfo, kLocation, kBlock, kEmergency};
    std::vector<std::uint16_t> types = typesOn(controller, fake::kStatusPort);
    // Three plain cycles give at least 12 requests, which must repeat info, location, block,
    // emergency; for example index 5 must be plain[1], the location.
    ASSERT_GE(types.size(), 12u);
    for (std::size_t i = 0; i < 12; ++i) EXPECT_EQ(types[i], plain[i % 4]) << i;
    EXPECT_EQ(Access::info(p).current_map, "hall");
    {
        // A cycle starts at least 100 ms after the one before it.
        std::lock_guard<std::mutex> lock(arrivals->mutex);
        std::vector<std::chrono::steady_clock::time_point> starts;
        for (const auto& [type, at] : arrivals->list)
            if (type == kInfo) starts.push_back(at);
        // The 90 ms bound leaves 10 ms of slack under the 100 ms gap.
        for (std::size_t i = 1; i < starts.size(); ++i) EXPECT_GE(starts[i] - starts[i - 1], 90ms) << i;
    }

    // The relocation watch and the downloaded map add their requests; the
    // scan comes right after the location it is placed with.
    Access::setRelocWatch(p, true);
    Access::setLaserWanted(p, true);
    // Two cycles let both settings take effect; clearing then means the list checked next holds
    // only cycles that use both.
    ASSERT_TRUE(waitCycles(2));
    controller.clearReceived();
    ASSERT_TRUE(waitCycles(2));
    types = typesOn(controller, fake::kStatusPort);
    const std::vector<std::uint16_t> full = {kReloc, kInfo, kLocation, kLaser, kBlock, kEmergency};
    // Takes the six requests from the first relocation request on; if none was found, start equals
    // end and the size check fails.
    const auto start = std::find(types.begin(), types.end(), kReloc);
    ASSERT_GE(types.end() - start, 6);
    EXPECT_EQ(std::vector<std::uint16_t>(start, start + 6), full);
    // The scan reply was stored, its ret_code 0 showing it came through.
    EXPECT_TRUE(waitUntil([&] { return Access::laser(p).ret_code == 0; }));
}

// A status request that raises (its reply is no JSON) leaves the holder's
// record as it was; one that fails without raising stores what it returns.
TEST_F(PanelCore, AFailedPollKeepsTheHoldersRecord)
{
    connectStatusClient();
    KivoAgvWidget& p = makePanel();
    // Wanting the laser adds the scan to each cycle, so its record fills too.
    Access::setLaserWanted(p, true);
    ASSERT_TRUE(
        waitUntil([&] { return Access::info(p).current_map == "hall" && Access::laser(p).lasers.size() == 1; }));

    // Neither body parses: one is not JSON, the other is cut off inside the array.
    controller.reply(kInfo, "no document");
    controller.reply(kLaser, "{\"lasers\":");
    // Three cycles make sure both broken replies have been handled.
    ASSERT_TRUE(waitCycles(3));
    EXPECT_EQ(Access::info(p).current_map, "hall");
    EXPECT_EQ(Access::info(p).id, "agv-7");
    EXPECT_EQ(Access::laser(p).lasers.size(), 1u);

    // A parsable failure reply is stored whole: ret_code -1, and current_map empty because the
    // body does not name it.
    controller.reply(kInfo, R"({"ret_code":-1})");
    ASSERT_TRUE(waitUntil([&] { return Access::info(p).ret_code == -1; }));
    EXPECT_EQ(Access::info(p).current_map, "");
}

// The status client alone carries no command: the panel shows itself
// connected once every client its buttons use is.
TEST_F(PanelCore, APanelBuiltOnConnectedClientsShowsItWithoutConnecting)
{
    connectStatusClient();
    KivoAgvWidget& p = makePanel();
    // The tabs are enabled by hand, so the check below shows the polling cycle disabling them
    // while only the status client is connected.
    ui().tbw_agv->setTabEnabled(1, true);
    ui().tbw_agv->setTabEnabled(2, true);

    ASSERT_TRUE(waitCycles(2));
    QCoreApplication::processEvents();
    EXPECT_EQ(connectText(), "Connect");
    EXPECT_TRUE(tabsDisabled());

    // The remaining clients are connected one at a time; before each one, a cycle with its events
    // confirms the text still says Connect.
    for (SocketClient* client :
         {static_cast<SocketClient*>(bridge->getKivoagvControl()), static_cast<SocketClient*>(bridge->getKivoagvTask()),
          static_cast<SocketClient*>(bridge->getKivoagvConfig()),
          static_cast<SocketClient*>(bridge->getKivoagvOther())}) {
        ASSERT_TRUE(waitCycles(1));
        QCoreApplication::processEvents();
        EXPECT_EQ(connectText(), "Connect") << "not every client is connected yet";
        ASSERT_EQ(client->connect(controller.address()), 0);
    }
    // Once the last client connects, the cycle shows Disconnect and enables the tabs, yet no
    // connect action ran, so isAgvConnected stays false and the timers stay off.
    EXPECT_TRUE(waitUntil([&] { return connectText() == "Disconnect" && tabsEnabled(); }));
    EXPECT_FALSE(p.isAgvConnected());
    EXPECT_FALSE(Access::dataTimer(p)->isActive());
    EXPECT_FALSE(Access::mapTimer(p)->isActive());
}

TEST_F(PanelCore, ConnectingSurvivesThePollingCycleAndTheConnectAction)
{
    connectStatusClient();
    KivoAgvWidget& p = makeCountingPanel();
    // startConnecting shows Connecting and disables the button; the cycles below must not
    // overwrite that text.
    p.startConnecting();
    EXPECT_EQ(connectText(), "Connecting");
    EXPECT_FALSE(ui().pbn_connect->isEnabled());

    ASSERT_TRUE(waitCycles(2));
    QCoreApplication::processEvents();
    EXPECT_EQ(connectText(), "Connecting");

    // A click on the disabled button does nothing.
    p.click_pbn_connect();
    EXPECT_FALSE(p.isAgvConnected());

    // The reconnect thread's text without disabling: the connect action keeps it.
    p.setPbnConnectText("Connecting");
    // Enabling the button by hand lets the next click through while the text still reads
    // Connecting.
    ui().pbn_connect->setEnabled(true);
    p.click_pbn_connect();
    ASSERT_TRUE(waitConnectionSettled());
    EXPECT_TRUE(p.isAgvConnected());
    EXPECT_EQ(connectText(), "Connecting");

    // stopConnecting restores Connect and enables the button; the next cycle then finds every
    // client connected and shows Disconnect.
    p.stopConnecting();
    EXPECT_EQ(connectText(), "Connect");
    EXPECT_TRUE(ui().pbn_connect->isEnabled());
    EXPECT_TRUE(waitUntil([&] { return connectText() == "Disconnect"; }));
}

TEST_F(PanelCore, ADisconnectWhileTheGuiIsBusyIsNotUndoneByAQueuedCycle)
{
    KivoAgvWidget& p = makeCountingPanel();
    p.click_pbn_connect();
    ASSERT_TRUE(waitConnectionSettled());
    ASSERT_TRUE(p.isAgvConnected());
    ASSERT_TRUE(waitCycles(1));

    // The GUI thread runs no events while the polling thread queues its next
    // cycle's display; then the operator disconnects.
    ASSERT_TRUE(waitCyclesQuietly(2));
    // The click changes the text to Connect at once, while displays from the quietly finished
    // cycles still wait in the queue.
    p.click_pbn_connect();
    ASSERT_EQ(connectText(), "Connect");

    // Two rounds of events deliver those queued displays; they must not bring Disconnect back.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(connectText(), "Connect");
    EXPECT_TRUE(tabsDisabled());
}

// The polling thread sends the load map once the control client is
// connected, and once only. A refused one leaves the current map's label as
// it was and tells the operator in one box; the map buttons wait for the
// answer meanwhile. Any code but 0 is a refusal, a positive one too.
class PanelLoadMapRefused : public PanelCore, public ::testing::WithParamInterface<int> {};

TEST_P(PanelLoadMapRefused, WaitsForTheControlClientAndTellsTheOperator)
{
    DebugCapture debug;
    // Answers each message box with Ok and records its text.
    BoxResponder responder(QMessageBox::Ok);
    // The reply carries the parameter as its code, for example 60001 gives {"ret_code":60001}.
    controller.reply(kLoadMap, R"({"ret_code":)" + std::to_string(GetParam()) + "}");
    connectStatusClient();
    makePanel();
    // The label starts as "dock" so an unchanged label can be told apart from "hall".
    ui().lbl_agv_current_map->setText(QStringLiteral("dock"));
    ui().cmb_maplist->addItems({QStringLiteral("hall"), QStringLiteral("yard")});
    ui().cmb_maplist->setCurrentIndex(0);

    // The map buttons disable at once, yet nothing reaches the control port during two cycles,
    // because the control client is not connected.
    ui().pbn_loadmap->click();
    EXPECT_TRUE(mapButtonsDisabled());
    ASSERT_TRUE(waitCycles(2));
    EXPECT_EQ(countOn(controller, fake::kControlPort), 0u) << "the control client is not connected";

    ASSERT_EQ(bridge->getKivoagvControl()->connect(controller.address()), 0);
    ASSERT_TRUE(waitUntil([&] { return responder.opened().size() == 1; }));
    const std::vector<fake::Received> received = controller.received();
    // The first control-port frame must be the load map naming the combo box's current entry.
    const auto sent = std::find_if(received.begin(), received.end(),
                                   [](const fake::Received& r) { return r.port == fake::kControlPort; });
    EXPECT_EQ(sent->header.type, kLoadMap);
    EXPECT_EQ(sent->body, R"({"map_name":"hall"})");
    EXPECT_EQ(responder.opened()[0].text, "Load map \"hall\" failed!");
    EXPECT_TRUE(contains(debug.lines(), "Load map \"hall\" faild! \n"));
    EXPECT_EQ(ui().lbl_agv_current_map->text(), "dock");
    EXPECT_TRUE(mapButtonsEnabled());

    // Not repeated after the failure.
    ASSERT_TRUE(waitCycles(3));
    EXPECT_EQ(countOn(controller, fake::kControlPort), 1u);
    EXPECT_EQ(responder.opened().size(), 1u);
}

// Builds test names from the codes: -1 becomes "Minus1", because gtest names allow only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Codes, PanelLoadMapRefused, ::testing::Values(-1, 1, 60001),
                         [](const ::testing::TestParamInfo<int>& param) {
                             return param.param < 0 ? "Minus" + std::to_string(-param.param)
                                                    : std::to_string(param.param);
                         });

// A click while the request is under way finds the button disabled; the
// label shows the map once the vehicle has loaded it, and the map list is
// asked for again (without the config client there is nothing to download).
TEST_F(PanelCore, ALoadMapHoldsTheMapButtonsUntilItsAnswer)
{
    // No box is expected, so an empty list at the end shows a successful load opens none.
    BoxResponder responder;
    // The 300 ms pause keeps the load map open while the clicks below arrive.
    controller.on(kLoadMap, {fake::pause(300ms), fake::frame(vehicle_api::replyType(kLoadMap), R"({"ret_code":0})")});
    controller.reply(kMapList, R"({"current_map":"hall","maps":["hall","yard"],"ret_code":0})");
    connectStatusClient();
    ASSERT_EQ(bridge->getKivoagvControl()->connect(controller.address()), 0);
    makePanel();
    ui().lbl_agv_current_map->setText(QStringLiteral("dock"));
    ui().cmb_maplist->addItems({QStringLiteral("hall"), QStringLiteral("yard")});
    ui().cmb_maplist->setCurrentIndex(0);

    ui().pbn_loadmap->click();
    // Waits until the request is sent, so the "yard" click and the refresh click both land during
    // the pause and find disabled buttons.
    ASSERT_TRUE(waitUntil([&] { return countOn(controller, fake::kControlPort) == 1; }));
    ui().cmb_maplist->setCurrentIndex(1);
    ui().pbn_loadmap->click();
    ui().pbn_refresh_map->click();
    EXPECT_TRUE(mapButtonsDisabled());
    EXPECT_EQ(ui().lbl_agv_current_map->text(), "dock") << "not loaded yet";

    // After the reply, the map list is asked for once and the buttons are enabled again.
    ASSERT_TRUE(waitUntil([&] { return count(kMapList) == 1 && mapButtonsEnabled(); }));
    EXPECT_EQ(ui().lbl_agv_current_map->text(), "hall");
    ASSERT_TRUE(waitCycles(3));
    // Only one load map went out: the "yard" click was dropped.
    EXPECT_EQ(typesOn(controller, fake::kControlPort), std::vector<std::uint16_t>{kLoadMap});
    EXPECT_EQ(count(kMapList), 1u);
    EXPECT_TRUE(responder.opened().empty());
}

TEST_F(PanelCore, DestructionWaitsForTheExchangeUnderWayAndNoLonger)
{
    // The info request is answered after a pause; the rest at once.
    const auto infoSeen = std::make_shared<std::atomic<bool>>(false);
    // Only the info request waits 600 ms; infoSeen is atomic because the handler sets it on the
    // controller's thread.
    controller.setHandler([infoSeen](const fake::Received& r) {
        const std::uint16_t replyType = vehicle_api::replyType(r.header.type);
        if (r.header.type != kInfo) return std::vector<fake::Send>{fake::frame(replyType, R"({"ret_code":0})")};
        *infoSeen = true;
        return std::vector<fake::Send>{fake::pause(600ms), fake::frame(replyType, R"({"ret_code":0})")};
    });
    connectStatusClient();
    makePanel();
    ASSERT_TRUE(waitUntil([&] { return infoSeen->load(); }));
    // Timed from the moment the info request is seen, so destruction must take about the rest of
    // the 600 ms pause: at least 500 ms, but under 4 s.
    const auto seen = std::chrono::steady_clock::now();

    panel.reset();

    const auto waited = std::chrono::steady_clock::now() - seen;
    EXPECT_GE(waited, 500ms) << "returned before the reply came";
    EXPECT_LT(waited, 4s) << "waited for more than the exchange under way";
    EXPECT_TRUE(bridge->getKivoagvStatus()->hasConnected()) << "the exchange ended with its reply";
}

} // namespace
