// The backup worker on its own thread, with a fake window: the start-up
// report (blocking: the worker waits until the window has handled it), the
// folder made afterwards, and the periodic copies made in the GUI thread.

#include <QtTest>
#include <atomic>

#include "projects/backupaction.h"
#include "shell/seams.h"
#include "tests/common/testmain.h"
#include "tests/projects/projectfixture.h"

namespace {

// The backup interval of these tests.
constexpr int kBackupMs = 20;

class FakeWindow : public QObject, public BackupWindow
{
public:
    void BackupModifiedFiles(QString folder) override
    {
        folders << folder;
        inGuiThread = inGuiThread && QThread::currentThread() == qApp->thread();
    }
    QStringList folders;
    bool inGuiThread = true;
};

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
            [this](QList<RestoreRecord> records, QString folder) {
                m_reports << records;
                m_reportFolders << folder;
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

TAVRIN_TEST_MAIN(tst_Backup)
#include "tst_backup.moc"
