// The main window's documents as the user meets them: opening (always
// through the character-set check), select-or-open, the close questions,
// saving with the records and the backup copy, outside changes, undo and
// redo, the edit and bookmark commands, the style dialog, check and format,
// and what comes back after a restart.

#include "tests/common/testmain.h"

#include <QAction>
#include <QClipboard>
#include <QApplication>
#include <QDir>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSettings>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTabBar>
#include <QTableWidget>
#include <QTextCodec>
#include <QThreadPool>
#include <QTimer>
#include <QTranslator>

#include <Qsci/qsciabstractapis.h>
#include <Qsci/qscilexer.h>

#include <algorithm>
#include <functional>

#include "commands/mycommand.h"
#include "device/managedebuginfo.h"
#include "editor/savefile.h"
#include "editor/documentopen.h"
#include "tests/common/bytesread.h"
#include "editor/managedocument.h"
#include "editor/managelexer.h"
#include "editor/setlexerdialog.h"
#include "editor/sqlitetool.h"
#include "editor/codecheck.h"
#include "editor/textdocument.h"
#include "shell/mymainwindow.h"
#include "common/mytabwidget.h"
#include "shell/mytotalwindow.h"
#include "shell/mywindowtitle.h"
#include "shell/restart.h"
#include "common/seams.h"
#include "shell/tabwidthsettingdlg.h"
#include "tests/common/manageddisplay.h"
#include "tests/editor/documentfixture.h"
#include "tests/common/unprivileged.h"
#include "projects/backupmarks.h"
#include "base/pooltask.h"
#include "tests/common/poolhold.h"
#include "tests/common/sqliteholder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace DocumentFixture;

// Moves a file's time away from what a document remembers.
void touchLater(const QString& path, int seconds)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::Append));
    QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(seconds), QFileDevice::FileModificationTime));
}

// Runs `act` on the next modal dialog once it is shown.
void onModal(std::function<void(QWidget*)> act)
{
    QTimer::singleShot(0, [act]() {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) {
            onModal(act);
            return;
        }
        act(modal);
    });
}

// Drags files onto a widget and drops them, as the desktop does.
void dropUrls(QWidget* target, const QList<QUrl>& urls)
{
    QMimeData data;
    data.setUrls(urls);
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
}

const QString kGbText = QString::fromUtf8("-- 这是一个用于测试字符集检测的中文注释，脚本运行在手机上。\nprint(\"你好，世界\")\n");

} // namespace

class tst_Documents : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void opening_data();
    void opening();
    void selectOrOpen();
    void dropOpensFirstOnly();

    void conversionOffer_data();
    void conversionOffer();
    void chooseCodec_data();
    void chooseCodec();
    void undeterminedSetIsNotOpened();
    void everyRoadChecksTheSet();

    void closeQuestion_data();
    void closeQuestion();
    void closeMenu();

    void saveSuccess();
    void bookmarksStoredInOrder();
    void saveFailure_data();
    void saveFailure();
    void longestNameSavesAndBacksUp();
    void saveOntoFullDisk_data();
    void saveOntoFullDisk();
    void saveRunsBesideTheWindow_data();
    void saveRunsBesideTheWindow();
    void backupTickWritesInTheWorkersThread();
    void outsideChange_data();
    void outsideChange();
    void reloadQuestionKeys_data();
    void reloadQuestionKeys();
    void removedOutside_data();
    void removedOutside();
    void saveOverAChangeOnDisk_data();
    void saveOverAChangeOnDisk();
    void undoRedoStates();
    void blankLineBreakpoint();
    void breakpointsWhileStoreBusy();
    void markersOfAFileOpenedWhileHeld_data();
    void markersOfAFileOpenedWhileHeld();

    void editCommands();
    void tabWidthAndWrap();
    void jumpToLine();
    void bookmarksAcrossFiles();
    void markersSurviveRestart();
    void reopenLastFiles();
    void styleDialog();
    void abbreviationsInCompletionList();

    void checkCode_data();
    void checkCode();
    void largeDocumentsAreRefused_data();
    void largeDocumentsAreRefused();
    void formatAnnouncesFewChanges();
    void formatIsOneUndoStep();

private:
    void makeWindow();
    // The window of a new run, after this one's has gone without a word
    // (startAgain) or by closing as the user does (closeAndStartAgain).
    void startAgain();
    bool closeAndStartAgain();
    MyMainWindow* main() const { return m_window->mainWindow(); }
    QString project(const QString& file) const
    {
        return main()->workPath() + QStringLiteral("/proj/qmr/") + file;
    }
    ManageDocument* current() const { return main()->GetDocFromTabIndex(main()->codeWidget()->currentIndex()); }
    // The side panel's bookmark thread has done everything posted to it
    // (bookmark records reach the store only through it).
    bool bookmarksSettled() const
    {
        QCoreApplication::processEvents();
        MyCommand* panel = main()->commandPanel();
        return panel->bookMarkView() && panel->bookMarkIdle();
    }
    // The lines of a file's bookmarks in the store and in the panel's map.
    static QList<int> lines(const QList<BookMark>& records)
    {
        QList<int> found;
        for (const BookMark& record : records)
            found.append(record.line);
        std::sort(found.begin(), found.end());
        return found;
    }
    QList<int> storedBookmarks(const QString& file) const
    {
        return lines(SQLiteTool::GetInstance()->GetBookMarkData().value("proj").value(file));
    }
    QList<int> panelBookmarks(const QString& file) const
    {
        return lines(main()->commandPanel()->bookMarkLoop()->records("proj", file));
    }
    QStringList titles() const
    {
        QStringList list;
        for (int i = 0; i < main()->codeWidget()->count(); ++i)
            list << main()->codeWidget()->tabText(i);
        return list;
    }
    // The output pane's lines from `from` on that contain text (other
    // parts, such as the update check, write there too).
    int outputLines() const { return main()->outputPane()->getScintilla()->lines(); }
    QStringList outputWith(const QString& text, int from = 0) const
    {
        QStringList found;
        QsciScintilla* pane = main()->outputPane()->getScintilla();
        for (int line = qMax(0, from - 1); line < pane->lines(); ++line) {
            if (pane->text(line).contains(text))
                found << pane->text(line).trimmed();
        }
        return found;
    }

    QString paneText() const { return main()->outputPane()->getScintilla()->text(); }

    MyTotalWindow* m_window = nullptr;
    QList<QUrl> m_opened;
};

void tst_Documents::makeWindow()
{
    // Backups left by a test would be offered for restore in a modal dialog.
    QDir(TestEnv::documents() + QStringLiteral("/qmrBackup")).removeRecursively();
    QSettings().setValue(QStringLiteral("WEB/ServiceBase"), QStringLiteral("http://127.0.0.1:9"));
    m_window = new MyTotalWindow(new QTranslator, nullptr);
    QTRY_VERIFY(main()->backupReportHandled());
}

void tst_Documents::init()
{
    Restart::cancel();
    QSettings().clear();
    QFile::remove(ManageLexer::userTablePath());
    SQLiteTool::GetInstance()->DelAllBookMarkData();
    SQLiteTool::GetInstance()->DelAllBreakPointData();
    m_opened.clear();
    Seams::openUrl = [this](const QUrl& url) {
        m_opened.append(url);
        return true;
    };
    makeWindow();
    QDir(main()->workPath()).removeRecursively();
    QDir().mkpath(main()->workPath());
}

void tst_Documents::startAgain()
{
    delete m_window;
    m_window = nullptr;
    makeWindow();
}

bool tst_Documents::closeAndStartAgain()
{
    m_window->show();
    if (!m_window->close())
        return false;
    startAgain();
    return true;
}

void tst_Documents::cleanup()
{
    delete m_window;
    m_window = nullptr;
    Seams::reset();
    MessageBoxScript::installStrict();
    Restart::cancel();
}

// ---------------------------------------------------------------------------
// Opening

void tst_Documents::opening_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("title");  // empty: no tab
    QTest::addColumn<int>("lexer");      // 0 none, 1 Lua, 2 JSON
    QTest::newRow("Lua") << "main.lua" << "main.lua" << 1;
    QTest::newRow("Lua in capitals") << "MAIN.LUA" << "MAIN.LUA" << 1;
    QTest::newRow("JSON") << "view.json" << "view.json" << 2;
    QTest::newRow("no suffix") << "Makefile" << "Makefile." << 0;
    QTest::newRow("two suffixes") << "a.tar.txt" << "a.tar.txt" << 0;
    QTest::newRow("picture in capitals") << "shot.PNG" << "" << 0;
}

void tst_Documents::opening()
{
    QFETCH(QString, name);
    QFETCH(QString, title);
    QFETCH(int, lexer);
    const QString path = project("src/") + name;
    writeBytes(path, "x = 1\n");
    const bool shown = main()->addFileWidget(path, true);
    QCOMPARE(shown, !title.isEmpty());
    if (title.isEmpty()) {
        QCOMPARE(main()->codeWidget()->count(), 0);
        QCOMPARE(m_opened, QList<QUrl>{QUrl::fromLocalFile(path)});
        return;
    }
    QCOMPARE(titles(), QStringList{title});
    QCOMPARE(main()->codeWidget()->tabToolTip(0), path);
    ManageDocument* doc = current();
    QVERIFY(doc);
    QCOMPARE(doc->getFileName(), path);
    QCOMPARE(doc->lexer(), lexer ? main()->lexer(lexer) : nullptr);
    QCOMPARE(doc->getScintilla()->text(), QStringLiteral("x = 1\n"));
    QVERIFY(!doc->isSave());
    QVERIFY(!main()->isSave());
    QVERIFY(!doc->getScintilla()->isUndoAvailable());
}

void tst_Documents::selectOrOpen()
{
    const QString a = project("src/a.lua");
    const QString b = project("src/b.lua");
    writeBytes(a, "a");
    writeBytes(b, "b");
    QVERIFY(main()->addFileWidget(a));
    QVERIFY(main()->addFileWidget(b));
    QVERIFY(main()->addFileWidget(a));
    QCOMPARE(main()->codeWidget()->count(), 2);
    QCOMPARE(main()->codeWidget()->currentIndex(), 0);
    // Another spelling of the same file selects its tab.
    QVERIFY(main()->addFileWidget(b));
    QVERIFY(main()->addFileWidget(project("src/../src/./a.lua")));
    QCOMPARE(main()->codeWidget()->count(), 2);
    QCOMPARE(main()->codeWidget()->currentIndex(), 0);
    // Letter case alone names another file here: A.LUA is a file of its own,
    // with no tab of its own yet.
    QString upper = a;
    upper.replace(QStringLiteral("a.lua"), QStringLiteral("A.LUA"));
    QCOMPARE(main()->GetTabIndexFromToolTip(upper), -1);
    QVERIFY(!main()->addFileWidget(upper));
    writeBytes(upper, "A");
    QVERIFY(main()->addFileWidget(upper));
    QCOMPARE(titles(), (QStringList{"a.lua", "b.lua", "A.LUA"}));
    QCOMPARE(current()->getScintilla()->text(), QStringLiteral("A"));
    QCOMPARE(main()->GetTabIndexFromToolTip(upper), 2);
    QCOMPARE(main()->GetTabIndexFromToolTip(a), 0);
    // Missing paths are ignored without a word.
    QVERIFY(!main()->addFileWidget(project("src/none.lua")));
    QVERIFY(!main()->addFileWidget(QString()));
    QCOMPARE(main()->GetDocFromTabIndex(-1), nullptr);
    QCOMPARE(main()->GetDocFromTabIndex(3), nullptr);
    QCOMPARE(main()->closeDocument(-1), false);
}

