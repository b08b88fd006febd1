// Regular files opened for Qt to read: the descriptor a QFile is handed
// lives exactly as long as the file is open.

#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <unistd.h>

#include "base/regularfile.h"
#include "tests/common/testmain.h"

namespace {

bool isOpen(int fd)
{
    return ::fcntl(fd, F_GETFD) != -1;
}

bool writeText(const QString& path, const QByteArray& text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

} // namespace

class tst_RegularFile : public QObject
{
    Q_OBJECT

private slots:
    void descriptorLivesWithTheOpenFile_data();
    void descriptorLivesWithTheOpenFile();
};

void tst_RegularFile::descriptorLivesWithTheOpenFile_data()
{
    QTest::addColumn<QString>("end");
    QTest::newRow("closed") << "close";
    QTest::newRow("gone") << "destroy";
    QTest::newRow("opened again by name") << "reopen";
}

void tst_RegularFile::descriptorLivesWithTheOpenFile()
{
    QFETCH(QString, end);
    QTemporaryDir dir;
    const QString path = dir.filePath("a.lua");
    QVERIFY(writeText(path, "print(1)\n"));

    auto file = std::make_unique<QFile>();
    QVERIFY(openRegularFile(*file, path));
    const int fd = file->handle();
    QVERIFY(fd >= 0);
    QCOMPARE(file->readAll(), QByteArray("print(1)\n"));
    if (end == "destroy") {
        file.reset();
        QVERIFY(!isOpen(fd));
        return;
    }
    file->close();
    QVERIFY(!isOpen(fd));
    if (end != "reopen")
        return;
    // The number freed is someone else's now; the file opened anew, by
    // Qt or by us, closes only what it opened itself.
    const int other = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    QCOMPARE(other, fd);
    file->setFileName(path);
    QVERIFY(file->open(QIODevice::ReadOnly));
    file->close();
    QVERIFY(openRegularFile(*file, path));
    const int again = file->handle();
    file.reset();
    QVERIFY(!isOpen(again));
    QVERIFY(isOpen(other));
    ::close(other);
}

TAVRIN_TEST_MAIN(tst_RegularFile)
#include "tst_regularfile.moc"
