// Writes that stage their files: names of any length, what a stopped write
// leaves behind and how the next write or the next start puts it right, and
// the permissions of the files every writer makes.

#include <QDirIterator>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

#include "base/folderwalk.h"
#include "projects/dirfunctions.h"
#include "projects/filetransaction.h"
#include "projects/manageproject.h"
#include "projects/restorerecord.h"
#include "tests/common/logcapture.h"
#include "tests/common/testmain.h"
#include "tests/projects/projectfixture.h"

using Fixture::readBytes;
using Fixture::writeBytes;

namespace {

// Every entry below folder, hidden ones included, relative and sorted;
// folders end with "/".
QStringList everything(const QString& folder)
{
    QStringList entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        entries << QDir(folder).relativeFilePath(path) + (it.fileInfo().isDir() && !it.fileInfo().isSymLink() ? "/" : "");
    }
    entries.sort();
    return entries;
}

// Stages content for dest in writes: the staged file's path, empty when
// it could not be written.
QString stage(FileTransaction& writes, const QString& dest, const QByteArray& content)
{
    Descriptor staged(writes.stageFile(dest));
    const QString path = staged.isOpen() ? pathOf(staged.get()) : QString();
    if (!staged.isOpen() || !writeAll(staged.get(), content.constData(), size_t(content.size())) || !staged.close())
        return QString();
    return path;
}

QString recordFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/staging";
}

mode_t modeOf(const QString& path)
{
    struct stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? (info.st_mode & 07777) : mode_t(07777);
}

// Sets the umask for a scope.
struct Umask {
    explicit Umask(mode_t mask) : old(::umask(mask)) {}
    ~Umask() { ::umask(old); }
    mode_t old;
};

} // namespace

class tst_FileTransaction : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void namesKeepTheirLength_data();
    void namesKeepTheirLength();
    void leftoversAreSwept_data();
    void leftoversAreSwept();
    void aLiveWriteIsLeftAlone();
    void aStoppedWriteIsPutRightAtTheNextStart();
    void newFilesTakeWhatTheUmaskLeaves_data();
    void newFilesTakeWhatTheUmaskLeaves();
    void undoingFollowsNoLaterLink_data();
    void undoingFollowsNoLaterLink();
    void aDotDotGoesWhereTheSystemGoes_data();
    void aDotDotGoesWhereTheSystemGoes();
    void whatIsKeptIsLogged_data();
    void whatIsKeptIsLogged();
};

void tst_FileTransaction::init()
{
    QDir(recordFolder()).removeRecursively();
}

// A file keeps its own name while it is staged: names of up to 255 bytes
// (79 Chinese characters are 237) are written, replaced and taken back.
void tst_FileTransaction::namesKeepTheirLength_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("replacing");
    QTest::addColumn<bool>("commit");
    const QString chinese = QString(79, QChar(0x4E2D));
    const QString longest = QString(251, 'x') + ".lua";
    QCOMPARE(QFile::encodeName(chinese).size(), 237);
    QCOMPARE(QFile::encodeName(longest).size(), 255);
    for (const auto& [label, name] : {std::pair<const char*, QString>{"short", "a.lua"},
                                      {"79 Chinese characters", chinese},
                                      {"255 bytes", longest}}) {
        QTest::newRow(qPrintable(QString("%1, new").arg(label))) << name << false << true;
        QTest::newRow(qPrintable(QString("%1, replaced").arg(label))) << name << true << true;
        QTest::newRow(qPrintable(QString("%1, replaced and taken back").arg(label))) << name << true << false;
    }
}

