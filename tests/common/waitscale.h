#pragma once
// How long a test waits for something to happen, by build.  The sanitizer
// builds run the program many times slower and run all their tests at once
// (tools/sanitize.sh): there every bound of a wait is kWaitScale times as
// long, Qt's QTRY_ waits (whose default bound is 5 s) included.  A bound
// only ends a wait for something that does not come; one that a loaded
// machine reaches before the awaited thing comes would decide the test by
// the machine's speed.

#include <QtTest>

namespace TestEnv {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int kWaitScale = 10;
#else
constexpr int kWaitScale = 1;
#endif
} // namespace TestEnv

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#undef QTRY_VERIFY_WITH_TIMEOUT
#define QTRY_VERIFY_WITH_TIMEOUT(expr, timeout)                    \
    do {                                                           \
        QTRY_IMPL((expr), (timeout) * TestEnv::kWaitScale);        \
        QVERIFY(expr);                                             \
    } while (false)
#undef QTRY_VERIFY2_WITH_TIMEOUT
#define QTRY_VERIFY2_WITH_TIMEOUT(expr, messageExpression, timeout) \
    do {                                                           \
        QTRY_IMPL((expr), (timeout) * TestEnv::kWaitScale);        \
        QVERIFY2(expr, messageExpression);                         \
    } while (false)
#undef QTRY_COMPARE_WITH_TIMEOUT
#define QTRY_COMPARE_WITH_TIMEOUT(expr, expected, timeout)         \
    do {                                                           \
        QTRY_IMPL(((expr) == (expected)), (timeout) * TestEnv::kWaitScale); \
        QCOMPARE((expr), expected);                                \
    } while (false)
#endif
