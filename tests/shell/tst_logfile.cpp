/*
 * Tests the message handler and the LogFile helpers through the Seams hooks. logFolder and now fix
 * the folder, the day file's name (log-YYYY-MM-DD.log) and the time written in each line, so each
 * test reads back a known path. init removes the folder, the LogLevel setting and the cached
 * minimum level before every test, and cleanup resets the seams and the program directory. The
 * tests cover level filtering, line format, escaping and cutting, the change of day, concurrent
 * writers, unusable folders and day paths that are no regular file, and pruning by ClearLogFile.
 */
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QThread>
#include <QtTest>

#include <cstdio>
#include <memory>
#include <unistd.h>

#include "common/logfile.h"
#include "common/seams.h"
#include "tests/common/pipewatch.h"
#include "tests/common/testmain.h"

namespace {

QDateTime at(const char* text)
{
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate);
}

// A fixed context makes every line end with " (probe.cpp:7,void probe())", which the concurrent
// writers' pattern relies on.
void log(QtMsgType type, const QString& text)
{
    QMessageLogContext context("probe.cpp", 7, "void probe()", "default");
    customMessageHandler(type, context, text);
}

// A file that cannot be opened gives an empty list, so a test can assert that nothing was written;
// the empty piece after the final newline is dropped.
QStringList linesOf(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(f.readAll()).split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Takes what is written to the standard error stream while it lives.
class StandardErrorCapture
{
public:
    // stderr is flushed before the redirect so that output buffered earlier is not captured. The
    // original descriptor is saved and fd 2 is pointed at the temporary file; if the file cannot
    // be opened, stderr stays as it was.
    StandardErrorCapture()
    {
        std::fflush(stderr);
        m_saved = ::dup(STDERR_FILENO);
        if (m_file.open())
            ::dup2(m_file.handle(), STDERR_FILENO);
    }
    // The destructor restores stderr when take() was never called, so a failing test does not
    // leave it redirected.
    ~StandardErrorCapture() { restore(); }
    QByteArray take()
    {
        // restore() runs before the read, so anything still buffered is flushed into the file
        // first.
        restore();
        return TestEnv::readAll(m_file.fileName());
    }

private:
    void restore()
    {
        // A negative m_saved means stderr was already restored or was never saved, which makes
        // restore() safe to call twice, as take() followed by the destructor does.
        if (m_saved < 0)
            return;
        std::fflush(stderr);
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
        m_saved = -1;
    }
    QTemporaryFile m_file;
    int m_saved = -1;
};

// The helper creates any missing parent folders, writes "x\n" and then sets the modification time
// that pruning judges.
void touch(const QString& path, const QDateTime& modified)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("x\n");
    f.flush();   // a later flush would set the time again
    QVERIFY(f.setFileTime(modified, QFileDevice::FileModificationTime));
}

} // namespace

class tst_LogFile : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

    // The folder lies under the test object's temporary directory, and init removes it, so each
    // test starts without it.
    QString folder() const { return m_dir.path() + "/log"; }

