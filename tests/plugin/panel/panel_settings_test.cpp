/*
 * Drives the panel's settings side through the fixture and checks three things: what the operator
 * sees, what the bridge holds and which signals leave. Host setters fill fields in the chosen unit
 * and emit nothing. Touching a distance field registers a keyboard with the host's recorder; that
 * keyboard's setter parses the entry, stores metres in the bridge and emits the number as typed.
 * The check boxes write the fields to the bridge before they signal. The second-localisation file
 * is written and read as JSON, and a file the reader rejects is moved aside. A language change
 * retranslates the form but keeps texts the panel put there itself.
 */
#include "host_frame.h"
#include "panel_artefacts.h"
#include "panel_fixture.h"

#include "panel/second_local_config.h"

#include <vehicle_client/kivoagv_status.h>
#include <velmo_test_host/entry_keyboard.h>

#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFocusEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPixmap>
#include <QPointer>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <cmath>
#include <limits>

// The panel's settings side: setters, unit labels, the distance keyboards,
// the check boxes, the language and the second-localisation file.

namespace {

using namespace panel_test;
using Registration = testhost::KeyboardRecorder::Registration;

// Every signal the panel sends to the installation node, in order.
struct Emitted {
    // Each entry is a signal name followed by its argument. Distances are printed with 17
    // significant digits, so two unequal doubles never print alike.
    std::vector<std::string> lines;
    // Connects lambdas without a uniqueness flag, so call it once per panel; a second call would
    // record every signal twice.
    void watch(KivoAgvWidget& panel)
    {
        QObject::connect(&panel, &KivoAgvWidget::setSafeDectect,
                         [this](bool on) { lines.push_back(std::string("safe ") + (on ? "1" : "0")); });
        QObject::connect(&panel, &KivoAgvWidget::setAutoReconnect,
                         [this](const std::string& text) { lines.push_back("auto " + text); });
        QObject::connect(&panel, &KivoAgvWidget::setStopDistance,
                         [this](double d) { lines.push_back("stop " + QString::number(d, 'g', 17).toStdString()); });
        QObject::connect(&panel, &KivoAgvWidget::setSlowDistance,
                         [this](double d) { lines.push_back("slow " + QString::number(d, 'g', 17).toStdString()); });
    }
};

// Adds signal recording, simulated presses and direct reads and writes of the file at configFile()
// to the shared panel fixture.
class PanelSettings : public PanelTest {
protected:
    // Connects only after makePanel returns, so signals sent while the panel is built are not
    // recorded.
    KivoAgvWidget& makeWatchedPanel()
    {
        KivoAgvWidget& p = makePanel();
        emitted.watch(p);
        return p;
    }
    // The operator touches a field; the host records the keyboard it registers.
    void press(QWidget* field)
    {
        // The event goes straight to the field rather than through its window, so it arrives even
        // when the panel is not shown.
        QMouseEvent event(QEvent::MouseButtonPress, QPointF(4, 4), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(field, &event);
    }
    // Returns a copy of every registration made since the host was created, across panels, so
    // tests find their own by offset from an earlier count.
    std::vector<Registration> registrations() { return host->keyboards().registrations(); }
    void writeConfig(const QByteArray& text)
    {
        QFile file(configFile());
        // An ASSERT in a void helper returns only from the helper, so the calling test carries on
        // even when the file could not be opened.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    QByteArray readConfig()
    {
        QFile file(configFile());
        // A missing or unopenable file reads as an empty array.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Filled by makeWatchedPanel panels; tests that build several panels keep their own Emitted
    // instead.
    Emitted emitted;
};

TEST_F(PanelSettings, SettersFillTheFieldsInTheUnitShownWithoutASignal)
{
    KivoAgvWidget& p = makeWatchedPanel();

    p.updateIPAddress(QStringLiteral("127.0.0.9"));
    EXPECT_EQ(ui().le_ip->text(), "127.0.0.9");
    EXPECT_FALSE(ui().le_ip->isEnabled());

    // Unit type 1 shows yards: 0.9144 m / 0.9144 = 1.00 and 2.286 m / 0.9144 = 2.50, while the
    // bridge keeps the metres it was given.
    p.updateUnitType(1);
    p.updateStopDistance(0.9144);
    p.updateSlowDistance(2.286);
    EXPECT_EQ(ui().le_stop_dist->text(), "1.00");
    EXPECT_EQ(ui().le_slow_dist->text(), "2.50");
    EXPECT_EQ(bridge->getStopDist(), 0.9144);
    EXPECT_EQ(bridge->getSlowDist(), 2.286);
    // Linear speed converts like distance, so 0.9144 m/s shows 1.00. Angular speed goes from
    // radians to degrees: 0.17453292519943295 × 180/π = 10.00.
    p.updateSpeed(0.9144, 0.17453292519943295);
    EXPECT_EQ(ui().le_speed->text(), "1.00");
    EXPECT_EQ(ui().le_wspeed->text(), "10.00");
    EXPECT_EQ(ui().lbl_stop_dist_unit->text(), "yd");
    EXPECT_EQ(ui().lbl_slow_dist_unit->text(), "yd");
    EXPECT_EQ(ui().lbl_vx_unit->text(), "vx(yd/s):");
    EXPECT_EQ(ui().lbl_vw_unit->text(), QString::fromUtf8("vw(°/s):"));
    // Rendered, the fields and units show on the page; kept for people to look at.
    ui().tbw_agv->setCurrentIndex(4);
    // Grabs only w's rectangle within the panel, so before-and-after pictures of one widget can be
    // compared.
    const auto picture = [&](QWidget* w) { return p.grab(QRect(w->mapTo(&p, QPoint(0, 0)), w->size())).toImage(); };
    const QImage imperial = p.grab().toImage();
    // Saved for people to inspect. The inkIn checks then require that something was drawn in each
    // listed widget's area.
    imperial.save(panel_artefacts::path(QStringLiteral("panel_settings_imperial")));
    for (QWidget* w : std::initializer_list<QWidget*>{ui().le_stop_dist, ui().le_slow_dist, ui().lbl_stop_dist_unit})
        EXPECT_GT(panel_artefacts::inkIn(imperial, &p, w), 0) << w->objectName().toStdString();
    const QImage imperialStop = picture(ui().le_stop_dist);
    const QImage imperialUnit = picture(ui().lbl_stop_dist_unit);

    // Back to metres, everything must redraw. 0.5 rad/s × 180/π = 28.648, shown as 28.65, and both
    // the field and unit pictures must differ from the yard ones.
    p.updateUnitType(0);
    p.updateStopDistance(1.5);
    p.updateSpeed(0.1, 0.5);
    EXPECT_EQ(ui().le_stop_dist->text(), "1.50");
    EXPECT_EQ(ui().le_speed->text(), "0.10");
    EXPECT_EQ(ui().le_wspeed->text(), "28.65");
    EXPECT_EQ(ui().lbl_stop_dist_unit->text(), "m");
    EXPECT_EQ(ui().lbl_vx_unit->text(), "vx(m/s):");
    EXPECT_NE(picture(ui().le_stop_dist), imperialStop);
    EXPECT_NE(picture(ui().lbl_stop_dist_unit), imperialUnit);

    // The box and the bridge's safety flag follow the setter both ways, still without a signal.
    p.updateSafeDetect(true);
    EXPECT_TRUE(ui().chk_safeDetect->isChecked());
    EXPECT_TRUE(bridge->getSafetyDetect());
    p.updateSafeDetect(false);
    EXPECT_FALSE(ui().chk_safeDetect->isChecked());
    EXPECT_FALSE(bridge->getSafetyDetect());

    // Only the exact text true ticks the box; capitalised, numeric, empty and space-padded forms
    // all leave it clear.
    for (const std::string text : {"true", "True", "1", "false", "", "true "}) {
        SCOPED_TRACE(text);
        p.updateAutoReconnect(text);
        EXPECT_EQ(ui().chk_auto_reconnect->isChecked(), text == "true");
    }
    EXPECT_TRUE(emitted.lines.empty());
}

TEST_F(PanelSettings, AKeyboardEntryShowsTwoDecimalsEmitsTheValueAndSetsTheBridgeInMetres)
{
    struct Case {
        int unitType;
        double metres;
    };
    for (const Case& c : {Case{0, 1.234}, Case{1, 1.234 * 0.9144}}) {
        SCOPED_TRACE(c.unitType);
        // A fresh panel for each case; panel.reset() at the end of the loop destroys it before the
        // next one is built.
        KivoAgvWidget& p = makePanel();
        Emitted seen;
        seen.watch(p);
        p.updateUnitType(c.unitType);
        // Registrations pile up on the host across panels, so the two new ones are found at this
        // offset.
        const std::size_t before = registrations().size();

        press(ui().le_stop_dist);
        press(ui().le_slow_dist);
        const std::vector<Registration> made = registrations();
        ASSERT_EQ(made.size(), before + 2);
        const Registration& stop = made[before];
        const Registration& slow = made[before + 1];
        EXPECT_EQ(stop.kind, testhost::KeyboardRecorder::Kind::PositiveDouble);
        EXPECT_EQ(stop.field, ui().le_stop_dist);
        EXPECT_EQ(slow.field, ui().le_slow_dist);
        // The distance keyboards carry no validator; the setter itself rejects bad text, as the
        // next test shows.
        EXPECT_EQ(stop.validator, nullptr);

        // Calling the recorded setter stands for the operator confirming the keyboard. The field
        // rounds to two decimals, while the signal keeps the typed 1.234.
        stop.setter("1.234");
        EXPECT_EQ(ui().le_stop_dist->text(), "1.23");
        EXPECT_EQ(stop.getter(), "1.23");
        EXPECT_DOUBLE_EQ(bridge->getStopDist(), c.metres);
        slow.setter("2");
        EXPECT_EQ(ui().le_slow_dist->text(), "2.00");
        EXPECT_DOUBLE_EQ(bridge->getSlowDist(), c.unitType == 0 ? 2.0 : 2 * 0.9144);
        // The signals carry the number as typed, not the metres, so the node receives 1.234 and 2
        // in yards too.
        EXPECT_EQ(seen.lines, (std::vector<std::string>{"stop 1.234", "slow 2"}));

        // Each press registers again; a read-only field gets no keyboard.
        press(ui().le_stop_dist);
        EXPECT_EQ(registrations().size(), before + 3);
        // Read-only is checked at each press, so the count stays at before + 3.
        ui().le_slow_dist->setReadOnly(true);
        press(ui().le_slow_dist);
        EXPECT_EQ(registrations().size(), before + 3);
        panel.reset();
    }
}

// Every invalid entry, sent to both keyboards, leaves the fields, the bridge and the signals
// untouched and logs one debug line per keyboard.
TEST_F(PanelSettings, AKeyboardEntryThatIsNoDistanceIsIgnored)
{
    KivoAgvWidget& p = makeWatchedPanel();
    p.updateStopDistance(1.5);
    p.updateSlowDistance(2.5);
    const std::size_t before = registrations().size();
    press(ui().le_stop_dist);
    press(ui().le_slow_dist);
    std::vector<Registration> made = registrations();
    // Drops earlier registrations so that made[0] is the stop keyboard and made[1] the slow one.
    made.erase(made.begin(), made.begin() + static_cast<std::ptrdiff_t>(before));
    ASSERT_EQ(made.size(), 2u);

    // Covers non-finite, negative, non-numeric, empty and comma-decimal text, plus 1e999, which
    // lies beyond the double range.
    for (const std::string entry : {"nan", "inf", "-inf", "-1", "-0.01", "abc", "", "1,5", "1e999"}) {
        SCOPED_TRACE(entry);
        DebugCapture debug;
        for (const Registration& keyboard : made) keyboard.setter(entry);
        EXPECT_EQ(ui().le_stop_dist->text(), "1.50");
        EXPECT_EQ(ui().le_slow_dist->text(), "2.50");
        EXPECT_EQ(bridge->getStopDist(), 1.5);
        EXPECT_EQ(bridge->getSlowDist(), 2.5);
        // Two keyboards give two lines; only the first is checked for the word ignored.
        ASSERT_EQ(debug.lines().size(), 2u);
        EXPECT_NE(debug.lines()[0].find("ignored"), std::string::npos) << debug.lines()[0];
    }
    EXPECT_TRUE(emitted.lines.empty());

    // A typed 0 is a distance.
    made[0].setter("0");
    // Zero is taken as a valid lower bound, unlike -0.01 above, and it formats as 0.00.
    EXPECT_EQ(ui().le_stop_dist->text(), "0.00");
    EXPECT_EQ(bridge->getStopDist(), 0.0);
}

// A left click in the middle of `widget`, through its window as a mouse gives it.
void clickThroughWindow(QWidget* widget)
{
    // The click is sent to the top-level window's handle at the widget's centre, so Qt's own
    // hit-testing decides which child receives it.
    QWidget* window = widget->window();
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                      widget->mapTo(window, widget->rect().center()));
}

// Uses the real entry dialog in a shown frame. Keys typed at the field change nothing; only the
// dialog's OK changes the value.
TEST_F(PanelSettings, TheHostsKeyboardIsTheOneWayIntoADistanceField)
{
    // The host's keyboards are there before the panel, as in a host.
    testhost::EntryKeyboard keyboard(host->keyboards());
    KivoAgvWidget& p = makeWatchedPanel();
    p.updateStopDistance(1.5);
    HostFrame frame(p);
    ui().tbw_agv->setCurrentIndex(4);
    // Later clicks go through the window handle, so the frame must be exposed and the field's
    // centre must lie inside the window.
    ASSERT_TRUE(waitUntil([&] { return frame.exposed(); }));
    QLineEdit* const field = ui().le_stop_dist;
    ASSERT_TRUE(frame.window().rect().contains(field->mapTo(&frame.window(), field->rect().center())));

    // Typed at the field, nothing arrives: the field shows only what is in effect.
    field->setFocus(Qt::TabFocusReason);
    // A digit and a backspace, then Return: the field still shows 1.50, because keys typed at the
    // field are not taken.
    for (const char key : {'9', '\b'}) QTest::keyClick(frame.window().windowHandle(), key);
    QTest::keyClick(frame.window().windowHandle(), Qt::Key_Return);
    EXPECT_EQ(field->text(), "1.50");

    struct Case {
        const char* keys;
        QDialogButtonBox::StandardButton end;
        const char* shown;
        double metres;
        std::vector<std::string> emitted;
    };
    // The first case types 1.234 and confirms. The second types 9 and cancels, so the field stays
    // at 1.23 and the emitted list still holds only stop 1.234.
    for (const Case& c : {Case{"1.234", QDialogButtonBox::Ok, "1.23", 1.234, {"stop 1.234"}},
                          Case{"9", QDialogButtonBox::Cancel, "1.23", 1.234, {"stop 1.234"}}}) {
        SCOPED_TRACE(c.keys);
        const QString before = field->text();
        clickThroughWindow(field);
        QDialog* entry = nullptr;
        // The dialog appears some time after the click; entry is captured inside the wait so the
        // following lines can use it.
        ASSERT_TRUE(waitUntil([&] { return (entry = keyboard.entry()) && entry->isVisible(); }));
        auto* line = entry->findChild<QLineEdit*>(QStringLiteral("le_entry"));
        EXPECT_EQ(line->text(), before) << "the entry starts from the field";
        // Each character is pressed on the keypad button that keypadKeyName names, so the dialog's
        // own key handling builds the text.
        for (const char key : std::string(c.keys))
            clickThroughWindow(entry->findChild<QPushButton*>(testhost::keypadKeyName(QChar(key))));
        EXPECT_EQ(line->text(), c.keys);
        clickThroughWindow(entry->findChild<QDialogButtonBox*>()->button(c.end));
        // The dialog must be gone before the field, the bridge and the signals are checked.
        EXPECT_TRUE(waitUntil([&] { return !keyboard.entry(); }));

        EXPECT_EQ(field->text(), c.shown);
        EXPECT_EQ(bridge->getStopDist(), c.metres);
        EXPECT_EQ(emitted.lines, c.emitted);
    }
}

// A registration kept after its panel is destroyed answers an empty text and stores nothing.
TEST_F(PanelSettings, AKeyboardOutlivingThePanelDoesNothing)
{
    makePanel();
    press(ui().le_stop_dist);
    // Copied out of the returned vector so its getter and setter survive the reset below.
    const Registration keyboard = registrations().at(0);
    panel.reset();
    EXPECT_EQ(keyboard.getter(), "");
    keyboard.setter("1.0");
    // The bridge stays at 0.0, so the setter did not reach the destroyed panel.
    EXPECT_EQ(bridge->getStopDist(), 0.0);
}

// The safety box parses the distance fields, converts yards back to metres and writes them to the
// bridge before it emits, so the slot already sees the new values.
TEST_F(PanelSettings, TheSafetyBoxSendsTheFieldsInMetresBeforeTellingTheNode)
{
    KivoAgvWidget& p = makePanel();
    p.updateUnitType(1);
    p.updateStopDistance(1.5 * 0.9144);
    p.updateSlowDistance(2.5 * 0.9144);
    std::vector<std::string> seen;
    // The slot reads the bridge at emission time, which shows the distances were stored before the
    // signal.
    QObject::connect(&p, &KivoAgvWidget::setSafeDectect, [&](bool on) {
        seen.push_back(QStringLiteral("%1 %2 %3")
                           .arg(on)
                           .arg(bridge->getStopDist(), 0, 'g', 17)
                           .arg(bridge->getSlowDist(), 0, 'g', 17)
                           .toStdString());
    });
    // With the bridge zeroed, any non-zero value seen in the slot must have come from the fields.
    bridge->setStopDist(0);
    bridge->setSlowDist(0);

    ui().chk_safeDetect->click();
    EXPECT_TRUE(bridge->getSafetyDetect());
    // With unparsable stop text, the second click sends 0 for stop but still sends the slow
    // distance, 2.5 yd = 2.286 m.
    ui().le_stop_dist->setText(QStringLiteral("abc"));
    ui().chk_safeDetect->click();
    EXPECT_FALSE(bridge->getSafetyDetect());

    EXPECT_EQ(seen, (std::vector<std::string>{"1 " + QString::number(1.5 * 0.9144, 'g', 17).toStdString() + " " +
                                                  QString::number(2.5 * 0.9144, 'g', 17).toStdString(),
                                              "0 0 " + QString::number(2.5 * 0.9144, 'g', 17).toStdString()}));
}

// Each click flips the box and emits the text true or false, not 1 or 0.
TEST_F(PanelSettings, TheAutoReconnectBoxTellsTheNodeTrueOrFalse)
{
    makeWatchedPanel();
    ui().chk_auto_reconnect->click();
    ui().chk_auto_reconnect->click();
    EXPECT_EQ(emitted.lines, (std::vector<std::string>{"auto true", "auto false"}));
}

// Second-localisation file.

TEST_F(PanelSettings, TheSecondLocalBoxWritesTheFileWholeAndANewPanelReadsItBack)
{
    // The file is written with sorted keys and four-space indentation. The box state is a JSON
    // boolean, and the three fields are strings kept as typed, degree sign included.
    makePanel();
    ui().le_forward_adjust->setText(QStringLiteral("0.1"));
    ui().le_backward_adjust->setText(QStringLiteral("0.5"));
    ui().le_theta_adjust->setText(QString::fromUtf8("3°"));

    // One tick writes all four members together.
    ui().chk_second_local->click();
    const QByteArray written = readConfig();
    EXPECT_EQ(written.toStdString(), "{\n"
                                     "    \"backwardDist\": \"0.5\",\n"
                                     "    \"forwardDist\": \"0.1\",\n"
                                     "    \"is_second_local\": true,\n"
                                     "    \"theta\": \"3°\"\n"
                                     "}\n");

    // A new panel restores the box and the fields from the file without rewriting it, which the
    // byte comparison below checks.
    panel.reset();
    makePanel();
    EXPECT_TRUE(ui().chk_second_local->isChecked());
    EXPECT_EQ(ui().le_forward_adjust->text(), "0.1");
    EXPECT_EQ(ui().le_backward_adjust->text(), "0.5");
    EXPECT_EQ(ui().le_theta_adjust->text(), QString::fromUtf8("3°"));
    EXPECT_EQ(readConfig(), written) << "reading does not write";

    // An empty field is written as an empty string, and unticking writes false.
    ui().le_forward_adjust->clear();
    ui().chk_second_local->click();
    EXPECT_EQ(readConfig().toStdString(), "{\n"
                                          "    \"backwardDist\": \"0.5\",\n"
                                          "    \"forwardDist\": \"\",\n"
                                          "    \"is_second_local\": false,\n"
                                          "    \"theta\": \"3°\"\n"
                                          "}\n");
}

// For each way an edit can end, the typed 4 must reach the file, either as soon as the edit
// finishes or when the panel is destroyed.
TEST_F(PanelSettings, AnEditedSecondLocalFieldIsWrittenWhenTheEditFinishesOrThePanelCloses)
{
    struct Case {
        const char* field;
        // A pointer to a member of the generated form, so one loop body can reach each of the
        // three edits.
        QLineEdit* Ui_KivoAgvWidget::*edit;
        std::function<void(QLineEdit*)> finish;
        QString second_local_config::Fields::*kept; // in the file once the edit finished, the panel still open
    };
    const std::vector<Case> cases = {
        {"theta, Return", &Ui_KivoAgvWidget::le_theta_adjust,
         [](QLineEdit* edit) { QTest::keyClick(edit, Qt::Key_Return); }, &second_local_config::Fields::theta},
        {"forward, focus out", &Ui_KivoAgvWidget::le_forward_adjust,
         [](QLineEdit* edit) {
             QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
             QCoreApplication::sendEvent(edit, &out);
         },
         &second_local_config::Fields::forwardDist},
        {"backward, panel closed meanwhile", &Ui_KivoAgvWidget::le_backward_adjust, [](QLineEdit*) {}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        // Removed so that each case starts without a file.
        QFile::remove(configFile());
        makePanel();
        QLineEdit* edit = ui().*c.edit;
        edit->setText(QStringLiteral("3"));
        // Ticking writes 3 first; the 4 typed afterwards reaches the file only through a later
        // write.
        ui().chk_second_local->click();
        edit->selectAll();
        // selectAll followed by a keystroke replaces the 3 as typed input rather than through
        // setText.
        QTest::keyClicks(edit, QStringLiteral("4"));
        c.finish(edit);
        if (c.kept) {
            // A host that is killed never closes the panel.
            const std::optional<second_local_config::Fields> written = second_local_config::load(configFile()).fields;
            ASSERT_TRUE(written.has_value());
            EXPECT_EQ((*written).*c.kept, "4") << "written only at close";
        }

        // Destroying the panel must store the pending edit, and the next panel reads it back.
        panel.reset();
        makePanel();
        EXPECT_TRUE(ui().chk_second_local->isChecked());
        EXPECT_EQ((ui().*c.edit)->text(), "4");
        panel.reset();
    }
}

// A well-formed file is read as it stands and left alone. Anything else is renamed with a
// malformed- suffix, the form keeps its defaults and one plain-text box names both paths.
TEST_F(PanelSettings, TheReaderTakesWhatTheFileHoldsAndSetsAsideAFileItCannotTrust)
{
    struct Case {
        const char* what;
        QByteArray text;
        bool ticked;
        QString forward, backward, theta;
    };
    // 70 KiB of spaces pushes an otherwise valid object past 64 KiB, so size alone decides that
    // case.
    const QByteArray padding(70 * 1024, ' ');
    const std::vector<Case> cases = {
        {"ticked with a backward distance", R"({"is_second_local":true,"backwardDist":"0.5"})", true, "", "0.5", ""},
        {"only theta", R"({"theta":"2"})", false, "", "", "2"},
        // Not taken: loaded half-way, the operator's next tick would write
        // the defaults over the values.
        {"members of another type", R"({"is_second_local":"true","forwardDist":1})", false, "form", "form", "form"},
        {"a number for a distance", R"({"is_second_local":true,"theta":0.5})", false, "form", "form", "form"},
        {"not JSON", R"({"is_second_local":true,)", false, "form", "form", "form"},
        {"a list", R"([{"is_second_local":true}])", false, "form", "form", "form"},
        {"larger than 64 KiB", R"({"is_second_local":true,"theta":"9")" + padding + "}", false, "form", "form", "form"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Also clears copies set aside by earlier cases, so exactly one malformed copy can be
        // counted.
        for (const QString& entry : QDir(configDir.path()).entryList(QDir::Files))
            QFile::remove(configDir.filePath(entry));
        writeConfig(c.text);
        // What the form would show when nothing is read.
        second_local_config::Fields seeded;
        makePanel();
        // The word form in the expected fields marks a case whose file must be rejected.
        const bool read = c.forward != "form";
        EXPECT_EQ(ui().chk_second_local->isChecked(), c.ticked);
        EXPECT_EQ(ui().le_forward_adjust->text(), read ? c.forward : seeded.forwardDist);
        EXPECT_EQ(ui().le_backward_adjust->text(), read ? c.backward : seeded.backwardDist);
        EXPECT_EQ(ui().le_theta_adjust->text(), read ? c.theta : seeded.theta);
        const QStringList aside =
            QDir(configDir.path()).entryList({QStringLiteral("second_local_config.json.malformed-*")});
        // Boxes are searched among the panel's children, so the warning must be parented to the
        // panel.
        const QList<QMessageBox*> boxes = panel->findChildren<QMessageBox*>();
        if (read) {
            EXPECT_EQ(readConfig(), c.text) << "reading leaves the file alone";
            EXPECT_TRUE(aside.isEmpty());
            EXPECT_TRUE(boxes.isEmpty());
        } else {
            // Kept aside, as it was, and the operator told where.
            ASSERT_EQ(aside.size(), 1);
            const QString keptAs = configDir.filePath(aside.front());
            QFile kept(keptAs);
            ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
            EXPECT_EQ(kept.readAll(), c.text);
            EXPECT_FALSE(QFileInfo::exists(configFile()));
            ASSERT_EQ(boxes.size(), 1);
            EXPECT_TRUE(boxes[0]->isVisible());
            // Plain text stops characters in a path from being read as rich-text markup.
            EXPECT_EQ(boxes[0]->textFormat(), Qt::PlainText);
            EXPECT_TRUE(boxes[0]->text().contains(configFile())) << boxes[0]->text().toStdString();
            EXPECT_TRUE(boxes[0]->text().contains(keptAs)) << boxes[0]->text().toStdString();
            // A new file takes its place.
            ui().chk_second_local->click();
            EXPECT_TRUE(second_local_config::load(configFile()).fields.has_value());
            EXPECT_EQ(QDir(configDir.path()).entryList({QStringLiteral("second_local_config.json.*")}), aside);
        }
        panel.reset();
    }

    // A directory by the file's name is no settings file: it goes aside whole.
    for (const QString& entry : QDir(configDir.path()).entryList(QDir::Files)) QFile::remove(configDir.filePath(entry));
    // A directory by the file's name is renamed with an unreadable- suffix rather than malformed-,
    // and load reports why.
    ASSERT_TRUE(QDir(configDir.path()).mkdir(QStringLiteral("second_local_config.json")));
    const second_local_config::Loaded loaded = second_local_config::load(configFile());
    EXPECT_FALSE(loaded.fields.has_value());
    EXPECT_TRUE(loaded.problem.contains(QStringLiteral("not a regular file"))) << loaded.problem.toStdString();
    EXPECT_FALSE(QFileInfo::exists(configFile()));
    EXPECT_EQ(
        QDir(configDir.path()).entryList({QStringLiteral("second_local_config.json.unreadable-*")}, QDir::Dirs).size(),
        1);
}

// A symbolic link in the file's place is replaced by the file: whatever it
// points to, outside the settings folder, is never written.
TEST_F(PanelSettings, TheWriterReplacesALinkAndNeverWhatItPointsTo)
{
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    const QString target = elsewhere.filePath(QStringLiteral("precious"));
    {
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("precious");
    }
    makePanel();
    // Made while the panel runs.
    ASSERT_TRUE(QFile::link(target, configFile()));
    ui().chk_second_local->click();

    // The path now holds a regular file with the tick, while the target keeps its original bytes.
    EXPECT_FALSE(QFileInfo(configFile()).isSymLink());
    const second_local_config::Loaded loaded = second_local_config::load(configFile());
    ASSERT_TRUE(loaded.fields.has_value());
    EXPECT_TRUE(loaded.fields->is_second_local);
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "precious");
    // Hidden files count too, so a temporary file left in the target's folder would show as a
    // second entry.
    EXPECT_EQ(QDir(elsewhere.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

// The config directory sits under a plain file, so it cannot be created. The click must create
// nothing and log one line that starts with Cannot write and the full path.
TEST_F(PanelSettings, AnUnwritableDirectoryLeavesNoFileAndSaysSo)
{
    // The directory would have to live under a plain file.
    QFile blocker(configDir.filePath(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString directory = configDir.filePath(QStringLiteral("blocker/kivo_agv"));
    // The panel takes its directory from KIVO_AGV_CONFIG_DIR, as the next test confirms.
    ScopedVariable unwritable{"KIVO_AGV_CONFIG_DIR", directory.toStdString()};

    DebugCapture debug;
    makePanel();
    ui().chk_second_local->click();

    EXPECT_FALSE(QFileInfo::exists(QDir(directory).filePath(QStringLiteral("second_local_config.json"))));
    // Only the blocker remains, so nothing partial was created beside it.
    EXPECT_EQ(QDir(configDir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
              QStringList{QStringLiteral("blocker")});
    ASSERT_EQ(debug.lines().size(), 1u);
    // rfind at position 0 checks that the line starts with the message.
    EXPECT_EQ(debug.lines()[0].rfind("Cannot write \"" + directory.toStdString() + "/second_local_config.json\"", 0),
              0u)
        << debug.lines()[0];
}

// With the fixture's variable set, the path follows it; with the variable empty, the built-in
// directory, ending in a slash, applies.
TEST_F(PanelSettings, TheFileLivesInTheVariablesDirectoryOrTheDefaultOne)
{
    EXPECT_EQ(second_local_config::filePath(), configFile());
    ScopedVariable unset{"KIVO_AGV_CONFIG_DIR", std::string()};
    EXPECT_EQ(second_local_config::directory(), "/root/zuno_ws/extensions/kivo_agv/");
    EXPECT_EQ(second_local_config::filePath(), "/root/zuno_ws/extensions/kivo_agv/second_local_config.json");
}

// Language.

TEST_F(PanelSettings, ALanguageChangeTranslatesTheFormAndKeepsWhatThePanelShows)
{
    // Switching language retranslates the form texts and the panel's state texts but keeps data
    // the panel put into labels, including the pixmap.
    KivoAgvWidget& p = makePanel();
    p.setPbnConnectText("Disconnect");
    ui().pbn_pause_continue_navigation->setText(QStringLiteral("continue"));
    ui().lbl_agv_current_map->setText(QStringLiteral("hall"));
    ui().lbl_block_x->setText(QStringLiteral("1.5"));
    ui().lbl_emergency->setPixmap(QPixmap(QStringLiteral(":/resource/red.png")));

    p.updateLanguage(QStringLiteral("de"));

    EXPECT_EQ(ui().tbw_agv->tabText(0), "Steuerung");
    EXPECT_EQ(ui().lbl_block_y->text(), "Textfeld") << "a form text";
    EXPECT_EQ(ui().pbn_connect->text(), "Trennen");
    // The pause button held continue and now reads Weiter, so the panel also retranslates texts it
    // sets by state, not only the form's.
    EXPECT_EQ(ui().pbn_pause_continue_navigation->text(), "Weiter");
    EXPECT_EQ(ui().lbl_agv_current_map->text(), "hall");
    EXPECT_EQ(ui().lbl_block_x->text(), "1.5");
    EXPECT_FALSE(ui().lbl_emergency->pixmap(Qt::ReturnByValue).isNull());

    // Decisions compare with the translated texts.
    p.startConnecting();
    EXPECT_EQ(ui().pbn_connect->text(), "Verbinde");
    bridge->getKivoagvStatus()->disconnect();
    // showConnectionState, invoked by name, leaves the connecting text in place, which means it
    // compares against the German text.
    QMetaObject::invokeMethod(&p, "showConnectionState");
    EXPECT_EQ(ui().pbn_connect->text(), "Verbinde");
    p.stopConnecting();
    EXPECT_EQ(ui().pbn_connect->text(), "Verbinden");

    // The same language again changes nothing the operator sees.
    p.updateLanguage(QStringLiteral("de"));
    EXPECT_EQ(ui().pbn_connect->text(), "Verbinden");
    EXPECT_EQ(ui().lbl_agv_current_map->text(), "hall");

    // Back in English, the pause button returns to its lower-case continue.
    p.updateLanguage(QStringLiteral("en"));
    EXPECT_EQ(ui().tbw_agv->tabText(0), "Control");
    EXPECT_EQ(ui().pbn_connect->text(), "Connect");
    EXPECT_EQ(ui().pbn_pause_continue_navigation->text(), "continue");
    EXPECT_EQ(ui().lbl_agv_current_map->text(), "hall");

    // A language without a catalogue removes the translator; the form keeps its texts.
    p.updateLanguage(QStringLiteral("de"));
    // A QPointer becomes null when its object is deleted, so it shows whether switching to a
    // language without a catalogue deletes the translator.
    QPointer<QTranslator> german = Access::translator(p);
    p.updateLanguage(QStringLiteral("xx"));
    EXPECT_TRUE(german.isNull());
    // With no translator installed, translate returns the source text, yet the tab already
    // translated keeps its German label.
    EXPECT_EQ(QCoreApplication::translate("KivoAgvWidget", "Control"), "Control");
    EXPECT_EQ(ui().tbw_agv->tabText(0), "Steuerung");
}

} // namespace
