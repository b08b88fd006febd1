#include <QProcess>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>
#include <QSettings>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

#include <atomic>
#include <csignal>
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
#include "tests/common/messageboxscript.h"
#include "base/sessionfolder.h"
#include "tests/common/pipewatch.h"
#include "tests/common/sqliteholder.h"
#include "tests/common/testmain.h"
#include "tests/common/unprivileged.h"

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
    // Sends the signal and waits for the end it brings.
    bool endBy(int signal)
    {
        return ::kill(pid_t(m_process.processId()), signal) == 0 && m_process.waitForFinished(10000);
    }
    QString said() const { return lines.join('\n'); }
    // The lines the child printed so far, without waiting.
    QStringList saidSoFar()
    {
        while (m_process.canReadLine() || m_process.waitForReadyRead(0)) {
            if (!m_process.canReadLine())
                break;
            lines << QString::fromUtf8(m_process.readLine()).chopped(1);
        }
        return lines;
    }

    QStringList lines;

private:
    ChildProcess m_process;
    int m_seen = 0;
};

// A copy's environment: HOME home (TestEnv::childEnvironment), offscreen,
// the program's language English.
QProcessEnvironment copyEnvironment(const QString& home)
{
    QProcessEnvironment env = TestEnv::childEnvironment(home);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.remove("XDG_RUNTIME_DIR");
    QSettings(home + "/.config/Ostery/Tavrin.conf", QSettings::IniFormat).setValue("DEFAULT/LanguageVersion", 2);
    return env;
}

// Gives env the settings folder below config, with the settings of home's
// (the web pointed at the loopback address, the language).
bool useSettingsFolder(QProcessEnvironment& env, const QString& home, const QString& config)
{
    env.insert("XDG_CONFIG_HOME", config);
    return QDir().mkpath(config + "/Ostery")
           && QFile::copy(home + "/.config/Ostery/Tavrin.conf", config + "/Ostery/Tavrin.conf");
}

// The day's log file below home.
QString logOf(const QString& home)
{
    return home + "/Documents/log/log-" + QDate::currentDate().toString("yyyy-MM-dd") + ".log";
}

