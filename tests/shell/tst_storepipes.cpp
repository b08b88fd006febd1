// Pipes at the files of the program's stores and at their side files, put
// there before the start or while the program runs: the program shows its
// window, closes in order and ends, says which file it does not use, and
// leaves the pipe as it is.  Each row runs the real window in a child
// process of its own, within a bound: a child held by a pipe fails its row
// instead of holding the run.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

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
    QTest::addColumn<QString>("file");      // below HOME, or "<program>/..." beside the program
    QTest::addColumn<bool>("whileRunning");  // else before the start
    QTest::addColumn<QString>("told");       // where the user is told, besides the log
    const QString store = QStringLiteral(".local/share/Ostery/Tavrin/Ostery/Tavrin_DB.db");
    QTest::newRow("bookmark store journal") << store + "-journal" << false << "PANE";
    QTest::newRow("bookmark store write-ahead log") << store + "-wal" << false << "PANE";
    QTest::newRow("API database journal") << "<program>/sys.db-journal" << false << "PANE";
    QTest::newRow("API database write-ahead log") << "<program>/sys.db-wal" << false << "PANE";
    // Passed over at the start (it is no file to read), refused at the
    // quit's write: the log only.
    QTest::newRow("colour-style file") << ".config/Ostery/Tavrin/lexerColor.txt" << false << "";
    QTest::newRow("colour-style lock file") << ".config/Ostery/Tavrin/lexerColor.txt.lock" << false << "PANE";
    QTest::newRow("settings lock file") << ".config/Ostery/Tavrin.conf.lock" << false << "MESSAGE";
    // Where Qt's own file and colour choosers keep what they remember.
    QTest::newRow("the choosers' settings file") << ".config/QtProject.conf" << false << "MESSAGE";
    QTest::newRow("settings file, while running") << ".config/Ostery/Tavrin.conf" << true << "";
    QTest::newRow("settings lock file, while running") << ".config/Ostery/Tavrin.conf.lock" << true << "";
    QTest::newRow("organisation's settings file, while running") << ".config/Ostery.conf" << true << "";
    QTest::newRow("colour-style file, while running") << ".config/Ostery/Tavrin/lexerColor.txt" << true << "";
}

void tst_StorePipes::pipeAtAStoreFile()
{
    QFETCH(QString, file);
    QFETCH(bool, whileRunning);
    QFETCH(QString, told);
    QTemporaryDir home;
    QTemporaryDir program;
    QVERIFY(home.isValid() && program.isValid());
    QVERIFY(QFile::copy(QStringLiteral(TAVRIN_PROGRAM_DIR "/sys.db"), program.filePath("sys.db")));
    QProcessEnvironment env = TestEnv::childEnvironment(home.path());
    // The web addresses stay on this machine when the program's own
    // settings file is no longer read: the organisation's holds them too,
    // and the other way round.
    const QString appSettings = home.filePath(".config/Ostery/Tavrin.conf");
    QVERIFY(QFile::copy(appSettings, home.filePath(".config/Ostery.conf")));
    QCOMPARE(makeBookmarkStore(home.filePath(".local/share/Ostery/Tavrin/Ostery/Tavrin_DB.db")), QString());
    // A colour-style file of the user's own, as a run before saved it.
    QVERIFY(TestEnv::writeFile(home.filePath(".config/Ostery/Tavrin/lexerColor.txt"),
                               "[LEXERLUA]\n1\\DESCRIPTION=Default\n1\\ID=0\n1\\COLOR=#ffffff\nsize=1\n"));

    const QString pipe = file.startsWith("<program>/") ? program.filePath(file.mid(10)) : home.filePath(file);
    QDir().mkpath(QFileInfo(pipe).absolutePath());
    QFile::remove(pipe);
    if (!whileRunning && ::mkfifo(QFile::encodeName(pipe).constData(), 0600) != 0)
        QSKIP("no named pipes here");

    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList args{program.path()};
    if (whileRunning)
        args << pipe;
    child.start(QStringLiteral(STOREPIPECHILD_PATH), args);
    QVERIFY(child.waitForStarted(10000));
    const bool ended = child.waitForFinished(30000 * TestEnv::kWaitScale);
    if (!ended) {
        child.kill();
        child.waitForFinished(10000);
    }
    const QString said = QString::fromUtf8(child.readAllStandardOutput());
    QVERIFY2(ended, qPrintable("the program did not end: " + said));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    QVERIFY2(said.contains("SHOWN\n"), qPrintable(said));
    if (whileRunning)
        QVERIFY2(said.contains("PIPE\n") && !said.contains("NO PIPE"), qPrintable(said));
    QVERIFY2(said.endsWith("CLOSED\nENDED\n"), qPrintable(said));
    // Once.
    const QStringList naming = said.split('\n').filter(pipe);
    if (told.isEmpty()) {
        QVERIFY2(naming.isEmpty(), qPrintable(said));
    } else {
        QVERIFY2(naming.size() == 1 && naming.first().startsWith(told + " "), qPrintable(said));
    }

    // The pipe is left as it is, and the log names it.
    struct stat info;
    QVERIFY(::lstat(QFile::encodeName(pipe).constData(), &info) == 0 && S_ISFIFO(info.st_mode));
    const QString log = home.filePath("Documents/log/log-" + QDate::currentDate().toString("yyyy-MM-dd") + ".log");
    QVERIFY2(TestEnv::readAll(log).contains(QFile::encodeName(pipe)), TestEnv::readAll(log).right(4000).constData());
}

TAVRIN_TEST_MAIN(tst_StorePipes)
#include "tst_storepipes.moc"
