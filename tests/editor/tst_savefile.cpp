// Every writer that replaces a file through a save file: on a disk that is
// full the old file must stay as it was, whatever the size of the new
// content, and the failure must be reported with its reason; a read-only
// folder or file, a folder removed and a name too long are reported with
// theirs; and every name the file system takes, the longest too, is
// written.

#include <QDir>
#include <QImage>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "base/descriptor.h"
#include "base/foldermark.h"
#include "base/folderwalk.h"
#include "base/stagingfolder.h"
#include "capture/picturefile.h"
#include "common/storefiles.h"
#include "editor/savefile.h"
#include "editor/textfile.h"
#include "projects/dirfunctions.h"
#include "projects/refreshctags.h"
#include "projects/restorerecord.h"
#include "projects/ziptools.h"
#include "tests/common/logcapture.h"
#include "tests/common/storerefusals.h"
#include "tests/common/testmain.h"
#include "tests/common/unprivileged.h"

namespace {

QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Text of about size bytes, in lines.
QByteArray textOf(int size)
{
    QByteArray text;
    while (text.size() < size)
        text += "print('" + QByteArray::number(text.size()) + "')\n";
    return text;
}

// Bytes that do not compress.
QByteArray noise(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 seed = 12345;
    for (char& c : bytes) {
        seed = seed * 1103515245u + 12345u;
        c = char(seed >> 24);
    }
    return bytes;
}

// A picture whose PNG file is about size bytes.
QImage pictureOf(int size)
{
    const int side = qMax(4, int(std::sqrt(size / 4.0)));
    QImage image(side, side, QImage::Format_ARGB32);
    const QByteArray pixels = noise(side * side * 4);
    for (int y = 0; y < side; ++y)
        memcpy(image.scanLine(y), pixels.constData() + y * side * 4, size_t(side) * 4);
    return image;
}

const char* const kWriters[] = {"writeFile", "writePicture", "writeFolderArchive", "writePackage"};

// The name a writer's file gets with the stem given.
QString nameFor(const QString& writer, const QString& stem)
{
    return stem + (writer == "writePicture" ? ".png" : writer == "writeFile" ? ".lua" : ".zip");
}

// Writes target with the writer named, from source (a folder for the
// archives); the error, empty on success.
QString writeWith(const QString& writer, const QString& target, const QString& source, int size)
{
    if (writer == "writeFile")
        return writeFile(target, QString::fromUtf8(textOf(size)));
    if (writer == "writePicture")
        return writePicture(pictureOf(size), target);
    if (writer == "writeFolderArchive")
        return ZipTools::writeFolderArchive(source, target);
    return ZipTools::writePackage(target, QByteArray("header"), source);
}

// Everything in folder, hidden entries and folders too.
QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// What the folder of copies kept before saving holds: the copies and their
// records (the folder of records itself, empty, does not count).
QStringList keptLeft()
{
    const QString folder = SaveFile::keptCopyFolder();
    QStringList left = entriesOf(folder);
    left.removeAll(QStringLiteral(".records"));
    for (const QString& record : entriesOf(folder + QStringLiteral("/.records")))
        left << QStringLiteral(".records/") + record;
    return left;
}

// An access ACL in the form the system keeps it (the extended attribute
// "system.posix_acl_access"): version 2, then entries of tag, permissions
// and id.  It gives the user named (this one: the only one the test's user
// namespace maps) read and write beside the owner's, as a file shared by an
// ACL has.
QByteArray aclSharingWith(uid_t user)
{
    const quint32 none = 0xffffffffu;
    QByteArray acl;
    const auto add32 = [&acl](quint32 value) {
        for (int i = 0; i < 4; ++i)
            acl += char((value >> (8 * i)) & 0xff);
    };
    const auto entry = [&](quint16 tag, quint16 permissions, quint32 id) {
        acl += char(tag & 0xff);
        acl += char(tag >> 8);
        acl += char(permissions & 0xff);
        acl += char(permissions >> 8);
        add32(id);
    };
    add32(2);
    entry(0x01, 6, none);  // the owner
    entry(0x02, 6, user);  // the user shared with
    entry(0x04, 4, none);  // the group
    entry(0x10, 6, none);  // the mask
    entry(0x20, 0, none);  // others
    return acl;
}

// A file capability in the form the system keeps it (the extended
// attribute "security.capability", revision 2): the revision with the
// effective flag, then the permitted and inheritable sets, low words
// first.  It permits binding to a low port (capability 10), as a server
// started by a user is given.
QByteArray capabilityToBindLowPorts()
{
    QByteArray caps;
    for (const quint32 word : {0x02000001u, 1u << 10, 0u, 0u, 0u}) {
        for (int i = 0; i < 4; ++i)
            caps += char((word >> (8 * i)) & 0xff);
    }
    return caps;
}

// The value of the extended attribute name of the file at path, or "(none)".
QByteArray attributeOf(const QString& path, const char* name)
{
    QByteArray value(4096, Qt::Uninitialized);
    const ssize_t size = ::getxattr(QFile::encodeName(path).constData(), name, value.data(), size_t(value.size()));
    return size < 0 ? QByteArray("(none)") : value.left(int(size));
}

} // namespace

