/*
 * Checks the operator panel's generated form on its own, before any panel code touches it.
 * formTable lists every named widget with its kind, starting text and containing widget; each
 * entry is found by object name, its class or frame style is checked by hasKind, and its visible
 * text is read by textOf. The PanelFormTest fixture sets the form up on a bare QWidget after
 * registering the plugin's resources. Other tests check page order and starting state, fixed sizes
 * and positions, the status bar's left-to-right order and the slot binding done by setupUi, and
 * render each page to images. The slot test uses its own SlotRecorder widget instead of the
 * fixture.
 */
#include "ui_kivoagvwidget.h"

#include "kivo_agv_resources.h"
#include "panel_artefacts.h"

#include <QBoxLayout>
#include <QSet>
#include <QStringList>

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The operator panel's form on its own: what the panel's code finds in it by
// object name, before the panel changes anything.

namespace {

// Page and Widget both map to a plain QWidget; Frame, VLine and HLine are all checked as a QFrame
// told apart by shape and shadow rather than by class.
enum class Kind { Tabs, Page, Widget, Frame, VLine, HLine, Stack, Button, Label, Edit, Combo, Check, Radio, Browser };

// One expected widget; `name` must match exactly one object name in the form.
struct Entry {
    std::string name;
    // Decides both how hasKind checks the widget and how textOf reads its text.
    Kind kind;
    std::string text;      // page title for a page
    std::string container; // a widget the entry lies in; empty for the form itself
};

// Every widget of the form with its kind, text and container; the status
// bar's entries run left to right.
std::vector<Entry> formTable()
{
    // clang-format off
    std::vector<Entry> table = {
        {"tbw_agv", Kind::Tabs, "", ""},
        {"wd_robot_control", Kind::Page, "Control", "tbw_agv"},
        {"wd_robot_status", Kind::Page, "Status", "tbw_agv"},
        {"wd_robot_map", Kind::Page, "Map", "tbw_agv"},
        {"tbw_log", Kind::Page, "Log", "tbw_agv"},
        {"wd_robot_adanced_setup", Kind::Page, "Adanced Setup", "tbw_agv"},
        {"wd_all", Kind::Widget, "", ""},

        {"frame_7", Kind::Frame, "", "wd_robot_control"},
        {"pbn_connect", Kind::Button, "Connect", "frame_7"},
        {"lbl_agv_connect_state", Kind::Label, "STATUS", "frame_7"},
        {"label_2", Kind::Label, "IP:", "frame_7"},
        {"le_ip", Kind::Edit, "", "frame_7"},
        {"label_13", Kind::Label, "Map name:", "frame_7"},
        {"lbl_login_map_name", Kind::Label, "", "frame_7"},
        {"label_20", Kind::Label, "agv name:", "frame_7"},
        {"lbl_login_agv_name", Kind::Label, "", "frame_7"},
        {"label_21", Kind::Label, "ID:", "frame_7"},
        {"lbl_login_id", Kind::Label, "", "frame_7"},

        {"frame_2", Kind::Frame, "", "wd_robot_status"},
        {"label_5", Kind::Label, "vx:", "frame_2"}, {"lbl_vx", Kind::Label, "", "frame_2"},
        {"label_6", Kind::Label, "vy:", "frame_2"}, {"lbl_vy", Kind::Label, "", "frame_2"},
        {"label_7", Kind::Label, "w:", "frame_2"}, {"lbl_w", Kind::Label, "", "frame_2"},
        {"label_9", Kind::Label, "current map:", "frame_2"}, {"lbl_current_map", Kind::Label, "", "frame_2"},
        {"label_10", Kind::Label, "robot name:", "frame_2"}, {"lbl_vehicle_id", Kind::Label, "", "frame_2"},
        {"label_11", Kind::Label, "controller temp:", "frame_2"}, {"lbl_controller_temp", Kind::Label, "", "frame_2"},
        {"label_14", Kind::Label, "is charging:", "frame_2"}, {"lbl_charging", Kind::Label, "", "frame_2"},
        {"label_16", Kind::Label, "hold brake:", "frame_2"}, {"lbl_brake", Kind::Label, "", "frame_2"},
        {"label_17", Kind::Label, "is soft_estop:", "frame_2"}, {"lbl_soft_emc", Kind::Label, "", "frame_2"},
        {"frame_di", Kind::Frame, "", "wd_robot_status"},
        {"frame_do", Kind::Frame, "", "wd_robot_status"},
        {"frame_3", Kind::Frame, "", "wd_robot_status"},
        {"label_22", Kind::Label, "blocked:", "frame_3"}, {"lbl_blocked", Kind::Label, "TextLabel", "frame_3"},
        {"label_24", Kind::Label, "block reason :", "frame_3"}, {"lbl_block_reason", Kind::Label, "TextLabel", "frame_3"},
        {"label_26", Kind::Label, "block_x:", "frame_3"}, {"lbl_block_x", Kind::Label, "TextLabel", "frame_3"},
        {"label_30", Kind::Label, "block_y:", "frame_3"}, {"lbl_block_y", Kind::Label, "TextLabel", "frame_3"},
        {"label_23", Kind::Label, "slowed:", "frame_3"}, {"lbl_slowed", Kind::Label, "TextLabel", "frame_3"},
        {"label_25", Kind::Label, "slow reason :", "frame_3"}, {"lbl_slow_reason", Kind::Label, "TextLabel", "frame_3"},
        {"label_29", Kind::Label, "slow_x:", "frame_3"}, {"lbl_slow_x", Kind::Label, "TextLabel", "frame_3"},
        {"label_33", Kind::Label, "slow_y:", "frame_3"}, {"lbl_slow_y", Kind::Label, "TextLabel", "frame_3"},
        {"label_15", Kind::Label, "min_dist:", "frame_3"}, {"lbl_min_laser_distance", Kind::Label, "TextLabel", "frame_3"},
        {"label_34", Kind::Label, "min_angle:", "frame_3"}, {"lbl_min_laser_angle", Kind::Label, "TextLabel", "frame_3"},
        {"label_35", Kind::Label, "name:", "frame_3"}, {"lbl_min_laser_name", Kind::Label, "TextLabel", "frame_3"},

        {"line_9", Kind::HLine, "", "wd_robot_map"},
        {"pbn_refresh_map", Kind::Button, "Refresh", "wd_robot_map"},
        {"pbn_download_map", Kind::Button, "Down Map", "wd_robot_map"},
        {"pbn_loadmap", Kind::Button, "Load map", "wd_robot_map"},
        {"cmb_maplist", Kind::Combo, "", "wd_robot_map"},
        {"label_119", Kind::Label, "current map:", "wd_robot_map"},
        {"lbl_agv_current_map", Kind::Label, "", "wd_robot_map"},
        {"stk_map", Kind::Stack, "", "wd_robot_map"},
        {"frame_6", Kind::Frame, "", "wd_robot_map"},
        {"pbn_move_forward", Kind::Button, "", "frame_6"},
        {"pbn_move_backward", Kind::Button, "", "frame_6"},
        {"pbn_rotate_clockwise", Kind::Button, "", "frame_6"},
        {"pbn_rotate_anti_clockwise", Kind::Button, "", "frame_6"},
        {"lbl_vw_unit", Kind::Label, "vw (deg/s):", "frame_6"}, {"le_wspeed", Kind::Edit, "", "frame_6"},
        {"lbl_vx_unit", Kind::Label, "vx (m/s):", "frame_6"}, {"le_speed", Kind::Edit, "", "frame_6"},
        {"frame_5", Kind::Frame, "", "wd_robot_map"},
        {"label_31", Kind::Label, "Move to:", "frame_5"},
        {"cmb_advanced_point", Kind::Combo, "", "frame_5"},
        {"pbn_move_to_target", Kind::Button, "move", "frame_5"},
        {"cmb_navigation_direction", Kind::Combo, "default", "frame_5"},
        {"pbn_pause_continue_navigation", Kind::Button, "pause", "frame_5"},
        {"pbn_cancel_navigation", Kind::Button, "cancel", "frame_5"},
        {"label_32", Kind::Label, "Navi status:", "frame_5"},
        {"lbl_navigation_status", Kind::Label, "", "frame_5"},
        {"frame_9", Kind::Frame, "", "wd_robot_map"},
        {"label_18", Kind::Label, "Relocation\uff1a", "frame_9"},
        {"cmb_relocate", Kind::Combo, "", "frame_9"},
        {"pbn_relocate", Kind::Button, "ReLocate", "frame_9"},
        {"pbn_confirm_position", Kind::Button, "Confirm", "frame_9"},
        {"lbl_relocate_status", Kind::Label, "", "frame_9"},

        {"rdo_current_log", Kind::Radio, "current log", "tbw_log"},
        {"rdo_history_log", Kind::Radio, "history log", "tbw_log"},
        {"txb_log", Kind::Browser, "", "tbw_log"},

        {"chk_auto_reconnect", Kind::Check, "Auto reconnect", "wd_robot_adanced_setup"},
        {"chk_safeDetect", Kind::Check, "SafeDetect", "wd_robot_adanced_setup"},
        {"label_36", Kind::Label, "Stop dist:", "wd_robot_adanced_setup"},
        {"le_stop_dist", Kind::Edit, "", "wd_robot_adanced_setup"},
        {"lbl_stop_dist_unit", Kind::Label, "m", "wd_robot_adanced_setup"},
        {"label_37", Kind::Label, "Slow dist:", "wd_robot_adanced_setup"},
        {"le_slow_dist", Kind::Edit, "", "wd_robot_adanced_setup"},
        {"lbl_slow_dist_unit", Kind::Label, "m", "wd_robot_adanced_setup"},
        {"chk_second_local", Kind::Check, "Second Local", "wd_robot_adanced_setup"},
        {"label_27", Kind::Label, "forward adjust", "wd_robot_adanced_setup"},
        {"le_forward_adjust", Kind::Edit, "", "wd_robot_adanced_setup"},
        {"label_28", Kind::Label, "backward adjust", "wd_robot_adanced_setup"},
        {"le_backward_adjust", Kind::Edit, "", "wd_robot_adanced_setup"},
        {"label_38", Kind::Label, "theta adjust", "wd_robot_adanced_setup"},
        {"le_theta_adjust", Kind::Edit, "", "wd_robot_adanced_setup"},

        {"frame", Kind::Frame, "", "wd_all"},
        {"lbl_safety", Kind::Label, "", "frame"},
        {"line_2", Kind::VLine, "", "frame"},
        {"label_12", Kind::Label, "", "frame"},
        {"lbl_is_charging", Kind::Label, "", "frame"},
        {"line", Kind::VLine, "", "frame"},
        {"lbl_emergency", Kind::Label, "", "frame"},
        {"line_8", Kind::VLine, "", "frame"},
        {"lbl_confidence", Kind::Label, "0", "frame"},
        {"line_5", Kind::VLine, "", "frame"},
        {"lbl_navi_status", Kind::Label, "NONE", "frame"},
        {"line_7", Kind::VLine, "", "frame"},
        {"lbl_blocked_or_slowed", Kind::Label, "unblocked", "frame"},
        {"line_3", Kind::VLine, "", "frame"},
        {"label", Kind::Label, "Pos[", "frame"},
        {"lbl_x", Kind::Label, "0", "frame"},
        {"label_3", Kind::Label, ",", "frame"},
        {"lbl_y", Kind::Label, "0", "frame"},
        {"label_4", Kind::Label, ",", "frame"},
        {"lbl_angle", Kind::Label, "0", "frame"},
        {"label_19", Kind::Label, "]", "frame"},
        {"line_4", Kind::VLine, "", "frame"},
        {"label_8", Kind::Label, "Station:", "frame"},
        {"lbl_current_station", Kind::Label, "", "frame"},
        {"line_6", Kind::VLine, "", "frame"},
        {"pbn_errors", Kind::Button, "nvx (0)", "frame"},
    };
    // clang-format on
    for (int i = 0; i < 9; ++i) {
        // Nine digital inputs, each with a caption label and a status label: for example i = 3
        // adds label_64 with text "DI_3" and lbl_di3_status with empty text.
        const std::string n = std::to_string(i);
        table.push_back({"label_" + std::to_string(61 + i), Kind::Label, "DI_" + n, "frame_di"});
        table.push_back({"lbl_di" + n + "_status", Kind::Label, "", "frame_di"});
    }
    // Ten digital outputs, each with a label and a button sharing one text: i = 9 adds lbl_DO9 and
    // pbn_DO9, both reading "DO_9".
    for (int i = 0; i < 10; ++i) {
        const std::string n = std::to_string(i);
        table.push_back({"lbl_DO" + n, Kind::Label, "DO_" + n, "frame_do"});
        table.push_back({"pbn_DO" + n, Kind::Button, "DO_" + n, "frame_do"});
    }
    // Table order matters only for entries inside "frame", which StatusBarRunsLeftToRight walks in
    // order; the appended DI and DO entries lie in other frames and do not affect it.
    return table;
}

::testing::AssertionResult hasKind(QWidget* w, Kind kind)
{
    // qobject_cast accepts any QFrame subclass, so a frame entry passes on shape and shadow alone;
    // a widget that is not a QFrame fails with its class name.
    auto frame = [w](QFrame::Shape shape, QFrame::Shadow shadow) {
        auto* f = qobject_cast<QFrame*>(w);
        if (f && f->frameShape() == shape && f->frameShadow() == shadow) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "a " << w->metaObject()->className() << " of the wrong frame style";
    };
    // Every other kind needs an exact class-name match, so a subclass of the expected class would
    // be reported as a mismatch.
    const char* expected = nullptr;
    switch (kind) {
    case Kind::Tabs: expected = "QTabWidget"; break;
    case Kind::Page:
    case Kind::Widget: expected = "QWidget"; break;
    case Kind::Frame: return frame(QFrame::StyledPanel, QFrame::Raised);
    case Kind::VLine: return frame(QFrame::VLine, QFrame::Sunken);
    case Kind::HLine: return frame(QFrame::HLine, QFrame::Sunken);
    case Kind::Stack: expected = "QStackedWidget"; break;
    case Kind::Button: expected = "QPushButton"; break;
    case Kind::Label: expected = "QLabel"; break;
    case Kind::Edit: expected = "QLineEdit"; break;
    case Kind::Combo: expected = "QComboBox"; break;
    case Kind::Check: expected = "QCheckBox"; break;
    case Kind::Radio: expected = "QRadioButton"; break;
    case Kind::Browser: expected = "QTextBrowser"; break;
    }
    // className() reports the most derived class, e.g. "QPushButton" for a plain push button.
    if (qstrcmp(w->metaObject()->className(), expected) == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "a " << w->metaObject()->className() << ", not a " << expected;
}

// The static casts assume the widget really has the entry's kind, which the hasKind check just
// before tests. Kinds without text (tabs, plain widgets, frames, lines, stacks) read as empty, so
// their table text must be "".
QString textOf(QWidget* w, Kind kind, QTabWidget* tabs)
{
    switch (kind) {
    // A page's text is its tab title, not a property of the page widget; tabs->indexOf finds the
    // tab that holds it.
    case Kind::Page: return tabs->tabText(tabs->indexOf(w));
    case Kind::Button:
    case Kind::Check:
    case Kind::Radio: return static_cast<QAbstractButton*>(w)->text();
    case Kind::Label: return static_cast<QLabel*>(w)->text();
    case Kind::Edit: return static_cast<QLineEdit*>(w)->text();
    case Kind::Combo: return static_cast<QComboBox*>(w)->currentText();
    case Kind::Browser: return static_cast<QTextBrowser*>(w)->toPlainText();
    default: return QString();
    }
}

// Widgets Qt makes inside its own widgets (the tab bar's scroll buttons
// among them), and the holders of fixed-position rows.
bool isInternal(const QString& name)
{
    // Names skipped when looking for widgets the table does not list: unnamed widgets, Qt-internal
    // children and the unnamed holders the form tool names layoutWidget.
    return name.isEmpty() || name.startsWith(QLatin1String("qt_")) || name.startsWith(QLatin1String("Scroll")) ||
           name.startsWith(QLatin1String("layoutWidget"));
}

// Each test gets a fresh form built by the generated setupUi on a plain QWidget; ui's pointers
// refer to children owned by `form`.
class PanelFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Registers the plugin's resources before setupUi, which may load images from them.
        initKivoAgvResources();
        ui.setupUi(&form);
    }

