// Regular files opened for Qt to read: the descriptor a QFile is handed
// lives exactly as long as the file is open, and a bounded read takes no
// more than one byte past its bound, whatever the file did since its size
// was looked at, holding no buffer of the bound's size.

#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/regularfile.h"
#include "tests/common/rowlanguage.h"
#include "tests/common/testmain.h"
#include "tests/common/unprivileged.h"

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
    void readByPositionReportsALateFailure();
    void copyNamesWhatFailed_data();
    void copyNamesWhatFailed();
    void reasonsInTheUsersWords_data();
    void reasonsInTheUsersWords();
    void everyReasonInChinese();
    void makeFoldersSaysWhy_data();
    void makeFoldersSaysWhy();
    void tooLargeIsSaid_data();
    void tooLargeIsSaid();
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

// A read that fails after some bytes is a failure, not the end of the file.
// The process's own memory read through /proc gives one: a mapping of a
// file reaches a page past the file's end, where reading fails (EIO), so a
// read across that edge gets the bytes before it and then the failure.
void tst_RegularFile::readByPositionReportsALateFailure()
{
    const long page = ::sysconf(_SC_PAGESIZE);
    QTemporaryDir dir;
    const QString path = dir.filePath("page");
    QVERIFY(writeText(path, QByteArray(int(page), 'p')));
    const Descriptor file(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC));
    QVERIFY(file.isOpen());
    void* mapped = ::mmap(nullptr, size_t(2 * page), PROT_READ, MAP_SHARED, file.get(), 0);
    QVERIFY(mapped != MAP_FAILED);
    const Descriptor memory(::open("/proc/self/mem", O_RDONLY | O_CLOEXEC));
    QVERIFY(memory.isOpen());
    const off_t edge = off_t(reinterpret_cast<quintptr>(mapped)) + off_t(page);

    char bytes[200];
    QCOMPARE(readAllAt(memory.get(), edge - 100, bytes, 100), ssize_t(100));  // before the edge: read whole
    QCOMPARE(QByteArray(bytes, 100), QByteArray(100, 'p'));
    errno = 0;
    const ssize_t got = readAllAt(memory.get(), edge - 100, bytes, sizeof bytes);
    const int why = errno;
    ::munmap(mapped, size_t(2 * page));
    QCOMPARE(got, ssize_t(-1));
    QCOMPARE(why, EIO);
}

// A copy that fails says which side failed: a source that cannot be read is
// not the target's failure.
void tst_RegularFile::copyNamesWhatFailed_data()
{
    QTest::addColumn<int>("sourceMode");
    QTest::addColumn<int>("targetMode");
    QTest::addColumn<int>("result");
    QTest::newRow("both fine") << O_RDONLY << O_WRONLY << int(RegularCopy::Copied);
    QTest::newRow("the source cannot be read") << O_WRONLY << O_WRONLY << int(RegularCopy::SourceFailed);
    QTest::newRow("the target cannot be written") << O_RDONLY << O_RDONLY << int(RegularCopy::TargetFailed);
}

void tst_RegularFile::copyNamesWhatFailed()
{
    QFETCH(int, sourceMode);
    QFETCH(int, targetMode);
    QFETCH(int, result);
    QTemporaryDir dir;
    QVERIFY(writeText(dir.filePath("from"), "print(1)\n"));
    QVERIFY(writeText(dir.filePath("to"), ""));
    const Descriptor from(::open(QFile::encodeName(dir.filePath("from")).constData(), sourceMode | O_CLOEXEC));
    const Descriptor to(::open(QFile::encodeName(dir.filePath("to")).constData(), targetMode | O_CLOEXEC));
    QVERIFY(from.isOpen() && to.isOpen());
    int error = 0;
    QCOMPARE(int(copyRegularFileInto(from.get(), to.get(), &error)), result);
    if (result != int(RegularCopy::Copied))
        QCOMPARE(error, EBADF);
}

