// Crash recovery for real: the program runs as a child process with a short
// backup interval, two buffers are changed without saving, the child is
// killed with SIGKILL once their copies are written, and the next start
// offers both for restore with their text.  A restore that fails keeps its
// backup for the start after.  Bookmarks and breakpoints come back on the
// lines of text they stood on when the copy was written.

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <csignal>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "projects/backupaction.h"
#include "editor/sqlitetool.h"
#include "projects/filetransaction.h"
#include "projects/manageproject.h"
#include "tests/common/pipewatch.h"
#include "tests/common/testmain.h"
#include "tests/projects/projectfixture.h"

class tst_CrashRecovery : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Each child's temporary folder is one of this test's: nothing of the
    // program's is left in it.
    void cleanup();
    void killedAndRestored();
    void marksFollowTheirText_data();
    void marksFollowTheirText();
    void importKilledAsItReplaces();

private:
    // Runs the child to its end (or kills it after `until` appears on its
    // output) and returns the lines it printed.  env: further variables of
    // the child ("NAME=value").
    // Returns only once every process of the child's group has ended.
    QStringList runChild(const QStringList& arguments, const QString& until, const QStringList& env = {},
                         bool unprivileged = false);
    QStringList runChildProcess(const QStringList& arguments, const QString& until, const QStringList& env,
                                bool unprivileged);

    pid_t m_group = 0;
    // The children's temporary folder; any user may write in it, as in the
    // system's.
    QTemporaryDir m_temporary;
};

namespace {

// The child leads a process group of its own; what it starts stays in it.
class GroupLeader : public QProcess
{
protected:
    void setupChildProcess() override { ::setpgid(0, 0); }
};

// Whether no process of the group is left: the ones orphaned by the child's
// end come to this process (a subreaper), which collects them here.
bool groupGone(pid_t group)
{
    while (::waitpid(-group, nullptr, WNOHANG) > 0) {
    }
    return ::kill(-group, 0) != 0 && errno == ESRCH;
}

// The processes of the group as /proc shows them: pid, state and name.
QString groupMembers(pid_t group)
{
    QStringList members;
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& pid : pids) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // pid (name) state ppid pgrp ...: the name may hold spaces.
        const QByteArray line = stat.readAll();
        const int close = line.lastIndexOf(')');
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        if (close < 0 || fields.size() < 3 || fields.at(2).toInt() != group)
            continue;
        members << QStringLiteral("%1 %2 %3").arg(pid, QString::fromUtf8(fields.at(0)),
                                                  QString::fromUtf8(line.mid(line.indexOf('(') + 1, close - line.indexOf('(') - 1)));
    }
    return members.join(QStringLiteral(", "));
}

} // namespace

void tst_CrashRecovery::initTestCase()
{
    QVERIFY(m_temporary.isValid());
    QVERIFY(::chmod(QFile::encodeName(m_temporary.path()).constData(), 01777) == 0);
}

void tst_CrashRecovery::cleanup()
{
    QCOMPARE(QDir(m_temporary.path()).entryList({QStringLiteral("Tavrin-*")}, QDir::AllEntries | QDir::Hidden),
             QStringList());
}

QStringList tst_CrashRecovery::runChild(const QStringList& arguments, const QString& until, const QStringList& more,
                                        bool unprivileged)
{
    QStringList lines = runChildProcess(arguments, until, more, unprivileged);
    // The next start of the program comes after every process of the last
    // one has ended.  What a killed child started ends a moment after it
    // (ctags is killed when the thread that started it dies, its sort runs
    // out), and a process forked but not yet running its program holds the
    // child's open files, the locks of an unfinished write among them, until
    // then: a sweep at that moment takes the write for a running one.
    // Nothing of the child may outlive the test either: it would hold the
    // test's output open.
    if (m_group > 0) {
        QDeadlineTimer deadline(30000 * TestEnv::kWaitScale);
        while (!groupGone(m_group) && !deadline.hasExpired())
            QThread::msleep(5);
        if (!groupGone(m_group)) {
            // Not the import's concern (a sweep leaves a write whose locks
            // are still held for a later one): said, and ended, so that the
            // next run starts clean.
            qWarning().noquote() << "processes of the child still there after its end:" << groupMembers(m_group);
            ::kill(-m_group, SIGKILL);
            deadline = QDeadlineTimer(10000 * TestEnv::kWaitScale);
            while (!groupGone(m_group) && !deadline.hasExpired())
                QThread::msleep(5);
        }
        m_group = 0;
    }
    return lines;
}

