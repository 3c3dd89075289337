/*
 * Drives the program node's Qt form against a fake vehicle controller and recording data models,
 * checking what the form shows and what it writes to the shown node. The fixture connects the
 * bridge's status and config clients to the controller and queues canned answers for the
 * map-status and map-download requests. It opens nodes through BuiltView; openAndSettle waits for
 * the map look-up by watching the bridge's use count return to where it was. The tests cover
 * layout and texts, filling the station list from the current map, cutting long names, unit
 * conversion, one undo step per edit, and keeping the old list when the vehicle cannot answer.
 * Further tests check the look-up outliving the view or racing a change of shown node, and the
 * node service's factories.
 */
#include "built_view.h"
#include "fake_controller.h"

#include <debug_capture.h>
#include <gui_wait.h>

#include <vehicle_client/kivoagv_config.h>
#include <vehicle_client/kivoagv_status.h>
#include <vehicle_client/vehicle_api.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

using testhost::Value;

namespace {

using Node = KivoagvProgramNodeContribution;

// The map look-up: the map status, then the current map's document.
constexpr std::uint16_t kMapStatusType = vehicle_api::status::kMap;
// The second request of a look-up, sent on the config port with the map name that the map status
// reported as current.
constexpr std::uint16_t kDownloadMapType = vehicle_api::config::kDownloadMap;

// ret_code 0 with current_map "floor-2"; the look-up downloads that map, not the first in `maps`.
const std::string kMapStatus = R"({"ret_code":0,"current_map":"floor-2","maps":["floor-1","floor-2"]})";
// Points in map order with two classes mixed; the expected list keeps that order and both classes.
const std::string kMap = R"({"header":{"mapName":"floor-2"},"advancedPointList":[
    {"className":"LocationMark","instanceName":"LM2"},
    {"className":"ActionPoint","instanceName":"AP1"},
    {"className":"LocationMark","instanceName":"LM10"}]})";
// AP1 before LM10 shows the list follows the map document, neither sorted nor filtered by class.
const QStringList kMapPoints = {"LM2", "AP1", "LM10"};

QStringList entries(const QComboBox* combo)
{
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i) texts << combo->itemText(i);
    return texts;
}

// The entries a list held before, put there without calling a slot.
void prefill(QComboBox* combo, const QStringList& texts)
{
    // Blocking signals keeps clear() and addItems() from firing index changes, which would reach
    // the slot that writes the point to the shown node.
    const QSignalBlocker blocker(combo);
    combo->clear();
    combo->addItems(texts);
}

// Members are built in declaration order, so the host, controller and bridge exist before
// BuiltView takes them.
class ProgramView : public ::testing::Test {
public:
    // The view goes first, dropping its share of the bridge. Then the controller closes, failing
    // any exchange still open. The wait then expects the fixture's pointer to be the bridge's only
    // owner, which fails the test if a look-up thread still holds it.
    void TearDown() override
    {
        // Closing the controller ends any exchange still waiting; every
        // look-up's thread then lets go of the bridge.
        built.reset();
        vehicle.reset();
        EXPECT_TRUE(processEventsUntil([&] { return bridge.use_count() == 1; })) << "a look-up outlived its test";
    }

    // Status and config clients connect on their own, so a case can leave either one unconnected.
    void connectVehicle(bool status = true, bool config = true)
    {
        if (status) {
            ASSERT_EQ(bridge->getKivoagvStatus()->connect(vehicle->address()), 0);
        }
        if (config) {
            ASSERT_EQ(bridge->getKivoagvConfig()->connect(vehicle->address()), 0);
        }
    }
    // Queues one answer per request type; a look-up asks for the map status first and downloads
    // the named map only after a usable status answer.
    void answerMaps(const std::string& status = kMapStatus, const std::string& map = kMap)
    {
        vehicle->reply(kMapStatusType, status);
        vehicle->reply(kDownloadMapType, map);
    }

    // Each node gets its own model, kept in `models` for newWrites. Context 1 goes with stored
    // values and 0 with an empty node, as the service test below also passes.
    std::shared_ptr<Node> node(std::map<std::string, Value> stored = {})
    {
        auto model = host->newDataModel();
        model->load(stored);
        models.push_back(model);
        return built->node(host, model, stored.empty() ? 0 : 1);
    }
    // Every write any node's model took, since the last call.
    std::vector<testhost::Write> newWrites()
    {
        std::vector<testhost::Write> all;
        for (auto& model : models) {
            for (auto& w : model->writes()) all.push_back(w);
            model->clearWrites();
        }
        return all;
    }

    // Opens `node` and waits until its map look-up, if one started, has ended
    // and its answer has been handled.
    void openAndSettle(const std::shared_ptr<Node>& shown)
    {
        // The use count is sampled after show() and before openView(), so it counts no look-up. A
        // running look-up holds one more share, and equality again means it has ended; the final
        // processEvents delivers the answer it queued to the GUI thread. With no look-up the wait
        // returns at once.
        built->shown->show(shown); // lets go of the node shown before
        const long idle = bridge.use_count();
        shown->openView();
        ASSERT_TRUE(processEventsUntil([&] { return bridge.use_count() == idle; }));
        QCoreApplication::processEvents();
    }