void tst_FileTransaction::namesKeepTheirLength()
{
    QFETCH(QString, name);
    QFETCH(bool, replacing);
    QFETCH(bool, commit);
    QTemporaryDir dir;
    const QString dest = dir.path() + "/" + name;
    if (replacing)
        QVERIFY(writeBytes(dest, "old"));
    {
        FileTransaction writes;
        const QString staged = stage(writes, dest, "new");
        QVERIFY(!staged.isEmpty());
        QCOMPARE(QFileInfo(staged).fileName(), name);
        QVERIFY(writes.install(dest));
        QCOMPARE(readBytes(dest), QByteArray("new"));
        if (commit)
            writes.commit();
        else
            QVERIFY(writes.rollBack());
    }
    QCOMPARE(readBytes(dest), commit ? QByteArray("new") : QByteArray("old"));
    QCOMPARE(everything(dir.path()), QStringList{name});
    QCOMPARE(everything(recordFolder()), QStringList());
}

// What a write stopped in the middle left in a folder, and what the next
// write into that folder makes of it.  An entry "path=content" makes a file
// ("path/" a folder); "hard:path=target" a second name of target.
void tst_FileTransaction::leftoversAreSwept_data()
{
    QTest::addColumn<QStringList>("left");
    QTest::addColumn<QByteArray>("after");      // a.lua afterwards; empty: missing
    QTest::addColumn<QStringList>("remaining"); // everything left besides a.lua
    // The next write goes through a descriptor of the folder that an earlier
    // write (c.lua, before anything was left) went through already.
    QTest::addColumn<bool>("heldTwice");

    const QString stage = ".tavrin-stage-AbCd1234/";
    const QString mark = stage + "tavrin-staging=";
    QTest::newRow("staged, not placed")
        << QStringList{"a.lua=old", mark, stage + "new/a.lua=new", stage + "old/"} << QByteArray("old")
        << QStringList() << false;
    QTest::newRow("replaced, not finished")
        << QStringList{"a.lua=new", mark, stage + "new/", stage + "old/a.lua=old"} << QByteArray("old")
        << QStringList() << false;
    QTest::newRow("old put aside, new not in place yet")
        << QStringList{mark, stage + "new/a.lua=new", stage + "old/a.lua=old"} << QByteArray("old")
        << QStringList() << false;
    QTest::newRow("old kept by a second name, new not in place yet")
        << QStringList{"a.lua=old", mark, stage + "new/a.lua=new", stage + "old/", "hard:" + stage + "old/a.lua=a.lua"}
        << QByteArray("old") << QStringList() << false;
    QTest::newRow("finished, old not dropped yet")
        << QStringList{"a.lua=new", mark, stage + "committed=", stage + "new/", stage + "old/a.lua=old"}
        << QByteArray("new") << QStringList() << false;
    QTest::newRow("a folder of that name without our mark")
        << QStringList{"a.lua=mine", stage + "old/a.lua=theirs"} << QByteArray("mine")
        << QStringList{stage, stage + "old/", stage + "old/a.lua"} << false;
    // Names that only look like what a write might leave carry no mark of
    // ours: whoever made them, they stay as they are, and so does the file.
    QTest::newRow("a look-alike of a staged copy beside the file")
        << QStringList{"a.lua=old", ".a.lua.tavrin-new-abcdEFGH=new"} << QByteArray("old")
        << QStringList{".a.lua.tavrin-new-abcdEFGH"} << false;
    QTest::newRow("a look-alike of a kept file, the file missing")
        << QStringList{".a.lua.tavrin-old-abcdEFGH=old"} << QByteArray()
        << QStringList{".a.lua.tavrin-old-abcdEFGH"} << false;
    QTest::newRow("a look-alike of a kept file beside today's text")
        << QStringList{"a.lua=today", ".a.lua.tavrin-old-ABCDEFGH=older"} << QByteArray("today")
        << QStringList{".a.lua.tavrin-old-ABCDEFGH"} << false;
    QTest::newRow("a look-alike of a whole copy, the file missing")
        << QStringList{"a.lua.tavrin-load=new"} << QByteArray() << QStringList{"a.lua.tavrin-load"} << false;
    QTest::newRow("a look-alike of a whole copy beside the file")
        << QStringList{"a.lua=old", "a.lua.tavrin-load=new"} << QByteArray("old")
        << QStringList{"a.lua.tavrin-load"} << false;
    QTest::newRow("staged, not placed; the folder held by an earlier write")
        << QStringList{"a.lua=old", mark, stage + "new/a.lua=new", stage + "old/"} << QByteArray("old")
        << QStringList{"c.lua"} << true;
}