    // Returns the first match or nullptr; uniqueness of a name is checked separately with
    // findChildren.
    QWidget* find(const std::string& name) { return form.findChild<QWidget*>(QString::fromStdString(name)); }

    // Declared before ui so the widgets ui points into outlive nothing that uses them.
    QWidget form;
    Ui_KivoAgvWidget ui;
};

TEST_F(PanelFormTest, EveryWidgetByNameKindTextAndPlace)
{
    // The first pass checks each table entry against the form; the second, from the unlisted
    // check, checks every named form widget against the table.
    const std::vector<Entry> table = formTable();
    QSet<QString> listed;
    for (const Entry& e : table) {
        SCOPED_TRACE(e.name);
        listed.insert(QString::fromStdString(e.name));
        const QList<QWidget*> found = form.findChildren<QWidget*>(QString::fromStdString(e.name));
        // Exactly one widget per name: a missing or duplicated name fails here and ends the test,
        // so later entries go unchecked.
        ASSERT_EQ(found.size(), 1);
        QWidget* w = found.front();
        EXPECT_TRUE(hasKind(w, e.kind));
        EXPECT_EQ(textOf(w, e.kind, ui.tbw_agv), QString::fromStdString(e.text));
        // An empty container means the form itself; isAncestorOf accepts any depth, so a label
        // inside a layout holder inside frame_7 still counts as in frame_7.
        QWidget* container = e.container.empty() ? &form : find(e.container);
        ASSERT_NE(container, nullptr);
        EXPECT_TRUE(container->isAncestorOf(w));
    }

    // Any named, non-internal widget not in the table is collected and reported as one
    // comma-joined list.
    QStringList unlisted;
    for (QWidget* w : form.findChildren<QWidget*>())
        if (!isInternal(w->objectName()) && !listed.contains(w->objectName())) unlisted << w->objectName();
    EXPECT_TRUE(unlisted.isEmpty()) << unlisted.join(QLatin1String(", ")).toStdString();
}