    template <class T>
    T* find(const char* name) const
    {
        // A missing widget fails the current test with its name instead of stopping it here.
        T* widget = built->find<T>(name);
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    QComboBox* points() const { return find<QComboBox>("cmb_advanced_point"); }

    std::shared_ptr<testhost::Host> host = testhost::Host::create();
    std::unique_ptr<fake::FakeController> vehicle = std::make_unique<fake::FakeController>();
    JsonrpcServerPtr bridge = std::make_shared<JsonrpcServer>(0);
    std::unique_ptr<BuiltView> built = std::make_unique<BuiltView>(host, bridge);
    std::vector<std::shared_ptr<testhost::RecordingDataModel>> models;
};

// Every control under the two command radios, each disabled until its radio is checked.
const char* const kCommandControls[] = {
    "cmb_advanced_point", "cmb_direction", "pbn_advanced_setting", "le_speed",         "le_acc",
    "le_wspeed",          "le_wacc",       "cmb_safe_detect",      "le_stop_distance", "le_slow_distance"};

TEST_F(ProgramView, BuildLeavesEveryCommandOff)
{
    // Built without its form, so this test calls buildUi itself and can watch it.
    built = std::make_unique<BuiltView>(host, bridge, false);
    auto shown = node();
    built->shown->show(shown);
    // Drops the writes from showing the node, so the check below sees only what building the form
    // wrote.
    newWrites();

    // Captures debug output during buildUi; a slot whose signal Qt cannot find would print a
    // warning here.
    DebugCapture messages;
    built->buildUi();

    EXPECT_EQ(built->widget->parentWidget(), built->container.get());
    EXPECT_EQ(built->widget->objectName(), "KivoagvProgramNodeView");
    EXPECT_EQ(built->widget->windowTitle(), "PluginTestView");
    for (const char* radio : {"rdo_move_to", "rdo_safe_detect"}) {
        EXPECT_FALSE(find<QRadioButton>(radio)->isChecked()) << radio;
        EXPECT_TRUE(find<QRadioButton>(radio)->isEnabled()) << radio;
    }
    for (const char* name : kCommandControls) EXPECT_FALSE(find<QWidget>(name)->isEnabled()) << name;
    EXPECT_TRUE(find<QWidget>("wd_advanceed_setting")->isHidden());
    EXPECT_EQ(points()->count(), 0);
    EXPECT_EQ(entries(find<QComboBox>("cmb_direction")), QStringList({"default", "forward", "backward"}));
    EXPECT_EQ(find<QComboBox>("cmb_direction")->currentText(), "default");
    EXPECT_EQ(entries(find<QComboBox>("cmb_safe_detect")), QStringList({"true", "false"}));
    EXPECT_EQ(find<QComboBox>("cmb_safe_detect")->currentText(), "true");
    // Both command groups share one frame style set on the group widgets.
    for (const char* group : {"wd_move_to", "wd_safe_detect"})
        EXPECT_EQ(find<QWidget>(group)->styleSheet(), ".QWidget {border: 1px solid #A8A8A8; border-radius: 5px;}");

    EXPECT_TRUE(newWrites().empty()) << "filling the combos reached a setter";
    EXPECT_TRUE(host->undo().stepNames().empty());
    // Every slot found its signal, the deprecated QString overload included.
    EXPECT_TRUE(messages.lines().empty()) << messages.lines().front();
}

TEST_F(ProgramView, FormTextsAndGrids)
{
    const std::vector<std::pair<const char*, QString>> texts = {
        {"label", "Kivoagv Program Node"},
        {"rdo_move_to", "MoveTo"},
        {"lbl_direction", "Direction: "},
        {"pbn_advanced_setting", "+"},
        {"lbl_advanced_setting", "Advanced Agv Motion Profile Setting"},
        {"lbl_parameter_range", "speed ∈ [0,1.3] acc∈[0,5] wspeed∈[0,4.5] wacc∈[0,6.3]"},
        {"lbl_speed", "speed:"},
        {"lbl_speed_unit", "m/s"},
        {"lbl_acc", "acc:"},
        {"lbl_acc_unit", "m/s^2"},
        {"lbl_wspeed", "wspeed:"},
        {"lbl_wspeed_unit", "rad/s"},
        {"lbl_wacc", "wacc:"},
        {"lbl_wacc_unit", "rad/s^2"},
        {"rdo_safe_detect", "SafeDetect"},
        {"lbl_slow_disctance", "Slow Distance: "},
        {"lbl_slow_distance_unit", "m"},
        {"lbl_stop_distance", "Stop Distance: "},
        {"lbl_stop_distance_unit", "m"},
    };
    // The "text" property reads labels, buttons and radios alike, so one loop checks all kinds.
    for (const auto& [name, text] : texts) EXPECT_EQ(find<QWidget>(name)->property("text").toString(), text) << name;

    auto* button = find<QPushButton>("pbn_advanced_setting");
    EXPECT_EQ(button->minimumSize(), QSize(20, 20));
    EXPECT_EQ(button->maximumSize(), QSize(20, 20));
    EXPECT_EQ(button->iconSize(), QSize(16, 16));
    EXPECT_EQ(find<QWidget>("lbl_parameter_range")->geometry(), QRect(10, 90, 631, 51));

    // Row and column of each widget in the grid that holds it.
    const std::vector<std::tuple<const char*, int, int>> cells = {
        {"lbl_speed", 0, 0},
        {"le_speed", 0, 1},
        {"lbl_speed_unit", 0, 2},
        {"lbl_acc", 0, 3},
        {"le_acc", 0, 4},
        {"lbl_acc_unit", 0, 5},
        {"lbl_wspeed", 1, 0},
        {"le_wspeed", 1, 1},
        {"lbl_wspeed_unit", 1, 2},
        {"lbl_wacc", 1, 3},
        {"le_wacc", 1, 4},
        {"lbl_wacc_unit", 1, 5},
        {"lbl_slow_disctance", 0, 0},
        {"le_slow_distance", 0, 1},
        {"lbl_slow_distance_unit", 0, 2},
        {"lbl_stop_distance", 1, 0},
        {"le_stop_distance", 1, 1},
        {"lbl_stop_distance_unit", 1, 2},
    };
    for (const auto& [name, row, column] : cells) {
        SCOPED_TRACE(name);
        QWidget* widget = find<QWidget>(name);
        QGridLayout* grid = nullptr;
        // Takes the grid that holds the widget; indexOf is -1 in the other grid.
        for (auto* candidate : built->widget->findChildren<QGridLayout*>())
            if (candidate->indexOf(widget) >= 0) grid = candidate;
        ASSERT_NE(grid, nullptr);
        int r = -1, c = -1, rowSpan = 0, columnSpan = 0;
        grid->getItemPosition(grid->indexOf(widget), &r, &c, &rowSpan, &columnSpan);
        EXPECT_EQ(r, row);
        EXPECT_EQ(c, column);
    }
    // The limits grid sits in an inner widget of the advanced panel, at a fixed geometry.
    QWidget* limits = find<QLineEdit>("le_speed")->parentWidget();
    EXPECT_EQ(limits->parentWidget(), find<QWidget>("wd_advanceed_setting"));
    EXPECT_EQ(limits->geometry(), QRect(40, 0, 581, 77));
}

TEST_F(ProgramView, UpdateUiListsTheCurrentMapsPoints)
{
    answerMaps();
    connectVehicle();
    auto shown = node({{"move_to_command", true},
                       {"advanced_point", std::string("AP1")},
                       {"direction", std::string("backward")},
                       {"advanced_setting_command", true},
                       {"speed", std::string("0.5")},
                       {"safe_detect_on_or_off", std::string("false")},
                       {"safe_detect_stop_dist", std::string("0.4")}});
    openAndSettle(shown);

    // The node's stored "AP1" is selected in the new list, so refilling keeps the selection by
    // text.
    EXPECT_EQ(entries(points()), kMapPoints);
    EXPECT_EQ(points()->currentText(), "AP1");
    const auto received = vehicle->received();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].port, fake::kStatusPort);
    EXPECT_EQ(received[0].header.type, kMapStatusType);
    EXPECT_EQ(received[1].port, fake::kConfigPort);
    EXPECT_EQ(received[1].header.type, kDownloadMapType);
    // The download body names floor-2, the map_name taken from the status answer's current_map.
    EXPECT_EQ(nlohmann::json::parse(received[1].body), nlohmann::json({{"map_name", "floor-2"}}));

    EXPECT_TRUE(find<QRadioButton>("rdo_move_to")->isChecked());
    EXPECT_FALSE(find<QRadioButton>("rdo_safe_detect")->isChecked());
    EXPECT_EQ(find<QComboBox>("cmb_direction")->currentText(), "backward");
    EXPECT_EQ(find<QComboBox>("cmb_safe_detect")->currentText(), "false");
    EXPECT_EQ(find<QPushButton>("pbn_advanced_setting")->text(), "-");
    EXPECT_FALSE(find<QWidget>("wd_advanceed_setting")->isHidden());
    EXPECT_EQ(find<QLineEdit>("le_speed")->text(), "0.5");
    EXPECT_EQ(find<QLineEdit>("le_acc")->text(), "");
    EXPECT_EQ(find<QLineEdit>("le_stop_distance")->text(), "0.4");
    // With move-to checked and advanced_setting_command stored true, the move-to controls and the
    // open limits are enabled while the safe-detect ones are not.
    for (const char* name : {"cmb_advanced_point", "cmb_direction", "pbn_advanced_setting", "le_speed", "le_wacc"})
        EXPECT_TRUE(find<QWidget>(name)->isEnabled()) << name;
    for (const char* name : {"cmb_safe_detect", "le_stop_distance", "le_slow_distance"})
        EXPECT_FALSE(find<QWidget>(name)->isEnabled()) << name;

    // Setting the form from the node must not write back to the node or add an undo step.
    EXPECT_TRUE(newWrites().empty()) << "refilling the combos reached a setter";
    EXPECT_TRUE(host->undo().stepNames().empty());
}

