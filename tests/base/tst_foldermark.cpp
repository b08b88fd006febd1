// Marks: what a look at a mark's name finds, what making one does where
// something is already, and what a sweep takes.  Nothing under a mark's name
// is opened in a way that waits or through a link, and only a mark nobody
// holds is ever removed.

#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "base/foldermark.h"
#include "base/folderwalk.h"
#include "tests/common/pipewatch.h"
#include "tests/common/testmain.h"
#include "tests/common/unprivileged.h"

namespace {

const QByteArray kText("tavrin test mark\n");

// Whether this run has NFS's lock rule (tests/common/nfslock.c preloaded):
// an exclusive lock needs a descriptor open for writing.
bool nfsLockRule()
{
    return qEnvironmentVariable("LD_PRELOAD").contains(QStringLiteral("nfslock"));
}

bool writeText(const QString& path, const QByteArray& text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

// Puts a thing named by kind at path; pipe is a named pipe elsewhere for
// links to lead to.  A holder keeps a "held" mark locked.
bool place(const QString& kind, const QString& path, const QString& pipe, Descriptor& holder)
{
    const QByteArray name = QFile::encodeName(path);
    if (kind == "free mark" || kind == "held mark" || kind == "mark without text" || kind == "other text"
        || kind == "read-only mark")
        return writeText(path, kind == "mark without text" ? QByteArray() : kind == "other text" ? "other\n" : kText)
               && (kind != "held mark"
                   || (holder.reset(::open(name.constData(), O_RDWR | O_CLOEXEC)), holder.isOpen()
                       && ::flock(holder.get(), LOCK_EX | LOCK_NB) == 0))
               && (kind != "read-only mark" || ::chmod(name.constData(), 0444) == 0);
    if (kind == "pipe")
        return makePipe(path);
    if (kind == "link to a pipe")
        return makePipe(pipe) && QFile::link(pipe, path);
    if (kind == "link to a mark")
        return writeText(pipe, kText) && QFile::link(pipe, path);
    if (kind == "dangling link")
        return QFile::link(pipe + ".gone", path);
    if (kind == "folder")
        return QDir().mkpath(path);
    if (kind == "socket") {
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        if (size_t(name.size()) >= sizeof address.sun_path)
            return false;
        std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
        holder.reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        return holder.isOpen() && ::bind(holder.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    return kind == "nothing";
}

} // namespace

class tst_FolderMark : public QObject
{
    Q_OBJECT

private slots:
    void findAndMake_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("found");
        QTest::addColumn<bool>("swept");
        using F = FolderMark::Found;
        QTest::newRow("nothing there") << "nothing" << int(F::Nothing) << false;
        QTest::newRow("a mark nobody holds") << "free mark" << int(F::Free) << true;
        QTest::newRow("a mark a process holds") << "held mark" << int(F::Held) << false;
        // Where a lock needs writing, one that cannot be locked may be held.
        QTest::newRow("a mark the user may not write")
            << "read-only mark" << int(nfsLockRule() ? F::Held : F::Free) << !nfsLockRule();
        QTest::newRow("a file without the mark's text") << "other text" << int(F::Foreign) << false;
        QTest::newRow("an empty file (no text yet)") << "mark without text" << int(F::Foreign) << false;
        QTest::newRow("a named pipe") << "pipe" << int(F::Foreign) << false;
        QTest::newRow("a link to a named pipe") << "link to a pipe" << int(F::Foreign) << false;
        QTest::newRow("a link to a mark") << "link to a mark" << int(F::Foreign) << false;
        QTest::newRow("a link that leads nowhere") << "dangling link" << int(F::Foreign) << false;
        QTest::newRow("a folder") << "folder" << int(F::Foreign) << false;
        QTest::newRow("a socket") << "socket" << int(F::Foreign) << false;
    }

    void findAndMake()
    {
        QFETCH(QString, kind);
        QFETCH(int, found);
        QFETCH(bool, swept);
        if (kind == "read-only mark")
            UNPRIVILEGED_ROW();
        QTemporaryDir dir;
        const QString folder = dir.filePath("marks");
        const QString pipe = dir.filePath("elsewhere");
        QVERIFY(QDir().mkpath(folder));
        const QString path = folder + "/work.lock";
        Descriptor holder;
        QVERIFY(place(kind, path, pipe, holder));
        const Descriptor fd(openFolder(folder));
        QVERIFY(fd.isOpen());
        PipeWatch watch(kind == "pipe" ? path : pipe);

        FolderMark mark;
        QCOMPARE(int(mark.find(fd.get(), "work.lock", kText)), found);
        QCOMPARE(mark.isHeld(), found == int(FolderMark::Found::Free));
        mark.release();

        // Making a mark there replaces, follows and opens nothing.
        FolderMark made;
        QCOMPARE(made.make(fd.get(), "work.lock", kText), kind == "nothing");
        if (kind != "nothing")
            QCOMPARE(errno, EEXIST);

        // A sweep takes only a mark nobody holds.
        if (kind != "nothing") {
            MarkSweep sweep;
            sweep.text = kText;
            QVERIFY(sweep.run(fd.get()));
        }
        QVERIFY2(watch.finish(), "waited on the pipe");
        struct stat info;
        QCOMPARE(::lstat(QFile::encodeName(path).constData(), &info) != 0, swept);
        if (kind == "link to a mark")
            QCOMPARE(TestEnv::readAll(pipe), kText);
    }

    // A lasting mark (the settings folder of a running copy): one regular
    // file that stays, made where nothing is, locked without waiting; a
    // link, a folder, a pipe or a socket under its name is no mark of ours
    // and is neither followed, opened nor changed.
    void holdLastingMark_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("held");
        QTest::addColumn<int>("error");  // errno when not held
        QTest::newRow("nothing there") << "nothing" << true << 0;
        QTest::newRow("a mark nobody holds") << "free mark" << true << 0;
        QTest::newRow("an empty file") << "mark without text" << true << 0;
        QTest::newRow("a mark the user may not write")
            << "read-only mark" << !nfsLockRule() << int(nfsLockRule() ? EBADF : 0);
        QTest::newRow("a mark a process holds") << "held mark" << false << int(EWOULDBLOCK);
        QTest::newRow("a named pipe") << "pipe" << false << int(EINVAL);
        QTest::newRow("a link to a named pipe") << "link to a pipe" << false << int(ELOOP);
        QTest::newRow("a link to a mark") << "link to a mark" << false << int(ELOOP);
        QTest::newRow("a link that leads nowhere") << "dangling link" << false << int(ELOOP);
        QTest::newRow("a folder") << "folder" << false << int(EISDIR);
        QTest::newRow("a socket") << "socket" << false << int(EINVAL);
    }

    void holdLastingMark()
    {
        QFETCH(QString, kind);
        QFETCH(bool, held);
        QFETCH(int, error);
        if (kind == "read-only mark")
            UNPRIVILEGED_ROW();
        QTemporaryDir dir;
        const QString path = dir.filePath("copy.running");
        const QString pipe = dir.filePath("elsewhere");
        Descriptor holder;
        QVERIFY(place(kind, path, pipe, holder));
        const Descriptor fd(openFolder(dir.path()));
        QVERIFY(fd.isOpen());
        struct stat before;
        const bool was = ::lstat(QFile::encodeName(path).constData(), &before) == 0;
        PipeWatch watch(kind == "pipe" ? path : pipe);

        const QByteArray text = "the first holder's word\n";
        FolderMark mark;
        QCOMPARE(mark.hold(fd.get(), "copy.running", text), held);
        if (!held)
            QCOMPARE(errno, error);
        QCOMPARE(mark.isHeld(), held);
        const QByteArray found = kind == "nothing" || kind == "mark without text" ? QByteArray() : kText;
        if (held) {
            // The holder's word for whoever finds it held; one the user may
            // not write keeps what it has.
            QCOMPARE(FolderMark::textOf(fd.get(), "copy.running", 4096), kind == "read-only mark" ? found : text);
            // One holder at a time, never waiting; let go, the next holds it
            // and its word replaces the first's whole.
            FolderMark other;
            QVERIFY(!other.hold(fd.get(), "copy.running", "next\n"));
            QCOMPARE(errno, int(EWOULDBLOCK));
            mark.release();
            QVERIFY(other.hold(fd.get(), "copy.running", "next\n"));
            QCOMPARE(FolderMark::textOf(fd.get(), "copy.running", 4096),
                     kind == "read-only mark" ? found : QByteArray("next\n"));
            QCOMPARE(FolderMark::textOf(fd.get(), "copy.running", 2), kind == "read-only mark" ? found.left(2) : QByteArray("ne"));
        } else {
            QCOMPARE(FolderMark::textOf(fd.get(), "copy.running", 4096),
                     kind == "held mark" || kind == "read-only mark" ? kText : QByteArray());
        }
        QVERIFY2(watch.finish(), "waited on the pipe");
        // It stays where it is; what was there is as it was.
        struct stat after;
        QVERIFY(::lstat(QFile::encodeName(path).constData(), &after) == 0);
        if (was) {
            QCOMPARE(after.st_ino, before.st_ino);
            QCOMPARE(after.st_mode, before.st_mode);
        } else {
            QVERIFY(S_ISREG(after.st_mode));
        }
        if (kind == "link to a mark")
            QCOMPARE(TestEnv::readAll(pipe), kText);
    }

    // A mark made here is held: another look finds it held, a sweep leaves
    // it; let go, it is a leftover.  It is removed only while its name is
    // still the mark's file.
    void madeMarkIsHeldUntilLetGo()
    {
        QTemporaryDir dir;
        const Descriptor fd(openFolder(dir.path()));
        QVERIFY(fd.isOpen());
        MarkSweep sweep;
        sweep.text = kText;
        sweep.isMark = [](const QByteArray& name) { return name.endsWith(".lock"); };
        QStringList cleared;
        sweep.clear = [&cleared](int, FolderMark& mark) {
            cleared << QString::fromLatin1(mark.name());
            return true;
        };

        FolderMark mark;
        QVERIFY(mark.make(fd.get(), "a.lock", kText));
        QVERIFY(mark.isLocked());
        QCOMPARE(TestEnv::readAll(dir.filePath("a.lock")), kText);
        FolderMark other;
        QCOMPARE(other.find(fd.get(), "a.lock", kText), FolderMark::Found::Held);
        QVERIFY(sweep.run(fd.get()));
        QVERIFY(cleared.isEmpty());

        mark.release();
        QVERIFY(sweep.run(fd.get()));
        QCOMPARE(cleared, QStringList{"a.lock"});
        QVERIFY(!QFileInfo::exists(dir.filePath("a.lock")));

        // Another file took the name meanwhile: it stays.
        QVERIFY(mark.make(fd.get(), "b.lock", kText));
        QVERIFY(QFile::rename(dir.filePath("b.lock"), dir.filePath("b.aside")));
        QVERIFY(writeText(dir.filePath("b.lock"), "someone else's"));
        QVERIFY(!mark.remove());
        QCOMPARE(TestEnv::readAll(dir.filePath("b.lock")), QByteArray("someone else's"));
    }
};

TAVRIN_TEST_MAIN(tst_FolderMark)
#include "tst_foldermark.moc"
