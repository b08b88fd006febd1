// Every writer that replaces a file through a save file: on a disk that is
// full the old file must stay as it was, whatever the size of the new
// content, and the failure must be reported with its reason; a read-only
// folder or file, a folder removed and a name too long are reported with
// theirs; and every name the file system takes, the longest too, is
// written.

#include <QDir>
#include <QImage>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <sys/stat.h>

#include "base/descriptor.h"
#include "base/foldermark.h"
#include "base/folderwalk.h"
#include "base/stagingfolder.h"
#include "capture/picturefile.h"
#include "editor/textfile.h"
#include "projects/restorerecord.h"
#include "projects/ziptools.h"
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
    QVERIFY(disk.fill());

    QString error;
    if (writer == "writeFile") {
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
    // Nothing of the attempt is left beside it.
    QCOMPARE(entriesOf(diskFolder), (QStringList{"filler", name}));
}

// A write that cannot be made says why, as the system gives it, and leaves
// what was there as it was.
void tst_SaveFile::failuresSayWhy_data()
{
    QTest::addColumn<QString>("writer");
    QTest::addColumn<QString>("cause");
    QTest::addColumn<QString>("reason");
    for (const char* writer : kWriters) {
        QTest::addRow("%s, read-only folder", writer) << writer << "read-only folder" << "permission denied";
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
    if (cause != "name too long")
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
    if (cause.startsWith("read-only")) {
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
