// Pipes at the files of the program's stores and at their side files, put
// there before the start or while the program runs, and files it cannot use
// (text where a database belongs, files it may not read and write, links to
// a file that is no database, locks another program keeps): the program
// shows its window, closes in order and ends, says which file it does not
// use, and leaves the file as it is.  Each row runs the real window in a child
// process of its own, within a bound: a child held by a pipe fails its row
// instead of holding the run.

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <sys/time.h>

#include "tests/common/testmain.h"

class tst_StorePipes : public QObject
{
    Q_OBJECT

private slots:
    void pipeAtAStoreFile_data();
    void pipeAtAStoreFile();
};

namespace {

// A bookmark store with one bookmark in it, as a run before left it.
QString makeBookmarkStore(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QString name = QStringLiteral("fixture");
    QString error;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        QSqlQuery query(db);
        if (!db.open())
            error = db.lastError().text();
        else if (!query.exec(QStringLiteral("CREATE TABLE BookMark (id integer primary key autoincrement, "
                                            "projectname varchar(50), filename varchar(50), line integer, "
                                            "content varchar(50))"))
                 || !query.exec(QStringLiteral("INSERT INTO BookMark VALUES (1, 'p', 'qmr/src/a.lua', 3, 'x')")))
            error = query.lastError().text();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return error;
}

} // namespace

void tst_StorePipes::pipeAtAStoreFile_data()
{
    QTest::addColumn<QString>("file");       // below HOME, or "<program>/..." beside the program
    QTest::addColumn<QString>("kind");       // what stands there (see below)
    QTest::addColumn<bool>("whileRunning");  // else before the start (pipes only)
    QTest::addColumn<QString>("told");       // where the user is told, besides the log; "-": nothing is refused
    // Whether the program's own settings file holds what the quit wrote:
    // only the store that cannot serve is set aside.
    QTest::addColumn<bool>("written");
    const QString store = QStringLiteral(".local/share/Ostery/Tavrin/Ostery/Tavrin_DB.db");
    const QString settings = QStringLiteral(".config/Ostery/Tavrin.conf");
    const QString lexer = QStringLiteral(".config/Ostery/Tavrin/lexerColor.txt");
    QTest::newRow("bookmark store journal") << store + "-journal" << "pipe" << false << "PANE" << true;
    QTest::newRow("bookmark store write-ahead log") << store + "-wal" << "pipe" << false << "PANE" << true;
    QTest::newRow("API database journal") << "<program>/sys.db-journal" << "pipe" << false << "PANE" << true;
    QTest::newRow("API database write-ahead log") << "<program>/sys.db-wal" << "pipe" << false << "PANE" << true;
    // Passed over at the start (it is no file to read), refused at the
    // quit's write: said in a box before the window goes, as the pane goes
    // with it.
    QTest::newRow("colour-style file") << lexer << "pipe" << false << "MESSAGE" << true;
    // Read at the start (the lock is no concern of a read), refused at the
    // quit's write.
    QTest::newRow("colour-style lock file, held by another program") << lexer + ".lock" << "held" << false
                                                                       << "MESSAGE" << true;
    QTest::newRow("colour-style lock file") << lexer + ".lock" << "pipe" << false << "PANE" << true;
    QTest::newRow("settings lock file") << settings + ".lock" << "pipe" << false << "MESSAGE" << false;
    // Where Qt's own file and colour choosers keep what they remember: a
    // store of its own, set aside alone.
    QTest::newRow("the choosers' settings file") << ".config/QtProject.conf" << "pipe" << false << "MESSAGE"
                                                 << true;
    QTest::newRow("settings file, while running") << settings << "pipe" << true << "MESSAGE" << false;
    QTest::newRow("settings lock file, while running") << settings + ".lock" << "pipe" << true << "MESSAGE"
                                                       << false;
    // Another program takes the lock while the program runs: the quit's
    // settings are not written, and the box says so.
    QTest::newRow("settings lock file, held by another program at the quit")
        << settings + ".lock" << "held" << true << "MESSAGE" << false;
    QTest::newRow("organisation's settings file, while running") << ".config/Ostery.conf" << "pipe" << true
                                                                 << "MESSAGE" << false;
    QTest::newRow("colour-style file, while running") << lexer << "pipe" << true << "MESSAGE" << true;

    // Files the program cannot use: text where a database belongs, a file it
    // may not read and write (mode 000), a link to a file that is no
    // database.  Each is named once, and the program goes on.
    QTest::newRow("bookmark store") << store << "pipe" << false << "PANE" << true;
    QTest::newRow("bookmark store, text") << store << "garbage" << false << "PANE" << true;
    QTest::newRow("bookmark store, unreadable") << store << "unreadable" << false << "PANE" << true;
    QTest::newRow("bookmark store journal, unreadable") << store + "-journal" << "unreadable" << false << "PANE"
                                                        << true;
    QTest::newRow("bookmark store write-ahead log, unreadable") << store + "-wal" << "unreadable" << false << "PANE"
                                                                << true;
    QTest::newRow("bookmark store, a link to a file that is no database") << store << "link" << false << "PANE"
                                                                          << true;
    QTest::newRow("API database, text") << "<program>/sys.db" << "garbage" << false << "PANE" << true;
    QTest::newRow("API database, unreadable") << "<program>/sys.db" << "unreadable" << false << "PANE" << true;
    QTest::newRow("settings file, unreadable") << settings << "unreadable" << false << "MESSAGE" << false;
    QTest::newRow("organisation's settings file, unreadable") << ".config/Ostery.conf" << "unreadable" << false
                                                               << "MESSAGE" << false;
    QTest::newRow("the choosers' settings file, unreadable") << ".config/QtProject.conf" << "unreadable" << false
                                                              << "MESSAGE" << true;
    QTest::newRow("colour-style file, unreadable") << lexer << "unreadable" << false << "PANE" << true;
    // A link a dotfile manager put in the user's settings folder is followed.
    QTest::newRow("settings file, a link to a usable file") << settings << "dotfile" << false << "-" << true;

    // The lock every settings write takes (the quit's among them): one it
    // may not read and write, or a link, is refused at the start; one
    // another program holds (or keeps making anew) is waited on for a moment
    // at the first write (the install's identifier, stored as the start's
    // update check makes it), then refused.  The program ends either way.
    QTest::newRow("settings lock file, unreadable") << settings + ".lock" << "unreadable" << false << "MESSAGE"
                                                    << false;
    QTest::newRow("settings lock file, a link to a file outside") << settings + ".lock" << "link" << false
                                                                   << "MESSAGE" << false;
    QTest::newRow("settings lock file, held by another program") << settings + ".lock" << "held" << false << "PANE"
                                                                  << false;
    QTest::newRow("settings lock file, a file another program keeps touching")
        << settings + ".lock" << "touched" << false << "PANE" << false;
}

