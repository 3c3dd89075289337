/*
 * Checks the pure functions of panel_status that turn robot records into label texts, style
 * sheets, alarm log lines, log view edits and status-bar geometry, with no widget involved. The
 * helpers build alarm lists whose codes count up from a base for each level (100 fatal, 200 error,
 * 300 warning, 400 notice), and I/O lists from bools, so expected strings can be written out
 * directly. The alarm tests carry a current log and a history through repeated updateAlarmLog
 * calls, each given the record before it. The status bar tests compute a picture, then draw it
 * into an image and read pixels back. The translation test compares texts against
 * TranslationProbe::in for a named context.
 */
#include "logic/panel_status.h"

#include "translation_probe.h"
#include <artefact_path.h>

#include <QImage>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

// What the data refresh and the status bar show for given records, without
// the panel.

using namespace panel_status;

namespace {

// Used as an input for confidence, battery level and obstacle distance, to pin down what each path
// does with NaN.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Builds count alarms with codes code, code+1, …, the index as the second field (printed as
// "times") and the text "alarm <code>". For example, alarms(2, 200) gives {200, 0, "alarm 200"}
// and {201, 1, "alarm 201"}. A count of zero gives an empty list.
std::vector<Alarm> alarms(int count, int code = 100)
{
    std::vector<Alarm> list;
    for (int i = 0; i < count; ++i) list.push_back(Alarm{code + i, i, "alarm " + std::to_string(code + i)});
    return list;
}

// One entry per bool: the index first, an empty second field, the bool as the state and true as
// the last field.
std::vector<DigitalIOStatus> io(const std::vector<bool>& states)
{
    std::vector<DigitalIOStatus> list;
    for (std::size_t i = 0; i < states.size(); ++i) list.push_back(DigitalIOStatus{int(i), "", states[i], true});
    return list;
}

// The distinct base codes let an expected log line show its level through its code as well as its
// tag.
RobotPushData pushWithAlarms(int fatals, int errors, int warnings, int notices)
{
    RobotPushData push;
    push.fatals = alarms(fatals, 100);
    push.errors = alarms(errors, 200);
    push.warnings = alarms(warnings, 300);
    push.notices = alarms(notices, 400);
    return push;
}

// Truncates the float coordinates, so a point at x 41.9 reads pixel column 41.
QColor pixel(const QImage& image, QPointF at) { return image.pixelColor(int(at.x()), int(at.y())); }

} // namespace

// Numbers are printed in fixed notation with three decimals and no exponent: 1.23456 gives 1.235,
// and 1e6 gives 1000000.000.
TEST(PanelStatus, PushRecordLabels)
{
    RobotPushData push = pushWithAlarms(1, 0, 2, 0);
    push.x = 1.23456;
    push.y = -2;
    push.angle = 3.14159265;
    push.vx = 0.0005;
    push.vy = -0.0004;
    push.w = 1e6;
    push.current_station = "LM1";
    push.current_map = "工厂-2";
    push.vehicle_id = "KV-01";
    push.controller_temp = 41.25;
    push.charging = true;
    push.emergency = true;
    push.brake = true;
    push.soft_emc = false;

    const PushTexts t = pushTexts(push);
    EXPECT_EQ(t.x, "1.235");
    EXPECT_EQ(t.y, "-2.000");
    EXPECT_EQ(t.angle, "3.142");
    EXPECT_EQ(t.vx, "0.001");
    // -0.0004 rounds to zero but keeps its minus sign.
    EXPECT_EQ(t.vy, "-0.000");
    EXPECT_EQ(t.w, "1000000.000");
    EXPECT_EQ(t.currentStation, "LM1");
    EXPECT_EQ(t.currentMap, QString::fromUtf8("工厂-2"));
    EXPECT_EQ(t.vehicleId, "KV-01");
    EXPECT_EQ(t.controllerTemp, "41.250");
    EXPECT_EQ(t.charging, "Charging");
    EXPECT_TRUE(t.chargingIcon);
    EXPECT_EQ(t.emergencyImage, ":/resource/red.png");
    EXPECT_EQ(t.brake, "1");
    EXPECT_EQ(t.softEmc, "0");
    // The count sums the alarms over the levels: 1 fatal + 0 errors + 2 warnings = 3, not the
    // errors list alone.
    EXPECT_EQ(t.errorsButton, "errors (3)");

    // A default record gives zeros, the idle text, no charging icon, the blue image and a brake of
    // "0".
    const PushTexts idle = pushTexts(RobotPushData{});
    EXPECT_EQ(idle.x, "0.000");
    EXPECT_EQ(idle.charging, "Idle");
    EXPECT_FALSE(idle.chargingIcon);
    EXPECT_EQ(idle.emergencyImage, ":/resource/blue.png");
    EXPECT_EQ(idle.brake, "0");
    EXPECT_EQ(idle.errorsButton, "errors (0)");
}

// The login labels take id, model and map unchanged.
TEST(PanelStatus, InfoLabels)
{
    RobotStatusInfo info;
    info.id = "7";
    info.model = "KV-300";
    info.current_map = "hall";
    const LoginTexts t = loginTexts(info);
    EXPECT_EQ(t.id, "7");
    EXPECT_EQ(t.agvName, "KV-300");
    EXPECT_EQ(t.mapName, "hall");
}

