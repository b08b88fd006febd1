#pragma once
// Syntax check and formatting of Lua scripts and JSON layout files.  Results
// are texts: empty for success, otherwise the message to show.
//
// The checks may run on any thread; each caller brings its own Lua state
// (the checks only compile, nothing is run in it).

#include <QString>

struct lua_State;
class QTextCodec;

// What the window's check and format commands take on (bytes of the
// document): they run in the window's thread, and the larger a document the
// longer the window stands still (a 200 MB layout file took 37 s to format
// and 6 s to check).  Larger documents are refused with a message; the
// package build still checks every file, off the window's thread.  Shaping a
// UI-control snippet reads the layout's structure much as formatting does,
// and takes the same bound.
constexpr qint64 kMostCheckedBytes = 4 * 1024 * 1024;
constexpr qint64 kMostFormattedBytes = 1024 * 1024;

// Compiles a Lua file of a project's "qmr/src" or "qmr/ui" folder under the
// chunk name "<project>-><path below that folder>" and returns Lua's error
// message.  An empty text means: read the file at path (a file that is there
// but cannot be read as UTF-8 text gives the reason).  Files outside such
// a folder pass.  state must not be null; its stack is left as it was found
// and the compiled chunk is not kept.
QString checkLuaCode(const QString& path, lua_State* state, QString text);

// Parses JSON (with comments and fragments); on failure "<path>:<report>".
// An empty text means: read the file at path, as for checkLuaCode.
QString checkJsonCode(const QString& path, QString text);

// Re-indents Lua text with tabs by the rules of "configCatchColor.lua"
// beside the program (its functions isdecindent and isincindent).  The
// formatted lines are appended to out.
QString sortLuaCode(const QString& code, QString& out);

// Rewrites JSON text in the styled layout, members in source order.
QString sortJsonCode(const QString& code, QString& out);

// Appends "<program folder>/?.lua" to package.path of the state; the folder
// is turned into bytes by codec (null means UTF-8).  Leaves the stack as it
// was; a state without a package library, or a program folder the list
// cannot name (luaModulePath), is left alone.
void addLuaPath(lua_State* state, QTextCodec* codec);

// Trims line in place and asks the formatter script how the indentation
// changes around it: dec levels for the line itself, back levels dropped and
// inc levels raised for the lines after it.  A blank line leaves the three
// values alone.  False when a call of the script failed.
bool analysisCode(QString& line, lua_State* state, int& dec, int& back, int& inc);

// count tab characters (none for count <= 0).
QString getWordSpace(int count);