TEST_F(ProgramView, StoredPointIsSelectedByExactText)
{
    answerMaps();
    connectVehicle();
    // Only an exact match is selected: a case difference, a trailing space, an unknown point or an
    // empty name each leave index -1.
    const std::vector<std::pair<std::string, int>> cases = {{"AP1", 1},  {"LM10", 2},  {"ap1", -1},
                                                            {"LM1", -1}, {"AP1 ", -1}, {"", -1}};
    for (const auto& [stored, index] : cases) {
        SCOPED_TRACE(stored);
        // A fresh node per case; showing it lets go of the previous one.
        openAndSettle(node({{"move_to_command", true}, {"advanced_point", stored}}));
        EXPECT_EQ(entries(points()), kMapPoints);
        EXPECT_EQ(points()->currentIndex(), index);
    }
    EXPECT_TRUE(host->undo().stepNames().empty());
}

// Station names from the vehicle are shown cut as the panel's lists cut them
// (256 characters at most, the last an ellipsis), and stay whole as what the
// node stores and selects by: a name of megabytes costs the list no more
// than a short one.
TEST_F(ProgramView, StationNamesAreShownCutAndKeptWhole)
{
    // 256 characters fit whole; 257 become 255 characters plus the ellipsis, again 256.
    const std::string exact(256, 'e');
    const std::string over(257, 'o');
    const std::string huge = "LM-" + std::string(5 * 1024 * 1024, 'h');
    // This map has no header and its points no className, and all four are still listed.
    answerMaps(kMapStatus, R"({"advancedPointList":[{"instanceName":")" + exact + R"("},{"instanceName":")" + over +
                               R"("},{"instanceName":")" + huge + R"("},{"instanceName":"LM2"}]})");
    connectVehicle();
    auto shown = node({{"move_to_command", true}, {"advanced_point", huge}});
    openAndSettle(shown);

    const QString ellipsis(QChar(0x2026));
    ASSERT_EQ(points()->count(), 4);
    EXPECT_EQ(points()->itemText(0), QString::fromStdString(exact));
    EXPECT_EQ(points()->itemText(1), QString(255, 'o') + ellipsis);
    EXPECT_EQ(points()->itemText(2), QString::fromStdString(huge.substr(0, 255)) + ellipsis);
    EXPECT_EQ(points()->itemText(3), "LM2");
    // The huge stored name matches entry 2 although its shown text is cut.
    EXPECT_EQ(points()->currentIndex(), 2) << "selected by its whole name";
    EXPECT_TRUE(host->undo().stepNames().empty());

    // Choosing an entry stores its whole name, not the shown text, so the node keeps all 5 MiB.
    for (const auto& [index, whole] : std::vector<std::pair<int, std::string>>{{1, over}, {0, exact}, {2, huge}}) {
        points()->setCurrentIndex(index);
        EXPECT_EQ(shown->get_advanced_point(), whole) << "entry " << index;
    }

    // A stored name equal to an entry's cut text is not that entry's name.
    auto other = node({{"move_to_command", true}, {"advanced_point", (QString(255, 'o') + ellipsis).toStdString()}});
    openAndSettle(other);
    EXPECT_EQ(points()->currentIndex(), -1);
}

