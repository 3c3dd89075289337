#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <string>

// Generated script lines run for real in lua5.4; the test target defines
// KIVO_LUA as the interpreter's path.
struct LuaRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

inline LuaRun runLua(const std::string& program)
{
    QProcess lua;
    lua.start(QStringLiteral(KIVO_LUA), {QStringLiteral("-")});
    if (!lua.waitForStarted(10000)) return {};
    lua.write(program.data(), static_cast<qint64>(program.size()));
    lua.closeWriteChannel();
    if (!lua.waitForFinished(30000)) {
        lua.kill();
        lua.waitForFinished(5000);
        return {};
    }
    return {lua.exitStatus() == QProcess::NormalExit ? lua.exitCode() : -1, lua.readAllStandardOutput().toStdString(),
            lua.readAllStandardError().toStdString()};
}
