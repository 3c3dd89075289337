/*
 * Tests the installation node service and the view it creates. A first test works the service
 * alone: the view it makes has no Qt parent and outlives the reset of its shared pointer, so the
 * test deletes it. The fixture-based tests build the panel into the host's container from stored
 * node values. They check that the edits, checkboxes, unit label and bridge show those values in
 * the host's unit, that each panel signal writes one node key back, and that the panel is drawn
 * where the layout puts it. Stored distances are in metres and angular speed in radians, as the
 * worked conversions show.
 */
#include "installation_view_fixture.h"
#include "panel_artefacts.h"

#include "panel/setting_form.h"

#include <view_prefs/user_settings.h>

#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

// The installation node service, and the view that places the operator panel
// in the host's container, fills it from the node and hands its edits back.

namespace {

using namespace installation_test;
using testhost::Write;

TEST(InstallationService, TitleIconAndAViewThatThePointerDoesNotDelete)
{
    auto host = testhost::Host::create();
    auto bridge = std::make_shared<JsonrpcServer>(0);
    KivoagvInstallationNodeService service(bridge);
    // Asking twice checks that the title and icon do not change between calls.
    for (int call = 0; call < 2; ++call) {
        EXPECT_EQ(service.getTitle(), "Kivoagv");
        EXPECT_EQ(service.getIcon(), "icon:node-planes.png");
    }
    // A null contribution is accepted without a crash.
    service.configureContribution(nullptr);

    zuno::velmo::InstallationNodeViewPtr view = service.createView(host);
    QPointer<KivoagvInstallationNodeView> made = dynamic_cast<KivoagvInstallationNodeView*>(view.get());
    ASSERT_TRUE(made);
    // With no parent, no other Qt object will delete the view along with itself.
    EXPECT_EQ(made->parent(), nullptr);
    view.reset();
    // The QPointer clears itself when the view is destroyed, so a non-null pointer here proves the
    // shared pointer's reset left it alive.
    ASSERT_TRUE(made) << "the shared pointer deleted the view";

    // A view whose buildUi never ran has nothing to push into and no thread to join.
    made->updateUi();
    made->auto_reconnect();
    // Nothing else deletes the view, so the test ends its life here.
    delete made.data();
}

class InstallationView : public InstallationViewTest {
protected:
    QString text(const char* name) const { return find<QLineEdit>(name)->text(); }
    bool ticked(const char* name) const { return find<QCheckBox>(name)->isChecked(); }
    QString formText(const char* name) const
    {
        // The map settings edits are searched under the form that getMapsetting returns, not
        // through find on the panel.
        return panel()->getMapsetting()->findChild<QLineEdit*>(QString::fromLatin1(name))->text();
    }
};

// Display preferences for one test, the defaults back afterwards.
struct ScopedPreferences {
    // Member initializers of saved run before this body, so saved holds the preferences from
    // before the test.
    ScopedPreferences()
    {
        Settings::setScaleAgv(5);
        Settings::setScaleLM(6);
        Settings::setScaleDistance(150);
        Settings::setScaleAxis(7);
        Settings::setBlur(4);
        Settings::setResolution(0.2);
        Settings::setMaxLogCount(30);
    }
    ~ScopedPreferences()
    {
        Settings::setScaleAgv(saved.scaleAgv);
        Settings::setScaleLM(saved.scaleLM);
        Settings::setScaleDistance(saved.scaleDistance);
        Settings::setScaleAxis(saved.scaleAxis);
        Settings::setBlur(saved.blur);
        Settings::setResolution(saved.resolution);
        Settings::setMaxLogCount(saved.maxLogCount);
    }
    struct {
        int scaleAgv = Settings::getScaleAgv();
        int scaleLM = Settings::getScaleLM();
        int scaleDistance = Settings::getScaleDistance();
        int scaleAxis = Settings::getScaleAxis();
        int blur = Settings::getBlur();
        double resolution = Settings::getResolution();
        int maxLogCount = Settings::getMaxLogCount();
    } saved;
};

TEST_F(InstallationView, BuildUiPlacesThePanelAndPushesTheStoredSettings)
{
    ScopedPreferences preferences;
    // Unit type 1 shows yards: 0.9144 m becomes "1.00", 1.8288 m "2.00", 0.4572 m/s "0.50", and
    // 0.17453 rad/s (10°/s) "10.00", each with two decimals.
    host->settings().setUnitType(1);
    build("false", {{"safe_detect", true},
                    {"stop_dist", 0.9144},
                    {"slow_dist", 1.8288},
                    {"speed", 0.4572},
                    {"wspeed", 0.17453292519943295}});

    ASSERT_NE(panel(), nullptr);
    EXPECT_EQ(panel()->parentWidget(), container.get());
    EXPECT_EQ(container->layout()->indexOf(panel()), 0);

    EXPECT_EQ(text("le_ip"), QString::fromStdString(controller.address()));
    // The address is shown read-only in the panel.
    EXPECT_FALSE(find<QLineEdit>("le_ip")->isEnabled());
    EXPECT_TRUE(ticked("chk_safeDetect"));
    EXPECT_FALSE(ticked("chk_auto_reconnect"));
    EXPECT_EQ(text("le_stop_dist"), "1.00");
    EXPECT_EQ(text("le_slow_dist"), "2.00");
    EXPECT_EQ(text("le_speed"), "0.50");
    EXPECT_EQ(text("le_wspeed"), "10.00");
    EXPECT_EQ(find<QLabel>("lbl_stop_dist_unit")->text(), "yd");
    // The bridge receives the stored metre values unconverted, whatever unit the panel shows.
    EXPECT_TRUE(bridge->getSafetyDetect());
    EXPECT_EQ(bridge->getStopDist(), 0.9144);
    EXPECT_EQ(bridge->getSlowDist(), 1.8288);

    const std::vector<std::pair<const char*, const char*>> form = {
        {"le_scale_agv", "5"}, {"le_scale_lm", "6"},     {"le_scale_distance", "150"}, {"le_scale_axis", "7"},
        {"le_blur", "4"},      {"le_resolution", "0.2"}, {"le_max_log_count", "30"},
    };
    for (const auto& [edit, shown] : form) EXPECT_EQ(formText(edit), shown) << edit;

    EXPECT_TRUE(model->writes().empty()) << "filling the panel must not write the node back";
}

// The host opens the node again after its settings changed behind the panel.
TEST_F(InstallationView, OpenViewPushesTheSettingsAgain)
{
    host->settings().setUnitType(1);
    build("false");
    // Confirms the panel shows yards before the unit is switched, so the later "m" label and
    // values come from the reopen.
    ASSERT_EQ(text("le_stop_dist"), "1.64");

    // Unit type 0 shows metres, so 0.5 reads "0.50", and 0.5236 rad/s reads "30.00" degrees per
    // second.
    host->settings().setUnitType(0);
    // No numeric address: the reconnect thread this starts reaches nobody.
    model->load({{"ip_address", std::string("agv-7.local")},
                 {"safe_detect", true},
                 {"auto_reconnect", std::string("true")},
                 {"stop_dist", 0.5},
                 {"slow_dist", 0.75},
                 {"speed", 0.3},
                 {"wspeed", 0.5235987755982988}});
    // Preferences change only after the build, so a blur of "4" proves openView pushes the map
    // settings form again.
    ScopedPreferences preferences;
    node->openView();

    EXPECT_EQ(text("le_ip"), "agv-7.local");
    EXPECT_TRUE(ticked("chk_safeDetect"));
    EXPECT_TRUE(ticked("chk_auto_reconnect"));
    EXPECT_EQ(text("le_stop_dist"), "0.50");
    EXPECT_EQ(text("le_slow_dist"), "0.75");
    EXPECT_EQ(text("le_speed"), "0.30");
    EXPECT_EQ(text("le_wspeed"), "30.00");
    EXPECT_EQ(find<QLabel>("lbl_stop_dist_unit")->text(), "m");
    EXPECT_EQ(formText("le_blur"), "4");
    EXPECT_TRUE(model->writes().empty());
}

// One row: a trace name, how to emit the signal on the panel, and the single write it must cause.
struct SignalCase {
    const char* what;
    std::function<void(KivoAgvWidget&)> send;
    Write written;
};

// Each panel signal is one write of its node key, converted from the unit shown.
TEST_F(InstallationView, EachPanelSignalReachesTheNode)
{
    // Signals carry yards, so 2.0 yd is written as 1.8288 m, 1.0 yd/s as 0.9144 m/s, and 10°/s as
    // 0.17453 rad/s.
    host->settings().setUnitType(1);
    build("false");
    const std::vector<SignalCase> cases = {
        {"safety switch", [](KivoAgvWidget& p) { emit p.setSafeDectect(true); }, {"safe_detect", true}},
        {"automatic reconnection",
         [](KivoAgvWidget& p) { emit p.setAutoReconnect("false"); },
         {"auto_reconnect", std::string("false")}},
        {"stop distance, yd", [](KivoAgvWidget& p) { emit p.setStopDistance(2.0); }, {"stop_dist", 1.8288}},
        {"slow distance, yd", [](KivoAgvWidget& p) { emit p.setSlowDistance(1.0); }, {"slow_dist", 0.9144}},
        {"speed, yd/s", [](KivoAgvWidget& p) { emit p.speepdChanged(1.0); }, {"speed", 0.9144}},
        {"angular speed, °/s", [](KivoAgvWidget& p) { emit p.wspeepdChanged(10); }, {"wspeed", 0.17453292519943295}},
        {"address, as UTF-8",
         [](KivoAgvWidget& p) { emit p.IPAddressChanged(QStringLiteral("gerät-1")); },
         {"ip_address", std::string("ger\xc3\xa4t-1")}},
    };
    for (const SignalCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Clearing first makes each case see only the writes from its own signal.
        model->clearWrites();
        c.send(*panel());
        EXPECT_EQ(model->writes(), std::vector<Write>{c.written});
    }

    // The operator's own clicks go the same way.
    model->clearWrites();
    // A click on the real checkbox must produce the same single write as emitting the signal.
    find<QCheckBox>("chk_safeDetect")->click();
    EXPECT_EQ(model->writes(), std::vector<Write>{Write("safe_detect", true)});
}

TEST_F(InstallationView, LanguageIsTheHostsLocaleAtConstruction)
{
    host->settings().setLocale("de");
    // The locale is "de" while makeNode creates the view; switching to "en" before buildUi must
    // not change the language.
    makeNode({{"auto_reconnect", std::string("false")}});
    host->settings().setLocale("en");
    buildUi();
    EXPECT_EQ(connectButton()->text(), "Verbinden");
}

// The panel in its container, as the host shows it: filling it, and drawn
// there with its connect button and its status bar along the bottom.
TEST_F(InstallationView, RendersInTheHostsContainer)
{
    using panel_artefacts::drawnInPlace;
    // Auto reconnect "true" makes the node connect by itself to the fake controller, which the
    // next wait awaits.
    build("true");
    ASSERT_NE(panel(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return panel()->isAgvConnected(); }));
    container->resize(1000, 700);
    container->show();
    // The container must be visible before grab() draws it.
    ASSERT_TRUE(waitUntil([&] { return container->isVisible(); }));
    const QImage image = container->grab().toImage();
    // The grabbed image is saved as an artefact for inspection.
    EXPECT_TRUE(image.save(panel_artefacts::path(QStringLiteral("installation_view"))));

    // Inside the layout's margins.
    EXPECT_GT(panel()->width(), container->width() - 30);
    EXPECT_GT(panel()->height(), container->height() - 30);
    QWidget* bar = panel()->findChild<QWidget*>(QStringLiteral("wd_all"));
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(drawnInPlace(image, container.get(), panel()));
    EXPECT_TRUE(drawnInPlace(image, container.get(), connectButton()));
    EXPECT_TRUE(drawnInPlace(image, container.get(), bar));
    // The bar's bottom edge, mapped into panel coordinates, lies within 5 px of the panel's
    // bottom.
    EXPECT_GE(bar->mapTo(panel(), QPoint(0, bar->height())).y(), panel()->height() - 5);
}

} // namespace
