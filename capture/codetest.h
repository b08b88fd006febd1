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
    // The only folder where require finds Lua modules (the program's own).
    QString moduleFolder;
    // Why modules are not loaded from it, in the program's language, where
    // they cannot be; empty: the state's own words.
    QString modulesRefused;
};

// Why the test process could not run a test, which the program words.
enum class Failure {
    None,
    NoRequest,          // no request came
    UnreadableRequest,  // the request could not be read
    NotKept,            // what the code starts could not be kept (systemError)
};

struct Outcome
{
    // Empty when the code ran.  In the program: the message as the user
    // reads it; in the test process: the code's own error (the
    // interpreter's text), or the English words of stop or failure.
    QString error;
    QVector<QPoint> points;
    qint64 more = 0;  // points of the result beyond the first kMaxPoints
    // What the process knows of its end, sent as such so that the program
    // words it in its own language.
    ScreenLuaState::Stop stop;
    Failure failure = Failure::None;
    int systemError = 0;  // the errno of a failure
    // What the program adds once the test has ended: processes the test
    // started that could not be ended.  Empty when none is left.
    QString notice;
};

// The error of an outcome as the user reads it: the stop or the failure
// in the program's language, else the code's own error.
QString errorText(const Outcome& outcome);

Outcome run(const QByteArray& code, const QImage& picture, const Limits& limits = Limits());

// What the code test adds to a fresh state's standard libraries: the
// refusals of installLuaGuards, then the screen modules (LuaBinding, which
// leaves the four modules on the stack).  From inside a protected call.
void openModules(lua_State* L);

} // namespace CodeTest

Q_DECLARE_METATYPE(CodeTest::Outcome)