// The node shown has no say in what a direction or switch combo offers.
TEST_F(ProgramView, UnknownStoredChoicesLeaveTheCombosUnselected)
{
    // "sideways" and "TRUE" are not among the entries; matching is case-sensitive, so both combos
    // show no selection and keep their own entries.
    openAndSettle(node({{"direction", std::string("sideways")}, {"safe_detect_on_or_off", std::string("TRUE")}}));
    EXPECT_EQ(find<QComboBox>("cmb_direction")->count(), 3);
    EXPECT_EQ(find<QComboBox>("cmb_direction")->currentIndex(), -1);
    EXPECT_EQ(find<QComboBox>("cmb_safe_detect")->count(), 2);
    EXPECT_EQ(find<QComboBox>("cmb_safe_detect")->currentIndex(), -1);
    EXPECT_TRUE(host->undo().stepNames().empty());
}

// One way the vehicle fails to give a map list: its queued answers, which clients are connected,
// and the request types the controller should see.
struct KeptCase {
    const char* what;
    std::function<void(fake::FakeController&)> answers;
    bool statusConnected;
    bool configConnected;
    std::vector<std::uint16_t> requests; // message types the controller got
};

class ProgramViewKeepsList : public ProgramView, public ::testing::WithParamInterface<KeptCase> {};

// The list is prefilled and OLD2 stored, so a kept list shows both, with OLD2 selected.
TEST_P(ProgramViewKeepsList, WhenTheVehicleCannotTell)
{
    const KeptCase& c = GetParam();
    c.answers(*vehicle);
    connectVehicle(c.statusConnected, c.configConnected);
    prefill(points(), {"OLD1", "OLD2"});
    auto shown = node({{"move_to_command", true}, {"advanced_point", std::string("OLD2")}});

    DebugCapture messages;
    openAndSettle(shown);

    EXPECT_EQ(entries(points()), QStringList({"OLD1", "OLD2"}));
    EXPECT_EQ(points()->currentText(), "OLD2");
    std::vector<std::uint16_t> requests;
    for (const auto& r : vehicle->received()) requests.push_back(r.header.type);
    EXPECT_EQ(requests, c.requests);
    std::vector<std::string> expected = {"KivoagvProgramNodeContribution::openView()"};
    // With the status client unconnected, its "not logined" message comes before the openView
    // line.
    if (!c.statusConnected) expected.insert(expected.begin(), "SocketClient client has not logined");
    EXPECT_EQ(messages.lines(), expected);
    EXPECT_TRUE(host->undo().stepNames().empty());
}