void tst_Documents::dropOpensFirstOnly()
{
    QList<QUrl> urls;
    for (const char* name : {"one.lua", "two.lua", "three.lua"}) {
        writeBytes(project("src/") + name, "x");
        urls << QUrl::fromLocalFile(project("src/") + name);
    }
    auto drop = [&](const QList<QUrl>& list) { dropUrls(main(), list); };
    drop(urls);
    QCOMPARE(titles(), QStringList{"one.lua"});
    drop({urls.at(1)});
    drop({urls.at(0)});
    QCOMPARE(titles(), (QStringList{"one.lua", "two.lua"}));
    QCOMPARE(main()->codeWidget()->currentIndex(), 0);
}

// ---------------------------------------------------------------------------
// Character sets

void tst_Documents::conversionOffer_data()
{
    QTest::addColumn<QByteArray>("codec");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("converted");  // the file on disk is UTF-8 afterwards
    QTest::newRow("GB18030, converted") << QByteArray("GB18030") << int(QMessageBox::Yes) << true;
    QTest::newRow("GB18030, kept") << QByteArray("GB18030") << int(QMessageBox::No) << false;
    QTest::newRow("Big5, kept") << QByteArray("Big5") << int(QMessageBox::No) << false;
}

void tst_Documents::conversionOffer()
{
    QFETCH(QByteArray, codec);
    QFETCH(int, answer);
    QFETCH(bool, converted);
    QTextCodec* set = QTextCodec::codecForName(codec);
    const QString text = codec == "Big5" ? QString::fromUtf8("-- 這是一個用於測試字符集檢測的中文文本，包含常見的漢字和標點符號。\nprint(1)\n")
                                         : kGbText;
    const QByteArray bytes = set->fromUnicode(text);
    const QString path = project("src/main.lua");
    writeBytes(path, bytes);

    MessageBoxScript script;
    script.answer(QMessageBox::StandardButton(answer));
    QVERIFY(main()->addFileWidget(path, true));
    QCOMPARE(script.calls().size(), 1);
    QVERIFY(script.calls().first().text.contains(QStringLiteral(",do you want to convert to utf-8")));
    ManageDocument* doc = current();
    QCOMPARE(doc->getScintilla()->text(), text);
    QCOMPARE(readBytes(path), converted ? text.toUtf8() : bytes);

    // Saving never writes replacement characters: a kept file stays in its set.
    doc->getScintilla()->append(QStringLiteral("-- more\n"));
    QVERIFY(main()->saveFileIndex(0));
    const QString saved = text + QStringLiteral("-- more\n");
    QCOMPARE(readBytes(path), converted ? saved.toUtf8() : set->fromUnicode(saved));
    QCOMPARE(script.unexpected(), 0);
}

void tst_Documents::chooseCodec_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("code");      // the detector's answer
    QTest::addColumn<QByteArray>("chosen");  // empty: none
    QTest::addColumn<bool>("unsupported");
    const QByteArray gb = QTextCodec::codecForName("GB18030")->fromUnicode(kGbText);
    QTest::newRow("UTF-8") << QByteArray("x = '\xc3\xa9'") << "UTF-8" << QByteArray("UTF-8") << false;
    QTest::newRow("ASCII") << QByteArray("x = 1") << "ASCII" << QByteArray("UTF-8") << false;
    QTest::newRow("GB18030 named") << gb << "GB18030" << QByteArray("GB18030") << false;
    QTest::newRow("no answer, GB18030 bytes") << gb << "UTF-8" << QByteArray("GB18030") << false;
    QTest::newRow("check failed, GB18030 bytes") << gb << "the file text code check failed!" << QByteArray("GB18030")
                                                 << false;
    QTest::newRow("Latin-1") << QByteArray("caf\xe9") << "ISO-8859-1" << QByteArray("ISO-8859-1") << false;
    QTest::newRow("a set without codec") << QByteArray("\x8e\xa2\xa1\xa1") << "EUC-TW" << QByteArray() << true;
    QTest::newRow("a set without codec, 7-bit") << QByteArray("x = 1") << "EUC-TW" << QByteArray("UTF-8") << false;
    QTest::newRow("a named set that does not read back")
        << QByteArray("x = 1 -- \xff\xfe\xfd") << "SHIFT_JIS" << QByteArray() << false;
    QTest::newRow("nothing decodes") << QByteArray("\xff\xfe\xfd\xff") << "UTF-8" << QByteArray() << false;
    QTest::newRow("not UTF-8 but GB18030") << QByteArray("ab\xe4\xb8") << "UTF-8" << QByteArray("GB18030") << false;
    QTest::newRow("UTF-16 cut in a character") << QByteArray("\xff\xfe" "a\0" "b", 5) << "UTF-16" << QByteArray() << false;
}

void tst_Documents::chooseCodec()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, code);
    QFETCH(QByteArray, chosen);
    QFETCH(bool, unsupported);
    QString text;
    bool refused = false;
    QTextCodec* codec = ::chooseCodec(bytes, code, text, &refused);
    QCOMPARE(codec ? codec->name() : QByteArray(), chosen);
    QCOMPARE(refused, unsupported);
    if (codec)
        QCOMPARE(codec->fromUnicode(text), bytes);
}

void tst_Documents::undeterminedSetIsNotOpened()
{
    // The detector has no answer, and neither UTF-8 nor GB18030 decodes
    // these bytes.
    const QString path = project("src/bad.lua");
    writeBytes(path, QByteArray("x = 1 -- \xff\xfe\xfd\xfc\xfb\xff\xff\xff\n"));
    MessageBoxScript script;
    script.answer(QMessageBox::Ok);
    QVERIFY(!main()->addFileWidget(path, true));
    QCOMPARE(main()->codeWidget()->count(), 0);
    QCOMPARE(script.calls().size(), 1);
    QVERIFY(script.calls().first().text.contains(path));
    QCOMPARE(script.unexpected(), 0);
}

void tst_Documents::everyRoadChecksTheSet()
{
    const QString path = project("src/main.lua");
    const QByteArray bytes = QTextCodec::codecForName("GB18030")->fromUnicode(kGbText);
    writeBytes(path, bytes);
    MessageBoxScript script;

    // Dropped.
    script.answer(QMessageBox::No);
    dropUrls(main(), {QUrl::fromLocalFile(path)});
    QCOMPARE(script.calls().size(), 1);
    QCOMPARE(current()->getScintilla()->text(), kGbText);
    QVERIFY(main()->closeDocument(0) == false);

    // The error-line jump and the symbol search.
    script.answer(QMessageBox::No);
    main()->onJumpTopSymbol(path, 1, 0);
    QCOMPARE(script.calls().size(), 2);
    QCOMPARE(current()->getScintilla()->text(), kGbText);
    QCOMPARE(current()->getScintilla()->getCurrentLine(), 1);
    QVERIFY(main()->closeDocument(0) == false);

    // Reopened at start.
    QSettings settings;
    settings.beginWriteArray(QStringLiteral("LASTOPENFILES"), 2);
    settings.setArrayIndex(0);
    settings.setValue(QStringLiteral("FILENAME"), path);
    settings.setArrayIndex(1);
    settings.setValue(QStringLiteral("FILENAME"), path);
    settings.endArray();
    settings.sync();
    delete m_window;
    m_window = nullptr;
    script.answer(QMessageBox::No);
    makeWindow();
    QCOMPARE(script.calls().size(), 3);
    QCOMPARE(current()->getScintilla()->text(), kGbText);
    QCOMPARE(readBytes(path), bytes);
    QCOMPARE(script.unexpected(), 0);
}

// ---------------------------------------------------------------------------
// Closing

void tst_Documents::closeQuestion_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("force");
    QTest::addColumn<bool>("saveFails");
    QTest::addColumn<bool>("kept");       // the tab stays (closeDocument returned true)
    QTest::addColumn<QByteArray>("disk");  // the file afterwards
    for (bool force : {false, true}) {
        const char* f = force ? "forced" : "not forced";
        QTest::newRow(qPrintable(QStringLiteral("Yes, %1").arg(f))) << int(QMessageBox::Yes) << force << false << false
                                                                  << QByteArray("edited\n");
        QTest::newRow(qPrintable(QStringLiteral("No, %1").arg(f))) << int(QMessageBox::No) << force << false << false
                                                                 << QByteArray("old\n");
        QTest::newRow(qPrintable(QStringLiteral("Cancel, %1").arg(f)))
            << int(QMessageBox::Cancel) << force << false << true << QByteArray("old\n");
        QTest::newRow(qPrintable(QStringLiteral("Yes but the save fails, %1").arg(f)))
            << int(QMessageBox::Yes) << force << true << true << QByteArray();
    }
}

