/*
 * Tests the demo host's helpers: the preamble port reader, two colour measures on images,
 * ProgramRunner's summary of an ended script, the opening window size and the installation file.
 * The installation file is tested both as JSON text (toJson and fromJson) and through
 * InstallationFile's load and save. The file tests work in temporary folders. They check that save
 * writes only after load has looked at the file. A save puts a whole new file in place instead of
 * writing into the old one. A file that cannot be used is moved aside under a stamped name, or
 * left untouched when it cannot be moved.
 */
#include "bridge_port.h"
#include "host_window.h"
#include "image_check.h"
#include "installation_file.h"
#include "program_runner.h"

#include <gui_wait.h>

#include <QColor>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

TEST(PreamblePort, ReadsThePortOfTheProxyUrl)
{
    struct Case {
        std::string line;
        int port;
    };
    // Port 0 comes back as 0, not -1, so an endpoint that did not bind can be told apart from a
    // line with no usable port. An empty port, a port above 65535, another path or no proxy at all
    // each give -1.
    const Case cases[] = {
        {"local agv =sched.jsonrpc.proxy('http://127.0.0.1:8989/jsonrpc')", 8989},
        {"local agv =sched.jsonrpc.proxy('http://127.0.0.1:0/jsonrpc')", 0}, // the endpoint did not bind
        {"local agv =sched.jsonrpc.proxy('http://127.0.0.1:/jsonrpc')", -1},
        {"local agv =sched.jsonrpc.proxy('http://127.0.0.1:70000/jsonrpc')", -1},
        {"local agv =sched.jsonrpc.proxy('http://127.0.0.1:8989/other')", -1},
        {"print('no proxy here')", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(demohost::preamblePort(c.line), c.port);
    }
}

// The background is the most frequent colour; a near shade of it does not count as drawn.
TEST(ForegroundShare, CountsWhatDiffersFromTheMostFrequentColour)
{
    QImage image(100, 100, QImage::Format_RGB32);
    image.fill(QColor(250, 250, 250));
    EXPECT_EQ(demohost::foregroundShare(image), 0.0);
    {
        QPainter painter(&image);
        painter.fillRect(0, 0, 10, 100, QColor(0, 128, 0));      // 10% drawn
        painter.fillRect(10, 0, 10, 100, QColor(240, 240, 240)); // a near shade of the background
    }
    // Of the 10000 pixels, the 1000 green ones count and the 1000 light grey ones do not: 1000 /
    // 10000 = 0.1. An image with no pixels gives 0, not a division by zero.
    EXPECT_DOUBLE_EQ(demohost::foregroundShare(image), 0.1);
    EXPECT_EQ(demohost::foregroundShare(QImage()), 0.0);
}

TEST(LaserShare, CountsTheScansLightCyanOnly)
{
    QImage image(100, 100, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        // The half-transparent fill is blended onto the white background, and only that blend
        // counts. The black, orange and grey bands below it do not.
        painter.fillRect(0, 0, 100, 20, QColor(217, 255, 255, 120));  // the scan's fill over the map: 20%
        painter.fillRect(0, 20, 100, 10, Qt::black);                  // map points
        painter.fillRect(0, 30, 100, 10, QColor(245, 179, 138, 200)); // a station
        painter.fillRect(0, 40, 100, 10, QColor(240, 240, 240));      // a grey shade
    }
    // 20 rows of 100 pixels out of 10000 give 0.2.
    EXPECT_DOUBLE_EQ(demohost::laserShare(image), 0.2);
    EXPECT_EQ(demohost::laserShare(QImage()), 0.0);
}

TEST(ProgramRunner, TellsHowTheProgramEnded)
{
    struct Case {
        const char* what;
        QString program;
        bool finished;
        bool completed;
        QString summary;
    };
    const QString running = QStringLiteral("print(\"Navigation is running...\")\n");
    const QString completed = QStringLiteral("print(\"Navigation has completed.\")\n");
    // error with level 0 adds no position to the message, so the summary can quote it as written.
    const QString failed = QStringLiteral("error(\"Navigation to LM5 ended with FAILED.\", 0)\n");
    // In the third case a completed navigation followed by a failed one still ends as stopped: the
    // failure decides the result.
    const std::vector<Case> cases = {
        {"completed", running + completed, true, true,
         QStringLiteral("Program ended: the navigation reached COMPLETED.")},
        {"stopped by a failed navigation", running + failed, false, false,
         QStringLiteral("Program stopped with an error (exit 1): Navigation to LM5 ended with FAILED.")},
        {"a navigation completed, a later one failed", completed + running + failed, false, false,
         QStringLiteral("Program stopped with an error (exit 1): Navigation to LM5 ended with FAILED.")},
        {"ended without a navigation", QStringLiteral("print(\"hello\")\n"), true, false,
         QStringLiteral("Program ended.")},
    };
    demohost::ProgramRunner runner(QStringLiteral(KIVO_RUN_SCRIPT));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QString error;
        ASSERT_TRUE(runner.start(c.program, &error)) << error.toStdString();
        // Each start clears the last result; the end fills it in.
        ASSERT_TRUE(processEventsUntil([&] { return !runner.running() && !runner.lastResult().summary.isEmpty(); }));
        EXPECT_EQ(runner.lastResult().finished, c.finished);
        EXPECT_EQ(runner.lastResult().completed, c.completed);
        EXPECT_EQ(runner.lastResult().summary, c.summary) << runner.output().toStdString();
    }
}

