#include <QProcess>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>
#include <QSettings>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

#include <atomic>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

#include "common/language.h"
#include "common/seams.h"
#include "base/childprocess.h"
#include "common/storefiles.h"
#include "shell/startup.h"
#include "common/version.h"
#include "editor/savefile.h"
#include "editor/sqlitetool.h"
#include "projects/manageproject.h"
#include "shell/singlecopy.h"
#include "tests/common/pipewatch.h"
#include "tests/common/testmain.h"

namespace {

// One copy of the program in a child (tests/shell/copychild.cpp) on a HOME
// of the test's: the lines it printed, its commands on its standard input.
class Copy
{
public:
    explicit Copy(const QProcessEnvironment& env)
    {
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral(COPYCHILD_PATH), QStringList());
    }
    ~Copy()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(10000);
        }
    }

    // Whether the child printed line (or a line starting with it, with
    // prefix) before it ended or the bound passed.
    bool waitFor(const QString& line, bool prefix = false)
    {
        QDeadlineTimer due(60000 * TestEnv::kWaitScale);
        for (;;) {
            while (m_process.canReadLine())
                lines << QString::fromUtf8(m_process.readLine()).chopped(1);
            for (int i = m_seen; i < lines.size(); ++i) {
                if (lines.at(i) == line || (prefix && lines.at(i).startsWith(line))) {
                    m_seen = i + 1;
                    return true;
                }
            }
            if (due.hasExpired() || (m_process.state() == QProcess::NotRunning && !m_process.canReadLine()))
                return false;
            m_process.waitForReadyRead(100);
        }
    }
    void send(const QString& command) { m_process.write(command.toUtf8() + "\n"); }
    // Waits for the child's end: its exit code, or -1 when it did not end.
    int end()
    {
        if (!m_process.waitForFinished(60000 * TestEnv::kWaitScale))
            return -1;
        lines += QString::fromUtf8(m_process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    }
    void kill()
    {
        m_process.kill();
        m_process.waitForFinished(10000);
    }
    QString said() const { return lines.join('\n'); }

    QStringList lines;

private:
    ChildProcess m_process;
    int m_seen = 0;
};

// The stored bookmark or breakpoint lines of a file.
QList<int> storedLines(const BookMarkData& data, const QString& project, const QString& file)
{
    QList<int> lines;
    for (const BookMark& mark : data.value(project).value(file))
        lines << mark.line;
    std::sort(lines.begin(), lines.end());
    return lines;
}

} // namespace

class tst_Startup : public QObject
{
    Q_OBJECT
private slots:
    void cleanup()
    {
        Seams::reset();
        Seams::setProgramDir(TAVRIN_PROGRAM_DIR);
        MessageBoxScript::installStrict();
        QSettings().remove("DEFAULT/LanguageVersion");
    }

