#pragma once
// main() for a Qt Test executable of this project:
//  - a fresh temporary HOME (settings, Documents, application data) that is
//    removed at the end, created before the application object;
//  - the offscreen platform unless the caller chose another;
//  - the organisation and application names the program uses;
//  - the resource bundles and the program folder of this build;
//  - every seam back to production behaviour, except that a message box that
//    nobody scripted fails the test instead of blocking it.

#include <QApplication>
#include <QtTest>

#include "tests/common/messageboxscript.h"

namespace TestEnv {

// Creates the temporary HOME and sets the environment; returns its path.
QString setUpHome();
// Called after the application object exists.
void setUpApplication();
// Removes the temporary HOME.
void tearDownHome();
// The temporary HOME of this run.
QString home();
// The Documents folder inside it (created).
QString documents();

// Fixture files: writes bytes (making the folders), false when it cannot;
// reads a whole file, empty when it cannot.
bool writeFile(const QString& path, const QByteArray& bytes);
QByteArray readAll(const QString& path);

} // namespace TestEnv

#define TAVRIN_TEST_MAIN(TestObject)                               \
    int main(int argc, char* argv[])                               \
    {                                                              \
        TestEnv::setUpHome();                                      \
        int rc = 0;                                                \
        {                                                          \
            QApplication app(argc, argv);                          \
            TestEnv::setUpApplication();                           \
            TestObject tc;                                         \
            QTEST_SET_MAIN_SOURCE_PATH                             \
            rc = QTest::qExec(&tc, argc, argv);                    \
        }                                                          \
        TestEnv::tearDownHome();                                   \
        return rc;                                                 \
    }
