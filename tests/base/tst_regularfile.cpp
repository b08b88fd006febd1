// Regular files opened for Qt to read: the descriptor a QFile is handed
// lives exactly as long as the file is open, and a bounded read takes no
// more than one byte past its bound, whatever the file did since its size
// was looked at, holding no buffer of the bound's size.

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
    void readsAtMostOneBytePastTheBound_data();
    void readsAtMostOneBytePastTheBound();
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

void tst_RegularFile::readsAtMostOneBytePastTheBound_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("grown");  // bytes added once the file is open
    QTest::addColumn<int>("from");   // where the read starts
    QTest::addColumn<int>("bound");
    QTest::addColumn<int>("read");
    QTest::newRow("empty") << 0 << 0 << 0 << 1000 << 0;
    QTest::newRow("small") << 10 << 0 << 0 << 1000 << 10;
    QTest::newRow("the bound") << 1000 << 0 << 0 << 1000 << 1000;
    QTest::newRow("one past") << 1001 << 0 << 0 << 1000 << 1001;
    QTest::newRow("far past") << 5000 << 0 << 0 << 1000 << 1001;
    QTest::newRow("grew within the bound") << 10 << 300 << 0 << 1000 << 310;
    QTest::newRow("grew past the bound") << 10 << 5000 << 0 << 1000 << 1001;
    QTest::newRow("from the middle") << 100 << 0 << 40 << 1000 << 60;
    QTest::newRow("from the middle, past") << 3000 << 0 << 1000 << 1000 << 1001;
}

void tst_RegularFile::readsAtMostOneBytePastTheBound()
{
    QFETCH(int, size);
    QFETCH(int, grown);
    QFETCH(int, from);
    QFETCH(int, bound);
    QFETCH(int, read);
    QTemporaryDir dir;
    const QString path = dir.filePath("a.lua");
    QByteArray text;
    for (int i = 0; i < size + grown; ++i)
        text.append(char('a' + i % 26));
    QVERIFY(writeText(path, text.left(size)));

    QFile file;
    QVERIFY(openRegularFile(file, path));
    QVERIFY(file.seek(from));
    if (grown > 0) {
        QFile more(path);
        QVERIFY(more.open(QIODevice::Append));
        QCOMPARE(more.write(text.mid(size)), qint64(grown));
    }
    QByteArray bytes("left from before");
    QVERIFY(readAtMost(file, bound, bytes));
    QCOMPARE(bytes.size(), read);
    QCOMPARE(bytes, text.mid(from, read));
    // Room for what was read and a little more, not for the bound: a file
    // read whole is held by its size.
    QVERIFY2(bytes.capacity() <= 2 * (read + 1) + 64, qPrintable(QString::number(bytes.capacity())));
}