class tst_SaveFile : public QObject
{
    Q_OBJECT

private slots:
    void fullDiskKeepsTheOldFile_data();
    void fullDiskKeepsTheOldFile();
    void failuresSayWhy_data();
    void failuresSayWhy();
    void everyNameIsWritten_data();
    void everyNameIsWritten();
    void theFileReadIsWritten_data();
    void theFileReadIsWritten();
    void whatMakesTheFileStays_data();
    void whatMakesTheFileStays();
    void whatCannotBeKeptIsSaid_data();
    void whatCannotBeKeptIsSaid();
    void leftStagingFoldersGo();
};

void tst_SaveFile::fullDiskKeepsTheOldFile_data()
{
    QTest::addColumn<QString>("writer");
    QTest::addColumn<int>("size");
    for (const char* writer : {"writeFile", "restoreBackupCopy", "writePicture", "writeFolderArchive", "writePackage"}) {
        QTest::addRow("%s, small", writer) << writer << 2000;
        QTest::addRow("%s, large", writer) << writer << 100000;
    }
    // Written in place (another name holds the file too): the disk fills
    // midway, and the old content is put back.
    QTest::newRow("writeFile into a file with two names, large") << "writeFile, two names" << 100000;
}

void tst_SaveFile::fullDiskKeepsTheOldFile()
{
    QFETCH(QString, writer);
    QFETCH(int, size);

    QTemporaryDir base;
    const QString work = base.path() + "/work";
    const QString diskFolder = work + "/Demo/qmr/src";
    SmallDisk disk(diskFolder);
    SMALLDISK_OR_SKIP(disk);

    const QString name = writer == "writePicture" ? "shot.png"
                         : writer.startsWith("writeFolder") || writer == "writePackage" ? "out.zip"
                                                                                          : "main.lua";
    const QString target = diskFolder + "/" + name;
    const QByteArray old = "the old content\n";
    QVERIFY(writeBytes(target, old));
    // What the archives hold and the backup copy lie elsewhere.
    const QString source = base.path() + "/source";
    QVERIFY(writeBytes(source + "/data.bin", noise(size)));
    const QString backup = base.path() + "/backup";
    QVERIFY(writeBytes(backup + "/Demo/qmr/src/main.lua", textOf(size)));
    const QString again = diskFolder + "/again.lua";
    if (writer == "writeFile, two names")
        QCOMPARE(::link(QFile::encodeName(target).constData(), QFile::encodeName(again).constData()), 0);
    QVERIFY(disk.fill());

    const LogCapture log;
    QString error;
    if (writer.startsWith("writeFile")) {
        error = writeFile(target, QString::fromUtf8(textOf(size)));
    } else if (writer == "restoreBackupCopy") {
        RestoreRecord record(QStringLiteral("t"), QStringLiteral("Demo"), QStringLiteral("main.lua"), true);
        record.group = QStringLiteral("src");
        error = restoreBackupCopy(work, backup, record);
    } else if (writer == "writePicture") {
        error = writePicture(pictureOf(size), target);
    } else if (writer == "writeFolderArchive") {
        error = ZipTools::writeFolderArchive(source, target);
    } else {
        error = ZipTools::writePackage(target, QByteArray("header"), source);
    }

    QVERIFY2(!error.isEmpty(), "a write onto a full disk reported success");
    // The user is told why.
    QVERIFY2(error.endsWith(") failed\nthe disk is full"), qPrintable(error));
    QCOMPARE(readBytes(target), old);
    // A restore that did not take place is kept in the log.
    if (writer == "restoreBackupCopy") {
        QVERIFY2(!log.linesWith("Critical", "not restored: " + target + " the copy could not be written").isEmpty(),
                 qPrintable(log.lines().join('\n')));
    }
    // Nothing of the attempt is left beside it, nor a copy of the old
    // content once it is back.
    if (writer == "writeFile, two names") {
        QCOMPARE(readBytes(again), old);
        QCOMPARE(entriesOf(diskFolder), (QStringList{"again.lua", "filler", name}));
        QCOMPARE(keptLeft(), QStringList());
    } else {
        QCOMPARE(entriesOf(diskFolder), (QStringList{"filler", name}));
    }
}