QStringList tst_CrashRecovery::runChildProcess(const QStringList& arguments, const QString& until,
                                               const QStringList& more, bool unprivileged)
{
    // Orphans of the child's group come here, so that their end is seen.
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    GroupLeader child;
    // The child shares this test's HOME, whose web addresses are loopback ones.
    QProcessEnvironment env = TestEnv::childEnvironment(TestEnv::home());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("TMPDIR", m_temporary.path());
    for (const QString& variable : more) {
        const int eq = variable.indexOf('=');
        env.insert(variable.left(eq), variable.mid(eq + 1));
    }
    if (unprivileged)
        Unprivileged::ask(env);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QStringLiteral(CRASHCHILD_PATH), arguments);
    if (!child.waitForStarted(10000))
        return {"did not start"};
    m_group = pid_t(child.processId());
    QStringList lines;
    QDeadlineTimer deadline(60000);
    while (!deadline.hasExpired()) {
        child.waitForReadyRead(100);
        while (child.canReadLine())
            lines << QString::fromUtf8(child.readLine()).trimmed();
        if (!until.isEmpty() && lines.contains(until)) {
            child.kill();  // SIGKILL: no quit sequence at all
            child.waitForFinished(10000);
            lines << (child.exitStatus() == QProcess::CrashExit ? "KILLED" : "EXITED");
            return lines;
        }
        if (child.state() == QProcess::NotRunning)
            break;
    }
    if (child.state() != QProcess::NotRunning) {
        child.kill();
        child.waitForFinished(10000);
        lines << "TIMEOUT";
        return lines;
    }
    lines += QString::fromUtf8(child.readAll()).split('\n', Qt::SkipEmptyParts);
    lines << QStringLiteral("EXIT %1").arg(child.exitCode());
    return lines;
}