TEST(WindowSize, PreferredWhereItFitsMaximisedElsewhere)
{
    struct Case {
        QSize available;
        std::optional<QSize> size;
    };
    // On 1920 x 1040 the window opens at 1280 x 900. At 1280 x 984 the width matches but the frame
    // would not fit, so openingSize gives nullopt and the window opens maximised.
    const Case cases[] = {
        {{1920, 1040}, QSize(1280, 900)},
        {{1280, 984}, std::nullopt}, // 1280 x 1024 less a panel: no room for the frame
        {{1024, 740}, std::nullopt},
        {{800, 600}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.available.width());
        EXPECT_EQ(demohost::openingSize(demohost::kPreferredWindowSize, c.available), c.size);
    }
}

using demohost::InstallationFile;
using demohost::StoredInstallation;

// A file that cannot be opened reads as empty, the same as an empty file.
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A failed ASSERT here ends only this helper, not the calling test.
void write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

StoredInstallation someInstallation()
{
    StoredInstallation stored;
    // Holds one text, one boolean and two numbers, one of each kind the file keeps.
    stored.installation = {{"ip_address", std::string("127.0.0.1")},
                           {"safe_detect", true},
                           {"stop_dist", 0.9},
                           {"wspeed", 0.17453292519943295}};
    // The quote inside the text checks escaping on the way to JSON and back. The empty second node
    // checks that a node with no fields survives the round trip.
    stored.program = {{{"advanced_point", std::string("L\"M3")}, {"move_to_command", true}}, {}};
    return stored;
}

TEST(InstallationFileText, KeepsBooleansNumbersAndTextsAndNothingElse)
{
    StoredInstallation stored = someInstallation();
    // Expressions are made afresh by each generated program.
    stored.program[0]["expression"] = std::make_shared<testhost::TextExpression>();
    const demohost::ParsedInstallation back = demohost::fromJson(demohost::toJson(stored));
    ASSERT_TRUE(back.stored) << back.problem.toStdString();
    EXPECT_TRUE(*back.stored == someInstallation()) << demohost::toJson(*back.stored).toStdString();

    // One node plus 100 more makes 101 nodes, a count fromJson refuses.
    std::string tooLong = R"({"version": 1, "installation": {}, "program": [{})";
    for (int i = 0; i < 100; ++i) tooLong += ", {}";
    tooLong += "]}";
    const std::vector<std::pair<const char*, std::string>> malformed = {
        {"no JSON text", R"({"version": 1, "installation": {})"},
        {"a list", "[]"},
        {"no version", R"({"installation": {}, "program": []})"},
        {"another version", R"({"version": 2, "installation": {}, "program": []})"},
        {"no installation", R"({"version": 1, "program": []})"},
        {"a program that is no list", R"({"version": 1, "installation": {}, "program": {}})"},
        {"a node that is no object", R"({"version": 1, "installation": {}, "program": [{}, 1]})"},
        {"an empty value", R"({"version": 1, "installation": {"stop_dist": null}, "program": []})"},
        {"a list as a value", R"({"version": 1, "installation": {}, "program": [{"speed": ["1"]}]})"},
        {"101 nodes", tooLong},
        // Values the installation's fields never take: loaded, each would
        // read as its default (another kind) or reach the vehicle.
        {"a boolean for a text", R"({"version": 1, "installation": {"auto_reconnect": true}, "program": []})"},
        {"a text for a boolean", R"({"version": 1, "installation": {"safe_detect": "true"}, "program": []})"},
        {"a text for a number", R"({"version": 1, "installation": {"stop_dist": "0.9"}, "program": []})"},
        {"a number for a text", R"({"version": 1, "installation": {"ip_address": 127}, "program": []})"},
        {"speed 1e308", R"({"version": 1, "installation": {"speed": 1e308}, "program": []})"},
        {"a negative speed", R"({"version": 1, "installation": {"speed": -0.1}, "program": []})"},
        {"two turns a second", R"({"version": 1, "installation": {"wspeed": 12.6}, "program": []})"},
        {"stop distance -5", R"({"version": 1, "installation": {"stop_dist": -5}, "program": []})"},
        {"slow distance 1000", R"({"version": 1, "installation": {"slow_dist": 1000}, "program": []})"},
    };
    for (const auto& [what, text] : malformed) {
        SCOPED_TRACE(what);
        const demohost::ParsedInstallation parsed = demohost::fromJson(QByteArray::fromStdString(text));
        EXPECT_FALSE(parsed.stored);
        EXPECT_FALSE(parsed.problem.isEmpty());
    }

    // Each field at the ends of what it takes.
    const demohost::ParsedInstallation edges = demohost::fromJson(
        R"({"version": 1, "installation": {"speed": 5, "wspeed": 0, "stop_dist": 0, "slow_dist": 100}, "program": []})");
    EXPECT_TRUE(edges.stored) << edges.problem.toStdString();
}

