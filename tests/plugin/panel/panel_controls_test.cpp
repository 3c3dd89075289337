/*
 * Drives the operator panel against the fake vehicle and checks what it sends and shows. Each test
 * builds the panel through the PanelAtWork fixture, whose connected panel has its refresh timers
 * stopped, so a test calls the refresh slots itself and knows when each one ran. A test clears the
 * controller's record of received requests, clicks or presses a button, waits until the panel's
 * requests have settled, then reads the requests back by port and type and compares their JSON
 * bodies. A BoxResponder answers the message boxes the panel opens by itself, and the last test
 * saves a picture of each page and counts pixels of given colours in them.
 */
#include "box_responder.h"
#include "panel_artefacts.h"
#include "panel_at_work.h"

#include <vehicle_client/kivoagv_config.h>
#include <vehicle_client/kivoagv_task.h>

#include <QFocusEvent>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QtTest/QTest>

#include <algorithm>
#include <cstdlib>

// The panel's map page and buttons against the fake vehicle: map list and
// download, jog, navigation, relocation with its watch, digital outputs; and
// the connected panel rendered page by page.

namespace {

using namespace panel_test;
using nlohmann::json;

// Sends the event straight to the button, not through the window system, so no window needs to be
// shown or exposed. A press carries LeftButton as the held buttons; a release carries NoButton,
// because after it no button is down.
void mouse(QAbstractButton* button, QEvent::Type type)
{
    const QPointF at = button->rect().center();
    QMouseEvent event(type, at, button->mapToGlobal(at.toPoint()), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(button, &event);
}
// Press and release stay separate so a test can run events, or end the press another way, in
// between.
void press(QAbstractButton* button) { mouse(button, QEvent::MouseButtonPress); }
void release(QAbstractButton* button) { mouse(button, QEvent::MouseButtonRelease); }

// Helpers shared by the control tests on top of the PanelAtWork fixture.
class PanelControls : public PanelAtWork {
protected:
    // Connected, with the map downloaded by the first data refresh.
    KivoAgvWidget& panelWithMap()
    {
        KivoAgvWidget& p = connectedPanel();
        // Waits for one polling cycle first, so the status the refresh reads is already stored
        // when the refresh runs.
        EXPECT_TRUE(waitCycles(1));
        p.slot_refresh_agv_data();
        EXPECT_TRUE(waitMapRequests());
        // Three items, one for each advanced point of kHallMap: LM1, LM2 and CP3.
        EXPECT_EQ(ui().cmb_relocate->count(), 3) << "the map has come";
        EXPECT_TRUE(waitMapShown());
        // Cleared, so a test counts only the requests it caused itself.
        controller.clearReceived();
        return p;
    }
    // The body of the single request of `requestType` on `port` since the last clear. With zero
    // requests or more than one, it records a failure and returns a null json, which equals no
    // expected object, so the caller's comparison fails too. A body that is not JSON makes
    // json::parse throw.
    json bodyOn(std::uint16_t port, std::uint16_t requestType)
    {
        const std::vector<std::string> sent = bodies(port, requestType);
        if (sent.size() != 1) {
            ADD_FAILURE() << sent.size() << " requests of type " << requestType;
            return json();
        }
        return json::parse(sent.front());
    }
    // The item texts in list order, so comparisons also check the order.
    QStringList items(QComboBox* combo)
    {
        QStringList list;
        for (int i = 0; i < combo->count(); ++i) list << combo->itemText(i);
        return list;
    }
};

TEST_F(PanelControls, MapListSelectsTheCurrentMapExactly)
{
    DebugCapture debug;
    connectedPanel();
    int changes = 0;
    // Counts every index change, to prove the refreshes below fill the list without emitting the
    // signal.
    QObject::connect(ui().cmb_maplist, qOverload<int>(&QComboBox::currentIndexChanged), [&] { ++changes; });

    ui().pbn_refresh_map->click();
    ASSERT_TRUE(waitMapRequests());
    EXPECT_EQ(items(ui().cmb_maplist), QStringList({"Hall", "hall", "yard"}));
    // The list holds both "Hall" and "hall"; index 1 shows the current map is matched
    // case-sensitively, not at the first item that matches regardless of case.
    EXPECT_EQ(ui().cmb_maplist->currentIndex(), 1);
    EXPECT_EQ(shown("lbl_agv_current_map"), "hall");

    controller.reply(type::kMapList, R"({"current_map":"dock","maps":["Hall","yard"],"ret_code":0})");
    ui().pbn_refresh_map->click();
    ASSERT_TRUE(waitMapRequests());
    EXPECT_EQ(items(ui().cmb_maplist), QStringList({"Hall", "yard"}));
    // "dock" is not in the new list, so nothing is selected, while the label still names the
    // vehicle's map.
    EXPECT_EQ(ui().cmb_maplist->currentIndex(), -1);
    EXPECT_EQ(shown("lbl_agv_current_map"), "dock");
    EXPECT_EQ(changes, 0) << "filled without a signal";

    // A refused list request leaves the items the list had and logs the return code.
    controller.reply(type::kMapList, R"({"ret_code":-1})");
    ui().pbn_refresh_map->click();
    ASSERT_TRUE(waitMapRequests());
    EXPECT_EQ(items(ui().cmb_maplist), QStringList({"Hall", "yard"}));
    EXPECT_TRUE(contains(debug.lines(), "ret = -1"));
}

// The download takes the map the vehicle runs on, not the one picked in the
// list, fills both point lists in the map's order, builds the grid and starts
// the laser requests.
TEST_F(PanelControls, DownloadTakesTheVehiclesCurrentMap)
{
    KivoAgvWidget& p = connectedPanel();
    ASSERT_TRUE(waitCycles(1));
    ui().pbn_refresh_map->click();
    ASSERT_TRUE(waitMapRequests());
    // Picks "yard", so the request body shows the download ignores the selection.
    ui().cmb_maplist->setCurrentIndex(2); // "yard"
    controller.clearReceived();

    ui().pbn_download_map->click();
    ASSERT_TRUE(waitMapRequests());

    // "hall" is the current_map of the info reply that the fixture sets up.
    EXPECT_EQ(bodyOn(fake::kConfigPort, type::kDownloadMap), json({{"map_name", "hall"}}));
    EXPECT_EQ(items(ui().cmb_advanced_point), QStringList({"LM1", "LM2", "CP3"}));
    EXPECT_EQ(items(ui().cmb_relocate), QStringList({"LM1", "LM2", "CP3"}));
    // Rows: (maxPos.y 10 - minPos.y 0) / resolution 0.1 = 100.
    ASSERT_EQ(Access::grid(p).size(), 100u);
    // The grid is indexed [y][x] by cell: 2.05 / 0.1 = 20.5 gives row 20, and 5.05 / 0.1 = 50.5
    // gives column 50. Cell [20][30] is x 3.0 to 3.1, where the map has no point.
    EXPECT_EQ(Access::grid(p)[20][50], 2) << "the wall point at (5.05, 2.05)";
    EXPECT_EQ(Access::grid(p)[20][30], 0);
    EXPECT_TRUE(Access::mapTimer(p)->isActive());
    EXPECT_EQ(Access::mapTimer(p)->interval(), 500);
    // The map timer started by the download asks for the laser scan.
    EXPECT_TRUE(waitUntil([&] { return count(fake::kStatusPort, type::kLaser) > 0; }));
}

TEST_F(PanelControls, AFailedDownloadKeepsTheMapItHad)
{
    KivoAgvWidget& p = panelWithMap();
    const std::vector<std::vector<int>> grid = Access::grid(p);
    // Stopped before each case, so the active timer checked afterwards shows that the failed
    // download started it again.
    Access::mapTimer(p)->stop();

    // A refusal, a refusal with an error message, and a body that is not JSON.
    for (const char* reply : {R"({"ret_code":-1})", R"({"ret_code":3,"err_msg":"busy"})", "no document"}) {
        SCOPED_TRACE(reply);
        DebugCapture debug;
        controller.reply(type::kDownloadMap, reply);

        ui().pbn_download_map->click();
        ASSERT_TRUE(waitMapRequests());

        EXPECT_TRUE(contains(debug.lines(), "Downloadmap failed!"));
        EXPECT_EQ(Access::grid(p), grid);
        EXPECT_EQ(items(ui().cmb_advanced_point), QStringList({"LM1", "LM2", "CP3"}));
        EXPECT_EQ(items(ui().cmb_relocate), QStringList({"LM1", "LM2", "CP3"}));
        EXPECT_TRUE(Access::mapTimer(p)->isActive()) << "the map refresh goes on";
        Access::mapTimer(p)->stop();
    }
}

TEST_F(PanelControls, ADownloadWithoutTheConfigClientLeavesTheMapRefreshStopped)
{
    // Not connected, so the panel has no config connection to download over.
    KivoAgvWidget& p = makePanel();
    // Started by hand so the check below shows the click stopped it.
    Access::mapTimer(p)->start(500);

    ui().pbn_download_map->click();

    EXPECT_FALSE(Access::mapTimer(p)->isActive());
    EXPECT_EQ(ui().cmb_relocate->count(), 0);
    // No connection ever reached the config port.
    EXPECT_EQ(controller.accepted(fake::kConfigPort), 0u);
}

TEST_F(PanelControls, JogSendsItsMotionOnPressAndStopOnRelease)
{
    struct Case {
        // A pointer to a member of the generated UI class, resolved against the live panel's ui
        // for each case, because the panel is built only after the case list.
        QPushButton* Ui_KivoAgvWidget::*button;
        json motion;
    };
    KivoAgvWidget& p = connectedPanel();
    // Linear speed 0.3 and angular speed 0.5: forward and backward give vx +0.3 and -0.3,
    // clockwise and anticlockwise give w +0.5 and -0.5.
    p.updateSpeed(0.3, 0.5);
    for (const Case& c : {Case{&Ui_KivoAgvWidget::pbn_move_forward, {{"vx", 0.3}, {"vy", 0}, {"w", 0}}},
                          Case{&Ui_KivoAgvWidget::pbn_move_backward, {{"vx", -0.3}, {"vy", 0}, {"w", 0}}},
                          Case{&Ui_KivoAgvWidget::pbn_rotate_clockwise, {{"vx", 0}, {"vy", 0}, {"w", 0.5}}},
                          Case{&Ui_KivoAgvWidget::pbn_rotate_anti_clockwise, {{"vx", 0}, {"vy", 0}, {"w", -0.5}}}}) {
        QPushButton* button = ui().*c.button;
        SCOPED_TRACE(button->objectName().toStdString());
        controller.clearReceived();

        press(button);
        ASSERT_TRUE(waitCommands());
        json expected = c.motion;
        // Every jog motion carries duration 0.
        expected["duration"] = 0;
        EXPECT_EQ(bodyOn(fake::kControlPort, type::kMotion), expected);
        EXPECT_EQ(count(fake::kControlPort, type::kStop), 0u);

        release(button);
        ASSERT_TRUE(waitCommands());
        // After the release there is exactly one motion followed by one stop, in that order.
        EXPECT_EQ(typesOn(fake::kControlPort), (std::vector<std::uint16_t>{type::kMotion, type::kStop}));
    }
}

// The installation holds the jog speeds; the two fields only show them.
TEST_F(PanelControls, TheSpeedFieldsTakeNoTypingAndTheJogKeepsTheInstallationsSpeed)
{
    KivoAgvWidget& p = connectedPanel();
    p.updateSpeed(0.1, 0.5);
    p.resize(1000, 700);
    ui().tbw_agv->setCurrentIndex(2);
    for (QLineEdit* field : {ui().le_speed, ui().le_wspeed}) {
        SCOPED_TRACE(field->objectName().toStdString());
        const QString shown = field->text();
        field->selectAll();
        // Selecting all and typing a new value with Return must leave the shown speed unchanged.
        QTest::keyClicks(field, QStringLiteral("0.50"));
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_EQ(field->text(), shown);
        // Drawn as a display: no box around the value, the page's colour
        // behind it, as just above it.
        const QRect at(field->mapTo(&p, QPoint(0, 0)), field->size());
        // The grab reaches 2 px above the field, so its top row is the page just above the field.
        const QImage drawn = p.grab(at.adjusted(0, -2, 0, 0)).toImage();
        // The page colour, taken at the middle of that row above the field.
        const QRgb page = drawn.pixel(at.width() / 2, 0);
        // Both sides and the middle, sampled at the field's first row and at its last row, must
        // all be the page colour, so the field has no frame and no fill of its own.
        for (const int x : {0, at.width() / 2, at.width() - 1})
            for (const int y : {2, drawn.height() - 1}) EXPECT_EQ(drawn.pixel(x, y), page) << x << ", " << y;
    }

    press(ui().pbn_move_forward);
    ASSERT_TRUE(waitCommands());
    release(ui().pbn_move_forward);
    ASSERT_TRUE(waitCommands());
    // The motion uses the installation's 0.1, not the 0.50 typed above.
    EXPECT_EQ(bodyOn(fake::kControlPort, type::kMotion), json({{"vx", 0.1}, {"vy", 0}, {"w", 0}, {"duration", 0}}));
}

TEST_F(PanelControls, JogSendsNothingWhileTheControlClientIsNotConnected)
{
    makePanel();
    press(ui().pbn_move_forward);
    release(ui().pbn_move_forward);
    ASSERT_TRUE(waitCommands());
    // Not even a connection was opened to the control port.
    EXPECT_EQ(controller.accepted(fake::kControlPort), 0u);
    EXPECT_TRUE(panel->findChild<QLabel*>("lbl_command_failed")->isVisibleTo(panel.get())) << "and says so";
}

// A press that ends without its release stops the vehicle once, and the
// release that may still come sends nothing more.
TEST_F(PanelControls, JogStopsHoweverThePressEnds)
{
    struct Case {
        const char* name;
        std::function<void(KivoAgvWidget&)> end;
        // False for a case that destroys the panel, where no release can follow.
        bool panelStays;
    };
    const std::vector<Case> cases = {
        {"focus out",
         [this](KivoAgvWidget&) {
             QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
             QCoreApplication::sendEvent(ui().pbn_move_forward, &out);
         },
         true},
        {"page hidden", [this](KivoAgvWidget&) { ui().tbw_agv->setCurrentIndex(0); }, true},
        {"page disabled", [this](KivoAgvWidget&) { ui().tbw_agv->setTabEnabled(2, false); }, true},
        {"box opens",
         [this](KivoAgvWidget& p) {
             BoxResponder responder;
             // A value the count cannot have, so a box that never opened fails the check instead
             // of passing by default.
             std::size_t stopsGivenAtOpen = 99;
             bool downAtOpen = true;
             // The stop goes on its own thread: given to it before the box opens.
             responder.onOpen([&](QMessageBox&) {
                 stopsGivenAtOpen = Access::stopsGiven(p);
                 downAtOpen = ui().pbn_move_forward->isDown();
             });
             // Waits two polling cycles, so the next refresh reads the emergency and opens its
             // box.
             answer(type::kEmergency, R"({"emergency":true,"ret_code":0})");
             p.slot_refresh_agv_data();
             // Exactly one stop had already been handed on when the box appeared.
             EXPECT_EQ(stopsGivenAtOpen, 1u) << "stopped before the box opened";
             EXPECT_FALSE(downAtOpen);
             EXPECT_TRUE(waitUntil([&] { return !responder.anyOpen(); }));
         },
         true},
        {"disconnect", [](KivoAgvWidget& p) { p.click_pbn_connect(); }, true},
        {"panel destroyed", [this](KivoAgvWidget&) { panel.reset(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset for each case, because the box case leaves the emergency reply set.
        controller.reply(type::kEmergency, R"({"emergency":false,"ret_code":0})");
        KivoAgvWidget& p = connectedPanel();
        p.show();
        ui().tbw_agv->setCurrentIndex(2);
        QPushButton* const forward = ui().pbn_move_forward;
        controller.clearReceived();
        press(forward);
        ASSERT_TRUE(waitCommands());
        // The press sent its motion before the press is ended.
        ASSERT_EQ(count(fake::kControlPort, type::kMotion), 1u);

        c.end(p);

        // The panel's end waits for the stop to have gone.
        if (c.panelStays) {
            ASSERT_TRUE(waitCommands());
        }
        EXPECT_EQ(count(fake::kControlPort, type::kStop), 1u);
        // With the panel gone there is no button left to release.
        if (!c.panelStays) continue;
        release(forward);
        ASSERT_TRUE(waitCommands());
        // A release after the press has already ended must not send a second stop.
        EXPECT_EQ(count(fake::kControlPort, type::kStop), 1u) << "no second stop on the release";
        EXPECT_FALSE(forward->isDown());
        panel.reset();
    }
}

TEST_F(PanelControls, MoveToTargetGivesNoLimitsAndTheChosenDirection)
{
    panelWithMap();
    ui().cmb_advanced_point->setCurrentText("LM2");
    for (const auto& [direction, body] :
         {std::pair<const char*, json>{"default", {{"id", "LM2"}}},
          std::pair<const char*, json>{"forward", {{"id", "LM2"}, {"method", "forward"}}},
          std::pair<const char*, json>{"backward", {{"id", "LM2"}, {"method", "backward"}}}}) {
        SCOPED_TRACE(direction);
        controller.clearReceived();
        ui().cmb_navigation_direction->setCurrentText(direction);
        ui().pbn_move_to_target->click();
        // Disabled from the click until the answer, so a second click cannot send a second request
        // while one is pending.
        EXPECT_FALSE(ui().pbn_move_to_target->isEnabled()) << "until its answer";
        ASSERT_TRUE(waitCommands());
        EXPECT_TRUE(ui().pbn_move_to_target->isEnabled());
        EXPECT_EQ(bodyOn(fake::kTaskPort, type::kGoTarget), body);
    }
}

TEST_F(PanelControls, PauseContinueAndCancel)
{
    connectedPanel();
    QPushButton* toggle = ui().pbn_pause_continue_navigation;

    toggle->click();
    EXPECT_FALSE(toggle->isEnabled()) << "until its answer";
    ASSERT_TRUE(waitCommands());
    // After an accepted pause the toggle offers continue; after the resume it offers pause again.
    EXPECT_EQ(toggle->text(), "continue");
    EXPECT_TRUE(toggle->isEnabled());
    toggle->click();
    ASSERT_TRUE(waitCommands());
    EXPECT_EQ(toggle->text(), "pause");
    EXPECT_EQ(typesOn(fake::kTaskPort), (std::vector<std::uint16_t>{type::kPause, type::kResume}));

    // A refused pause keeps the text and says so; a text of neither kind sends nothing.
    controller.reply(type::kPause, R"({"ret_code":-1})");
    toggle->click();
    ASSERT_TRUE(waitCommands());
    EXPECT_EQ(toggle->text(), "pause");
    EXPECT_EQ(shown("lbl_command_failed"), "Pause failed: the vehicle refused it (-1)");
    // A text that is neither pause nor continue.
    toggle->setText("halt");
    toggle->click();
    ASSERT_TRUE(waitCommands());
    // Three requests: pause, resume and the refused pause. The click on "halt" added none.
    EXPECT_EQ(typesOn(fake::kTaskPort).size(), 3u);

    ui().pbn_cancel_navigation->click();
    ASSERT_TRUE(waitCommands());
    EXPECT_EQ(typesOn(fake::kTaskPort).back(), type::kCancel);
}

// Each output button sends the negation of the output's pushed state; one
// the record does not hold sends nothing.
TEST_F(PanelControls, DigitalOutputsToggleByThePushedState)
{
    KivoAgvWidget& p = connectedPanel();
    // The pushed record holds outputs 0 (off) and 1 (on) only.
    push({{"DO", json::array({{{"id", 0}, {"status", false}}, {{"id", 1}, {"status", true}}})}});
    p.slot_refresh_agv_data();
    controller.clearReceived();

    ui().pbn_DO0->click();
    ui().pbn_DO1->click();
    // Output 9 is not in the record, so this click sends nothing.
    ui().pbn_DO9->click();
    ASSERT_TRUE(waitCommands());

    const std::vector<std::string> sent = bodies(fake::kOtherPort, type::kSetDo);
    // Two requests, in click order, each the negation of its pushed state.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(json::parse(sent[0]), json({{"id", 0}, {"status", true}}));
    EXPECT_EQ(json::parse(sent[1]), json({{"id", 1}, {"status", false}}));
}

// Relocation at a point of the map, then the watch through its states, run
// by its own timer.
TEST_F(PanelControls, RelocationAndItsWatch)
{
    KivoAgvWidget& p = panelWithMap();
    QTimer* watch = Access::relocTimer(p);

    // A name the map does not hold sends nothing.
    ui().cmb_relocate->addItem("ZZ");
    ui().cmb_relocate->setCurrentText("ZZ");
    ui().pbn_relocate->click();
    EXPECT_TRUE(typesOn(fake::kControlPort).empty());
    EXPECT_FALSE(watch->isActive());

    ui().cmb_relocate->setCurrentText("LM1");
    ui().pbn_relocate->click();
    ASSERT_TRUE(waitCommands());
    // The coordinates and direction of LM1 in kHallMap, with home false.
    EXPECT_EQ(bodyOn(fake::kControlPort, type::kRelocate),
              json({{"x", 1}, {"y", 2}, {"direction", 1.5}, {"home", false}}));
    EXPECT_TRUE(watch->isActive());
    EXPECT_EQ(watch->interval(), 1000);
    EXPECT_TRUE(waitUntil([&] { return count(fake::kStatusPort, type::kReloc) > 0; }));
    // Status 2, the fixture's default reply, is shown as relocating.
    EXPECT_TRUE(waitUntil([&] { return shown("lbl_relocate_status") == "relocating..."; }));
    EXPECT_FALSE(ui().pbn_confirm_position->isEnabled());

    // 3, answered Yes: the confirmation goes out and the watch goes on.
    {
        BoxResponder responder(QMessageBox::Yes);
        QString shownAtTheQuestion;
        responder.onOpen([&](QMessageBox&) { shownAtTheQuestion = shown("lbl_relocate_status"); });
        // Switches the reply back to 2 once the box is answered, so later ticks of the running
        // watch do not ask again.
        responder.onAnswer([&](QMessageBox&) { controller.reply(type::kReloc, R"({"reloc_status":2,"ret_code":0})"); });
        controller.reply(type::kReloc, R"({"reloc_status":3,"ret_code":0})");
        ASSERT_TRUE(waitUntil([&] { return responder.opened().size() == 1 && !responder.anyOpen(); }));
        EXPECT_EQ(responder.opened()[0].title, "title");
        EXPECT_EQ(responder.opened()[0].text, "the agv position is correct?");
        // The label already reads finished when the question opens.
        EXPECT_EQ(shownAtTheQuestion, "relocate finish");
        EXPECT_EQ(count(fake::kControlPort, type::kConfirm), 1u);
        EXPECT_TRUE(watch->isActive());
    }

    // 3, answered No: unconfirmed, the button to confirm by hand, the watch ends.
    {
        BoxResponder responder(QMessageBox::No);
        controller.reply(type::kReloc, R"({"reloc_status":3,"ret_code":0})");
        ASSERT_TRUE(waitUntil([&] { return !watch->isActive(); }));
        EXPECT_EQ(responder.opened().size(), 1u);
    }
    EXPECT_EQ(shown("lbl_relocate_status"), "relocate unconfirm");
    EXPECT_TRUE(ui().pbn_confirm_position->isEnabled());
    // Once the watch has ended, the polling thread no longer asks for the relocation state.
    EXPECT_FALSE(pollsRelocation());
    EXPECT_EQ(count(fake::kControlPort, type::kConfirm), 1u);

    // Confirming by hand sends it and starts a watch; 1 ends it.
    controller.reply(type::kReloc, R"({"reloc_status":1,"ret_code":0})");
    ui().pbn_confirm_position->click();
    ASSERT_TRUE(waitCommands());
    EXPECT_EQ(count(fake::kControlPort, type::kConfirm), 2u);
    EXPECT_TRUE(watch->isActive());
    ASSERT_TRUE(waitUntil([&] { return !watch->isActive(); }));
    EXPECT_EQ(shown("lbl_relocate_status"), "relocate succ");
    EXPECT_FALSE(ui().pbn_confirm_position->isEnabled());
    EXPECT_FALSE(pollsRelocation());

    // A new watch does not end on the 1 left from the last one.
    controller.reply(type::kReloc, R"({"reloc_status":2,"ret_code":0})");
    ui().pbn_relocate->click();
    ASSERT_TRUE(waitCommands());
    // Runs a tick at once, while the reply is 2; the label still shows the earlier success, and
    // the watch must go on regardless.
    p.slot_refresh_relocate_status();
    EXPECT_TRUE(watch->isActive());
    EXPECT_TRUE(pollsRelocation());

    // Confirming while it runs does not start its timer again.
    ASSERT_TRUE(waitUntil([&] { return watch->remainingTime() < 800; }));
    const int remaining = watch->remainingTime();
    ui().pbn_confirm_position->setEnabled(true);
    ui().pbn_confirm_position->click();
    ASSERT_TRUE(waitCommands());
    EXPECT_EQ(count(fake::kControlPort, type::kConfirm), 3u);
    EXPECT_LE(watch->remainingTime(), remaining);

    // Status 0 ends the watch as failed.
    controller.reply(type::kReloc, R"({"reloc_status":0,"ret_code":0})");
    ASSERT_TRUE(waitUntil([&] { return !watch->isActive(); }));
    EXPECT_EQ(shown("lbl_relocate_status"), "relocate failed");
}

// The question stays one box however many watch ticks pass while it is open.
TEST_F(PanelControls, TheRelocationQuestionIsAskedOnceAtATime)
{
    KivoAgvWidget& p = panelWithMap();
    // Each box is answered No after 500 ms.
    BoxResponder responder(QMessageBox::No, 500ms);
    ui().cmb_relocate->setCurrentText("LM2");
    ui().pbn_relocate->click();
    ASSERT_TRUE(waitUntil([&] { return Access::relocTimer(p)->isActive(); }));
    // With 50 ms ticks, about ten ticks fall inside the half second the box stays open.
    Access::relocTimer(p)->setInterval(50);
    controller.reply(type::kReloc, R"({"reloc_status":3,"ret_code":0})");

    ASSERT_TRUE(waitUntil([&] { return !Access::relocTimer(p)->isActive(); }));
    EXPECT_EQ(responder.opened().size(), 1u);
    EXPECT_EQ(shown("lbl_relocate_status"), "relocate unconfirm");
}

// A question still open when the panel goes, goes with it and confirms nothing.
TEST_F(PanelControls, AQuestionOpenWhenThePanelGoesAnswersNothing)
{
    panelWithMap();
    // Answered only after a day, so the box is still open when the panel goes.
    BoxResponder responder(QMessageBox::Yes, 24h);
    ui().pbn_relocate->click();
    controller.reply(type::kReloc, R"({"reloc_status":3,"ret_code":0})");
    ASSERT_TRUE(waitUntil([&] { return responder.anyOpen(); }));

    panel.reset();

    // The box closed with the panel, without being answered.
    EXPECT_FALSE(responder.anyOpen());
    EXPECT_EQ(count(fake::kControlPort, type::kConfirm), 0u);
}

// Every box the panel opens by itself is a dialog of the panel, with the
// flags Dialog and MSWindowsFixedSizeDialogHint, modal to nothing, and shows
// its text as plain text (a map name in it is the vehicle's).
TEST_F(PanelControls, EveryBoxIsAPlainDialogOfThePanel)
{
    struct Case {
        const char* name;
        std::function<void(KivoAgvWidget&)> open;
    };
    const std::vector<Case> cases = {
        {"emergency",
         [this](KivoAgvWidget& p) {
             answer(type::kEmergency, R"({"emergency":true,"ret_code":0})");
             p.slot_refresh_agv_data();
         }},
        {"failed navigation",
         [this](KivoAgvWidget& p) {
             // Clears the task client's cancel flag before the failed state is answered.
             bridge->getKivoagvTask()->setNavigationCancelFlag(false);
             // 5 is Failed in NavigationScript's order of states.
             controller.reply(type::kTaskState, R"({"task_status":5,"ret_code":0})");
             // Refreshes every 50 ms until the box opens, as the timers are otherwise stopped.
             Access::dataTimer(p)->start(50);
         }},
        {"relocation question",
         [this](KivoAgvWidget&) {
             ui().cmb_relocate->setCurrentText("LM1");
             ui().pbn_relocate->click();
             controller.reply(type::kReloc, R"({"reloc_status":3,"ret_code":0})");
         }},
        {"refused load map",
         [this](KivoAgvWidget&) {
             controller.reply(type::kLoadMap, R"({"ret_code":-1})");
             // A map name with markup tags, which a plain-text box shows as typed.
             ui().cmb_maplist->addItem("<b>yard</b>");
             ui().pbn_loadmap->click();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset for each case, because earlier cases change these replies.
        controller.reply(type::kEmergency, R"({"emergency":false,"ret_code":0})");
        controller.reply(type::kTaskState, R"({"task_status":0,"ret_code":0})");
        controller.reply(type::kReloc, R"({"reloc_status":2,"ret_code":0})");
        BoxResponder responder(QMessageBox::No, 100ms);
        KivoAgvWidget& p = panelWithMap();

        c.open(p);

        ASSERT_TRUE(waitUntil([&] { return !responder.opened().empty(); }));
        // Stopped, so no further box opens while the first one is checked.
        Access::dataTimer(p)->stop();
        Access::relocTimer(p)->stop();
        const BoxResponder::Seen box = responder.opened()[0];
        // The mask keeps only the window type bits of the flags.
        EXPECT_EQ(box.flags & Qt::WindowType_Mask, Qt::Dialog);
        EXPECT_TRUE(box.flags.testFlag(Qt::MSWindowsFixedSizeDialogHint));
        EXPECT_EQ(box.modality, Qt::NonModal);
        EXPECT_EQ(box.parent, &p);
        EXPECT_EQ(box.format, Qt::PlainText);
        ASSERT_TRUE(waitUntil([&] { return !responder.anyOpen(); }));
        panel.reset();
    }
}

// The connected panel with its map and laser scan, one picture per page,
// each showing what the records put there.
TEST_F(PanelControls, RenderEachPage)
{
    using panel_artefacts::drawnInPlace;
    using panel_artefacts::inkIn;
    using panel_artefacts::pixelsIn;
    // Slow and stop distances of 1.5 m and 0.5 m, for the map page to draw around the vehicle.
    bridge->setSlowDist(1.5);
    bridge->setStopDist(0.5);
    KivoAgvWidget& p = connectedPanel();
    ASSERT_TRUE(waitCycles(1));
    // Pose, battery, identity, inputs, outputs and one alarm, all of which the pages show.
    push({{"x", 2},
          {"y", 2},
          {"angle", 0.3},
          {"battery_level", 0.72},
          {"vehicle_id", "agv-7"},
          {"current_map", "hall"},
          {"DI", json::array({{{"id", 0}, {"status", true}}, {{"id", 1}, {"status", false}}})},
          {"DO", json::array({{{"id", 0}, {"status", true}}, {{"id", 1}, {"status", false}}})},
          {"errors", json::array({{{"code", 54013}, {"times", 2}, {"desc", "Laser 1 lost"}}})}});
    p.resize(907, 633);
    p.show();
    p.slot_refresh_agv_data();
    ASSERT_TRUE(waitMapRequests());
    ASSERT_TRUE(waitMapShown());
    // A scan is stored before the map refresh below draws it.
    ASSERT_TRUE(waitScanRead());
    ASSERT_TRUE(waitCycles(1));
    // Refreshes once more now that the push, the map and the scan are all in.
    p.slot_refresh_agv_data();
    p.slot_refresh_map();

    const char* const pages[] = {"control", "status", "map", "log", "advanced"};
    std::vector<QImage> images;
    for (int i = 0; i < 5; ++i) {
        ui().tbw_agv->setCurrentIndex(i);
        // Lets the switched tab lay out and paint before it is grabbed.
        QCoreApplication::processEvents();
        images.push_back(p.grab().toImage());
        // Saved under the build folder for people to look at, as panel_page_ followed by the page
        // name.
        images.back().save(panel_artefacts::path(QStringLiteral("panel_page_%1").arg(pages[i])));
    }
    // Strong green or red with low values in the other two channels, so grey text and light
    // backgrounds count as neither.
    const auto green = [](const QColor& c) { return c.green() > 200 && c.red() < 160 && c.blue() < 160; };
    const auto red = [](const QColor& c) { return c.red() > 200 && c.green() < 160 && c.blue() < 160; };

    // Control: the vehicle's name and id.
    EXPECT_TRUE(drawnInPlace(images[0], &p, ui().lbl_login_agv_name));
    EXPECT_TRUE(drawnInPlace(images[0], &p, ui().lbl_login_id));
    // Status: output 0 on in green, 1 off in red; those the record lacks as they were.
    EXPECT_GT(pixelsIn(images[1], &p, ui().pbn_DO0, green), 100);
    EXPECT_GT(pixelsIn(images[1], &p, ui().pbn_DO1, red), 100);
    // Output 2 is not in the record, so its button is drawn neither red nor green.
    EXPECT_EQ(pixelsIn(images[1], &p, ui().pbn_DO2, red) + pixelsIn(images[1], &p, ui().pbn_DO2, green), 0);
    // Map: the wall's points where the view puts them (zoomed out, each a
    // grey speck, told apart from the laser's green beside one of them), and
    // nothing where the map has none.
    QGraphicsView* view = Access::mapCanvas(p)->findChild<QGraphicsView*>();
    ASSERT_NE(view, nullptr);
    // Near neutral and not near white: red, green and blue within 12 of each other, lightness
    // under 235.
    const auto grey = [](const QColor& c) {
        return c.lightness() < 235 && std::abs(c.red() - c.green()) < 12 && std::abs(c.green() - c.blue()) < 12;
    };
    const auto greyNear = [&](QPointF metres) {
        // The test maps metres to scene units at 200 per metre, then from the view's viewport into
        // the panel's coordinates.
        const QPoint at = view->viewport()->mapTo(&p, view->mapFromScene(metres * 200));
        // A 3 x 3 pixel square around that point.
        return pixelsIn(images[2], QRect(at - QPoint(1, 1), QSize(3, 3)), grey);
    };
    for (double y : {1.05, 2.05, 3.05}) EXPECT_GT(greyNear(QPointF(5.05, y)), 0) << y;
    // The map has no point at (8, 1).
    EXPECT_EQ(greyNear(QPointF(8, 1)), 0);
    // The laser scan's beam ends, in their own green.
    const auto beam = [](const QColor& c) { return c.green() > 190 && c.green() - std::max(c.red(), c.blue()) > 90; };
    EXPECT_GT(pixelsIn(images[2], &p, view->viewport(), beam), 0);
    // Log: the alarm line.
    EXPECT_GT(inkIn(images[3], &p, ui().txb_log), 50);
    EXPECT_TRUE(drawnInPlace(images[3], &p, ui().txb_log));
    // Advanced set-up: the check boxes with their texts.
    EXPECT_TRUE(drawnInPlace(images[4], &p, ui().chk_safeDetect));
    EXPECT_TRUE(drawnInPlace(images[4], &p, ui().chk_auto_reconnect));
    // The control page's picture holds no ink where the advanced page's check box sits.
    EXPECT_EQ(inkIn(images[0], &p, ui().chk_safeDetect), 0) << "not on the control page";
}

} // namespace