void tst_Documents::closeQuestion()
{
    QFETCH(int, answer);
    QFETCH(bool, force);
    QFETCH(bool, saveFails);
    QFETCH(bool, kept);
    QFETCH(QByteArray, disk);
    const QString path = project("src/gone/a.lua");
    writeBytes(path, "old\n");
    QVERIFY(main()->addFileWidget(path));
    current()->getScintilla()->setText(QStringLiteral("edited\n"));
    if (saveFails)
        QVERIFY(QDir(QFileInfo(path).absolutePath()).removeRecursively());

    MessageBoxScript script;
    script.answer(QMessageBox::StandardButton(answer));
    if (saveFails)
        script.answer(QMessageBox::Ok);  // the save's error
    QCOMPARE(main()->closeDocument(0, force), kept);
    QCOMPARE(main()->codeWidget()->count(), kept ? 1 : 0);
    QCOMPARE(main()->documents().size(), kept ? 1 : 0);
    QCOMPARE(readBytes(path), disk);
    QVERIFY(script.calls().first().text.startsWith(QStringLiteral("Do you want to save the modified file(")));
    QCOMPARE(script.calls().first().buttons, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    if (kept) {
        QVERIFY(current()->isSave());
        QCOMPARE(current()->getScintilla()->text(), QStringLiteral("edited\n"));
    }
    QCOMPARE(script.unexpected(), 0);
}

void tst_Documents::closeMenu()
{
    QStringList paths;
    for (const char* name : {"a.lua", "b.lua", "c.lua", "d.lua"}) {
        paths << project("src/") + name;
        writeBytes(paths.last(), "x\n");
        QVERIFY(main()->addFileWidget(paths.last()));
    }
    main()->codeWidget()->setCurrentIndex(0);
    current()->getScintilla()->setText("changed\n");  // a.lua will be cancelled
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    QTabBar* bar = main()->codeWidget()->tabBar();
    const QPoint onC = bar->tabRect(2).center();
    main()->documentMenu()->setProperty("POS_X", onC.x());
    main()->documentMenu()->setProperty("POS_Y", onC.y());
    QAction* closeOthers = nullptr;
    QAction* closeAll = nullptr;
    for (QAction* action : main()->documentMenu()->actions()) {
        if (action->data().toInt() == 16)
            closeOthers = action;
        if (action->data().toInt() == 17)
            closeAll = action;
    }
    MessageBoxScript script;
    script.answer(QMessageBox::Cancel);
    main()->manageDocumentMenuView(closeOthers);
    QCOMPARE(titles(), (QStringList{"*a.lua", "c.lua"}));

    script.answer(QMessageBox::Cancel);
    const QPoint onFirst = bar->tabRect(0).center();
    main()->documentMenu()->setProperty("POS_X", onFirst.x());
    main()->documentMenu()->setProperty("POS_Y", onFirst.y());
    main()->manageDocumentMenuView(closeAll);
    QCOMPARE(titles(), QStringList{"*a.lua"});
    QCOMPARE(script.unexpected(), 0);
}

// ---------------------------------------------------------------------------
// Saving

void tst_Documents::saveSuccess()
{
    const QString path = project("src/main.lua");
    writeBytes(path, "a = 1\nb = 2\nc = 3\n");
    QVERIFY(main()->addFileWidget(path));
    ManageDocument* doc = current();
    QTRY_VERIFY(doc->bookmarksLoaded());
    TextDocument* editor = doc->getScintilla();
    editor->setCursorPosition(1, 0);
    editor->insert(QStringLiteral("-- note\n"));
    main()->addOrRemoveBookmark();
    doc->addOrRemoveBreakpoint(2);
    QCOMPARE(titles(), QStringList{"*main.lua"});
    // Unsaved: the panel shows the bookmark, the store gets it at the save.
    QTRY_VERIFY(bookmarksSettled());
    QCOMPARE(panelBookmarks("qmr/src/main.lua"), QList<int>{1});
    QVERIFY(SQLiteTool::GetInstance()->GetBookMarkData().isEmpty());

    // A backup copy of the buffer lies in the backup folder.
    const QString backup = main()->backupAction()->backupPath + QStringLiteral("/proj/qmr/src/main.lua");
    writeBytes(backup, "backup");

    QVERIFY(main()->saveFileIndex(0));
    QVERIFY(!doc->isSave());
    QCOMPARE(titles(), QStringList{"main.lua"});
    QCOMPARE(readBytes(path), QByteArray("a = 1\n-- note\nb = 2\nc = 3\n"));
    QVERIFY(!QFileInfo::exists(backup));
    // The bookmarks go to the store through the panel's bookmark thread.
    QTRY_VERIFY(bookmarksSettled());
    const QList<BookMark> bookmarks = SQLiteTool::GetInstance()->GetBookMarkData().value("proj").value("qmr/src/main.lua");
    QCOMPARE(bookmarks, QList<BookMark>{BookMark("proj", "qmr/src/main.lua", 1, "-- note")});
    const QList<BookMark> breakpoints =
        SQLiteTool::GetInstance()->GetBreakPointData().value("proj").value("qmr/src/main.lua");
    QCOMPARE(breakpoints, QList<BookMark>{BookMark("proj", "qmr/src/main.lua", 2, "b = 2")});

    // Nothing to save: nothing written, the title refreshed.
    writeBytes(path, "outside");
    current()->reloadLastModifyTime();
    QVERIFY(!main()->saveFileIndex(0));
    QCOMPARE(readBytes(path), QByteArray("outside"));

    // The last bookmark removed in an unmodified file: the toggle deletes
    // the rows (no save will come to do it).
    editor->setCursorPosition(1, 0);
    main()->addOrRemoveBookmark();
    QTRY_VERIFY(bookmarksSettled());
    QVERIFY(SQLiteTool::GetInstance()->GetBookMarkData().isEmpty());
    QVERIFY(!main()->commandPanel()->bookMarkLoop()->contains("proj", "qmr/src/main.lua"));

    // The last bookmark removed while the file has unsaved changes: the
    // rows stay until the save deletes them.
    main()->addOrRemoveBookmark();
    QTRY_VERIFY(bookmarksSettled());
    QCOMPARE(storedBookmarks("qmr/src/main.lua"), QList<int>{1});
    editor->insertAt(QStringLiteral("x"), 3, 0);
    main()->addOrRemoveBookmark();
    QTRY_VERIFY(bookmarksSettled());
    QCOMPARE(storedBookmarks("qmr/src/main.lua"), QList<int>{1});
    QVERIFY(main()->saveFileIndex(0));
    QTRY_VERIFY(bookmarksSettled());
    QVERIFY(SQLiteTool::GetInstance()->GetBookMarkData().isEmpty());
}

// Toggles, typing and a save closer together than the panel's interval: the
// store ends with what the document has at the save, never an older state
// posted after it; a toggle held back by the interval is in the markers of
// the same file opened again at once.
void tst_Documents::bookmarksStoredInOrder()
{
    const QString path = project("src/main.lua");
    writeBytes(path, "0\n1\n2\n3\n4\n5\n");
    QVERIFY(main()->addFileWidget(path));
    ManageDocument* doc = current();
    QTRY_VERIFY(doc->bookmarksLoaded());
    TextDocument* editor = doc->getScintilla();
    for (int line : {1, 2}) {  // the first is posted, the second held back
        editor->setCursorPosition(line, 0);
        main()->addOrRemoveBookmark();
    }
    editor->insertAt(QStringLiteral("new\n"), 0, 0);  // the markers move down
    QVERIFY(main()->saveFileIndex(0));
    QTRY_VERIFY(bookmarksSettled());
    QCOMPARE(markedLines(doc, ManageDocument::BookmarkMarker), (QList<int>{2, 3}));
    QCOMPARE(storedBookmarks("qmr/src/main.lua"), (QList<int>{2, 3}));
    QCOMPARE(panelBookmarks("qmr/src/main.lua"), (QList<int>{2, 3}));

    // Within the interval of the save's post: the toggle is held back when
    // the tab closes and the file opens again.
    editor->setCursorPosition(5, 0);
    main()->addOrRemoveBookmark();
    main()->closeCurrentPage();
    QCOMPARE(main()->codeWidget()->count(), 0);
    QVERIFY(main()->addFileWidget(path));
    QTRY_VERIFY(current()->bookmarksLoaded());
    QCOMPARE(markedLines(current(), ManageDocument::BookmarkMarker), (QList<int>{2, 3, 5}));
    QTRY_VERIFY(bookmarksSettled());
    QCOMPARE(storedBookmarks("qmr/src/main.lua"), (QList<int>{2, 3, 5}));
}

// A save that fails says why, as the system gives it, and keeps everything:
// the text, its unsaved mark, the records and the backup copy.
void tst_Documents::saveFailure_data()
{
    QTest::addColumn<QString>("cause");
    QTest::addColumn<QString>("reason");
    QTest::newRow("the folder removed outside") << "removed" << "the file or its folder does not exist";
    QTest::newRow("a read-only file") << "read-only" << "permission denied";
    QTest::newRow("a named pipe in its place") << "pipe"
                                               << "it is not a regular file (a pipe, a device or a socket), it is "
                                                  "not written over";
}

void tst_Documents::saveFailure()
{
    QFETCH(QString, cause);
    QFETCH(QString, reason);
    if (cause == "read-only")
        UNPRIVILEGED_ROW();
    const QString path = project("src/lost/main.lua");
    writeBytes(path, "a = 1\n");
    QVERIFY(main()->addFileWidget(path));
    ManageDocument* doc = current();
    doc->getScintilla()->setText("a = 2\n");
    main()->addOrRemoveBookmark();
    const QString backup = main()->backupAction()->backupPath + QStringLiteral("/proj/qmr/src/lost/main.lua");
    writeBytes(backup, "backup");
    const QString folder = QFileInfo(path).absolutePath();
    MessageBoxScript script;
    if (cause == "removed") {
        QVERIFY(QDir(folder).removeRecursively());
    } else if (cause == "read-only") {
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0444), 0);
    } else {
        QVERIFY(QFile::remove(path));
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
        script.answer(QMessageBox::Yes);  // written over the change on disk
    }

    script.answer(QMessageBox::Ok);
    QVERIFY(!main()->saveFileIndex(0));
    QCOMPARE(script.calls().size(), cause == "pipe" ? 2 : 1);
    QCOMPARE(script.calls().last().text, QStringLiteral("save file(") + path + QStringLiteral(") failed\n") + reason);
    if (cause == "read-only")
        QCOMPARE(readBytes(path), QByteArray("a = 1\n"));
    // The pane says why, as the box does.
    QTRY_VERIFY2(paneText().contains(QStringLiteral("error message:save file(") + path + QStringLiteral(") failed\n")
                                     + reason + QLatin1Char('\n')),
                 qPrintable(paneText()));
    if (cause == "pipe") {
        struct stat info;
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
        QVERIFY(S_ISFIFO(info.st_mode));
    }
    QVERIFY(doc->isSave());
    QCOMPARE(titles(), QStringList{"*main.lua"});
    QTRY_VERIFY(bookmarksSettled());
    QVERIFY(SQLiteTool::GetInstance()->GetBookMarkData().isEmpty());
    QCOMPARE(readBytes(backup), QByteArray("backup"));
    QCOMPARE(script.unexpected(), 0);
}

void tst_Documents::backupTickWritesInTheWorkersThread()
{
    // A backup tick takes an unsaved buffer's bytes in the window's thread
    // and writes the copy (and reads it back for its marks) in the backup
    // worker's: this thread writes and reads nothing of a 9 MB copy.
    const QString path = project("src/big.lua");
    writeBytes(path, "a = 1\n");
    QVERIFY(main()->addFileWidget(path));
    QTRY_VERIFY(current()->bookmarksLoaded());
    const QByteArray text = QByteArray("print(1)\n").repeated(1 << 20);
    current()->getScintilla()->setText(QString::fromLatin1(text));
    current()->getScintilla()->setCursorPosition(3, 0);
    main()->addOrRemoveBookmark();
    QVERIFY(current()->isSave());
    const QString backup = main()->backupAction()->backupPath + QStringLiteral("/proj/qmr/src/big.lua");
    const qint64 written = threadBytesWritten();
    QMetaObject::invokeMethod(main()->backupAction(), "backupTimeout", Qt::QueuedConnection);
    QTRY_VERIFY(QFileInfo::exists(QFileInfo(backup).path() + QStringLiteral("/.big.lua.marks")));
    QCOMPARE(readBytes(backup), text);
    if (written >= 0)
        QVERIFY2(threadBytesWritten() - written < text.size() / 10,
                 qPrintable(QString::number(threadBytesWritten() - written)));
}