// Each case stops the look-up at a different point: no status client, a failing or malformed
// status answer, no config client, a failed download, or a connection closed mid-download.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProgramViewKeepsList,
    ::testing::Values(KeptCase{"status client not connected",
                               [](fake::FakeController& v) { v.reply(kMapStatusType, kMapStatus); },
                               false,
                               true,
                               {}},
                      KeptCase{"map status ret_code 1",
                               [](fake::FakeController& v) {
                                   // A nonzero ret_code ends the look-up after the status request;
                                   // the queued download answer is never asked for.
                                   v.reply(kMapStatusType, R"({"ret_code":1,"current_map":"floor-2"})");
                                   v.reply(kDownloadMapType, kMap);
                               },
                               true,
                               true,
                               {kMapStatusType}},
                      KeptCase{"map status without ret_code",
                               [](fake::FakeController& v) {
                                   // A status answer without ret_code is refused in the same way
                                   // as a nonzero one.
                                   v.reply(kMapStatusType, R"({"current_map":"floor-2"})");
                                   v.reply(kDownloadMapType, kMap);
                               },
                               true,
                               true,
                               {kMapStatusType}},
                      KeptCase{"config client not connected",
                               [](fake::FakeController& v) { v.reply(kMapStatusType, kMapStatus); },
                               true,
                               false,
                               {kMapStatusType}},
                      KeptCase{"download fails",
                               [](fake::FakeController& v) {
                                   // The map download is requested and refused, and the list stays
                                   // as it was.
                                   v.reply(kMapStatusType, kMapStatus);
                                   v.reply(kDownloadMapType, R"({"ret_code":-1})");
                               },
                               true,
                               true,
                               {kMapStatusType, kDownloadMapType}},
                      KeptCase{"map status reply is not JSON",
                               [](fake::FakeController& v) {
                                   // A raw reply frame carries text that is not JSON, which a
                                   // reply() of JSON could not send.
                                   v.on(kMapStatusType,
                                        {fake::frame(vehicle_api::replyType(kMapStatusType), "{not json")});
                                   v.reply(kDownloadMapType, kMap);
                               },
                               true,
                               true,
                               {kMapStatusType}},
                      KeptCase{"controller closes during the download",
                               [](fake::FakeController& v) {
                                   // The controller drops the connection instead of answering the
                                   // download.
                                   v.reply(kMapStatusType, kMapStatus);
                                   v.on(kDownloadMapType, {fake::closeConnection()});
                               },
                               true,
                               true,
                               {kMapStatusType, kDownloadMapType}}),
    [](const ::testing::TestParamInfo<KeptCase>& param) {
        // Parameter names allow only letters, digits and underscores: "map status ret_code 1"
        // becomes "map_status_ret_code_1".
        std::string name = param.param.what;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

TEST_F(ProgramView, NoNodeShownResetsTheForm)
{
    prefill(points(), {"LM2", "AP1"});
    openAndSettle(node({{"move_to_command", true},
                        {"advanced_point", std::string("AP1")},
                        {"direction", std::string("forward")},
                        {"advanced_setting_command", true},
                        {"speed", std::string("0.5")},
                        {"wacc", std::string("1")},
                        {"safe_detect_on_or_off", std::string("false")},
                        {"safe_detect_slow_dist", std::string("2")}}));
    ASSERT_TRUE(find<QRadioButton>("rdo_move_to")->isChecked());
    ASSERT_EQ(find<QPushButton>("pbn_advanced_setting")->text(), "-");

    // With no node shown, updateUi resets the form instead of reading a node.
    built->shown->show(nullptr);
    built->widget->updateUi();

    EXPECT_FALSE(find<QRadioButton>("rdo_move_to")->isChecked());
    EXPECT_FALSE(find<QRadioButton>("rdo_safe_detect")->isChecked());
    // The reset picks the first entry of each combo rather than clearing the selection.
    for (const char* combo : {"cmb_direction", "cmb_advanced_point", "cmb_safe_detect"})
        EXPECT_EQ(find<QComboBox>(combo)->currentIndex(), 0) << combo;
    EXPECT_EQ(find<QPushButton>("pbn_advanced_setting")->text(), "+");
    for (const char* edit : {"le_speed", "le_acc", "le_wspeed", "le_wacc", "le_stop_distance", "le_slow_distance"})
        EXPECT_TRUE(find<QLineEdit>(edit)->text().isEmpty()) << edit;
    for (const char* name : kCommandControls) EXPECT_FALSE(find<QWidget>(name)->isEnabled()) << name;
    EXPECT_TRUE(find<QWidget>("wd_advanceed_setting")->isHidden());
    // The reset writes nothing to any node.
    EXPECT_TRUE(host->undo().stepNames().empty());
}

struct UnitCase {
    int unitType;
    std::vector<std::pair<const char*, QString>> labels;
    QString range;
    std::vector<std::pair<const char*, QString>> edits;
};

TEST_F(ProgramView, ValuesAndLabelsInTheHostsUnits)
{
    const QString metricRange = "speed ∈ [0,1.3]\nacc∈[0,5]\nwspeed∈[0,260]\nwacc∈[0,360]";
    const QString otherRange = "speed ∈ [0,1.4]\nacc∈[0,5.5]\nwspeed∈[0,260]\nwacc∈[0,360]";
    const std::vector<UnitCase> cases = {
        {0,
         {{"lbl_speed_unit", "m/s"},
          {"lbl_acc_unit", "m/s²"},
          {"lbl_wspeed_unit", "°/s"},
          {"lbl_wacc_unit", "°/s²"},
          {"lbl_stop_distance_unit", "m"},
          {"lbl_slow_distance_unit", "m"}},
         metricRange,
         {{"le_speed", "0.9144"},
          {"le_acc", "1.8288"},
          {"le_wspeed", "30"},
          {"le_wacc", "180"},
          {"le_stop_distance", "2.7432"},
          {"le_slow_distance", "0.000123457"}}},
        {1,
         {{"lbl_speed_unit", "yd/s"},
          {"lbl_acc_unit", "yd/s²"},
          {"lbl_wspeed_unit", "°/s"},
          {"lbl_wacc_unit", "°/s²"},
          {"lbl_stop_distance_unit", "yd"},
          {"lbl_slow_distance_unit", "yd"}},
         otherRange,
         {{"le_speed", "1"},
          {"le_acc", "2"},
          {"le_wspeed", "30"},
          {"le_wacc", "180"},
          {"le_stop_distance", "3"},
          {"le_slow_distance", "0.000135014"}}},
        // A unit system the measures do not know: no suffix, SI lengths.
        {2,
         {{"lbl_speed_unit", ""}, {"lbl_wspeed_unit", ""}, {"lbl_stop_distance_unit", ""}},
         otherRange,
         {{"le_speed", "0.9144"}, {"le_wspeed", "30"}, {"le_stop_distance", "2.7432"}}},
    };
    auto shown = node({{"move_to_command", true},
                       {"speed", std::string("0.9144")},
                       {"acc", std::string("1.8288")},
                       {"wspeed", std::string("0.523599")},
                       {"wacc", std::string("3.14159")},
                       {"safe_detect_stop_dist", std::string("2.7432")},
                       {"safe_detect_slow_dist", std::string("0.000123457")}});
    for (const UnitCase& c : cases) {
        SCOPED_TRACE(c.unitType);
        // Changing the unit type and reopening the node reads the setting anew.
        host->settings().setUnitType(c.unitType);
        openAndSettle(shown);
        for (const auto& [name, text] : c.labels) EXPECT_EQ(find<QLabel>(name)->text(), text) << name;
        EXPECT_EQ(find<QLabel>("lbl_parameter_range")->text(), c.range);
        for (const auto& [name, text] : c.edits) EXPECT_EQ(find<QLineEdit>(name)->text(), text) << name;
    }
    // Converting values for display writes nothing back.
    EXPECT_TRUE(newWrites().empty());
}

// One form edit, the undo step name it must make, and the key and value the node's model must then
// hold.
struct EditCase {
    const char* what;
    std::function<void(ProgramView&)> edit;
    const char* step;
    const char* key;
    Value value;
};

// Each edit on the form reaches the shown node as one undoable step.
TEST_F(ProgramView, EachEditIsOneStepOnTheShownNode)
{
    // setText alone does not emit editingFinished, so the edit emits it as a user's Enter or focus
    // change would.
    auto lineEdit = [](const char* name, const char* text) {
        return [name, text](ProgramView& t) {
            QLineEdit* edit = t.find<QLineEdit>(name);
            edit->setText(QString::fromUtf8(text));
            emit edit->editingFinished();
        };
    };
    // setCurrentIndex emits the index change only when the index differs, so each case picks an
    // index other than the current one.
    auto choose = [](const char* name, int index) {
        return [name, index](ProgramView& t) { t.find<QComboBox>(name)->setCurrentIndex(index); };
    };
    auto click = [](const char* name) { return [name](ProgramView& t) { t.find<QAbstractButton>(name)->click(); }; };
    // The cases run in order on one node: move-to is checked first so the point, direction and
    // limits are enabled, and the limits are opened before the speeds. 90 °/s is stored as 1.5708
    // rad/s, and " 1.6 " is stored trimmed as "1.6".
    const std::vector<EditCase> cases = {
        {"choose move to", click("rdo_move_to"), "setMovetoCommand", "move_to_command", true},
        {"choose a point", choose("cmb_advanced_point", 1), "setAdvancedPoint", "advanced_point", std::string("AP1")},
        {"choose a direction", choose("cmb_direction", 2), "setDirection", "direction", std::string("backward")},
        {"open the limits", click("pbn_advanced_setting"), "setAdvancedSettingCommand", "advanced_setting_command",
         true},
        {"speed", lineEdit("le_speed", "1.2"), "setSpeed", "speed", std::string("1.2")},
        {"acc", lineEdit("le_acc", "0.5"), "setAcc", "acc", std::string("0.5")},
        {"wspeed", lineEdit("le_wspeed", "90"), "setWspeed", "wspeed", std::string("1.5708")},
        {"wacc", lineEdit("le_wacc", "180"), "setWacc", "wacc", std::string("3.14159")},
        {"choose safe detect", click("rdo_safe_detect"), "setSafeDetectCommand", "safe_detect_command", true},
        {"switch", choose("cmb_safe_detect", 1), "setSateDetect_OnOrOff", "safe_detect_on_or_off",
         std::string("false")},
        {"stop distance", lineEdit("le_stop_distance", "0.8"), "setSafeDetectStopDist", "safe_detect_stop_dist",
         std::string("0.8")},
        {"slow distance", lineEdit("le_slow_distance", " 1.6 "), "setSafeDetectSlowDist", "safe_detect_slow_dist",
         std::string("1.6")},
    };
    // Prefilled so index 1 is AP1 without a map look-up.
    prefill(points(), {"LM2", "AP1"});
    auto shown = node();
    auto model = models.back();
    openAndSettle(shown);
    // Discards writes from opening the node, leaving only those the edits make.
    newWrites();

    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.what);
        const auto before = host->undo().stepNames().size();
        c.edit(*this);
        const auto steps = host->undo().stepNames();
        // Exactly one new step per edit; the writes below must all carry that step's name.
        ASSERT_EQ(steps.size(), before + 1);
        EXPECT_EQ(steps.back(), c.step);
        EXPECT_EQ(model->value(c.key), std::optional<Value>(c.value));
        for (const auto& w : newWrites()) EXPECT_EQ(w.stepName, c.step) << w;
    }
}