// A write that cannot be made says why, as the system gives it, and leaves
// what was there as it was.
void tst_SaveFile::failuresSayWhy_data()
{
    QTest::addColumn<QString>("writer");
    QTest::addColumn<QString>("cause");
    QTest::addColumn<QString>("reason");
    for (const char* writer : kWriters) {
        QTest::addRow("%s, new file in a read-only folder", writer) << writer << "read-only folder" << "permission denied";
        QTest::addRow("%s, read-only file", writer) << writer << "read-only file" << "permission denied";
        QTest::addRow("%s, folder removed", writer) << writer << "folder removed"
                                                   << "the file or its folder does not exist";
        QTest::addRow("%s, name too long", writer) << writer << "name too long" << "the name is too long";
    }
}

void tst_SaveFile::failuresSayWhy()
{
    QFETCH(QString, writer);
    QFETCH(QString, cause);
    QFETCH(QString, reason);
    if (cause.startsWith("read-only"))
        UNPRIVILEGED_ROW();
    QTemporaryDir base;
    const QString folder = base.path() + "/Demo/qmr/src";
    const QString source = base.path() + "/source";
    QVERIFY(writeBytes(source + "/data.bin", noise(100)));
    const QString target = folder + "/" + nameFor(writer, cause == "name too long" ? QString(253, 'n') : "main");
    const QByteArray old = "the old content\n";
    // A file of the user's own in a read-only folder is written in place
    // (theFileReadIsWritten); a new one cannot be made there.
    if (cause != "name too long" && cause != "read-only folder")
        QVERIFY(writeBytes(target, old));
    QVERIFY(QDir().mkpath(folder));
    if (cause == "read-only folder")
        QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0555), 0);
    if (cause == "read-only file")
        QCOMPARE(::chmod(QFile::encodeName(target).constData(), 0444), 0);
    if (cause == "folder removed")
        QVERIFY(QDir(folder).removeRecursively());
    const auto writable = qScopeGuard([&] { ::chmod(QFile::encodeName(folder).constData(), 0755); });

    const QString why = writeWith(writer, target, source, 2000);
    QCOMPARE(why, QStringLiteral("save file(") + target + QStringLiteral(") failed\n") + reason);
    if (cause == "read-only file") {
        QCOMPARE(readBytes(target), old);
        QCOMPARE(entriesOf(folder), QStringList{QFileInfo(target).fileName()});
    } else {
        QVERIFY(!QFileInfo::exists(target));
    }
}

