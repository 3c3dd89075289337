/*
 * Tests three demo host helpers. preamblePort reads the port from a program's proxy line.
 * foregroundShare measures the share of pixels that differ from an image's most frequent colour.
 * ProgramRunner runs Lua programs through the run script and reports how each one ended: finished,
 * completed and a one-line summary.
 */
#include "bridge_port.h"
#include "image_check.h"
#include "program_runner.h"

#include <gui_wait.h>

#include <QColor>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(PreamblePort, ReadsThePortOfTheProxyUrl)
{
    struct Case {
        std::string line;
        int port;
    };
    // Port 0 is read as a port. A missing port, one above 65535, a different path or no proxy line
    // at all gives -1.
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

TEST(ForegroundShare, CountsWhatDiffersFromTheMostFrequentColour)
{
    QImage image(100, 100, QImage::Format_RGB32);
    image.fill(QColor(250, 250, 250));
    EXPECT_EQ(demohost::foregroundShare(image), 0.0);
    {
        QPainter painter(&image);
        painter.fillRect(0, 0, 10, 100, QColor(0, 128, 0));     // 10% drawn
        painter.fillRect(10, 0, 10, 100, QColor(240, 240, 240)); // a near shade of the background
    }
    // Expecting 0.1, not 0.2, means the near shade counts as background: colours close to the most
    // frequent one are not foreground.
    EXPECT_DOUBLE_EQ(demohost::foregroundShare(image), 0.1);
    // An empty image gives a share of 0.
    EXPECT_EQ(demohost::foregroundShare(QImage()), 0.0);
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
    const QString failed = QStringLiteral("error(\"Navigation to LM5 ended with FAILED.\", 0)\n");
    // finished is false once the program stops with an error. completed needs a navigation to
    // reach COMPLETED with no later failure, as the third case shows. A program that prints
    // nothing about navigation finishes without completing.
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
    // One runner serves every case, so each start must clear the previous result, or the wait
    // could end on a stale summary.
    demohost::ProgramRunner runner(QStringLiteral(KIVO_RUN_SCRIPT));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QString error;
        // If the start fails, the error text is printed with the assertion.
        ASSERT_TRUE(runner.start(c.program, &error)) << error.toStdString();
        // Each start clears the last result; the end fills it in.
        ASSERT_TRUE(processEventsUntil([&] { return !runner.running() && !runner.lastResult().summary.isEmpty(); }));
        EXPECT_EQ(runner.lastResult().finished, c.finished);
        EXPECT_EQ(runner.lastResult().completed, c.completed);
        EXPECT_EQ(runner.lastResult().summary, c.summary) << runner.output().toStdString();
    }
}

} // namespace
