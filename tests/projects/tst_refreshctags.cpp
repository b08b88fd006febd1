// Rebuilding a project's tag file: the command line ctags gets, a run of the
// real ctags read back with the tag reader, failing and overlong runs that
// leave the old tag file, overlapping rebuilds, and the stop at quit.

#include "tests/common/testmain.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThreadPool>

#include <atomic>

#include <signal.h>
#include <unistd.h>

#include "editor/readtags.h"
#include "projects/refreshctags.h"
#include "projects/manageproject.h"
#include "base/pooltask.h"
#include "common/seams.h"

namespace {

void writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// (file, line) of every tag of name in the tag file.
QStringList lookUp(const QString& tagPath, const QByteArray& name)
{
    QStringList hits;
    TagFileInfo info;
    TagFile* file = tagsOpen(QFile::encodeName(tagPath).constData(), &info);
    if (!file)
        return hits;
    TagEntry entry;
    if (tagsFind(file, &entry, name.constData(), 0) == TagSuccess) {
        do {
            hits << QStringLiteral("%1:%2").arg(QString::fromLocal8Bit(entry.file)).arg(entry.lineNumber);
        } while (tagsFindNext(file, &entry) == TagSuccess);
    }
    tagsClose(file);
    return hits;
}

// A ctags stand-in: records its arguments, fails or hangs as the test asks.
const char kFakeCtags[] =
    "#!/bin/sh\n"
    "out=''; prev=''\n"
    "for a in \"$@\"; do if [ \"$prev\" = \"-f\" ]; then out=\"$a\"; fi; prev=\"$a\"; done\n"
    "if [ \"$out\" = - ]; then out=/dev/stdout; fi\n"
    "case \"$FAKE_CTAGS_MODE\" in\n"
    "  args) printf '%s\\n' \"$@\" > \"$FAKE_CTAGS_ARGS\"; printf 'x\\t/x.lua\\t1;\"\\tf\\n' > \"$out\" ;;\n"
    "  fail) printf 'partial' > \"$out\"; exit 1 ;;\n"
    "  slow) printf 'partial' > \"$out\"; exec sleep 40 ;;\n"
    "  hold) printf 'partial' > \"$out\"; echo $$ > \"$FAKE_CTAGS_PID.new\";"
    " mv \"$FAKE_CTAGS_PID.new\" \"$FAKE_CTAGS_PID\"; exec sleep 600 ;;\n"
    "esac\n";

// What the rebuild writes at the top of a tag file.
const QByteArray kHeader("!_TAG_FILE_FORMAT\t2\t/extended format; --format=1 will not append ;\" to lines/\n"
                         "!_TAG_FILE_SORTED\t1\t/0=unsorted, 1=sorted, 2=foldcase/\n");

// Whether a process runs; one that ended and waits to be reaped does not.
bool processRuns(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (pid <= 0 || !stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    const int name = line.lastIndexOf(')');
    if (name < 0 || line.size() <= name + 2)
        return false;
    const char state = line.at(name + 2);
    return state != 'Z' && state != 'X';
}

// The id of a process that has ended.
qint64 endedPid()
{
    QProcess done;
    done.start(QStringLiteral("/bin/true"), QStringList());
    if (!done.waitForStarted(20000 * TestEnv::kWaitScale))
        return 0;
    const qint64 pid = done.processId();
    return done.waitForFinished(20000 * TestEnv::kWaitScale) ? pid : 0;
}

} // namespace

class tst_RefreshCtags : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void jobOfAProject();
    void commandLine();
    void realCtags();
    void failedRunsKeepTheTagFile_data();
    void failedRunsKeepTheTagFile();
    void overlappingRebuilds();
    void refreshFromTheWindow();
    void killedRebuildLeavesNothing();
    void leftoversOfOlderBuilds();
    void linkAtTheTemporaryName_data();
    void linkAtTheTemporaryName();
    void aFileOfTheUsersIsNoTagFile();
    void longestProjectName();
    void stopEndsARunningRebuild();  // last: rebuilds stay stopped

private:
    QString makeProject(const QString& name);
    void useFakeCtags(const QByteArray& mode);
    QStringList leftovers(const QString& folder) const;
    QStringList marks(const QString& folder) const;