void tst_FileTransaction::leftoversAreSwept()
{
    QFETCH(QStringList, left);
    QFETCH(QByteArray, after);
    QFETCH(QStringList, remaining);
    QFETCH(bool, heldTwice);
    QTemporaryDir dir;
    const QString folder = dir.path() + "/src";
    QVERIFY(QDir().mkpath(folder));
    const Descriptor held(openFolder(folder));
    const auto write = [&](const QString& name) {
        FileTransaction writes;
        const QString dest = folder + "/" + name;
        Descriptor staged(heldTwice ? writes.stageFileAt(held.get(), dest) : writes.stageFile(dest));
        const bool ok = staged.isOpen() && writeAll(staged.get(), "x", 1) && staged.close() && writes.install(dest);
        writes.commit();
        return ok;
    };
    if (heldTwice)
        QVERIFY(write("c.lua"));
    for (const QString& entry : left) {
        const int eq = entry.indexOf('=');
        const QString path = entry.left(eq < 0 ? entry.size() : eq);
        if (path.startsWith("hard:")) {
            QCOMPARE(::link(QFile::encodeName(folder + "/" + entry.mid(eq + 1)).constData(),
                            QFile::encodeName(folder + "/" + path.mid(5)).constData()),
                     0);
        } else if (path.endsWith('/')) {
            QVERIFY(QDir().mkpath(folder + "/" + path));
        } else {
            QVERIFY(writeBytes(folder + "/" + path, entry.mid(eq + 1).toUtf8()));
        }
    }

    // The next write into the folder.
    QVERIFY(write("b.lua"));
    QCOMPARE(readBytes(folder + "/a.lua"), after);
    QStringList expected = remaining;
    if (!after.isEmpty())
        expected << "a.lua";
    expected << "b.lua";
    expected.sort();
    QCOMPARE(everything(folder), expected);
}

// A write that is still going on is never swept, neither by another write
// into its folder nor by a start.
void tst_FileTransaction::aLiveWriteIsLeftAlone()
{
    QTemporaryDir dir;
    const QString dest = dir.path() + "/a.lua";
    QVERIFY(writeBytes(dest, "old"));
    FileTransaction live;
    QVERIFY(!stage(live, dest, "new").isEmpty());
    QVERIFY(live.install(dest));
    const QStringList during = everything(dir.path());

    FileTransaction::sweepFolder(dir.path());
    FileTransaction::sweepRecorded();
    {
        FileTransaction other;
        QVERIFY(!stage(other, dir.path() + "/b.lua", "b").isEmpty());
        QVERIFY(other.install(dir.path() + "/b.lua"));
        other.commit();
    }
    QCOMPARE(readBytes(dest), QByteArray("new"));
    QStringList expected = during;
    expected << "b.lua";
    expected.sort();
    QCOMPARE(everything(dir.path()), expected);

    QVERIFY(live.rollBack());
    QCOMPARE(readBytes(dest), QByteArray("old"));
    QCOMPARE(everything(dir.path()), (QStringList{"a.lua", "b.lua"}));
}

