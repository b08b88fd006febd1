#pragma once
// Rows about files the program may not read or write (mode 000).  Such a
// mode stops an ordinary user, never root: where the tests run as root, a
// row of that kind runs as an unprivileged user instead.
//
// In a test program: UNPRIVILEGED_ROW() at the top of a data-driven test
// function runs the current row again in a child process of the same test
// program that becomes that user before it does anything else (the row
// fails when the child's fails), and skips saying why where no such child
// can run.  For a child program a test starts: the test gives the child's
// files to that user (handOver) and asks it to become that user (ask); the
// child calls dropIfAsked() first thing in main().

#include <QProcessEnvironment>
#include <QString>

namespace Unprivileged {

// Whether file modes do not stop this process.
bool isRoot();

// In a process asked to (see ask): becomes the unprivileged user (its own
// group, no others) before anything else runs; ends the process, saying
// why, when it cannot.  Nothing otherwise.
void dropIfAsked();

// Asks a child started with env to become the unprivileged user.
void ask(QProcessEnvironment& env);

// Gives path and everything below it to the unprivileged user (links
// themselves, not what they lead to); empty when done, else why not.
QString handOver(const QString& path);

// For a row whose fixture only root can make (a file of another owner):
// the row, as root, makes it in a folder the user may reach and hands the
// folder on (handToRow) before UNPRIVILEGED_ROW(); run again as the user,
// the row finds it (handedToRow: empty where no root made it).
void handToRow(const QString& folder);
QString handedToRow();

// What running the current row as the unprivileged user came to.
struct RowRun {
    bool passed = false;
    QString skipped;  // why the row could not run so
    QString output;   // the child's output when it failed
};
RowRun rerunRow();

} // namespace Unprivileged

#define UNPRIVILEGED_ROW()                                                                          \
    do {                                                                                            \
        if (Unprivileged::isRoot()) {                                                               \
            const Unprivileged::RowRun unprivilegedRun = Unprivileged::rerunRow();                  \
            if (!unprivilegedRun.skipped.isEmpty())                                                 \
                QSKIP(qPrintable(QStringLiteral("cannot run as an unprivileged user: ")             \
                                 + unprivilegedRun.skipped));                                       \
            QVERIFY2(unprivilegedRun.passed, qPrintable(unprivilegedRun.output));                   \
            return;                                                                                 \
        }                                                                                           \
    } while (false)