TEST_F(ProgramView, AdvancedButtonOpensAndClosesTheLimits)
{
    auto shown = node({{"move_to_command", true}, {"advanced_point", std::string("LM2")}});
    openAndSettle(shown);
    auto* button = find<QPushButton>("pbn_advanced_setting");
    auto* panel = find<QWidget>("wd_advanceed_setting");
    ASSERT_TRUE(button->isEnabled());

    button->click();
    EXPECT_EQ(button->text(), "-");
    EXPECT_FALSE(panel->isHidden());
    EXPECT_TRUE(find<QLineEdit>("le_wacc")->isEnabled());
    EXPECT_TRUE(shown->get_advanced_setting_command());
    // Opening the limits makes the node report itself not defined, and closing them makes it
    // defined again.
    EXPECT_FALSE(shown->isDefined());

    button->click();
    EXPECT_EQ(button->text(), "+");
    EXPECT_TRUE(panel->isHidden());
    EXPECT_FALSE(find<QLineEdit>("le_wacc")->isEnabled());
    EXPECT_FALSE(shown->get_advanced_setting_command());
    EXPECT_TRUE(shown->isDefined());
    EXPECT_EQ(host->undo().stepNames(),
              (std::vector<std::string>{"setAdvancedSettingCommand", "setAdvancedSettingCommand"}));

    // Safe Detect closes the panel on the form only: the node keeps its flag.
    button->click();
    find<QRadioButton>("rdo_safe_detect")->click();
    EXPECT_EQ(button->text(), "+");
    EXPECT_TRUE(panel->isHidden());
    EXPECT_FALSE(button->isEnabled());
    EXPECT_TRUE(find<QWidget>("cmb_safe_detect")->isEnabled());
    EXPECT_TRUE(shown->get_advanced_setting_command());
    EXPECT_EQ(host->undo().stepNames().back(), "setSafeDetectCommand");
}

