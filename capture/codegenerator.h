#pragma once
// Colour-finding code made by the configuration script "configCatchColor.lua"
// beside the program: the names of its formats, and the two code variants of
// one format for the picked points, the area, the similarity and the search
// priority.  Widget-free: the colour picker gathers the inputs and shows the
// result.  Every operation reads the script afresh and runs it in a fresh
// Lua state (ScreenLuaState) with all standard libraries: the script is the
// program's own, and the state's time limit and memory cap only keep a
// faulty one from freezing the window.

#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVector>

struct lua_State;

namespace CodeGenerator {

// One point row of the picker.
struct PointRow
{
    bool checked = false;
    QString coordinate;  // "x,y,0xrrggbb" (full-width commas allowed)
    QString colourCast;  // "0xrrggbb"
};

// The point list handed to the script: "{x=..,y=..,color=..,offset=..},"
// per used row, without the outermost opening and closing brace.
QString pointList(const QVector<PointRow>& rows);
// The area as "x=%1,y=%2,width=%3,height=%4": from areaText when it has at
// least four comma-separated parts, else the whole picture.
QString areaFields(const QString& areaText, const QSize& pictureSize);
// Lua text of the search priority from the three direction boxes' indexes.
QString priorityExpression(int horizontalIndex, int verticalIndex, int axisIndex);

QString configScriptPath();
// The script's format names (config_names); empty on any failure, which is
// logged.
QStringList configNames();

struct Request
{
    QImage picture;
    QString format;
    QString points;      // pointList()
    QString area;        // areaFields()
    int similarity = 95;
    QString priority;    // priorityExpression()
};

struct Result
{
    QString left;
    QString right;
    QString error;  // the script's or interpreter's message; empty on success
};

Result generate(const Request& request);

// getColor(x, y) -> 0xRRGGBB and getColorRGB(x, y) -> r, g, b of the
// state's picture.
int getColor(lua_State* L);
int getColorRGB(lua_State* L);

} // namespace CodeGenerator