void tst_CrashRecovery::killedAndRestored()
{
    const QString work = TestEnv::documents() + "/qmrworkspace";
    const QString backup = BackupAction::defaultBackupPath();
    ManageProject project;
    project.createMyProject(work + "/Demo/Demo.qmrproj", true);
    const QString script = work + "/Demo/qmr/src/main.lua";
    const QString layout = work + "/Demo/qmr/ui/layout.json";
    const QByteArray layoutBefore = Fixture::readBytes(layout);

    // First run: two unsaved buffers, then a hard kill.
    QStringList lines = runChild({"edit", script, "print('unsaved work')", layout, "{\"view\":\"edited\"}"},
                                 "BACKED-UP");
    QVERIFY2(lines.endsWith("KILLED"), qPrintable(lines.join('\n')));
    QCOMPARE(Fixture::readBytes(script), QByteArray());
    QCOMPARE(Fixture::readBytes(layout), layoutBefore);
    QVERIFY(QFileInfo(backup + "/Demo/qmr/src/main.lua").isFile());

    // Second run: both offered with their text, restored, then an orderly quit.
    lines = runChild({"restore"}, QString());
    QVERIFY2(lines.contains("OFFER Demo|src|main.lua|print('unsaved work')"), qPrintable(lines.join('\n')));
    QVERIFY2(lines.contains("OFFER Demo|ui|layout.json|{\"view\":\"edited\"}"), qPrintable(lines.join('\n')));
    QVERIFY(lines.contains("HANDLED"));
    QVERIFY2(lines.endsWith("EXIT 0"), qPrintable(lines.join('\n')));
    QCOMPARE(Fixture::readBytes(script), QByteArray("print('unsaved work')"));
    QCOMPARE(Fixture::readBytes(layout), QByteArray("{\"view\":\"edited\"}"));
    QVERIFY(!QFileInfo::exists(backup));

    // Again, but the layout's folder is gone when the restore runs: its copy
    // is kept, the user is told, and the next start offers it again.
    lines = runChild({"edit", script, "print('second')", layout, "{\"view\":\"second\"}"}, "BACKED-UP");
    QVERIFY2(lines.endsWith("KILLED"), qPrintable(lines.join('\n')));
    QVERIFY(QDir(work + "/Demo/qmr/ui").removeRecursively());
    lines = runChild({"restore"}, QString());
    QVERIFY2(lines.endsWith("EXIT 0"), qPrintable(lines.join('\n')));
    QCOMPARE(Fixture::readBytes(script), QByteArray("print('second')"));
    bool told = false;
    for (const QString& line : lines)
        told = told || (line.startsWith("MESSAGE ") && line.contains("layout.json"));
    QVERIFY2(told, qPrintable(lines.join('\n')));
    QCOMPARE(Fixture::readBytes(backup + "/Demo/qmr/ui/layout.json"), QByteArray("{\"view\":\"second\"}"));

    QVERIFY(QDir().mkpath(work + "/Demo/qmr/ui"));
    lines = runChild({"restore"}, QString());
    QVERIFY2(lines.contains("OFFER Demo|ui|layout.json|{\"view\":\"second\"}"), qPrintable(lines.join('\n')));
    QCOMPARE(lines.filter("OFFER ").size(), 1);
    QCOMPARE(Fixture::readBytes(layout), QByteArray("{\"view\":\"second\"}"));
    QVERIFY(!QFileInfo::exists(backup));
}

namespace {

// "line:content" of each stored record of the file, in line order.
QStringList stored(const BookMarkData& data, const QString& project, const QString& file)
{
    QStringList records;
    for (const BookMark& record : data.value(project).value(file))
        records << QStringLiteral("%1:%2").arg(record.line).arg(record.content);
    records.sort();
    return records;
}

} // namespace

// The store the marks are kept in may be one the program cannot use when
// the restore comes (text where the database belongs, a file it may not
// read and write, a link to a file that is no database, a pipe): the
// restored marks still come back on their lines, stay with the document
// through a save, and the user is told once which file is not used.  The
// file is left as it is; the session's marks never reach it.
void tst_CrashRecovery::marksFollowTheirText_data()
{
    QTest::addColumn<QString>("blocked");  // what is appended to the store's name
    QTest::addColumn<QString>("kind");     // what stands there when the restore comes
    QTest::newRow("a usable store") << "" << "";
    QTest::newRow("text at the store") << "" << "garbage";
    QTest::newRow("the store unreadable") << "" << "unreadable";
    QTest::newRow("the store a link to a file that is no database") << "" << "link";
    QTest::newRow("a pipe at the store") << "" << "pipe";
    QTest::newRow("the journal unreadable") << "-journal" << "unreadable";
    QTest::newRow("a pipe at the journal") << "-journal" << "pipe";
    QTest::newRow("the write-ahead log unreadable") << "-wal" << "unreadable";
    QTest::newRow("a pipe at the write-ahead log") << "-wal" << "pipe";
}