TEST_F(ProgramView, WithoutANodeSlotsOnlyChangeTheEnables)
{
    // The node exists but is never shown, so every slot below has no node to write to.
    auto hidden = node(); // exists, but the host shows none
    prefill(points(), {"LM2", "AP1"});
    newWrites();

    find<QRadioButton>("rdo_move_to")->click();
    EXPECT_TRUE(points()->isEnabled());
    EXPECT_TRUE(find<QWidget>("pbn_advanced_setting")->isEnabled());
    EXPECT_FALSE(find<QWidget>("cmb_safe_detect")->isEnabled());

    find<QPushButton>("pbn_advanced_setting")->click();
    // With no node shown, the button keeps "+" and the panel stays hidden.
    EXPECT_EQ(find<QPushButton>("pbn_advanced_setting")->text(), "+");
    EXPECT_TRUE(find<QWidget>("wd_advanceed_setting")->isHidden());

    points()->setCurrentIndex(1);
    find<QComboBox>("cmb_direction")->setCurrentIndex(1);
    for (const char* name : {"le_speed", "le_acc", "le_wspeed", "le_wacc", "le_stop_distance", "le_slow_distance"}) {
        find<QLineEdit>(name)->setText("1");
        emit find<QLineEdit>(name)->editingFinished();
    }

    find<QRadioButton>("rdo_safe_detect")->click();
    EXPECT_FALSE(points()->isEnabled());
    EXPECT_TRUE(find<QWidget>("cmb_safe_detect")->isEnabled());
    find<QComboBox>("cmb_safe_detect")->setCurrentIndex(1);

    // Neither edits nor clicks reached a model or the undo stack.
    EXPECT_TRUE(host->undo().stepNames().empty());
    EXPECT_TRUE(newWrites().empty());
}

// The map look-up runs beside the GUI thread: a controller that does not
// answer holds nothing up, and its late answer still fills the list.
TEST_F(ProgramView, SilentControllerDoesNotHoldTheGuiThread)
{
    // Only the download is answered; the map status reply is sent by hand below.
    vehicle->reply(kDownloadMapType, kMap); // the map status goes unanswered for now
    connectVehicle();
    prefill(points(), {"OLD"});
    auto shown = node(
        {{"move_to_command", true}, {"advanced_point", std::string("AP1")}, {"speed", std::string("0.5")}});

    // open() does not wait for the look-up, unlike openAndSettle.
    built->open(shown);
    // Had the view waited, the exchange would have timed out and closed the client.
    EXPECT_TRUE(bridge->getKivoagvStatus()->hasConnected());
    EXPECT_EQ(find<QLineEdit>("le_speed")->text(), "0.5");
    EXPECT_TRUE(find<QRadioButton>("rdo_move_to")->isChecked());
    EXPECT_EQ(entries(points()), QStringList({"OLD"}));
    // The status request has reached the controller and is still unanswered, while the form
    // already shows the node's values.
    ASSERT_TRUE(vehicle->waitReceived(1));

    vehicle->send(fake::kStatusPort, {fake::frame(vehicle_api::replyType(kMapStatusType), kMapStatus)});
    // The late answer is downloaded and handled on the GUI thread's event loop.
    ASSERT_TRUE(processEventsUntil([&] { return points()->count() == 3; }));
    EXPECT_EQ(entries(points()), kMapPoints);
    EXPECT_EQ(points()->currentText(), "AP1");
    EXPECT_TRUE(host->undo().stepNames().empty());
}

