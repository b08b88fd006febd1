// The backup worker on its own thread, with a fake window: the start-up
// report (blocking: the worker waits until the window has handled it), the
// folder made afterwards, and the periodic copies: the buffers taken in the
// GUI thread, written in the worker's.  The writing of copies: copies given
// up while they were written, and a stop in the middle of one.

#include <QScopeGuard>
#include <QtTest>
#include <atomic>
#include <memory>

#include "common/storefiles.h"
#include "projects/backupaction.h"
#include "projects/backupcopies.h"
#include "projects/restorerecord.h"
#include "tests/common/bytesread.h"
#include "common/seams.h"
#include "tests/common/rowlanguage.h"
#include "tests/common/testmain.h"
#include "tests/common/storerefusals.h"
#include "tests/projects/projectfixture.h"

namespace {

// The backup interval of these tests.
constexpr int kBackupMs = 20;

class FakeWindow : public QObject, public BackupWindow
{
public:
    BackupBatch takeBackupCopies(QString folder) override
    {
        folders << folder;
        inGuiThread = inGuiThread && QThread::currentThread() == qApp->thread();
        BackupBatch batch;
        batch.folder = folder;
        batch.codec = "UTF-8";
        batch.copies = copies;
        copies.clear();
        return batch;
    }
    QStringList folders;
    bool inGuiThread = true;
    // Handed over at the next take.
    QList<BackupCopy> copies;
};

BackupCopy copyOf(const QString& path, const QByteArray& text, bool utf8 = true)
{
    BackupCopy copy;
    copy.copy = path;
    copy.text = text;
    copy.utf8 = utf8;
    return copy;
}

} // namespace

class tst_Backup : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void startWithoutBackups();
    void startAfterAbnormalEnd();
    void stopsWhileWaiting();
    void copiesWrittenInTheWorkersThread();
    void givenUpCopies_data();
    void givenUpCopies();
    void stopInTheMiddleOfACopy();
    void copiesNotWritten_data();
    void copiesNotWritten();
    void linkInTheBackupTree_data();
    void linkInTheBackupTree();

private:
    void start();

    FakeWindow m_window;
    BackupAction* m_worker = nullptr;
    MenuActionThread* m_thread = nullptr;
    QList<QList<RestoreRecord>> m_reports;
    QStringList m_reportFolders;
    bool m_folderExistedDuringReport = false;
    std::function<void()> m_onReport;
    // Set in the worker's thread as it sends the report, before it waits.
    std::atomic<bool> m_reportSent{false};
};

void tst_Backup::init()
{
    Seams::setInterval(QStringLiteral("backup"), kBackupMs);
    QDir(BackupAction::defaultBackupPath()).removeRecursively();
    m_window.folders.clear();
    m_reports.clear();
    m_reportFolders.clear();
    m_onReport = nullptr;
    m_reportSent = false;
    m_worker = new BackupAction;
    m_thread = new MenuActionThread;
    connect(m_thread, &QThread::started, m_worker, &BackupAction::DoAction);
    connect(m_thread, &QThread::finished, m_worker, &BackupAction::OnFinish);
    // Connected first: runs before the worker waits on the report below.
    connect(m_worker, &BackupAction::RestoreTheBackup, this, [this] { m_reportSent = true; },
            Qt::DirectConnection);
    connect(m_worker, &BackupAction::RestoreTheBackup, this,
            [this] {
                const BackupStartReport report = m_worker->takeStartReport();
                m_reports << report.records;
                m_reportFolders << report.folder;
                m_folderExistedDuringReport = QFileInfo::exists(BackupAction::defaultBackupPath());
                if (m_onReport)
                    m_onReport();
            },
            Qt::BlockingQueuedConnection);
}

void tst_Backup::cleanup()
{
    QVERIFY(ActionThread::stop(m_thread, m_worker, 30000));
    delete m_worker;
    delete m_thread;
    Seams::clearIntervals();
}

void tst_Backup::start()
{
    m_worker->mainWindow = &m_window;
    ActionThread::start(m_thread, m_worker);
}

