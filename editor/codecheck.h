#pragma once
// Syntax check and formatting of Lua scripts and JSON layout files.  Results
// are texts: empty for success, otherwise the message to show.

#include <QString>

struct lua_State;
class QTextCodec;

QString checkLuaCode(const QString& path, lua_State* state, QString text);
QString checkJsonCode(const QString& path, QString text);
QString sortLuaCode(const QString& code, QString& out);
QString sortJsonCode(const QString& code, QString& out);
void addLuaPath(lua_State* state, QTextCodec* codec);