TEST_F(PanelFormTest, PagesInOrderAndTheStartingState)
{
    EXPECT_EQ(form.objectName(), QStringLiteral("KivoAgvWidget"));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("KivoAgvWidget"));
    // The form's designed size, 907 by 633; RendersEveryPage expects its grabs to have the same
    // size.
    EXPECT_EQ(form.size(), QSize(907, 633));

    const QStringList pages = {"wd_robot_control", "wd_robot_status", "wd_robot_map", "tbw_log",
                               "wd_robot_adanced_setup"};
    // Five tabs in the listed order; the log page is the tab widget's page named tbw_log.
    ASSERT_EQ(ui.tbw_agv->count(), pages.size());
    for (int i = 0; i < pages.size(); ++i) EXPECT_EQ(ui.tbw_agv->widget(i)->objectName(), pages[i]) << i;
    // The form opens on index 4, the advanced setup page.
    EXPECT_EQ(ui.tbw_agv->currentIndex(), 4);
    // The map stack starts with no pages, so it has no current index, which QStackedWidget reports
    // as -1.
    EXPECT_EQ(ui.stk_map->count(), 0);
    EXPECT_EQ(ui.stk_map->currentIndex(), -1);

    // The direction combo's three items in order, with "default" selected at index 0.
    const QStringList directions = {"default", "forward", "backward"};
    ASSERT_EQ(ui.cmb_navigation_direction->count(), directions.size());
    for (int i = 0; i < directions.size(); ++i) EXPECT_EQ(ui.cmb_navigation_direction->itemText(i), directions[i]);
    EXPECT_EQ(ui.cmb_navigation_direction->currentIndex(), 0);
    // The map list, target point and relocation combos start with no items.
    for (QComboBox* empty : {ui.cmb_maplist, ui.cmb_advanced_point, ui.cmb_relocate}) EXPECT_EQ(empty->count(), 0);

    EXPECT_TRUE(ui.rdo_current_log->isChecked());
    EXPECT_FALSE(ui.rdo_history_log->isChecked());
    // With CustomContextMenu a right-click on the log view emits customContextMenuRequested
    // instead of opening Qt's default menu.
    EXPECT_EQ(ui.txb_log->contextMenuPolicy(), Qt::CustomContextMenu);
    for (QCheckBox* box : {ui.chk_auto_reconnect, ui.chk_safeDetect, ui.chk_second_local})
        EXPECT_FALSE(box->isChecked()) << box->objectName().toStdString();
    // Both status icons stretch their pixmaps to the label's size.
    EXPECT_TRUE(ui.lbl_is_charging->hasScaledContents());
    EXPECT_TRUE(ui.lbl_emergency->hasScaledContents());
}