// A file whose name takes all the 255 bytes a name may have is saved, and
// its minute backup is written with the record of its marks.
void tst_Documents::longestNameSavesAndBacksUp()
{
    const QString name = QString(251, 'n') + QStringLiteral(".lua");
    const QString path = project("src/") + name;
    writeBytes(path, "a = 1\nb = 2\n");
    QVERIFY(main()->addFileWidget(path));
    ManageDocument* doc = current();
    QTRY_VERIFY(doc->bookmarksLoaded());
    doc->getScintilla()->setText(QStringLiteral("a = 3\nb = 4\n"));
    doc->getScintilla()->setCursorPosition(1, 0);
    main()->addOrRemoveBookmark();

    MessageBoxScript script;
    const QString backupPath = main()->backupAction()->backupPath;
    main()->BackupModifiedFiles(backupPath);
    const QString backup = backupPath + QStringLiteral("/proj/qmr/src/") + name;
    QCOMPARE(readBytes(backup), QByteArray("a = 3\nb = 4\n"));
    BackupMarks marks;
    QVERIFY(readBackupMarks(backup, path, marks));
    QCOMPARE(lines(marks.bookmarks), QList<int>{1});

    QVERIFY(main()->saveFileIndex(0));
    QCOMPARE(readBytes(path), QByteArray("a = 3\nb = 4\n"));
    QCOMPARE(titles(), QStringList{name});
    QCOMPARE(QDir(QFileInfo(path).absolutePath()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{name});
    QVERIFY(!QFileInfo::exists(backup));
    QCOMPARE(script.calls().size(), 0);
}

void tst_Documents::saveOntoFullDisk_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("diskKib");  // 0: the small disk, filled before the save
    QTest::addColumn<bool>("twoNames");  // the file has another name: written into
    // Below and above the save file's 16 KiB write buffer.
    QTest::newRow("small text") << 2000 << 0 << false;
    QTest::newRow("large text") << 100000 << 0 << false;
    // The disk fills while the text is still being taken: the taking stops.
    QTest::newRow("a text of several pieces, the disk full in the second") << 3 * 1024 * 1024 << 1536 << false;
    // Written into the file itself, the disk full midway: the old content
    // goes back under a new time, which the document follows, so nothing
    // looks changed on disk afterwards.
    QTest::newRow("large text into a file with two names") << 100000 << 0 << true;
}

void tst_Documents::saveOntoFullDisk()
{
    QFETCH(int, size);
    QFETCH(int, diskKib);
    QFETCH(bool, twoNames);
    const QString folder = project("src/full");
    SmallDisk disk(folder, diskKib > 0 ? diskKib : 64);
    SMALLDISK_OR_SKIP(disk);
    const QString path = folder + QStringLiteral("/main.lua");
    writeBytes(path, "a = 1\n");
    const QString other = folder + QStringLiteral("/again.lua");
    if (twoNames)
        QCOMPARE(::link(QFile::encodeName(path).constData(), QFile::encodeName(other).constData()), 0);
    QVERIFY(main()->addFileWidget(path));
    QString text;
    while (text.size() < size)
        text += QStringLiteral("print(%1)\n").arg(text.size());
    current()->getScintilla()->setText(text);
    const QString backupPath = main()->backupAction()->backupPath;
    main()->BackupModifiedFiles(backupPath);
    const QString backup = backupPath + QStringLiteral("/proj/qmr/src/full/main.lua");
    QCOMPARE(readBytes(backup), text.toUtf8());
    if (diskKib == 0)
        QVERIFY(disk.fill());

    MessageBoxScript script;
    script.answer(QMessageBox::Ok);
    // Ctrl+S: the save runs off the window's thread, its end comes later.
    main()->saveFile();
    QVERIFY(current()->saving());
    QTRY_COMPARE(script.calls().size(), 1);
    QVERIFY(!current()->saving());
    QCOMPARE(script.calls().first().text,
             QStringLiteral("save file(") + path + QStringLiteral(") failed\nthe disk is full"));
    QTRY_VERIFY2(paneText().contains(QStringLiteral("error message:save file(") + path
                                     + QStringLiteral(") failed\nthe disk is full\n")),
                 qPrintable(paneText()));
    // The old file, the unsaved text and its backup copy are all still there.
    QCOMPARE(readBytes(path), QByteArray("a = 1\n"));
    if (twoNames)
        QCOMPARE(readBytes(other), QByteArray("a = 1\n"));
    QVERIFY(!current()->changedOnDisk());
    QVERIFY(!current()->changedSinceAsked());
    QVERIFY(current()->isSave());
    QCOMPARE(titles(), QStringList{"*main.lua"});
    QCOMPARE(current()->getScintilla()->text(), text);
    QCOMPARE(readBytes(backup), text.toUtf8());
    QCOMPARE(script.unexpected(), 0);
}

// Ctrl+S returns before the file is written: the write runs on the pool
// (held here until the test lets it go).  The text saved is the text at
// Ctrl+S, the tab counts as saved only when nothing was typed since, and
// a close or the quit waits for the write to end before it goes on.
void tst_Documents::saveRunsBesideTheWindow_data()
{
    QTest::addColumn<QString>("then");
    QTest::newRow("typed while it is written: the edit stays unsaved") << "type";
    QTest::newRow("nothing typed: saved once written") << "nothing";
    QTest::newRow("the tab closed while it is written") << "close";
    QTest::newRow("the quit while it is written") << "quit";
    // Ctrl+Q closes the window, which asks about unsaved text: what is being
    // written is not.
    QTest::newRow("the window closed while it is written") << "close the window";
}

void tst_Documents::saveRunsBesideTheWindow()
{
    QFETCH(QString, then);
    const QString path = project("src/main.lua");
    writeBytes(path, "a = 1\n");
    QVERIFY(main()->addFileWidget(path));
    ManageDocument* doc = current();
    QTRY_VERIFY(doc->bookmarksLoaded());
    doc->getScintilla()->setText(QStringLiteral("a = 2\n"));
    MessageBoxScript script;

    PoolHold hold;
    QTRY_VERIFY(hold.holding());
    main()->saveFile();
    // Nothing is written yet, and nothing counts as saved.
    QCOMPARE(readBytes(path), QByteArray("a = 1\n"));
    QVERIFY(doc->isSave());
    QCOMPARE(titles(), QStringList{"*main.lua"});

    if (then == "type") {
        doc->getScintilla()->insertAt(QStringLiteral("-- later\n"), 0, 0);
        hold.release();
        QTRY_VERIFY(!doc->saving());
        QCOMPARE(readBytes(path), QByteArray("a = 2\n"));
        QVERIFY(doc->isSave());
        QCOMPARE(titles(), QStringList{"*main.lua"});
        // What was written is what the document knows: the next save asks
        // nothing and writes the rest.
        QVERIFY(main()->saveFileIndex(0));
        QCOMPARE(readBytes(path), QByteArray("-- later\na = 2\n"));
        QVERIFY(!doc->isSave());
    } else if (then == "nothing") {
        hold.release();
        QTRY_VERIFY(!doc->saving());
        QCOMPARE(readBytes(path), QByteArray("a = 2\n"));
        QVERIFY(!doc->isSave());
        QCOMPARE(titles(), QStringList{"main.lua"});
    } else {
        // The close (or the quit) waits for the write, and then has nothing
        // to ask.
        QTimer::singleShot(0, [&hold]() { hold.release(); });
        if (then == "close")
            main()->closeCurrentPage();
        else if (then == "quit")
            QVERIFY(main()->OnQuit());
        else
            QVERIFY(m_window->close());
        QCOMPARE(readBytes(path), QByteArray("a = 2\n"));
        QCOMPARE(main()->codeWidget()->count(), 0);
    }
    QCOMPARE(script.calls().size(), 0);
    QCOMPARE(script.unexpected(), 0);
}

// ---------------------------------------------------------------------------
// Outside changes

// Another program changed the file while its tab is open: a press in the
// editor or the tab becoming current again offers the reload, whether the
// file got a later time or was replaced by one that kept the old time (as a
// copy that keeps times does).
void tst_Documents::outsideChange_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("seenBy");
    for (const char* seenBy : {"a press", "a tab change"}) {
        QTest::addRow("written with a later time, seen by %s", seenBy) << "later time" << seenBy;
        QTest::addRow("replaced, its time kept, seen by %s", seenBy) << "time kept" << seenBy;
    }
}

void tst_Documents::outsideChange()
{
    QFETCH(QString, change);
    QFETCH(QString, seenBy);
    const QString path = project("src/main.lua");
    writeBytes(path, "one\n");
    const QString other = project("src/other.lua");
    writeBytes(other, "other\n");
    QVERIFY(main()->addFileWidget(path));
    ManageDocument* doc = current();
    QVERIFY(main()->addFileWidget(other));
    main()->codeWidget()->setCurrentIndex(main()->GetTabIndexFromToolTip(path));
    QCOMPARE(current(), doc);
    MessageBoxScript script;
    int seconds = 0;
    const auto changeOnDisk = [&](const QByteArray& bytes) {
        if (change == "later time") {
            writeBytes(path, bytes);
            touchLater(path, seconds += 5);
            return;
        }
        // A new file of the same size, given the old one's times to the
        // nanosecond, put in its place.
        const QString made = path + QStringLiteral(".new");
        writeBytes(made, bytes);
        struct stat old;
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &old), 0);
        const struct timespec times[2] = {old.st_atim, old.st_mtim};
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(made).constData(), times, 0), 0);
        QCOMPARE(::rename(QFile::encodeName(made).constData(), QFile::encodeName(path).constData()), 0);
    };
    const auto look = [&]() {
        if (seenBy == "a press") {
            emit doc->getScintilla()->mousepressed();
        } else {
            main()->codeWidget()->setCurrentIndex(main()->GetTabIndexFromToolTip(other));
            main()->codeWidget()->setCurrentIndex(main()->GetTabIndexFromToolTip(path));
        }
    };

    // Unchanged: no question.
    look();
    QCOMPARE(script.calls().size(), 0);

    // Changed; No: the document counts as modified, asked once.
    changeOnDisk("two\n");
    script.answer(QMessageBox::No);
    look();
    QCOMPARE(script.calls().size(), 1);
    QCOMPARE(script.calls().first().text, QStringLiteral("the file is modified outside,do you want to reload it"));
    QVERIFY(doc->isSave());
    QCOMPARE(doc->getScintilla()->text(), QStringLiteral("one\n"));
    look();
    QCOMPARE(script.calls().size(), 1);

    // Changed again; Yes: reloaded, saved state.
    changeOnDisk("six\n");
    script.answer(QMessageBox::Yes);
    look();
    QCOMPARE(script.calls().size(), 2);
    QCOMPARE(doc->getScintilla()->text(), QStringLiteral("six\n"));
    QVERIFY(!doc->isSave());
    QCOMPARE(script.unexpected(), 0);
}

void tst_Documents::reloadQuestionKeys_data()
{
    QTest::addColumn<bool>("edited");  // the tab holds an unsaved edit
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<bool>("reloaded");
    QTest::newRow("nothing unsaved: Return reloads") << false << QStringList{"Return"} << true;
    QTest::newRow("an unsaved edit: Return keeps it") << true << QStringList{"Return"} << false;
    QTest::newRow("an unsaved edit: Enter keeps it") << true << QStringList{"Enter"} << false;
    QTest::newRow("an unsaved edit: Shift+Tab to yes, Return reloads") << true << QStringList{"Shift+Tab", "Return"}
                                                                       << true;
    QTest::newRow("nothing unsaved: Tab to no, Return keeps the text") << false << QStringList{"Tab", "Return"}
                                                                       << false;
}