private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        QDir(folder()).removeRecursively();
        const QString f = folder();
        Seams::logFolder = [f] { return f; };
        Seams::now = [] { return at("2024-03-05T10:11:12"); };
        // With the setting removed and the cached level reset, each test starts from the default
        // level.
        QSettings().remove("TOTAL/LogLevel");
        LogFile::resetMinimumLevel();
    }

    void cleanup()
    {
        Seams::reset();
        Seams::setProgramDir(TAVRIN_PROGRAM_DIR);
        QSettings().remove("TOTAL/LogLevel");
        LogFile::resetMinimumLevel();
    }

    void levels_data()
    {
        QTest::addColumn<QVariant>("setting");
        QTest::addColumn<QStringList>("written");
        const QVariant none;
        // Logging each type once shows which types a level lets through; with no setting the
        // result is the same as with 1, and 2 and 3 give the same lines. No row expects a line
        // labelled Warning, although a warning is logged in every row.
        QTest::newRow("no setting") << none << QStringList{"Info", "Critical", "Fatal"};
        QTest::newRow("0") << QVariant(0) << QStringList{"Debug", "Info", "Critical", "Fatal"};
        QTest::newRow("1") << QVariant(1) << QStringList{"Info", "Critical", "Fatal"};
        QTest::newRow("2") << QVariant(2) << QStringList{"Critical", "Fatal"};
        QTest::newRow("3") << QVariant(3) << QStringList{"Critical", "Fatal"};
        QTest::newRow("4") << QVariant(4) << QStringList{"Fatal"};
        QTest::newRow("5") << QVariant(5) << QStringList{};
    }

    void levels()
    {
        QFETCH(QVariant, setting);
        QFETCH(QStringList, written);
        if (setting.isValid())
            QSettings().setValue("TOTAL/LogLevel", setting);
        for (QtMsgType type : {QtDebugMsg, QtWarningMsg, QtInfoMsg, QtCriticalMsg, QtFatalMsg})
            log(type, "m");
        QStringList labels;
        for (const QString& line : linesOf(folder() + "/log-2024-03-05.log"))
            labels << line.section('[', 0, 0);
        QCOMPARE(labels, written);
    }

    void levelIsReadOncePerProcess()
    {
        // The level is read with the first message and then kept, so setting 0 afterwards lets no
        // debug line through until resetMinimumLevel forces a new read.
        log(QtDebugMsg, "first");                     // reads the default 1
        QSettings().setValue("TOTAL/LogLevel", 0);
        log(QtDebugMsg, "second");
        QVERIFY(linesOf(folder() + "/log-2024-03-05.log").isEmpty());
        LogFile::resetMinimumLevel();
        log(QtDebugMsg, "third");
        QCOMPARE(linesOf(folder() + "/log-2024-03-05.log").size(), 1);
    }

    void lineFormat_data()
    {
        QTest::addColumn<bool>("withContext");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("line");
        // "%1" comes back as it stands, so the message text is never treated as a format string.
        QTest::newRow("with context") << true << "hello %1 world"
                                      << "Critical[10:11:12]:hello %1 world (main.cpp:42,int main(int, char**))";
        QTest::newRow("without context") << false << "start " << "Critical[10:11:12]:start  (:0,)";
        QTest::newRow("non-ASCII in UTF-8") << false << "项目 ok" << "Critical[10:11:12]:项目 ok (:0,)";
        // Whatever a message holds (the phone's words, a file's, a user's
        // code test's error), it is one line that reads back unambiguously.
        const QString at = QStringLiteral("Critical[10:11:12]:");
        const QString end = QStringLiteral(" (:0,)");
        // Line breaks are written as \n and \r escapes, so a message never starts a new line and
        // cannot forge an entry.
        QTest::newRow("line breaks") << false << "a\nb\r\nc" << at + "a\\nb\\r\\nc" + end;
        QTest::newRow("a forged entry after a line break")
            << false << "first\nCritical[00:00:00]:FORGED LOG LINE (/x.cpp:1,f)"
            << at + "first\\nCritical[00:00:00]:FORGED LOG LINE (/x.cpp:1,f)" + end;
        QTest::newRow("tab, escape and a zero") << false << QString("a\tb") + QChar(0x1b) + QChar(0) + "c"
                                                << at + "a\\tb\\u001b\\u0000c" + end;
        // A literal backslash is doubled, so "a\n" typed as text cannot be read back as an escaped
        // line break.
        QTest::newRow("backslash stays readable") << false << "a\\n" << at + "a\\\\n" + end;
        QTest::newRow("Unicode line separator and next line")
            << false << QString("a") + QChar(0x2028) + "b" + QChar(0x85) + "c" << at + "a\\u2028b\\u0085c" + end;
        // A lone surrogate is escaped, while a complete pair beyond the basic plane is kept as its
        // UTF-8 bytes.
        QTest::newRow("half of a character") << false << QString("a") + QChar(0xd800) + "b" << at + "a\\ud800b" + end;
        QTest::newRow("a character beyond the basic plane")
            << false << QString::fromUtf8("a\xf0\x9f\x98\x80" "b") << at + QString::fromUtf8("a\xf0\x9f\x98\x80" "b") + end;
        // A message is cut past its bound, never inside an escape or a
        // character, and says how long it was.
        const int most = LogFile::kMostMessageBytes;
        const auto cut = [](qint64 bytes) { return QStringLiteral(" [cut: the message has %1 bytes]").arg(bytes); };
        QTest::newRow("a message at the bound") << false << QString(most, 'E') << at + QString(most, 'E') + end;
        QTest::newRow("one byte past the bound")
            << false << QString(most + 1, 'E') << at + QString(most, 'E') + cut(most + 1) + end;
        QTest::newRow("a code test's error of a million bytes")
            << false << QString(1000000, 'E') << at + QString(most, 'E') + cut(1000000) + end;
        QTest::newRow("an escape across the bound")
            << false << QString(most - 1, 'E') + "\n" << at + QString(most - 1, 'E') + cut(most) + end;
        QTest::newRow("a character across the bound")
            << false << QString(most - 2, 'E') + QString::fromUtf8("项") << at + QString(most - 2, 'E') + cut(most + 1) + end;
        QTest::newRow("a long message of escapes and characters")
            << false << QString(most, '\n') + QString::fromUtf8("项目")
            << at + QString("\\n").repeated(most / 2) + cut(most + 6) + end;
    }

    void lineFormat()
    {
        QFETCH(bool, withContext);
        QFETCH(QString, text);
        QFETCH(QString, line);
        QMessageLogContext none;
        QMessageLogContext some("main.cpp", 42, "int main(int, char**)", "default");
        // The handler is called directly, with either an empty context or a filled one.
        customMessageHandler(QtCriticalMsg, withContext ? some : none, text);
        QFile f(folder() + "/log-2024-03-05.log");
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The comparison is on raw bytes: UTF-8 without a BOM, with a single '\n' at the end.
        QCOMPARE(f.readAll(), (line + "\n").toUtf8());   // no BOM, no carriage return
    }

    void aMessageEitherSideOfMidnight()
    {
        // The day file follows each message's own time: 23:59:59 on 31 December goes to
        // log-2023-12-31.log, and a second later the next day's file begins.
        Seams::now = [] { return at("2023-12-31T23:59:59"); };
        log(QtInfoMsg, "late");
        Seams::now = [] { return at("2024-01-01T00:00:00"); };
        log(QtInfoMsg, "early");
        const QStringList before = linesOf(folder() + "/log-2023-12-31.log");
        const QStringList after = linesOf(folder() + "/log-2024-01-01.log");
        QCOMPARE(before.size(), 1);
        QCOMPARE(after.size(), 1);
        QVERIFY(before.first().startsWith("Info[23:59:59]:late "));
        QVERIFY(after.first().startsWith("Info[00:00:00]:early "));
    }

    void concurrentWritersGiveWholeLines()
    {
        // Six threads writing 300 messages each give 1800 lines of over 200 characters, long
        // enough that writes mixing into each other would break lines.
        const int threads = 6, perThread = 300;
        const QString filler(200, 'z');
        QList<QThread*> workers;
        for (int t = 0; t < threads; ++t) {
            workers << QThread::create([t, filler] {
                for (int i = 0; i < perThread; ++i)
                    log(QtInfoMsg, QString("t%1 n%2 %3 end").arg(t).arg(i).arg(filler));
            });
            workers.last()->start();
        }
        for (QThread* w : workers) {
            QVERIFY(w->wait(30000));
            delete w;
        }
        const QStringList lines = linesOf(folder() + "/log-2024-03-05.log");
        QCOMPARE(lines.size(), threads * perThread);
        // Every line must match from start to end, so no piece of another message may have slipped
        // into it.
        const QRegularExpression whole("^Info\\[10:11:12\\]:t\\d n\\d+ z{200} end \\(probe\\.cpp:7,void probe\\(\\)\\)$");
        QSet<QString> seen;
        for (const QString& line : lines) {
            QVERIFY2(whole.match(line).hasMatch(), qPrintable(line.left(80)));
            // The first two words, such as "Info[10:11:12]:t3 n17", are unique to each message;
            // 1800 distinct keys means none was lost or written twice.
            seen.insert(line.section(' ', 0, 1));
        }
        QCOMPARE(seen.size(), threads * perThread);
    }

    void missingFolderIsCreatedUnwritableIsDropped()
    {
        // None of a, b or log exists yet, so the first message must create the whole path.
        const QString deep = m_dir.path() + "/a/b/log";
        Seams::logFolder = [deep] { return deep; };
        log(QtInfoMsg, "made");
        QCOMPARE(linesOf(deep + "/log-2024-03-05.log").size(), 1);

        // A file where the folder should be: the message is dropped quietly,
        // the file is neither written to nor replaced, and the next message
        // to a usable folder is written as usual.
        const QString blocked = m_dir.path() + "/blocked";
        QFile block(blocked);
        QVERIFY(block.open(QIODevice::WriteOnly));
        block.write("not a log\n");
        block.close();
        Seams::logFolder = [blocked] { return blocked; };
        log(QtInfoMsg, "lost");
        QVERIFY(QFileInfo(blocked).isFile());
        QVERIFY(block.open(QIODevice::ReadOnly));
        QCOMPARE(block.readAll(), QByteArray("not a log\n"));
        block.close();
        Seams::logFolder = [deep] { return deep; };
        log(QtInfoMsg, "after");
        const QStringList lines = linesOf(deep + "/log-2024-03-05.log");
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines.at(0).startsWith("Info[10:11:12]:made "));
        QVERIFY(lines.at(1).startsWith("Info[10:11:12]:after "));
    }

    // A day file that is no regular file is not written: a pipe holds no
    // thread that logs, a link sends nothing to where it points (nor makes
    // the file it names).  The standard error stream says so once.
    void dayFileThatIsNoFile_data()
    {
        // Each row uses its own day, so its day path and its "elsewhere" target do not clash with
        // those left by earlier rows in the shared temporary directory.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("day");
        QTest::newRow("a pipe") << "pipe" << "2024-03-05";
        QTest::newRow("a link to a file") << "link" << "2024-03-06";
        QTest::newRow("a link that leads nowhere") << "dangling link" << "2024-03-07";
        QTest::newRow("a folder") << "folder" << "2024-03-08";
    }

    void dayFileThatIsNoFile()
    {
        QFETCH(QString, kind);
        QFETCH(QString, day);
        const QDateTime when = at(qPrintable(day + "T10:11:12"));
        Seams::now = [when] { return when; };
        QVERIFY(QDir().mkpath(folder()));
        const QString path = folder() + "/log-" + day + ".log";
        const QString target = m_dir.path() + "/elsewhere-" + day;
        if (kind == "pipe") {
            QVERIFY(makePipe(path));
        } else if (kind == "folder") {
            QVERIFY(QDir().mkpath(path));
        } else {
            // Only the "link" row creates the link's target, so the dangling link's target must
            // still not exist afterwards.
            if (kind == "link")
                touch(target, when);
            QVERIFY(QFile::link(target, path));
        }
        QByteArray said;
        {
            std::unique_ptr<PipeWatch> watch;
            // For the pipe row a watch on the path is set up before any logging, and finish()
            // tells whether logging waited on the pipe.
            if (kind == "pipe")
                watch = std::make_unique<PipeWatch>(path, 10000, PipeWatch::Release::Writer);
            // The capture lives in the inner scope, so stderr is restored before the checks below
            // print anything.
            StandardErrorCapture capture;
            log(QtInfoMsg, "not written");
            log(QtInfoMsg, "nor this");
            // Two messages are logged, but stderr must carry a single line, checked below: the
            // problem is reported once.
            said = capture.take();
            if (watch)
                QVERIFY2(watch->finish(), "the log waited on the pipe");
        }
        QFileInfo left(path);
        // The path still exists, or is still a link, and it has not been replaced by a regular
        // file.
        QVERIFY(left.exists() || left.isSymLink());
        QVERIFY(!left.isFile() || left.isSymLink());
        if (kind == "link")
            QCOMPARE(linesOf(target), QStringList{"x"});
        if (kind == "dangling link")
            QVERIFY(!QFileInfo::exists(target));
        QCOMPARE(said.count('\n'), 1);
        QVERIFY2(said.contains(QFile::encodeName(path)) && said.contains("not a regular file"), said.constData());
    }

    void theDefaultFolderIsInDocuments()
    {
        Seams::reset();
        Seams::now = [] { return at("2024-03-05T10:11:12"); };
        // With the seams reset, the default folder is "log" under the documents location, and the
        // day file's name follows from the date.
        QCOMPARE(LogFile::folder(), TestEnv::documents() + "/log");
        QCOMPARE(LogFile::filePath(QDate(2024, 3, 5)), TestEnv::documents() + "/log/log-2024-03-05.log");
    }

    void pruning_data()
    {
        QTest::addColumn<QDateTime>("modified");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<bool>("kept");
        // A day file is kept while its age is at most one calendar month. From 2023-01-31, one
        // month on is 2023-02-28, so 10:00:00 that day is kept and 10:00:01 is removed. In 2024
        // the month ends on the 29th, so the 28th at 10:00:01 still keeps the file.
        QTest::newRow("exactly one month: kept") << at("2023-01-31T10:00:00") << at("2023-02-28T10:00:00") << true;
        QTest::newRow("one second more: removed") << at("2023-01-31T10:00:00") << at("2023-02-28T10:00:01") << false;
        QTest::newRow("leap year, 28th: kept") << at("2024-01-31T10:00:00") << at("2024-02-28T10:00:01") << true;
        QTest::newRow("leap year, 29th: removed") << at("2024-01-31T10:00:00") << at("2024-02-29T10:00:01") << false;
        QTest::newRow("yesterday: kept") << at("2024-03-04T10:00:00") << at("2024-03-05T10:00:00") << true;
    }

    void pruning()
    {
        QFETCH(QDateTime, modified);
        QFETCH(QDateTime, now);
        QFETCH(bool, kept);
        // A folder named like a day file must survive pruning.
        QVERIFY(QDir().mkpath(folder() + "/log-2000-01-01.log"));   // a folder with a day-file name
        const QString day = folder() + "/log-2023-01-31.log";
        touch(day, modified);
        // These names are close to the day-file pattern but not it, and their old time would get
        // them removed if they matched: they must all stay.
        const QStringList others{"notes.txt", "log-2023-01-31.log.bak", "Log-2023-01-31.log", "log-23-1-31.log"};
        for (const QString& o : others)
            touch(folder() + "/" + o, at("2000-01-01T00:00:00"));
        Seams::now = [now] { return now; };

        ClearLogFile();

        QCOMPARE(QFile::exists(day), kept);
        for (const QString& o : others)
            QVERIFY2(QFile::exists(folder() + "/" + o), qPrintable(o));
        QVERIFY(QFileInfo(folder() + "/log-2000-01-01.log").isDir());
    }

    // Pruning removes old day files of the folder it listed, never through
    // a link: a link under a day file's name stays, with what it points to,
    // and a folder swapped for a link after its listing loses nothing
    // where the link points.
    void pruningFollowsNoLink_data()
    {
        QTest::addColumn<QString>("link");
        QTest::newRow("a day file that is a link") << "file";
        QTest::newRow("the folder swapped for a link after its listing") << "folder";
    }

    void pruningFollowsNoLink()
    {
        QFETCH(QString, link);
        const QDateTime old = at("2000-01-01T00:00:00");
        const QString outside = m_dir.path() + "/outside";
        QVERIFY(QDir().mkpath(outside));
        touch(outside + "/log-2000-01-01.log", old);
        touch(folder() + "/log-2000-01-02.log", old);
        if (link == "file")
            QVERIFY(QFile::link(outside + "/log-2000-01-01.log", folder() + "/log-2000-01-01.log"));
        else
            touch(folder() + "/log-2000-01-01.log", old);
        bool swapped = false;
        // The hook runs once the folder has been listed; in the "folder" row it moves the folder
        // aside and puts a link to outside in its place, so removals made by path would reach
        // outside.
        Seams::afterFolderListed = [&](const QString& listed) {
            if (link == "folder" && !swapped && listed == folder())
                swapped = QDir().rename(folder(), m_dir.path() + "/aside") && QFile::link(outside, folder());
        };

        ClearLogFile();

        // The file behind the link is untouched in both rows.
        QCOMPARE(linesOf(outside + "/log-2000-01-01.log"), QStringList{"x"});
        if (link == "file") {
            QVERIFY(QFileInfo(folder() + "/log-2000-01-01.log").isSymLink());
            // The real old day file beside the link is still removed.
            QVERIFY(!QFileInfo::exists(folder() + "/log-2000-01-02.log"));
        } else {
            QVERIFY(swapped);
            // The old files are gone from the folder that was listed, which now sits at "aside",
            // while outside keeps its file.
            QCOMPARE(QDir(m_dir.path() + "/aside").entryList(QDir::Files), QStringList());
            // This removes the link left where the folder was.
            QVERIFY(QFile::remove(folder()));
        }
    }

    void pruningWithoutFolderCreatesNothing()
    {
        // Pruning with no log folder must not create it.
        ClearLogFile();
        QVERIFY(!QFileInfo::exists(folder()));
    }
};

TAVRIN_TEST_MAIN(tst_LogFile)
#include "tst_logfile.moc"
