#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QSettings>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

#include <sys/stat.h>

#include "common/language.h"
#include "common/seams.h"
#include "base/childprocess.h"
#include "common/storefiles.h"
#include "shell/startup.h"
#include "common/version.h"
#include "tests/common/pipewatch.h"
#include "tests/common/testmain.h"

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