// Slowed wins over blocked: with both set the state reads "slowed".
TEST(PanelStatus, BlockedOrSlowed)
{
    struct Case {
        bool slowed, blocked;
        const char* text;
    };
    for (const Case& c : std::vector<Case>{
             {false, false, "unblocked"}, {false, true, "blocked"}, {true, false, "slowed"}, {true, true, "slowed"}}) {
        RobotStatusBlock block;
        block.slowed = c.slowed;
        block.blocked = c.blocked;
        block.ret_code = -1; // the status bar does not look at it
        EXPECT_EQ(blockState(block), c.text) << c.slowed << c.blocked;
    }
}

// Codes 0 to 10 have names; any other code, negatives and both int extremes included, is printed
// as its number.
TEST(PanelStatus, ReasonNames)
{
    const std::vector<std::pair<int, const char*>> cases = {
        {0, "Ultrasonic"},
        {1, "Laser"},
        {2, "Fallingdown"},
        {3, "Collision"},
        {4, "Infrared"},
        {5, "Lock"},
        {6, "Dynamic Obstacle"},
        {7, "Virtial Laser"},
        {8, "3D camera"},
        {9, "Distance sensor"},
        {10, "DI ultrasonic"},
        {11, "11"},
        {-1, "-1"},
        {std::numeric_limits<int>::min(), "-2147483648"},
        {std::numeric_limits<int>::max(), "2147483647"},
    };
    for (const auto& [reason, name] : cases) EXPECT_EQ(reasonName(reason), name) << reason;
}

// Coordinates use a short general format with six significant digits: 1234567 gives 1.23457e+06,
// and 1e-7 gives 1e-07. The unnamed slow reason 11 prints as "11".
TEST(PanelStatus, BlockDetails)
{
    RobotStatusBlock block;
    block.ret_code = 0;
    block.blocked = true;
    block.block_reason = 1;
    block.block_x = 1234567.0;
    block.block_y = -0.1;
    block.slowed = true;
    block.slow_reason = 11;
    block.slow_x = 2.5;
    block.slow_y = 1e-7;

    std::optional<BlockDetails> d = blockDetails(block);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->blocked, "true");
    ASSERT_TRUE(d->block);
    EXPECT_EQ(d->block->reason, "Laser");
    EXPECT_EQ(d->block->x, "1.23457e+06");
    EXPECT_EQ(d->block->y, "-0.1");
    EXPECT_EQ(d->slowed, "true");
    ASSERT_TRUE(d->slow);
    EXPECT_EQ(d->slow->reason, "11");
    EXPECT_EQ(d->slow->x, "2.5");
    EXPECT_EQ(d->slow->y, "1e-07");

    // A state that is false keeps its labels.
    block.blocked = false;
    block.slowed = false;
    d = blockDetails(block);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->blocked, "false");
    EXPECT_EQ(d->slowed, "false");
    // A state that is false still sets its "false" text, but it carries no reason or position
    // sub-record.
    EXPECT_FALSE(d->block);
    EXPECT_FALSE(d->slow);

    // A record without a valid reply changes no detail label.
    block.blocked = true;
    block.ret_code = -1;
    EXPECT_FALSE(blockDetails(block));
}

