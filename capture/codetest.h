#pragma once
// Runs colour-finding code against a picture in a fresh screen-test state
// (the modules Point, Size, Rect and screen over the picture) and reads the
// points the code leaves in the global point, or else points.  Widget-free
// and synchronous: the code-test process (tavrin-codetest) runs it for the
// colour picker, whose CodeTestRunner shows the outcome; the program never
// runs a user's test in its own process.

#include <QImage>
#include <QMetaType>
#include <QPoint>
#include <QString>
#include <QVector>

#include "capture/screenluastate.h"

namespace CodeTest {

// The points read from the result: a list longer than this is cut, and the
// rest only counted.
constexpr int kMaxPoints = 5000;

struct Limits
{
    long long instructions = ScreenLuaState::kInstructionLimit;
    int timeMs = ScreenLuaState::kTimeLimitMs;
    // Where require finds Lua modules besides its default path.
    QString moduleFolder;
};

struct Outcome
{
    QString error;  // empty when the code ran
    QVector<QPoint> points;
    qint64 more = 0;  // points of the result beyond the first kMaxPoints
};

Outcome run(const QByteArray& code, const QImage& picture, const Limits& limits = Limits());

// What the code test adds to a fresh state's standard libraries: the
// refusals of installLuaGuards, then the screen modules (LuaBinding, which
// leaves the four modules on the stack).  From inside a protected call.
void openModules(lua_State* L);

} // namespace CodeTest

Q_DECLARE_METATYPE(CodeTest::Outcome)