void tst_Backup::startWithoutBackups()
{
    const QString folder = BackupAction::defaultBackupPath();
    QCOMPARE(folder, TestEnv::documents() + "/qmrBackup");
    start();
    QTRY_COMPARE(m_reports.size(), 1);
    QVERIFY(m_reports.first().isEmpty());
    QCOMPARE(m_reportFolders.first(), QString());
    QVERIFY(!m_folderExistedDuringReport);
    // Afterwards the folder exists and the window is asked, in its own
    // thread, to fill it.
    QTRY_VERIFY(QFileInfo(folder).isDir());
    QTRY_VERIFY(m_window.folders.size() >= 2);
    QCOMPARE(m_window.folders.first(), folder);
    QVERIFY(m_window.inGuiThread);
    QCOMPARE(m_worker->backupPath, folder);
}

void tst_Backup::startAfterAbnormalEnd()
{
    const QString folder = BackupAction::defaultBackupPath();
    QVERIFY(Fixture::writeBytes(folder + "/Demo/qmr/src/main.lua", "unsaved"));
    QVERIFY(Fixture::writeBytes(folder + "/Demo/qmr/ui/page.json", "{}"));
    QVERIFY(Fixture::writeBytes(folder + "/Demo/qmr/ui/blank.json", ""));
    // The window deletes the folder while handling the report; the worker
    // makes it again only after that, and copies nothing before.  While the
    // report waits the worker cannot copy anyway, so what shows that no
    // copy timer was running before is the interval: until the report it
    // is so long that no copy could come within the test, and the window
    // shortens it as it handles the report.  Only a timer started after
    // that copies at all.
    Seams::setInterval(QStringLiteral("backup"), 24 * 3600 * 1000);
    int copiesDuringReport = -1;
    m_onReport = [&] {
        copiesDuringReport = m_window.folders.size();
        QDir(folder).removeRecursively();
        Seams::setInterval(QStringLiteral("backup"), kBackupMs);
    };
    start();
    QTRY_COMPARE(m_reports.size(), 1);
    QCOMPARE(m_reportFolders.first(), folder);
    QStringList files;
    for (const RestoreRecord& r : m_reports.first())
        files << r.group + "/" + r.filePath;
    QCOMPARE(files, (QStringList{"src/main.lua", "ui/page.json"}));
    QCOMPARE(copiesDuringReport, 0);
    QTRY_VERIFY(QFileInfo(folder).isDir());
    QVERIFY(QDir(folder).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
    QTRY_VERIFY(!m_window.folders.isEmpty());
}

void tst_Backup::stopsWhileWaiting()
{
    // A stop that arrives while the worker waits for the report ends it: the
    // stopping thread still serves the report.
    bool stopAskedBeforeReport = false;
    m_onReport = [&] { stopAskedBeforeReport = m_worker->stopRequested(); };
    start();
    // This thread serves no event until the stop: the report waits for it.
    QDeadlineTimer bound(30000 * TestEnv::kWaitScale);
    while (!m_reportSent && !bound.hasExpired())
        QThread::msleep(1);
    QVERIFY(m_reportSent);
    QVERIFY(ActionThread::stop(m_thread, m_worker, 30000));
    QCOMPARE(m_reports.size(), 1);
    QVERIFY(stopAskedBeforeReport);
    // The worker's thread has ended, and with it every copy it could ask
    // for; one kept going elsewhere would fire before a timer of twice the
    // interval started now.
    QVERIFY(m_thread->isFinished());
    QTimer later;
    later.setSingleShot(true);
    QSignalSpy laterFired(&later, &QTimer::timeout);
    later.start(2 * kBackupMs);
    QTRY_COMPARE(laterFired.count(), 1);
    QCOMPARE(m_window.folders.size(), 0);
}

void tst_Backup::copiesWrittenInTheWorkersThread()
{
    // The window's thread hands the bytes over; the worker's converts and
    // writes them.  This thread writes nothing of a 16 MB copy.
    const QString folder = BackupAction::defaultBackupPath();
    Seams::setInterval(QStringLiteral("backup"), 60000);
    start();
    QTRY_VERIFY(QFileInfo(folder).isDir());
    const QByteArray big = QByteArray("print(1)\r\n").repeated((16 << 20) / 10);
    // The window hands over bytes of its own, as the editor's copy is.
    m_window.copies = {copyOf(folder + "/Demo/qmr/src/big.lua", QByteArray(big.constData(), big.size())),
                       copyOf(folder + "/Demo/qmr/src/latin.lua", "caf\xe9\r\n", false)};
    const qint64 before = threadBytesWritten();
    QMetaObject::invokeMethod(m_worker, "backupTimeout", Qt::QueuedConnection);
    QByteArray expected = big;
    expected.replace("\r", "");
    QTRY_COMPARE(QFileInfo(folder + "/Demo/qmr/src/latin.lua").size(), qint64(6));
    QCOMPARE(Fixture::readBytes(folder + "/Demo/qmr/src/big.lua"), expected);
    QCOMPARE(Fixture::readBytes(folder + "/Demo/qmr/src/latin.lua"), QByteArray("caf\xc3\xa9\n"));
    if (before >= 0)
        QVERIFY2(threadBytesWritten() - before < big.size() / 10, qPrintable(QString::number(threadBytesWritten() - before)));
    QVERIFY(m_window.inGuiThread);
}

void tst_Backup::givenUpCopies_data()
{
    // A path given up (its file saved, its folder deleted, ...) as the window
    // does it: voided in the ledger, its copies removed.
    QTest::addColumn<QString>("voided");  // relative to the backup folder
    QTest::addColumn<QString>("when");
    QTest::addColumn<QStringList>("left");
    const QString a = QStringLiteral("Demo/qmr/src/a.lua");
    const QString b = QStringLiteral("Demo/qmr/src/sub/b.lua");
    QTest::newRow("nothing given up") << QString() << "while writing" << QStringList{a, b};
    QTest::newRow("a file saved before the buffers were taken") << a << "before taking" << QStringList{a, b};
    QTest::newRow("a file saved before its copy is written") << a << "before writing" << QStringList{b};
    QTest::newRow("a file saved while its copy is written") << a << "while writing" << QStringList{b};
    QTest::newRow("its folder deleted meanwhile") << "Demo/qmr/src/sub" << "while writing" << QStringList{a};
    QTest::newRow("the project deleted meanwhile") << "Demo" << "while writing" << QStringList();
    QTest::newRow("a folder whose name only begins alike") << "Demo/qmr/src/su" << "while writing" << QStringList{a, b};
}

void tst_Backup::givenUpCopies()
{
    QFETCH(QString, voided);
    QFETCH(QString, when);
    QFETCH(QStringList, left);
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("backup"));
    BackupBatch batch;
    batch.folder = folder;
    batch.codec = "UTF-8";
    batch.ledger = std::make_shared<BackupLedger>();
    const auto giveUp = [&]() {
        if (voided.isEmpty())
            return;
        batch.ledger->voidCopies(folder + "/" + voided);
        removeBackupCopies(folder, folder + "/" + voided, QStringList());
    };
    // A copy from an earlier backup stands already.
    QVERIFY(Fixture::writeBytes(folder + "/Demo/qmr/src/a.lua", "older"));
    if (when == QLatin1String("before taking"))
        giveUp();
    batch.mark = batch.ledger->snapshot();
    for (const QString& file : {QStringLiteral("Demo/qmr/src/a.lua"), QStringLiteral("Demo/qmr/src/sub/b.lua")}) {
        BackupCopy copy = copyOf(folder + "/" + file, "unsaved " + file.toUtf8());
        copy.keepsMarks = true;
        copy.bookmarks = {BookMark(QStringLiteral("Demo"), "qmr/src/" + file, 0, QStringLiteral("unsaved"))};
        batch.copies << copy;
    }
    if (when == QLatin1String("before writing"))
        giveUp();
    // The writer looks for a stop before each copy and while it writes one:
    // the second look falls in the first copy's writing.
    int looks = 0;
    writeBackupCopies(batch, [&]() {
        if (++looks == 2 && when == QLatin1String("while writing"))
            giveUp();
        return false;
    });
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    files.sort();
    // Each copy left has its marks beside it, and nothing else is left.
    QStringList expected;
    for (const QString& file : left)
        expected << file << QFileInfo(file).path() + "/." + QFileInfo(file).fileName() + ".marks";
    expected.sort();
    QCOMPARE(files, expected);
    for (const QString& file : left)
        QCOMPARE(Fixture::readBytes(folder + "/" + file), "unsaved " + file.toUtf8());
}