// Each case checks that a slot is filled exactly for the indices below the list's length, capped:
// the 16-entry lists fill only 9 inputs and 10 outputs.
TEST(PanelStatus, DigitalInputsAndOutputs)
{
    struct Case {
        const char* what;
        std::vector<bool> di, dout;
        int inputs, outputs; // entries present
    };
    const std::vector<Case> cases = {
        {"full lists", std::vector<bool>(9, true), std::vector<bool>(10, true), 9, 10},
        {"longer lists: the first entries", std::vector<bool>(16, false), std::vector<bool>(16, false), 9, 10},
        {"short inputs, no outputs", {true, false, true}, {}, 3, 0},
        {"one input, short outputs", {false}, {true, false, true, false}, 1, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RobotPushData push;
        push.DI = io(c.di);
        push.DO = io(c.dout);
        const std::optional<IoLook> look = ioLook(push);
        ASSERT_TRUE(look);
        for (int i = 0; i < kInputCount; ++i) {
            // An absent slot is an empty optional. Indices past the given list must stay empty.
            ASSERT_EQ(bool(look->inputs[i]), i < c.inputs) << "DI " << i;
            if (i >= c.inputs) continue;
            // Inputs show only "1" or "0"; outputs get a green or red background and the On or Off
            // text.
            EXPECT_EQ(*look->inputs[i], c.di[i] ? "1" : "0") << "DI " << i;
        }
        for (int i = 0; i < kOutputCount; ++i) {
            ASSERT_EQ(bool(look->outputs[i]), i < c.outputs) << "DO " << i;
            if (i >= c.outputs) continue;
            EXPECT_EQ(look->outputs[i]->styleSheet,
                      c.dout[i] ? "background: rgb(0,255,0)" : "background: rgb(255,0,0)");
            EXPECT_EQ(look->outputs[i]->text, c.dout[i] ? "On" : "Off");
        }
    }

    // Without inputs nothing changes, outputs included.
    RobotPushData push;
    push.DO = io(std::vector<bool>(10, true));
    // A record with no DI entries gives no look at all, even though ten outputs are present.
    EXPECT_FALSE(ioLook(push));
}

TEST(PanelStatus, AlarmLines)
{
    // The stamp is zero-padded year-month-day, then a 24-hour time: 7:05:02 on 9 March gives
    // "07:05:02".
    const QString stamp = alarmStamp(QDateTime(QDate(2024, 3, 9), QTime(7, 5, 2)));
    EXPECT_EQ(stamp, "2024-03-09 07:05:02");

    const Alarm alarm{54013, 3, "激光 %1 lost"};
    // The layout is [stamp][code][times:N][level] followed by a space, the description and a
    // newline. The "%1" in the description comes through literally, with no argument substituted.
    EXPECT_EQ(alarmLine(AlarmLevel::Fatal, alarm, stamp),
              QString::fromUtf8("[2024-03-09 07:05:02][54013][times:3][fatal] 激光 %1 lost\n"));
    // A negative code and an empty description still give the whole frame; the space before the
    // newline remains.
    EXPECT_EQ(alarmLine(AlarmLevel::Error, Alarm{-1, 0, ""}, stamp), "[2024-03-09 07:05:02][-1][times:0][error] \n");
    EXPECT_EQ(alarmLine(AlarmLevel::Warning, alarm, "T"),
              QString::fromUtf8("[T][54013][times:3][warning] 激光 %1 lost\n"));
    EXPECT_EQ(alarmLine(AlarmLevel::Notice, alarm, "T"),
              QString::fromUtf8("[T][54013][times:3][notice] 激光 %1 lost\n"));

    // A description past the log's bound is cut; the line still ends it.
    const Alarm wordy{7, 1, std::string(5000, 'd')};
    // 5000 characters become 1023 plus one ellipsis character (U+2026), then the newline.
    EXPECT_EQ(alarmLine(AlarmLevel::Error, wordy, "T"),
              "[T][7][times:1][error] " + QString(1023, 'd') + QChar(0x2026) + "\n");
}

// The current log holds the latest record's lines in list order; a list whose
// count changed enters the history again, whole, with the refresh's time.
TEST(PanelStatus, AlarmLogHistoryRule)
{
    QStringList current;
    QStringList history;
    RobotPushData previous;

    // Each call is compared with the record passed just before it, and then becomes that record
    // for the next call. The return value is the count of lines appended to the history.
    const auto refresh = [&](const RobotPushData& push, const QString& stamp) {
        const int appended = updateAlarmLog(push, previous, stamp, current, history);
        previous = push;
        return appended;
    };

    // Against a default record every non-empty list has changed count, so all 3 lines enter. The
    // current log is ordered fatals, errors, warnings, notices.
    EXPECT_EQ(refresh(pushWithAlarms(1, 0, 2, 0), "t1"), 3);
    EXPECT_EQ(current, QStringList({"[t1][100][times:0][fatal] alarm 100\n", "[t1][300][times:0][warning] alarm 300\n",
                                    "[t1][301][times:1][warning] alarm 301\n"}));
    // After the first refresh the history holds exactly the current log.
    EXPECT_EQ(history, current);

    // errors 0 -> 2: both lines enter; the unchanged lists do not.
    EXPECT_EQ(refresh(pushWithAlarms(1, 2, 2, 0), "t2"), 2);
    // The current log is rebuilt whole with stamp t2: 1 fatal + 2 errors + 2 warnings = 5. The
    // history grows only by the 2 error lines, from 3 to 5.
    EXPECT_EQ(current.size(), 5);
    EXPECT_EQ(history.mid(3),
              QStringList({"[t2][200][times:0][error] alarm 200\n", "[t2][201][times:1][error] alarm 201\n"}));

    // Same counts: nothing more, even when an entry's text changed.
    RobotPushData same = pushWithAlarms(1, 2, 2, 0);
    same.errors[1].desc = "other";
    // The changed description shows in the rebuilt current log with the new stamp, but equal
    // counts add nothing to the history.
    EXPECT_EQ(refresh(same, "t3"), 0);
    EXPECT_EQ(history.size(), 5);
    // Index 2 is the second error: after the single fatal (0) and the first error (1).
    EXPECT_EQ(current[2], "[t3][201][times:1][error] other\n");

    // A shrinking list enters again too; an emptied one adds nothing.
    EXPECT_EQ(refresh(pushWithAlarms(0, 1, 2, 0), "t4"), 1);
    EXPECT_EQ(history.mid(5), QStringList({"[t4][200][times:0][error] alarm 200\n"}));
    EXPECT_EQ(current.size(), 3);
}

TEST(PanelStatus, AlarmHistoryKeepsTheNewestLines)
{
    QStringList current;
    QStringList history;
    // The history starts one line short of the limit, as "0\n" … "<limit-2>\n".
    for (int i = 0; i < kHistoryLimit - 1; ++i) history.append(QString::number(i) + "\n");

    // Three new errors bring the total to the limit plus 2, so the two oldest lines, "0" and "1",
    // go and "2" becomes the first.
    EXPECT_EQ(updateAlarmLog(pushWithAlarms(0, 3, 0, 0), RobotPushData{}, "t", current, history), 3);
    ASSERT_EQ(history.size(), kHistoryLimit);
    EXPECT_EQ(history.first(), "2\n");
    EXPECT_EQ(history.last(), "[t][202][times:2][error] alarm 202\n");

    // The same counts again: the current log as before, the history as it was.
    EXPECT_EQ(updateAlarmLog(pushWithAlarms(0, 3, 0, 0), pushWithAlarms(0, 3, 0, 0), "v", current, history), 0);
    EXPECT_EQ(current.size(), 3);
    EXPECT_EQ(history.last(), "[t][202][times:2][error] alarm 202\n");
}

// Over the bound notices go before warnings, warnings before errors and
// errors before fatals, the oldest of a level first: in the current log of
// one record and in the history of many. A flood of notices never pushes a
// fatal out.
TEST(PanelStatus, AlarmBoundDropsTheLeastSevereFirst)
{
    QStringList current;
    QStringList history;

    // One record with more lines than the bound: its first notices go.
    const RobotPushData many = pushWithAlarms(3, 2, 1, kHistoryLimit);
    // The return value counts the new lines that survive the bound, here exactly the limit.
    EXPECT_EQ(updateAlarmLog(many, RobotPushData{}, "u", current, history), kHistoryLimit);
    ASSERT_EQ(current.size(), kHistoryLimit);
    EXPECT_EQ(current[0], alarmLine(AlarmLevel::Fatal, many.fatals[0], "u"));
    EXPECT_EQ(current[3], alarmLine(AlarmLevel::Error, many.errors[0], "u"));
    EXPECT_EQ(current[5], alarmLine(AlarmLevel::Warning, many.warnings[0], "u"));
    EXPECT_EQ(current[6], alarmLine(AlarmLevel::Notice, many.notices[6], "u"));
    EXPECT_EQ(current.last(), alarmLine(AlarmLevel::Notice, many.notices.back(), "u"));
    EXPECT_EQ(history, current);

    // Only fatals and errors past the bound: the oldest errors go, then fatals.
    const RobotPushData severe = pushWithAlarms(kHistoryLimit - 2, 4, 0, 0);
    QStringList severeHistory;
    // A fresh history, so this part checks only the current log's trim; the return value is not
    // used.
    updateAlarmLog(severe, RobotPushData{}, "s", current, severeHistory);
    ASSERT_EQ(current.size(), kHistoryLimit);
    EXPECT_EQ(current[kHistoryLimit - 3], alarmLine(AlarmLevel::Fatal, severe.fatals.back(), "s"));
    EXPECT_EQ(current[kHistoryLimit - 2], alarmLine(AlarmLevel::Error, severe.errors[2], "s"));

    struct Case {
        const char* name;
        QStringList history;
        RobotPushData push;
        // newKept is the count of this record's lines that survive in the history; gone lists the
        // old history lines expected to leave.
        int newKept;
        QStringList gone; // lines of the history that went
    };
    const QString fatal = "[a][1][times:1][fatal] old fatal\n";
    const QString warning = "[a][2][times:1][warning] old warning\n";
    const QString notice1 = "[a][3][times:1][notice] first notice\n";
    const QString notice2 = "[a][4][times:1][notice] second notice\n";
    const QString error = "[a][5][times:1][error] an error\n";
    // Pads the given head with copies of line until the list holds exactly kHistoryLimit lines.
    const auto filled = [](QStringList head, const QString& line) {
        while (head.size() < kHistoryLimit) head.append(line);
        return head;
    };
    const std::vector<Case> cases = {
        {"new errors push out the oldest notices",
         filled({fatal, notice1, warning, notice2}, error),
         pushWithAlarms(0, 2, 0, 0),
         2,
         {notice1, notice2}},
        {"new fatals, full of errors and two notices: the notices go",
         filled({notice1, fatal, notice2}, error),
         pushWithAlarms(2, 0, 0, 0),
         2,
         {notice1, notice2}},
        {"new notices into a history of errors: they go at once", filled({}, error), pushWithAlarms(0, 0, 0, 3), 0, {}},
        {"new fatals into a history of errors with a warning: the warning, then the oldest errors",
         filled({error, warning, fatal}, error),
         pushWithAlarms(3, 0, 0, 0),
         3,
         {warning, error, error}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList kept = c.history;
        // The previous record is default, so every non-empty list of the push counts as changed.
        const int newKept = updateAlarmLog(c.push, RobotPushData{}, "n", current, kept);
        EXPECT_EQ(newKept, c.newKept);
        ASSERT_EQ(kept.size(), kHistoryLimit);
        // What stays keeps its order; the new lines that stay are at the end.
        QStringList expected = c.history;
        // removeOne drops the first match, so a repeated error entry in gone removes the oldest
        // copy.
        for (const QString& line : c.gone) expected.removeOne(line);
        // The surviving new lines are the tail of the current log; with newKept 0 this slice is
        // empty.
        for (const QString& line : current.mid(current.size() - c.newKept)) expected.append(line);
        EXPECT_TRUE(kept == expected);
        // Whatever else goes, a fatal that was in the history must still be there.
        EXPECT_TRUE(kept.contains(fatal) || !c.history.contains(fatal)) << "a fatal went";
    }
}

// The log view once showed each line inserted at the start of the document in
// turn; one setPlainText of logText must show the same document.
TEST(PanelStatus, LogTextMatchesLinesInsertedAtTheStart)
{
    const std::vector<QStringList> cases = {
        {},
        {"[t][1][times:0][fatal] only\n"},
        {"first\n", "second\n", "third\n"},
        {QString::fromUtf8("[t][2][times:1][error] 急停\n"), "<b>not bold</b>\n", "tab\there\n", "\n", "two\nlines\n",
         "no line feed", "carriage\r\n"},
    };
    for (const QStringList& lines : cases) {
        SCOPED_TRACE(lines.join("|").toStdString());
        // Each line goes to the start in turn, so the last line ends up on top.
        QTextDocument inserted;
        for (const QString& line : lines) {
            QTextCursor cursor(&inserted);
            cursor.movePosition(QTextCursor::Start);
            // insertText takes the text as plain text, so "<b>" stays literal. "no line feed" runs
            // straight into the line inserted before it.
            cursor.insertText(line);
        }
        QTextDocument rebuilt;
        // logText must join the lines in reverse with no separators, so both documents carry the
        // same text, markup and missing line feeds included.
        rebuilt.setPlainText(logText(lines));

        EXPECT_EQ(rebuilt.toPlainText(), inserted.toPlainText());
        // Equal plain text is checked block by block as well, so line ends that split blocks
        // differently would show.
        ASSERT_EQ(rebuilt.blockCount(), inserted.blockCount());
        for (QTextBlock a = rebuilt.begin(), b = inserted.begin(); a.isValid(); a = a.next(), b = b.next())
            EXPECT_EQ(a.text(), b.text());
    }
    // The order is reversed: the last line comes first.
    EXPECT_EQ(logText({"a\n", "b\n", "c\n"}), "c\nb\na\n");
}

// What leaves the log view's document and what comes on top, from the lines
// shown, the lines wanted and how many of those are new.
TEST(PanelStatus, LogViewEditKeepsWhatBothShare)
{
    struct Case {
        const char* name;
        QStringList shown, wanted;
        int appended;
        bool rebuild;
        int removed;
        QString inserted;
    };
    const QStringList abc = {"a\n", "b\n", "c\n"};
    const std::vector<Case> cases = {
        {"nothing either side", {}, {}, 0, false, 0, ""},
        {"unchanged", abc, abc, 0, false, 0, ""},
        {"first lines", {}, abc, 3, true, 0, ""},
        {"lines appended: the last on top", abc, abc + QStringList{"d\n", "e\n"}, 2, false, 0, "e\nd\n"},
        {"appended beyond the bound", abc, {"c\n", "d\n", "e\n"}, 2, false, 4, "e\nd\n"},
        {"cut at its start", abc, {"b\n", "c\n"}, 0, false, 2, ""},
        {"a carriage return and line feed is one block end",
         {"x\r\ny\n", "z\r\n", "c\n"},
         {"c\n", "d\n"},
         1,
         false,
         6,
         "d\n"},
        {"all of it new", abc, {"d\n", "e\n"}, 2, true, 0, ""},
        {"replaced by another", abc, {"x\n", "y\n"}, 0, true, 0, ""},
        {"emptied", abc, {}, 0, true, 0, ""},
        {"a line in the middle goes", abc, {"a\n", "c\n", "d\n"}, 1, false, 2, "d\n"},
        {"kept lines differ", abc, {"a\n", "x\n", "d\n"}, 1, true, 0, ""},
        {"more kept than shown", {"a\n"}, {"a\n", "b\n", "c\n", "d\n"}, 2, true, 0, ""},
        {"more appended than wanted", abc, {"d\n"}, 2, true, 0, ""},
        {"appended below zero", abc, abc, -1, true, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // appended is the count of new lines at the end of wanted; the lines before them are the
        // ones to keep. If the kept lines match shown lines in order, the others are removed and
        // the new ones are inserted reversed on top. Otherwise, as in "kept lines differ", "more
        // kept than shown", "more appended than wanted" and a negative count, rebuild is set.
        const LogViewEdit edit = logViewEdit(c.shown, c.wanted, c.appended);
        EXPECT_EQ(edit.rebuild, c.rebuild);
        // removed counts document characters: two per "x\n" line. In the carriage-return case,
        // "x\r\ny\n" counts 4 and "z\r\n" counts 2, giving 6.
        EXPECT_EQ(edit.removed, c.removed);
        EXPECT_EQ(edit.inserted, c.inserted);
    }
    using Ranges = std::vector<LogViewEdit::Range>;
    // The line in the middle of the document: "c" above it, "a" below.
    EXPECT_TRUE(logViewEdit(abc, {"a\n", "c\n"}, 0).removedRanges == (Ranges{{2, 2}}));
    // Lines going at both ends: two ranges, the one further down first.
    EXPECT_TRUE(logViewEdit(abc, {"b\n"}, 0).removedRanges == (Ranges{{4, 2}, {0, 2}}));
    // Neighbours going together: one range.
    EXPECT_TRUE(logViewEdit(abc + QStringList{"d\n"}, {"a\n", "d\n"}, 0).removedRanges == (Ranges{{2, 4}}));
}

TEST(PanelStatus, ConfidenceBands)
{
    const QString red = "background: rgb(255,0,0); color : white";
    const QString orange = "background: rgb(255,134,13); color : white";
    const QString olive = "background: rgb(128,128,0); color : white";
    const QString green = "background: rgb(0,255,0); color : white";
    // The bands are below 0.3 red, from 0.3 orange, from 0.6 olive and from 0.8 green. 0.2999
    // prints as "0.30" yet stays red, so the band follows the raw value, not the two-decimal text.
    // NaN is red and prints "nan".
    const std::vector<std::tuple<double, QString, QString>> cases = {
        {-0.5, red, "-0.50"},     {0, red, "0.00"},     {0.2999, red, "0.30"},   {0.3, orange, "0.30"},
        {0.5999, orange, "0.60"}, {0.6, olive, "0.60"}, {0.7999, olive, "0.80"}, {0.8, green, "0.80"},
        {0.456, orange, "0.46"},  {1.0, green, "1.00"}, {kNaN, red, "nan"},
    };
    for (const auto& [confidence, style, text] : cases) {
        EXPECT_EQ(confidenceStyle(confidence), style) << confidence;
        EXPECT_EQ(confidenceText(confidence), text) << confidence;
    }
}

TEST(PanelStatus, NavigationFailure)
{
    const QString relocated = "Please ensure that the agv has been relocated at correct point.";
    const QString unreachable = "Please ensure that the agv ip address is correct or try reboot";
    struct Case {
        int result;
        bool flagBefore;
        QString message, debugLine;
        bool openBox, flagAfter;
    };
    // A result of 0 asks for relocation, sets the flag and opens a box only if the flag was clear.
    // Any other result reports the address, opens a box and clears the flag.
    const std::vector<Case> cases = {
        {0, false, relocated, "Agv cancel navigation succeed.", true, true},
        {0, true, relocated, "Agv cancel navigation succeed.", false, true},
        {-1, false, unreachable, "Agv cancel navigation failed.", true, false},
        {7, true, unreachable, "Agv cancel navigation failed.", false, false},
    };
    for (const Case& c : cases) {
        const NavigationFailure f = navigationFailure(c.result, c.flagBefore);
        EXPECT_EQ(f.message, c.message) << c.result << c.flagBefore;
        EXPECT_EQ(f.debugLine, c.debugLine) << c.result << c.flagBefore;
        EXPECT_EQ(f.openBox, c.openBox) << c.result << c.flagBefore;
        EXPECT_EQ(f.cancelFlag, c.flagAfter) << c.result << c.flagBefore;
    }

    // Refreshes that keep reading FAILED: a cancel that works opens one box,
    // one that fails opens a box every time.
    for (const auto& [result, boxes] : std::vector<std::pair<int, int>>{{0, 1}, {-1, 4}}) {
        bool flag = false;
        int opened = 0;
        for (int refresh = 0; refresh < 4; ++refresh) {
            const NavigationFailure f = navigationFailure(result, flag);
            opened += f.openBox;
            flag = f.cancelFlag;
        }
        EXPECT_EQ(opened, boxes) << result;
    }
}

// One box per emergency: a failed request neither ends one nor starts one.
TEST(PanelStatus, EmergencyBoxOncePerEmergency)
{
    struct Refresh {
        bool emergency;
        int retCode;
        bool opens;
    };
    // Traced: refresh 1 opens and announces. Refresh 3 has ret_code -1, so the emergency is not
    // ended and refresh 4 opens nothing. Refresh 5 ends it, so refresh 7 opens again. Refresh 8
    // has ret_code 1 and opens nothing.
    const std::vector<Refresh> refreshes = {
        {false, 0, false}, {true, 0, true},   {true, 0, false}, {false, -1, false}, {true, 0, false},
        {false, 0, false}, {false, 0, false}, {true, 0, true},  {true, 1, false},
    };
    bool announced = false;
    for (std::size_t i = 0; i < refreshes.size(); ++i) {
        RobotStatusEmergency record;
        record.emergency = refreshes[i].emergency;
        record.ret_code = refreshes[i].retCode;
        const EmergencyAlert alert = emergencyAlert(record, announced);
        EXPECT_EQ(alert.openBox, refreshes[i].opens) << "refresh " << i;
        // The announced state is carried from one refresh to the next, as the panel would hold it.
        announced = alert.announced;
    }
}

TEST(PanelStatus, BatteryGauge)
{
    struct Case {
        double level;
        int percent;
        QColor colour;
        double width;
        QString text;
    };
    const QColor red(255, 0, 0), orange(255, 128, 0), teal(64, 128, 128), green(0, 128, 0);
    // The percent is the level times 100, truncated toward zero: 0.456 gives 45 and -0.5 gives
    // -50. NaN gives 0, and 1e300 is capped at INT_MAX. The bar width is percent × 35 / 100,
    // truncated: 45 gives 15.75 -> 15, and INT_MAX gives 751619276. The colours are red below 20,
    // orange from 20, teal from 40 and green at 75 and above.
    const std::vector<Case> cases = {
        {0, 0, red, 0, "0%"},          {0.195, 19, red, 6, "19%"},
        {0.2, 20, orange, 7, "20%"},   {0.395, 39, orange, 13, "39%"},
        {0.4, 40, teal, 14, "40%"},    {0.456, 45, teal, 15, "45%"},
        {0.695, 69, teal, 24, "69%"},  {0.75, 75, green, 26, "75%"},
        {1.0, 100, green, 35, "100%"}, {-0.5, -50, red, -17, "-50%"},
        {kNaN, 0, red, 0, "0%"},       {1e300, std::numeric_limits<int>::max(), green, 751619276, "2147483647%"},
    };
    for (const Case& c : cases) {
        // Anchor (40, 10), obstacle distance 1000, slow distance 1 and stop distance 0.5; only the
        // level varies.
        const StatusBarPicture p = statusBarPicture(QPointF(40, 10), c.level, 1000, 1, 0.5);
        EXPECT_EQ(p.level, c.percent) << c.level;
        EXPECT_EQ(p.levelColour, c.colour) << c.level;
        // The bar starts at (ax+4, ay+4) = (41, 17) and is 14 high.
        EXPECT_EQ(p.bar, QRectF(41, 17, c.width, 14)) << c.level;
        EXPECT_EQ(p.levelText, c.text) << c.level;
    }

    // Everything else hangs on the anchor: ax = x - 3, ay = y + 3.
    const StatusBarPicture p = statusBarPicture(QPointF(40, 10), 0.5, 1000, 1, 0.5);
    // With ax = 37 and ay = 13: the body is at (ax+1, ay+1), the terminal sits on the body's right
    // edge at x 78 and y ay+8, the text origin is at (ax+4, ay+17), and the dot is at (ax-17,
    // ay+12) with radius 6.
    EXPECT_EQ(p.body, QRectF(38, 14, 40, 20));
    EXPECT_EQ(p.terminal, QRectF(78, 21, 3, 4));
    EXPECT_EQ(p.textOrigin, QPointF(41, 30));
    EXPECT_EQ(p.dotCentre, QPointF(20, 25));
    EXPECT_EQ(p.dotRadius, 6);
}

TEST(PanelStatus, SafetyDot)
{
    const QColor darkGreen(0, 64, 0), pink(255, 128, 255), red(255, 0, 0);
    // The dot is dark green while the distance is above slow, pink from slow down to just above
    // stop, and red at stop or below; NaN is red. Both equalities, 1.5 and 0.5, fall into the
    // nearer band.
    const std::vector<std::tuple<double, double, double, QColor>> cases = {
        {1000, 1.5, 0.5, darkGreen}, // nothing found
        {1.6, 1.5, 0.5, darkGreen},  {1.5, 1.5, 0.5, pink}, {0.6, 1.5, 0.5, pink},   {0.5, 1.5, 0.5, red},
        {0.1, 1.5, 0.5, red},        {kNaN, 1.5, 0.5, red}, {1000, 0, 0, darkGreen},
    };
    for (const auto& [dist, slow, stop, colour] : cases)
        EXPECT_EQ(statusBarPicture(QPointF(40, 10), 0, dist, slow, stop).dotColour, colour)
            << dist << " " << slow << " " << stop;
}

// The picture drawn: the bar's length and colour, the terminal and the dot,
// read back from the image. The percent is written across the bar, so the
// shapes are read from a drawing without it.
TEST(PanelStatus, StatusBarRendered)
{
    struct Case {
        double level, dist;
        int barPixels;
        QColor bar, dot;
    };
    const std::vector<Case> cases = {
        {0.456, 1000, 15, QColor(64, 128, 128), QColor(0, 64, 0)},
        {1.0, 1.0, 35, QColor(0, 128, 0), QColor(255, 128, 255)},
        {0.1, 0.2, 3, QColor(255, 0, 0), QColor(255, 0, 0)},
    };
    const auto render = [](const StatusBarPicture& picture) {
        // 100 by 45 pixels covers the body up to the terminal's end at x 81, and the dot down to y
        // 31.
        QImage image(100, 45, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        drawStatusBar(painter, picture);
        return image;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        const StatusBarPicture picture = statusBarPicture(QPointF(40, 10), c.level, c.dist, 1.5, 0.5);
        const QImage image = render(picture);
        // The full drawing is saved under a name built from the percent, so the three cases give
        // three files.
        image.save(panel_artefacts::path(QString("status_bar_%1").arg(picture.level)));
        StatusBarPicture shapesOnly = picture;
        // Clearing the percent text keeps glyph pixels out of the bar and outline reads.
        shapesOnly.levelText.clear();
        const QImage shapes = render(shapesOnly);

        // Off its rounded ends, a row of the bar holds exactly its width in its colour.
        const int row = int(picture.bar.center().y());
        int barPixels = 0;
        for (int x = int(picture.body.left()); x <= int(picture.body.right()); ++x)
            barPixels += shapes.pixelColor(x, row) == c.bar;
        EXPECT_EQ(barPixels, c.barPixels);
        EXPECT_EQ(pixel(shapes, QPointF(picture.bar.left(), row)), c.bar);

        EXPECT_EQ(pixel(shapes, picture.terminal.center()), QColor(128, 128, 128));
        // 20 pixels along the body's top edge must be a grey, not white, so the outline was drawn.
        const QColor outline = pixel(shapes, picture.body.topLeft() + QPointF(20, 0));
        EXPECT_TRUE(outline.red() == outline.green() && outline.green() == outline.blue() && outline.red() < 255)
            << outline.name().toStdString();
        EXPECT_EQ(pixel(image, picture.dotCentre), c.dot);

        // The percent darkens pixels right of the text origin, above it.
        int written = 0;
        for (int x = int(picture.textOrigin.x()); x < image.width(); ++x)
            for (int y = 0; y < int(picture.textOrigin.y()); ++y)
                written += image.pixelColor(x, y).lightness() < 60 && shapes.pixelColor(x, y).lightness() >= 60;
        EXPECT_GT(written, 20);
    }
}

// Texts of the panel come back translated in its context; those of the boxes
// and the charging state in the generic one; numbers and flags never.
// Old when the status client is not connected, when no record was stored
// (taken at the clock's epoch), or when the newest is older than 2 s.
TEST(PanelStatus, LiveDataAge)
{
    using namespace std::chrono;
    // now is taken once, so each case is measured against the same instant: exactly 2 s is still
    // live, and 1 ms more is old.
    const steady_clock::time_point now = steady_clock::now();
    const struct {
        bool connected;
        steady_clock::time_point taken;
        bool old;
    } cases[] = {
        {true, now, false},
        {true, now - 2s, false},
        {true, now - 2s - 1ms, true},
        {false, now, true},
        {true, steady_clock::time_point(), true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(liveDataOld(c.connected, c.taken, now), c.old)
            << c.connected << " " << duration_cast<milliseconds>(now - c.taken).count();
}

// Old values: the band and the level's and distance's colours give way to
// grey; the texts stay.
TEST(PanelStatus, OldValuesLook)
{
    // For stale data every confidence gets the same grey style, whatever its band.
    for (double confidence : {0.1, 0.5, 0.7, 0.9})
        EXPECT_EQ(confidenceStyle(confidence, true), "background: rgb(220,220,220); color : rgb(150,150,150)");
    // Distance 0.2 is under the stop distance of 0.5, so the live dot is red while the stale one
    // must turn grey.
    const StatusBarPicture live = statusBarPicture(QPointF(40, 10), 0.9, 0.2, 1.5, 0.5);
    const StatusBarPicture old = statusBarPicture(QPointF(40, 10), 0.9, 0.2, 1.5, 0.5, true);
    EXPECT_EQ(live.textColour, QColor(Qt::black));
    EXPECT_EQ(old.levelColour, QColor(190, 190, 190));
    EXPECT_EQ(old.dotColour, QColor(190, 190, 190));
    EXPECT_EQ(old.textColour, QColor(150, 150, 150));
    // Staleness changes only colours: the percent text and the bar geometry stay the same.
    EXPECT_EQ(old.levelText, live.levelText);
    EXPECT_EQ(old.bar, live.bar);
}

TEST(PanelStatus, TranslationContexts)
{
    // The probe is held for the whole test, so each translated text can be checked against
    // TranslationProbe::in for its context.
    const TranslationProbe probe;
    RobotPushData push = pushWithAlarms(0, 1, 0, 0);
    push.charging = false;
    push.DI = io({true});
    push.DO = io({true, false});

    const PushTexts t = pushTexts(push);
    EXPECT_EQ(t.charging, TranslationProbe::in("QObject", "Idle"));
    // The alarm count, the brake flag, "true", the reason names, the input digits and the debug
    // line are compared with plain literals: they are never translated.
    EXPECT_EQ(t.errorsButton, "errors (1)");
    EXPECT_EQ(t.brake, "0");
    push.charging = true;
    EXPECT_EQ(pushTexts(push).charging, TranslationProbe::in("QObject", "Charging"));

    RobotStatusBlock block;
    EXPECT_EQ(blockState(block), TranslationProbe::in("KivoAgvWidget", "unblocked"));
    block.blocked = true;
    EXPECT_EQ(blockState(block), TranslationProbe::in("KivoAgvWidget", "blocked"));
    block.slowed = true;
    EXPECT_EQ(blockState(block), TranslationProbe::in("KivoAgvWidget", "slowed"));
    EXPECT_EQ(blockDetails(block)->blocked, "true");
    EXPECT_EQ(reasonName(6), "Dynamic Obstacle");

    const IoLook look = *ioLook(push);
    EXPECT_EQ(look.outputs[0]->text, TranslationProbe::in("KivoAgvWidget", "On"));
    EXPECT_EQ(look.outputs[1]->text, TranslationProbe::in("KivoAgvWidget", "Off"));
    EXPECT_EQ(*look.inputs[0], "1");

    EXPECT_EQ(emergencyText(), TranslationProbe::in("QObject", "Emergency stop triggered"));
    EXPECT_EQ(navigationFailure(0, false).message,
              TranslationProbe::in("QObject", "Please ensure that the agv has been relocated at correct point."));
    EXPECT_EQ(navigationFailure(-1, false).message,
              TranslationProbe::in("QObject", "Please ensure that the agv ip address is correct or try reboot"));
    EXPECT_EQ(navigationFailure(-1, false).debugLine, "Agv cancel navigation failed.");
}