// Collects every QObject under frame_do, layouts included, whose name contains "DO"
// (case-sensitive) and expects exactly the ten labels and ten buttons.
TEST_F(PanelFormTest, OnlyTheOutputWidgetsOfFrameDoCarryDoNames)
{
    QStringList expected;
    for (int i = 0; i < 10; ++i) expected << QStringLiteral("lbl_DO%1").arg(i) << QStringLiteral("pbn_DO%1").arg(i);
    QStringList named;
    for (QObject* o : ui.frame_do->findChildren<QObject*>())
        if (o->objectName().contains(QLatin1String("DO"))) named << o->objectName();
    // Both lists are sorted because findChildren gives no order this test relies on.
    expected.sort();
    named.sort();
    EXPECT_EQ(named, expected);
}

TEST_F(PanelFormTest, FixedSizesAndPositions)
{
    // Qt's marker for an unbounded dimension, used where a widget has no maximum.
    constexpr int kMax = QWIDGETSIZE_MAX;
    struct Size {
        const char* name;
        QSize minimum;
        QSize maximum;
    };
    // clang-format off
    const std::vector<Size> sizes = {
        {"frame_7", {400, 300}, {400, 300}},
        {"wd_all", {0, 30}, {kMax, 30}},
        {"pbn_connect", {100, 50}, {kMax, kMax}},
        {"label_2", {50, 0}, {kMax, kMax}},
        {"le_ip", {0, 40}, {kMax, 50}},
        {"label_13", {0, 0}, {100, kMax}},
        {"lbl_login_id", {300, 30}, {kMax, kMax}},
        {"frame_2", {0, 0}, {300, kMax}},
        {"lbl_vx", {100, 0}, {kMax, kMax}},
        {"frame_di", {0, 0}, {200, kMax}},
        {"lbl_di0_status", {20, 0}, {kMax, kMax}},
        {"frame_do", {0, 0}, {200, kMax}},
        {"pbn_DO0", {0, 0}, {50, kMax}},
        {"pbn_DO9", {0, 0}, {50, kMax}},
        {"frame_3", {200, 0}, {kMax, kMax}},
        {"label_24", {100, 0}, {kMax, kMax}},
        {"lbl_block_reason", {150, 0}, {kMax, kMax}},
        {"pbn_refresh_map", {0, 30}, {kMax, kMax}},
        {"cmb_maplist", {0, 30}, {kMax, kMax}},
        {"pbn_move_forward", {80, 80}, {60, 55}},
        {"pbn_move_backward", {80, 80}, {60, 55}},
        {"pbn_rotate_clockwise", {80, 80}, {50, 50}},
        {"pbn_rotate_anti_clockwise", {80, 80}, {50, 50}},
        {"le_wspeed", {0, 29}, {120, kMax}},
        {"le_speed", {0, 30}, {120, kMax}},
        {"frame_5", {0, 140}, {kMax, 140}},
        {"cmb_advanced_point", {0, 30}, {100, kMax}},
        {"pbn_move_to_target", {70, 30}, {kMax, kMax}},
        {"pbn_pause_continue_navigation", {70, 30}, {100, kMax}},
        {"pbn_cancel_navigation", {90, 30}, {100, kMax}},
        {"frame_9", {0, 100}, {kMax, kMax}},
        {"frame", {0, 0}, {kMax, 30}},
        {"lbl_safety", {15, 15}, {15, 15}},
        {"label_12", {45, 30}, {45, 30}},
        {"lbl_is_charging", {15, 15}, {15, 15}},
        {"lbl_emergency", {25, 25}, {kMax, kMax}},
        {"lbl_blocked_or_slowed", {0, 0}, {80, 30}},
        {"label", {0, 0}, {30, 30}},
        {"lbl_angle", {0, 0}, {80, 30}},
        {"label_8", {0, 0}, {70, 30}},
        {"lbl_current_station", {0, 0}, {80, 30}},
        {"pbn_errors", {90, 25}, {90, 25}},
    };
    // clang-format on
    for (const Size& s : sizes) {
        // Each listed widget's minimum and maximum size must match exactly, both width and height.
        SCOPED_TRACE(s.name);
        QWidget* w = find(s.name);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->minimumSize(), s.minimum);
        EXPECT_EQ(w->maximumSize(), s.maximum);
    }
    // frame_6's height is only bounded here: at least 200 and at most 300.
    EXPECT_GE(ui.frame_6->minimumHeight(), 200);
    EXPECT_EQ(ui.frame_6->maximumHeight(), 300);

    struct Place {
        const char* name;
        QPoint pos;
    };
    // Positions relative to each button's parent widget; pbn_move_forward sits 5 pixels above its
    // parent's top edge.
    for (const Place& p : std::vector<Place>{{"pbn_move_forward", {60, -5}},
                                             {"pbn_move_backward", {60, 50}},
                                             {"pbn_rotate_clockwise", {1, 35}},
                                             {"pbn_rotate_anti_clockwise", {116, 35}}})
        EXPECT_EQ(find(p.name)->pos(), p.pos) << p.name;

    // Rows placed at fixed positions, seen through a widget in each.
    struct Row {
        const char* member;
        QRect geometry;
    };
    // The geometry checked belongs to the direct parent of the named widget, i.e. the row holding
    // it, not to the widget itself.
    for (const Row& r : std::vector<Row>{{"frame_2", {10, 10, 889, 480}},
                                         {"le_wspeed", {2, 127, 201, 74}},
                                         {"chk_auto_reconnect", {30, 30, 240, 33}},
                                         {"chk_safeDetect", {31, 90, 870, 39}},
                                         {"chk_second_local", {30, 150, 594, 123}}})
        EXPECT_EQ(find(r.member)->parentWidget()->geometry(), r.geometry) << r.member;

    // Searches every horizontal layout in the map page for the one holding pbn_refresh_map; the
    // typed nullptr gives both returns of the lambda one type.
    const auto toolRow = [this] {
        for (QHBoxLayout* row : ui.wd_robot_map->findChildren<QHBoxLayout*>())
            if (row->indexOf(ui.pbn_refresh_map) >= 0) return row;
        return static_cast<QHBoxLayout*>(nullptr);
    }();
    ASSERT_NE(toolRow, nullptr);
    EXPECT_EQ(toolRow->spacing(), 2);
    // Stretch factors of the row's six items by index; e.g. item 3 takes four shares against one
    // share for item 0.
    const std::vector<int> stretch = {1, 1, 1, 4, 1, 3};
    for (int i = 0; i < static_cast<int>(stretch.size()); ++i) EXPECT_EQ(toolRow->stretch(i), stretch[i]) << i;
}