// The file changed on disk while its tab is open: the real question, its
// keys typed where the keyboard is.  Return reloads only where nothing
// unsaved would be lost.
void tst_Documents::reloadQuestionKeys()
{
    QFETCH(bool, edited);
    QFETCH(QStringList, keys);
    QFETCH(bool, reloaded);
    const QString keptFolder = SaveFile::keptCopyFolder();
    QDir(keptFolder).removeRecursively();
    const auto clean = qScopeGuard([&] { QDir(keptFolder).removeRecursively(); });
    const QString path = project("src/main.lua");
    writeBytes(path, "one\n");
    QVERIFY(main()->addFileWidget(path));
    ManageDocument* doc = current();
    if (edited) {
        doc->getScintilla()->insertAt(QStringLiteral("local unsaved = 1\n"), 1, 0);
        QVERIFY(doc->isSave());
    }
    const QString before = doc->getScintilla()->text();
    writeBytes(path, "two\n");
    touchLater(path, 5);

    Seams::messageBox = nullptr;
    QString question;
    bool typed = false;
    onModal([&](QWidget* modal) {
        question = modal->findChild<QLabel*>(QStringLiteral("_label_content"))->text();
        QVERIFY(QTest::qWaitForWindowActive(modal));
        for (const QString& key : keys) {
            QTRY_VERIFY(QApplication::focusWidget() && QApplication::focusWidget()->window() == modal);
            const QKeySequence sequence(key == QLatin1String("Enter") ? QKeySequence(Qt::Key_Enter | Qt::KeypadModifier)
                                                                      : QKeySequence(key));
            QTest::keySequence(QApplication::focusWidget(), sequence);
        }
        typed = true;
        if (modal->isVisible())
            static_cast<QDialog*>(modal)->reject();  // Return answered nothing: fail, never hang
    });
    emit doc->getScintilla()->mousepressed();
    QVERIFY(typed);
    QCOMPARE(question.simplified(), QStringLiteral("the file is modified outside,do you want to reload it"));
    QCOMPARE(doc->getScintilla()->text(), reloaded ? QStringLiteral("two\n") : before);
    QCOMPARE(doc->isSave(), !reloaded);
    QCOMPARE(titles(), QStringList{reloaded ? "main.lua" : "*main.lua"});
    // Unsaved text the reload replaced is kept, and named in the pane once.
    const QStringList kept = SaveFile::keptCopies();
    QCOMPARE(kept.size(), edited && reloaded ? 1 : 0);
    if (!kept.isEmpty()) {
        QCOMPARE(readBytes(kept.at(0)), before.toUtf8());
        QTRY_COMPARE(outputWith(kept.at(0)).size(), 1);
        QVERIFY2(outputWith(kept.at(0)).at(0).contains(path), qPrintable(outputWith(kept.at(0)).at(0)));
    }
}

void tst_Documents::removedOutside_data()
{
    QTest::addColumn<int>("answer");
    QTest::newRow("save it again") << int(QMessageBox::Yes);
    QTest::newRow("close it") << int(QMessageBox::No);
}

void tst_Documents::removedOutside()
{
    QFETCH(int, answer);
    const QString path = project("src/main.lua");
    writeBytes(path, "kept in the editor\n");
    QVERIFY(main()->addFileWidget(path));
    QVERIFY(QFile::remove(path));
    MessageBoxScript script;
    script.answer(QMessageBox::StandardButton(answer));
    emit current()->getScintilla()->mousepressed();
    QCOMPARE(script.calls().size(), 1);
    QCOMPARE(script.calls().first().text, QStringLiteral("the file is removed outside,do you want to save it"));
    if (answer == QMessageBox::Yes) {
        QTRY_COMPARE(readBytes(path), QByteArray("kept in the editor\n"));
        QTRY_VERIFY(!current()->saving());
        QCOMPARE(titles(), QStringList{"main.lua"});
    } else {
        QVERIFY(!QFileInfo::exists(path));
        QCOMPARE(main()->codeWidget()->count(), 0);
    }
    QCOMPARE(script.unexpected(), 0);
}

// A save whose file another program (or another copy) changed on disk since
// it was read or last saved here asks first; the default keeps the file on
// disk, and the edit stays in the editor.
void tst_Documents::saveOverAChangeOnDisk_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("answer");  // to the overwrite question; 0: not asked
    QTest::newRow("written over in place, the default keeps it") << "in place" << int(QMessageBox::No);
    QTest::newRow("written over in place, Yes overwrites it") << "in place" << int(QMessageBox::Yes);
    QTest::newRow("same size, a later time, the default keeps it") << "same size" << int(QMessageBox::No);
    QTest::newRow("replaced by another file of the same size and time") << "replaced" << int(QMessageBox::No);
    QTest::newRow("unchanged: nothing asked") << "none" << 0;
    // No to the reload question keeps the text here, not the file there.
    QTest::newRow("kept by No to the reload question, the default keeps it") << "kept" << int(QMessageBox::No);
    QTest::newRow("kept by No to the reload question, Yes overwrites it") << "kept" << int(QMessageBox::Yes);
    QTest::newRow("removed: written again, nothing asked") << "removed" << 0;
}

void tst_Documents::saveOverAChangeOnDisk()
{
    QFETCH(QString, change);
    QFETCH(int, answer);
    const QString keptFolder = SaveFile::keptCopyFolder();
    QDir(keptFolder).removeRecursively();
    const auto clean = qScopeGuard([&] { QDir(keptFolder).removeRecursively(); });
    const QString path = project("src/main.lua");
    writeBytes(path, "local a = 0\n");
    QVERIFY(main()->addFileWidget(path));
    ManageDocument* doc = current();
    doc->getScintilla()->setText(QStringLiteral("local a = 1\n"));
    MessageBoxScript script;

    QByteArray onDisk = "local a = 0\n";
    if (change == "in place") {
        onDisk = "local b = 2 -- another program\n";
        writeBytes(path, onDisk);
    } else if (change == "same size") {
        onDisk = "local b = 2\n";
        writeBytes(path, onDisk);
        touchLater(path, 5);
    } else if (change == "replaced") {
        // Another program's careful save: a new file, of the same size and
        // given the old one's time to the nanosecond, renamed over it.
        onDisk = "local b = 2\n";
        const QString other = path + QStringLiteral(".new");
        writeBytes(other, onDisk);
        struct stat old;
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &old), 0);
        const struct timespec times[2] = {old.st_atim, old.st_mtim};
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(other).constData(), times, 0), 0);
        QCOMPARE(::rename(QFile::encodeName(other).constData(), QFile::encodeName(path).constData()), 0);
    } else if (change == "kept") {
        onDisk = "local b = 2\n";
        writeBytes(path, onDisk);
        touchLater(path, 5);
        script.answer(QMessageBox::No);
        emit doc->getScintilla()->mousepressed();
        QCOMPARE(script.calls().size(), 1);
        script.clear();
    } else if (change == "removed") {
        QVERIFY(QFile::remove(path));
    }

    if (answer != 0)
        script.answer(QMessageBox::StandardButton(answer));
    const bool saved = main()->saveFileIndex(0);
    QCOMPARE(script.calls().size(), answer != 0 ? 1 : 0);
    if (answer != 0) {
        const MessageBoxCall& asked = script.calls().first();
        QCOMPARE(asked.text, QStringLiteral("the file(%1) was changed on disk after it was opened or last saved, do "
                                            "you want to overwrite it")
                                 .arg(path));
        QCOMPARE(asked.defaultButton, QMessageBox::No);
    }
    QCOMPARE(doc->getScintilla()->text(), QStringLiteral("local a = 1\n"));
    if (answer == QMessageBox::No) {
        QVERIFY(!saved);
        QCOMPARE(readBytes(path), onDisk);
        QCOMPARE(SaveFile::keptCopies(), QStringList());
        QVERIFY(doc->isSave());
        QCOMPARE(titles(), QStringList{"*main.lua"});
        QCOMPARE(outputWith(QStringLiteral("the file on disk is kept")).size(), 1);
    } else {
        QVERIFY(saved);
        QCOMPARE(readBytes(path), QByteArray("local a = 1\n"));
        QVERIFY(!doc->isSave());
        QCOMPARE(titles(), QStringList{"main.lua"});
        // What Yes wrote over is kept, and named in the pane once.
        const QStringList kept = SaveFile::keptCopies();
        QCOMPARE(kept.size(), answer != 0 ? 1 : 0);
        if (answer != 0) {
            QCOMPARE(readBytes(kept.at(0)), onDisk);
            QTRY_COMPARE(outputWith(kept.at(0)).size(), 1);
            QVERIFY(!outputWith(kept.at(0)).at(0).contains(QStringLiteral("error")));
        }
        // What was written is what the document knows: the next save asks
        // nothing.
        doc->getScintilla()->setText(QStringLiteral("local a = 5\n"));
        QVERIFY(main()->saveFileIndex(0));
        QCOMPARE(script.calls().size(), answer != 0 ? 1 : 0);
        QCOMPARE(readBytes(path), QByteArray("local a = 5\n"));
    }
    QCOMPARE(script.unexpected(), 0);
}

void tst_Documents::undoRedoStates()
{
    const QString path = project("src/main.lua");
    writeBytes(path, "a");
    QVERIFY(main()->addFileWidget(path));
    QAction* undo = m_window->titleBar()->m_actionUndo;
    QAction* redo = m_window->titleBar()->m_actionRedo;
    QVERIFY(!undo->isEnabled());
    QVERIFY(!redo->isEnabled());
    TextDocument* editor = current()->getScintilla();
    editor->SendScintilla(QsciScintilla::SCI_DOCUMENTEND);
    editor->insert(QStringLiteral("b"));
    QVERIFY(undo->isEnabled());
    QCOMPARE(titles(), QStringList{"*main.lua"});
    main()->undo();
    QCOMPARE(editor->text(), QStringLiteral("a"));
    QVERIFY(!undo->isEnabled());
    QVERIFY(redo->isEnabled());
    QCOMPARE(titles(), QStringList{"main.lua"});
    QVERIFY(!main()->isSave());  // back at the saved text: the close asks nothing
    main()->redo();
    QCOMPARE(editor->text(), QStringLiteral("ab"));
    QVERIFY(!redo->isEnabled());
    QCOMPARE(titles(), QStringList{"*main.lua"});
}

