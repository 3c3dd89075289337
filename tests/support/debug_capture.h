/*
 * Routes every message Qt passes, whatever its type, into one process-wide list while an object
 * lives; a mutex guards the list so any thread may log. Messages are not passed on meanwhile, and
 * the destructor puts back the earlier handler.
 */
#pragma once

#include <QString>
#include <QtGlobal>

#include <mutex>
#include <string>
#include <vector>

// Collects Qt's debug output while it lives, from any thread.
class DebugCapture {
public:
    DebugCapture()
        : previous_(qInstallMessageHandler(&DebugCapture::handle))
    {
        std::lock_guard<std::mutex> lock(mutex());
        collected().clear();
    }
    ~DebugCapture() { qInstallMessageHandler(previous_); }
    DebugCapture(const DebugCapture&) = delete;
    DebugCapture& operator=(const DebugCapture&) = delete;

    std::vector<std::string> lines() const
    {
        std::lock_guard<std::mutex> lock(mutex());
        return collected();
    }

private:
    static std::mutex& mutex()
    {
        static std::mutex m;
        return m;
    }
    // Function-local statics give all instances one shared list, so a second live capture empties
    // the first's lines.
    static std::vector<std::string>& collected()
    {
        static std::vector<std::string> lines;
        return lines;
    }
    static void handle(QtMsgType, const QMessageLogContext&, const QString& message)
    {
        std::lock_guard<std::mutex> lock(mutex());
        collected().push_back(message.toStdString());
    }

    QtMessageHandler previous_;
};