// A symbolic link where the file is kept is replaced by the file: what it
// points to, which may lie anywhere, is never written.
TEST(InstallationFile, ASaveReplacesALinkAndNeverWhatItPointsTo)
{
    QTemporaryDir folder;
    QTemporaryDir elsewhere;
    ASSERT_TRUE(folder.isValid() && elsewhere.isValid());
    const QString path = folder.filePath(QStringLiteral("installation.json"));
    const QString target = elsewhere.filePath(QStringLiteral("precious"));
    // The link points to an existing file in one pass and dangles in the other. Neither target may
    // be created or written.
    for (const bool targetExists : {true, false}) {
        SCOPED_TRACE(targetExists ? "to a file" : "dangling");
        QFile::remove(path);
        QFile::remove(target);
        if (targetExists) write(target, "precious");
        InstallationFile file(path);
        // The load comes first, because save writes nothing until the file has been looked for.
        ASSERT_EQ(file.load().outcome, InstallationFile::Outcome::Missing);
        // Made while the host runs.
        ASSERT_TRUE(QFile::link(target, path));
        ASSERT_TRUE(file.save(someInstallation()).written);
        EXPECT_FALSE(QFileInfo(path).isSymLink());
        EXPECT_EQ(contents(path), demohost::toJson(someInstallation()));
        EXPECT_EQ(QFileInfo::exists(target), targetExists);
        if (targetExists) {
            EXPECT_EQ(contents(target), "precious");
        }
        // Only the target, or nothing, is left in the other folder, so no temporary file was made
        // beside the target either.
        EXPECT_EQ(QDir(elsewhere.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).size(),
                  targetExists ? 1 : 0);
    }
}

TEST(InstallationFile, WritesOnlyOnceItHasReadTheFileAndKeepsOneItCouldNotRead)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("installation.json"));
    const StoredInstallation stored = someInstallation();
    StoredInstallation changed = stored;
    changed.installation["stop_dist"] = 1.2;

    {
        SCOPED_TRACE("missing");
        InstallationFile file(path);
        EXPECT_FALSE(file.save(stored).written) << "nothing is written before the file was looked for";
        const InstallationFile::Loaded loaded = file.load();
        EXPECT_EQ(loaded.outcome, InstallationFile::Outcome::Missing);
        EXPECT_FALSE(loaded.stored);
        EXPECT_TRUE(loaded.line.contains(path));
        EXPECT_TRUE(file.save(stored).written);
        // Saving what the file already holds writes nothing and reports written as false.
        EXPECT_FALSE(file.save(stored).written) << "unchanged";
        EXPECT_EQ(contents(path), demohost::toJson(stored));
    }
    {
        SCOPED_TRACE("loaded");
        // Written by hand, in a shape of its own: only a change rewrites it.
        const QByteArray byHand = demohost::toJson(stored).simplified();
        write(path, byHand);
        InstallationFile file(path);
        // Before load, even a changed installation is not written, and the hand-written bytes stay
        // as they were.
        EXPECT_FALSE(file.save(changed).written);
        EXPECT_EQ(contents(path), byHand);
        const InstallationFile::Loaded loaded = file.load();
        EXPECT_EQ(loaded.outcome, InstallationFile::Outcome::Loaded);
        ASSERT_TRUE(loaded.stored);
        EXPECT_TRUE(*loaded.stored == stored);
        EXPECT_FALSE(file.save(stored).written);
        EXPECT_EQ(contents(path), byHand);
        EXPECT_TRUE(file.save(changed).written);
        EXPECT_EQ(contents(path), demohost::toJson(changed));
    }
    // make creates the bad file. said is a phrase the load line must contain. keptAs is the prefix
    // of the name it is moved to. folder tells whether what was moved is a directory.
    struct Unusable {
        const char* what;
        std::function<void()> make;
        InstallationFile::Outcome outcome;
        const char* said;
        const char* keptAs;
        bool folder;
    };
    const Unusable unusable[] = {
        {"malformed", [&] { write(path, "{\"version\": 1, \"installation\": "); }, InstallationFile::Outcome::Malformed,
         "is malformed", "installation.json.malformed-", false},
        {"a folder", [&] { ASSERT_TRUE(QDir().mkpath(path + QStringLiteral("/inside"))); },
         InstallationFile::Outcome::Unreadable, "cannot be read", "installation.json.unreadable-", true},
    };
    for (const Unusable& u : unusable) {
        SCOPED_TRACE(u.what);
        QFile::remove(path);
        u.make();
        const QByteArray before = contents(path);
        InstallationFile file(path);
        const InstallationFile::Loaded loaded = file.load();
        EXPECT_EQ(loaded.outcome, u.outcome);
        EXPECT_FALSE(loaded.stored);
        EXPECT_TRUE(loaded.line.contains(QString::fromLatin1(u.said))) << loaded.line.toStdString();
        EXPECT_TRUE(loaded.line.contains(QStringLiteral("a new installation")));
        // Moved aside under a name that says why, and said where.
        ASSERT_FALSE(file.movedTo().isEmpty());
        EXPECT_TRUE(loaded.line.contains(file.movedTo()));
        EXPECT_TRUE(QFileInfo(file.movedTo()).fileName().startsWith(QString::fromLatin1(u.keptAs)));
        EXPECT_EQ(QFileInfo(file.movedTo()).isDir(), u.folder);
        // The moved file holds the same bytes as before the move. For a folder, both reads are
        // empty.
        EXPECT_EQ(contents(file.movedTo()), before);
        // The new installation is kept in the file's place.
        EXPECT_TRUE(file.save(stored).written);
        EXPECT_EQ(contents(path), demohost::toJson(stored));
    }

    // An empty path means nothing is kept: load reports NotKept and every save writes nothing.
    InstallationFile none{QString()};
    EXPECT_EQ(none.load().outcome, InstallationFile::Outcome::NotKept);
    EXPECT_FALSE(none.save(stored).written);
}