// A file keeps its own name while it is written, so every name the file
// system takes is written, the longest too; nothing else is left beside it.
void tst_SaveFile::everyNameIsWritten_data()
{
    QTest::addColumn<QString>("writer");
    QTest::addColumn<QString>("stem");
    QTest::addColumn<bool>("replacing");
    for (const char* writer : kWriters) {
        // 251 bytes and a suffix of four: the 255 bytes a name may have.
        QTest::addRow("%s, 255 bytes, new", writer) << writer << QString(251, 'x') << false;
        QTest::addRow("%s, 255 bytes, replacing", writer) << writer << QString(251, 'x') << true;
        QTest::addRow("%s, 79 Chinese characters", writer) << writer << QString(79, QChar(0x4E2D)) << true;
    }
}

void tst_SaveFile::everyNameIsWritten()
{
    QFETCH(QString, writer);
    QFETCH(QString, stem);
    QFETCH(bool, replacing);
    QTemporaryDir base;
    const QString folder = base.path() + "/Demo/qmr/src";
    QVERIFY(QDir().mkpath(folder));
    const QString source = base.path() + "/source";
    QVERIFY(writeBytes(source + "/data.bin", noise(100)));
    const QString target = folder + "/" + nameFor(writer, stem);
    QVERIFY(QFile::encodeName(QFileInfo(target).fileName()).size() <= 255);
    if (replacing) {
        QVERIFY(writeBytes(target, "the old content\n"));
        QCOMPARE(::chmod(QFile::encodeName(target).constData(), 0640), 0);
    }

    QCOMPARE(writeWith(writer, target, source, 2000), QString());
    const QByteArray written = readBytes(target);
    QVERIFY(!written.isEmpty());
    QVERIFY(written != "the old content\n");
    if (writer == "writeFile")
        QCOMPARE(written, textOf(2000));
    // A replaced file keeps its permissions.
    struct stat info;
    QCOMPARE(::stat(QFile::encodeName(target).constData(), &info), 0);
    if (replacing)
        QCOMPARE(info.st_mode & 07777, mode_t(0640));
    QCOMPARE(entriesOf(folder), QStringList{QFileInfo(target).fileName()});
}

// A save writes the file that a read of its path reads, whatever leads
// there, and what makes that file the file stays: its other names, its
// owner and group, its place in a folder the user may not write (a file of
// another owner is a row of tst_documents: this test's user namespace shows
// root's files as the user's).
// Something that is no file is refused, with the reason.
void tst_SaveFile::theFileReadIsWritten_data()
{
    QTest::addColumn<QString>("writer");
    QTest::addColumn<QString>("fixture");
    for (const char* writer : {"writeFile", "writeFolderArchive"}) {
        QTest::addRow("%s, a \"..\" link under a folder link", writer) << writer << "dot-dot link";
        QTest::addRow("%s, a file with two names", writer) << writer << "two names";
        QTest::addRow("%s, a writable file in a read-only folder", writer) << writer << "read-only folder";
        QTest::addRow("%s, a named pipe", writer) << writer << "pipe";
    }
}