// The project Demo in home's work folder with the file qmr/src/<name>
// holding text; the file's path, empty when it could not be made.
QString demoFile(const QString& home, const QString& name, const QByteArray& text)
{
    const QString work = home + "/Documents/qmrworkspace";
    if (!QFileInfo::exists(work + "/Demo/Demo.qmrproj")
        && !ManageProject().createMyProject(work + "/Demo/Demo.qmrproj", true).isEmpty())
        return QString();
    const QString file = work + "/Demo/qmr/src/" + name;
    return TestEnv::writeFile(file, text) ? file : QString();
}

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

    // A save into a file itself (the file has a second name) stopped by a
    // kill, and what came after it, then a start.  Midway, the file holds
    // part of the new text and part of the old: the start names the file by
    // its own path beside the copy and offers the old content back once, No
    // by default (as Return, Escape and the frame's close answer), which
    // keeps both as they are and retires the offer.  Yes puts the old
    // content back and keeps what the file held, naming that copy in the
    // pane as news, not as an error.  Stopped after the file was written
    // and synced, the file holds the new text whole: the copy goes without
    // a word.  The offer holds only while its cause does: a completed save
    // of the file (by its path or its other name), the file renamed,
    // removed or changed by another program since, a record that cannot be
    // be read, all retire it unasked.  Two saves of one file stopped in a
    // row, or a put-back stopped midway, ask once, offering the file's last
    // whole text.  Whatever the row, every copy left is named in the pane
    // once, and the next start asks and says nothing.
    void stoppedSaveIntoTheFile_data()
    {
        QTest::addColumn<QString>("stop");   // midway, after the last sync, twice (two saves stopped midway), put-back
                                             // (then the put-back stopped midway)
        QTest::addColumn<QString>("since");  // what came between the kill and the start
        QTest::addColumn<int>("answer");     // the question's, where one comes
        QTest::addColumn<QStringList>("kept");  // what the copies left hold, in order of those words
        const int none = int(QMessageBox::NoButton);
        const int yes = int(QMessageBox::Yes);
        const int no = int(QMessageBox::No);
        const QStringList old{"old"};
        const QStringList replaced{"written over by the put-back"};
        const QStringList laterAndReplaced{"mixed", "written over by the put-back"};
        QTest::newRow("midway, No keeps both") << "midway" << "" << no << old;
        QTest::newRow("midway, Yes keeps what it writes over") << "midway" << "" << yes << replaced;
        QTest::newRow("after the last sync") << "after the last sync" << "" << none << QStringList();
        QTest::newRow("midway, then saved") << "midway" << "saved" << none << old;
        QTest::newRow("midway, then saved by its other name") << "midway" << "saved by its other name" << none << old;
        QTest::newRow("midway, then renamed") << "midway" << "renamed" << none << old;
        QTest::newRow("midway, then removed") << "midway" << "removed" << none << old;
        QTest::newRow("midway, then changed by another program") << "midway" << "changed" << none << old;
        QTest::newRow("midway, the record corrupt") << "midway" << "record corrupt" << none << old;
        // The later save's copy holds what the first left.
        QTest::newRow("two saves stopped midway, Yes") << "twice" << "" << yes << laterAndReplaced;
        QTest::newRow("two saves stopped midway, No") << "twice" << "" << no << QStringList{"mixed", "old"};
        // The stopped put-back kept the mixed text before it wrote, and so
        // did its write into the file (a copy offered no more once the
        // first is asked about, or gone once the file holds what it wrote).
        QTest::newRow("the put-back stopped midway, Yes") << "put-back" << "" << yes << laterAndReplaced;
        QTest::newRow("the put-back stopped midway, No")
            << "put-back" << "" << no << QStringList{"mixed", "mixed", "old"};
    }

    void stoppedSaveIntoTheFile()
    {
        QFETCH(QString, stop);
        QFETCH(QString, since);
        QFETCH(int, answer);
        QFETCH(QStringList, kept);
        QTemporaryDir dir;
        const QString file = dir.path() + "/main.lua";
        const QString other = dir.path() + "/again.lua";
        // Larger than a few pieces of the write into the file (1 MiB), so
        // that a kill at the third leaves both texts in it, and a later
        // write killed at its second leaves all three.
        QByteArray old;
        QByteArray fresh;
        QByteArray third;
        for (int i = 0; old.size() < (3 << 20); ++i) {
            old += "print('old line " + QByteArray::number(i) + "')\n";
            fresh += "print('the new line " + QByteArray::number(i) + "')\n";
            third += "print('a third line " + QByteArray::number(i) + "')\n";
        }
        const auto put = [](const QString& path, const QByteArray& bytes) {
            QFile out(path);
            return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size();
        };
        const auto bytesOf = [](const QString& path) {
            QFile in(path);
            return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray("(none)");
        };
        QVERIFY(put(file, old));
        QVERIFY(put(dir.path() + "/content", fresh));
        QVERIFY(put(dir.path() + "/third", third));
        QCOMPARE(::link(QFile::encodeName(file).constData(), QFile::encodeName(other).constData()), 0);
        struct stat before;
        QCOMPARE(::stat(QFile::encodeName(file).constData(), &before), 0);

        const QString folder = SaveFile::keptCopyFolder();
        QStringList errors;
        QStringList news;
        const auto forgetAll = [&] {
            for (const QString& name : QDir(folder).entryList(QDir::Files))
                forgetRefusedStore(folder + "/" + name);
        };
        const auto clean = qScopeGuard([&] {
            setRefusedStoreListener(nullptr);
            forgetAll();
            QDir(folder).removeRecursively();
        });
        setRefusedStoreListener([&errors](const QString& text) { errors << text; },
                                [&news](const QString& text) { news << text; });
        // A child of the program's save, or put-back, killed where asked.
        const auto killed = [&](const QStringList& args, const QString& variable, const QString& value) {
            QProcess child;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            QString preload = env.value(QStringLiteral("LD_PRELOAD"));
            preload = (preload.isEmpty() ? QString() : preload + ' ') + QStringLiteral(RENAMEKILL_PATH);
            env.insert(QStringLiteral("LD_PRELOAD"), preload);
            env.insert(variable, value);
            child.setProcessEnvironment(env);
            child.setProcessChannelMode(QProcess::ForwardedChannels);
            child.start(QStringLiteral(SAVECHILD_PATH), args);
            return child.waitForFinished(60000 * TestEnv::kWaitScale) && child.exitStatus() == QProcess::CrashExit;
        };
        const auto intoFileAt = [&](int offset) {
            return QStringLiteral("%1:%2").arg(quint64(before.st_ino)).arg(offset);
        };
        if (stop == "after the last sync")
            QVERIFY(killed({file, dir.path() + "/content"}, "TAVRIN_KILL_AT_UNLINK_IN", "kept before saving"));
        else
            QVERIFY(killed({file, dir.path() + "/content"}, "TAVRIN_KILL_AT_WRITE_INTO", intoFileAt(2 << 20)));
        QCOMPARE(SaveFile::keptCopies().size(), 1);
        const QString copy = SaveFile::keptCopies().at(0);
        QCOMPARE(bytesOf(copy), old);
        const QByteArray mixed = bytesOf(file);
        if (stop == "after the last sync") {
            QCOMPARE(mixed, fresh);
        } else {
            QVERIFY(mixed.startsWith(fresh.left(2 << 20)));
            QVERIFY(mixed.endsWith(old.right(1000)));
        }
        if (stop == "twice") {
            QVERIFY(killed({file, dir.path() + "/third"}, "TAVRIN_KILL_AT_WRITE_INTO", intoFileAt(1 << 20)));
        } else if (stop == "put-back") {
            QVERIFY(killed({"--put-back", copy}, "TAVRIN_KILL_AT_WRITE_INTO", intoFileAt(1 << 20)));
            QVERIFY(SaveFile::keptCopies().contains(copy));
        }
        if (stop == "twice" || stop == "put-back") {
            const QByteArray now = bytesOf(file);
            QVERIFY(now != old && now != mixed);
        }

        const QString renamed = dir.path() + "/renamed.lua";
        const QByteArray saved("print('saved whole since')\n");
        const QByteArray changed("-- another program wrote this\n");
        if (since == "saved") {
            QCOMPARE(saveFileBytes(file, saved), QString());
        } else if (since == "saved by its other name") {
            QCOMPARE(saveFileBytes(other, saved), QString());
        } else if (since == "renamed") {
            QVERIFY(QFile::rename(file, renamed));
        } else if (since == "removed") {
            QVERIFY(QFile::remove(file));
        } else if (since == "changed") {
            QVERIFY(put(file, changed));
        } else if (since == "record corrupt") {
            QVERIFY(put(folder + "/.records/" + QFileInfo(copy).fileName(), "tavrin kept copy\nnot a record\n"));
        }
        const QByteArray atStart = bytesOf(file);

        MessageBoxScript boxes;
        if (answer != int(QMessageBox::NoButton))
            boxes.answer(QMessageBox::StandardButton(answer));
        reportKeptCopies();
        QCOMPARE(boxes.unexpected(), 0);
        if (answer == int(QMessageBox::NoButton)) {
            QCOMPARE(boxes.calls().size(), 0);
        } else {
            // Once, with the file's last whole text.
            QCOMPARE(boxes.calls().size(), 1);
            const MessageBoxCall& asked = boxes.calls().at(0);
            QCOMPARE(asked.buttons, QMessageBox::Yes | QMessageBox::No);
            QCOMPARE(asked.defaultButton, QMessageBox::No);
            QVERIFY2(asked.text.contains(file) && asked.text.contains(copy), qPrintable(asked.text));
            QVERIFY(errors.join('\n').contains(file));
        }
        if (since == "renamed" || since == "removed") {
            // Never made anew where it was.
            QVERIFY(!QFileInfo::exists(file));
            QCOMPARE(bytesOf(since == "renamed" ? renamed : other), mixed);
        } else {
            struct stat after;
            QCOMPARE(::stat(QFile::encodeName(file).constData(), &after), 0);
            QCOMPARE(after.st_ino, before.st_ino);
            QCOMPARE(after.st_nlink, before.st_nlink);
            QCOMPARE(bytesOf(file), answer == int(QMessageBox::Yes) ? old : atStart);
            QCOMPARE(bytesOf(other), bytesOf(file));
        }

        // What stays, and where each copy left is named: once.
        const QStringList left = SaveFile::keptCopies();
        QStringList contents;
        for (const QString& copyLeft : left) {
            const QByteArray holds = bytesOf(copyLeft);
            contents << QString::fromLatin1(holds == old       ? "old"
                                            : holds == atStart ? "written over by the put-back"
                                            : holds == mixed   ? "mixed"
                                                               : "other");
            const QStringList naming = (errors + news).filter(copyLeft);
            QVERIFY2(naming.size() == 1, qPrintable(copyLeft + ":\n" + (errors + news).join('\n')));
        }
        contents.sort();
        QCOMPARE(contents, kept);
        QCOMPARE(left.contains(copy), kept.contains("old"));
        if (answer == int(QMessageBox::Yes)) {
            // Said as news, not as an error.
            QCOMPARE(news.filter("was put back").size(), 1);
            QCOMPARE(errors.filter("was put back"), QStringList());
        }
        if (since.startsWith("saved"))
            QCOMPARE(news.filter(copy).size(), 1);

        // The next start: nothing to ask, nothing to say again.
        forgetAll();
        errors.clear();
        news.clear();
        boxes.clear();
        const QByteArray settled = bytesOf(file);
        reportKeptCopies();
        QCOMPARE(boxes.calls().size(), 0);
        QCOMPARE(errors + news, QStringList());
        QCOMPARE(bytesOf(file), settled);
        QCOMPARE(SaveFile::keptCopies(), left);
    }

    // The claim of the folders two copies could share (settings, backups,
    // the database), with what may stand at a mark's name and the runtime
    // folder the system gives or not: the lock never waits and nothing
    // found at a name is followed, opened as a mark or changed.  Where a
    // folder cannot hold the lock, its mark in the private runtime folder
    // keeps a second copy out all the same; only where neither can be held
    // is that folder unguarded, and the claim says which and why.  A second
    // claim is kept out by any folder the first holds.
    void claimOfTheFolders_data()
    {
        QTest::addColumn<QString>("atMark");   // what stands at the mark's name
        QTest::addColumn<QString>("where");    // settings, backups, database, every folder, or linked (the
                                               // database's folder a link to the settings folder)
        QTest::addColumn<QString>("runtime");  // private, none, open (others may enter)
        QTest::addColumn<int>("first");        // the first claim
        QTest::addColumn<int>("second");       // a second claim meanwhile
        const int first = int(SingleCopy::Claim::First);
        const int running = int(SingleCopy::Claim::Running);
        const int unguarded = int(SingleCopy::Claim::Unguarded);
        QTest::newRow("nothing there") << "" << "every" << "private" << first << running;
        QTest::newRow("the marks a killed copy left") << "stale" << "every" << "private" << first << running;
        QTest::newRow("a link at the mark") << "link" << "settings" << "private" << first << running;
        QTest::newRow("a folder at the mark") << "folder" << "settings" << "private" << first << running;
        QTest::newRow("a pipe at the mark") << "pipe" << "settings" << "private" << first << running;
        QTest::newRow("links at every mark") << "link" << "every" << "private" << first << running;
        QTest::newRow("nothing there, no runtime folder") << "" << "every" << "none" << first << running;
        QTest::newRow("the marks a killed copy left, no runtime folder")
            << "stale" << "every" << "none" << first << running;
        // One folder by two paths is held once, not found held by itself.
        QTest::newRow("the database's folder a link to the settings folder")
            << "" << "linked" << "private" << first << running;
        QTest::newRow("the database's folder a link to the settings folder, no runtime folder")
            << "" << "linked" << "none" << first << running;
        // The other folders keep a second copy out.
        QTest::newRow("a link at the mark, no runtime folder") << "link" << "settings" << "none" << unguarded << running;
        QTest::newRow("a link at the backup folder's mark, no runtime folder")
            << "link" << "backups" << "none" << unguarded << running;
        QTest::newRow("a folder at the database folder's mark, no runtime folder")
            << "folder" << "database" << "none" << unguarded << running;
        QTest::newRow("a link at the mark, a runtime folder others may enter")
            << "link" << "settings" << "open" << unguarded << running;
        QTest::newRow("links at every mark, no runtime folder") << "link" << "every" << "none" << unguarded << unguarded;
    }

    void claimOfTheFolders()
    {
        QFETCH(QString, atMark);
        QFETCH(QString, where);
        QFETCH(QString, runtime);
        QFETCH(int, first);
        QFETCH(int, second);
        QTemporaryDir config;
        QTemporaryDir data;
        QTemporaryDir runtimeFolder;
        QTemporaryDir outside;
        const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
        const QByteArray oldData = qgetenv("XDG_DATA_HOME");
        const QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR");
        const QString backups = TestEnv::documents() + "/qmrBackup";
        const auto restore = qScopeGuard([&]() {
            oldConfig.isNull() ? qunsetenv("XDG_CONFIG_HOME") : qputenv("XDG_CONFIG_HOME", oldConfig);
            oldData.isNull() ? qunsetenv("XDG_DATA_HOME") : qputenv("XDG_DATA_HOME", oldData);
            oldRuntime.isNull() ? qunsetenv("XDG_RUNTIME_DIR") : qputenv("XDG_RUNTIME_DIR", oldRuntime);
            QDir(backups).removeRecursively();
        });
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
        qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
        if (runtime == "none") {
            qunsetenv("XDG_RUNTIME_DIR");
        } else {
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeFolder.path()));
            QVERIFY(::chmod(QFile::encodeName(runtimeFolder.path()).constData(), runtime == "open" ? 0755 : 0700)
                    == 0);
        }
        if (where == "linked") {
            QVERIFY(QDir().mkpath(config.path() + "/Ostery") && QDir().mkpath(data.path() + "/Ostery/Tavrin"));
            QVERIFY(QFile::link(config.path() + "/Ostery", data.path() + "/Ostery/Tavrin/Ostery"));
        }
        const QStringList folders = SingleCopy::guardedFolders();
        QCOMPARE(folders,
                 (QStringList{config.path() + "/Ostery", backups, data.path() + "/Ostery/Tavrin/Ostery"}));
        QCOMPARE(SingleCopy::markPath(), config.path() + "/Ostery/Tavrin.running");
        QStringList marks;
        for (const QString& folder : folders) {
            QVERIFY(QDir().mkpath(folder));
            marks << folder + "/Tavrin.running";
        }
        const QStringList places = where == "every" || where == "linked" ? marks
                                   : QStringList{marks.at(QStringList{"settings", "backups", "database"}.indexOf(where))};
        const QString target = outside.filePath("elsewhere.txt");
        QVERIFY(TestEnv::writeFile(target, "not a mark"));
        for (const QString& mark : places) {
            if (atMark == "stale")
                QVERIFY(TestEnv::writeFile(mark, ""));
            else if (atMark == "link")
                QVERIFY(QFile::link(target, mark));
            else if (atMark == "folder")
                QVERIFY(QDir().mkdir(mark));
            else if (atMark == "pipe")
                QVERIFY(makePipe(mark));
        }

        {
            PipeWatch watch(atMark == "pipe" ? places.first() : outside.filePath("no pipe"));
            SingleCopy one;
            QCOMPARE(int(one.claim()), first);
            SingleCopy two;
            QCOMPARE(int(two.claim()), second);
            if (atMark == "pipe")
                QVERIFY2(watch.finish(), "the claim waited on the pipe");
            if (first == int(SingleCopy::Claim::Unguarded)) {
                // Each folder without a mark held is named, with why.
                for (const QString& mark : places)
                    QVERIFY2(one.why().contains(mark), qPrintable(one.why()));
                QVERIFY2(one.why().contains(atMark == "link" ? "link" : "not a regular file"), qPrintable(one.why()));
                QCOMPARE(one.why().split('\n').filter("Tavrin.running").size(), places.size());
                QCOMPARE(one.why().contains("no private runtime folder"), runtime != "private");
            } else {
                QVERIFY2(one.why().isEmpty(), qPrintable(one.why()));
            }
            // Let go (a restart): the next claim holds what the first held.
            one.release();
            QCOMPARE(int(two.claim()), first);
        }
        // What stood at each name stands there still, as it was; the marks
        // made are regular files.
        for (const QString& mark : marks) {
            struct stat info;
            QVERIFY(::lstat(QFile::encodeName(mark).constData(), &info) == 0);
            if (!places.contains(mark) || atMark == "" || atMark == "stale")
                QVERIFY(S_ISREG(info.st_mode));
            else if (atMark == "link")
                QVERIFY(S_ISLNK(info.st_mode));
            else if (atMark == "folder")
                QVERIFY(S_ISDIR(info.st_mode));
            else if (atMark == "pipe")
                QVERIFY(S_ISFIFO(info.st_mode));
        }
        QCOMPARE(TestEnv::readAll(target), QByteArray("not a mark"));
    }

    // The sockets a later start asks through, one in the runtime folder and
    // one in the settings folder, both served (a later start may have
    // either): what a killed copy left is taken over, anything else at a
    // place stays and the other place serves; an ask reaches the copy that
    // listens, and one that finds nobody says so at once.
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
            for (const QString& place : places)
                QVERIFY(::lstat(QFile::encodeName(place).constData(), &info) == 0 && S_ISSOCK(info.st_mode));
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
        // Its end takes the sockets' names away; what else was there stays.
        running.release();
        QVERIFY(::lstat(QFile::encodeName(places.at(1)).constData(), &info) != 0);
        QCOMPARE(::lstat(first.constData(), &info) != 0, firstPlace);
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

    // A second start that shares any folder of stores with a running copy
    // (all of them, or by another settings or data folder only the backup
    // folder or only the database) does not run beside it: it says so,
    // brings the first copy's window to the front and ends, the first
    // copy's backup of an unsaved edit untouched.  So too where flock needs
    // a descriptor open for writing (NFS, emulated), without a runtime
    // folder for either copy or for the second one only, and with a
    // settings folder too deep for a socket's address.
    void secondStartBesideTheFirst_data()
    {
        QTest::addColumn<QString>("share");    // all, backups, database
        QTest::addColumn<bool>("nfs");         // NFS's lock rule for both
        QTest::addColumn<QString>("runtime");  // both, none, first (the first copy only)
        QTest::addColumn<bool>("deep");        // the settings folder too deep for a socket
        QTest::newRow("NFS's lock rule") << "all" << true << "both" << false;
        QTest::newRow("NFS's lock rule, no runtime folder") << "all" << true << "none" << false;
        QTest::newRow("no runtime folder") << "all" << false << "none" << false;
        QTest::newRow("the second start without the runtime folder") << "all" << false << "first" << false;
        QTest::newRow("a settings folder too deep for a socket, no runtime folder") << "all" << false << "none" << true;
        QTest::newRow("sharing only the backup folder") << "backups" << false << "both" << false;
        QTest::newRow("sharing only the backup folder, NFS's lock rule, no runtime folder")
            << "backups" << true << "none" << false;
        QTest::newRow("sharing only the database") << "database" << false << "both" << false;
        QTest::newRow("sharing only the database, no runtime folder") << "database" << false << "none" << false;
    }

    void secondStartBesideTheFirst()
    {
        QFETCH(QString, share);
        QFETCH(bool, nfs);
        QFETCH(QString, runtime);
        QFETCH(bool, deep);
        QTemporaryDir home;
        QTemporaryDir otherHome;
        QTemporaryDir runtimeFolder;
        QVERIFY(::chmod(QFile::encodeName(runtimeFolder.path()).constData(), 0700) == 0);
        QProcessEnvironment first = copyEnvironment(home.path());
        QProcessEnvironment second = share == "database" ? copyEnvironment(otherHome.path()) : first;
        if (deep) {
            const QString config = home.path() + "/" + QString(40, 'd') + "/" + QString(40, 'e');
            QVERIFY(useSettingsFolder(first, home.path(), config));
            second = first;
            QVERIFY(QFile::encodeName(config + "/Ostery/Tavrin.socket").size() > 108);
        }
        if (share == "backups") {
            QVERIFY(useSettingsFolder(second, home.path(), home.path() + "/other-settings"));
            second.insert("XDG_DATA_HOME", home.path() + "/other-data");
        } else if (share == "database") {
            first.insert("XDG_DATA_HOME", home.path() + "/shared-data");
            second.insert("XDG_DATA_HOME", home.path() + "/shared-data");
        }
        if (runtime != "none")
            first.insert("XDG_RUNTIME_DIR", runtimeFolder.path());
        if (runtime == "both")
            second.insert("XDG_RUNTIME_DIR", runtimeFolder.path());
        if (nfs) {
            for (QProcessEnvironment* env : {&first, &second})
                env->insert("LD_PRELOAD", env->value("LD_PRELOAD") + " " + NFSLOCK_PATH);
        }
        const QString work = home.path() + "/Documents/qmrworkspace";
        ManageProject project;
        QCOMPARE(project.createMyProject(work + "/Demo/Demo.qmrproj", true), QString());
        const QString script = work + "/Demo/qmr/src/main.lua";
        QVERIFY(TestEnv::writeFile(script, "print('saved')\n"));
        const QString copyOfScript = home.path() + "/Documents/qmrBackup/Demo/qmr/src/main.lua";

        Copy running(first);
        QVERIFY2(running.waitFor("RUNNING"), qPrintable(running.said()));
        running.send("open " + script);
        QVERIFY2(running.waitFor("OPENED"), qPrintable(running.said()));
        running.send("type " + script + " -- unsaved in the first copy\\n");
        QVERIFY2(running.waitFor("BACKED-UP"), qPrintable(running.said()));
        running.send("minimise");
        QVERIFY2(running.waitFor("MINIMISED"), qPrintable(running.said()));
        const QByteArray backedUp = TestEnv::readAll(copyOfScript);
        QVERIFY(backedUp.startsWith("-- unsaved in the first copy\n"));

        {
            Copy later(second);
            QVERIFY2(later.waitFor("MESSAGE ", true), qPrintable(later.said()));
            QCOMPARE(later.end(), 0);
            QVERIFY2(later.lines.contains("MESSAGE Tavrin is already running. Its window was brought to the front."),
                     qPrintable(later.said()));
            QVERIFY2(later.lines.filter("MESSAGE ").size() == 1 && !later.lines.contains("RUNNING")
                         && later.lines.filter("OFFER ").isEmpty(),
                     qPrintable(later.said()));
        }
        QVERIFY2(running.waitFor("TO FRONT"), qPrintable(running.said()));
        QCOMPARE(TestEnv::readAll(copyOfScript), backedUp);
        QCOMPARE(TestEnv::readAll(logOf(home.path())).count("=start="), 1);
        QVERIFY(!QFileInfo::exists(logOf(otherHome.path())));
        running.send("quit");
        QCOMPARE(running.end(), 0);
    }

    // A start that cannot hold every folder says so in a box before its
    // window shows (and in the pane and the log), and runs; what the claim
    // could not do although the folders are held reaches the log file.
    void startWithoutTheFullGuard_data()
    {
        QTest::addColumn<QString>("links");    // the marks with a link at their name: settings, every
        QTest::addColumn<bool>("runtime");     // a private runtime folder
        QTest::addColumn<bool>("box");
        QTest::addColumn<QStringList>("logged");
        QTest::newRow("no mark can be held")
            << "every" << false << true
            << QStringList{"/.config/Ostery/Tavrin.running", "/Documents/qmrBackup/Tavrin.running",
                           "/.local/share/Ostery/Tavrin/Ostery/Tavrin.running", "is a link"};
        QTest::newRow("the settings folder held by the runtime folder's mark only")
            << "settings" << true << false << QStringList{"/.config/Ostery/Tavrin.running", "is a link"};
        QTest::newRow("no runtime folder") << "" << false << false << QStringList{"no private runtime folder"};
        // NFS locks only a descriptor open for writing: marks this user may
        // only read cannot be held, and the reason says so.
        const QString readOnly = "its file system locks only files this user may write, and this user may only read it";
        QTest::newRow("read-only marks under NFS's lock rule")
            << "read-only" << false << true
            << QStringList{"/.config/Ostery/Tavrin.running cannot be locked: " + readOnly,
                           "/Documents/qmrBackup/Tavrin.running cannot be locked: " + readOnly,
                           "/.local/share/Ostery/Tavrin/Ostery/Tavrin.running cannot be locked: " + readOnly};
    }

    void startWithoutTheFullGuard()
    {
        QFETCH(QString, links);
        QFETCH(bool, runtime);
        QFETCH(bool, box);
        QFETCH(QStringList, logged);
        QTemporaryDir home;
        QTemporaryDir runtimeFolder;
        QVERIFY(::chmod(QFile::encodeName(runtimeFolder.path()).constData(), 0700) == 0);
        QProcessEnvironment env = copyEnvironment(home.path());
        if (runtime)
            env.insert("XDG_RUNTIME_DIR", runtimeFolder.path());
        QStringList marks{"/.config/Ostery/Tavrin.running"};
        if (links == "every" || links == "read-only")
            marks << "/Documents/qmrBackup/Tavrin.running" << "/.local/share/Ostery/Tavrin/Ostery/Tavrin.running";
        for (const QString& mark : (links.isEmpty() ? QStringList() : marks)) {
            QVERIFY(QDir().mkpath(QFileInfo(home.path() + mark).absolutePath()));
            if (links == "read-only") {
                QVERIFY(TestEnv::writeFile(home.path() + mark, ""));
                QVERIFY(QFile::setPermissions(home.path() + mark, QFileDevice::ReadOwner | QFileDevice::ReadGroup
                                                                     | QFileDevice::ReadOther));
            } else {
                QVERIFY(QFile::link(home.path() + "/elsewhere", home.path() + mark));
            }
        }
        if (links == "read-only") {
            env.insert("LD_PRELOAD", env.value("LD_PRELOAD") + " " + NFSLOCK_PATH);
            // A mode root may ignore does not show what a user sees.
            if (Unprivileged::isRoot()) {
                const QString why = Unprivileged::handOver(home.path());
                if (!why.isEmpty())
                    QSKIP(qPrintable("cannot run as an unprivileged user: " + why));
                Unprivileged::ask(env);
            }
        }

        Copy copy(env);
        QVERIFY2(copy.waitFor("RUNNING"), qPrintable(copy.said()));
        const QStringList boxes = copy.lines.filter("MESSAGE ");
        if (box) {
            QCOMPARE(boxes.size(), 1);
            QVERIFY2(boxes.first().startsWith("MESSAGE Tavrin cannot make sure that it is the only copy"),
                     qPrintable(copy.said()));
            for (const QString& mark : marks)
                QVERIFY2(boxes.first().contains(home.path() + mark), qPrintable(copy.said()));
        } else {
            QVERIFY2(boxes.isEmpty(), qPrintable(copy.said()));
        }
        copy.send("quit");
        QCOMPARE(copy.end(), 0);
        const QByteArray log = TestEnv::readAll(logOf(home.path()));
        for (const QString& text : logged) {
            const QString said = text.startsWith('/') ? home.path() + text : text;
            QVERIFY2(log.contains(said.toUtf8()), log.constData());
        }
    }

    // The window closes at once while work of the run (an export) goes on
    // writing: the folders stay held until that work has ended, and a
    // start meanwhile says that the program is still finishing and ends.
    void holdKeptUntilTheLastWorkEnds()
    {
        QTemporaryDir home;
        const QProcessEnvironment env = copyEnvironment(home.path());
        const QString done = home.path() + "/work-done";

        Copy first(env);
        QVERIFY2(first.waitFor("RUNNING"), qPrintable(first.said()));
        first.send("work " + done);
        QVERIFY2(first.waitFor("WORKING"), qPrintable(first.said()));
        first.send("quit");
        QVERIFY2(first.waitFor("CLOSED"), qPrintable(first.said()));
        {
            Copy second(env);
            QVERIFY2(second.waitFor("MESSAGE ", true), qPrintable(second.said()));
            QCOMPARE(second.end(), 0);
            QVERIFY2(second.lines.contains("MESSAGE Tavrin is still finishing the work of its last run. Start it "
                                           "again once it has ended."),
                     qPrintable(second.said()));
            QVERIFY2(!second.lines.contains("RUNNING"), qPrintable(second.said()));
        }
        QVERIFY2(first.saidSoFar().filter("ENDED").isEmpty(), qPrintable(first.said()));

        // The work ends, and with it the first copy: the next start runs.
        QVERIFY(TestEnv::writeFile(done, ""));
        QCOMPARE(first.end(), 0);
        Copy third(env);
        QVERIFY2(third.waitFor("RUNNING"), qPrintable(third.said()));
        third.send("quit");
        QCOMPARE(third.end(), 0);
    }

    // Bookmarks and breakpoints changed while another program holds the
    // database wait on disk: a session end (SIGTERM) or a kill ends the
    // program with them waiting, and the next start puts them in once the
    // holder lets go, a breakpoint and a bookmark taken away among them;
    // its pane says that they still wait, then that they are stored.
    void writesThatWaitOutliveTheEnd_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("a session end (SIGTERM)") << int(SIGTERM);
        QTest::newRow("a kill (SIGKILL)") << int(SIGKILL);
    }

    void writesThatWaitOutliveTheEnd()
    {
        QFETCH(int, signal);
        QTemporaryDir home;
        const QProcessEnvironment env = copyEnvironment(home.path());
        const QString marked = demoFile(home.path(), "marks.lua", "local a = 1\nlocal b = 2\nlocal c = 3\nlocal d = 4\n");
        QVERIFY(!marked.isEmpty());
        const QString database = home.path() + "/.local/share/Ostery/Tavrin/Ostery/Tavrin_DB.db";
        QVERIFY(QDir().mkpath(QFileInfo(database).absolutePath()));
        {
            SQLiteTool store(database);
            QList<BookMark> second{BookMark("Demo", "qmr/src/marks.lua", 1, "local b = 2")};
            store.UpdateBookData(second);
            store.UpdateBreakPointData(second);
        }
        const auto stored = [&](bool breakpoints) {
            SQLiteTool store(database);
            return storedLines(breakpoints ? store.GetBreakPointData() : store.GetBookMarkData(), "Demo",
                               "qmr/src/marks.lua");
        };
        const auto waiting = [&]() {
            return QDir(QFileInfo(database).absolutePath()).entryList({"Tavrin_DB.db.waiting-*"}, QDir::Files);
        };

        std::unique_ptr<SqliteHolder> holder;
        {
            Copy first(env);
            QVERIFY2(first.waitFor("RUNNING"), qPrintable(first.said()));
            first.send("open " + marked);
            QVERIFY2(first.waitFor("OPENED"), qPrintable(first.said()));
            holder = std::make_unique<SqliteHolder>(database, 120000 * TestEnv::kWaitScale);
            QTRY_VERIFY(holder->held());
            // Line 1 loses its bookmark and breakpoint, line 3 gets both.
            first.send("mark " + marked + " 1 3");
            QVERIFY2(first.waitFor("MARKED"), qPrintable(first.said()));
            first.send("pane changed now wait");
            QVERIFY2(first.waitFor("PANE ", true), qPrintable(first.said()));
            QCOMPARE(waiting().size(), 1);
            QVERIFY(first.endBy(signal));
        }
        QCOMPARE(waiting().size(), 1);

        Copy next(env);
        QVERIFY2(next.waitFor("RUNNING"), qPrintable(next.said()));
        next.send("pane that waited when the program last ended still wait");
        QVERIFY2(next.waitFor("PANE ", true), qPrintable(next.said()));
        QVERIFY(!holder->letGoByItself());
        holder.reset();
        next.send("pane that waited for the bookmark database " + database + " are stored now");
        QVERIFY2(next.waitFor("PANE ", true), qPrintable(next.said()));
        QCOMPARE(stored(false), QList<int>{3});
        QCOMPARE(stored(true), QList<int>{3});
        QCOMPARE(waiting(), QStringList());
        next.send("quit");
        QCOMPARE(next.end(), 0);
        QCOMPARE(stored(false), QList<int>{3});
        QCOMPARE(stored(true), QList<int>{3});
    }

    // A store the program cannot use (a database that is none, a settings
    // lock that is a link): the session's stand-in lives in a folder of its
    // own in the temporary folder, which an orderly quit removes.  A killed
    // run's folder is removed by the next start; the folder of a copy that
    // runs and one without our mark stay.
    void sessionStoreFolderGoes_data()
    {
        QTest::addColumn<QString>("store");
        QTest::newRow("a database that is none") << "database";
        QTest::newRow("a settings lock that is a link") << "settings";
    }

    void sessionStoreFolderGoes()
    {
        QFETCH(QString, store);
        QTemporaryDir home;
        QTemporaryDir temporary;
        QProcessEnvironment env = copyEnvironment(home.path());
        env.insert("TMPDIR", temporary.path());
        if (store == "database") {
            const QString database = home.path() + "/.local/share/Ostery/Tavrin/Ostery/Tavrin_DB.db";
            QVERIFY(TestEnv::writeFile(database, QByteArray("this is no database, only some text\n").repeated(50)));
        } else {
            QVERIFY(QFile::link(home.path() + "/elsewhere", home.path() + "/.config/Ostery/Tavrin.conf.lock"));
        }
        const auto folders = [&]() {
            return QDir(temporary.path()).entryList({"Tavrin-*"}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
        };
        QVERIFY(TestEnv::writeFile(temporary.path() + "/Tavrin-notOur/bookmarks.db", "not the program's"));
        const QByteArray before = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(temporary.path()));
        SessionFolder running;
        qputenv("TMPDIR", before);
        QVERIFY(running.isValid());
        const QStringList others = folders();
        QCOMPARE(others.size(), 2);

        // An orderly quit.
        {
            Copy copy(env);
            QVERIFY2(copy.waitFor("RUNNING"), qPrintable(copy.said()));
            QCOMPARE(folders().size(), 3);
            copy.send("quit");
            QCOMPARE(copy.end(), 0);
        }
        QCOMPARE(folders(), others);
        // A kill, and the next start.
        QStringList left;
        {
            Copy copy(env);
            QVERIFY2(copy.waitFor("RUNNING"), qPrintable(copy.said()));
            left = folders();
            QCOMPARE(left.size(), 3);
            QVERIFY(copy.endBy(SIGKILL));
        }
        QCOMPARE(folders(), left);
        {
            Copy copy(env);
            QVERIFY2(copy.waitFor("RUNNING"), qPrintable(copy.said()));
            for (const QString& folder : left)
                QVERIFY2(others.contains(folder) || !folders().contains(folder), qPrintable(folder));
            copy.send("quit");
            QCOMPARE(copy.end(), 0);
        }
        QCOMPARE(folders(), others);
        QCOMPARE(TestEnv::readAll(temporary.path() + "/Tavrin-notOur/bookmarks.db"), QByteArray("not the program's"));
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
