// Every writer that replaces a file through a save file, on a disk that is
// full: the old file must stay as it was, whatever the size of the new
// content (below and above the save file's 16 KiB write buffer), and the
// failure must be reported.

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <cstring>

#include "capture/picturefile.h"
#include "editor/textfile.h"
#include "projects/restorerecord.h"
#include "projects/ziptools.h"
#include "tests/common/testmain.h"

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

} // namespace

class tst_SaveFile : public QObject
{
    Q_OBJECT

private slots:
    void fullDiskKeepsTheOldFile_data();
    void fullDiskKeepsTheOldFile();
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
    QCOMPARE(readBytes(target), old);
    // Nothing of the attempt is left beside it.
    QCOMPARE(QDir(diskFolder).entryList(QDir::Files | QDir::Hidden, QDir::Name),
             (QStringList{"filler", name}));
}

TAVRIN_TEST_MAIN_PRIVATE_MOUNTS(tst_SaveFile)
#include "tst_savefile.moc"