void tst_SaveFile::theFileReadIsWritten()
{
    QFETCH(QString, writer);
    QFETCH(QString, fixture);
    const QByteArray old = "the old content\n";
    QTemporaryDir made;
    const QString base = made.path();
    if (fixture == "read-only folder") {
        UNPRIVILEGED_ROW();
    }
    const QString source = base + "/source";
    QVERIFY(writeBytes(source + "/data.bin", noise(100)));
    const QString name = nameFor(writer, "main");

    QString saved;       // the path the save is given
    QString real;        // the file a read of it reads
    QString otherName;   // another name of that file, if any
    QString untouched;   // a file that must keep the old content
    if (fixture == "dot-dot link") {
        // proj/lib leads to the shared library; its file leads, by "..", to
        // a file beside the library's real folder, not beside proj/lib.
        QVERIFY(QDir().mkpath(base + "/opt/shared/lualib"));
        QVERIFY(QDir().mkpath(base + "/proj"));
        real = base + "/opt/shared/common/" + name;
        QVERIFY(writeBytes(real, old));
        untouched = base + "/proj/common/" + name;
        QVERIFY(writeBytes(untouched, old));
        QVERIFY(QFile::link(base + "/opt/shared/lualib", base + "/proj/lib"));
        QCOMPARE(::symlink(QFile::encodeName("../common/" + name).constData(),
                           QFile::encodeName(base + "/opt/shared/lualib/" + name).constData()), 0);
        saved = base + "/proj/lib/" + name;
    } else if (fixture == "two names") {
        real = base + "/src/" + name;
        QVERIFY(writeBytes(real, old));
        otherName = base + "/elsewhere/" + name;
        QVERIFY(QDir().mkpath(base + "/elsewhere"));
        QCOMPARE(::link(QFile::encodeName(real).constData(), QFile::encodeName(otherName).constData()), 0);
        saved = real;
    } else if (fixture == "read-only folder") {
        real = saved = base + "/src/" + name;
        QVERIFY(writeBytes(real, old));
        QCOMPARE(::chmod(QFile::encodeName(base + "/src").constData(), 0555), 0);
    } else if (fixture == "pipe") {
        QVERIFY(QDir().mkpath(base + "/src"));
        real = saved = base + "/src/" + name;
        QCOMPARE(::mkfifo(QFile::encodeName(real).constData(), 0644), 0);
    }
    const auto writable = qScopeGuard([&] { ::chmod(QFile::encodeName(base + "/src").constData(), 0755); });
    struct stat before;
    QCOMPARE(::stat(QFile::encodeName(real).constData(), &before), 0);

    const QString error = writeWith(writer, saved, source, 2000);
    struct stat after;
    QCOMPARE(::stat(QFile::encodeName(real).constData(), &after), 0);
    if (fixture == "pipe") {
        QCOMPARE(error, QStringLiteral("save file(") + saved + QStringLiteral(") failed\nit is not a regular file (a "
                                                                              "pipe, a device or a socket), it is "
                                                                              "not written over"));
        QVERIFY(S_ISFIFO(after.st_mode));
        QCOMPARE(entriesOf(base + "/src"), QStringList{name});
        return;
    }
    QCOMPARE(error, QString());
    const QByteArray written = readBytes(real);
    if (writer == "writeFile")
        QCOMPARE(written, textOf(2000));
    else
        QVERIFY(written.startsWith("PK"));
    if (!untouched.isEmpty())
        QCOMPARE(readBytes(untouched), old);
    if (!otherName.isEmpty())
        QCOMPARE(readBytes(otherName), written);
    if (fixture == "dot-dot link")
        QVERIFY(QFileInfo(base + "/opt/shared/lualib/" + name).isSymLink());
    // What makes the file that file stays; nothing is left beside it or
    // kept of the old content once the save succeeded.
    if (fixture != "dot-dot link") {
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(after.st_nlink, before.st_nlink);
    }
    QCOMPARE(after.st_uid, before.st_uid);
    QCOMPARE(after.st_gid, before.st_gid);
    QCOMPARE(after.st_mode, before.st_mode);
    QCOMPARE(entriesOf(QFileInfo(real).absolutePath()), QStringList{name});
    QCOMPARE(keptLeft(), QStringList());
}