void tst_Documents::blankLineBreakpoint()
{
    const QString path = project("src/main.lua");
    writeBytes(path, "a = 1\nb = 2\nc = 3\n");
    QVERIFY(main()->addFileWidget(path));
    ManageDocument* doc = current();
    TextDocument* editor = doc->getScintilla();
    // The stored markers of the opening are in place first: a late answer
    // would put back a marker that an edit took away.  Their tasks queue
    // their answers before they end; a step queued after comes later.
    QVERIFY(QThreadPool::globalInstance()->waitForDone(60000));
    bool loaded = false;
    QMetaObject::invokeMethod(qApp, [&loaded] { loaded = true; }, Qt::QueuedConnection);
    QTRY_VERIFY(loaded);
    doc->addOrRemoveBreakpoint(1);
    QSignalSpy spy(doc, SIGNAL(updateBreakpoint(bool, QString, int)));
    // Rewritten in one replacement: the line is never left blank.
    editor->setSelection(1, 0, 1, 5);
    editor->replaceSelectedText(QStringLiteral("b = 3"));
    // The window looks for blank lines once the change is complete, in a
    // step put off until control returns to the event loop; a step put off
    // the same way now comes after it.
    bool looked = false;
    QTimer::singleShot(0, this, [&looked] { looked = true; });
    QTRY_VERIFY(looked);
    QCOMPARE(markedLines(doc, ManageDocument::BreakpointMarker), QList<int>{1});
    // Emptied: the breakpoint goes, from the store as well, without a signal.
    editor->setSelection(1, 0, 1, 5);
    editor->removeSelectedText();
    QTRY_VERIFY(markedLines(doc, ManageDocument::BreakpointMarker).isEmpty());
    QVERIFY(SQLiteTool::GetInstance()->GetBreakPointData().isEmpty());
    QCOMPARE(spy.count(), 0);
}

// Another program holds the store's file: the breakpoint stays in the
// editor, its write waits, the output pane says why (once, as the wait
// outlasts the store's next try), and it is stored once the file is free.
void tst_Documents::breakpointsWhileStoreBusy()
{
    Seams::setInterval(QStringLiteral("SQLiteTool.heldRetry"), 50);
    const QString path = project("src/main.lua");
    writeBytes(path, "a = 1\nb = 2\n");
    QVERIFY(main()->addFileWidget(path));
    ManageDocument* doc = current();
    SQLiteTool* store = SQLiteTool::GetInstance();
    const auto free = qScopeGuard([]() { QSqlDatabase::removeDatabase(QStringLiteral("holder")); });
    {
        QSqlDatabase holder = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("holder"));
        holder.setDatabaseName(store->databaseFile());
        QVERIFY(holder.open());
        QVERIFY(QSqlQuery(holder).exec(QStringLiteral("BEGIN EXCLUSIVE")));
        const auto release = qScopeGuard([&holder]() {
            QSqlQuery(holder).exec(QStringLiteral("ROLLBACK"));
            holder.close();
        });
        doc->addOrRemoveBreakpoint(1);
        QCOMPARE(markedLines(doc, ManageDocument::BreakpointMarker), QList<int>{1});
        QVERIFY(store->holdsWrites());
        QTRY_COMPARE(outputWith(SQLiteTool::heldText(store->databaseFile())).size(), 1);
    }
    QTRY_COMPARE(lines(store->GetBreakPointData().value("proj").value("qmr/src/main.lua")), QList<int>{1});
}

// main.lua has two bookmarks and three breakpoints stored, and another program
// holds the database while it is opened: the document reads nothing, and
// "could not be read" is no "none".  A save or a toggle meanwhile neither
// replaces nor removes what is stored (a toggle is stored as that one
// change); once the holder lets go, the document shows the stored marks
// with its own, and so does the next start.  Lines the user inserted or
// removed meanwhile move the stored marks as they would have moved marks
// read at the open: each stays on its statement, in the editor, the store
// (at once for a saved file, else at its save) and the next start.
void tst_Documents::markersOfAFileOpenedWhileHeld_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QList<int>>("bookmarks");
    QTest::addColumn<QList<int>>("breakpoints");

    QTest::newRow("saved") << QStringList{"save"} << QList<int>{1, 4} << QList<int>{0, 2, 5};
    QTest::newRow("a bookmark set") << QStringList{"bookmark:7"} << QList<int>{1, 4, 7} << QList<int>{0, 2, 5};
    QTest::newRow("a breakpoint set") << QStringList{"breakpoint:7"} << QList<int>{1, 4} << QList<int>{0, 2, 5, 7};
    QTest::newRow("a bookmark and a breakpoint set, then saved")
        << QStringList{"bookmark:7", "breakpoint:6", "save"} << QList<int>{1, 4, 7} << QList<int>{0, 2, 5, 6};
    QTest::newRow("a bookmark set and taken away again")
        << QStringList{"bookmark:7", "bookmark:7", "save"} << QList<int>{1, 4} << QList<int>{0, 2, 5};
    QTest::newRow("a breakpoint set and taken away again")
        << QStringList{"breakpoint:7", "breakpoint:7"} << QList<int>{1, 4} << QList<int>{0, 2, 5};
    // "insert:line:count" puts comment lines before a line; "remove:line"
    // deletes a line whole.
    QTest::newRow("three lines inserted at the top, then saved")
        << QStringList{"insert:0:3", "save"} << QList<int>{4, 7} << QList<int>{3, 5, 8};
    QTest::newRow("lines inserted and removed above and between the marks")
        << QStringList{"insert:0:3", "remove:1", "insert:5:2", "remove:7"} << QList<int>{3, 7}
        << QList<int>{2, 4, 8};
    QTest::newRow("lines inserted at the top, undone") << QStringList{"insert:0:3", "undo"} << QList<int>{1, 4}
                                                       << QList<int>{0, 2, 5};
    // The editor's own rule: the marks of a deleted line join the line the
    // deletion began on, which now holds the next statement.
    QTest::newRow("a marked line removed") << QStringList{"remove:2"} << QList<int>{1, 3} << QList<int>{0, 2, 4};
    // Written while the store was held, at the lines of the edited text:
    // the breakpoint on x1 stays one, the stored ones move.
    QTest::newRow("a breakpoint set below inserted lines")
        << QStringList{"insert:0:3", "breakpoint:4", "save"} << QList<int>{4, 7} << QList<int>{3, 4, 5, 8};
    // The new breakpoint on x2 (line 5 now) is written to a line the store
    // has for x5: that one is still x5's.
    QTest::newRow("a breakpoint set on the line number of another stored one")
        << QStringList{"insert:0:3", "breakpoint:5"} << QList<int>{4, 7} << QList<int>{3, 5, 8};
}

