// Something else under the name of a mark: every road that makes, finds or
// sweeps a mark (the tag rebuild, the package build, the staging folder of a
// write, the screenshot's part file, the preview folder, the restore's mark,
// and the records beside staging folders and backup copies) meets a named
// pipe, a link (to a pipe elsewhere) or a folder there.  Each returns by
// itself, with its work done or a message, leaves what it found as it was,
// and leaves nothing running on the thread pool, so that the program can
// quit.  A watch opens the pipe for writing when a road waits on it, so a
// hang fails the row instead of holding the test.

#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

#include "base/pooltask.h"
#include "device/linkrequests.h"
#include "device/managesocket.h"
#include "device/previewproject.h"
#include "projects/refreshctags.h"
#include "projects/backupmarks.h"
#include "projects/filetransaction.h"
#include "projects/manageproject.h"
#include "projects/restorerecord.h"
#include "common/seams.h"
#include "tests/common/pipewatch.h"
#include "tests/common/testmain.h"
#include "tests/device/standinfixture.h"

namespace {

const QByteArray kFolderContent("the user's own");

// Puts the thing at path: a named pipe, a link to the named pipe pipe
// elsewhere, or a folder holding a file.
bool place(const QString& thing, const QString& path, const QString& pipe)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (thing == "pipe")
        return makePipe(path);
    if (thing == "link")
        return QDir().mkpath(QFileInfo(pipe).absolutePath()) && makePipe(pipe) && QFile::link(pipe, path);
    return QDir().mkpath(path) && TestEnv::writeFile(path + "/keep.txt", kFolderContent);
}

// Whether the thing is still at path as it was placed.
bool stillThere(const QString& thing, const QString& path, const QString& pipe)
{
    struct stat info;
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    if (thing == "pipe")
        return S_ISFIFO(info.st_mode);
    if (thing == "link") {
        struct stat target;
        return S_ISLNK(info.st_mode) && QFileInfo(path).symLinkTarget() == pipe
               && ::lstat(QFile::encodeName(pipe).constData(), &target) == 0 && S_ISFIFO(target.st_mode);
    }
    return S_ISDIR(info.st_mode) && TestEnv::readAll(path + "/keep.txt") == kFolderContent;
}

// The path the link reports for a picture the stand-in sends: empty when it
// was not saved.
QString receiveScreenshot(const QByteArray& picture)
{
    auto host = StandIn::start(StandIn::options());
    ManageSocket link(nullptr);
    QSignalSpy shots(&link, &ManageSocket::getCatchScreen);
    if (!link.connectHost(host->address(), host->tcpPort(), false)
        || !StandIn::waitFor([&host] { return host->count(LinkRequests::DeviceInfoReq) >= 1; }))
        return QStringLiteral("no connection");
    // Asked for, and answered by the test's picture rather than the
    // stand-in's own.
    host->call([](PhoneStandIn* s) { s->setMisbehaviour(PhoneStandIn::Misbehaviour::Silence); });
    link.catchScreen(0);
    if (!StandIn::waitFor([&host] { return host->count(LinkRequests::CatchScreenReq) >= 1; }))
        return QStringLiteral("no request");
    host->call([picture](PhoneStandIn* s) { s->sendScreenshot(picture, 16); });
    if (!StandIn::waitFor([&shots] { return shots.count() >= 1; }, 20000))
        return QStringLiteral("no report");
    return shots.at(0).at(0).toString();
}

RestoreRecord mainScript()
{
    RestoreRecord record(QStringLiteral("t"), QStringLiteral("Demo"), QStringLiteral("main.lua"), true);
    record.group = QStringLiteral("src");
    return record;
}

} // namespace

class tst_Marks : public QObject
{
    Q_OBJECT

private slots:
    void cleanup()
    {
        ManageSocket::setScreenshotPath(QString());
        Seams::reset();
        // The records of staging folders live in the one data folder.
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/staging").removeRecursively();
    }

    void somethingElseAtTheMark_data()
    {
        QTest::addColumn<QString>("mark");
        QTest::addColumn<QString>("thing");
        for (const char* mark : {"tag rebuild", "package build", "staging folder", "screenshot part", "preview",
                                 "restore", "staging record", "backup marks record"}) {
            for (const char* thing : {"pipe", "link", "folder"})
                QTest::newRow(qPrintable(QStringLiteral("%1: a %2").arg(mark, thing))) << mark << thing;
        }
    }