// Written whole beside the file, then put in its place: a reader, or a host
// killed half-way, never meets half a file, and the old file is whole until
// the new one is.
TEST(InstallationFile, ASaveNeverWritesIntoTheFileInPlace)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("installation.json"));
    const StoredInstallation stored = someInstallation();
    StoredInstallation changed = stored;
    changed.installation["stop_dist"] = 1.2;
    write(path, demohost::toJson(stored));
    InstallationFile file(path);
    ASSERT_EQ(file.load().outcome, InstallationFile::Outcome::Loaded);

    // A second name for the file as it is now: written in place, it would change too.
    const QString before = folder.filePath(QStringLiteral("before.json"));
    // A hard link gives the same file a second name, so a write into the file in place would show
    // under both names.
    ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(before).constData()), 0);
    EXPECT_TRUE(file.save(changed).written);
    EXPECT_EQ(contents(path), demohost::toJson(changed));
    // The old name still holds the old text, so the save replaced the directory entry for path and
    // left the old file whole.
    EXPECT_EQ(contents(before), demohost::toJson(stored));
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 2) << "no temporary file left";
}

// A malformed file that cannot be moved aside (every name it could take is
// there already) stays as it is: nothing is ever written over it.
TEST(InstallationFile, AMalformedFileThatCannotBeMovedAsideIsNeverWrittenOver)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("installation.json"));
    const QByteArray malformed = "{\"version\": 1, \"installation\": ";
    write(path, malformed);
    // Every name of the seconds the move may fall in.
    const QDateTime now = QDateTime::currentDateTime();
    // Takes 20 names for each of five seconds, from one before now to three after: the bare stamp
    // and the stamp with -2 up to -20. That is 100 files.
    for (int second = -1; second <= 3; ++second) {
        const QString stamp = now.addSecs(second).toString(QStringLiteral("yyyyMMdd-HHmmss"));
        for (int attempt = 1; attempt <= 20; ++attempt) {
            QString taken = path + QStringLiteral(".malformed-") + stamp;
            if (attempt > 1) taken += QStringLiteral("-%1").arg(attempt);
            write(taken, "taken");
        }
    }
    InstallationFile file(path);
    const InstallationFile::Loaded loaded = file.load();
    EXPECT_EQ(loaded.outcome, InstallationFile::Outcome::Malformed);
    // With no free name the file is not moved, the load line says the installation is not kept,
    // and no save writes over the malformed bytes.
    ASSERT_TRUE(file.movedTo().isEmpty()) << "moved to " << file.movedTo().toStdString();
    EXPECT_TRUE(loaded.line.contains(QStringLiteral("not kept"))) << loaded.line.toStdString();
    EXPECT_FALSE(file.save(someInstallation()).written);
    EXPECT_EQ(contents(path), malformed);
}

} // namespace