void tst_Documents::markersOfAFileOpenedWhileHeld()
{
    QFETCH(QStringList, steps);
    QFETCH(QList<int>, bookmarks);
    QFETCH(QList<int>, breakpoints);
    Seams::setInterval(QStringLiteral("SQLiteTool.heldRetry"), 50);
    Seams::setInterval(QStringLiteral("SQLiteTool.busyBudget"), 200);
    Seams::setInterval(QStringLiteral("SQLiteTool.readRound"), 20);
    const QString path = project("src/main.lua");
    QByteArray text;
    for (int i = 0; i < 10; ++i)
        text += "x" + QByteArray::number(i) + " = " + QByteArray::number(i) + "\n";
    writeBytes(path, text);
    SQLiteTool* store = SQLiteTool::GetInstance();
    const auto marks = [](const QList<int>& lines) {
        QList<BookMark> list;
        for (int line : lines)
            list << BookMark("proj", "qmr/src/main.lua", line, QStringLiteral("x%1 = %1").arg(line));
        return list;
    };
    QList<BookMark> storedBookmarks = marks({1, 4});
    QList<BookMark> storedBreakpoints = marks({0, 2, 5});
    store->UpdateBookData(storedBookmarks);
    store->UpdateBreakPointData(storedBreakpoints);
    // The side panel reads them at its start, as after any start.
    startAgain();
    QTRY_VERIFY(bookmarksSettled());
    QCOMPARE(panelBookmarks("qmr/src/main.lua"), (QList<int>{1, 4}));
    // A write of another file: what the store read before is read again at
    // its next use, as after any write.
    QList<BookMark> other{BookMark("proj", "qmr/src/other.lua", 0, "z")};
    store->UpdateBookData(other);
    store->UpdateBreakPointData(other);

    SqliteHolder holder(store->databaseFile());
    QTRY_VERIFY(holder.held());
    QVERIFY(main()->addFileWidget(path));
    ManageDocument* doc = current();
    QTRY_VERIFY(doc->bookmarksLoaded());
    QVERIFY(!doc->marksRead(ManageDocument::BookmarkMarker));
    QVERIFY(markedLines(doc, ManageDocument::BookmarkMarker).isEmpty());
    // The pane says so, once for the file.
    const QString unread = QStringLiteral("of %1 could not be read when it was opened").arg(path);
    QTRY_COMPARE(outputWith(unread).size(), 1);
    for (const QString& step : steps) {
        const QStringList w = step.split(QLatin1Char(':'));
        if (w.at(0) == "save") {
            // A line added below the last: the marks keep their lines.
            doc->getScintilla()->append(QStringLiteral("y = 0\n"));
            QVERIFY(main()->saveFileIndex(main()->codeWidget()->currentIndex()));
        } else if (w.at(0) == "bookmark") {
            doc->getScintilla()->setCursorPosition(w.at(1).toInt(), 0);
            main()->addOrRemoveBookmark();
        } else if (w.at(0) == "insert") {
            doc->getScintilla()->insertAt(QStringLiteral("-- a comment\n").repeated(w.at(2).toInt()), w.at(1).toInt(), 0);
        } else if (w.at(0) == "remove") {
            doc->getScintilla()->setSelection(w.at(1).toInt(), 0, w.at(1).toInt() + 1, 0);
            doc->getScintilla()->removeSelectedText();
        } else if (w.at(0) == "undo") {
            main()->undo();
        } else {
            doc->addOrRemoveBreakpoint(w.at(1).toInt());
        }
    }
    // Whatever went to the panel's thread meanwhile has been taken on.
    QTRY_VERIFY(main()->commandPanel()->bookMarkJobsTaken());
    QVERIFY(!holder.letGoByItself());
    holder.release();
    QVERIFY(holder.wait(60000));

    QTRY_VERIFY_WITH_TIMEOUT(doc->marksRead(ManageDocument::BookmarkMarker), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(doc->marksRead(ManageDocument::BreakpointMarker), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(bookmarksSettled(), 20000);
    QCOMPARE(markedLines(doc, ManageDocument::BookmarkMarker), bookmarks);
    QCOMPARE(markedLines(doc, ManageDocument::BreakpointMarker), breakpoints);
    // Edits not saved yet are saved now.
    if (doc->isSave())
        QVERIFY(main()->saveFileIndex(main()->codeWidget()->currentIndex()));
    QTRY_VERIFY_WITH_TIMEOUT(bookmarksSettled(), 20000);
    const QList<BookMark> bookmarkRecords = store->GetBookMarkData().value("proj").value("qmr/src/main.lua");
    const QList<BookMark> breakpointRecords = store->GetBreakPointData().value("proj").value("qmr/src/main.lua");
    QCOMPARE(lines(bookmarkRecords), bookmarks);
    QCOMPARE(lines(breakpointRecords), breakpoints);
    QCOMPARE(panelBookmarks("qmr/src/main.lua"), bookmarks);
    // Each stored mark is on its statement in the file as saved.
    const QList<QByteArray> saved = readBytes(path).split('\n');
    for (const BookMark& record : bookmarkRecords + breakpointRecords)
        QCOMPARE(record.content, ManageDocument::recordContent(QString::fromUtf8(saved.value(record.line))));
    QCOMPARE(outputWith(unread).size(), 1);

    // The next start.
    QVERIFY(closeAndStartAgain());
    QTRY_COMPARE(main()->codeWidget()->count(), 1);
    doc = current();
    QTRY_VERIFY(doc->marksRead(ManageDocument::BookmarkMarker));
    QTRY_VERIFY(doc->marksRead(ManageDocument::BreakpointMarker));
    QCOMPARE(markedLines(doc, ManageDocument::BookmarkMarker), bookmarks);
    QCOMPARE(markedLines(doc, ManageDocument::BreakpointMarker), breakpoints);
}

// ---------------------------------------------------------------------------
// Commands

void tst_Documents::editCommands()
{
    const QString lua = project("src/main.lua");
    const QString json = project("ui/view.json");
    const QString txt = project("src/notes.txt");
    writeBytes(lua, "function f()\n\treturn 1\nend\nfunction g()\n\treturn 2\nend\n");
    writeBytes(json, "{\"a\": 1}");
    writeBytes(txt, "note");
    QVERIFY(main()->addFileWidget(json));
    main()->comment();
    QCOMPARE(current()->getScintilla()->text(), QStringLiteral("{\"a\": 1}"));
    main()->fold();
    QCOMPARE(outputWith(QStringLiteral("Only support the Lua files")).size(), 1);

    QVERIFY(main()->addFileWidget(txt));
    main()->comment();
    QCOMPARE(current()->getScintilla()->text(), QStringLiteral("//note"));

    QVERIFY(main()->addFileWidget(lua));
    main()->comment();
    QCOMPARE(current()->getScintilla()->text(),
             QStringLiteral("--function f()\n\treturn 1\nend\nfunction g()\n\treturn 2\nend\n"));
    main()->undo();
    // Fold all: the two functions' folds, the second closed by hand first.
    QsciScintilla* editor = current()->getScintilla();
    auto expanded = [editor](long line) { return editor->SendScintilla(QsciScintilla::SCI_GETFOLDEXPANDED, line) != 0; };
    editor->recolor();
    editor->foldLine(3);
    QVERIFY(expanded(0) && !expanded(3));
    main()->fold();  // one is closed: everything opens
    QVERIFY(expanded(0) && expanded(3));
    main()->fold();  // all open: all close
    QVERIFY(!expanded(0) && !expanded(3));
    main()->fold();
    QVERIFY(expanded(0) && expanded(3));

    // Copy takes the pane's selection when the pane has the focus.
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    QsciScintilla* pane = main()->outputPane()->getScintilla();
    pane->setFocus();
    QTRY_VERIFY(pane->hasFocus());
    pane->setSelection(0, 0, 0, 5);
    const QString paneText = pane->selectedText();
    current()->getScintilla()->setSelection(0, 0, 0, 8);
    main()->copy();
    QCOMPARE(QApplication::clipboard()->text(), paneText);
    current()->getScintilla()->setFocus();
    QTRY_VERIFY(current()->getScintilla()->hasFocus());
    main()->copy();
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("function"));
}

void tst_Documents::tabWidthAndWrap()
{
    for (const char* name : {"a.lua", "b.lua"}) {
        writeBytes(project("src/") + name, "x");
        QVERIFY(main()->addFileWidget(project("src/") + name));
    }
    auto answerDialog = [](const QString& width, bool accept) {
        onModal([width, accept](QWidget* modal) {
            auto* dialog = qobject_cast<TabWidthSettingDlg*>(modal);
            QVERIFY(dialog);
            dialog->findChild<QLineEdit*>()->setText(width);
            accept ? dialog->accept() : dialog->reject();
        });
    };
    answerDialog("7", true);
    main()->setTabWidth();
    for (int i = 0; i < 2; ++i)
        QCOMPARE(main()->GetDocFromTabIndex(i)->getScintilla()->tabWidth(), 7);
    answerDialog("", true);  // 0: nothing changes
    main()->setTabWidth();
    answerDialog("3", false);
    main()->setTabWidth();
    QCOMPARE(main()->GetDocFromTabIndex(1)->getScintilla()->tabWidth(), 7);
    QCOMPARE(ManageDocument::sTabWidth, 7);

    m_window->titleBar()->m_actionWrapWord->setChecked(false);
    m_window->titleBar()->m_actionWrapWord->trigger();
    for (int i = 0; i < 2; ++i)
        QCOMPARE(main()->GetDocFromTabIndex(i)->getScintilla()->wrapMode(), QsciScintilla::WrapWord);
    m_window->titleBar()->m_actionWrapWord->trigger();
    QCOMPARE(main()->GetDocFromTabIndex(0)->getScintilla()->wrapMode(), QsciScintilla::WrapNone);
    ManageDocument::sTabWidth = 4;
}

void tst_Documents::jumpToLine()
{
    const QString path = project("src/main.lua");
    QByteArray text;
    for (int i = 0; i < 200; ++i)
        text += "line " + QByteArray::number(i) + "\n";
    writeBytes(path, text);
    main()->onJumpTopSymbol(path, 150, 2);
    TextDocument* editor = current()->getScintilla();
    int line = -1, index = -1;
    editor->getCursorPosition(&line, &index);
    QCOMPARE(line, 150);
    QCOMPARE(index, 2);
    // Line -1 selects the file and leaves the caret where it is.
    main()->onJumpTopSymbol(path, -1, 0);
    editor->getCursorPosition(&line, &index);
    QCOMPARE(line, 150);
    // Changed on disk: the question comes before the jump.
    touchLater(path, 5);
    MessageBoxScript script;
    script.answer(QMessageBox::No);
    main()->onJumpTopSymbol(path, 3);
    QCOMPARE(script.calls().size(), 1);
    QVERIFY(current()->isSave());
    editor->getCursorPosition(&line, &index);
    QCOMPARE(line, 3);
    QCOMPARE(index, 6);  // at most the line's end
    QCOMPARE(script.unexpected(), 0);
}

void tst_Documents::bookmarksAcrossFiles()
{
    const QString a = project("src/a.lua");
    const QString b = project("src/b.lua");
    writeBytes(a, "0\n1\n2\n3\n");
    writeBytes(b, "0\n1\n2\nthe third line\n4\n");
    // b.lua is not open; its bookmarks were stored in an earlier run, and
    // the side panel, which names the next and previous files, loads them
    // at start.
    QList<BookMark> stored{BookMark("proj", "qmr/src/b.lua", 1, "1"), BookMark("proj", "qmr/src/b.lua", 3, "3")};
    SQLiteTool::GetInstance()->UpdateBookData(stored);
    startAgain();
    QTRY_VERIFY(bookmarksSettled());
    QVERIFY(main()->addFileWidget(a));
    ManageDocument* docA = current();
    QTRY_VERIFY(docA->bookmarksLoaded());
    docA->getScintilla()->setCursorPosition(2, 0);
    main()->addOrRemoveBookmark();
    docA->getScintilla()->setCursorPosition(0, 0);

    main()->findNextBookmark();
    QCOMPARE(current(), docA);
    QCOMPARE(docA->getScintilla()->getCurrentLine(), 2);
    // Past the last one of a.lua: b.lua opens at its first, once its
    // markers are there.
    main()->findNextBookmark();
    QTRY_COMPARE(current()->getFileName(), b);
    QTRY_COMPARE(current()->getScintilla()->getCurrentLine(), 1);
    main()->findNextBookmark();
    QCOMPARE(current()->getScintilla()->getCurrentLine(), 3);
    // Back: before b's first comes a's last.
    main()->findLastBookmark();
    QCOMPARE(current()->getScintilla()->getCurrentLine(), 1);
    main()->findLastBookmark();
    QCOMPARE(current(), docA);
    QCOMPARE(docA->getScintilla()->getCurrentLine(), 2);
    main()->findNextBookmarkInFile();
    QCOMPARE(docA->getScintilla()->getCurrentLine(), 2);

    // Deleting from the panel: an open file loses its marker and its row.
    QTRY_VERIFY(bookmarksSettled());
    QCOMPARE(storedBookmarks("qmr/src/a.lua"), QList<int>{2});  // toggled while unmodified
    main()->OnDeleteBookMark(QStringLiteral("proj"), QStringLiteral("qmr/src/a.lua"), 2);
    QVERIFY(markedLines(docA, ManageDocument::BookmarkMarker).isEmpty());
    QTRY_VERIFY(bookmarksSettled());
    QVERIFY(!SQLiteTool::GetInstance()->GetBookMarkData().value("proj").contains("qmr/src/a.lua"));
    QVERIFY(!main()->commandPanel()->bookMarkLoop()->contains("proj", "qmr/src/a.lua"));
    // Going to one from the panel: the caret at index 9 of the line, or at
    // the end of a shorter line.
    const struct {
        int line;
        int index;
    } gotos[] = {{3, 9}, {1, 1}};
    for (const auto& go : gotos) {
        main()->OnGotoBookMark(QStringLiteral("proj/qmr/src/b.lua"), go.line);
        QCOMPARE(current()->getFileName(), b);
        int line = -1, index = -1;
        current()->getScintilla()->getCursorPosition(&line, &index);
        QCOMPARE(line, go.line);
        QCOMPARE(index, go.index);
    }
}

void tst_Documents::markersSurviveRestart()
{
    const QString path = project("src/main.lua");
    writeBytes(path, "a = 1\nb = 2\nc = 3\n");
    QVERIFY(main()->addFileWidget(path));
    ManageDocument* doc = current();
    QTRY_VERIFY(doc->bookmarksLoaded());
    doc->getScintilla()->setCursorPosition(2, 0);
    main()->addOrRemoveBookmark();  // unmodified file: stored at once
    doc->addOrRemoveBreakpoint(1);
    QVERIFY(closeAndStartAgain());
    QTRY_COMPARE(main()->codeWidget()->count(), 1);
    doc = current();
    QTRY_VERIFY(doc->bookmarksLoaded());
    QCOMPARE(markedLines(doc, ManageDocument::BookmarkMarker), QList<int>{2});
    QTRY_COMPARE(markedLines(doc, ManageDocument::BreakpointMarker), QList<int>{1});
}

void tst_Documents::reopenLastFiles()
{
    QStringList paths;
    for (const char* name : {"p.lua", "q.lua", "r.lua"}) {
        paths << project("src/") + name;
        writeBytes(paths.last(), "x");
        QVERIFY(main()->addFileWidget(paths.last()));
    }
    main()->codeWidget()->setCurrentIndex(1);
    QVERIFY(closeAndStartAgain());
    QCOMPARE(titles(), (QStringList{"p.lua", "q.lua", "r.lua"}));
    QCOMPARE(main()->codeWidget()->currentIndex(), 1);
    QCOMPARE(outputWith(QStringLiteral("the last file is open now")).size(), 1);
}

void tst_Documents::styleDialog()
{
    const QString path = project("src/main.lua");
    writeBytes(path, "x = 1");
    QVERIFY(main()->addFileWidget(path));
    QsciLexer* lua = main()->lexer(1);
    QCOMPARE(lua->color(5), QColor("#93c763"));
    Seams::getColor = [](const QColor&, QWidget*, const QString&) { return QColor("#123456"); };
    onModal([](QWidget* modal) {
        auto* dialog = qobject_cast<SetLexerDialog*>(modal);
        QVERIFY(dialog);
        QTableWidget* table = dialog->table();
        QCOMPARE(table->rowCount(), 20);
        QCOMPARE(table->item(0, 0)->text(), QStringLiteral("Basic functions"));
        for (int row = 0; row < table->rowCount(); ++row) {
            if (table->item(row, 0)->text() == QLatin1String("Keyword")) {
                emit table->cellDoubleClicked(row, 1);
                qobject_cast<QDoubleSpinBox*>(table->cellWidget(row, 3))->setValue(17);
            }
        }
        dialog->findChild<QPushButton*>(QStringLiteral("_button_ok"))->click();
    });
    main()->setFont();
    QCOMPARE(lua->color(5), QColor("#123456"));
    QCOMPARE(lua->font(5).pointSize(), 17);

    // Kept in the user's table and read at the next start.
    m_window->show();
    QVERIFY(m_window->close());
    QCOMPARE(ManageLexer::readTable(ManageLexer::userTablePath(), "LEXERLUA").value("Keyword").getColor(),
             QColor("#123456"));
    startAgain();
    QCOMPARE(main()->lexer(1)->color(5), QColor("#123456"));
    QCOMPARE(main()->lexer(1)->color(1), QColor("#75715e"));
}

void tst_Documents::abbreviationsInCompletionList()
{
    // Also once the API list has been filled from the database.
    QTRY_VERIFY_WITH_TIMEOUT(main()->apiListReady(), 20000);
    QsciAbstractAPIs* apis = main()->lexer(1)->apis();
    QVERIFY(apis);
    QStringList entries;
    apis->updateAutoCompletionList({QStringLiteral("for")}, entries);
    for (QString& entry : entries)
        entry = entry.trimmed();
    QVERIFY2(entries.contains(QStringLiteral("fori")) && entries.contains(QStringLiteral("forpa")),
             qPrintable(entries.join(' ')));
}

// ---------------------------------------------------------------------------
// Check and format

void tst_Documents::checkCode_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("output");  // the pane's new line ends with it; empty: a box instead
    QTest::newRow("Lua error") << "src/sub/main.lua" << QByteArray("x = = 1\n")
                               << "[string \"proj->sub/main.lua\"]:1: unexpected symbol near '='";
    QTest::newRow("Lua fine, suffix in capitals") << "src/ok.LUA" << QByteArray("x = 1\n") << "no error";
    QTest::newRow("JSON error") << "ui/v.json" << QByteArray("{\"a\": }") << "v.json:";
    QTest::newRow("JSON fine") << "ui/v.JSON" << QByteArray("{\"a\": 1}") << "no error";
    QTest::newRow("other file") << "src/notes.txt" << QByteArray("x") << "";
}

