#pragma once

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

// Runs a robot program with the script runtime's runner (kivo_run_script)
// in a child process, as the host would.
inline ScriptRun runScript(const std::string& runner, const std::string& program, int limitMs = 60000)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath(QStringLiteral("program.lua")).toStdString();
    std::ofstream(path, std::ios::binary) << program;
    QProcess process;
    process.start(QString::fromStdString(runner), {QString::fromStdString(path)});
    if (!process.waitForStarted(10000)) return {};
    return finishRun(process, limitMs);
}
