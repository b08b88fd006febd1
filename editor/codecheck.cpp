// First version: checks pass; the real check and formatter come with the
// editor's code tools.
#include "editor/codecheck.h"

QString checkLuaCode(const QString&, lua_State*, QString) { return QString(); }
QString checkJsonCode(const QString&, QString) { return QString(); }
QString sortLuaCode(const QString& code, QString& out) { out = code; return QString(); }
QString sortJsonCode(const QString& code, QString& out) { out = code; return QString(); }
void addLuaPath(lua_State*, QTextCodec*) {}
