/*
 * Tests the installation node against the test host's recording data model. A new node (creation
 * type 0) writes each default once in a fixed order, while a loaded one (types 1, 2 and -1) writes
 * nothing and falls back to defaults only when reading. Each setter, reset and getter touches just
 * its own key, and the display-unit setters convert yards to metres by the host's unit setting at
 * every call. The tests also check the one-line script preamble, which must reach the node's
 * bridge over HTTP, and that openView pushes stored values into the built panel. Finally they
 * cover the dotted IPv4 check and the environment variable behind the default address.
 */
#include "installation/default_address.h"
#include "installation/kivoagv_installation_node.h"
#include "installation/kivoagv_installation_node_service.h"
#include "installation/kivoagv_installation_node_view.h"
#include "panel/kivoagvwidget.h"

#include <debug_capture.h>
#include <scoped_variable.h>
#include <velmo_test_host/host.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

using testhost::Value;
using testhost::Write;

namespace {

using Node = KivoagvInstallationNode;

class InstallationNode : public ::testing::Test {
protected:
    // Every node shares the fixture's host, model and bridge; creationType picks the host context
    // (0 for a new node), and a null view gives a node with no panel.
    std::shared_ptr<Node> makeNode(int creationType = 0, KivoagvInstallationNodeViewPtr nodeView = nullptr)
    {
        return std::make_shared<Node>(host, nodeView, model, bridge, testhost::Host::context(creationType));
    }
    // Writes made since the last call.
    std::vector<Write> newWrites()
    {
        // The writes are copied, then cleared, so each check sees only the writes made since its
        // previous call.
        std::vector<Write> writes = model->writes();
        model->clearWrites();
        return writes;
    }