// A process killed after it replaced a file, before its write was done: the
// next start puts the old content back and clears the staging folder.
void tst_FileTransaction::aStoppedWriteIsPutRightAtTheNextStart()
{
    QTemporaryDir dir;
    const QString dest = dir.path() + "/" + QString(79, QChar(0x4E2D));
    QVERIFY(writeBytes(dest, "old"));
    QProcess child;
    child.setProcessEnvironment(TestEnv::childEnvironment(TestEnv::home()));
    child.start(QStringLiteral(STAGINGCHILD_PATH), {dir.path()});
    QVERIFY(child.waitForFinished(30000 * TestEnv::kWaitScale));
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    QVERIFY2(child.readAllStandardOutput().contains("INSTALLED"), child.readAllStandardError().constData());
    QCOMPARE(readBytes(dest), QByteArray("new"));
    QCOMPARE(everything(recordFolder()).size(), 1);

    FileTransaction::sweepRecorded();
    QCOMPARE(readBytes(dest), QByteArray("old"));
    QCOMPARE(everything(dir.path()), QStringList{QFileInfo(dest).fileName()});
    QCOMPARE(everything(recordFolder()), QStringList());
}

// Every writer gives a file it makes what the umask leaves of rw-rw-rw-
// (a copy: of its source's permissions); a file that takes another's place
// keeps that one's permissions.
void tst_FileTransaction::newFilesTakeWhatTheUmaskLeaves_data()
{
    QTest::addColumn<QString>("road");
    QTest::addColumn<int>("mask");
    for (const char* road : {"import", "import over a file", "move", "official library", "user library",
                             "restore", "package"}) {
        QTest::newRow(qPrintable(QString("%1, umask 022").arg(road))) << road << 022;
        QTest::newRow(qPrintable(QString("%1, umask 027").arg(road))) << road << 027;
    }
}

void tst_FileTransaction::newFilesTakeWhatTheUmaskLeaves()
{
    QFETCH(QString, road);
    QFETCH(int, mask);
    QTemporaryDir dir;
    // Sources and an existing file as others would leave them, whatever the
    // umask of this run.
    auto make = [](const QString& path, const QByteArray& bytes, mode_t mode) {
        return writeBytes(path, bytes) && ::chmod(QFile::encodeName(path).constData(), mode) == 0;
    };
    QVERIFY(make(dir.path() + "/outside/a.lua", "a = 1\n", 0666));
    QVERIFY(make(dir.path() + "/outside/icon.png", "png", 0666));
    const QString folder = dir.path() + "/work/P";
    QVERIFY(QDir().mkpath(folder));
    ManageProject project;
    project.createMyProject(folder + "/P.qmrproj", false);
    const QString src = folder + "/qmr/src";

    const Umask umaskOfTheRow{mode_t(mask)};
    const mode_t fresh = 0666 & ~mode_t(mask);
    QString made;
    mode_t expected = fresh;
    if (road == "import") {
        QCOMPARE(importFile(dir.path() + "/outside/icon.png", src + "/icon.png", folder), QString());
        made = src + "/icon.png";
    } else if (road == "import over a file") {
        QVERIFY(make(src + "/a.lua", "old", 0600));
        QCOMPARE(importFile(dir.path() + "/outside/a.lua", src + "/a.lua", folder), QString());
        made = src + "/a.lua";
        expected = 0600;
    } else if (road == "move") {
        QCOMPARE(moveDirectoryContents(dir.path() + "/outside", dir.path() + "/moved"), QString());
        made = dir.path() + "/moved/icon.png";
        QCOMPARE(modeOf(dir.path() + "/moved/a.lua"), fresh);
    } else if (road == "official library") {
        QCOMPARE(project.InsertLibs({"lpeg"}, {}), QString());
        made = src + "/lpeg/re.lua";
    } else if (road == "user library") {
        QCOMPARE(project.InsertLibs({}, {dir.path() + "/outside"}), QString());
        made = src + "/icon.png";
    } else if (road == "restore") {
        const QString backup = dir.path() + "/backup";
        QVERIFY(make(backup + "/P/qmr/src/lost.lua", "lost", 0600));
        RestoreRecord record("t", "P", "lost.lua", true);
        record.group = "src";
        QCOMPARE(restoreBackupCopy(dir.path() + "/work", backup, record), QString());
        made = src + "/lost.lua";
    } else if (road == "package") {
        QVERIFY(writeBytes(src + "/main.lua", "print(1)\n"));
        made = dir.path() + "/P.qmr";
        QCOMPARE(project.zipProject(made, false), QString());
    }
    QCOMPARE(QString::number(modeOf(made), 8), QString::number(expected, 8));
}