TEST_F(ProgramView, ViewDeletedWhileTheLookupRuns)
{
    vehicle->reply(kDownloadMapType, kMap);
    connectVehicle();
    auto shown = node({{"move_to_command", true}, {"advanced_point", std::string("AP1")}});
    // Sampled before opening, so `idle` counts the view's share of the bridge.
    const long idle = bridge.use_count();
    built->open(shown);
    ASSERT_TRUE(vehicle->waitReceived(1));

    // Destroys the view while the status request is still unanswered.
    built->destroyView();
    // Deleting the view did not wait for the exchange either.
    EXPECT_TRUE(bridge->getKivoagvStatus()->hasConnected());

    vehicle->send(fake::kStatusPort, {fake::frame(vehicle_api::replyType(kMapStatusType), kMapStatus)});
    ASSERT_TRUE(vehicle->waitReceived(2));
    // The look-up ends and lets go of the bridge; the view's own share is gone.
    ASSERT_TRUE(processEventsUntil([&] { return bridge.use_count() == idle - 1; }));
    QCoreApplication::processEvents();

    DebugCapture messages;
    // Opening the node again after its view is gone only logs its name.
    shown->openView();
    EXPECT_EQ(messages.lines(), std::vector<std::string>{"KivoagvProgramNodeContribution::openView()"});
}

// The look-up started for the first node must not fill the list once the second node is shown.
TEST_F(ProgramView, AnswerForANodeNoLongerShownIsDropped)
{
    vehicle->reply(kDownloadMapType, kMap);
    connectVehicle();
    prefill(points(), {"OLD"});
    auto first = node({{"move_to_command", true}, {"advanced_point", std::string("AP1")}});
    auto second = node({{"move_to_command", true}, {"advanced_point", std::string("LM2")}});
    const long idle = bridge.use_count();
    built->open(first);
    ASSERT_TRUE(vehicle->waitReceived(1));

    // The shown node changes while the first node's look-up waits for its status answer.
    built->shown->show(second);
    vehicle->send(fake::kStatusPort, {fake::frame(vehicle_api::replyType(kMapStatusType), kMapStatus)});
    ASSERT_TRUE(vehicle->waitReceived(2));
    ASSERT_TRUE(processEventsUntil([&] { return bridge.use_count() == idle; }));
    QCoreApplication::processEvents();

    // The first node's answer arrived and was dropped, so the list keeps what it held.
    EXPECT_EQ(entries(points()), QStringList({"OLD"}));
    EXPECT_TRUE(host->undo().stepNames().empty());
}

TEST(ProgramNodeService, IdentityAndFactories)
{
    auto host = testhost::Host::create();
    auto bridge = std::make_shared<JsonrpcServer>(0);
    KivoagvProgramNodeService service(bridge);
    EXPECT_EQ(service.getId(), "Kivoagv");
    EXPECT_EQ(service.getTitle(), "Kivoagv");
    EXPECT_EQ(service.getIcon(), "img:node-comment.png");
    // A null contribution configuration is accepted without effect on the checks below.
    service.configureContribution(nullptr);

    auto view = service.createView(host);
    // QPointer turns null if the widget is deleted, so the check after reset() shows the returned
    // pointer does not own the view.
    QPointer<KivoagvProgramNodeView> widget = dynamic_cast<KivoagvProgramNodeView*>(view.get());
    ASSERT_FALSE(widget.isNull());
    EXPECT_EQ(widget->parentWidget(), nullptr);
    view.reset();
    ASSERT_FALSE(widget.isNull()) << "the handed-out pointer must not delete the view";

    // A node made from the host's objects: its model, its creation type, the service's bridge.
    auto model = host->newDataModel();
    model->load({{"safe_detect_command", true}, {"safe_detect_on_or_off", std::string("true")}});
    // A no-op deleter hands the widget to createNode without giving it ownership; the test deletes
    // it at the end.
    view = zuno::velmo::ProgramNodeViewPtr(widget.data(), [](zuno::velmo::ProgramNodeView*) {});
    const long before = bridge.use_count();
    auto loaded = service.createNode(host, view, model, testhost::Host::context(1));
    // A loaded node takes its title from its stored safe-detect values, and loading writes
    // nothing.
    EXPECT_EQ(loaded->getTitle(), "Kivoagv Safe Detect true");
    EXPECT_TRUE(model->writes().empty());
    // Each created node holds one share of the service's bridge.
    EXPECT_EQ(bridge.use_count(), before + 1);
    auto fresh = service.createNode(host, view, host->newDataModel(), testhost::Host::context(0));
    EXPECT_EQ(fresh->getTitle(), "Kivoagv");
    delete widget.data();
}

using ProgramViewDeathTest = ProgramView;

TEST_F(ProgramViewDeathTest, MissingProviderStopsTheProcess)
{
    // Threadsafe style runs the death test in a fresh process, needed where other threads may
    // already be running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    built = std::make_unique<BuiltView>(host, bridge, false);
    // A null contribution must end the process with a message naming the check and the view's
    // source file.
    EXPECT_DEATH(built->view->buildUi(zuno::velmo::widgetHandle(built->container.get()), nullptr),
                 "\"contribution\" in file src/program/kivoagv_program_node_view");
}

} // namespace