    ScopedVariable noAddressVariable{vehicle_address::kEnvironment, std::nullopt};
    std::shared_ptr<testhost::Host> host = testhost::Host::create();
    std::shared_ptr<testhost::RecordingDataModel> model = host->newDataModel();
    // Built with port 0; the port it actually serves on is read back from the preamble, not fixed.
    JsonrpcServerPtr bridge = std::make_shared<JsonrpcServer>(0);
};

// The exact writes of a new node, in order. wspeed is 10 degrees in radians (10 × π / 180 =
// 0.17453292519943295), and auto_reconnect defaults to an empty string, not "false".
const std::vector<Write> kNewNodeWrites = {
    {"ip_address", std::string("127.0.0.1")},
    {"wspeed", 0.17453292519943295},
    {"speed", 0.1},
    {"stop_dist", 1.5},
    {"slow_dist", 2.5},
    {"safe_detect", false},
    {"auto_reconnect", std::string()},
};

TEST_F(InstallationNode, NewNodeWritesEveryDefaultInResetOrder)
{
    DebugCapture debug;
    auto node = makeNode(0);
    EXPECT_EQ(model->writes(), kNewNodeWrites);
    // No debug line is printed while the address variable is unset.
    EXPECT_TRUE(debug.lines().empty());
    // The node returns the very bridge pointer it was given.
    EXPECT_EQ(node->getJsonrpcServer(), bridge);
}

TEST_F(InstallationNode, LoadedNodeWritesNothingAndReadsDefaultsForMissingKeys)
{
    const std::map<std::string, Value> stored = {{"ip_address", std::string("127.0.0.9")},
                                                 {"auto_reconnect", std::string("true")},
                                                 {"slow_dist", 3.25},
                                                 {"safe_detect", true}};
    model->load(stored);
    // Creation types 1, 2 and -1 all behave as loading: the stored map stays exactly as loaded,
    // with nothing added.
    for (int creationType : {1, 2, -1}) {
        SCOPED_TRACE(creationType);
        auto node = makeNode(creationType);
        EXPECT_TRUE(model->writes().empty());
        EXPECT_EQ(model->values(), stored);
        EXPECT_EQ(node->get_ip_address(), "127.0.0.9");
        EXPECT_EQ(node->get_auto_reconnect(), "true");
        EXPECT_EQ(node->get_slow_dist(), 3.25);
        EXPECT_TRUE(node->get_safe_detect());
        // stop_dist, wspeed and speed are missing from the store, so their defaults are returned
        // on read but never written.
        EXPECT_EQ(node->get_stop_dist(), 1.5);
        EXPECT_EQ(node->get_wspeed(), 0.17453292519943295);
        EXPECT_EQ(node->get_speed(), 0.1);
    }
    EXPECT_TRUE(model->writes().empty()) << "reads write nothing";
}

// One row per key: a write, a read and a reset through the node, with the value the write stores
// and the default the reset restores.
struct KeyCase {
    const char* key;
    std::function<void(Node&)> write;
    std::function<Value(const Node&)> read;
    std::function<void(Node&)> reset;
    Value written;
    Value byDefault;
};

// Each writer and reset is one write of its own key, seen at once by the reader.
TEST_F(InstallationNode, WritersResetsAndReadersGoStraightToTheModel)
{
    const std::vector<KeyCase> cases = {
        {"ip_address", [](Node& n) { n.set_ip_address("127.0.0.5"); }, [](const Node& n) { return n.get_ip_address(); },
         [](Node& n) { n.reset_ip_address(); }, std::string("127.0.0.5"), std::string("127.0.0.1")},
        {"safe_detect", [](Node& n) { n.set_safe_detect(true); }, [](const Node& n) { return n.get_safe_detect(); },
         [](Node& n) { n.reset_safe_detect(); }, true, false},
        {"auto_reconnect", [](Node& n) { n.set_auto_reconnect("false"); },
         [](const Node& n) { return n.get_auto_reconnect(); }, [](Node& n) { n.reset_auto_reconnect(); },
         std::string("false"), std::string()},
        {"stop_dist", [](Node& n) { n.set_stop_dist(0.75); }, [](const Node& n) { return n.get_stop_dist(); },
         [](Node& n) { n.reset_stop_dist(); }, 0.75, 1.5},
        {"slow_dist", [](Node& n) { n.set_slow_dist(4.0); }, [](const Node& n) { return n.get_slow_dist(); },
         [](Node& n) { n.reset_slow_dist(); }, 4.0, 2.5},
        {"wspeed", [](Node& n) { n.set_wspeed(0.5); }, [](const Node& n) { return n.get_wspeed(); },
         [](Node& n) { n.reset_wspeed(); }, 0.5, 0.17453292519943295},
        {"speed", [](Node& n) { n.set_speed(0.3); }, [](const Node& n) { return n.get_speed(); },
         [](Node& n) { n.reset_speed(); }, 0.3, 0.1},
    };
    auto node = makeNode(1);
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.key);
        c.write(*node);
        // Exactly one write, under the row's own key: a setter never rewrites other keys.
        EXPECT_EQ(newWrites(), std::vector<Write>{Write(c.key, c.written)});
        EXPECT_EQ(c.read(*node), c.written);
        c.reset(*node);
        // A reset writes the default back, for example stop_dist returns to 1.5.
        EXPECT_EQ(newWrites(), std::vector<Write>{Write(c.key, c.byDefault)});
        EXPECT_EQ(c.read(*node), c.byDefault);
        // Another writer (the host's undo, a loaded installation) is seen too.
        model->load({{c.key, c.written}});
        // The model is loaded directly, bypassing the node, and the getter still sees the change,
        // so nothing is cached in the node.
        EXPECT_EQ(c.read(*node), c.written);
    }
}

// One row per conversion: the host's unit type, the value entered in display units, and the SI
// value expected under the key.
struct UnitCase {
    const char* what;
    int unitType;
    std::function<void(Node&, double)> setter;
    double entry;
    const char* key;
    double stored;
};

TEST_F(InstallationNode, DisplayUnitSettersStoreSi)
{
    auto stop = [](Node& n, double v) { n.setStopDist(v); };
    auto slow = [](Node& n, double v) { n.setSlowDist(v); };
    auto wspeed = [](Node& n, double v) { n.setWSpeed(v); };
    auto speed = [](Node& n, double v) { n.setSpeed(v); };
    // Unit type 1 is yards: 2.0 yd × 0.9144 = 1.8288 m, and 1.0 yd/s = 0.9144 m/s. Angular speed
    // is entered in degrees under both types, so 10 is stored as 10 × π / 180.
    const std::vector<UnitCase> cases = {
        {"stop distance in m", 0, stop, 2.0, "stop_dist", 2.0},
        {"stop distance in yd", 1, stop, 2.0, "stop_dist", 1.8288},
        {"slow distance in m", 0, slow, 3.5, "slow_dist", 3.5},
        {"slow distance in yd", 1, slow, 1.0, "slow_dist", 0.9144},
        {"angular speed, metric", 0, wspeed, 10, "wspeed", 0.17453292519943295},
        {"angular speed, imperial", 1, wspeed, 10, "wspeed", 0.17453292519943295},
        {"speed in m/s", 0, speed, 0.5, "speed", 0.5},
        {"speed in yd/s", 1, speed, 1.0, "speed", 0.9144},
    };
    // One node throughout: the unit type is asked at each call, not kept.
    auto node = makeNode(1);
    for (const UnitCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The unit type is set before each setter call, since the node reads it at the time of the
        // call.
        host->settings().setUnitType(c.unitType);
        c.setter(*node, c.entry);
        EXPECT_EQ(newWrites(), std::vector<Write>{Write(c.key, c.stored)});
    }
}