// A write that went on into another folder and is then taken back undoes
// what it made in the first folder only there: when that folder was swapped
// for a link meanwhile, what the link leads to keeps its files and folders
// of the same names, and the taking back says it is not whole.
void tst_FileTransaction::undoingFollowsNoLaterLink_data()
{
    QTest::addColumn<QString>("made");  // in the first folder: a file or a folder
    QTest::newRow("a new file") << "file";
    QTest::newRow("a new folder") << "folder";
}

void tst_FileTransaction::undoingFollowsNoLaterLink()
{
    QFETCH(QString, made);
    QTemporaryDir dir;
    const QString first = dir.path() + "/first";
    const QString outside = dir.path() + "/outside";
    QVERIFY(QDir().mkpath(first));
    QVERIFY(writeBytes(outside + "/a.lua", "the user's own"));
    QVERIFY(QDir().mkpath(outside + "/sub"));

    FileTransaction writes;
    if (made == "file") {
        QVERIFY(!stage(writes, first + "/a.lua", "new").isEmpty());
        QVERIFY(writes.install(first + "/a.lua"));
    } else {
        QVERIFY(writes.makeFolders(first + "/sub"));
    }
    QVERIFY(writes.makeFolders(dir.path() + "/second"));
    QVERIFY(!stage(writes, dir.path() + "/second/b.lua", "b").isEmpty());
    QVERIFY(writes.install(dir.path() + "/second/b.lua"));

    QVERIFY(QDir().rename(first, dir.path() + "/aside"));
    QVERIFY(QFile::link(outside, first));
    const bool whole = writes.rollBack();

    QCOMPARE(readBytes(outside + "/a.lua"), QByteArray("the user's own"));
    QVERIFY(QFileInfo(outside + "/sub").isDir());
    QVERIFY(!QFileInfo::exists(dir.path() + "/second"));
    QVERIFY(!whole);
}

// A path whose ".." follows a folder link names what the system finds
// there: the folder above the link's target, not the folder that holds the
// link.  Files and folders go there, and taking them back takes them from
// there.
void tst_FileTransaction::aDotDotGoesWhereTheSystemGoes_data()
{
    QTest::addColumn<QString>("step");
    QTest::addColumn<bool>("commit");
    for (const char* step : {"install", "replace", "folders"}) {
        QTest::addRow("%s", step) << step << true;
        QTest::addRow("%s, taken back", step) << step << false;
    }
}

void tst_FileTransaction::aDotDotGoesWhereTheSystemGoes()
{
    QFETCH(QString, step);
    QFETCH(bool, commit);
    QTemporaryDir dir;
    QVERIFY(QDir().mkpath(dir.path() + "/opt/shared/lualib"));
    QVERIFY(QDir().mkpath(dir.path() + "/proj"));
    QVERIFY(QFile::link(dir.path() + "/opt/shared/lualib", dir.path() + "/proj/lib"));
    const QString through = dir.path() + "/proj/lib/../";
    const QString there = dir.path() + "/opt/shared/";
    const QStringList before = everything(dir.path());
    {
        FileTransaction writes;
        if (step == "folders") {
            QVERIFY(writes.makeFolders(through + "made/sub"));
            QVERIFY(QFileInfo(there + "made/sub").isDir());
        } else {
            QVERIFY(!stage(writes, through + "x.lua", "new").isEmpty());
            QVERIFY(step == "install" ? writes.install(through + "x.lua") : writes.replace(through + "x.lua"));
            QCOMPARE(readBytes(there + "x.lua"), QByteArray("new"));
        }
        if (commit)
            writes.commit();
        else
            QVERIFY(writes.rollBack());  // which leaves a replacement: it is for good
    }
    QStringList after = before;
    if (commit || step == "replace")
        after << (step == "folders" ? QStringList{"opt/shared/made/", "opt/shared/made/sub/"} : QStringList{"opt/shared/x.lua"});
    after.sort();
    QCOMPARE(everything(dir.path()), after);
}

