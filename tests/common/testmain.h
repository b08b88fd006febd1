#pragma once
// main() for a Qt Test executable of this project:
//  - a fresh temporary HOME (settings, Documents, application data) that is
//    removed at the end, created before the application object;
//  - the offscreen platform unless the caller chose another;
//  - the organisation and application names the program uses;
//  - the resource bundles and the program folder of this build;
//  - every seam back to production behaviour, except that a message box that
//    nobody scripted fails the test instead of blocking it;
//  - a process asked to run a row as an unprivileged user becomes that user
//    first (tests/common/unprivileged.h).

#include <QApplication>
#include <QProcessEnvironment>
#include <QtTest>

#include "tests/common/fulldisk.h"
#include "tests/common/messageboxscript.h"
#include "tests/common/unprivileged.h"
#include "tests/common/waitscale.h"

namespace TestEnv {

// Creates the temporary HOME and sets the environment; returns its path.
QString setUpHome();
// Called after the application object exists.
void setUpApplication();
// Removes the temporary HOME.
void tearDownHome();
// After the tests: when a worker's thread was left running (its owner's
// bounded stop gave up, and the test failed), the process ends here with
// rc, nothing torn down under the thread, as the program itself does.
void endIfWorkersLeft(int rc);
// The temporary HOME of this run.
QString home();
// The Documents folder inside it (created).
QString documents();

// Fixture files: writes bytes (making the folders), false when it cannot;
// reads a whole file, empty when it cannot.
bool writeFile(const QString& path, const QByteArray& bytes);
QByteArray readAll(const QString& path);
// Every entry below folder, hidden ones included, relative to it and sorted
// (links are listed, not followed).
QStringList entriesBelow(const QString& folder);
// Where the program's web exchanges and pages go in a test: a port on the
// loopback address.  setUpApplication stores it in the settings of the test's
// HOME; tests may point single keys elsewhere on 127.0.0.1.
QString webBase();
// Environment for the program (or any child) started by a test: HOME is
// home, whose settings get webBase() for every web address, so that nothing
// the child does reaches beyond 127.0.0.0/8 (serviceBase, when given, for the
// update and feedback exchanges).  Everything else is inherited.
QProcessEnvironment childEnvironment(const QString& home, const QString& serviceBase = QString());

} // namespace TestEnv

#define TAVRIN_TEST_MAIN_WITH(TestObject, before)                  \
    int main(int argc, char* argv[])                               \
    {                                                              \
        Unprivileged::dropIfAsked();                               \
        before;                                                    \
        TestEnv::setUpHome();                                      \
        int rc = 0;                                                \
        {                                                          \
            QApplication app(argc, argv);                          \
            TestEnv::setUpApplication();                           \
            TestObject tc;                                         \
            QTEST_SET_MAIN_SOURCE_PATH                             \
            rc = QTest::qExec(&tc, argc, argv);                    \
            TestEnv::endIfWorkersLeft(rc);                         \
        }                                                          \
        TestEnv::tearDownHome();                                   \
        return rc;                                                 \
    }

#define TAVRIN_TEST_MAIN(TestObject) TAVRIN_TEST_MAIN_WITH(TestObject, (void)0)

// The same for a test that mounts small disks (tests/common/fulldisk.h): the
// process first enters a mount namespace of its own, while it has one thread.
#define TAVRIN_TEST_MAIN_PRIVATE_MOUNTS(TestObject) \
    TAVRIN_TEST_MAIN_WITH(TestObject, FullDisk::enterPrivateMounts())