// The preamble names the port the bridge serves on: a call sent there by
// the test reaches this bridge.
TEST_F(InstallationNode, PreambleIsOneLineWithTheBridgesPort)
{
    auto node = makeNode();
    auto writer = std::make_shared<testhost::LuaScriptWriter>();
    node->generateScript(writer);
    ASSERT_EQ(writer->lines().size(), 1u);
    const std::string& line = writer->lines()[0];
    const std::string head = "local agv =sched.jsonrpc.proxy('http://127.0.0.1:";
    const std::string tail = "/jsonrpc')";
    // The line must be strictly longer than head plus tail, so the port has at least one
    // character.
    ASSERT_GT(line.size(), head.size() + tail.size()) << line;
    ASSERT_EQ(line.substr(0, head.size()), head);
    ASSERT_EQ(line.substr(line.size() - tail.size()), tail);
    const std::string port = line.substr(head.size(), line.size() - head.size() - tail.size());
    ASSERT_LE(port.size(), 5u) << port;
    // At most five characters, all digits, so std::stoi below parses the whole port.
    ASSERT_TRUE(std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; })) << port;

    // Sends configSafeDetect straight to that port; the bridge's safety values then read true,
    // 0.75 and 1.25, which shows that the fixture's bridge is the one serving there.
    httplib::Client http("127.0.0.1", std::stoi(port));
    http.set_connection_timeout(5);
    const auto answer = http.Post(
        "/jsonrpc", R"({"jsonrpc":"2.0","id":1,"method":"configSafeDetect","params":["true","0.75","1.25"]})",
        "application/json");
    ASSERT_TRUE(answer) << "nothing serves on the preamble's port";
    EXPECT_EQ(answer->status, 200);
    EXPECT_TRUE(bridge->getSafetyDetect());
    EXPECT_EQ(bridge->getStopDist(), 0.75);
    EXPECT_EQ(bridge->getSlowDist(), 1.25);
}

// Opening the node pushes what it stores into the panel its view built, as
// the host opens it again after the settings changed behind the panel;
// closing leaves the panel as it is. A node without a view does neither.
TEST_F(InstallationNode, OpenAndCloseViewWithOrWithoutAView)
{
    auto bare = makeNode(1);
    bare->openView();
    bare->closeView();
    bare->openView();
    // Without a view, opening and closing write nothing to the model and touch no panel.
    EXPECT_TRUE(model->writes().empty());

    // As the host does it: the service's view, built into the host's container.
    QWidget container;
    new QVBoxLayout(&container);
    // The service is built on the same bridge; createView returns the host-facing pointer, which
    // is cast to the concrete view so buildUi can be given the fixture's node.
    KivoagvInstallationNodeService service(bridge);
    zuno::velmo::InstallationNodeViewPtr hostView = service.createView(host);
    auto view = std::dynamic_pointer_cast<KivoagvInstallationNodeView>(hostView);
    ASSERT_TRUE(view);
    // The unique_ptr deletes the view when the test ends, because the shared pointer never does.
    const std::unique_ptr<KivoagvInstallationNodeView> owned(view.get()); // the host never deletes it
    auto node = makeNode(1, view);
    view->buildUi(zuno::velmo::widgetHandle(&container), node);
    auto* panel = container.findChild<KivoAgvWidget*>();
    ASSERT_NE(panel, nullptr);
    const auto stopShown = [&] { return panel->findChild<QLineEdit*>("le_stop_dist")->text().toStdString(); };
    const auto safeShown = [&] { return panel->findChild<QCheckBox*>("chk_safeDetect")->isChecked(); };
    // The built panel starts from the stored defaults, formatted to two decimals: 1.5 is shown as
    // "1.50", with the checkbox clear.
    ASSERT_EQ(stopShown(), "1.50");
    ASSERT_FALSE(safeShown());

    model->load({{"stop_dist", 0.5}, {"safe_detect", true}});
    node->closeView();
    // The panel is kept and updated in place, never rebuilt.
    EXPECT_EQ(container.findChild<KivoAgvWidget*>(), panel);
    EXPECT_EQ(stopShown(), "1.50") << "closing pushes nothing";
    EXPECT_FALSE(safeShown());

    node->openView();
    EXPECT_EQ(container.findChild<KivoAgvWidget*>(), panel);
    EXPECT_EQ(stopShown(), "0.50");
    EXPECT_TRUE(safeShown());

    model->load({{"stop_dist", 2.25}});
    node->openView();
    EXPECT_EQ(stopShown(), "2.25") << "each opening pushes again";
    // Pushing into the panel writes nothing back to the model.
    EXPECT_TRUE(model->writes().empty());
}