void tst_CrashRecovery::marksFollowTheirText()
{
    QFETCH(QString, blocked);
    QFETCH(QString, kind);
    const QString work = TestEnv::documents() + "/qmrworkspace";
    QDir(work + "/Marks").removeRecursively();
    ManageProject project;
    project.createMyProject(work + "/Marks/Marks.qmrproj", true);
    const QString script = work + "/Marks/qmr/src/main.lua";
    QByteArray text;
    for (int i = 0; i < 10; ++i)
        text += "print('line " + QByteArray::number(i) + "')\n";
    QVERIFY(Fixture::writeBytes(script, text));
    const QString key = "qmr/src/main.lua";
    const QString database = SQLiteTool::defaultDatabasePath();
    for (const QString& side : {QString(), QStringLiteral("-journal"), QStringLiteral("-wal"), QStringLiteral("-shm")})
        QFile::remove(database + side);
    {
        // As the last save left them.
        SQLiteTool store(database);
        QList<BookMark> bookmarks = {BookMark("Marks", key, 2, "print('line 2')"),
                                     BookMark("Marks", key, 6, "print('line 6')")};
        QList<BookMark> breakpoints = {BookMark("Marks", key, 4, "print('line 4')")};
        store.UpdateBookData(bookmarks);
        store.UpdateBreakPointData(breakpoints);
        QCOMPARE(stored(store.GetBookMarkData(), "Marks", key).size(), 2);
    }
    const QStringList before = {"2:print('line 2')", "6:print('line 6')"};

    // Three lines go in above the marks, unsaved; then a hard kill.
    const QString inserted = "-- one\n-- two\n-- three\n";
    QStringList lines = runChild({"mark", script, inserted}, "BACKED-UP");
    QVERIFY2(lines.endsWith("KILLED"), qPrintable(lines.join('\n')));
    QCOMPARE(Fixture::readBytes(script), text);
    {
        SQLiteTool store(database);
        QCOMPARE(stored(store.GetBookMarkData(), "Marks", key), before);
    }

    // The store as the restore finds it.
    const QString broken = database + blocked;
    QTemporaryDir elsewhere;
    const QString target = elsewhere.filePath("notes.txt");
    const QByteArray garbage = QByteArray("this is no database, only some text\n").repeated(50);
    QByteArray held;  // what the store's file held
    if (kind == "garbage") {
        held = Fixture::readBytes(database);
        QVERIFY(Fixture::writeBytes(database, garbage));
    } else if (kind == "link") {
        QVERIFY(Fixture::writeBytes(target, garbage));
        QVERIFY(QFile::rename(database, elsewhere.filePath("kept.db")));
        QVERIFY(QFile::link(target, database));
    } else if (kind == "pipe") {
        if (blocked.isEmpty())
            QVERIFY(QFile::rename(database, elsewhere.filePath("kept.db")));
        if (!makePipe(broken))
            QSKIP("no named pipes here");
    } else if (kind == "unreadable") {
        if (!QFileInfo::exists(broken))
            QVERIFY(Fixture::writeBytes(broken, QByteArray()));
        QVERIFY(::chmod(QFile::encodeName(broken).constData(), 0) == 0);
    }
    // A mode the program may ignore does not show what a user sees.
    const bool unprivileged = kind == "unreadable" && Unprivileged::isRoot();
    if (unprivileged) {
        const QString why = Unprivileged::handOver(TestEnv::home());
        if (!why.isEmpty())
            QSKIP(qPrintable("cannot run as an unprivileged user: " + why));
    }

    // The restored text has the marks on the lines they moved to.
    lines = runChild({"restore", script}, QString(), {}, unprivileged);
    QVERIFY2(!lines.join('\n').contains("CANNOT DROP"), qPrintable(lines.join('\n')));
    QVERIFY2(lines.endsWith("EXIT 0"), qPrintable(lines.join('\n')));
    QVERIFY2(lines.contains("MARKS 5,9|7"), qPrintable(lines.join('\n')));
    QVERIFY2(lines.contains("SAVED"), qPrintable(lines.join('\n')));
    QCOMPARE(Fixture::readBytes(script), inserted.toUtf8() + text + "-- saved after the restore\n");
    const QStringList naming = lines.filter(broken);
    if (kind.isEmpty()) {
        QVERIFY2(naming.isEmpty(), qPrintable(lines.join('\n')));
        // And the save stored those lines.
        SQLiteTool store(database);
        QCOMPARE(stored(store.GetBookMarkData(), "Marks", key),
                 (QStringList{"5:print('line 2')", "9:print('line 6')"}));
        QCOMPARE(stored(store.GetBreakPointData(), "Marks", key), QStringList{"7:print('line 4')"});
        return;
    }
    // Told once, in the window.
    QVERIFY2(naming.size() == 1 && naming.first().startsWith("PANE "), qPrintable(lines.join('\n')));

    // Left as it was, and with the marks of before: nothing of the session
    // reached the file.
    struct stat info;
    QVERIFY(::lstat(QFile::encodeName(broken).constData(), &info) == 0);
    if (kind == "garbage") {
        QCOMPARE(Fixture::readBytes(database), garbage);
        QVERIFY(Fixture::writeBytes(database, held));
    } else if (kind == "link") {
        QVERIFY(S_ISLNK(info.st_mode));
        QCOMPARE(Fixture::readBytes(target), garbage);
        QVERIFY(QFile::remove(database));
        QVERIFY(QFile::rename(elsewhere.filePath("kept.db"), database));
    } else if (kind == "pipe") {
        QVERIFY(S_ISFIFO(info.st_mode));
        QVERIFY(QFile::remove(broken));
        if (blocked.isEmpty())
            QVERIFY(QFile::rename(elsewhere.filePath("kept.db"), database));
    } else {
        QCOMPARE(int(info.st_mode & 07777), 0);
        QVERIFY(::chmod(QFile::encodeName(broken).constData(), 0600) == 0);
        if (!blocked.isEmpty())
            QVERIFY(QFile::remove(broken));
    }
    SQLiteTool store(database);
    QVERIFY(store.isConnected());
    QCOMPARE(stored(store.GetBookMarkData(), "Marks", key), before);
    QCOMPARE(stored(store.GetBreakPointData(), "Marks", key), QStringList{"4:print('line 4')"});
}