// What makes a file that file beyond its bytes stays through every writer
// that puts new content in its place, on both roads: a new file that takes
// its place (owner, group, ACLs and extended attributes given to it, the
// mode and what a write takes set after the last byte, since a write of
// this user clears set-id bits and every write takes file capabilities)
// and the file itself written into (a file with a second name; its mode
// and capabilities put back after the write).  Run as an ordinary user:
// root's writes keep set-id bits; only the file capability rows run as
// root, who alone may give them.  The settings file and the tag file are
// written anew by their own writers (the settings library, the tag
// rebuild) and keep what made them those files too.  On a real disk's
// folder: tmpfs may keep no user attributes.
void tst_SaveFile::whatMakesTheFileStays_data()
{
    QTest::addColumn<QString>("writer");
    QTest::addColumn<bool>("twoNames");
    QTest::addColumn<QString>("kept");
    for (const char* writer : {"writeFile", "writePicture", "writePackage", "restoreBackupCopy", "copyDirectoryFiles"}) {
        for (const bool twoNames : {false, true}) {
            for (const char* kept : {"set-user-ID", "set-group-ID", "ACL", "user attribute", "file capability"})
                QTest::addRow("%s, %s, %s", writer, twoNames ? "written into" : "new file", kept)
                    << writer << twoNames << kept;
        }
    }
    for (const char* writer : {"settings file", "tag file"}) {
        for (const char* kept : {"ACL", "user attribute"})
            QTest::addRow("%s, %s", writer, kept) << writer << false << kept;
    }
}