void tst_Backup::stopInTheMiddleOfACopy()
{
    // A stop while a large copy is written leaves the copy before it as it
    // was, and no part of the new one.
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("backup"));
    const QString path = folder + "/Demo/qmr/src/big.lua";
    QVERIFY(Fixture::writeBytes(path, "older"));
    BackupBatch batch;
    batch.folder = folder;
    batch.codec = "UTF-8";
    batch.copies = {copyOf(path, QByteArray(20 << 20, 'x')), copyOf(folder + "/Demo/qmr/src/next.lua", "next")};
    int looks = 0;
    writeBackupCopies(batch, [&looks]() { return ++looks > 2; });
    QVERIFY(looks > 2);
    QCOMPARE(Fixture::readBytes(path), QByteArray("older"));
    QCOMPARE(QDir(folder + "/Demo/qmr/src").entryList(QDir::Files | QDir::Hidden), QStringList{"big.lua"});
}

// A copy that cannot be written (a folder where it belongs, a full disk) is
// said once, naming its document, so that nobody counts on a copy that is
// not there; the other copies are written all the same.  The next backup
// that fails the same way says nothing more; once the copy could be written
// again, a new failure is said again.
void tst_Backup::copiesNotWritten_data()
{
    QTest::addColumn<QString>("blocker");      // what keeps the first copy from being written
    QTest::addColumn<QString>("translation");  // empty: the source texts
    QTest::addColumn<QString>("said");         // what the user is told why
    QTest::newRow("a folder in place of a copy") << "folder" << "" << "a folder stands in its place";
    QTest::newRow("a full disk") << "full disk" << "" << "the disk is full";
    // The reason reads as part of the sentence: one full stop, the
    // sentence's own.
    QTest::newRow("a full disk, in English") << "full disk" << "tavrin_en.qm"
                                             << "could not be written (the disk is full). Its unsaved changes";
    QTest::newRow("a full disk, in Chinese") << "full disk" << "tavrin_cn.qm" << QString::fromUtf8("（磁盘已满）");
}