// Import Files over a file, the program killed the moment the copy takes the
// file's place: the file is never missing, it keeps its content, and the next
// start clears what the import had staged.
void tst_CrashRecovery::importKilledAsItReplaces()
{
    const QString work = TestEnv::documents() + "/qmrworkspace";
    ManageProject project;
    project.createMyProject(work + "/Demo/Demo.qmrproj", true);
    const QString target = work + "/Demo/qmr/res/pic.png";
    QVERIFY(Fixture::writeBytes(target, "old picture"));
    QTemporaryDir outside;
    QVERIFY(Fixture::writeBytes(outside.path() + "/pic.png", "new picture"));

    QString preload = qEnvironmentVariable("LD_PRELOAD");
    preload = (preload.isEmpty() ? QString() : preload + ' ') + QStringLiteral(RENAMEKILL_PATH);
    const QStringList lines = runChild({"import", "Demo", outside.path() + "/pic.png"}, QString(),
                                       {"LD_PRELOAD=" + preload, "TAVRIN_KILL_AT_RENAME_TO=pic.png"});
    QVERIFY2(lines.contains("IMPORTING") && !lines.contains("IMPORTED") && !lines.contains("NOT IMPORTED"),
             qPrintable(lines.join('\n')));
    QCOMPARE(Fixture::readBytes(target), QByteArray("old picture"));

    FileTransaction::sweepRecorded();
    QCOMPARE(Fixture::readBytes(target), QByteArray("old picture"));
    QCOMPARE(QDir(work + "/Demo/qmr/res").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"pic.png"});

    // Without the crash the same import replaces the file.
    const QStringList again = runChild({"import", "Demo", outside.path() + "/pic.png"}, QString());
    QVERIFY2(again.contains("IMPORTED"), qPrintable(again.join('\n')));
    QCOMPARE(Fixture::readBytes(target), QByteArray("new picture"));
}

TAVRIN_TEST_MAIN(tst_CrashRecovery)
#include "tst_crashrecovery.moc"
