#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <fstream>
#include <string>

// Runs a robot program with the script runtime's runner (kivo_run_script)
// in a child process, as the host would.
struct ScriptRun {
    int exitCode = -1; // -1: did not start, crashed or did not end in time
    std::string out;
    std::string err;
};

inline ScriptRun runScript(const std::string& runner, const std::string& program, int limitMs = 60000)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath(QStringLiteral("program.lua")).toStdString();
    std::ofstream(path, std::ios::binary) << program;
    QProcess process;
    process.start(QString::fromStdString(runner), {QString::fromStdString(path)});
    if (!process.waitForStarted(10000)) return {};
    if (!process.waitForFinished(limitMs)) {
        process.kill();
        process.waitForFinished(5000);
        return {-1, process.readAllStandardOutput().toStdString(), process.readAllStandardError().toStdString()};
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput().toStdString(), process.readAllStandardError().toStdString()};
}