void tst_Backup::copiesNotWritten()
{
    QFETCH(QString, blocker);
    QFETCH(QString, translation);
    QFETCH(QString, said);
    const RowLanguage language(translation);
    QVERIFY(language.loaded());
    // In the row's language; the log says it as the window does.
    const QRegularExpression notWritten(QStringLiteral("/work/Demo/qmr/src/a\\.lua.*(could not be written|无法写入)"));
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("backup"));
    const QString blocked = folder + "/Demo/qmr/src/a.lua";
    const QString free = dir.filePath(QStringLiteral("other")) + "/Demo/qmr/src/b.lua";
    std::unique_ptr<SmallDisk> disk;
    if (blocker == "folder") {
        QVERIFY(QDir().mkpath(blocked + "/inside"));
    } else {
        disk = std::make_unique<SmallDisk>(folder);
        SMALLDISK_OR_SKIP(*disk);
        QVERIFY(disk->fill());
    }
    StoreRefusals refusals;
    // What earlier tests told before anyone listened is not this test's.
    refusals.clear();
    QTest::ignoreMessage(QtCriticalMsg, notWritten);
    const auto backup = [&](const QString& into) {
        BackupBatch batch;
        batch.folder = into;
        batch.codec = "UTF-8";
        BackupCopy copy = copyOf(blocked, "unsaved a");
        copy.document = QStringLiteral("/work/Demo/qmr/src/a.lua");
        copy.keepsMarks = true;
        batch.copies << copy;
        writeBackupCopies(batch);
    };
    backup(folder);
    // Another batch's copy, in a folder that has room.
    BackupBatch other;
    other.folder = dir.filePath(QStringLiteral("other"));
    other.codec = "UTF-8";
    other.copies << copyOf(free, "unsaved b");
    writeBackupCopies(other);
    QCOMPARE(Fixture::readBytes(free), QByteArray("unsaved b"));
    QCOMPARE(refusals.told().size(), 1);
    QVERIFY2(refusals.told().first().contains("/work/Demo/qmr/src/a.lua") && refusals.told().first().contains(said),
             qPrintable(refusals.told().first()));
    QVERIFY(!QFileInfo(blocked).isFile());

    // The next minute's backup: not said again.
    backup(folder);
    QCOMPARE(refusals.told().size(), 1);

    // Room again: the copy is written; a later failure is said again.
    if (disk)
        QVERIFY(QFile::remove(folder + "/filler"));
    else
        QVERIFY(QDir(blocked).removeRecursively());
    backup(folder);
    QCOMPARE(Fixture::readBytes(blocked), QByteArray("unsaved a"));
    QCOMPARE(refusals.told().size(), 1);
    QVERIFY(QFile::remove(blocked));
    QVERIFY(QDir().mkpath(blocked));
    QTest::ignoreMessage(QtCriticalMsg, notWritten);
    backup(folder);
    QCOMPARE(refusals.told().size(), 2);
}