void tst_SaveFile::whatMakesTheFileStays()
{
    QFETCH(QString, writer);
    QFETCH(bool, twoNames);
    QFETCH(QString, kept);
    if (kept == "file capability") {
        if (!Unprivileged::isRoot())
            QSKIP("only root may give a file capabilities");
    } else {
        UNPRIVILEGED_ROW();
    }
    QTemporaryDir made(QStringLiteral("/var/tmp/tst_savefile-XXXXXX"));
    QVERIFY2(made.isValid(), qPrintable(made.errorString()));
    const QString base = made.path();
    const QString work = base + "/work";
    const QString folder = work + "/Demo/qmr/src";
    QString target = folder + "/" + (writer.startsWith("write") ? nameFor(writer, "main") : "main.lua");
    QByteArray old = "the old content\n";
    if (writer == "settings file") {
        // The test's own settings, as the program keeps them.
        {
            CheckedSettings settings(CheckedSettings::ForWriting);
            settings.setValue(QStringLiteral("attributes/probe"), QStringLiteral("old"));
        }
        target = QSettings().fileName();
        old = readBytes(target);
        QVERIFY(old.contains("probe=old"));
    } else if (writer == "tag file") {
        target = work + "/Demo/Demo";
        old = "!_TAG_FILE_FORMAT\t2\n";
        QVERIFY(writeBytes(folder + "/main.lua", "function shown()\nend\n"));
    }
    if (writer != "settings file")
        QVERIFY(writeBytes(target, old));
    const QByteArray target8 = QFile::encodeName(target);
    QCOMPARE(::chmod(target8.constData(), 0640), 0);
    const QString other = base + "/again.lua";
    if (twoNames)
        QCOMPARE(::link(target8.constData(), QFile::encodeName(other).constData()), 0);
    const char* attribute = nullptr;
    if (kept == "set-user-ID") {
        QCOMPARE(::chmod(target8.constData(), 04755), 0);
    } else if (kept == "set-group-ID") {
        QCOMPARE(::chmod(target8.constData(), 02755), 0);
    } else {
        attribute = kept == "ACL"               ? "system.posix_acl_access"
                    : kept == "file capability" ? "security.capability"
                                                : "user.tavrin.origin";
        const QByteArray value = kept == "ACL"               ? aclSharingWith(::getuid())
                                 : kept == "file capability" ? capabilityToBindLowPorts()
                                                             : QByteArray("kept by the user");
        if (::setxattr(target8.constData(), attribute, value.constData(), size_t(value.size()), 0) != 0) {
            if (errno == ENOTSUP || errno == EOPNOTSUPP)
                QSKIP(qPrintable(QStringLiteral("the file system of %1 keeps no %2: %3")
                                     .arg(base, kept, QString::fromLocal8Bit(strerror(errno)))));
            QFAIL(qPrintable(QStringLiteral("setting %1: %2").arg(kept, QString::fromLocal8Bit(strerror(errno)))));
        }
    }
    struct stat before;
    QCOMPARE(::stat(target8.constData(), &before), 0);
    const QByteArray attributeBefore = attribute ? attributeOf(target, attribute) : QByteArray();
    QVERIFY(attributeBefore != "(none)");
    const QString targetFolder = QFileInfo(target).absolutePath();
    const QStringList entriesBefore = entriesOf(targetFolder);

    const QByteArray text = textOf(2000);
    QString error;
    if (writer == "settings file") {
        // What earlier rows' writes told with no one listening comes to the
        // first listener; only what this write tells counts here.
        StoreRefusals told;
        told.clear();
        {
            CheckedSettings settings(CheckedSettings::ForWriting);
            settings.setValue(QStringLiteral("attributes/probe"), QStringLiteral("new"));
        }
        error = told.told().join('\n');
    } else if (writer == "tag file") {
        StoreRefusals told;
        told.clear();
        QVERIFY(rebuildTagFile({QStringLiteral(TAVRIN_PROGRAM_DIR "/ctags"), target, folder}));
        error = told.told().join('\n');
    } else if (writer.startsWith("write")) {
        QVERIFY(writeBytes(base + "/source/data.bin", noise(100)));
        error = writeWith(writer, target, base + "/source", 2000);
    } else if (writer == "restoreBackupCopy") {
        QVERIFY(writeBytes(base + "/backup/Demo/qmr/src/main.lua", text));
        RestoreRecord record(QStringLiteral("t"), QStringLiteral("Demo"), QStringLiteral("main.lua"), true);
        record.group = QStringLiteral("src");
        error = restoreBackupCopy(work, base + "/backup", record);
    } else {
        QVERIFY(writeBytes(base + "/source/main.lua", text));
        QVERIFY2(copyDirectoryFiles(base + "/source", folder, true, &error), qPrintable(error));
    }
    QCOMPARE(error, QString());
    const QByteArray written = readBytes(target);
    if (writer == "settings file")
        QVERIFY2(written.contains("probe=new"), written.constData());
    else if (writer == "tag file")
        QVERIFY2(written.startsWith("!_TAG_") && written.contains("shown"), written.constData());
    else if (writer == "writeFile" || !writer.startsWith("write"))
        QCOMPARE(written, text);
    else
        QVERIFY(written != old && !written.isEmpty());
    struct stat after;
    QCOMPARE(::stat(target8.constData(), &after), 0);
    QCOMPARE(after.st_mode, before.st_mode);
    QCOMPARE(after.st_uid, before.st_uid);
    QCOMPARE(after.st_gid, before.st_gid);
    if (attribute)
        QCOMPARE(attributeOf(target, attribute), attributeBefore);
    if (twoNames) {
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(after.st_nlink, before.st_nlink);
        QCOMPARE(readBytes(other), written);
    }
    // Nothing of the write is left beside the file, nor a copy of its old
    // content; but for the restore's, which keeps what it wrote over.
    QCOMPARE(entriesOf(targetFolder), entriesBefore);
    if (writer == "restoreBackupCopy") {
        const QStringList copies = SaveFile::keptCopies();
        QCOMPARE(copies.size(), 1);
        QCOMPARE(readBytes(copies.at(0)), old);
        QVERIFY(QDir(SaveFile::keptCopyFolder()).removeRecursively());
    }
    QCOMPARE(keptLeft(), QStringList());
}