    void somethingElseAtTheMark()
    {
        QFETCH(QString, mark);
        QFETCH(QString, thing);
        QTemporaryDir dir;
        const QString work = dir.filePath("work");
        const QString folder = work + "/Demo";
        const QString backup = dir.filePath("backup");
        const QString pipe = dir.filePath("elsewhere/pipe");
        QDir().mkpath(folder);
        ManageProject project;
        project.createMyProject(folder + "/Demo.qmrproj", false);
        QVERIFY(TestEnv::writeFile(folder + "/qmr/src/main.lua", "function shown() end\n"));
        QVERIFY(TestEnv::writeFile(backup + "/Demo/qmr/src/main.lua", "function restored() end\n"));

        QString at;  // where the thing goes
        if (mark == "tag rebuild")
            at = project.getProjectCtagsPath() + ".1-1.building.lock";
        else if (mark == "package build")
            at = folder + "/studio_temp_directory-AAAAAAAA.lock";
        else if (mark == "staging folder")
            at = folder + "/qmr/src/.tavrin-stage-AAAAAAAA/tavrin-staging";
        else if (mark == "screenshot part")
            at = dir.filePath("shots/.screenshot-AAAAAAAA.part");
        else if (mark == "preview")
            at = work + "/tempProject/tavrin-preview.mark";
        else if (mark == "restore")
            at = backup + "/orderly-end";
        else if (mark == "staging record")
            at = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/staging/AAAAAAAAAAAAAAAA";
        else
            at = backup + "/Demo/qmr/src/.main.lua.marks";
        QVERIFY(place(thing, at, pipe));
        if (mark == "staging folder")
            QVERIFY(TestEnv::writeFile(QFileInfo(at).absolutePath() + "/new/main.lua", "staged"));
        if (mark == "preview")
            QVERIFY(TestEnv::writeFile(work + "/tempProject/keep.lua", kFolderContent));

        PipeWatch watch(thing == "folder" ? dir.filePath("no pipe") : thing == "pipe" ? at : pipe);
        QString outcome;  // what the road said
        bool done = false;  // and whether its work is done
        if (mark == "tag rebuild") {
            RefreshCtagsFilee(&project);  // on the pool, as a save starts it
            QVERIFY(QThreadPool::globalInstance()->waitForDone(60000 * TestEnv::kWaitScale));
            done = TestEnv::readAll(project.getProjectCtagsPath()).contains("shown");
        } else if (mark == "package build") {
            // On the pool, as an export runs it.
            const QString out = dir.filePath("out.qmr");
            ManageProject* built = &project;
            PoolTask<QString>::start([built, out] { return built->zipProject(out, false); });
            QVERIFY(QThreadPool::globalInstance()->waitForDone(60000 * TestEnv::kWaitScale));
            done = TestEnv::readAll(out).startsWith(QByteArray("qmr\0" "000\0", 8));
        } else if (mark == "staging folder" || mark == "restore") {
            done = restoreBackupCopy(work, backup, mainScript()).isEmpty()
                   && TestEnv::readAll(folder + "/qmr/src/main.lua") == "function restored() end\n";
            if (mark == "restore") {
                // No sign of an orderly end, and none written through it.
                done = done && !leftByOrderlyEnd(backup);
                markOrderlyEnd(backup);
            }
        } else if (mark == "screenshot part") {
            ManageSocket::setScreenshotPath(dir.filePath("shots"));
            const QByteArray picture = StandIn::png(200);
            const QString path = receiveScreenshot(picture);
            done = TestEnv::readAll(path) == picture;
            outcome = path;
        } else if (mark == "preview") {
            outcome = PreviewProject(work).makeFolder();
            done = outcome.contains("is left alone");
        } else if (mark == "staging record") {
            FileTransaction::sweepRecorded();
            done = true;
        } else {
            BackupMarks marks;
            done = !readBackupMarks(backup + "/Demo/qmr/src/main.lua", folder + "/qmr/src/main.lua", marks);
        }
        QVERIFY2(watch.finish(), "the road waited on the pipe");
        QVERIFY2(done, qPrintable(outcome));
        QVERIFY2(stillThere(thing, at, pipe), "what stood at the mark was changed");
        if (mark == "staging folder")
            QCOMPARE(TestEnv::readAll(QFileInfo(at).absolutePath() + "/new/main.lua"), QByteArray("staged"));
        if (mark == "preview")
            QCOMPARE(TestEnv::readAll(work + "/tempProject/keep.lua"), kFolderContent);
        // Nothing of it is left on the pool: the program can quit.
        QVERIFY(QThreadPool::globalInstance()->waitForDone(10000 * TestEnv::kWaitScale));
    }
};

TAVRIN_TEST_MAIN(tst_Marks)
#include "tst_marks.moc"