// The backup folder is the boundary of everything the backup writes, moves
// and removes: a folder of the backup tree that becomes a link once it was
// checked (or is one) leads nowhere, whatever it points to.  The place it
// points to gets nothing and loses nothing.
void tst_Backup::linkInTheBackupTree_data()
{
    QTest::addColumn<QString>("road");     // write, move, move from, remove, clear
    QTest::addColumn<QString>("swapped");  // below the backup folder: the folder that becomes a link
    QTest::addColumn<QString>("target");   // below the backup folder: the copy written, moved or removed there
    const QString copy = QStringLiteral("Demo/qmr/src/a.lua");
    QTest::newRow("a copy, in its own folder") << "write" << "Demo/qmr/src" << copy;
    QTest::newRow("a copy, in a folder above it") << "write" << "Demo" << copy;
    QTest::newRow("a copy moved, into its new folder") << "move" << "Demo/qmr/ui" << "Demo/qmr/ui/b/a.lua";
    QTest::newRow("a copy moved, out of a link") << "move from" << "Demo/qmr/src" << copy;
    QTest::newRow("a copy removed, below a link") << "remove" << "Demo" << copy;
    QTest::newRow("the folder cleared, with a link inside") << "clear" << "Demo/qmr" << copy;
}

void tst_Backup::linkInTheBackupTree()
{
    QFETCH(QString, road);
    QFETCH(QString, swapped);
    QFETCH(QString, target);
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("backup"));
    const QString outside = dir.filePath(QStringLiteral("outside"));
    const QString copy = folder + "/Demo/qmr/src/a.lua";
    QVERIFY(Fixture::writeBytes(copy, "older copy"));
    // The place the link points to holds a file and a marks record where the
    // target would be found through the link.
    const QString below = target.mid(swapped.size() + 1);
    const QString belowFolder = QFileInfo(below).path();
    const QString marks =
        (belowFolder == "." ? QString() : belowFolder + "/") + "." + QFileInfo(below).fileName() + ".marks";
    QVERIFY(Fixture::writeBytes(outside + "/" + below, "the user's own"));
    QVERIFY(Fixture::writeBytes(outside + "/" + marks, "the user's own"));
    const auto linkIn = [&] {
        const QString place = folder + "/" + swapped;
        QDir().mkpath(place);
        return QDir().rename(place, dir.filePath(QStringLiteral("aside"))) && QFile::link(outside, place);
    };
    struct Restore {
        ~Restore() { Seams::reset(); }
    } restore;
    bool linked = false;
    Seams::afterFolderChecked = [&](const QString& checked) {
        const QString place = folder + "/" + swapped;
        const QString clean = QDir::cleanPath(checked);
        if (!linked && (clean == place || clean.startsWith(place + "/")))
            linked = linkIn();
    };

    if (road == "write") {
        BackupBatch batch;
        batch.folder = folder;
        batch.codec = "UTF-8";
        BackupCopy written = copyOf(copy, "unsaved text");
        written.keepsMarks = true;
        written.bookmarks = {BookMark(QStringLiteral("Demo"), QStringLiteral("qmr/src/a.lua"), 0, QStringLiteral("x"))};
        batch.copies << written;
        writeBackupCopies(batch);
    } else if (road == "move") {
        moveBackupCopyFile(folder, copy, folder + "/" + target);
    } else if (road == "move from") {
        linked = linkIn();
        QVERIFY(!moveBackupCopyFile(folder, copy, folder + "/Demo/qmr/ui/a.lua"));
    } else if (road == "remove") {
        linked = linkIn();
        removeBackupCopies(folder, copy, QStringList());
    } else {
        linked = linkIn();
        removeBackupCopies(folder, folder, QStringList());
        QVERIFY(!QFileInfo::exists(folder));
    }
    QVERIFY(linked);
    QStringList expected{below, marks};
    for (QString path = QFileInfo(below).path(); path != "."; path = QFileInfo(path).path())
        expected << path;
    expected.sort();
    QCOMPARE(TestEnv::entriesBelow(outside), expected);
    QCOMPARE(Fixture::readBytes(outside + "/" + below), QByteArray("the user's own"));
    QCOMPARE(Fixture::readBytes(outside + "/" + marks), QByteArray("the user's own"));
}

TAVRIN_TEST_MAIN_PRIVATE_MOUNTS(tst_Backup)
#include "tst_backup.moc"
