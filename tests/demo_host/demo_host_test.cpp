#include "bridge_port.h"
#include "image_check.h"

#include <QColor>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(PreamblePort, ReadsThePortOfTheProxyUrl)
{
    struct Case {
        std::string line;
        int port;
    };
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
    EXPECT_DOUBLE_EQ(demohost::foregroundShare(image), 0.1);
    EXPECT_EQ(demohost::foregroundShare(QImage()), 0.0);
}

} // namespace
