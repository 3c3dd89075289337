#pragma once

#include "script_run.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <string>

// Generated script lines run for real in lua5.4; the test target defines
// KIVO_LUA as the interpreter's path.
using LuaRun = ScriptRun;

inline LuaRun runLua(const std::string& program)
{
    QProcess lua;
    lua.start(QStringLiteral(KIVO_LUA), {QStringLiteral("-")});
    if (!lua.waitForStarted(10000)) return {};
    lua.write(program.data(), static_cast<qint64>(program.size()));
    lua.closeWriteChannel();
    return finishRun(lua, 30000);
}
