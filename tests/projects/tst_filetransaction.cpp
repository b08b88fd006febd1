// Writes that stage their files: names of any length, what a stopped write
// leaves behind and how the next write or the next start puts it right.

#include <QDirIterator>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

#include "projects/filetransaction.h"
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

QString recordFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/staging";
}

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
        const QString staged = writes.stagingPath(dest);
        QVERIFY(!staged.isEmpty());
        QCOMPARE(QFileInfo(staged).fileName(), name);
        QVERIFY(writeBytes(staged, "new"));
        QVERIFY(writes.install(staged, dest));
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
// write into that folder makes of it.  A spec "path=content" makes a file
// ("path/" a folder); "hard:path=target" a second name of target.
void tst_FileTransaction::leftoversAreSwept_data()
{
    QTest::addColumn<QStringList>("left");
    QTest::addColumn<QByteArray>("after");      // a.lua afterwards; empty: missing
    QTest::addColumn<QStringList>("remaining"); // everything left besides a.lua

    const QString stage = ".tavrin-stage-AbCd1234/";
    const QString mark = stage + "tavrin-staging=";
    QTest::newRow("staged, not placed")
        << QStringList{"a.lua=old", mark, stage + "new/a.lua=new", stage + "old/"} << QByteArray("old")
        << QStringList();
    QTest::newRow("replaced, not finished")
        << QStringList{"a.lua=new", mark, stage + "new/", stage + "old/a.lua=old"} << QByteArray("old")
        << QStringList();
    QTest::newRow("old put aside, new not in place yet")
        << QStringList{mark, stage + "new/a.lua=new", stage + "old/a.lua=old"} << QByteArray("old")
        << QStringList();
    QTest::newRow("old kept by a second name, new not in place yet")
        << QStringList{"a.lua=old", mark, stage + "new/a.lua=new", stage + "old/", "hard:" + stage + "old/a.lua=a.lua"}
        << QByteArray("old") << QStringList();
    QTest::newRow("finished, old not dropped yet")
        << QStringList{"a.lua=new", mark, stage + "committed=", stage + "new/", stage + "old/a.lua=old"}
        << QByteArray("new") << QStringList();
    QTest::newRow("a folder of that name without our mark")
        << QStringList{"a.lua=mine", stage + "old/a.lua=theirs"} << QByteArray("mine")
        << QStringList{stage, stage + "old/", stage + "old/a.lua"};
    QTest::newRow("an earlier version's staged copy")
        << QStringList{"a.lua=old", ".a.lua.tavrin-new-abcdEFGH=new"} << QByteArray("old") << QStringList();
    QTest::newRow("an earlier version's kept file, the file missing")
        << QStringList{".a.lua.tavrin-old-abcdEFGH=old"} << QByteArray("old") << QStringList();
    QTest::newRow("an earlier version's kept file, the file replaced")
        << QStringList{"a.lua=new", ".a.lua.tavrin-old-abcdEFGH=old"} << QByteArray("old") << QStringList();
    QTest::newRow("an earlier version's whole copy, the file removed")
        << QStringList{"a.lua.tavrin-load=new"} << QByteArray("new") << QStringList();
    QTest::newRow("an earlier version's whole copy, the file there")
        << QStringList{"a.lua=old", "a.lua.tavrin-load=new"} << QByteArray("old")
        << QStringList{"a.lua.tavrin-load"};
}

void tst_FileTransaction::leftoversAreSwept()
{
    QFETCH(QStringList, left);
    QFETCH(QByteArray, after);
    QFETCH(QStringList, remaining);
    QTemporaryDir dir;
    const QString folder = dir.path() + "/src";
    QVERIFY(QDir().mkpath(folder));
    for (const QString& spec : left) {
        const int eq = spec.indexOf('=');
        const QString path = spec.left(eq < 0 ? spec.size() : eq);
        if (path.startsWith("hard:")) {
            QCOMPARE(::link(QFile::encodeName(folder + "/" + spec.mid(eq + 1)).constData(),
                            QFile::encodeName(folder + "/" + path.mid(5)).constData()),
                     0);
        } else if (path.endsWith('/')) {
            QVERIFY(QDir().mkpath(folder + "/" + path));
        } else {
            QVERIFY(writeBytes(folder + "/" + path, spec.mid(eq + 1).toUtf8()));
        }
    }

    // The next write into the folder.
    {
        FileTransaction writes;
        const QString staged = writes.stagingPath(folder + "/b.lua");
        QVERIFY(!staged.isEmpty());
        QVERIFY(writeBytes(staged, "b"));
        QVERIFY(writes.install(staged, folder + "/b.lua"));
        writes.commit();
    }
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
    const QString staged = live.stagingPath(dest);
    QVERIFY(writeBytes(staged, "new"));
    QVERIFY(live.install(staged, dest));
    const QStringList during = everything(dir.path());

    FileTransaction::sweepFolder(dir.path());
    FileTransaction::sweepRecorded();
    {
        FileTransaction other;
        const QString second = other.stagingPath(dir.path() + "/b.lua");
        QVERIFY(writeBytes(second, "b"));
        QVERIFY(other.install(second, dir.path() + "/b.lua"));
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

TAVRIN_TEST_MAIN(tst_FileTransaction)
#include "tst_filetransaction.moc"
