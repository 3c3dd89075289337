#pragma once

#include <QDeadlineTimer>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <fstream>
#include <string>

// How a child program ended and what it wrote.
struct ScriptRun {
    int exitCode = -1; // -1: did not start, crashed or did not end in time
    std::string out;
    std::string err;
};

// Waits up to `limitMs` for a started child to end, killing it after that.
inline ScriptRun finishRun(QProcess& process, int limitMs)
{
    const bool ended = process.waitForFinished(limitMs);
    if (!ended) {
        process.kill();
        process.waitForFinished(5000);
    }
    return {ended && process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput().toStdString(), process.readAllStandardError().toStdString()};
}

// A robot program running with the script runtime's runner
// (kivo_run_script) in a child process, as the host runs it; the test acts
// on the vehicle meanwhile and then collects how it ended.
class ScriptProcess {
public:
    ScriptProcess(const std::string& runner, const std::string& program)
    {
        const std::string path = dir_.filePath(QStringLiteral("program.lua")).toStdString();
        std::ofstream(path, std::ios::binary) << program;
        process_.start(QString::fromStdString(runner), {QString::fromStdString(path)});
        started_ = process_.waitForStarted(10000);
    }

    bool running() const { return process_.state() == QProcess::Running; }
    // Waits up to `limitMs` for the program to have written `part`: to act
    // once the program has seen something happen.
    bool waitForOutput(const std::string& part, int limitMs)
    {
        QDeadlineTimer deadline(limitMs);
        while (started_ && out_.find(part) == std::string::npos) {
            if (deadline.hasExpired() || !process_.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
                return out_.find(part) != std::string::npos;
            out_ += process_.readAllStandardOutput().toStdString();
        }
        return started_;
    }
    // Waits up to `limitMs` for the program to end.
    ScriptRun finish(int limitMs = 60000)
    {
        if (!started_) return {};
        ScriptRun run = finishRun(process_, limitMs);
        run.out = out_ + run.out;
        return run;
    }

private:
    QTemporaryDir dir_;
    QProcess process_;
    bool started_ = false;
    std::string out_; // read by waitForOutput
};

inline ScriptRun runScript(const std::string& runner, const std::string& program, int limitMs = 60000)
{
    return ScriptProcess(runner, program).finish(limitMs);
}