    void languageFromCountry_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("country");
        QTest::addColumn<int>("language");
        QTest::newRow("not chosen, China") << 0 << int(QLocale::China) << 1;
        QTest::newRow("not chosen, Hong Kong") << 0 << int(QLocale::HongKong) << 1;
        QTest::newRow("not chosen, Taiwan") << 0 << int(QLocale::Taiwan) << 1;
        QTest::newRow("not chosen, Macau") << 0 << int(QLocale::Macau) << 1;
        QTest::newRow("not chosen, Singapore") << 0 << int(QLocale::Singapore) << 2;
        QTest::newRow("not chosen, Germany") << 0 << int(QLocale::Germany) << 2;
        QTest::newRow("Chinese chosen") << 1 << int(QLocale::Germany) << 1;
        QTest::newRow("English chosen") << 2 << int(QLocale::Taiwan) << 2;
        QTest::newRow("unknown value kept") << 3 << int(QLocale::China) << 3;
    }

    void languageFromCountry()
    {
        QFETCH(int, stored);
        QFETCH(int, country);
        QFETCH(int, language);
        saveDefaultLanguageVersion(stored);
        const QLocale pretend(QLocale::AnyLanguage, QLocale::Country(country));
        Seams::systemLocale = [pretend] { return pretend; };
        QCOMPARE(getDefaultLanguageVersion(), language);
        // The answer for "not chosen" is never stored.
        QCOMPARE(QSettings("Ostery", "Tavrin").value("DEFAULT/LanguageVersion").toInt(), stored);
    }

    void translations_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<bool>("loads");
        QTest::addColumn<QString>("tip");
        QTest::newRow("Chinese") << 1 << true << QString::fromUtf8("提示");
        QTest::newRow("English") << 2 << true << "Tavrin";
        QTest::newRow("3 loads nothing") << 3 << false << "tip";
        QTest::newRow("0 loads nothing") << 0 << false << "tip";
    }

    void translations()
    {
        QFETCH(int, language);
        QFETCH(bool, loads);
        QFETCH(QString, tip);
        QTranslator translator;
        QCOMPARE(loadTranslation(&translator, language), loads);
        if (loads) {
            QCoreApplication::installTranslator(&translator);
            QCOMPARE(QObject::tr("tip"), tip);
            QCoreApplication::removeTranslator(&translator);
        }
    }

    void missingTranslationFileLoadsNothing()
    {
        QTemporaryDir empty;
        Seams::setProgramDir(empty.path());
        QTranslator translator;
        QVERIFY(!loadTranslation(&translator, 1));
        QCOMPARE(translationFile(2), empty.path() + "/tavrin_en.qm");
    }

    // A file of the language that cannot be loaded is said by name, in the
    // log and in the window, once (the source texts show); a pipe there
    // holds nothing up.
    void unusableTranslationFileIsNamed_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("said");
        QTest::newRow("pipe") << "pipe" << "not a regular file";
        QTest::newRow("folder") << "folder" << "not a regular file";
        QTest::newRow("not a translation") << "garbage" << "no translation file";
        QTest::newRow("missing: nothing to say") << "missing" << "";
    }

    void unusableTranslationFileIsNamed()
    {
        QFETCH(QString, kind);
        QFETCH(QString, said);
        QTemporaryDir dir;
        Seams::setProgramDir(dir.path());
        const QString file = translationFile(1);
        if (kind == "pipe")
            QVERIFY(makePipe(file));
        else if (kind == "folder")
            QVERIFY(QDir().mkdir(file));
        else if (kind == "garbage")
            QVERIFY(TestEnv::writeFile(file, "not a translation"));
        QTranslator translator;
        QString why;
        {
            PipeWatch watch(file);
            QVERIFY(!loadTranslation(&translator, 1, &why));
            QVERIFY2(watch.finish(), "the load waited on the pipe");
        }
        if (said.isEmpty()) {
            QVERIFY(why.isEmpty());
        } else {
            QVERIFY2(why.contains(said) && why.contains(file), qPrintable(why));
        }

        // As the program starts: what is told before the window listens
        // reaches it once it does.
        QStringList told;
        QTranslator program;
        QTranslator qt;
        {
            PipeWatch watch(file);
            if (!said.isEmpty())
                QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QRegularExpression::escape(file)));
            installTranslations(&program, &qt, 1);
            installTranslations(&program, &qt, 1);
            QVERIFY2(watch.finish(), "the load waited on the pipe");
        }
        setRefusedStoreListener([&told](const QString& text) { told << text; });
        setRefusedStoreListener(nullptr);
        QCOMPARE(QObject::tr("tip"), QStringLiteral("tip"));
        if (said.isEmpty()) {
            QVERIFY2(told.isEmpty(), qPrintable(told.join('\n')));
        } else {
            QCOMPARE(told.size(), 1);
            QVERIFY2(told.first().contains(file) && told.first().contains(said)
                         && told.first().contains("English source texts"),
                     qPrintable(told.first()));
        }
    }

    // Qt's own dialogs speak the chosen language: its translation loads
    // with the program's for Chinese; English needs none.
    void qtTranslations_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<bool>("loads");
        QTest::addColumn<QString>("lookIn");
        QTest::newRow("Chinese") << 1 << true << QString::fromUtf8("查找范围：");
        QTest::newRow("English") << 2 << false << "Look in:";
    }

    void qtTranslations()
    {
        QFETCH(int, language);
        QFETCH(bool, loads);
        QFETCH(QString, lookIn);
        QTranslator translator;
        QString why;
        QCOMPARE(loadQtTranslation(&translator, language, &why), loads);
        QVERIFY2(why.isEmpty(), qPrintable(why));
        QCoreApplication::installTranslator(&translator);
        QCOMPARE(QCoreApplication::translate("QFileDialog", "Look in:"), lookIn);
        QCoreApplication::removeTranslator(&translator);
    }

    void commandLine_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("project");
        QTest::newRow("none") << QStringList{} << "";
        QTest::newRow("one") << QStringList{"/work/demo"} << "/work/demo";
        QTest::newRow("split path joined with one blank") << QStringList{"/work/My", "Project"} << "/work/My Project";
        QTest::newRow("non-ASCII") << QStringList{"/work/项目"} << "/work/项目";
    }

    void commandLine()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, project);
        QList<QByteArray> bytes{"tavrin"};
        for (const QString& a : arguments)
            bytes << a.toLocal8Bit();
        QVector<char*> argv;
        for (QByteArray& b : bytes)
            argv << b.data();
        QCOMPARE(commandLineProject(argv.size(), argv.data()), project);
    }

    void styleSheet()
    {
        const QString before = qApp->styleSheet();
        {
            MessageBoxScript boxes;
            boxes.answer(QMessageBox::Ok);
            QVERIFY(!applyApplicationStyle(":/no-such.qss"));
            QCOMPARE(boxes.calls().size(), 1);
            QCOMPARE(boxes.calls().first().title, QString("tip"));
            QCOMPARE(boxes.calls().first().text, QString("cannot find the config of style"));
            QCOMPARE(boxes.calls().first().buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
            QCOMPARE(boxes.calls().first().defaultButton, QMessageBox::NoButton);
            QCOMPARE(qApp->styleSheet(), before);
        }

        QTemporaryDir dir;
        QFile sheet(dir.path() + "/s.qss");
        QVERIFY(sheet.open(QIODevice::WriteOnly));
        sheet.write(QByteArray("QLabel{color:#a1a2a3;}\0QLabel{color:red;}", 41));
        sheet.close();
        QVERIFY(applyApplicationStyle(sheet.fileName()));
        QCOMPARE(qApp->styleSheet(), QString("QLabel{color:#a1a2a3;}"));

        QVERIFY(applyApplicationStyle());   // the bundled sheet
        QVERIFY(qApp->styleSheet().contains("_label_content"));
        qApp->setStyleSheet(before);
    }

    void versionTexts()
    {
        QCOMPARE(QString(kProgramVersion), QString("2.1.0.9"));
        QCOMPARE(QString(kMinAppVersion), QString("2.0.010"));
    }

    // The program itself writes its start line into the day's log file, and
    // its start-up update check goes where the settings say, here a server
    // of the test on the loopback address.
    void programWritesItsStartLine()
    {
        QTemporaryDir home;
        QTcpServer updates;
        QVERIFY(updates.listen(QHostAddress::LocalHost));
        const QString base = QStringLiteral("http://127.0.0.1:%1").arg(updates.serverPort());
        ChildProcess program;
        QProcessEnvironment env = TestEnv::childEnvironment(home.path(), base);
        env.insert("QT_QPA_PLATFORM", "offscreen");
        program.setProcessEnvironment(env);
        program.start(QString(TAVRIN_PROGRAM_DIR) + "/tavrin", QStringList());
        QVERIFY(program.waitForStarted(10000));
        const QString log = home.path() + "/Documents/log/log-" + QDate::currentDate().toString("yyyy-MM-dd") + ".log";
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(log), 20000);
        QVERIFY(updates.waitForNewConnection(20000));
        QTcpSocket* request = updates.nextPendingConnection();
        QVERIFY(request->bytesAvailable() > 0 || request->waitForReadyRead(20000));
        QVERIFY(request->readAll().startsWith("POST /update.php "));
        program.terminate();
        if (!program.waitForFinished(10000)) {
            program.kill();
            program.waitForFinished(5000);
        }
        QFile f(log);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString first = QString::fromUtf8(f.readLine());
        const QRegularExpression line("^Info\\[\\d\\d:\\d\\d:\\d\\d\\]:={30}start={29}  \\(.*:\\d+,.*\\)\\n$");
        QVERIFY2(line.match(first).hasMatch(), qPrintable(first));
    }

    // The settings store is looked at before the translations are
    // installed; what it refused is said in the user's language all the
    // same, and a reason that is no text of the store's own stays as it is.
    void refusalsSaidInTheLanguageInstalled_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("use");
        QTest::addColumn<QString>("chinese");
        QTest::newRow("link at a lock") << "link" << int(StoreUse::Lock) << QString::fromUtf8("是链接，不是锁文件");
        QTest::newRow("pipe at a store") << "pipe" << int(StoreUse::ReadWrite) << QString::fromUtf8("不是普通文件");
        QTest::newRow("folder read only") << "folder" << int(StoreUse::Read) << QString::fromUtf8("不是普通文件");
    }

    void refusalsSaidInTheLanguageInstalled()
    {
        QFETCH(QString, kind);
        QFETCH(int, use);
        QFETCH(QString, chinese);
        QTemporaryDir dir;
        const QString file = dir.filePath("Tavrin.conf.lock");
        if (kind == "link")
            QVERIFY(QFile::link(dir.filePath("elsewhere"), file));
        else if (kind == "pipe")
            QVERIFY(makePipe(file));
        else
            QVERIFY(QDir().mkdir(file));
        const RefusedFiles found = refusedStoreFiles({{file, StoreUse(use)}});
        QCOMPARE(found.size(), 1);
        const RefusedFiles other{{dir.filePath("x.db"), notDatabaseText(dir.filePath("x.db"), "file is not a database")}};

        QTranslator translator;
        QVERIFY(loadTranslation(&translator, 1));
        QCoreApplication::installTranslator(&translator);
        const RefusedFiles said = inCurrentLanguage(found + other);
        QCoreApplication::removeTranslator(&translator);
        QCOMPARE(said.size(), 2);
        QCOMPARE(said.at(0).file, file);
        QVERIFY2(said.at(0).why.contains(chinese) && said.at(0).why.contains(file), qPrintable(said.at(0).why));
        QCOMPARE(said.at(1).why, other.at(0).why);
    }

    // A save stopped while it wrote into a file itself (the program killed
    // midway) left the file's old content in a copy of the program's: each
    // start names the copy, in the user's language, until it is gone.  A
    // folder there is no copy, and a hidden one is a copy the save was
    // stopped while making, before it touched the file: it goes unnamed.
    void keptCopiesAreNamed_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("words");
        QTest::newRow("English") << 2 << "A save was stopped while it wrote into its file; that file's old content is kept in ";
        QTest::newRow("Chinese") << 1 << QString::fromUtf8("一次保存在写入其文件时被中断；该文件原来的内容保存在 ");
    }

    void keptCopiesAreNamed()
    {
        QFETCH(int, language);
        QFETCH(QString, words);
        const QString folder = SaveFile::keptCopyFolder();
        QVERIFY(QDir().mkpath(folder + "/a folder"));
        const QString copy = folder + QStringLiteral("/main.lua.%1").arg(QString::number(language).repeated(6));
        const QString unfinished = folder + "/.main.lua.abcdef";
        for (const QString& path : {copy, unfinished}) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("the old content\n");
        }
        const auto clean = qScopeGuard([&] {
            setRefusedStoreListener(nullptr);
            forgetRefusedStore(copy);
            QDir(folder).removeRecursively();
        });
        QTranslator translator;
        QVERIFY(loadTranslation(&translator, language));
        QCoreApplication::installTranslator(&translator);
        QStringList said;
        setRefusedStoreListener([&said](const QString& text) { said << text; });
        reportKeptCopies();
        QCoreApplication::removeTranslator(&translator);
        QCOMPARE(said, QStringList{words + copy + (language == 2 ? "." : "")});
        QVERIFY(!QFileInfo::exists(unfinished));
        QVERIFY(QFileInfo(folder + "/a folder").isDir());

        // Gone: nothing more to say.
        QVERIFY(QFile::remove(copy));
        forgetRefusedStore(copy);
        said.clear();
        reportKeptCopies();
        QCOMPARE(said, QStringList());
    }

    // The settings folder's claim, with what may stand at the mark's name
    // and the runtime folder the system gives or not: the lock never waits
    // and nothing found at the name is followed, opened as a mark or
    // changed.  Where the settings folder cannot hold the lock, the mark in
    // the private runtime folder keeps a second copy out all the same; only
    // where neither can be held does the program run unguarded, and says
    // why.
    void claimOfTheSettingsFolder_data()
    {
        QTest::addColumn<QString>("atMark");   // what stands at the mark's name
        QTest::addColumn<QString>("runtime");  // private, none, open (others may enter)
        QTest::addColumn<bool>("guarded");     // whether a second claim finds it held
        QTest::newRow("nothing there") << "" << "private" << true;
        QTest::newRow("the mark a killed copy left") << "stale" << "private" << true;
        QTest::newRow("a link at the mark") << "link" << "private" << true;
        QTest::newRow("a folder at the mark") << "folder" << "private" << true;
        QTest::newRow("a pipe at the mark") << "pipe" << "private" << true;
        QTest::newRow("nothing there, no runtime folder") << "" << "none" << true;
        QTest::newRow("a link at the mark, no runtime folder") << "link" << "none" << false;
        QTest::newRow("a link at the mark, a runtime folder others may enter") << "link" << "open" << false;
    }

    void claimOfTheSettingsFolder()
    {
        QFETCH(QString, atMark);
        QFETCH(QString, runtime);
        QFETCH(bool, guarded);
        QTemporaryDir config;
        QTemporaryDir runtimeFolder;
        QTemporaryDir outside;
        const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
        const QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR");
        const auto restore = qScopeGuard([&]() {
            oldConfig.isNull() ? qunsetenv("XDG_CONFIG_HOME") : qputenv("XDG_CONFIG_HOME", oldConfig);
            oldRuntime.isNull() ? qunsetenv("XDG_RUNTIME_DIR") : qputenv("XDG_RUNTIME_DIR", oldRuntime);
        });
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
        if (runtime == "none") {
            qunsetenv("XDG_RUNTIME_DIR");
        } else {
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeFolder.path()));
            QVERIFY(::chmod(QFile::encodeName(runtimeFolder.path()).constData(), runtime == "open" ? 0755 : 0700)
                    == 0);
        }
        const QString mark = config.path() + "/Ostery/Tavrin.running";
        QCOMPARE(SingleCopy::markPath(), mark);
        QVERIFY(QDir().mkpath(config.path() + "/Ostery"));
        const QString target = outside.filePath("elsewhere.txt");
        QVERIFY(TestEnv::writeFile(target, "not a mark"));
        if (atMark == "stale")
            QVERIFY(TestEnv::writeFile(mark, ""));
        else if (atMark == "link")
            QVERIFY(QFile::link(target, mark));
        else if (atMark == "folder")
            QVERIFY(QDir().mkdir(mark));
        else if (atMark == "pipe")
            QVERIFY(makePipe(mark));

        {
            PipeWatch watch(atMark == "pipe" ? mark : outside.filePath("no pipe"));
            SingleCopy first;
            const SingleCopy::Claim claimed = first.claim();
            SingleCopy second;
            const SingleCopy::Claim again = second.claim();
            if (atMark == "pipe")
                QVERIFY2(watch.finish(), "the claim waited on the pipe");
            if (guarded) {
                QCOMPARE(int(claimed), int(SingleCopy::Claim::First));
                QVERIFY(first.why().isEmpty());
                QCOMPARE(int(again), int(SingleCopy::Claim::Running));
                // Let go (a restart): the next claim holds it.
                first.release();
                QCOMPARE(int(second.claim()), int(SingleCopy::Claim::First));
            } else {
                QCOMPARE(int(claimed), int(SingleCopy::Claim::Unguarded));
                QVERIFY2(first.why().contains(mark) && first.why().contains("link"), qPrintable(first.why()));
                QCOMPARE(int(again), int(SingleCopy::Claim::Unguarded));
            }
        }
        // What stood at the name stands there still, as it was.
        struct stat info;
        const bool there = ::lstat(QFile::encodeName(mark).constData(), &info) == 0;
        if (atMark == "link")
            QVERIFY(there && S_ISLNK(info.st_mode));
        else if (atMark == "folder")
            QVERIFY(there && S_ISDIR(info.st_mode));
        else if (atMark == "pipe")
            QVERIFY(there && S_ISFIFO(info.st_mode));
        else if (runtime != "none" || atMark == "stale")
            QVERIFY(there && S_ISREG(info.st_mode));
        QCOMPARE(TestEnv::readAll(target), QByteArray("not a mark"));
    }

    // The socket a later start asks through: what a killed copy left is
    // taken over, anything else at its place stays and the next place
    // serves; an ask reaches the copy that listens, and one that finds
    // nobody says so at once.
    void socketOfTheFirstCopy_data()
    {
        QTest::addColumn<QString>("atSocket");  // what stands at the first place
        QTest::addColumn<bool>("firstPlace");   // whether the first place serves
        QTest::newRow("nothing there") << "" << true;
        QTest::newRow("the socket a killed copy left") << "stale" << true;
        QTest::newRow("a file there") << "file" << false;
        QTest::newRow("nobody listens") << "nobody" << true;
    }

    void socketOfTheFirstCopy()
    {
        QFETCH(QString, atSocket);
        QFETCH(bool, firstPlace);
        QTemporaryDir config;
        QTemporaryDir runtimeFolder;
        const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
        const QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR");
        const auto restore = qScopeGuard([&]() {
            oldConfig.isNull() ? qunsetenv("XDG_CONFIG_HOME") : qputenv("XDG_CONFIG_HOME", oldConfig);
            oldRuntime.isNull() ? qunsetenv("XDG_RUNTIME_DIR") : qputenv("XDG_RUNTIME_DIR", oldRuntime);
        });
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeFolder.path()));
        QVERIFY(::chmod(QFile::encodeName(runtimeFolder.path()).constData(), 0700) == 0);
        const QStringList places = SingleCopy::socketPaths();
        QCOMPARE(places.size(), 2);
        QVERIFY(places.at(0).startsWith(runtimeFolder.path() + "/tavrin-"));
        QCOMPARE(places.at(1), config.path() + "/Ostery/Tavrin.socket");
        const QByteArray first = QFile::encodeName(places.at(0));
        if (atSocket == "stale") {
            // Bound and left, as a killed copy leaves it.
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            struct sockaddr_un address = {};
            address.sun_family = AF_UNIX;
            qstrncpy(address.sun_path, first.constData(), sizeof address.sun_path);
            QVERIFY(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0);
            ::close(fd);
        } else if (atSocket == "file") {
            QVERIFY(TestEnv::writeFile(places.at(0), "a file of its own"));
        }

        SingleCopy running;
        QCOMPARE(int(running.claim()), int(SingleCopy::Claim::First));
        if (atSocket != "nobody")
            running.listen();
        QCOMPARE(running.listening(), atSocket != "nobody");
        struct stat info;
        if (atSocket == "file") {
            QCOMPARE(TestEnv::readAll(places.at(0)), QByteArray("a file of its own"));
            QVERIFY(::lstat(QFile::encodeName(places.at(1)).constData(), &info) == 0 && S_ISSOCK(info.st_mode));
        } else if (atSocket != "nobody") {
            QCOMPARE(firstPlace, true);
            QVERIFY(::lstat(first.constData(), &info) == 0 && S_ISSOCK(info.st_mode));
        }
        QSignalSpy asked(&running, &SingleCopy::toFront);
        std::atomic<int> answer{-1};
        std::thread later([&answer]() {
            SingleCopy copy;
            answer = copy.askToFront() ? 1 : 0;
        });
        QTRY_VERIFY_WITH_TIMEOUT(answer >= 0, 30000 * TestEnv::kWaitScale);
        later.join();
        QCOMPARE(answer.load(), atSocket == "nobody" ? 0 : 1);
        QCOMPARE(asked.count(), atSocket == "nobody" ? 0 : 1);
        // Its end takes the socket's name away.
        running.release();
        QVERIFY(::lstat(QFile::encodeName(places.at(firstPlace ? 0 : 1)).constData(), &info) != 0);
    }

    // Brought to the front: a minimised window is shown again (a maximised
    // one stays maximised), raised and active; a modal dialog over it keeps
    // the keyboard.
    void broughtToTheFront()
    {
        QWidget window;
        window.showMaximized();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.showMinimized();
        QWidget other;
        other.show();
        other.activateWindow();
        QTRY_VERIFY(other.isActiveWindow());
        QTRY_VERIFY(window.isMinimized());
        bringToFront(&window);
        QTRY_VERIFY(window.isActiveWindow());
        QVERIFY(!window.isMinimized());
        QVERIFY(window.isMaximized());
    }

    // One copy of the program runs per settings folder.  A second start on
    // it says so, brings the first copy's window to the front and ends
    // without having started anything: the first copy's backup copy, its
    // bookmarks and breakpoints and its saved devices are all still there.
    // The restart's new copy takes the folder over while the old one is
    // still ending; a copy killed leaves its lock and its socket behind,
    // which hold up neither the next start nor a later start's ask.
    void oneCopyPerSettingsFolder()
    {
        QTemporaryDir home;
        QProcessEnvironment env = TestEnv::childEnvironment(home.path());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        const QString work = home.path() + "/Documents/qmrworkspace";
        ManageProject project;
        QCOMPARE(project.createMyProject(work + "/Demo/Demo.qmrproj", true), QString());
        const QString script = work + "/Demo/qmr/src/main.lua";
        const QString marked = work + "/Demo/qmr/src/marks.lua";
        QVERIFY(TestEnv::writeFile(script, "print('saved')\n"));
        QVERIFY(TestEnv::writeFile(marked, "local a = 1\nlocal b = 2\nlocal c = 3\nlocal d = 4\n"));
        const QString copyOfScript = home.path() + "/Documents/qmrBackup/Demo/qmr/src/main.lua";
        const QString database = home.path() + "/.local/share/Ostery/Tavrin/Ostery/Tavrin_DB.db";
        const QString settings = home.path() + "/.config/Ostery/Tavrin.conf";
        const QString log = home.path() + "/Documents/log/log-" + QDate::currentDate().toString("yyyy-MM-dd") + ".log";
        const auto starts = [&log]() { return TestEnv::readAll(log).count("=start="); };
        const auto devices = [&settings]() {
            return QSettings(settings, QSettings::IniFormat).value("TOTAL/IPS").toString();
        };
        std::unique_ptr<SQLiteTool> store;
        const auto marks = [&](bool breakpoints) {
            if (!store)
                store = std::make_unique<SQLiteTool>(database);
            return storedLines(breakpoints ? store->GetBreakPointData() : store->GetBookMarkData(), "Demo",
                               "qmr/src/marks.lua");
        };
        // The user chose Chinese: a second start says so in Chinese.
        QSettings(settings, QSettings::IniFormat).setValue("DEFAULT/LanguageVersion", 1);
        const QString toFront = QString::fromUtf8("MESSAGE Tavrin 已在运行，已将它的窗口切换到最前");

        // The first copy: an unsaved edit with its backup copy, marks and
        // breakpoints stored, a device saved; then its window minimised.
        Copy first(env);
        QVERIFY2(first.waitFor("RUNNING"), qPrintable(first.said()));
        first.send("open " + script);
        QVERIFY2(first.waitFor("OPENED"), qPrintable(first.said()));
        first.send("type " + script + " -- unsaved in the first copy\\n");
        QVERIFY2(first.waitFor("BACKED-UP"), qPrintable(first.said()));
        first.send("open " + marked);
        QVERIFY2(first.waitFor("OPENED"), qPrintable(first.said()));
        first.send("mark " + marked + " 1 3");
        QVERIFY2(first.waitFor("MARKED"), qPrintable(first.said()));
        QTRY_COMPARE_WITH_TIMEOUT(marks(false), (QList<int>{1, 3}), 30000 * TestEnv::kWaitScale);
        QTRY_COMPARE_WITH_TIMEOUT(marks(true), (QList<int>{1, 3}), 30000 * TestEnv::kWaitScale);
        first.send("device Seven:192.168.1.7:12121");
        QVERIFY2(first.waitFor("DEVICE"), qPrintable(first.said()));
        QVERIFY2(devices().contains("Seven:192.168.1.7:12121"), qPrintable(devices()));
        first.send("minimise");
        QVERIFY2(first.waitFor("MINIMISED"), qPrintable(first.said()));
        const QByteArray backedUp = TestEnv::readAll(copyOfScript);
        QVERIFY(backedUp.startsWith("-- unsaved in the first copy\n"));
        QCOMPARE(starts(), 1);

        // A second start: said, the first copy to the front, nothing started.
        {
            Copy second(env);
            QCOMPARE(second.end(), 0);
            QVERIFY2(second.lines.contains(toFront), qPrintable(second.said()));
            QVERIFY2(second.lines.filter("MESSAGE ").size() == 1 && !second.lines.contains("RUNNING"),
                     qPrintable(second.said()));
        }
        QVERIFY2(first.waitFor("TO FRONT"), qPrintable(first.said()));
        QCOMPARE(TestEnv::readAll(copyOfScript), backedUp);
        QCOMPARE(marks(false), (QList<int>{1, 3}));
        QCOMPARE(marks(true), (QList<int>{1, 3}));
        QVERIFY2(devices().contains("Seven:192.168.1.7:12121"), qPrintable(devices()));
        QCOMPARE(starts(), 1);

        // The restart (a language change): the new copy runs while the old
        // one still waits to end, and nothing is offered from a crash.
        first.send("language");
        QVERIFY2(first.waitFor("RESTART"), qPrintable(first.said()));
        QCOMPARE(TestEnv::readAll(script), backedUp);  // saved at the close
        Copy restarted(env);
        QVERIFY2(restarted.waitFor("RUNNING"), qPrintable(restarted.said()));
        QVERIFY2(restarted.lines.filter("MESSAGE ").isEmpty() && restarted.lines.filter("OFFER ").isEmpty(),
                 qPrintable(restarted.said()));
        first.send("go");
        QCOMPARE(first.end(), 0);
        QCOMPARE(starts(), 2);
        QCOMPARE(marks(false), (QList<int>{1, 3}));
        QVERIFY2(devices().contains("Seven:192.168.1.7:12121"), qPrintable(devices()));

        // Killed with an unsaved edit: its lock and socket stay behind.  The
        // next start runs and offers the edit; a start after it reaches it.
        restarted.send("open " + script);
        QVERIFY2(restarted.waitFor("OPENED"), qPrintable(restarted.said()));
        restarted.send("type " + script + " -- unsaved in the restarted copy\\n");
        QVERIFY2(restarted.waitFor("BACKED-UP"), qPrintable(restarted.said()));
        restarted.kill();
        QVERIFY(QFileInfo(home.path() + "/.config/Ostery/Tavrin.running").isFile());
        Copy next(env);
        QVERIFY2(next.waitFor("RUNNING"), qPrintable(next.said()));
        QVERIFY2(next.lines.contains("OFFER Demo|src|main.lua|-- unsaved in the restarted copy\\n" + QString::fromUtf8(backedUp).replace("\n", "\\n")),
                 qPrintable(next.said()));
        {
            Copy later(env);
            QCOMPARE(later.end(), 0);
            // In the language chosen before the restart.
            QVERIFY2(later.lines.contains("MESSAGE Tavrin is already running. Its window was brought to the front."),
                     qPrintable(later.said()));
        }
        next.send("quit");
        QCOMPARE(next.end(), 0);
    }

    // A pipe in place of a file of the settings store holds nothing up: the
    // program starts, says in its log which file it does not read, and the
    // pipe is left as it is.
    void settingsFileThatIsNoFile()
    {
        QTemporaryDir home;
        QProcessEnvironment env = TestEnv::childEnvironment(home.path());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        const QString refused = home.path() + "/.config/Ostery.conf";
        QVERIFY(makePipe(refused));
        const QString log =
            home.path() + "/Documents/log/log-" + QDate::currentDate().toString("yyyy-MM-dd") + ".log";
        ChildProcess program;
        program.setProcessEnvironment(env);
        {
            PipeWatch watch(refused);
            program.start(QString(TAVRIN_PROGRAM_DIR) + "/tavrin", QStringList());
            QVERIFY(program.waitForStarted(10000));
            QTRY_VERIFY_WITH_TIMEOUT(TestEnv::readAll(log).contains(refused.toUtf8()), 20000);
            QVERIFY2(watch.finish(), "the program waited on the settings file");
        }
        program.kill();
        program.waitForFinished(10000);
        bool named = false;
        for (const QByteArray& line : TestEnv::readAll(log).split('\n'))
            named = named || (line.startsWith("Critical[") && line.contains(refused.toUtf8()));
        QVERIFY2(named, TestEnv::readAll(log).constData());
        struct stat info;
        QVERIFY(::lstat(QFile::encodeName(refused).constData(), &info) == 0 && S_ISFIFO(info.st_mode));
    }
};

TAVRIN_TEST_MAIN(tst_Startup)
#include "tst_startup.moc"