// The reason of a failure, in the user's language: a phrase that reads the
// same on a line of its own and inside a sentence.
void tst_RegularFile::reasonsInTheUsersWords_data()
{
    QTest::addColumn<QString>("translation");  // empty: the source texts
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("words");
    QTest::newRow("a folder in the way") << "" << int(EISDIR) << "it is a folder";
    QTest::newRow("a folder in the way, Chinese") << "tavrin_cn.qm" << int(EISDIR) << QString::fromUtf8("它是一个文件夹");
    QTest::newRow("a link to itself, Chinese")
        << "tavrin_cn.qm" << int(ELOOP) << QString::fromUtf8("链接指向自身或经过的链接过多");
    QTest::newRow("a name too long, Chinese") << "tavrin_cn.qm" << int(ENAMETOOLONG) << QString::fromUtf8("名称太长");
    QTest::newRow("a name too long, English") << "tavrin_en.qm" << int(ENAMETOOLONG) << "the name is too long";
    QTest::newRow("past the file size limit, Chinese")
        << "tavrin_cn.qm" << int(EFBIG) << QString::fromUtf8("文件将超出系统允许的大小");
    QTest::newRow("a refused connection, Chinese")
        << "tavrin_cn.qm" << int(ECONNREFUSED) << QString::fromUtf8("连接被拒绝");
    // A folder that keeps hidden entries is not deleted.
    QTest::newRow("a folder not empty") << "" << int(ENOTEMPTY) << "the folder is not empty";
    QTest::newRow("a folder not empty, Chinese") << "tavrin_cn.qm" << int(ENOTEMPTY) << QString::fromUtf8("文件夹不是空的");
    QTest::newRow("out of memory, Chinese") << "tavrin_cn.qm" << int(ENOMEM) << QString::fromUtf8("内存不足");
    // What network file systems answer.
    QTest::newRow("no locks") << "" << int(ENOLCK) << "the file system cannot lock files";
    QTest::newRow("no locks, Chinese") << "tavrin_cn.qm" << int(ENOLCK) << QString::fromUtf8("文件系统不能锁定文件");
    QTest::newRow("no locks, English") << "tavrin_en.qm" << int(ENOLCK) << "the file system cannot lock files";
    QTest::newRow("a stale handle, Chinese")
        << "tavrin_cn.qm" << int(ESTALE) << QString::fromUtf8("文件所在的服务器已不认识它（它在那里被删除或替换了）");
    QTest::newRow("an input/output error, Chinese")
        << "tavrin_cn.qm" << int(EIO) << QString::fromUtf8("磁盘或其文件系统读写失败");
    QTest::newRow("a cause without words of its own") << "" << int(EXDEV) << QString("the system reported the error %1").arg(EXDEV);
    QTest::newRow("a cause without words of its own, Chinese")
        << "tavrin_cn.qm" << int(EXDEV) << QString::fromUtf8("系统报告了错误 %1").arg(EXDEV);
    QTest::newRow("a cause without words of its own, English")
        << "tavrin_en.qm" << int(EXDEV) << QString("the system reported the error %1").arg(EXDEV);
}

void tst_RegularFile::reasonsInTheUsersWords()
{
    QFETCH(QString, translation);
    QFETCH(int, error);
    QFETCH(QString, words);
    const RowLanguage language(translation);
    QVERIFY(language.loaded());
    QCOMPARE(systemErrorText(error), words);
    // On a line of its own after the program's text, as a save's box and
    // pane show it.
    QCOMPARE(saveFailedText(QStringLiteral("/w/a.lua"), error),
             QCoreApplication::translate("QObject", "save file(") + QStringLiteral("/w/a.lua")
                 + QCoreApplication::translate("QObject", ") failed") + QLatin1Char('\n') + words);
}