// Where the user may not give back what a write into the file itself took
// from it, the save goes on and the user is told what the file lost, in
// the output pane and in the log: a file capability of the user's own file
// (only root may set one), the set-group-ID bit of another's file that the
// user may write (only its owner may set it).  Root makes the file; the
// user saves it.
void tst_SaveFile::whatCannotBeKeptIsSaid_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("lost");
    QTest::newRow("the user's own file with a file capability")
        << "capability" << "its extended attribute security.capability";
    QTest::newRow("another's file with its set-group-ID bit") << "set-group-ID" << "its set-group-ID bit";
}

void tst_SaveFile::whatCannotBeKeptIsSaid()
{
    QFETCH(QString, fixture);
    QFETCH(QString, lost);
    const QString name = "/src/main.lua";
    QTemporaryDir made(QStringLiteral("/var/tmp/tst_savefile-XXXXXX"));
    if (Unprivileged::isRoot()) {
        // In a folder the user may read, not write: the save writes into
        // the file itself.
        QVERIFY2(made.isValid(), qPrintable(made.errorString()));
        const QString base = made.path();
        const QByteArray path8 = QFile::encodeName(base + name);
        QVERIFY(writeBytes(base + name, "the old content\n"));
        QCOMPARE(::chmod(QFile::encodeName(base).constData(), 0755), 0);
        if (fixture == "capability") {
            QCOMPARE(Unprivileged::handOver(base + name), QString());
            const QByteArray caps = capabilityToBindLowPorts();
            if (::setxattr(path8.constData(), "security.capability", caps.constData(), size_t(caps.size()), 0) != 0)
                QSKIP(qPrintable(QStringLiteral("no file capability here: %1").arg(strerror(errno))));
        } else {
            // Root's, in a group the user is in, which may write it.
            QCOMPARE(::chown(path8.constData(), 0, 65534), 0);
            QCOMPARE(::chmod(path8.constData(), 02775), 0);
        }
        Unprivileged::handToRow(base);
    }
    UNPRIVILEGED_ROW();
    const QString base = Unprivileged::handedToRow();
    if (base.isEmpty())
        QSKIP("only root can make the file");
    const QString target = base + name;

    StoreRefusals told;
    const LogCapture log;
    QCOMPARE(writeFile(target, "print('new')\n"), QString());
    QCOMPARE(readBytes(target), QByteArray("print('new')\n"));
    const QStringList said = told.told().filter(target);
    QVERIFY2(said.size() == 1 && said.first().contains(lost), qPrintable(told.told().join('\n')));
    QVERIFY2(!log.linesWith("Critical", target + " was written, but it could not keep " + lost).isEmpty(),
             qPrintable(log.lines().join('\n')));
}

// A save killed while its staging folder stood leaves it with a copy of the
// content; the next save into that folder clears it, and leaves a save going
// on and a folder that only has the name alone.
void tst_SaveFile::leftStagingFoldersGo()
{
    QTemporaryDir base;
    const QString folder = base.path() + "/src";
    QVERIFY(QDir().mkpath(folder));
    const Descriptor fd(openFolder(folder));
    QVERIFY(fd.isOpen());
    {
        FolderMark mark;
        QVERIFY(StagingFolder::make(fd.get(), ".tavrin-stage-leftover", mark));
        QVERIFY(writeBytes(folder + "/.tavrin-stage-leftover/new/main.lua", textOf(5000)));
        mark.release();
    }
    FolderMark held;
    QVERIFY(StagingFolder::make(fd.get(), ".tavrin-stage-goingOn", held));
    QVERIFY(QDir().mkpath(folder + "/.tavrin-stage-nobodys"));

    QCOMPARE(writeFile(folder + "/main.lua", "print(1)\n"), QString());
    QCOMPARE(entriesOf(folder),
             (QStringList{".tavrin-stage-goingOn", ".tavrin-stage-nobodys", "main.lua"}));
    QCOMPARE(readBytes(folder + "/main.lua"), QByteArray("print(1)\n"));
}

TAVRIN_TEST_MAIN_PRIVATE_MOUNTS(tst_SaveFile)
#include "tst_savefile.moc"