struct AddressCase {
    const char* text;
    bool valid;
};

TEST(DefaultAddress, DottedIpv4Literals)
{
    // Only four decimal parts of 0 to 255 are accepted. Empty parts, leading zeros, signs, spaces,
    // suffixes, hex, IPv6 and a full-width digit are all rejected, and so is 4294967297, which
    // would wrap to 1 in 32 bits (2^32 + 1).
    const std::vector<AddressCase> cases = {
        {"127.0.0.1", true},   {"0.0.0.0", true},    {"255.255.255.255", true}, {"192.168.10.200", true},
        {"10.0.0.1", true},    {"", false},          {"localhost", false},      {"1.2.3", false},
        {"1.2.3.4.5", false},  {"1.2.3.", false},    {".1.2.3", false},         {"1..2.3", false},
        {"256.1.1.1", false},  {"1.2.3.256", false}, {"1.2.3.1000", false},     {"01.2.3.4", false},
        {"1.2.3.00", false},   {" 1.2.3.4", false},  {"1.2.3.4 ", false},       {"1.2.3.4\n", false},
        {"+1.2.3.4", false},   {"1.2.3.-4", false},  {"1.2.3.4/24", false},     {"1.2.3.4:80", false},
        {"0x7f.0.0.1", false}, {"::1", false},       {"１.2.3.4", false},       {"4294967297.1.1.1", false},
    };
    for (const AddressCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(vehicle_address::isDottedIpv4(c.text), c.valid);
    }
    // The explicit length of 8 keeps the trailing NUL byte in the string; the plain C-string
    // constructor would drop it.
    EXPECT_FALSE(vehicle_address::isDottedIpv4(std::string("1.2.3.4\0", 8)));
}

struct VariableCase {
    std::optional<std::string> value;
    std::string address;
    bool reported;
};

TEST_F(InstallationNode, DefaultAddressFromTheEnvironment)
{
    const std::vector<VariableCase> cases = {
        {std::nullopt, "127.0.0.1", false},
        {std::string("127.0.0.42"), "127.0.0.42", false},
        {std::string("192.168.192.5"), "192.168.192.5", false},
        {std::string(""), "127.0.0.1", true},
        {std::string("agv.local"), "127.0.0.1", true},
        {std::string("300.1.1.1"), "127.0.0.1", true},
        {std::string("127.0.0.1 "), "127.0.0.1", true},
    };
    for (const VariableCase& c : cases) {
        SCOPED_TRACE(c.value.value_or("<unset>"));
        // The variable is scoped to one iteration, so each case sees only its own value.
        ScopedVariable variable(vehicle_address::kEnvironment, c.value);
        DebugCapture debug;

        auto fresh = host->newDataModel();
        Node node(host, nullptr, fresh, bridge, testhost::Host::context(0));
        // The address is the first write, as in the reset order of kNewNodeWrites.
        EXPECT_EQ(fresh->writes().front(), Write("ip_address", c.address));
        if (c.reported) {
            ASSERT_EQ(debug.lines().size(), 1u);
            EXPECT_NE(debug.lines()[0].find("KIVO_AGV_DEFAULT_ADDRESS"), std::string::npos) << debug.lines()[0];
        } else {
            EXPECT_TRUE(debug.lines().empty());
        }

        // A loaded installation without an address reads the same default.
        auto loaded = host->newDataModel();
        // A loaded node with an empty store reads the same environment-derived default, without
        // writing it.
        Node old(host, nullptr, loaded, bridge, testhost::Host::context(1));
        EXPECT_EQ(old.get_ip_address(), c.address);
        EXPECT_TRUE(loaded->writes().empty());
    }
}

} // namespace