void tst_StorePipes::pipeAtAStoreFile()
{
    QFETCH(QString, file);
    QFETCH(QString, kind);
    QFETCH(bool, whileRunning);
    QFETCH(QString, told);
    QFETCH(bool, written);
    QTemporaryDir home;
    QTemporaryDir program;
    QTemporaryDir outside;
    // The child's temporary folder, one any user may write in as in the
    // system's: the program leaves nothing in it.
    QTemporaryDir temporary;
    QVERIFY(home.isValid() && program.isValid() && outside.isValid() && temporary.isValid());
    QVERIFY(::chmod(QFile::encodeName(temporary.path()).constData(), 01777) == 0);
    QVERIFY(QFile::copy(QStringLiteral(TAVRIN_PROGRAM_DIR "/sys.db"), program.filePath("sys.db")));
    QProcessEnvironment env = TestEnv::childEnvironment(home.path());
    env.insert("TMPDIR", temporary.path());
    // The web addresses stay on this machine when the program's own
    // settings file is no longer read: the organisation's holds them too,
    // and the other way round.
    const QString appSettings = home.filePath(".config/Ostery/Tavrin.conf");
    QVERIFY(QFile::copy(appSettings, home.filePath(".config/Ostery.conf")));
    QCOMPARE(makeBookmarkStore(home.filePath(".local/share/Ostery/Tavrin/Ostery/Tavrin_DB.db")), QString());
    // A colour-style file of the user's own, as a run before saved it.
    QVERIFY(TestEnv::writeFile(home.filePath(".config/Ostery/Tavrin/lexerColor.txt"),
                               "[LEXERLUA]\n1\\DESCRIPTION=Default\n1\\ID=0\n1\\COLOR=#ffffff\nsize=1\n"));
    QVERIFY(TestEnv::writeFile(home.filePath(".config/QtProject.conf"), "[FileDialog]\nshortcuts=\n"));

    const QString path = file.startsWith("<program>/") ? program.filePath(file.mid(10)) : home.filePath(file);
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QByteArray text = QByteArray("this is no database, only some text\n").repeated(50);
    const QString target = outside.filePath("notes.txt");
    QByteArray before;  // what a file left as it is holds
    QLockFile holder(path.chopped(5) + ".lock");
    if (!whileRunning) {
        if (kind == "pipe") {
            QFile::remove(path);
            if (::mkfifo(QFile::encodeName(path).constData(), 0600) != 0)
                QSKIP("no named pipes here");
        } else if (kind == "garbage" || kind == "touched") {
            QVERIFY(TestEnv::writeFile(path, text));
        } else if (kind == "unreadable") {
            if (!QFileInfo::exists(path))
                QVERIFY(TestEnv::writeFile(path, QByteArray()));
            QVERIFY(::chmod(QFile::encodeName(path).constData(), 0) == 0);
        } else if (kind == "link" || kind == "dotfile") {
            // The file's own text, moved elsewhere with a link to it.
            QVERIFY(TestEnv::writeFile(target, kind == "link" ? text : TestEnv::readAll(path)));
            QFile::remove(path);
            QVERIFY(QFile::link(target, path));
        } else if (kind == "held") {
            QVERIFY(holder.tryLock(0));
        }
        if (kind == "garbage" || kind == "link" || kind == "held" || kind == "touched")
            before = TestEnv::readAll(path);
    }
    // A mode the program may ignore does not show what a user sees.
    if (kind == "unreadable" && Unprivileged::isRoot()) {
        for (const QString& folder : {home.path(), program.path()}) {
            const QString why = Unprivileged::handOver(folder);
            if (!why.isEmpty())
                QSKIP(qPrintable("cannot run as an unprivileged user: " + why));
        }
        Unprivileged::ask(env);
    }

    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList args{program.path()};
    if (whileRunning)
        args << path;
    if (whileRunning && kind == "held")
        args << "held";
    child.start(QStringLiteral(STOREPIPECHILD_PATH), args);
    QVERIFY(child.waitForStarted(10000));
    // Another program keeps making the lock anew while the program runs.
    QDeadlineTimer bound(30000 * TestEnv::kWaitScale);
    bool ended = false;
    while (!ended && !bound.hasExpired()) {
        ended = child.waitForFinished(100);
        if (kind == "touched")
            ::utimes(QFile::encodeName(path).constData(), nullptr);
    }
    if (!ended) {
        child.kill();
        child.waitForFinished(10000);
    }
    const QString said = QString::fromUtf8(child.readAllStandardOutput());
    QVERIFY2(!said.contains("CANNOT DROP"), qPrintable(said));
    QVERIFY2(ended, qPrintable("the program did not end: " + said));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    QVERIFY2(said.contains("SHOWN\n"), qPrintable(said));
    if (whileRunning && kind == "held")
        QVERIFY2(said.contains("HELD\n") && !said.contains("NOT HELD"), qPrintable(said));
    else if (whileRunning)
        QVERIFY2(said.contains("PIPE\n") && !said.contains("NO PIPE"), qPrintable(said));
    QVERIFY2(said.endsWith("CLOSED\nENDED\n"), qPrintable(said));
    // A store set aside for the session went with it.
    QCOMPARE(QDir(temporary.path()).entryList({"Tavrin-*"}, QDir::AllEntries | QDir::Hidden), QStringList());
    // Once.
    const QStringList naming = said.split('\n').filter(path);
    if (told.isEmpty() || told == "-") {
        QVERIFY2(naming.isEmpty(), qPrintable(said));
    } else {
        QVERIFY2(naming.size() == 1 && naming.first().startsWith(told + " "), qPrintable(said));
    }

    // The file is left as it is (a lock another program held goes with
    // it), and the log names it.
    struct stat info;
    QVERIFY(::lstat(QFile::encodeName(path).constData(), &info) == 0 || (whileRunning && kind == "held"));
    if (written) {
        QVERIFY2(TestEnv::readAll(appSettings).contains("[FILEPATH]"), TestEnv::readAll(appSettings).constData());
    } else if (kind != "pipe" || path != appSettings) {
        QVERIFY2(!TestEnv::readAll(appSettings).contains("[FILEPATH]"), TestEnv::readAll(appSettings).constData());
    }
    if (kind == "pipe")
        QVERIFY(S_ISFIFO(info.st_mode));
    else if (kind == "unreadable")
        QCOMPARE(int(info.st_mode & 07777), 0);
    else if (kind == "link" || kind == "dotfile")
        QVERIFY(S_ISLNK(info.st_mode));
    if (kind == "garbage" || kind == "link" || kind == "held" || kind == "touched")
        QCOMPARE(TestEnv::readAll(path), before);
    const QString log = home.filePath("Documents/log/log-" + QDate::currentDate().toString("yyyy-MM-dd") + ".log");
    if (told == "-") {
        // Used as it is: nothing refused, and the quit's settings went
        // through the link into the file it leads to.
        QVERIFY2(!TestEnv::readAll(log).contains("is not used"), TestEnv::readAll(log).right(4000).constData());
        QVERIFY2(TestEnv::readAll(target).contains("[FILEPATH]"), TestEnv::readAll(target).constData());
        return;
    }
    QVERIFY2(TestEnv::readAll(log).contains(QFile::encodeName(path)), TestEnv::readAll(log).right(4000).constData());
}

TAVRIN_TEST_MAIN(tst_StorePipes)
#include "tst_storepipes.moc"