// No error number gives the system's English words in a Chinese message.
void tst_RegularFile::everyReasonInChinese()
{
    const RowLanguage language(QStringLiteral("tavrin_cn.qm"));
    QVERIFY(language.loaded());
    for (int error = 1; error < 134; ++error) {
        const QString words = systemErrorText(error);
        QVERIFY2(!words.contains(QRegularExpression(QStringLiteral("[A-Za-z]"))),
                 qPrintable(QStringLiteral("%1: %2").arg(error).arg(words)));
    }
}

// A folder made with the folders above it, or the system's reason why not.
void tst_RegularFile::makeFoldersSaysWhy_data()
{
    QTest::addColumn<QString>("before");  // what lies in the temporary folder first
    QTest::addColumn<QString>("path");    // the folder to make, below it
    QTest::addColumn<int>("error");
    QTest::newRow("three levels at once") << "" << "a/b/c" << 0;
    QTest::newRow("a folder already there") << "folder:a/b" << "a/b" << 0;
    QTest::newRow("through a link to a folder") << "link:l=a;folder:a" << "l/b" << 0;
    QTest::newRow("a file of that name") << "file:a/b" << "a/b" << int(EEXIST);
    QTest::newRow("a link that leads nowhere") << "link:a=gone" << "a" << int(EEXIST);
    QTest::newRow("a file on the way") << "file:a" << "a/b/c" << int(ENOTDIR);
    QTest::newRow("a name too long") << "" << "a/" + QString(256, 'n') + "/c" << int(ENAMETOOLONG);
    QTest::newRow("a folder this user may not write") << "folder:ro;mode:ro=555" << "ro/a/b" << int(EACCES);
}

void tst_RegularFile::makeFoldersSaysWhy()
{
    QFETCH(QString, before);
    QFETCH(QString, path);
    QFETCH(int, error);
    if (error == EACCES)
        UNPRIVILEGED_ROW();
    QTemporaryDir dir;
    for (const QString& step : before.split(';', Qt::SkipEmptyParts)) {
        const QString what = step.section(':', 0, 0);
        const QString arg = step.section(':', 1);
        if (what == "folder")
            QVERIFY(QDir(dir.path()).mkpath(arg));
        else if (what == "file")
            QVERIFY(QDir(dir.path()).mkpath(QFileInfo(arg).path()) && writeText(dir.filePath(arg), "x"));
        else if (what == "link")
            QVERIFY(QFile::link(dir.filePath(arg.section('=', 1)), dir.filePath(arg.section('=', 0, 0))));
        else if (what == "mode")
            QCOMPARE(::chmod(QFile::encodeName(dir.filePath(arg.section('=', 0, 0))).constData(),
                             arg.section('=', 1).toUInt(nullptr, 8)), 0);
    }
    const auto writable = qScopeGuard([&] { ::chmod(QFile::encodeName(dir.filePath("ro")).constData(), 0755); });
    QCOMPARE(makeFolders(dir.filePath(path)), error);
    QCOMPARE(QFileInfo(dir.filePath(path)).isDir(), error == 0);
    // A file in the way is left as it was.
    if (before.startsWith("file:"))
        QVERIFY(QFileInfo(dir.filePath(before.mid(5))).isFile());
}

// A file past the bound is said to be too large, also one whose size said
// nothing of what it holds.
void tst_RegularFile::tooLargeIsSaid_data()
{
    QTest::addColumn<QString>("path");  // empty: a file of 20 bytes
    QTest::newRow("a file larger than the bound") << "";
    QTest::newRow("a file of the system, its size 0") << "/proc/self/status";
}

void tst_RegularFile::tooLargeIsSaid()
{
    QFETCH(QString, path);
    QTemporaryDir dir;
    if (path.isEmpty()) {
        path = dir.filePath("big.txt");
        QVERIFY(writeText(path, QByteArray(20, 'x')));
    }
    QByteArray bytes("old");
    QCOMPARE(readRegularFile(path, 10, bytes),
             QStringLiteral("the file(%1) is too large to be opened as text").arg(path));
    QVERIFY(bytes.isEmpty());
}

TAVRIN_TEST_MAIN(tst_RegularFile)
#include "tst_regularfile.moc"