    QTemporaryDir m_dir;
    QString m_fakeDir;
};

void tst_RefreshCtags::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_fakeDir = m_dir.filePath(QStringLiteral("fakebin"));
    writeFile(m_fakeDir + QStringLiteral("/ctags"), kFakeCtags);
    QFile::setPermissions(m_fakeDir + QStringLiteral("/ctags"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void tst_RefreshCtags::cleanup()
{
    Seams::setProgramDir(QStringLiteral(TAVRIN_PROGRAM_DIR));
    Seams::clearIntervals();
    qunsetenv("FAKE_CTAGS_MODE");
}

QString tst_RefreshCtags::makeProject(const QString& name)
{
    const QString folder = m_dir.filePath(name);
    ManageProject project;
    project.createMyProject(folder + QLatin1Char('/') + name + QStringLiteral(".qmrproj"), false);
    return folder;
}

void tst_RefreshCtags::useFakeCtags(const QByteArray& mode)
{
    Seams::setProgramDir(m_fakeDir);
    qputenv("FAKE_CTAGS_MODE", mode);
}

QStringList tst_RefreshCtags::leftovers(const QString& folder) const
{
    return QDir(folder).entryList({QStringLiteral("*.building")}, QDir::Files);
}

QStringList tst_RefreshCtags::marks(const QString& folder) const
{
    return QDir(folder).entryList({QStringLiteral("*.lock")}, QDir::Files | QDir::Hidden);
}

void tst_RefreshCtags::jobOfAProject()
{
    const QString folder = makeProject(QStringLiteral("same"));
    ManageProject project;
    project.createMyProject(folder + QStringLiteral("/same.qmrproj"), false);
    const CtagsJob job = ctagsJobFor(project);
    QCOMPARE(job.tagPath, folder + QStringLiteral("/same"));
    QCOMPARE(job.sourcePath, folder + QStringLiteral("/qmr/src"));
    QCOMPARE(job.program, QStringLiteral(TAVRIN_PROGRAM_DIR "/ctags"));
    QVERIFY(QFileInfo(job.tagPath).isAbsolute());
}

void tst_RefreshCtags::commandLine()
{
    const QString folder = makeProject(QStringLiteral("args"));
    useFakeCtags("args");
    const QString argsFile = m_dir.filePath(QStringLiteral("args.txt"));
    qputenv("FAKE_CTAGS_ARGS", QFile::encodeName(argsFile));
    ManageProject project;
    project.createMyProject(folder + QStringLiteral("/args.qmrproj"), false);
    QVERIFY(rebuildTagFile(ctagsJobFor(project)));

    QStringList args = QString::fromUtf8(readAll(argsFile)).split(QLatin1Char('\n'));
    QCOMPARE(args.takeLast(), QString());
    QCOMPARE(args.size(), 17);
    // ctags writes to its standard output, never to a name: the rebuild
    // puts what comes into a file of its own beside the tag file, which then
    // takes its place.
    QCOMPARE(args.at(14), QStringLiteral("-"));
    const QStringList expected = {
        "--langdef=MYLUA",
        "--langmap=MYLUA:.lua",
        "--languages=MYLUA",
        "--regex-MYLUA=/^.*\\s*function\\s*(\\S+):(\\S+).*$/\\2/f/",
        "--regex-MYLUA=/^\\s*([a-zA-Z0-9_]+)\\s*=\\s*.*$/\\1/e/",
        "--regex-MYLUA=/^\\s*local\\s*([a-zA-Z0-9_]+)\\s*=\\s*.*$/\\1/e/",
        "--regex-MYLUA=/^.*\\s*function\\s*(\\S+)\\.(\\S+).*$/\\2/f/",
        "--regex-MYLUA=/^.*\\s*function\\s*(\\S+)\\s*\\(.*$/\\1/f/",
        "--regex-MYLUA=/^\\s*(\\S+)\\s*=\\s*\\{.*$/\\1/e/",
        "--regex-MYLUA=/^\\s*module\\s+\\\"(\\S+)\\\".*$/\\1/m,module/",
        "--regex-MYLUA=/^\\s*module\\s+\\\"[a-zA-Z0-9._]+\\.(\\S+)\\\".*$/\\1/m,module/",
        "--excmd=number",
        "--sort=yes",
        "-f",
        "-",
        "-R",
        folder + "/qmr/src",
    };
    QCOMPARE(args, expected);
    QCOMPARE(readAll(folder + QStringLiteral("/args")), kHeader + QByteArray("x\t/x.lua\t1;\"\tf\n"));
    QVERIFY(leftovers(folder).isEmpty());
}

void tst_RefreshCtags::realCtags()
{
    const QString folder = makeProject(QStringLiteral("real"));
    const QString src = folder + QStringLiteral("/qmr/src");
    writeFile(src + QStringLiteral("/main.lua"),
              "local M = {}\n"
              "function plain(a)\n  return a\nend\n"
              "function M.dotted(x)\nend\n"
              "function obj:colon()\nend\n"
              "count = 3\n"
              "return M\n");
    writeFile(src + QStringLiteral("/sub/other.lua"), "function plain()\nend\n");
    writeFile(src + QStringLiteral("/notes.txt"), "function ignored()\n");
    ManageProject project;
    project.createMyProject(folder + QStringLiteral("/real.qmrproj"), false);
    QVERIFY(rebuildTagFile(ctagsJobFor(project)));

    const QString tags = folder + QStringLiteral("/real");
    QVERIFY(readAll(tags).contains("!_TAG_FILE_SORTED\t1"));
    QCOMPARE(lookUp(tags, "plain"), QStringList({src + "/main.lua:2", src + "/sub/other.lua:1"}));
    // The fixed expressions leave the parameter list on the names of M.name
    // and obj:name definitions; the symbol search looks for those too.
    QCOMPARE(lookUp(tags, "M.dotted"), QStringList(src + "/main.lua:5"));
    QCOMPARE(lookUp(tags, "dotted(x)"), QStringList(src + "/main.lua:5"));
    QCOMPARE(lookUp(tags, "obj:colon"), QStringList(src + "/main.lua:7"));
    QCOMPARE(lookUp(tags, "colon()"), QStringList(src + "/main.lua:7"));
    QCOMPARE(lookUp(tags, "count"), QStringList(src + "/main.lua:9"));
    QCOMPARE(lookUp(tags, "ignored"), QStringList());
}

void tst_RefreshCtags::failedRunsKeepTheTagFile_data()
{
    QTest::addColumn<QByteArray>("mode");
    QTest::addColumn<bool>("missingProgram");
    QTest::newRow("ctags fails") << QByteArray("fail") << false;
    QTest::newRow("ctags runs too long") << QByteArray("slow") << false;
    QTest::newRow("no ctags beside the program") << QByteArray("args") << true;
}

void tst_RefreshCtags::failedRunsKeepTheTagFile()
{
    QFETCH(QByteArray, mode);
    QFETCH(bool, missingProgram);
    const QString folder = makeProject(QStringLiteral("failing") + QString::fromLatin1(mode));
    const QByteArray old = "old\t/old.lua\t1;\"\tf\n";
    writeFile(folder + QLatin1Char('/') + QFileInfo(folder).fileName(), old);
    useFakeCtags(mode);
    if (missingProgram)
        Seams::setProgramDir(m_dir.filePath(QStringLiteral("nowhere")));
    Seams::setInterval(QStringLiteral("ctagsRun"), 300);
    ManageProject project;
    project.createMyProject(folder + QLatin1Char('/') + QFileInfo(folder).fileName() + QStringLiteral(".qmrproj"), false);
    // The slow fake would end well after half a minute and succeed (its
    // output stands in for the tag file): only the run's limit makes this
    // rebuild fail.
    QVERIFY(!rebuildTagFile(ctagsJobFor(project)));
    QCOMPARE(readAll(folder + QLatin1Char('/') + QFileInfo(folder).fileName()), old);
    QVERIFY(leftovers(folder).isEmpty());
}

void tst_RefreshCtags::overlappingRebuilds()
{
    const QString folder = makeProject(QStringLiteral("overlap"));
    const QString src = folder + QStringLiteral("/qmr/src");
    for (int i = 0; i < 150; ++i) {
        QByteArray text;
        for (int f = 0; f < 20; ++f)
            text += "function f" + QByteArray::number(i) + "_" + QByteArray::number(f) + "()\nend\n";
        text += "function shared()\nend\n";
        writeFile(src + QStringLiteral("/file%1.lua").arg(i, 3, 10, QLatin1Char('0')), text);
    }
    ManageProject project;
    project.createMyProject(folder + QStringLiteral("/overlap.qmrproj"), false);
    const CtagsJob job = ctagsJobFor(project);
    QVERIFY(rebuildTagFile(job));
    const QString tags = job.tagPath;
    QCOMPARE(lookUp(tags, "shared").size(), 150);

    // Rebuilds asked for from several threads at once, while lookups read the
    // tag file: every lookup sees a whole file.
    std::atomic<int> replaced{0};
    QList<PoolTask<void>> runs;
    for (int t = 0; t < 6; ++t)
        runs << PoolTask<void>::start([&replaced, job]() {
            for (int r = 0; r < 3; ++r)
                replaced += rebuildTagFile(job) ? 1 : 0;
        });
    int lookups = 0;
    while (std::any_of(runs.begin(), runs.end(), [](const PoolTask<void>& run) { return !run.isFinished(); })) {
        QCOMPARE(lookUp(tags, "shared").size(), 150);
        QCOMPARE(lookUp(tags, "f149_19").size(), 1);
        ++lookups;
    }
    for (const PoolTask<void>& run : runs)
        run.waitForFinished();
    QVERIFY(replaced >= 1);
    QVERIFY(lookups > 0);
    QCOMPARE(lookUp(tags, "shared").size(), 150);
    QVERIFY(leftovers(folder).isEmpty());
}

void tst_RefreshCtags::refreshFromTheWindow()
{
    const QString folder = makeProject(QStringLiteral("window"));
    writeFile(folder + QStringLiteral("/qmr/src/main.lua"), "function started()\nend\n");
    auto* project = new ManageProject;
    project->createMyProject(folder + QStringLiteral("/window.qmrproj"), false);
    RefreshCtagsFilee(project);
    // The task took copies: the project may go at once.
    delete project;
    RefreshCtagsFilee(nullptr);
    QThreadPool::globalInstance()->waitForDone();
    QCOMPARE(lookUp(folder + QStringLiteral("/window"), "started").size(), 1);

    // From a task with a project of its own: the rebuild runs in that task.
    writeFile(folder + QStringLiteral("/qmr/src/more.lua"), "function later()\nend\n");
    PoolTask<void>::start([folder]() {
        ManageProject own;
        own.createMyProject(folder + QStringLiteral("/window.qmrproj"), false);
        RefreshCtagsFilee(&own);
    }).waitForFinished();
    QCOMPARE(lookUp(folder + QStringLiteral("/window"), "later").size(), 1);
}

// A program killed in the middle of a rebuild takes its ctags with it, and
// the next rebuild removes the file the killed one was writing; a rebuild
// that still runs in another program keeps its file.
void tst_RefreshCtags::killedRebuildLeavesNothing()
{
    const QString folder = makeProject(QStringLiteral("killed"));
    ManageProject project;
    project.createMyProject(folder + QStringLiteral("/killed.qmrproj"), false);
    useFakeCtags("args");
    qputenv("FAKE_CTAGS_ARGS", QFile::encodeName(m_dir.filePath(QStringLiteral("killed-args.txt"))));
    const CtagsJob job = ctagsJobFor(project);
    const QString pidFile = m_dir.filePath(QStringLiteral("killed-ctags.pid"));

    QProcess child;
    QProcessEnvironment env = TestEnv::childEnvironment(TestEnv::home());
    env.insert(QStringLiteral("FAKE_CTAGS_MODE"), QStringLiteral("hold"));
    env.insert(QStringLiteral("FAKE_CTAGS_PID"), pidFile);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QStringLiteral(CTAGSCHILD_PATH), {job.program, job.tagPath, job.sourcePath});
    QVERIFY(child.waitForStarted(20000 * TestEnv::kWaitScale));
    QTRY_VERIFY_WITH_TIMEOUT(!readAll(pidFile).trimmed().isEmpty(), 20000);
    const qint64 ctagsPid = readAll(pidFile).trimmed().toLongLong();
    QVERIFY(processRuns(ctagsPid));
    const QStringList running = leftovers(folder);
    QCOMPARE(running.size(), 1);

    QVERIFY(rebuildTagFile(job));
    QCOMPARE(leftovers(folder), running);

    child.kill();  // SIGKILL: nothing of the program runs any more
    QVERIFY(child.waitForFinished(20000 * TestEnv::kWaitScale));
    const bool ctagsEnded = QTest::qWaitFor([ctagsPid]() { return !processRuns(ctagsPid); },
                                            20000 * TestEnv::kWaitScale);
    if (!ctagsEnded)
        ::kill(pid_t(ctagsPid), SIGKILL);

    QVERIFY(rebuildTagFile(job));
    QCOMPARE(leftovers(folder), QStringList());
    QCOMPARE(marks(folder), QStringList());
    QCOMPARE(readAll(job.tagPath), kHeader + QByteArray("x\t/x.lua\t1;\"\tf\n"));
    QVERIFY2(ctagsEnded, "ctags ran on after the program that started it was killed");
}

// Files that only look like what a rebuild leaves carry no mark of ours:
// whatever process id their names hold, whether or not it runs, they stay.
void tst_RefreshCtags::leftoversOfOlderBuilds()
{
    const QString folder = makeProject(QStringLiteral("older"));
    ManageProject project;
    project.createMyProject(folder + QStringLiteral("/older.qmrproj"), false);
    useFakeCtags("args");
    qputenv("FAKE_CTAGS_ARGS", QFile::encodeName(m_dir.filePath(QStringLiteral("older-args.txt"))));
    const qint64 ended = endedPid();
    QVERIFY(ended > 0);
    const QString gone = QStringLiteral("older.%1-3.building").arg(ended);
    // The program that started this test runs as long as the test does.
    const QString alive = QStringLiteral("older.%1-4.building").arg(qint64(::getppid()));
    const QString other = QStringLiteral("other.%1-1.building").arg(ended);
    const QString odd = QStringLiteral("older.x-1.building");
    for (const QString& name : {gone, alive, other, odd})
        writeFile(folder + QLatin1Char('/') + name, "partial");

    QVERIFY(rebuildTagFile(ctagsJobFor(project)));
    QStringList expected = {gone, alive, other, odd};
    expected.sort();
    QCOMPARE(leftovers(folder), expected);
    for (const QString& name : expected)
        QCOMPARE(readAll(folder + QLatin1Char('/') + name), QByteArray("partial"));
}

// A link put at the name the rebuild's new file is to take, before it is
// made: nothing is written through it, the link stays as it was, and the
// tag file is rebuilt all the same.
void tst_RefreshCtags::linkAtTheTemporaryName_data()
{
    QTest::addColumn<bool>("dangling");
    QTest::newRow("a link to a file outside") << false;
    QTest::newRow("a link to no file yet, outside") << true;
}

void tst_RefreshCtags::linkAtTheTemporaryName()
{
    QFETCH(bool, dangling);
    const QString name = dangling ? QStringLiteral("dangling") : QStringLiteral("planted");
    const QString folder = makeProject(name);
    writeFile(folder + QStringLiteral("/qmr/src/main.lua"), "function found()\nend\n");
    ManageProject project;
    project.createMyProject(folder + QLatin1Char('/') + name + QStringLiteral(".qmrproj"), false);
    const CtagsJob job = ctagsJobFor(project);
    const QString outside = m_dir.filePath(name + QStringLiteral("-outside.txt"));
    if (!dangling)
        writeFile(outside, "");  // empty: ctags would take it for a tag file to replace

    QProcess child;
    QProcessEnvironment env = TestEnv::childEnvironment(TestEnv::home());
    env.insert(QStringLiteral("CTAGSCHILD_WAIT"), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QStringLiteral(CTAGSCHILD_PATH), {job.program, job.tagPath, job.sourcePath});
    QVERIFY(child.waitForStarted(20000 * TestEnv::kWaitScale));
    while (!child.canReadLine())
        QVERIFY(child.waitForReadyRead(20000 * TestEnv::kWaitScale));
    QCOMPARE(child.readLine().trimmed(), QByteArray("READY"));
    // The child's first rebuild would write here.
    const QString planted = job.tagPath + QStringLiteral(".%1-1.building").arg(child.processId());
    QVERIFY(QFile::link(outside, planted));
    child.write("go\n");
    QVERIFY(child.waitForFinished(60000 * TestEnv::kWaitScale));
    QCOMPARE(child.exitCode(), 0);
    QVERIFY(child.readAllStandardOutput().contains("REBUILT"));

    QCOMPARE(QFileInfo(outside).exists(), !dangling);
    QCOMPARE(readAll(outside), QByteArray());
    QCOMPARE(QFileInfo(planted).symLinkTarget(), outside);
    QCOMPARE(lookUp(job.tagPath, "found"), QStringList(job.sourcePath + QStringLiteral("/main.lua:1")));
    QCOMPARE(marks(folder), QStringList());
}

// A file of the user's that happens to have the tag file's name (the
// project's, without a suffix) is no tag file: it is not replaced.
void tst_RefreshCtags::aFileOfTheUsersIsNoTagFile()
{
    const QString folder = makeProject(QStringLiteral("notes"));
    writeFile(folder + QStringLiteral("/qmr/src/main.lua"), "function found()\nend\n");
    const QString mine = folder + QStringLiteral("/notes");
    writeFile(mine, "my notes\n");
    ManageProject project;
    project.createMyProject(folder + QStringLiteral("/notes.qmrproj"), false);
    QVERIFY(!rebuildTagFile(ctagsJobFor(project)));
    QCOMPARE(readAll(mine), QByteArray("my notes\n"));
    QVERIFY(leftovers(folder).isEmpty());
    QVERIFY(marks(folder).isEmpty());
    QVERIFY(!removeTagFile(mine));
    QCOMPARE(readAll(mine), QByteArray("my notes\n"));
}

// A project whose name takes nearly all a name may have (its project file
// "<name>.qmrproj" all of it): the rebuild's own files beside the tag file
// get names that fit, and the tag file is rebuilt.
void tst_RefreshCtags::longestProjectName()
{
    const QString name(255 - int(qstrlen(".qmrproj")), QLatin1Char('p'));
    const QString folder = makeProject(name);
    writeFile(folder + QStringLiteral("/qmr/src/main.lua"), "function found()\nend\n");
    ManageProject project;
    project.createMyProject(folder + QLatin1Char('/') + name + QStringLiteral(".qmrproj"), false);
    const CtagsJob job = ctagsJobFor(project);
    QVERIFY(rebuildTagFile(job));
    QCOMPARE(lookUp(job.tagPath, "found"), QStringList(job.sourcePath + QStringLiteral("/main.lua:1")));
    QVERIFY(leftovers(folder).isEmpty());
    QVERIFY(marks(folder).isEmpty());
}

void tst_RefreshCtags::stopEndsARunningRebuild()
{
    const QString folder = makeProject(QStringLiteral("stopping"));
    const QByteArray old = "old\t/old.lua\t1;\"\tf\n";
    writeFile(folder + QStringLiteral("/stopping"), old);
    useFakeCtags("slow");
    ManageProject project;
    project.createMyProject(folder + QStringLiteral("/stopping.qmrproj"), false);
    const CtagsJob job = ctagsJobFor(project);
    const PoolTask<bool> run = PoolTask<bool>::start([job]() { return rebuildTagFile(job); });
    QTRY_VERIFY_WITH_TIMEOUT(!leftovers(folder).isEmpty(), 5000);
    stopTagRebuilds();
    // The slow fake would end after half a minute and succeed: only the stop
    // makes this run fail, long before its own limit of two minutes.
    QVERIFY(!run.result());
    QCOMPARE(readAll(folder + QStringLiteral("/stopping")), old);
    QVERIFY(leftovers(folder).isEmpty());
    // Nothing starts any more.
    QVERIFY(!rebuildTagFile(job));
}

TAVRIN_TEST_MAIN(tst_RefreshCtags)
#include "tst_refreshctags.moc"