// Where a write cannot undo itself or put old content back, what it kept
// and where stays in the log, at a level the log writes: the user finds
// the old content from there.  (The content itself stays where it is.)
void tst_FileTransaction::whatIsKeptIsLogged_data()
{
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("logged");  // %1: the folder written
    QTest::newRow("taken back, something else in the old file's place")
        << "taken back" << "the old content of %1/a.lua could not be put back, it is kept in %1/.tavrin-stage-";
    QTest::newRow("taken back, the folder swapped for a link meanwhile")
        << "swapped" << "%1/a.lua is not undone: its folder is no longer the folder written";
    QTest::newRow("left by a stopped write, something else in the old file's place")
        << "old" << "the old content of %1/a.lua could not be put back, it is kept in %1/.tavrin-stage-AbCd1234/old";
    QTest::newRow("left by a stopped write that wrote into the file, a folder in its place")
        << "over"
        << "the old content of %1/a.lua could not be written back, it is kept in %1/.tavrin-stage-AbCd1234/over";
}

void tst_FileTransaction::whatIsKeptIsLogged()
{
    QFETCH(QString, failure);
    QFETCH(QString, logged);
    QTemporaryDir dir;
    const QString base = QFileInfo(dir.path()).canonicalFilePath();
    const QString folder = base + "/src";
    const QString dest = folder + "/a.lua";
    QVERIFY(QDir().mkpath(folder));
    const LogCapture log;
    if (failure == "taken back") {
        QVERIFY(writeBytes(dest, "old"));
        FileTransaction writes;
        QVERIFY(!stage(writes, dest, "new").isEmpty());
        QVERIFY(writes.install(dest));
        QVERIFY(QFile::remove(dest));
        QVERIFY(writeBytes(dest + "/x", "in the way"));
        QVERIFY(!writes.rollBack());
    } else if (failure == "swapped") {
        FileTransaction writes;
        QVERIFY(!stage(writes, dest, "new").isEmpty());
        QVERIFY(writes.install(dest));
        QVERIFY(writes.makeFolders(base + "/second"));
        QVERIFY(!stage(writes, base + "/second/b.lua", "b").isEmpty());
        QVERIFY(writes.install(base + "/second/b.lua"));
        QVERIFY(QDir().rename(folder, base + "/aside"));
        QVERIFY(QDir().mkpath(base + "/outside"));
        QVERIFY(QFile::link(base + "/outside", folder));
        QVERIFY(!writes.rollBack());
    } else {
        // What a write stopped in the middle left, and a folder where its
        // file was.
        const QString staging = folder + "/.tavrin-stage-AbCd1234";
        QVERIFY(writeBytes(staging + "/tavrin-staging", QByteArray()));
        QVERIFY(QDir().mkpath(staging + "/new"));
        QVERIFY(QDir().mkpath(staging + "/old"));
        QVERIFY(writeBytes(staging + "/" + failure + "/a.lua", "old"));
        QVERIFY(writeBytes(dest + "/x", "in the way"));
        FileTransaction::sweepFolder(folder);
        QCOMPARE(readBytes(staging + "/" + failure + "/a.lua"), QByteArray("old"));
    }
    QVERIFY2(!log.linesWith("Critical", logged.arg(folder)).isEmpty(), qPrintable(log.lines().join('\n')));
}

TAVRIN_TEST_MAIN(tst_FileTransaction)
#include "tst_filetransaction.moc"