void tst_Documents::checkCode()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, text);
    QFETCH(QString, output);
    writeBytes(project(file), text);
    QVERIFY(main()->addFileWidget(project(file)));
    const int before = outputLines();
    MessageBoxScript script;
    if (output.isEmpty())
        script.answer(QMessageBox::Ok);
    main()->checkCode();
    if (output.isEmpty()) {
        QCOMPARE(script.calls().size(), 1);
        QCOMPARE(script.calls().first().text, QStringLiteral("the file is not supported!"));
        QVERIFY(outputWith(QStringLiteral("error"), before).isEmpty());
        QVERIFY(outputWith(QStringLiteral("no error"), before).isEmpty());
    } else {
        QCOMPARE(outputWith(output, before).size(), 1);
    }
    QCOMPARE(script.unexpected(), 0);
}

void tst_Documents::largeDocumentsAreRefused_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("file");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("refusal");  // empty: done
    const QString checked = QStringLiteral("is larger than 4 MB, it is not checked here");
    const QString formatted = QStringLiteral("is larger than 1 MB, it is not formatted");
    const QString inserted = QStringLiteral("is larger than 1 MB, no UI control is inserted into it");
    QTest::newRow("check of a layout past the bound") << "check" << "ui/big.json" << kMostCheckedBytes + 1 << checked;
    QTest::newRow("check of a script past the bound") << "check" << "src/big.lua" << kMostCheckedBytes + 1 << checked;
    QTest::newRow("format of a layout past the bound")
        << "format" << "ui/big.json" << kMostFormattedBytes + 1 << formatted;
    QTest::newRow("format of a script past the bound")
        << "format" << "src/big.lua" << kMostFormattedBytes + 1 << formatted;
    QTest::newRow("UI control into a layout past the bound")
        << "insert" << "ui/big.json" << kMostFormattedBytes + 1 << inserted;
    QTest::newRow("check of a layout at the bound") << "check" << "ui/big.json" << kMostCheckedBytes << QString();
    QTest::newRow("format of a layout at the bound")
        << "format" << "ui/big.json" << kMostFormattedBytes << QString();
    QTest::newRow("UI control into a layout at the bound")
        << "insert" << "ui/big.json" << kMostFormattedBytes << QString();
}

void tst_Documents::largeDocumentsAreRefused()
{
    QFETCH(QString, command);
    QFETCH(QString, file);
    QFETCH(qint64, size);
    QFETCH(QString, refusal);
    // A layout (or a script) of exactly `size` bytes, one control a line.
    const bool json = file.endsWith(QLatin1String(".json"));
    QByteArray text = json ? "[\n" : "";
    const QByteArray item = json ? "{\"type\" : \"Edit\", \"id\" : \"Edit1\"},\n" : "local a = 1\n";
    const QByteArray tail = json ? "{}\n]\n" : "";
    while (text.size() + item.size() + tail.size() <= size)
        text += item;
    text += QByteArray(int(size - text.size() - tail.size()), ' ') + tail;
    QCOMPARE(qint64(text.size()), size);
    writeBytes(project(file), text);
    QVERIFY(main()->addFileWidget(project(file)));
    TextDocument* editor = current()->getScintilla();
    editor->setCursorPosition(2, 0);
    const int before = outputLines();
    if (command == QLatin1String("check")) {
        main()->checkCode();
    } else if (command == QLatin1String("format")) {
        main()->sortCode();
    } else {
        QStandardItemModel snippets;
        auto* snippet = new QStandardItem(QStringLiteral("Edit"));
        snippet->setData(QStringLiteral("{\n%s\"type\" : \"Edit\",\n%s\"id\" : \"Edit%d\"\n%s}"), Qt::UserRole + 1);
        snippets.appendRow(snippet);
        main()->insertUiCommand(snippets.index(0, 0));
    }
    if (refusal.isEmpty()) {
        QVERIFY(outputWith(QStringLiteral("larger than"), before).isEmpty());
        if (command == QLatin1String("check"))
            QCOMPARE(outputWith(QStringLiteral("no error"), before).size(), 1);
        else
            QVERIFY(current()->isSave());
    } else {
        QCOMPARE(outputWith(project(file) + QStringLiteral(") ") + refusal, before).size(), 1);
        QVERIFY(!current()->isSave());
        QCOMPARE(editor->SendScintilla(QsciScintilla::SCI_GETLENGTH), long(size));
    }
}

void tst_Documents::formatAnnouncesFewChanges()
{
    // Re-indenting a script of thousands of lines changes most of them; the
    // editor hears of the change once, and the undo replays a change for
    // each stretch between marked lines, not one per line.
    QByteArray lua;
    for (int i = 0; i < 2000; ++i)
        lua += "function f" + QByteArray::number(i) + "(a)\nif a then\nreturn a\nend\nend\n";
    const QString path = project("src/long.lua");
    writeBytes(path, lua);
    QVERIFY(main()->addFileWidget(path));
    QTRY_VERIFY(current()->bookmarksLoaded());
    TextDocument* editor = current()->getScintilla();
    current()->addOrRemoveBreakpoint(2);
    editor->markerAdd(5001, ManageDocument::BookmarkMarker);
    QSignalSpy changes(editor, SIGNAL(textChanged()));
    main()->sortCode();
    // One replacement: what it takes out, what it puts in.
    QVERIFY2(changes.count() <= 2, qPrintable(QString::number(changes.count())));
    QCOMPARE(editor->text(2), QStringLiteral("\t\treturn a\n"));
    QVERIFY(current()->isSave());
    changes.clear();
    main()->undo();
    // Five stretches: before, on and after each of the two marked lines.
    QVERIFY2(changes.count() <= 10, qPrintable(QString::number(changes.count())));
    QCOMPARE(editor->text(), QString::fromLatin1(lua));
    QCOMPARE(markedLines(current(), ManageDocument::BreakpointMarker), QList<int>{2});
    QCOMPARE(markedLines(current(), ManageDocument::BookmarkMarker), QList<int>{5001});
}

void tst_Documents::formatIsOneUndoStep()
{
    const QString json = project("ui/v.json");
    writeBytes(json, "{\"b\":1,\"a\":[1,2]}");
    QVERIFY(main()->addFileWidget(json));
    TextDocument* editor = current()->getScintilla();
    main()->sortCode();
    const QString formatted = editor->text();
    QVERIFY(formatted.contains(QStringLiteral("\n")));
    QVERIFY(formatted.indexOf(QStringLiteral("\"b\"")) < formatted.indexOf(QStringLiteral("\"a\"")));
    QVERIFY(current()->isSave());
    main()->undo();
    QCOMPARE(editor->text(), QStringLiteral("{\"b\":1,\"a\":[1,2]}"));

    const QString lua = project("src/main.lua");
    writeBytes(lua, "function f()\nreturn 1\nend\n");
    QVERIFY(main()->addFileWidget(lua));
    QTRY_VERIFY(current()->bookmarksLoaded());
    editor = current()->getScintilla();
    current()->addOrRemoveBreakpoint(1);
    editor->markerAdd(2, ManageDocument::BookmarkMarker);
    editor->setCursorPosition(1, 3);
    main()->sortCode();
    QCOMPARE(editor->text(), QStringLiteral("function f()\n\treturn 1\nend\n"));
    int line = -1, index = -1;
    editor->getCursorPosition(&line, &index);
    QCOMPARE(line, 1);
    QCOMPARE(index, 3);
    // The markers stay on their lines, through the undo as well.
    QCOMPARE(markedLines(current(), ManageDocument::BreakpointMarker), QList<int>{1});
    QCOMPARE(markedLines(current(), ManageDocument::BookmarkMarker), QList<int>{2});
    main()->undo();
    QCOMPARE(editor->text(), QStringLiteral("function f()\nreturn 1\nend\n"));
    QCOMPARE(markedLines(current(), ManageDocument::BreakpointMarker), QList<int>{1});
    QCOMPARE(markedLines(current(), ManageDocument::BookmarkMarker), QList<int>{2});
    QVERIFY(!editor->isUndoAvailable());

    // A syntax error: reported, the text stays.
    editor->setText(QStringLiteral("function f(\n"));
    main()->sortCode();
    QCOMPARE(editor->text(), QStringLiteral("function f(\n"));
    QCOMPARE(outputWith(QStringLiteral("proj->main.lua")).size(), 1);
}

TAVRIN_TEST_MAIN_WITH(tst_Documents, (FullDisk::enterPrivateMounts(), ManagedDisplay::startIfAsked()))
#include "tst_documents.moc"