TEST_F(PanelFormTest, StatusBarRunsLeftToRight)
{
    // Showing the form activates its layouts, so the positions compared below are laid-out ones.
    form.show();
    // Starts at -1 so a first widget at x = 0 still passes.
    int previous = -1;
    for (const Entry& e : formTable()) {
        if (e.container != "frame") continue;
        // mapTo gives each widget's x in frame's coordinates even when it sits inside an
        // intermediate holder.
        const int x = find(e.name)->mapTo(ui.frame, QPoint(0, 0)).x();
        EXPECT_GT(x, previous) << e.name;
        previous = x;
    }
}

// A widget with some of the panel's slots: the form binds them by name.
class SlotRecorder : public QWidget {
    Q_OBJECT

public:
    // Each slot appends one word in call order, so the test can check both which slots ran and
    // their sequence.
    QStringList calls;

public slots:
    // setupUi connects slots named on_<object>_<signal> to the matching child's signal by name, so
    // no explicit connect appears here.
    void on_pbn_connect_clicked() { calls << QStringLiteral("connect"); }
    void on_pbn_DO9_clicked() { calls << QStringLiteral("DO9"); }
    void on_pbn_move_forward_pressed() { calls << QStringLiteral("forward pressed"); }
    void on_pbn_move_forward_released() { calls << QStringLiteral("forward released"); }
    // arg(bool) formats true as 1; the box starts unchecked, so one click passes checked = true
    // and records "safeDetect 1".
    void on_chk_safeDetect_clicked(bool on) { calls << QStringLiteral("safeDetect %1").arg(on); }
    void on_chk_second_local_clicked() { calls << QStringLiteral("second local"); }
};

TEST(PanelFormSlots, BoundByObjectName)
{
    // Runs without the fixture: slots bind only on the widget setupUi is given.
    SlotRecorder panel;
    Ui_KivoAgvWidget ui;
    ui.setupUi(&panel);
    // setupUi gives the recorder the form's own object name.
    EXPECT_EQ(panel.objectName(), QStringLiteral("KivoAgvWidget"));

    ui.pbn_connect->click();
    ui.pbn_DO9->click();
    // click() emits pressed, then released, so one click on the forward button records both
    // entries, in that order.
    ui.pbn_move_forward->click();
    ui.chk_safeDetect->click();
    ui.chk_second_local->click();
    // Six calls for five clicks, because of the forward button's pair.
    EXPECT_EQ(panel.calls,
              QStringList({"connect", "DO9", "forward pressed", "forward released", "safeDetect 1", "second local"}));
}

// Renders each page at the form's size into the build folder: each shows
// its own widgets, and no two look alike.
TEST_F(PanelFormTest, RendersEveryPage)
{
    // A text widget of each page, in page order.
    QWidget* const marks[] = {ui.lbl_agv_connect_state, ui.label_5, ui.pbn_refresh_map, ui.rdo_current_log,
                              ui.chk_auto_reconnect};
    // Shown so that grab renders the laid-out form rather than an unshown widget.
    form.show();
    std::vector<QImage> images;
    for (int i = 0; i < ui.tbw_agv->count(); ++i) {
        // Switches the visible page before each grab, so every image shows a different tab.
        ui.tbw_agv->setCurrentIndex(i);
        // Each grab must be the form's full designed size.
        images.push_back(form.grab().toImage());
        ASSERT_EQ(images.back().size(), QSize(907, 633));
        // File names combine the page index and object name, e.g. "panel_form_3_tbw_log" for the
        // log page.
        const QString name = QStringLiteral("panel_form_%1_%2").arg(i).arg(ui.tbw_agv->widget(i)->objectName());
        // Saving into the artefact folder must succeed for every page.
        EXPECT_TRUE(images.back().save(panel_artefacts::path(name))) << name.toStdString();
    }
    // marks[page] is the widget expected on that page; inkIn must be positive within its area.
    for (std::size_t page = 0; page < images.size(); ++page) {
        EXPECT_GT(panel_artefacts::inkIn(images[page], &form, marks[page]), 0) << page;
        // Compares each image with every earlier one: for five pages, ten comparisons in all.
        for (std::size_t other = 0; other < page; ++other) EXPECT_NE(images[page], images[other]) << page;
    }
    // The status bar under every page: "Pos[" and "errors (0)".
    for (const QImage& image : images) EXPECT_GT(panel_artefacts::inkIn(image, &form, ui.pbn_errors), 0);
}

} // namespace

#include "panel_form_test.moc"
