// The top-level window with its title bar, tool bar and main window: the
// wiring of every menu item and button, the close question and the quit
// sequence, the settings, the language restart and the bounded end of the
// worker threads.

#include <QAbstractItemView>
#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QCursor>
#include <QLineEdit>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSemaphore>
#include <QSettings>
#include <QStandardPaths>
#include <QTabBar>
#include <QTabWidget>
#include <QSignalSpy>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTranslator>
#include <QTreeView>
#include <QWindow>
#include <QtTest>

#include <memory>

#include <Qsci/qscicommand.h>
#include <Qsci/qscicommandset.h>
#include <Qsci/qscilexer.h>

#include "commands/mycommand.h"
#include "device/managedebuginfo.h"
#include "device/vorndebugtoolbar.h"
#include "online/checkupdateversion.h"
#include "editor/findinproject.h"
#include "editor/managedocument.h"
#include "editor/managelexer.h"
#include "editor/searchreplacedialog.h"
#include "editor/sqlitetool.h"
#include "editor/textdocument.h"
#include "shell/mymainwindow.h"
#include "common/mytabwidget.h"
#include "common/storefiles.h"
#include "shell/mytoolbar.h"
#include "shell/mytotalwindow.h"
#include "shell/mywindowtitle.h"
#include "shell/restart.h"
#include "common/seams.h"
#include "common/settingsstore.h"
#include "tests/common/dialogscript.h"
#include "tests/common/manageddisplay.h"
#include "tests/common/sqliteholder.h"
#include "tests/common/rowlanguage.h"
#include "tests/common/testmain.h"
#include "tests/common/threadhold.h"
#include "tests/common/programstyle.h"

namespace {

// QObject::receivers is protected; a pointer to it taken through a subclass
// can be applied to any object.
struct ReceiverCount : QObject {
    static int of(const QObject* object, const char* signal)
    {
        int (QObject::*receivers)(const char*) const = &ReceiverCount::receivers;
        return (object->*receivers)(signal);
    }
};

QByteArray signalOf(const char* name) { return QByteArray("2") + name; }
QByteArray slotOf(const char* name) { return QByteArray("1") + name; }

void writeFile(const QString& path, const QByteArray& bytes)
{
    QVERIFY(TestEnv::writeFile(path, bytes));
}

using TestEnv::readAll;

} // namespace

class tst_MainWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void actions_data();
    void actions();
    void shortcutsAreUnique();
    void buttons_data();
    void buttons();
    void windowButtons();
    void tabGoesRoundTheWindow_data();
    void tabGoesRoundTheWindow();
    void focusShows();
    void menuKeysLeftToTheMenus();
    void menuKeysInTheEditor_data();
    void menuKeysInTheEditor();
    void editKeysWhereTheFocusIs_data();
    void editKeysWhereTheFocusIs();
    void keyboardNeverLandsOnAnAction_data();
    void keyboardNeverLandsOnAnAction();

    void closeQuestion();
    void saveQuestionReadsWhole_data();
    void saveQuestionReadsWhole();
    void cancelledSaveStopsQuit();
    void backupReportWhileTheQuitAsks();
    void failedSaveStopsQuit();
    void lastOpenFiles_data();
    void lastOpenFiles();
    void lastOpenFilesHoldEachFileOnce_data();
    void lastOpenFilesHoldEachFileOnce();

    void firstStartCreatesFolders();
    void deletedWorkFolderIsReplaced();
    void writeSettingsConnectionOnly();
    void styleTable();
    void arraysReadOnlyTheirEntries_data();
    void arraysReadOnlyTheirEntries();
    void wrapWordNeedsAnOpenTab();
    void previewLeftoversRemovedOnlyWhenMarked();

    void languageSwitch();
    void helpPages_data();
    void helpPages();
    void storeNewsIsNoError();
    void aboutBox();

    void exitByQuitPath();
    void quitWhileTheBookmarkDatabaseIsHeld_data();
    void quitWhileTheBookmarkDatabaseIsHeld();
    void cancelAtTheWaitingWritesKeepsTheOpenFiles_data();
    void cancelAtTheWaitingWritesKeepsTheOpenFiles();
    void exitByRestartPath();
    void exitWithBlockedWorker();

    void edgeTest_data();
    void edgeTest();
    void resizeFromLeftEdge();
    void maximiseTwiceRestores();
    void toolBarLinkMessages();
    void linkAndJobStates();
    void titleBarDrag_data();
    void titleBarDrag();
    void startDoesNotWaitForTheUpdateCheck();
    void windowFitsTheScreen();
    void toolBarKeepsItsWords();
    void resizeKeepsTheSidePanels();
    void sidePanelLabelsStayReadable_data();
    void sidePanelLabelsStayReadable();
    void projectTreeNamesStayWhole_data();
    void projectTreeNamesStayWhole();
    void editorAreaPaintsItsGround();
    void tabCloseButtonShows();

    void outputComesToTheFront_data();
    void outputComesToTheFront();
    void errorLineOpensFile_data();
    void errorLineOpensFile();
    void bareErrorLineUsesCurrentProject();
    void searchResultOpensItsFile_data();
    void searchResultOpensItsFile();
    void outputPaneSave();
    void restartThroughClose_data();
    void restartThroughClose();

private:
    void makeWindow();
    MyMainWindow* main() const { return m_window->mainWindow(); }
    QString makeDocument(const QString& name, const QByteArray& text = "print(1)\n");
    void modifyCurrent(const QString& text);
    QString makeProject(const QString& name);
    void selectProject(const QString& name);
    // The window again in a language ("" for the source texts) and the
    // program's look.
    void useLanguage(const QString& translation);

    MyTotalWindow* m_window = nullptr;
    std::unique_ptr<RowLanguage> m_language;
    std::unique_ptr<ProgramStyle> m_style;
};

void tst_MainWindow::makeWindow()
{
    // The update check must never leave this machine.
    QSettings().setValue(QStringLiteral("WEB/ServiceBase"), QStringLiteral("http://127.0.0.1:9"));
    m_window = new MyTotalWindow(new QTranslator, nullptr);
}

void tst_MainWindow::init()
{
    Restart::cancel();
    makeWindow();
}

void tst_MainWindow::cleanup()
{
    delete m_window;
    m_window = nullptr;
    if (m_language) {
        m_language.reset();
        QSettings().remove(QStringLiteral("DEFAULT/LanguageVersion"));
    }
    m_style.reset();
    Seams::reset();
    MessageBoxScript::installStrict();
    Restart::cancel();
}

QString tst_MainWindow::makeDocument(const QString& name, const QByteArray& text)
{
    const QString path = main()->workPath() + QStringLiteral("/docs/") + name;
    writeFile(path, text);
    return path;
}

QString tst_MainWindow::makeProject(const QString& name)
{
    const QString folder = main()->workPath() + QLatin1Char('/') + name;
    for (const char* sub : {"src", "ui", "res", "lib"})
        QDir().mkpath(folder + QStringLiteral("/qmr/") + QLatin1String(sub));
    writeFile(folder + QStringLiteral("/qmr/manifest.json"), "{\"main\":\"main.lua\"}");
    writeFile(folder + QLatin1Char('/') + name + QStringLiteral(".qmrproj"), "");
    return folder;
}

void tst_MainWindow::selectProject(const QString& name)
{
    for (QAction* action : main()->projectListMenu()->actions()) {
        if (action->data().toInt() == 7)
            main()->manageProjectListView(action);  // refresh the list
    }
    auto* view = m_window->findChild<QAbstractItemView*>(QStringLiteral("_project_list_view"));
    QVERIFY(view);
    const QModelIndexList rows = view->model()->match(view->model()->index(0, 0), Qt::DisplayRole, name);
    QCOMPARE(rows.size(), 1);
    view->setCurrentIndex(rows.first());
}

void tst_MainWindow::useLanguage(const QString& translation)
{
    if (translation.isEmpty())
        return;
    delete m_window;
    m_window = nullptr;
    m_language.reset(new RowLanguage(translation));
    QVERIFY(m_language->loaded());
    QSettings().setValue(QStringLiteral("DEFAULT/LanguageVersion"), translation.contains(QLatin1String("_cn")) ? 1 : 2);
    m_style.reset(new ProgramStyle);
    QVERIFY(m_style->applied());
    makeWindow();
}

void tst_MainWindow::modifyCurrent(const QString& text)
{
    ManageDocument* doc = main()->GetDocFromTabIndex(main()->codeWidget()->currentIndex());
    QVERIFY(doc);
    doc->getScintilla()->setText(text);
    QVERIFY(doc->isSave());
}

// ---------------------------------------------------------------------------
// Wiring

void tst_MainWindow::actions_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("slot");
    QTest::addColumn<QString>("shortcut");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("checkable");
    const struct {
        const char* name;
        const char* slot;
        const char* shortcut;
        bool enabled;
        bool checkable;
    } rows[] = {
        {"_action_new_file", "newFile()", "Ctrl+N", true, false},
        {"_action_new_project", "createProject()", "Ctrl+Shift+N", true, false},
        {"_action_save_file", "saveFile()", "Ctrl+S", true, false},
        {"_action_save_project", "saveProject()", "", true, false},
        {"_action_load_project", "loadProject()", "Ctrl+O", true, false},
        {"_action_close_current_page", "closeCurrentPage()", "Ctrl+W", true, false},
        {"_action_set_work_path", "setWorkPath()", "", true, false},
        {"_action_cut", "cut()", "Ctrl+X", true, false},
        {"_action_copy", "copy()", "Ctrl+C", true, false},
        {"_action_paste", "paste()", "Ctrl+V", true, false},
        {"_action_select_all", "selectAll()", "Ctrl+A", true, false},
        {"_action_undo", "undo()", "Ctrl+Z", false, false},
        {"_action_redo", "redo()", "Ctrl+Shift+Z", false, false},
        {"_action_comment", "comment()", "Ctrl+/", true, false},
        {"_action_fold", "fold()", "Ctrl+M", true, false},
        {"_action_search", "search()", "Ctrl+F", true, false},
        {"_action_search_all", "searchAll()", "Ctrl+Shift+F", true, false},
        {"_action_replace", "replace()", "Ctrl+Alt+F", true, false},
        {"_action_search_symbol", "searchSymbol()", "Ctrl+B", true, false},
        {"_action_add_remove_bookmark", "addOrRemoveBookmark()", "Ctrl+F2", true, false},
        {"_action_find_last_bookmark", "findLastBookmark()", "Shift+F2", true, false},
        {"_action_find_next_bookmark", "findNextBookmark()", "F2", true, false},
        {"_action_find_next_bookmark_in_file", "findNextBookmarkInFile()", "F3", true, false},
        {"_action_wrapword", "setWrapWord(bool)", "", true, true},
        {"_action_tabwidth", "setTabWidth()", "", true, false},
        {"_action_style_setting", "setFont()", "", true, false},
        {"_action_preview_ui", "PreviewUi()", "F4", true, false},
        {"_action_run", "run()", "F5", true, false},
        {"_action_stop", "stop()", "Shift+F5", false, false},
        {"_action_connect_device", "addDeviceIp()", "", true, false},
        {"_action_disconnect_device", "addDeviceIp()", "", false, false},
        {"_action_catch_screen", "catchScreen()", "F6", true, false},
        {"_action_check_code", "checkCode()", "F7", true, false},
        {"_action_sort_code", "sortCode()", "F8", true, false},
        {"_action_export_script", "exportScript()", "", true, false},
        {"_action_develop_plat", "developPlat()", "", true, false},
        {"_action_assist", "assist()", "", true, false},
        {"_action_download", "downApp()", "", true, false},
        {"_action_feed_back", "feedBack()", "", true, false},
        {"_action_update", "checkToUpdate()", "", true, false},
        {"_action_language", "changeLanguage()", "", true, false},
        {"_action_about", "about()", "", true, false},
    };
    for (const auto& r : rows)
        QTest::newRow(r.name) << r.name << r.slot << r.shortcut << r.enabled << r.checkable;
}

void tst_MainWindow::actions()
{
    QFETCH(QString, name);
    QFETCH(QString, slot);
    QFETCH(QString, shortcut);
    QFETCH(bool, enabled);
    QFETCH(bool, checkable);
    auto* action = m_window->titleBar()->findChild<QAction*>(name);
    QVERIFY(action);
    QCOMPARE(action->shortcut(), QKeySequence(shortcut));
    QCOMPARE(action->isEnabled(), enabled);
    QCOMPARE(action->isCheckable(), checkable);
    const QByteArray signal = signalOf(checkable ? "triggered(bool)" : "triggered()");
    // The menu showing the action listens too; apart from that the action
    // reaches exactly the slot of the same name: removing that connection
    // leaves nothing of the main window's.
    const int receivers = ReceiverCount::of(action, signal.constData());
    QVERIFY(QObject::disconnect(action, signal.constData(), main(), slotOf(slot.toLatin1().constData()).constData()));
    QCOMPARE(ReceiverCount::of(action, signal.constData()), receivers - 1);
    QVERIFY(!QObject::disconnect(action, nullptr, main(), nullptr));
    QVERIFY(!QObject::disconnect(action, nullptr, m_window, nullptr));
}

void tst_MainWindow::shortcutsAreUnique()
{
    QSet<QString> seen;
    const QList<QAction*> all = m_window->titleBar()->allActions();
    QCOMPARE(all.size(), 43);
    for (QAction* action : all) {
        const QString key = action->shortcut().toString();
        if (key.isEmpty())
            continue;
        QVERIFY2(!seen.contains(key), qPrintable(key));
        seen.insert(key);
        // The shortcut works while the window is active without opening a menu.
        QVERIFY(m_window->titleBar()->actions().contains(action));
    }
    QCOMPARE(seen.size(), 28);
    QVERIFY(m_window->titleBar()->m_actionWrapWord->isChecked() == ManageDocument::sIsWrapWord);
}

void tst_MainWindow::buttons_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("slot");
    QTest::addColumn<QString>("toolTip");
    QTest::newRow("run") << "_button_run" << "run()" << "run(F5)";
    QTest::newRow("debug") << "_button_debug" << "debug()" << "debug";
    QTest::newRow("check") << "_button_check" << "checkCode()" << "code check(F7)";
    QTest::newRow("code sort") << "_button_sort_code" << "sortCode()" << "code check(F8)";
    QTest::newRow("preview") << "_button_preview_ui" << "PreviewUi()" << "preview ui(F4)";
    QTest::newRow("device link") << "_button_add_device" << "addDeviceIp()" << "";
    QTest::newRow("catch screen") << "_button_catch_screen" << "catchScreen()" << "catch screen(F6)";
}

void tst_MainWindow::buttons()
{
    QFETCH(QString, name);
    QFETCH(QString, slot);
    QFETCH(QString, toolTip);
    auto* button = m_window->toolBar()->findChild<QPushButton*>(name);
    QVERIFY(button);
    QCOMPARE(button->toolTip(), toolTip);
    const QByteArray signal = signalOf("clicked()");
    QCOMPARE(ReceiverCount::of(button, signal.constData()), 1);
    QVERIFY(QObject::disconnect(button, signal.constData(), main(), slotOf(slot.toLatin1().constData()).constData()));
    QCOMPARE(ReceiverCount::of(button, signal.constData()), 0);
    QVERIFY(!QObject::disconnect(button, nullptr, main(), nullptr));
}

void tst_MainWindow::windowButtons()
{
    MyWindowTitle* title = m_window->titleBar();
    QSignalSpy closeSpy(title, SIGNAL(closeWindow()));
    QSignalSpy minSpy(title, SIGNAL(minWindow()));
    QSignalSpy maxSpy(title, SIGNAL(maxWindow()));
    // Ctrl+Q and the close button both end in closeWindow(); the title bar
    // closes nothing itself.
    QObject::disconnect(title, SIGNAL(closeWindow()), m_window, SLOT(closeWindow()));
    title->m_actionExit->trigger();
    title->m_buttonClose->click();
    title->m_buttonMin->click();
    QCOMPARE(closeSpy.count(), 2);
    QCOMPARE(minSpy.count(), 1);
    QCOMPARE(maxSpy.count(), 0);
    QCOMPARE(ReceiverCount::of(m_window, signalOf("quit()").constData()), 1);
}

void tst_MainWindow::tabGoesRoundTheWindow_data()
{
    QTest::addColumn<bool>("forward");
    QTest::newRow("Tab") << true;
    QTest::newRow("Shift+Tab") << false;
}

// Pressed again and again, Tab (or Shift+Tab) goes round the window and back
// to where it started: no view keeps it (the output and result panes
// included), the title bar's own buttons are never on the way (Space on
// them would close or hide the window), and the tool bar's buttons come in
// the order they stand in.
void tst_MainWindow::tabGoesRoundTheWindow()
{
    QFETCH(bool, forward);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    main()->outputPane()->inputString(QStringLiteral("a line"));
    MyToolBar* bar = m_window->toolBar();
    QWidget* start = bar->m_buttonRun;
    start->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), start);
    QList<QWidget*> seen;
    for (int i = 0; i < 200; ++i) {
        QWidget* before = QApplication::focusWidget();
        QVERIFY(before);
        if (forward)
            QTest::keyClick(before, Qt::Key_Tab);
        else
            QTest::keyClick(before, Qt::Key_Backtab, Qt::ShiftModifier);
        QWidget* now = QApplication::focusWidget();
        QVERIFY2(now != before, qPrintable(QStringLiteral("the keyboard stays on %1 (%2)")
                                               .arg(before->objectName(), before->metaObject()->className())));
        if (now == start)
            break;
        seen << now;
    }
    QCOMPARE(QApplication::focusWidget(), start);
    MyWindowTitle* title = m_window->titleBar();
    for (QWidget* button : {title->m_buttonMin, title->m_buttonMax, title->m_buttonClose}) {
        QCOMPARE(button->focusPolicy(), Qt::NoFocus);
        QVERIFY2(!seen.contains(button), qPrintable(button->objectName()));
    }
    // The panes are on the way, and left again.
    QVERIFY(seen.contains(main()->outputPane()->getScintilla()));
    QList<QWidget*> order{bar->m_buttonRun, bar->m_buttonDebug, bar->m_buttonCatchScreen, bar->m_buttonCheck,
                          bar->m_buttonSortCode, bar->m_buttonPreviewUi, bar->m_buttonAddDevice};
    seen.prepend(start);
    QList<int> at;
    for (QWidget* button : order)
        at << seen.indexOf(button);
    QVERIFY2(!at.contains(-1), "a tool bar button was not reached");
    // Tab from the first button takes the others from left to right;
    // Shift+Tab comes back to them at the end of its round, from the right.
    for (int i = 2; i < at.size(); ++i)
        QVERIFY2(forward ? at.at(i) > at.at(i - 1) : at.at(i) < at.at(i - 1),
                 qPrintable(QStringLiteral("%1 comes at %2, %3 at %4").arg(order.at(i - 1)->objectName()).arg(at.at(i - 1))
                                .arg(order.at(i)->objectName()).arg(at.at(i))));
    if (forward)
        QVERIFY(at.at(1) > at.at(0));
}

// The project list and the API page's search box show where the keyboard
// is: the list frames its current row, the box turns its border blue.
void tst_MainWindow::focusShows()
{
    m_window->show();
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    makeProject(QStringLiteral("demo"));
    selectProject(QStringLiteral("demo"));
    auto* list = m_window->findChild<QAbstractItemView*>(QStringLiteral("_project_list_view"));
    QLineEdit* box = nullptr;
    for (QLineEdit* edit : m_window->findChildren<QLineEdit*>()) {
        if (edit->isVisible() && edit->placeholderText() == QLatin1String("search..."))
            box = edit;
    }
    QVERIFY(list && box);
    QWidget* elsewhere = m_window->toolBar()->m_buttonRun;
    const auto shot = [](QWidget* widget, bool focused, QWidget* other) {
        (focused ? widget : other)->setFocus(Qt::TabFocusReason);
        [&] { QTRY_COMPARE(widget->hasFocus(), focused); }();
        return widget->grab().toImage();
    };
    // The current row, not selected: its frame's top line.
    list->selectionModel()->setCurrentIndex(list->model()->index(0, 0), QItemSelectionModel::Clear);
    const QRect row(list->viewport()->mapTo(list, list->visualRect(list->currentIndex()).topLeft()),
                    list->visualRect(list->currentIndex()).size());
    const auto framed = [&row](const QImage& image) {
        int light = 0;
        for (int x = row.left(); x <= row.right(); ++x)
            light += QColor(image.pixel(x, row.top())).lightness() > 100;
        return light;
    };
    QCOMPARE(framed(shot(list, false, elsewhere)), 0);
    QVERIFY(framed(shot(list, true, elsewhere)) > row.width() / 8);
    // The box's left border (inside its 4-pixel margin), half-way down.
    const QImage plain = shot(box, false, elsewhere);
    const QImage focused = shot(box, true, elsewhere);
    const QPoint border(4, plain.height() / 2);
    QCOMPARE(QColor(plain.pixel(border)).name(), QStringLiteral("#55585e"));
    QCOMPARE(QColor(focused.pixel(border)).name(), QStringLiteral("#0090ff"));
}

// ---------------------------------------------------------------------------
// Close and quit

// No editor of the window takes a key a menu owns: the engine's own key map
// would otherwise win over the menu while the editor has the focus.
void tst_MainWindow::menuKeysLeftToTheMenus()
{
    QVERIFY(main()->addFileWidget(makeDocument("keys.lua")));
    QSet<int> menuKeys;
    for (QAction* action : m_window->titleBar()->allActions()) {
        if (!action->shortcut().isEmpty())
            menuKeys.insert(action->shortcut()[0]);
    }
    QVERIFY(menuKeys.contains(QKeySequence(QStringLiteral("Ctrl+/"))[0]));
    const QList<TextDocument*> editors = m_window->findChildren<TextDocument*>();
    QVERIFY(editors.size() >= 3);  // the document, the output and the search panes
    for (TextDocument* editor : editors) {
        for (QsciCommand* command : editor->standardCommands()->commands()) {
            for (const int key : {command->key(), command->alternateKey()})
                QVERIFY2(!menuKeys.contains(key), qPrintable(QStringLiteral("%1 takes %2").arg(
                    command->description(), QKeySequence(key).toString())));
        }
    }
}

void tst_MainWindow::menuKeysInTheEditor_data()
{
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("unsaved");
    const QString saved = QStringLiteral("print(1)\n");
    QTest::newRow("Ctrl+/ comments the line") << QStringList{"Ctrl+/"} << "--print(1)\n" << true;
    QTest::newRow("typing, then Ctrl+Z back to the saved text") << QStringList{"X", "Ctrl+Z"} << saved << false;
    QTest::newRow("Ctrl+Shift+Z redoes") << QStringList{"X", "Ctrl+Z", "Ctrl+Shift+Z"} << "xprint(1)\n" << true;
    QTest::newRow("a comment undone") << QStringList{"Ctrl+/", "Ctrl+Z"} << saved << false;
    QTest::newRow("the engine's own redo key") << QStringList{"X", "Ctrl+Z", "Ctrl+Y"} << "xprint(1)\n" << true;
    QTest::newRow("typing on after an undo") << QStringList{"X", "Ctrl+Z", "Y"} << "yprint(1)\n" << true;
}

// Keys pressed in the editor go through Qt's shortcut machinery as a user's
// do: a key a menu owns reaches the menu's action, and the tab's "*" and
// the close question follow the text to and from its saved state.
void tst_MainWindow::menuKeysInTheEditor()
{
    QFETCH(QStringList, keys);
    QFETCH(QString, text);
    QFETCH(bool, unsaved);
    m_window->show();
    QApplication::setActiveWindow(m_window);
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    QTRY_VERIFY(main()->backupReportHandled());
    const QString path = makeDocument("keys.lua");
    QVERIFY(main()->addFileWidget(path));
    const int index = main()->codeWidget()->currentIndex();
    ManageDocument* doc = main()->GetDocFromTabIndex(index);
    QVERIFY(doc);
    TextDocument* editor = doc->getScintilla();
    editor->setFocus();
    QTRY_VERIFY(editor->hasFocus());
    for (const QString& key : keys)
        QTest::keySequence(editor, QKeySequence(key));
    QCOMPARE(editor->text(), text);
    QCOMPARE(doc->isSave(), unsaved);
    QCOMPARE(main()->codeWidget()->tabText(index).startsWith(QLatin1Char('*')), unsaved);

    // Ctrl+W asks about the text only where it differs from the file's.
    MessageBoxScript script;
    if (unsaved)
        script.answer(QMessageBox::No);
    QTest::keySequence(editor, QKeySequence(QStringLiteral("Ctrl+W")));
    QCOMPARE(script.calls().size(), unsaved ? 1 : 0);
    QCOMPARE(script.unexpected(), 0);
    QCOMPARE(main()->codeWidget()->count(), index);
    QCOMPARE(readAll(path), QByteArray("print(1)\n"));
}

void tst_MainWindow::editKeysWhereTheFocusIs_data()
{
    // Where the keyboard is: "output" or "search" (the read-only panes),
    // "api box" (the API list's search field), "editor"; a key "menu:undo"
    // is a click on the menu's item.
    QTest::addColumn<QString>("where");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QString>("document");  // the document's text afterwards
    QTest::addColumn<QString>("field");     // the field's; "same" for a pane left as it was
    const QString edited = QStringLiteral("xprint(1)\n");
    const QString same = QStringLiteral("same");
    QTest::newRow("output pane: Ctrl+A, Ctrl+X leave the document")
        << "output" << QStringList{"Ctrl+A", "Ctrl+X"} << edited << same;
    QTest::newRow("output pane: Ctrl+A, Delete") << "output" << QStringList{"Ctrl+A", "Delete"} << edited << same;
    QTest::newRow("output pane: Ctrl+V pastes nowhere") << "output" << QStringList{"Ctrl+V"} << edited << same;
    QTest::newRow("output pane: Ctrl+Z undoes nothing") << "output" << QStringList{"Ctrl+Z"} << edited << same;
    QTest::newRow("output pane: the menu's undo") << "output" << QStringList{"menu:undo"} << edited << same;
    QTest::newRow("search pane: Ctrl+A, Ctrl+X leave the document")
        << "search" << QStringList{"Ctrl+A", "Ctrl+X"} << edited << same;
    QTest::newRow("API search box: Ctrl+A, Ctrl+X cut the box")
        << "api box" << QStringList{"Ctrl+A", "Ctrl+X"} << edited << "";
    QTest::newRow("API search box: Ctrl+V pastes into the box") << "api box" << QStringList{"Ctrl+V"} << edited
                                                                << "touchpasted";
    QTest::newRow("API search box: Ctrl+Z undoes the box") << "api box" << QStringList{"Ctrl+Z"} << edited << "";
    QTest::newRow("API search box: the menu's undo") << "api box" << QStringList{"menu:undo"} << edited << "";
    QTest::newRow("API search box: the menu's select all and cut")
        << "api box" << QStringList{"menu:select all", "menu:cut"} << edited << "";
    QTest::newRow("the find dialog's box: Ctrl+A, Ctrl+X cut the box")
        << "find box" << QStringList{"Ctrl+A", "Ctrl+X"} << edited << "";
    QTest::newRow("the find dialog's box: Ctrl+Z undoes the box") << "find box" << QStringList{"Ctrl+Z"} << edited
                                                                  << "";
    QTest::newRow("the editor: Ctrl+A, Ctrl+X cut the document") << "editor" << QStringList{"Ctrl+A", "Ctrl+X"}
                                                                 << "" << same;
    QTest::newRow("the editor: Ctrl+V pastes into the document") << "editor" << QStringList{"Ctrl+V"}
                                                                 << "xpastedprint(1)\n" << same;
}

// Edit keys, and the menu items they belong to, act on the widget with the
// keyboard: a read-only pane is not changed, a field edits itself, and the
// document only while the keyboard is in it.  Keys go through Qt's
// shortcut machinery to the focused widget, as a user's do.
void tst_MainWindow::editKeysWhereTheFocusIs()
{
    QFETCH(QString, where);
    QFETCH(QStringList, keys);
    QFETCH(QString, document);
    QFETCH(QString, field);
    m_window->show();
    QApplication::setActiveWindow(m_window);
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    QTRY_VERIFY(main()->backupReportHandled());
    QVERIFY(main()->addFileWidget(makeDocument("edit.lua")));
    const int index = main()->codeWidget()->currentIndex();
    ManageDocument* doc = main()->GetDocFromTabIndex(index);
    TextDocument* editor = doc->getScintilla();
    editor->setFocus();
    QTRY_VERIFY(editor->hasFocus());
    QTest::keySequence(editor, QKeySequence(QStringLiteral("X")));
    QCOMPARE(editor->text(), QStringLiteral("xprint(1)\n"));
    main()->outputPane()->inputString(QStringLiteral("a line of the output"));
    main()->searchPane()->inputString(QStringLiteral("a line of a search"));
    QApplication::clipboard()->setText(QStringLiteral("pasted"));

    QWidget* target = editor;
    if (where == QLatin1String("output"))
        target = main()->outputPane()->getScintilla();
    else if (where == QLatin1String("search"))
        target = main()->searchPane()->getScintilla();
    if (target == main()->outputPane()->getScintilla() || target == main()->searchPane()->getScintilla()) {
        auto* tabs = m_window->findChild<QTabWidget*>(QStringLiteral("_debug_dock_widget"));
        QVERIFY(tabs);
        tabs->setCurrentWidget(target);
    }
    QLineEdit* box = nullptr;
    if (where == QLatin1String("find box")) {
        main()->search();
        auto* dialog = m_window->findChild<SearchReplaceDialog*>();
        QVERIFY(dialog);
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        auto* combo = dialog->findChild<QComboBox*>(QStringLiteral("_combo_search"));
        box = combo->lineEdit();
        box->clear();
        target = combo;  // its field passes the focus to it
    } else if (where == QLatin1String("api box")) {
        box = main()->commandPanel()->getCommand()->findChild<QLineEdit*>();
        QVERIFY(box);
        main()->commandPanel()->setCurrentWidget(2);
        QTRY_VERIFY(box->isVisible());
        target = box;
    }
    QTRY_VERIFY(target->isVisible());
    target->setFocus(Qt::MouseFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), target);
    if (box)
        QTest::keyClicks(box, QStringLiteral("touch"));
    auto* pane = qobject_cast<QsciScintilla*>(target);
    const QString paneText = pane ? pane->text() : QString();

    QMap<QString, QAction*> menu{{QStringLiteral("menu:undo"), m_window->titleBar()->m_actionUndo},
                                 {QStringLiteral("menu:cut"), m_window->titleBar()->m_actionCut},
                                 {QStringLiteral("menu:select all"), m_window->titleBar()->m_actionSelectAll}};
    for (const QString& key : keys) {
        if (menu.contains(key)) {
            // A click on the menu's item; the menu bar leaves the keyboard
            // where it was.
            menu.value(key)->trigger();
            continue;
        }
        QTest::keySequence(QApplication::focusWidget(), QKeySequence(key));
    }
    QCOMPARE(editor->text(), document);
    if (box)
        QCOMPARE(box->text(), field);
    else if (pane && pane != editor)
        QCOMPARE(pane->text(), paneText);
    // The tab's "*" follows the document's text.
    const bool unsaved = document != QStringLiteral("print(1)\n");
    QCOMPARE(main()->codeWidget()->tabText(index).startsWith(QLatin1Char('*')), unsaved);
}

void tst_MainWindow::keyboardNeverLandsOnAnAction_data()
{
    QTest::addColumn<QString>("how");
    // Stop, pressed with the mouse, has the keyboard; the session's end turns
    // it off.  Qt would hand the keyboard to the next button, "Delete All
    // Breakpoints", where a stray Space deletes the breakpoints of every
    // project.
    QTest::newRow("the debug bar's Stop turns itself off, then Space") << "stop";
    QTest::newRow("Stop turns off while another window is in front, then Space") << "stop behind";
    // Step over, pressed at a breakpoint, turns the steps off while the
    // script runs on: the next one on would be "Delete All Breakpoints".
    QTest::newRow("the debug bar's Step Over turns off, then Space") << "step";
    // Symbol search takes the keyboard from the editor; closed without a
    // jump, the window gets it back where it was, not on its first button
    // (Run, where Space connects or runs).
    QTest::newRow("Ctrl+B, Escape") << "escape";
    QTest::newRow("Ctrl+B, then the window is clicked") << "window";
    // Stop reached by Tab from the output pane's tabs and pressed with
    // Space: the tabs were only passed, the editor is where the user typed.
    QTest::newRow("Tab through the output pane's tabs to Stop, Space") << "tab to stop";
    // The document closed had the keyboard: the one left gets it.
    QTest::newRow("Ctrl+W, another document left") << "close";
    // Without a document the projects take it: the tree, else the list.
    QTest::newRow("Ctrl+W on the last document") << "close last";
    QTest::newRow("New Project by Return, no document open") << "new project";
    // Cancel at the quit's question about the writes that wait for the
    // bookmark database: the program goes on as it was, the documents the
    // quit closed open again, the keyboard in the one in front.
    QTest::newRow("Cancel at the waiting writes' question") << "held";
    QTest::newRow("Cancel at the waiting writes' question, no document open") << "held, no document";
}

// Where the focused control turns itself off, or a pop-up closes without a
// jump, the keyboard goes back to the editor the user worked in, never to
// a button.  The keys go where the window system puts the keyboard.
void tst_MainWindow::keyboardNeverLandsOnAnAction()
{
    QFETCH(QString, how);
    m_window->show();
    QApplication::setActiveWindow(m_window);
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    QTRY_VERIFY(main()->backupReportHandled());
    SQLiteTool::GetInstance()->DelAllBreakPointData();
    makeProject(QStringLiteral("demo"));
    selectProject(QStringLiteral("demo"));
    const QString path = main()->workPath() + QStringLiteral("/demo/qmr/src/main.lua");
    writeFile(path, "print(1)\nprint(2)\n");
    QVERIFY(main()->addFileWidget(path));
    ManageDocument* doc = main()->GetDocFromTabIndex(main()->codeWidget()->currentIndex());
    QVERIFY(doc);
    doc->addOrRemoveBreakpoint(1);
    QCOMPARE(SQLiteTool::GetInstance()->GetBreakPointData().size(), 1);
    TextDocument* editor = doc->getScintilla();
    editor->setFocus(Qt::MouseFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(editor));
    // The user types there (a key that changes nothing).
    QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_End);
    const auto keyboardIn = [] {
        QWidget* focus = QApplication::focusWidget();
        return focus ? QStringLiteral("%1 (%2)").arg(focus->objectName(), focus->metaObject()->className())
                     : QStringLiteral("nothing");
    };

    if (how == QLatin1String("tab to stop")) {
        vornDebugToolBar* bar = main()->debugToolBar();
        bar->OnUpdateDebugStatus(1);
        QPushButton* stop = bar->button(vornDebugToolBar::Stop);
        QTRY_VERIFY(stop->isVisible() && stop->isEnabled());
        // The keyboard comes to the output pane's tabs by Tab, and goes on.
        auto* tabs = m_window->findChild<QTabWidget*>(QStringLiteral("_debug_dock_widget"));
        QVERIFY(tabs);
        QWidget* tabBar = tabs->tabBar();
        tabBar->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), tabBar);
        QStringList passed;
        for (int i = 0; i < 40 && QApplication::focusWidget() != stop; ++i) {
            QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Tab);
            passed << keyboardIn();
        }
        QVERIFY2(QApplication::focusWidget() == stop, qPrintable(passed.join(QLatin1String(", "))));
        QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Space);
        // The session ends: Stop turns off.
        bar->OnUpdateDebugStatus(3);
        QVERIFY(!stop->isEnabled());
        QTRY_VERIFY2(QApplication::focusWidget() == editor, qPrintable(keyboardIn()));
        QCOMPARE(SQLiteTool::GetInstance()->GetBreakPointData().size(), 1);
        return;
    }
    if (how == QLatin1String("close")) {
        const QString other = main()->workPath() + QStringLiteral("/demo/qmr/src/other.lua");
        writeFile(other, "print(3)\n");
        QVERIFY(main()->addFileWidget(other));
        ManageDocument* second = main()->GetDocFromTabIndex(main()->codeWidget()->currentIndex());
        QVERIFY(second && second != doc);
        // The user last worked in the project list, and the file opened
        // from there took the keys, as a file opened does.
        auto* list = m_window->findChild<QAbstractItemView*>(QStringLiteral("_project_list_view"));
        QVERIFY(list && list->isVisible());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(list));
        QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Home);
        second->getScintilla()->setFocus(Qt::OtherFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(second->getScintilla()));
        QTest::keySequence(QGuiApplication::focusWindow(), QKeySequence(QStringLiteral("Ctrl+W")));
        QTRY_COMPARE(main()->codeWidget()->count(), 1);
        QTRY_VERIFY2(QApplication::focusWidget() == editor, qPrintable(keyboardIn()));
        // Typing goes into it.
        QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_X);
        QVERIFY2(editor->text().contains(QLatin1Char('x')), qPrintable(editor->text()));
        return;
    }
    // The projects' view that shows, where the keyboard goes without a
    // document.
    const auto projectsShown = [this]() -> QWidget* {
        for (const char* name : {"_project_view", "_project_list_view"}) {
            auto* view = m_window->findChild<QAbstractItemView*>(QLatin1String(name));
            if (view && view->isVisible())
                return view;
        }
        return nullptr;
    };
    if (how == QLatin1String("close last") || how == QLatin1String("new project")
        || how == QLatin1String("held, no document")) {
        QTest::keySequence(QGuiApplication::focusWindow(), QKeySequence(QStringLiteral("Ctrl+W")));
        QTRY_COMPARE(main()->codeWidget()->count(), 0);
    }
    if (how == QLatin1String("new project")) {
        DialogScript dialogs;
        dialogs.expect<QDialog>([](QDialog* dialog) {
            QTRY_COMPARE(QGuiApplication::focusWindow(), dialog->windowHandle());
            QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("other"));
            QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Return);
        });
        QTest::keySequence(QGuiApplication::focusWindow(), QKeySequence(QStringLiteral("Ctrl+Shift+N")));
        // A window manager gives the window the keyboard back as the dialog
        // goes; offscreen, the test does.
        if (!ManagedDisplay::active()) {
            m_window->activateWindow();
            QApplication::setActiveWindow(m_window);
        }
        QCOMPARE(dialogs.pending(), 0);
        QVERIFY2(dialogs.problems().isEmpty(), qPrintable(dialogs.problems().join(QLatin1String("; "))));
        QVERIFY(QFileInfo::exists(main()->workPath() + QStringLiteral("/other/other.qmrproj")));
    }
    if (how.startsWith(QLatin1String("held"))) {
        Seams::setInterval(QStringLiteral("SQLiteTool.heldRetry"), 50);
        Seams::setInterval(QStringLiteral("MyMainWindow.heldMarksWatch"), 20);
        SQLiteTool* store = SQLiteTool::GetInstance();
        SqliteHolder holder(store->databaseFile());
        QTRY_VERIFY(holder.held());
        QList<BookMark> marks{BookMark(QStringLiteral("demo"), QStringLiteral("qmr/src/main.lua"), 1, "print(2)")};
        store->UpdateBookData(marks);
        QVERIFY(store->heldWriteCount() > 0);
        MessageBoxScript script;
        script.answer(QMessageBox::Cancel);
        QVERIFY(!m_window->close());
        QCOMPARE(script.calls().size(), 1);
        QVERIFY(m_window->isVisible());
        holder.release();
        QVERIFY(holder.wait(60000));
        QTRY_COMPARE_WITH_TIMEOUT(store->heldWriteCount(), 0, 20000);
        store->DelAllBookMarkData();
    }
    if (how == QLatin1String("held")) {
        // The document is back, in front, with the keyboard.
        QTRY_COMPARE(main()->codeWidget()->count(), 1);
        ManageDocument* back = main()->GetDocFromTabIndex(main()->codeWidget()->currentIndex());
        QVERIFY(back);
        QCOMPARE(back->getFileName(), path);
        QTRY_VERIFY2(QApplication::focusWidget() == back->getScintilla(), qPrintable(keyboardIn()));
        QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_X);
        QVERIFY2(back->getScintilla()->text().contains(QLatin1Char('x')), qPrintable(back->getScintilla()->text()));
        return;
    }
    if (how == QLatin1String("close last") || how == QLatin1String("new project")
        || how == QLatin1String("held, no document")) {
        QVERIFY(QTest::qWaitForWindowActive(m_window));
        QTRY_VERIFY2(QApplication::focusWidget() && QApplication::focusWidget() == projectsShown(),
                     qPrintable(keyboardIn()));
        // The keys go there: a row is current.
        auto* view = static_cast<QAbstractItemView*>(QApplication::focusWidget());
        QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Home);
        QVERIFY(view->currentIndex().isValid());
        return;
    }
    if (how.startsWith(QLatin1String("stop")) || how == QLatin1String("step")) {
        vornDebugToolBar* bar = main()->debugToolBar();
        // A session runs, or is suspended at a breakpoint.
        bar->OnUpdateDebugStatus(how == QLatin1String("step") ? 2 : 1);
        QPushButton* pressed = bar->button(how == QLatin1String("step") ? vornDebugToolBar::Over : vornDebugToolBar::Stop);
        QTRY_VERIFY(pressed->isVisible() && pressed->isEnabled());
        QTest::mouseClick(pressed, Qt::LeftButton);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(pressed));
        std::unique_ptr<QWidget> other;
        if (how == QLatin1String("stop behind")) {
            other.reset(new QWidget);
            other->resize(200, 100);
            other->show();
            QApplication::setActiveWindow(other.get());
            QVERIFY(QTest::qWaitForWindowActive(other.get()));
        }
        // The session ended, or the script runs on.
        bar->OnUpdateDebugStatus(how == QLatin1String("step") ? 1 : 3);
        QVERIFY(!pressed->isEnabled());
        if (other) {
            other->hide();
            m_window->activateWindow();
            QApplication::setActiveWindow(m_window);
            QVERIFY(QTest::qWaitForWindowActive(m_window));
        }
        QTRY_VERIFY2(QApplication::focusWidget() == editor, qPrintable(keyboardIn()));
        QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Space);
        QCOMPARE(SQLiteTool::GetInstance()->GetBreakPointData().size(), 1);
        QCOMPARE(doc->getBreakPoint().size(), 1);
        return;
    }

    QTest::keySequence(QGuiApplication::focusWindow(), QKeySequence(QStringLiteral("Ctrl+B")));
    QWidget* search = nullptr;
    QTRY_VERIFY((search = QApplication::activeWindow()) != m_window && search);
    QTRY_VERIFY(search->isVisible());
    QVERIFY(QApplication::focusWidget() && search->isAncestorOf(QApplication::focusWidget()));
    if (how == QLatin1String("escape")) {
        QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Escape);
    } else {
        m_window->activateWindow();
        QApplication::setActiveWindow(m_window);
    }
    QTRY_VERIFY(!search->isVisible());
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    QTRY_VERIFY2(QApplication::focusWidget() == editor, qPrintable(keyboardIn()));
}

void tst_MainWindow::closeQuestion()
{
    m_window->show();
    QVERIFY(main()->addFileWidget(makeDocument("a.lua")));
    modifyCurrent(QStringLiteral("changed"));
    QSignalSpy quitSpy(m_window, SIGNAL(quit()));

    MessageBoxScript script;
    script.answer(QMessageBox::No);
    QVERIFY(!m_window->close());
    QVERIFY(m_window->isVisible());
    QCOMPARE(quitSpy.count(), 0);
    QCOMPARE(script.calls().size(), 1);
    QCOMPARE(script.calls().at(0).text, QStringLiteral("the modify hasn't save, do you want to close now"));
    QCOMPARE(script.calls().at(0).defaultButton, QMessageBox::No);

    // A later close asks again; Yes quits once, then the document's own
    // question decides about its text.
    script.answer(QMessageBox::Yes);
    script.answer(QMessageBox::No);
    QVERIFY(m_window->close());
    QVERIFY(!m_window->isVisible());
    QCOMPARE(quitSpy.count(), 1);
    QCOMPARE(script.calls().size(), 3);
    QCOMPARE(script.calls().at(1).text, script.calls().at(0).text);
    QVERIFY(script.calls().at(2).text.startsWith(QLatin1String("Do you want to save the modified file(")));
    QCOMPARE(script.unexpected(), 0);
    QVERIFY(main()->quitCompleted());
    QCOMPARE(main()->codeWidget()->count(), 0);
}

void tst_MainWindow::saveQuestionReadsWhole_data()
{
    QTest::addColumn<QString>("how");  // "page": Close Page; "tab": the tab's own close
    QTest::addColumn<QString>("translation");
    QTest::addColumn<QString>("lead");
    QTest::addColumn<QString>("tail");
    QTest::newRow("source texts") << "page" << QString() << "do you want to save to " << "";
    QTest::newRow("Chinese: a question") << "page" << "tavrin_cn.qm" << "是否保存到" << "？";
    QTest::newRow("English: a question") << "page" << "tavrin_en.qm" << "Save the changes to " << "?";
    QTest::newRow("the tab's close, source texts")
        << "tab" << QString() << "Do you want to save the modified file(" << ")?";
    QTest::newRow("the tab's close, Chinese: a question")
        << "tab" << "tavrin_cn.qm" << "是否保存已修改的文件(" << ")？";
    QTest::newRow("the tab's close, English: a question")
        << "tab" << "tavrin_en.qm" << "Do you want to save the changes to the file (" << ")?";
}

// Closing a changed document asks about it by name; a translation may put
// words after the name, and a question ends as its language ends one.
void tst_MainWindow::saveQuestionReadsWhole()
{
    QFETCH(QString, how);
    QFETCH(QString, translation);
    QFETCH(QString, lead);
    QFETCH(QString, tail);
    // Start-up ends first: its reopening of the last files must not land in
    // the question's event loop.
    QTRY_VERIFY(main()->backupReportHandled());
    const QString path = makeDocument("q.lua");
    QVERIFY(main()->addFileWidget(path));
    modifyCurrent(QStringLiteral("changed"));
    RowLanguage language(translation);
    QVERIFY(language.loaded());
    MessageBoxScript script;
    script.answer(QMessageBox::Cancel);
    const int tabs = main()->codeWidget()->count();
    if (how == "page")
        main()->closeCurrentPage();
    else
        main()->closeDocument(main()->codeWidget()->currentIndex(), false);
    language.release();
    QCOMPARE(script.calls().size(), 1);
    QCOMPARE(script.calls().at(0).text, lead + path + tail);
    QCOMPARE(main()->codeWidget()->count(), tabs);
}

void tst_MainWindow::cancelledSaveStopsQuit()
{
    m_window->show();
    const QString path = makeDocument("keep.lua", "old\n");
    QVERIFY(main()->addFileWidget(path));
    modifyCurrent(QStringLiteral("new text\n"));
    QTRY_VERIFY(main()->backupReportHandled());
    const QString backup = main()->backupAction()->backupPath;
    QTRY_VERIFY(QFileInfo(backup).isDir());

    MessageBoxScript script;
    script.answer(QMessageBox::Yes);     // close anyway
    script.answer(QMessageBox::Cancel);  // save question
    QVERIFY(!m_window->close());
    QVERIFY(m_window->isVisible());
    QVERIFY(!main()->quitCompleted());
    QCOMPARE(main()->codeWidget()->count(), 1);
    QVERIFY(main()->isSave());
    QVERIFY(QFileInfo(backup).isDir());
    QVERIFY(main()->backupThread()->isRunning());
    QCOMPARE(readAll(path), QByteArray("old\n"));

    // Saving on the next attempt lets the quit go through.
    script.answer(QMessageBox::Yes);
    script.answer(QMessageBox::Yes);
    QVERIFY(m_window->close());
    QCOMPARE(readAll(path), QByteArray("new text\n"));
    QVERIFY(!QFileInfo::exists(backup));
    QCOMPARE(script.unexpected(), 0);
}

// The backup's start report comes while a question of the quit is open: it
// is handled there (its worker waits for it), and once the quit is stopped
// the last session's files open, as after any start.
void tst_MainWindow::backupReportWhileTheQuitAsks()
{
    const QString last = makeDocument("last.lua", "last\n");
    delete m_window;
    m_window = nullptr;
    {
        QSettings settings;
        settings.beginWriteArray(QStringLiteral("LASTOPENFILES"), 2);
        for (int i = 0; i < 2; ++i) {
            settings.setArrayIndex(i);
            settings.setValue(QStringLiteral("FILENAME"), last);
        }
        settings.endArray();
    }
    makeWindow();
    m_window->show();
    QTRY_VERIFY(main()->backupReportHandled());
    QTRY_COMPARE(main()->codeWidget()->count(), 1);
    main()->closeCurrentPage();
    QCOMPARE(main()->codeWidget()->count(), 0);
    const QString path = makeDocument("keep.lua", "old\n");
    QVERIFY(main()->addFileWidget(path));
    modifyCurrent(QStringLiteral("new text\n"));

    int asked = 0;
    Seams::messageBox = [&](QWidget*, const QString&, const QString&, QMessageBox::StandardButtons,
                            QMessageBox::StandardButton) {
        if (++asked == 1)
            return QMessageBox::Yes;  // close anyway
        // The report arrives while the save question is open.
        main()->OnRestoreTheBackup(QList<RestoreRecord>(), QString());
        return QMessageBox::Cancel;
    };
    QVERIFY(!m_window->close());
    QCOMPARE(asked, 2);
    QVERIFY(main()->isSave());
    QTRY_COMPARE(main()->codeWidget()->count(), 2);
    QVERIFY(main()->documents().contains(last));
}

void tst_MainWindow::failedSaveStopsQuit()
{
    m_window->show();
    const QString path = makeDocument("lost/gone.lua", "old\n");
    QVERIFY(main()->addFileWidget(path));
    modifyCurrent(QStringLiteral("only here\n"));
    // The file's folder disappears: the save cannot succeed.
    QVERIFY(QDir(QFileInfo(path).absolutePath()).removeRecursively());
    // The start is over (the last session's files are open): the boxes here
    // are the quit's alone.
    QTRY_VERIFY(main()->backupReportHandled());
    // A later tab, closed first, makes the lost file's tab current: the quit
    // asks about that document once, with its own question.
    QVERIFY(main()->addFileWidget(makeDocument("later.lua")));

    MessageBoxScript script;
    script.answer(QMessageBox::Yes);  // close anyway
    script.answer(QMessageBox::Yes);  // save
    script.answer(QMessageBox::Ok);   // the save error
    QVERIFY(!m_window->close());
    QVERIFY(m_window->isVisible());
    QCOMPARE(main()->codeWidget()->count(), 1);
    ManageDocument* doc = main()->GetDocFromTabIndex(0);
    QVERIFY(doc && doc->isSave());
    QCOMPARE(doc->getFileName(), path);
    QCOMPARE(doc->getScintilla()->text(), QStringLiteral("only here\n"));
    QCOMPARE(script.calls().size(), 3);
    QVERIFY(script.calls().at(2).text.contains(path));
    QCOMPARE(script.unexpected(), 0);
}

// The array "LASTOPENFILES" as the last quit wrote it.
static QStringList recordedLastOpenFiles()
{
    QSettings settings;
    const int size = settings.beginReadArray(QStringLiteral("LASTOPENFILES"));
    QStringList recorded;
    for (int i = 0; i < size; ++i) {
        settings.setArrayIndex(i);
        recorded << settings.value(QStringLiteral("FILENAME")).toString();
    }
    settings.endArray();
    return recorded;
}

void tst_MainWindow::lastOpenFiles_data()
{
    QTest::addColumn<int>("tabs");
    QTest::addColumn<int>("current");
    QTest::addColumn<QList<int>>("expected");  // file numbers as recorded
    QTest::addColumn<int>("earlier");          // entries an earlier quit recorded
    QTest::newRow("no tab") << 0 << -1 << QList<int>{} << 0;
    QTest::newRow("one tab") << 1 << 0 << QList<int>{1, 1} << 0;
    QTest::newRow("three tabs, second current") << 3 << 1 << QList<int>{3, 2, 1, 2} << 0;
    QTest::newRow("three tabs, last current") << 3 << 2 << QList<int>{3, 2, 1, 3} << 0;
    QTest::newRow("no tab after five") << 0 << -1 << QList<int>{} << 5;
    QTest::newRow("one tab after five") << 1 << 0 << QList<int>{1, 1} << 5;
}

void tst_MainWindow::lastOpenFiles()
{
    QFETCH(int, tabs);
    QFETCH(int, current);
    QFETCH(QList<int>, expected);
    QFETCH(int, earlier);
    {
        QSettings settings;
        settings.beginWriteArray(QStringLiteral("LASTOPENFILES"), earlier);
        for (int i = 0; i < earlier; ++i) {
            settings.setArrayIndex(i);
            settings.setValue(QStringLiteral("FILENAME"), QStringLiteral("/earlier/%1.lua").arg(i));
        }
        settings.endArray();
    }
    QStringList paths;
    for (int i = 1; i <= tabs; ++i) {
        paths << makeDocument(QStringLiteral("f%1.lua").arg(i));
        QVERIFY(main()->addFileWidget(paths.last()));
    }
    if (current >= 0)
        main()->codeWidget()->setCurrentIndex(current);
    m_window->show();
    QVERIFY(m_window->close());

    const QStringList recorded = recordedLastOpenFiles();
    QStringList wanted;
    for (int n : expected)
        wanted << paths.at(n - 1);
    QCOMPARE(recorded, wanted);
    // Nothing of the earlier, longer list stays behind the array's size.
    QSettings settings;
    settings.beginGroup(QStringLiteral("LASTOPENFILES"));
    QStringList entries;
    for (int i = 1; i <= wanted.size(); ++i)
        entries << QString::number(i);
    QStringList groups = settings.childGroups();
    std::sort(groups.begin(), groups.end(), [](const QString& a, const QString& b) { return a.toInt() < b.toInt(); });
    QCOMPARE(groups, entries);
}

// One file open in two tabs under two spellings of its path is recorded
// once (the spelling of its first tab from the end), the current file again
// at the end as always.
void tst_MainWindow::lastOpenFilesHoldEachFileOnce_data()
{
    QTest::addColumn<int>("current");
    QTest::addColumn<QList<int>>("expected"); // 0: f.lua, 1: ./f.lua, 2: g.lua
    QTest::newRow("first file current") << 0 << QList<int>{2, 0, 0};
    QTest::newRow("other file current") << 1 << QList<int>{2, 0, 2};
}

void tst_MainWindow::lastOpenFilesHoldEachFileOnce()
{
    QFETCH(int, current);
    QFETCH(QList<int>, expected);
    const QString f = makeDocument(QStringLiteral("f.lua"));
    const QStringList paths = {f, QFileInfo(f).absolutePath() + QStringLiteral("/./f.lua"),
                               makeDocument(QStringLiteral("g.lua"))};
    for (const QString& path : paths)
        QVERIFY(main()->addFileWidget(path));
    // Another spelling of an open file selects its tab.
    QCOMPARE(main()->codeWidget()->count(), 2);
    main()->codeWidget()->setCurrentIndex(current);
    m_window->show();
    QVERIFY(m_window->close());

    const QStringList recorded = recordedLastOpenFiles();
    QStringList wanted;
    for (int n : expected)
        wanted << paths.at(n);
    QCOMPARE(recorded, wanted);
}

// ---------------------------------------------------------------------------
// Settings

void tst_MainWindow::firstStartCreatesFolders()
{
    delete m_window;
    m_window = nullptr;
    QSettings().clear();
    const QString docs = TestEnv::documents();
    for (const char* name : {"qmrworkspace", "qmrLibs", "Tavrin"})
        QDir(docs + QLatin1Char('/') + QLatin1String(name)).removeRecursively();

    makeWindow();
    QCOMPARE(main()->workPath(), docs + QStringLiteral("/qmrworkspace"));
    QCOMPARE(main()->libsPath(), docs + QStringLiteral("/qmrLibs"));
    QCOMPARE(main()->screenshotsPath(), docs + QStringLiteral("/Tavrin"));
    for (const QString& folder : {main()->workPath(), main()->libsPath(), main()->screenshotsPath()})
        QVERIFY2(QFileInfo(folder).isDir(), qPrintable(folder));
    QCOMPARE(main()->deviceAddress(), QStringLiteral("0.0.0.0"));
    QCOMPARE(main()->devicePort(), 12121);
    QCOMPARE(ManageDocument::sTabWidth, 4);
    QCOMPARE(ManageDocument::sIsWrapWord, false);
    QVERIFY(!m_window->titleBar()->m_actionWrapWord->isChecked());
    QVERIFY(main()->lastOpenFiles().isEmpty());
    // The stored layout opens on the project list with the tree closed.
    QVERIFY(m_window->findChild<QWidget*>(QStringLiteral("_project_widget"))->isHidden());

    // The first orderly quit stores the folders and the last open folder;
    // without a capture window the capture geometry keeps its value.
    QSettings().setValue(QStringLiteral("GEOMETRY/PictureEdit"), QByteArray("kept"));
    m_window->show();
    QVERIFY(m_window->close());
    QSettings settings;
    QCOMPARE(settings.value(QStringLiteral("GEOMETRY/PictureEdit")).toByteArray(), QByteArray("kept"));
    QCOMPARE(settings.value(QStringLiteral("FILEPATH/LastOpenDir")).toString(), main()->workPath());
    QCOMPARE(settings.value(QStringLiteral("FILEPATH/WorkPath")).toString(), main()->workPath());
}

void tst_MainWindow::deletedWorkFolderIsReplaced()
{
    delete m_window;
    m_window = nullptr;
    QTemporaryDir gone;
    const QString stored = gone.path() + QStringLiteral("/work");
    QSettings().setValue(QStringLiteral("FILEPATH/WorkPath"), stored);
    QSettings().setValue(QStringLiteral("TOTAL/CONNECTIPADDRESS"), QStringLiteral("  10.0.0.2   "));
    makeWindow();
    QCOMPARE(main()->workPath(), TestEnv::documents() + QStringLiteral("/qmrworkspace"));
    QVERIFY(!QFileInfo::exists(stored));
    QCOMPARE(main()->deviceAddress(), QStringLiteral("10.0.0.2"));
}

void tst_MainWindow::writeSettingsConnectionOnly()
{
    QSettings settings;
    const QStringList sentinelKeys = {
        "DEFAULT/FontName", "DEFAULT/FontSize", "DEFAULT/Color", "DEFAULT/LanguageVersion", "DEFAULT/WrapWord",
        "DEFAULT/TabWidth", "TOTAL/GeometryTotal", "TOTAL/GeometryContent", "TOTAL/GeometryVertical",
        "TOTAL/GeometryHorizon", "TOTAL/IPS", "TOTAL/LogLevel", "GEOMETRY/PictureEdit", "FILEPATH/LastFileName",
        "FILEPATH/LastProjectName", "FILEPATH/LastFileSuffix", "FILEPATH/WorkPath", "FILEPATH/LibsPath",
        "FILEPATH/ScreenshotsPath", "FILEPATH/LastOpenDir"};
    for (const QString& key : sentinelKeys)
        settings.setValue(key, QStringLiteral("sentinel ") + key);
    settings.setValue(QStringLiteral("TOTAL/CONNECTIPADDRESS"), QStringLiteral("sentinel"));
    settings.setValue(QStringLiteral("TOTAL/CONNECTIPPORT"), 1);
    settings.sync();
    const QStringList keysBefore = settings.allKeys();

    main()->writeSettings(true);

    QSettings after;
    QCOMPARE(after.allKeys(), keysBefore);
    for (const QString& key : sentinelKeys)
        QCOMPARE(after.value(key).toString(), QStringLiteral("sentinel ") + key);
    QCOMPARE(after.value(QStringLiteral("TOTAL/CONNECTIPADDRESS")).toString(), main()->deviceAddress());
    QCOMPARE(after.value(QStringLiteral("TOTAL/CONNECTIPPORT")).toInt(), main()->devicePort());
}

void tst_MainWindow::styleTable()
{
    const QMap<QString, StyleUnit> lua = ManageLexer::readTable(QStringLiteral(":/lexerColor.txt"),
                                                                       QStringLiteral("LEXERLUA"));
    const QMap<QString, StyleUnit> json = ManageLexer::readTable(QStringLiteral(":/lexerColor.txt"),
                                                                        QStringLiteral("LEXERJSON"));
    QCOMPARE(lua.size(), 20);
    QCOMPARE(json.size(), 28);
    QCOMPARE(lua.value(QStringLiteral("Keyword")).getNumber(), 5);
    QCOMPARE(lua.value(QStringLiteral("Keyword")).getColor(), QColor("#93c763"));
    QCOMPARE(lua.value(QStringLiteral("Coroutines, i/o and system facilities")).getNumber(), 15);
    QCOMPARE(json.value(QStringLiteral("C# verbatim string")).getColor(), QColor("#007f00"));
    QCOMPARE(json.value(QStringLiteral("Task marker")).getFont().pointSize(), 13);
    // The table reaches the lexers at start.
    QCOMPARE(main()->lexer(1)->color(5), QColor("#93c763"));
    QCOMPARE(main()->lexer(2)->color(4), QColor("#ffcd22"));
    QCOMPARE(main()->lexer(1)->font(5).pointSize(), 13);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("table.ini"));
    writeFile(path, "[LEXERLUA]\n1\\DESCRIPTION=Comment\n1\\ID=1\n1\\COLOR=\"#111111\"\n"
                    "2\\DESCRIPTION=Comment\n2\\ID=2\n2\\COLOR=\"#222222\"\nsize=2\n");
    const QMap<QString, StyleUnit> twice = ManageLexer::readTable(path, QStringLiteral("LEXERLUA"));
    QCOMPARE(twice.size(), 1);
    QCOMPARE(twice.value(QStringLiteral("Comment")).getNumber(), 2);
    QCOMPARE(twice.value(QStringLiteral("Comment")).getColor(), QColor("#222222"));
}

void tst_MainWindow::arraysReadOnlyTheirEntries_data()
{
    QTest::addColumn<QString>("size");        // the count written; empty: none
    QTest::addColumn<QList<int>>("present");  // the entries written
    QTest::addColumn<QList<int>>("read");     // the entries read back
    QTest::newRow("count as written") << "2" << QList<int>{1, 2} << QList<int>{1, 2};
    QTest::newRow("count beyond the entries") << "1000" << QList<int>{1, 2} << QList<int>{1, 2};
    QTest::newRow("largest count") << "2147483647" << QList<int>{1, 2} << QList<int>{1, 2};
    QTest::newRow("a gap") << "3" << QList<int>{1, 3} << QList<int>{1, 3};
    QTest::newRow("entries beyond the count") << "1" << QList<int>{1, 2} << QList<int>{1};
    QTest::newRow("no count") << "" << QList<int>{1} << QList<int>{};
    QTest::newRow("not a number") << "many" << QList<int>{1} << QList<int>{};
}

// The settings and the user's style table are files on disk: a count in
// them that is far beyond their entries must not stall the start.
void tst_MainWindow::arraysReadOnlyTheirEntries()
{
    QFETCH(QString, size);
    QFETCH(QList<int>, present);
    QFETCH(QList<int>, read);
    delete m_window;
    m_window = nullptr;
    const QString table = ManageLexer::userTablePath();
    struct Restore {
        QString table;
        ~Restore()
        {
            QFile::remove(table);
            QSettings().remove(QStringLiteral("LASTOPENFILES"));
        }
    } restore{table};

    QSettings settings;
    settings.remove(QStringLiteral("LASTOPENFILES"));
    QByteArray ini("[LEXERLUA]\n");
    for (int n : present) {
        settings.setValue(QStringLiteral("LASTOPENFILES/%1/FILENAME").arg(n), QStringLiteral("/gone/f%1.lua").arg(n));
        ini += QStringLiteral("%1\\DESCRIPTION=Style %1\n%1\\ID=%1\n%1\\FONTNAME=Mono\n%1\\FONTSIZE=9\n"
                              "%1\\COLOR=\"#00000%1\"\n").arg(n).toUtf8();
    }
    if (!size.isEmpty()) {
        settings.setValue(QStringLiteral("LASTOPENFILES/size"), size);
        ini += "size=" + size.toUtf8() + "\n";
    }
    settings.sync();
    QVERIFY(QDir().mkpath(QFileInfo(table).absolutePath()));
    writeFile(table, ini);

    makeWindow();
    QStringList files;
    QStringList styles;
    for (int n : read) {
        files << QStringLiteral("/gone/f%1.lua").arg(n);
        styles << QStringLiteral("Style %1").arg(n);
        QCOMPARE(main()->lexer(1)->color(n), QColor(QStringLiteral("#00000%1").arg(n)));
    }
    QCOMPARE(main()->lastOpenFiles(), files);
    QCOMPARE(ManageLexer::readTable(table, QStringLiteral("LEXERLUA")).keys(), styles);
}

void tst_MainWindow::wrapWordNeedsAnOpenTab()
{
    QAction* action = m_window->titleBar()->m_actionWrapWord;
    const bool setting = ManageDocument::sIsWrapWord;
    QCOMPARE(action->isChecked(), setting);
    // No tab open: nothing changes, and the menu keeps showing the setting.
    action->trigger();
    QCOMPARE(ManageDocument::sIsWrapWord, setting);
    QCOMPARE(action->isChecked(), setting);

    QVERIFY(main()->addFileWidget(makeDocument(QStringLiteral("wrap.lua"))));
    ManageDocument* doc = main()->GetDocFromTabIndex(0);
    QCOMPARE(doc->getScintilla()->wrapMode(), setting ? QsciScintilla::WrapWord : QsciScintilla::WrapNone);
    action->trigger();
    QCOMPARE(ManageDocument::sIsWrapWord, !setting);
    QCOMPARE(action->isChecked(), !setting);
    QCOMPARE(doc->getScintilla()->wrapMode(), setting ? QsciScintilla::WrapNone : QsciScintilla::WrapWord);
    ManageDocument::sIsWrapWord = setting;
}

void tst_MainWindow::previewLeftoversRemovedOnlyWhenMarked()
{
    const QString work = main()->workPath();
    delete m_window;
    m_window = nullptr;
    const QString temp = work + QStringLiteral("/tempProject");
    writeFile(temp + QStringLiteral("/qmr/src/main.lua"), "x");
    makeWindow();
    QVERIFY2(QFileInfo::exists(temp + QStringLiteral("/qmr/src/main.lua")), "an unmarked folder is the user's");

    delete m_window;
    m_window = nullptr;
    writeFile(temp + QStringLiteral("/tavrin-preview.mark"), "");
    makeWindow();
    QVERIFY(!QFileInfo::exists(temp));
}

// ---------------------------------------------------------------------------
// Language, help menu, about

void tst_MainWindow::languageSwitch()
{
    MessageBoxScript script;
    const int language = main()->languageVersion();
    main()->changeLanguageVersion(language);
    QCOMPARE(script.calls().size(), 0);

    const int other = language == 1 ? 2 : 1;
    script.answer(QMessageBox::No);
    main()->changeLanguage();
    QCOMPARE(script.calls().size(), 1);
    QCOMPARE(script.calls().at(0).text, QStringLiteral("the settings works only when it starts again,do you want to do this"));
    QCOMPARE(script.calls().at(0).defaultButton, QMessageBox::Yes);
    QCOMPARE(main()->languageVersion(), other);
    QCOMPARE(QSettings().value(QStringLiteral("DEFAULT/LanguageVersion")).toInt(), other);
    QVERIFY(!Restart::requested());
}

void tst_MainWindow::helpPages_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("slot");
    QTest::addColumn<QString>("url");
    QTest::newRow("develop, Chinese") << 1 << "developPlat" << "https://cn.developer.tavrin.example.org/login.html";
    QTest::newRow("develop, English") << 2 << "developPlat" << "https://developer.tavrin.example.org/";
    QTest::newRow("download, Chinese") << 1 << "downApp" << "https://cn.developer.tavrin.example.org/userIndex.html";
    QTest::newRow("download, English") << 2 << "downApp" << "https://developer.tavrin.example.org/toolList.html";
    QTest::newRow("documents, English") << 2 << "assist" << "https://notes.tavrin.example.org/tavrin-guide-en";
}

// What a store tells the pane: trouble as an error, news (a copy of the
// user's text kept, and where) as a line of its own, not as an error.
void tst_MainWindow::storeNewsIsNoError()
{
    const QString pane = main()->outputPane()->getScintilla()->text();
    reportStoreTrouble(QStringLiteral("a store could not take it"));
    reportStoreNote(QStringLiteral("what the file held is kept in /kept/main.lua.abcdef"));
    const auto after = [&]() { return main()->outputPane()->getScintilla()->text().mid(pane.size()); };
    QTRY_VERIFY2(after().contains(QStringLiteral("/kept/main.lua.abcdef\n")), qPrintable(after()));
    const QStringList lines = after().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    QVERIFY2(lines.at(0).endsWith(QStringLiteral("] error message:a store could not take it")), qPrintable(lines.at(0)));
    QVERIFY2(lines.at(1).endsWith(QStringLiteral("] what the file held is kept in /kept/main.lua.abcdef")),
             qPrintable(lines.at(1)));
}

void tst_MainWindow::helpPages()
{
    QFETCH(int, language);
    QFETCH(QString, slot);
    QFETCH(QString, url);
    MessageBoxScript script;
    script.answer(QMessageBox::No);
    main()->changeLanguageVersion(language);
    QList<QUrl> opened;
    Seams::openUrl = [&opened](const QUrl& u) { opened << u; return true; };
    QVERIFY(QMetaObject::invokeMethod(main(), slot.toLatin1().constData()));
    QCOMPARE(opened, QList<QUrl>{QUrl(url)});
    const QString pane = main()->outputPane()->getScintilla()->text();
    QVERIFY(!pane.contains(url));

    // Without a browser to start, the output pane says which page failed.
    Seams::openUrl = [&opened](const QUrl& u) { opened << u; return false; };
    QVERIFY(QMetaObject::invokeMethod(main(), slot.toLatin1().constData()));
    const QString after = main()->outputPane()->getScintilla()->text().mid(pane.size());
    QVERIFY2(after.contains(QStringLiteral("the web page %1 could not be opened").arg(url)), qPrintable(after));
    QVERIFY(after.contains(QStringLiteral("error message:")));
    Seams::openUrl = [&opened](const QUrl& u) { opened << u; return true; };

    QSettings().setValue(QStringLiteral("WEB/DeveloperSite"), QStringLiteral("http://127.0.0.1:8080/"));
    opened.clear();
    main()->downApp();
    if (language == 2)
        QCOMPARE(opened.value(0), QUrl(QStringLiteral("http://127.0.0.1:8080/toolList.html")));
    QSettings().remove(QStringLiteral("WEB/DeveloperSite"));
}

void tst_MainWindow::aboutBox()
{
    MessageBoxScript script;
    script.answer(QMessageBox::Ok);
    main()->about();
    QCOMPARE(script.calls().size(), 1);
    QCOMPARE(script.calls().at(0).text, QStringLiteral("current version:2.1.0.9"));
    QCOMPARE(script.calls().at(0).buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
}

// ---------------------------------------------------------------------------
// The end of the process

// Ctrl+Q while a bookmark and a breakpoint wait for the bookmark database
// another program holds: the quit says so and waits, with the window shown,
// in a question whose Return answer (No) goes on waiting: one box then says
// that it waits and for what, and stays (Return answers nothing there).
// Each closes by itself once they are stored.  Cancel goes back to the
// program, and only Yes gives them up (named as not stored), their copy on
// disk too.  Whatever was not given up is in the file for the next start,
// or waits on disk for it: a change that comes to wait once the question
// is over (the holder took the file again) is no change the user gave up.
void tst_MainWindow::quitWhileTheBookmarkDatabaseIsHeld_data()
{
    QTest::addColumn<QList<int>>("answers");
    QTest::addColumn<int>("letGoInBox");  // the box in which the holder lets go (0: none)
    QTest::addColumn<bool>("quits");
    QTest::addColumn<bool>("stored");
    QTest::addColumn<bool>("lateChange");  // then the file is held again and a change waits

    QTest::newRow("the holder lets go while the question is open: the quit ends")
        << QList<int>{QMessageBox::No} << 1 << true << true << false;
    // (Its answer comes after they are stored: the box was withdrawn.)
    QTest::newRow("No: the box that waits stays until they are stored, then the quit ends")
        << QList<int>{QMessageBox::No, QMessageBox::Cancel} << 2 << true << true << false;
    QTest::newRow("No, then Yes in the box that waits gives them up")
        << QList<int>{QMessageBox::No, QMessageBox::Yes, QMessageBox::Ok} << 0 << true << false << false;
    QTest::newRow("No, then Cancel in the box that waits goes back to the program")
        << QList<int>{QMessageBox::No, QMessageBox::Cancel} << 0 << false << true << false;
    QTest::newRow("Cancel goes back to the program; they are stored once it is free")
        << QList<int>{QMessageBox::Cancel} << 0 << false << true << false;
    QTest::newRow("Yes gives them up: the quit ends and names them as not stored")
        << QList<int>{QMessageBox::Yes, QMessageBox::Ok} << 0 << true << false << false;
    QTest::newRow("stored, then a change waits again: it stays on disk, not given up")
        << QList<int>{QMessageBox::No, QMessageBox::Ok} << 1 << true << true << true;
    QTest::newRow("stored in the box that waits, then a change waits again")
        << QList<int>{QMessageBox::No, QMessageBox::Cancel, QMessageBox::Ok} << 2 << true << true << true;
}

void tst_MainWindow::quitWhileTheBookmarkDatabaseIsHeld()
{
    QFETCH(QList<int>, answers);
    QFETCH(int, letGoInBox);
    QFETCH(bool, quits);
    QFETCH(bool, stored);
    QFETCH(bool, lateChange);
    Seams::setInterval(QStringLiteral("SQLiteTool.heldRetry"), 50);
    const int watchMs = 20;
    Seams::setInterval(QStringLiteral("MyMainWindow.heldMarksWatch"), watchMs);
    SQLiteTool* store = SQLiteTool::GetInstance();
    const QString file = store->databaseFile();
    // The copy on disk of what waits, beside the database.
    const auto waitingOnDisk = [&file]() {
        return QDir(QFileInfo(file).absolutePath())
            .entryList({QFileInfo(file).fileName() + QStringLiteral(".waiting-*")},
                       QDir::Files | QDir::Hidden | QDir::System);
    };
    SqliteHolder holder(file);
    QTRY_VERIFY(holder.held());
    QList<BookMark> bookmarks{BookMark(QStringLiteral("proj"), QStringLiteral("qmr/src/main.lua"), 2, "y = 2")};
    QList<BookMark> breakpoints{BookMark(QStringLiteral("proj"), QStringLiteral("qmr/src/main.lua"), 3, "x = 1")};
    store->UpdateBookData(bookmarks);
    store->UpdateBreakPointData(breakpoints);
    QCOMPARE(store->heldWriteCount(), 2);
    QCOMPARE(waitingOnDisk().size(), 1);
    QList<BookMark> late{BookMark(QStringLiteral("proj"), QStringLiteral("qmr/src/late.lua"), 4, "z = 3")};
    std::unique_ptr<SqliteHolder> heldAgain;

    MessageBoxScript script;
    for (int answer : answers)
        script.answer(QMessageBox::StandardButton(answer));
    int boxes = 0;
    bool shownWhileAsked = true;
    const auto waitsForTheDatabase = [](const QString& text) {
        return text.contains(QStringLiteral("wait for the bookmark database"))
               || text.startsWith(QStringLiteral("Waiting for the bookmark database"));
    };
    script.whileOpen([&](const MessageBoxCall& call) {
        if (!waitsForTheDatabase(call.text))
            return;
        ++boxes;
        // The window is still there, and nothing was given up meanwhile.
        shownWhileAsked = shownWhileAsked && m_window->isVisible() && store->heldWriteCount() == 2
                          && waitingOnDisk().size() == 1;
        if (boxes == letGoInBox) {
            holder.release();
            QVERIFY(holder.wait(60000));
            QTRY_COMPARE_WITH_TIMEOUT(store->heldWriteCount(), 0, 20000);
            if (lateChange) {
                // The box has seen them stored (it looks every watchMs; a
                // timer due after its next look fires after that look).
                QTimer looked;
                looked.setSingleShot(true);
                QSignalSpy seen(&looked, &QTimer::timeout);
                looked.start(2 * watchMs);
                QVERIFY(seen.wait(60000));
                // Another program takes the file again, and a change waits.
                heldAgain = std::make_unique<SqliteHolder>(file, 120000);
                QTRY_VERIFY(heldAgain->held());
                store->UpdateBookData(late);
                QCOMPARE(store->heldWriteCount(), 1);
            }
        }
    });
    m_window->show();
    QCOMPARE(m_window->close(), quits);
    QVERIFY(shownWhileAsked);
    QCOMPARE(main()->quitCompleted(), quits);
    QVERIFY(!holder.letGoByItself());
    const QList<MessageBoxCall> calls = script.calls();
    QVERIFY(!calls.isEmpty());
    QCOMPARE(calls.at(0).buttons, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    // Return waits.
    QCOMPARE(calls.at(0).defaultButton, QMessageBox::No);
    QVERIFY2(calls.at(0).text.contains(QStringLiteral("2 changes")), qPrintable(calls.at(0).text));
    QCOMPARE(script.unexpected(), 0);
    if (answers.value(0) == QMessageBox::No && letGoInBox != 1) {
        // After No, one box says that it waits, and for what: Yes gives
        // them up, Cancel goes back; Return answers nothing.  The question
        // is not asked again.
        QVERIFY(calls.size() >= 2);
        QVERIFY2(calls.at(1).text.startsWith(QStringLiteral("Waiting for the bookmark database %1, which another "
                                                             "program holds: 2 changes")
                                                 .arg(file)),
                 qPrintable(calls.at(1).text));
        QCOMPARE(calls.at(1).buttons, QMessageBox::Yes | QMessageBox::Cancel);
        QCOMPARE(calls.at(1).defaultButton, QMessageBox::NoButton);
        int asked = 0;
        for (const MessageBoxCall& call : calls)
            asked += waitsForTheDatabase(call.text) ? 1 : 0;
        QCOMPARE(asked, 2);
    }
    if (!quits) {
        QVERIFY(m_window->isVisible());
        QCOMPARE(store->heldWriteCount(), 2);
        holder.release();
        QVERIFY(holder.wait(60000));
        QTRY_COMPARE_WITH_TIMEOUT(store->heldWriteCount(), 0, 20000);
    } else if (!stored) {
        QCOMPARE(calls.size(), answers.size());
        QVERIFY2(calls.last().text.contains(QStringLiteral("could not be stored (2 in all)")),
                 qPrintable(calls.last().text));
        // Given up, their copy on disk too.
        QCOMPARE(waitingOnDisk(), QStringList());
    } else {
        QCOMPARE(boxes, letGoInBox);
    }
    if (lateChange) {
        // Not given up: it waits on disk for the next start (here, for the
        // holder to let go), and the quit's last box says so.
        QCOMPARE(calls.size(), answers.size());
        QVERIFY2(calls.last().text.contains(
                     QStringLiteral("1 changes of bookmarks and breakpoints still wait: another program holds the "
                                    "bookmark database %1; they are kept and stored at the next start")
                         .arg(file)),
                 qPrintable(calls.last().text));
        QVERIFY2(!calls.last().text.contains(QStringLiteral("could not be stored")), qPrintable(calls.last().text));
        QCOMPARE(store->heldWriteCount(), 1);
        QCOMPARE(waitingOnDisk().size(), 1);
        QVERIFY(!heldAgain->letGoByItself());
        heldAgain->release();
        QVERIFY(heldAgain->wait(60000));
        QTRY_COMPARE_WITH_TIMEOUT(store->heldWriteCount(), 0, 20000);
    }
    QCOMPARE(store->heldWriteCount(), 0);
    QCOMPARE(waitingOnDisk(), QStringList());
    holder.release();
    QVERIFY(holder.wait(60000));
    // What the next start reads.
    SQLiteTool again(file);
    QCOMPARE(again.GetBookMarkData().value("proj").value("qmr/src/main.lua"), stored ? bookmarks : QList<BookMark>());
    QCOMPARE(again.GetBreakPointData().value("proj").value("qmr/src/main.lua"),
             stored ? breakpoints : QList<BookMark>());
    QCOMPARE(again.GetBookMarkData().value("proj").value("qmr/src/late.lua"), lateChange ? late : QList<BookMark>());
    store->DelAllBookMarkData();
    store->DelAllBreakPointData();
    delete m_window;
    m_window = nullptr;
    QTRY_COMPARE(ActionThread::leftRunning(), 0);
}

// Cancel at the quit's question about writes that wait for the bookmark
// database (or in the box that waits), or at the question about a
// document's unsaved changes: the documents the quit had closed open again
// as they were, and the list of open files survives the next quit and the
// start after it.
void tst_MainWindow::cancelAtTheWaitingWritesKeepsTheOpenFiles_data()
{
    QTest::addColumn<bool>("held");  // else the first document is unsaved
    QTest::addColumn<QList<int>>("answers");
    QTest::newRow("Cancel at the question") << true << QList<int>{QMessageBox::Cancel};
    QTest::newRow("No, then Cancel in the box that waits") << true << QList<int>{QMessageBox::No, QMessageBox::Cancel};
    // (Yes: close anyway.)  The documents after it were closed before it
    // was asked.
    QTest::newRow("Cancel at the first document's unsaved changes")
        << false << QList<int>{QMessageBox::Yes, QMessageBox::Cancel};
}

void tst_MainWindow::cancelAtTheWaitingWritesKeepsTheOpenFiles()
{
    QFETCH(bool, held);
    QFETCH(QList<int>, answers);
    // The next tests' windows start without these files.
    const auto forget = qScopeGuard([] { QSettings().remove(QStringLiteral("LASTOPENFILES")); });
    Seams::setInterval(QStringLiteral("SQLiteTool.heldRetry"), 50);
    Seams::setInterval(QStringLiteral("MyMainWindow.heldMarksWatch"), 20);
    const QStringList paths{makeDocument(QStringLiteral("a.lua")), makeDocument(QStringLiteral("b.lua")),
                            makeDocument(QStringLiteral("c.lua"))};
    for (const QString& path : paths)
        QVERIFY(main()->addFileWidget(path));
    main()->codeWidget()->setCurrentIndex(1);
    // As the quit records them: from the last tab to the first, then the
    // current one.
    const QStringList recorded{paths.at(2), paths.at(1), paths.at(0), paths.at(1)};
    SQLiteTool* store = SQLiteTool::GetInstance();
    std::unique_ptr<SqliteHolder> holder;
    if (held) {
        holder = std::make_unique<SqliteHolder>(store->databaseFile());
        QTRY_VERIFY(holder->held());
        QList<BookMark> marks{BookMark(QStringLiteral("proj"), QStringLiteral("qmr/src/main.lua"), 2, "y = 2")};
        store->UpdateBookData(marks);
        QCOMPARE(store->heldWriteCount(), 1);
    } else {
        main()->GetDocFromTabIndex(0)->getScintilla()->setText(QStringLiteral("print(2)\n"));
        QVERIFY(main()->GetDocFromTabIndex(0)->isSave());
    }

    MessageBoxScript script;
    for (int answer : answers)
        script.answer(QMessageBox::StandardButton(answer));
    m_window->show();
    QVERIFY(!m_window->close());
    QCOMPARE(script.calls().size(), answers.size());
    QCOMPARE(script.unexpected(), 0);
    // The program goes on as it was: the documents are back, the current
    // one in front.
    QTRY_COMPARE(main()->codeWidget()->count(), 3);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(main()->GetDocFromTabIndex(i)->getFileName(), paths.at(i));
    QCOMPARE(main()->codeWidget()->currentIndex(), 1);

    if (held) {
        holder->release();
        QVERIFY(holder->wait(60000));
        QTRY_COMPARE_WITH_TIMEOUT(store->heldWriteCount(), 0, 20000);
        store->DelAllBookMarkData();
    } else {
        // Close anyway; its changes go.
        script.answer(QMessageBox::Yes);
        script.answer(QMessageBox::No);
    }
    QVERIFY(m_window->close());
    QCOMPARE(recordedLastOpenFiles(), recorded);

    // The next start opens them again.
    delete m_window;
    m_window = nullptr;
    makeWindow();
    QCOMPARE(main()->lastOpenFiles(), recorded);
    m_window->show();
    QTRY_VERIFY(main()->backupReportHandled());
    QTRY_COMPARE(main()->codeWidget()->count(), 3);
    QCOMPARE(main()->GetDocFromTabIndex(main()->codeWidget()->currentIndex())->getFileName(), paths.at(1));
}

void tst_MainWindow::exitByQuitPath()
{
    m_window->show();
    QTimer::singleShot(0, m_window, &MyTotalWindow::closeWindow);
    QCOMPARE(QApplication::exec(), 0);
    QVERIFY(main()->quitCompleted());
    // The command panel's long-lived task ended with the quit.
    QTRY_VERIFY(!main()->commandPanel()->bookmarkTaskRunning());
    delete m_window;
    m_window = nullptr;
    // Every worker thread ended on request (or ends soon after, when the
    // machine kept it from running within the window's bound).
    QTRY_COMPARE(ActionThread::leftRunning(), 0);
    QVERIFY(!Restart::requested());
}

void tst_MainWindow::exitByRestartPath()
{
    m_window->show();
    QPointer<MyTotalWindow> window(m_window);
    QStringList started;
    bool windowGoneAtStart = false;
    Seams::startDetached = [&](const QString& program, const QStringList& arguments) {
        windowGoneAtStart = window.isNull();
        started << program << arguments;
        return true;
    };
    MessageBoxScript script;
    script.answer(QMessageBox::Yes);
    const int other = main()->languageVersion() == 1 ? 2 : 1;
    QTimer::singleShot(0, main(), [this, other]() { main()->changeLanguageVersion(other); });
    QApplication::exec();
    // The ordinary close: nothing unsaved to ask about, the quit sequence
    // ran, and the new copy waits for the old window to go.
    QCOMPARE(script.calls().size(), 1);
    QVERIFY(!m_window->isVisible());
    QVERIFY(main()->quitCompleted());
    QVERIFY(Restart::requested());
    QVERIFY(started.isEmpty());
    delete m_window;
    m_window = nullptr;
    QVERIFY(Restart::launchIfRequested());
    QTRY_COMPARE(ActionThread::leftRunning(), 0);
    QVERIFY(windowGoneAtStart);
    QCOMPARE(started, QStringList{QCoreApplication::applicationFilePath()});
}

void tst_MainWindow::exitWithBlockedWorker()
{
    // The device-link worker is stuck in a call of its own, which ends only
    // when the test lets it (or after a minute, which is recorded): the
    // quit must be over while the call still holds the thread.
    MenuActionThread* thread = main()->runScriptThread();
    ActionThread::start(thread, main()->runScriptAction());
    ThreadHold hold(main()->runScriptAction());
    QTRY_VERIFY(hold.entered());
    m_window->show();
    QTimer::singleShot(0, m_window, &MyTotalWindow::closeWindow);
    QApplication::exec();
    delete m_window;
    m_window = nullptr;
    QVERIFY(hold.holding());
    QVERIFY(!hold.endedByItself());
    // The thread was left running instead of being destroyed while it runs;
    // it ends once its call returns.
    QVERIFY(thread->isRunning());
    hold.release();
    QVERIFY(thread->wait(30000));
}

// ---------------------------------------------------------------------------
// The frameless window

void tst_MainWindow::edgeTest_data()
{
    QTest::addColumn<QPoint>("pos");
    QTest::addColumn<int>("direction");
    QTest::addColumn<int>("cursor");
    m_window = nullptr;
    const int w = 1000, h = 700;
    QTest::newRow("top-left corner") << QPoint(3, 3) << 9 << int(Qt::SizeFDiagCursor);
    QTest::newRow("top edge") << QPoint(20, 2) << 1 << int(Qt::SizeVerCursor);
    QTest::newRow("right edge") << QPoint(w - 1, 20) << 2 << int(Qt::SizeHorCursor);
    QTest::newRow("bottom-left corner") << QPoint(11, h - 12) << 12 << int(Qt::SizeBDiagCursor);
    QTest::newRow("top-right corner") << QPoint(w - 12, 11) << 3 << int(Qt::SizeBDiagCursor);
    QTest::newRow("bottom-right corner") << QPoint(w - 1, h - 1) << 6 << int(Qt::SizeFDiagCursor);
    QTest::newRow("bottom edge") << QPoint(500, h - 6) << 4 << int(Qt::SizeVerCursor);
    QTest::newRow("left edge") << QPoint(5, 300) << 8 << int(Qt::SizeHorCursor);
    QTest::newRow("interior") << QPoint(500, 300) << 0 << int(Qt::ArrowCursor);
}

void tst_MainWindow::edgeTest()
{
    QFETCH(QPoint, pos);
    QFETCH(int, direction);
    QFETCH(int, cursor);
    m_window->setMinimumSize(100, 100);
    m_window->resize(1000, 700);
    QCOMPARE(int(m_window->PointValid(pos.x(), pos.y())), direction);
    m_window->SetCursorStyle(MyTotalWindow::enum_Direction(direction));
    QCOMPARE(int(m_window->cursor().shape()), cursor);
}

void tst_MainWindow::resizeFromLeftEdge()
{
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    m_window->setGeometry(100, 100, 1300, 800);
    QWindow* handle = m_window->windowHandle();
    QVERIFY(handle);
    const QPoint edge(2, 400);
    // The pointer comes over the left edge without a button (the direction
    // is taken there), is pressed, dragged inwards and let go where it was
    // dragged to (the window's own coordinates change under it): the events
    // go the way the platform delivers them.
    auto drag = [&](int dx) {
        QTest::mouseMove(handle, edge);
        QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, edge);
        const QPoint target = handle->mapToGlobal(edge + QPoint(dx, 0));
        QTest::mouseMove(handle, edge + QPoint(dx, 0));
        QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, handle->mapFromGlobal(target));
    };
    const QRect before = m_window->geometry();
    QCOMPARE(m_window->cursor().shape(), Qt::ArrowCursor);
    drag(50);
    QCOMPARE(m_window->geometry().width(), before.width() - 50);
    QCOMPARE(m_window->geometry().left(), before.left() + 50);
    QCOMPARE(m_window->geometry().right(), before.right());
    QCOMPARE(m_window->cursor().shape(), Qt::SizeHorCursor);

    // A drag that would go below the minimum width is dropped.
    const QRect narrow = m_window->geometry();
    drag(narrow.width());
    QCOMPARE(m_window->geometry(), narrow);
    QVERIFY(m_window->minimumSize().width() > 0);
    QVERIFY2(m_window->minimumSize().height() < 650, qPrintable(QString::number(m_window->minimumSize().height())));

    // Moving with no button held resizes nothing.
    QTest::mouseMove(handle, edge + QPoint(30, 0));
    QCOMPARE(m_window->geometry(), narrow);
}

void tst_MainWindow::maximiseTwiceRestores()
{
    m_window->show();
    m_window->setGeometry(120, 90, 1100, 700);
    const QRect before = m_window->geometry();
    m_window->maxWindow();
    QVERIFY(m_window->isMaximised());
    QCOMPARE(m_window->geometry(), QGuiApplication::primaryScreen()->availableGeometry().adjusted(-5, -5, 5, 5));
    QVERIFY(m_window->titleBar()->m_buttonMax->styleSheet().contains(QLatin1String("max_window_restore_icon")));
    m_window->maxWindow();
    QVERIFY(!m_window->isMaximised());
    QCOMPARE(m_window->geometry(), before);

    // A window that already fills the screen restores to the default size,
    // centred.
    const QRect full = QGuiApplication::primaryScreen()->availableGeometry().adjusted(-5, -5, 5, 5);
    m_window->setGeometry(full);
    m_window->maxWindow();
    QVERIFY(!m_window->isMaximised());
    QCOMPARE(m_window->geometry().center(), full.center());
    QCOMPARE(m_window->geometry().width(), (MyTotalWindow::sDefaultWidth / 2) * 2 + 1);
}

// The link messages as the window brings them about: the phone's name
// marks the link (once per connection, never a box), a loss says "connect
// failed", a drop the user asked for says nothing.
void tst_MainWindow::toolBarLinkMessages()
{
    MyToolBar* bar = m_window->toolBar();
    MessageBoxScript script;
    QCOMPARE(bar->m_buttonAddDevice->text(), QStringLiteral("add device ip"));

    main()->setDeviceName(QStringLiteral("Desk"), QStringLiteral("2.1.0"));
    QCOMPARE(script.calls().size(), 0);
    QCOMPARE(bar->m_buttonAddDevice->text(), QStringLiteral("disconnect device!"));
    QVERIFY(bar->m_buttonAddDevice->property("ISCONNECT").toBool());

    // The link is lost: told once.
    script.answer(QMessageBox::Ok);
    main()->isConnected(false);
    main()->isConnected(false);
    QCOMPARE(script.calls().size(), 1);
    QCOMPARE(script.calls().at(0).text, QStringLiteral("connect failed"));
    QCOMPARE(bar->m_buttonAddDevice->text(), QStringLiteral("add device!"));
    QVERIFY(!bar->m_buttonAddDevice->property("ISCONNECT").toBool());

    // Connected again, then dropped by the user with the device-link button.
    main()->setDeviceName(QStringLiteral("Desk"), QStringLiteral("2.1.0"));
    QVERIFY(bar->m_buttonAddDevice->property("ISCONNECT").toBool());
    main()->addDeviceIp();
    QVERIFY(!bar->m_buttonAddDevice->property("ISCONNECT").toBool());
    QVERIFY(!main()->isLinked());
    QCOMPARE(script.calls().size(), 1);

    // The next connection's loss is told again.
    main()->setDeviceName(QStringLiteral("Desk"), QStringLiteral("2.1.0"));
    script.answer(QMessageBox::Ok);
    main()->isConnected(false);
    QCOMPARE(script.calls().size(), 2);
    QCOMPARE(script.calls().at(1).text, QStringLiteral("connect failed"));
    QCOMPARE(script.unexpected(), 0);

    // Further reports of the same loss, arriving while its box is still
    // open (the link's thread ends meanwhile), show nothing; the window has
    // let go of the link before the box showed.
    script.clear();
    script.answer(QMessageBox::Ok);
    script.answer(QMessageBox::Ok);
    main()->setDeviceName(QStringLiteral("Desk"), QStringLiteral("2.1.0"));
    main()->setDeviceName(QStringLiteral("Desk"), QStringLiteral("2.1.0"));  // "connect success"
    bool linkedWhileOpen = true;
    bool reported = false;
    script.whileOpen([&](const MessageBoxCall& call) {
        if (call.text != QLatin1String("connect failed") || reported)
            return;
        reported = true;
        linkedWhileOpen = main()->isLinked();
        main()->isConnected(false);
        bar->isConnected(false);
    });
    main()->isConnected(false);
    QCOMPARE(script.calls().size(), 2);
    QCOMPARE(script.calls().at(0).text, QStringLiteral("connect success"));
    QCOMPARE(script.calls().at(1).text, QStringLiteral("connect failed"));
    QCOMPARE(script.deepest(), 1);
    QVERIFY(!linkedWhileOpen);

    // A loss reported while the old-app tip of a new link is open leaves
    // the window without a link once the tip is closed.
    script.clear();
    script.answer(QMessageBox::Ok);
    script.whileOpen([&](const MessageBoxCall& call) {
        if (call.text.startsWith(QLatin1String("app version")))
            main()->isConnected(false);
    });
    main()->setDeviceName(QStringLiteral("Desk"), QStringLiteral("android:2.0.9"));
    script.whileOpen(nullptr);
    QCOMPARE(script.calls().size(), 1);
    QVERIFY(!main()->isLinked());
    QVERIFY(!bar->m_buttonAddDevice->property("ISCONNECT").toBool());
    QCOMPARE(bar->m_buttonAddDevice->text(), QStringLiteral("add device!"));
    QVERIFY(m_window->titleBar()->m_actionConnectDevice->isEnabled());
    QCOMPARE(script.unexpected(), 0);

    bar->SetWaitForRunScript();
    QVERIFY(bar->waitLabel()->isVisibleTo(bar));
    QCOMPARE(bar->waitLabel()->pos(), QPoint(26, 12));
    bar->SetWaitForDebug();
    QCOMPARE(bar->waitLabel()->pos(), QPoint(bar->m_buttonDebug->x() + 25, 12));
    bar->HideWaitMovie();
    QVERIFY(!bar->waitLabel()->isVisibleTo(bar));
}

void tst_MainWindow::linkAndJobStates()
{
    MyWindowTitle* t = m_window->titleBar();
    MyToolBar* b = m_window->toolBar();
    QSettings().setValue(QStringLiteral("DEFAULT/FontName"), QStringLiteral("kept"));

    // The phone has said who it is: the link is up, its address is stored.
    main()->setDeviceName(QStringLiteral("Desk phone"), QStringLiteral("3.0.0"));
    QVERIFY(main()->isLinked());
    QVERIFY(!t->m_actionConnectDevice->isEnabled());
    QVERIFY(t->m_actionDisconnectDevice->isEnabled());
    QCOMPARE(b->m_labelDevice->text(), QStringLiteral("Desk phone"));
    QVERIFY(b->m_buttonAddDevice->property("ISCONNECT").toBool());
    QCOMPARE(QSettings().value(QStringLiteral("TOTAL/CONNECTIPADDRESS")).toString(), main()->deviceAddress());
    QCOMPARE(QSettings().value(QStringLiteral("DEFAULT/FontName")).toString(), QStringLiteral("kept"));

    // A run starts, is under way, and stops.  While its package is on its
    // way nothing else starts; the run can be stopped.
    main()->startAction(ActionType::RunScript, QString());
    for (QPushButton* button : {b->m_buttonDebug, b->m_buttonPreviewUi})
        QVERIFY(!button->isEnabled());
    QCOMPARE(b->m_buttonRun->text(), QStringLiteral("stop"));
    QVERIFY(b->m_buttonRun->isEnabled());
    QVERIFY(!t->m_actionRun->isEnabled());
    QVERIFY(t->m_actionStop->isEnabled());
    QVERIFY(b->waitLabel()->isVisibleTo(b));
    main()->finishAction(ActionType::RunScript, QStringLiteral("success"));
    QCOMPARE(b->m_buttonRun->text(), QStringLiteral("stop"));
    QCOMPARE(b->m_buttonRun->toolTip(), QStringLiteral("stop(Shift+F5)"));
    QVERIFY(b->m_buttonRun->isEnabled());
    QVERIFY(t->m_actionStop->isEnabled());
    QVERIFY(!t->m_actionRun->isEnabled());
    QVERIFY(!b->waitLabel()->isVisibleTo(b));
    main()->acceptSignal(1);
    QCOMPARE(b->m_buttonRun->text(), QStringLiteral("run"));
    QCOMPARE(b->m_buttonRun->toolTip(), QStringLiteral("run(F5)"));
    QVERIFY(t->m_actionRun->isEnabled());
    QVERIFY(!t->m_actionStop->isEnabled());

    // The link drops.
    MessageBoxScript script;
    script.answer(QMessageBox::Ok);  // "connect failed": the link had been announced
    main()->isConnected(false);
    QVERIFY(!main()->isLinked());
    QVERIFY(t->m_actionConnectDevice->isEnabled());
    QVERIFY(!t->m_actionDisconnectDevice->isEnabled());
    QVERIFY(!b->m_buttonAddDevice->property("ISCONNECT").toBool());
    QVERIFY(b->m_labelDevice->isHidden());
    QCOMPARE(script.calls().size(), 1);
}

void tst_MainWindow::titleBarDrag_data()
{
    QTest::addColumn<QPoint>("press");
    QTest::addColumn<int>("button");
    QTest::addColumn<bool>("moves");
    QTest::newRow("4 px from the left edge") << QPoint(4, 20) << int(Qt::LeftButton) << true;
    QTest::newRow("3 px from the left edge") << QPoint(3, 20) << int(Qt::LeftButton) << false;
    QTest::newRow("3 px below the top") << QPoint(600, 3) << int(Qt::LeftButton) << false;
    QTest::newRow("right button") << QPoint(600, 20) << int(Qt::RightButton) << false;
}

void tst_MainWindow::titleBarDrag()
{
    QFETCH(QPoint, press);
    QFETCH(int, button);
    QFETCH(bool, moves);
    m_window->show();
    m_window->move(100, 100);
    MyWindowTitle* title = m_window->titleBar();
    const QPoint start = m_window->pos();
    auto send = [title](QEvent::Type type, const QPoint& local, Qt::MouseButton b, Qt::MouseButtons held) {
        QMouseEvent e(type, local, title->mapToGlobal(local), b, held, Qt::NoModifier);
        QApplication::sendEvent(title, &e);
    };
    const auto b = Qt::MouseButton(button);
    send(QEvent::MouseButtonPress, press, b, b);
    send(QEvent::MouseMove, press + QPoint(30, 20), Qt::NoButton, b);
    QCOMPARE(m_window->pos(), moves ? start + QPoint(30, 20) : start);
    send(QEvent::MouseButtonRelease, press + QPoint(30, 20), b, Qt::NoButton);
}

void tst_MainWindow::startDoesNotWaitForTheUpdateCheck()
{
    delete m_window;
    m_window = nullptr;
    // A server that takes the request and answers nothing until the test
    // lets it go.  The check gives up only after a minute: a start that
    // waited for it would find it over.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    QList<QTcpSocket*> held;
    connect(&silent, &QTcpServer::newConnection, this, [&]() { held << silent.nextPendingConnection(); });
    Seams::setInterval(QStringLiteral("webExchangeTimeout"), 60000);
    QSettings().setValue(QStringLiteral("WEB/ServiceBase"), QStringLiteral("http://127.0.0.1:%1").arg(silent.serverPort()));
    m_window = new MyTotalWindow(new QTranslator, nullptr);
    auto* check = main()->findChild<CheckUpdateVersion*>();
    QVERIFY(check);
    QVERIFY(check->isChecking());
    QVERIFY(!check->isVisible());

    // The window is shown and serves its events while the server holds the
    // answer back.
    m_window->show();
    QTRY_VERIFY(!held.isEmpty());
    bool served = false;
    QTimer::singleShot(0, m_window, [&served] { served = true; });
    QTRY_VERIFY(served);
    QVERIFY(m_window->isVisible());
    QVERIFY(check->isChecking());
    const QString pane = main()->outputPane()->getScintilla()->text();
    QVERIFY(!pane.contains(QStringLiteral("checking version failed")));

    // The server goes away without an answer (a request tried again finds
    // nobody): the check fails quietly.
    silent.close();
    for (QTcpSocket* socket : held)
        socket->abort();
    QTRY_VERIFY_WITH_TIMEOUT(!check->isChecking(), 20000);
    QVERIFY(main()->outputPane()->getScintilla()->text().contains(QStringLiteral("checking version failed")));
    QVERIFY(!check->isVisible());
    QSettings().setValue(QStringLiteral("WEB/ServiceBase"), QStringLiteral("http://127.0.0.1:9"));
}

void tst_MainWindow::windowFitsTheScreen()
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QSize size = m_window->size();
    // 0.8 of a smaller screen, but never below what the layout needs.
    const QSize minimum = m_window->minimumSize().expandedTo(m_window->minimumSizeHint());
    if (MyTotalWindow::sDefaultWidth > area.width())
        QCOMPARE(size.width(), qMax(int(0.8 * area.width()), minimum.width()));
    if (MyTotalWindow::sDefaultHeight > area.height())
        QCOMPARE(size.height(), qMax(int(0.8 * area.height()), minimum.height()));
    QCOMPARE(m_window->geometry().center(), area.center());
}

// The bar's buttons keep their whole text in the window's smallest width,
// also with their longest texts and a phone that gives a very long name:
// the name gives way, cut with "…", the whole of it in its tool tip.
void tst_MainWindow::toolBarKeepsItsWords()
{
    MyToolBar* bar = m_window->toolBar();
    m_window->show();
    const QString name = QString("Phone ").repeated(60).trimmed();
    main()->setDeviceName(name, QStringLiteral("3.0.0"));
    bar->m_buttonDebug->setText(QObject::tr("stop debug"));
    bar->m_buttonRun->setText(QObject::tr("stop"));
    const int least = m_window->minimumSize().expandedTo(m_window->minimumSizeHint()).width();
    m_window->resize(least, m_window->height());
    QTRY_COMPARE(m_window->width(), least);
    QTRY_VERIFY(bar->m_labelDevice->isVisible());
    for (QPushButton* button : bar->allButtons()) {
        QTRY_VERIFY2(button->width() >= button->sizeHint().width(),
                     qPrintable(QString("%1: %2 of %3").arg(button->text()).arg(button->width()).arg(button->sizeHint().width())));
    }
    QVERIFY(bar->m_buttonAddDevice->geometry().right() <= bar->contentsRect().right());
    QVERIFY(bar->m_labelDevice->width() < bar->m_labelDevice->sizeHint().width());
    QCOMPARE(bar->m_labelDevice->text(), name);
    QCOMPARE(bar->m_labelDevice->toolTip(), name);
    MessageBoxScript script;
    script.answer(QMessageBox::Ok);
    main()->isConnected(false);
    QCOMPARE(bar->m_labelDevice->toolTip(), QString());
    bar->m_buttonDebug->setText(QObject::tr("debug"));
    bar->m_buttonRun->setText(QObject::tr("run"));
}

void tst_MainWindow::resizeKeepsTheSidePanels()
{
    m_window->show();
    auto* mainSplit = main()->findChild<QSplitter*>(QStringLiteral("_main_split"));
    QVERIFY(mainSplit);
    auto* horizSplit = mainSplit->findChild<QSplitter*>(QStringLiteral("_horiz_split"));
    QVERIFY(horizSplit);
    const int around = m_window->width() - mainSplit->width();
    m_window->resize(1300, 760);
    // The panels are laid out for the new size once the splitter spans it.
    QTRY_COMPARE(m_window->size(), QSize(1300, 760));
    QTRY_COMPARE(mainSplit->width(), 1300 - around);
    QList<int> sizes = mainSplit->sizes();
    QCOMPARE(sizes.value(0), 0);  // the project tree is closed at start
    QVERIFY2(qAbs(sizes.value(1) - 200) <= 2, qPrintable(QString::number(sizes.value(1))));
    QVERIFY(sizes.value(2) > 500);
    // The side panel has a quarter of the window, on a large screen too.
    const QList<int> horiz = horizSplit->sizes();
    QVERIFY2(qAbs(horiz.value(1) - main()->width() / 4) <= 2,
             qPrintable(QString("%1 of %2").arg(horiz.value(1)).arg(main()->width())));
    m_window->resize(1900, 1000);
    QTRY_COMPARE(m_window->size(), QSize(1900, 1000));
    QTRY_VERIFY2(qAbs(horizSplit->sizes().value(1) - main()->width() / 4) <= 2,
                 qPrintable(QString("%1 of %2").arg(horizSplit->sizes().value(1)).arg(main()->width())));
}

void tst_MainWindow::sidePanelLabelsStayReadable_data()
{
    QTest::addColumn<QSize>("size");  // invalid: the least the window can be made
    QTest::addColumn<QString>("pane");  // the output pane's height: least, half the window, most
    QTest::addColumn<bool>("collapsed");
    QTest::addColumn<QString>("translation");  // empty: the source texts
    QTest::addColumn<bool>("allShow");  // every button must show without scrolling
    QTest::newRow("least window") << QSize() << "least" << false << "" << false;
    QTest::newRow("least window, pane at half") << QSize() << "half" << false << "" << false;
    QTest::newRow("least window, collapsed, pane at most") << QSize() << "most" << true << "" << false;
    for (const char* translation : {"tavrin_en.qm", "tavrin_cn.qm"}) {
        QTest::addRow("first start on 1280 x 720, %s", translation)
            << QSize(1024, 576) << "least" << false << translation << true;
        QTest::addRow("first start on 1280 x 720, pane at half, %s", translation)
            << QSize(1024, 576) << "half" << false << translation << true;
        QTest::addRow("first start on 1280 x 720, collapsed, pane at half, %s", translation)
            << QSize(1024, 576) << "half" << true << translation << true;
    }
    QTest::newRow("1280 x 720, pane at most") << QSize(1280, 720) << "most" << false << "" << false;
    QTest::newRow("1280 x 720, pane at least") << QSize(1280, 720) << "least" << false << "" << true;
    QTest::newRow("1600 x 900, pane at half") << QSize(1600, 900) << "half" << false << "" << true;
    QTest::newRow("default size") << QSize(1494, 786) << "least" << false << "" << true;
}

// The side panel's six buttons give way only so far that their labels
// (pictures that shrink with them) stay readable; where the panel is too low
// for six readable labels, the buttons show their glyphs alone (each named
// by its tool tip), so that every page's button stays in sight at the sizes a
// window takes on a small screen (the call-stack page the debugger opens
// among them).  Only where not even the glyphs fit does the column scroll,
// to each of them.
void tst_MainWindow::sidePanelLabelsStayReadable()
{
    QFETCH(QSize, size);
    QFETCH(QString, pane);
    QFETCH(bool, collapsed);
    QFETCH(QString, translation);
    QFETCH(bool, allShow);
    useLanguage(translation);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    auto* panel = m_window->findChild<MyCommand*>(QStringLiteral("_command_tab_widget"));
    auto* vertSplit = m_window->findChild<QSplitter*>(QStringLiteral("_vert_split"));
    QVERIFY(panel && vertSplit);
    if (!size.isValid()) {
        size = m_window->minimumSizeHint().expandedTo(m_window->minimumSize());
        QVERIFY2(size.height() <= 600, qPrintable(QString::number(size.height())));
    }
    m_window->resize(size);
    QTRY_COMPARE(m_window->size(), size);
    if (collapsed)
        panel->setCurrentWidget(0);
    const int total = vertSplit->sizes().value(0) + vertSplit->sizes().value(1);
    const int below = pane == "least" ? 0 : pane == "half" ? size.height() / 2 : total;
    // As far as the splitter lets it go.
    vertSplit->setSizes({total - below, below});

    const QSize art = QImage(QStringLiteral(":/images/images/command_select_icon.png")).size();
    const QSize whole(qRound(art.width() / 5.0) * 4, qRound(art.height() / 5.0) * 4);
    const QSize least(qRound(art.width() * 0.7), qRound(art.height() * 0.7));
    const QSize glyphArt = QImage(QStringLiteral(":/images/images/command_glyph_icon.png")).size();
    const QSize glyph(qRound(glyphArt.width() / 5.0) * 4, qRound(glyphArt.height() / 5.0) * 4);
    QScrollArea* column = nullptr;
    for (QWidget* w = panel->pageButton(1)->parentWidget(); w && !column; w = w->parentWidget())
        column = qobject_cast<QScrollArea*>(w);
    QVERIFY(column);
    const auto room = [column] { return column->height() - 2 * column->frameWidth(); };
    const bool labelled = room() >= 6 * least.height();
    const bool shown = room() >= 6 * glyph.height();
    QVERIFY2(shown || !allShow, qPrintable(QString("a column of %1").arg(room())));
    if (shown)
        QTRY_COMPARE(column->verticalScrollBar()->maximum(), 0);
    const QString english = translation.contains(QLatin1String("_cn")) ? QString() : QStringLiteral("_en");
    for (int page = 1; page <= 6; ++page) {
        QPushButton* button = panel->pageButton(page);
        QTRY_VERIFY2(labelled ? button->height() >= least.height() && button->height() <= whole.height()
                                    && button->size() == panel->pageButton(1)->size()
                              : button->size() == glyph,
                     qPrintable(QString("button %1: %2 x %3").arg(page).arg(button->width()).arg(button->height())));
        // The picture fits the size: a label only where it is readable.
        QVERIFY2(button->styleSheet().contains(labelled ? QString("_icon" + english) : QString("_glyph_")),
                 qPrintable(button->styleSheet()));
        QVERIFY(!button->toolTip().isEmpty());
        if (shown) {
            // In sight as the column stands, none scrolled away.
            const QRect place(button->mapTo(column->viewport(), QPoint(0, 0)), button->size());
            QVERIFY2(column->viewport()->rect().contains(place),
                     qPrintable(QString("button %1 at %2,%3 in a column of %4 x %5")
                                    .arg(page)
                                    .arg(place.x())
                                    .arg(place.y())
                                    .arg(column->viewport()->width())
                                    .arg(column->viewport()->height())));
            continue;
        }
        const auto place = [&] {
            column->ensureWidgetVisible(button, 0, 0);
            return QRect(button->mapTo(column->viewport(), QPoint(0, 0)), button->size());
        };
        QTRY_VERIFY2(column->viewport()->rect().contains(place()),
                     qPrintable(QString("button %1 at %2,%3 in a column of %4 x %5")
                                    .arg(page)
                                    .arg(place().x())
                                    .arg(place().y())
                                    .arg(column->viewport()->width())
                                    .arg(column->viewport()->height())));
    }
    // The column lies whole inside the panel.
    const auto columnPlace = [&] { return QRect(column->mapTo(panel, QPoint(0, 0)), column->size()); };
    QTRY_VERIFY2(panel->rect().contains(columnPlace()),
                 qPrintable(QString("column at %1,%2 in a panel of %3 x %4")
                                .arg(columnPlace().x())
                                .arg(columnPlace().y())
                                .arg(panel->width())
                                .arg(panel->height())));
    if (collapsed)
        QCOMPARE(panel->width(), panel->stripWidth());
    // A page that opens brings its button into sight where the column
    // scrolls (the call stack of a debugging session).
    column->verticalScrollBar()->setValue(0);
    panel->showCallstackWidget();
    QPushButton* stack = panel->pageButton(6);
    QTRY_VERIFY(column->viewport()->rect().contains(QRect(stack->mapTo(column->viewport(), QPoint(0, 0)), stack->size())));
}

void tst_MainWindow::projectTreeNamesStayWhole_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("translation");
    for (const char* translation : {"tavrin_en.qm", "tavrin_cn.qm"}) {
        QTest::addRow("first start on 1280 x 720, %s", translation) << QSize(1024, 576) << translation;
        QTest::addRow("first start on 1920 x 1080, %s", translation) << QSize(1536, 864) << translation;
    }
}

// The project tree keeps its width on a small screen, and every name in it,
// however deep in folders, is shown whole: the pane scrolls sideways to it
// rather than cutting it down to its icon.  The first levels show without
// scrolling.
void tst_MainWindow::projectTreeNamesStayWhole()
{
    QFETCH(QSize, size);
    QFETCH(QString, translation);
    useLanguage(translation);
    const QString folder = makeProject(QStringLiteral("Deep"));
    writeFile(folder + QStringLiteral("/qmr/src/main.lua"), "print(1)\n");
    writeFile(folder + QStringLiteral("/qmr/src/scenes/battle/rewards/daily/collect_daily_rewards.lua"), "x = 1\n");
    writeFile(folder + QStringLiteral("/qmr/src/scenes/battle/rewards/claim_every_reward_of_the_week.lua"), "y = 2\n");
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    m_window->resize(size);
    QTRY_COMPARE(m_window->size(), size);
    selectProject(QStringLiteral("Deep"));
    auto* list = m_window->findChild<QAbstractItemView*>(QStringLiteral("_project_list_view"));
    main()->selectMyProject(list->currentIndex());
    auto* tree = m_window->findChild<QTreeView*>(QStringLiteral("_project_view"));
    auto* pane = m_window->findChild<QWidget*>(QStringLiteral("_project_widget"));
    QVERIFY(tree && pane);
    QTRY_VERIFY(tree->isVisible());
    tree->expandAll();
    QTRY_VERIFY2(pane->width() >= 195, qPrintable(QString::number(pane->width())));

    QList<QModelIndex> rows;
    for (int i = 0; i < tree->model()->rowCount(); ++i)
        rows << tree->model()->index(i, 0);
    int deepest = 0;
    for (int i = 0; i < rows.size(); ++i) {
        for (int c = 0; c < tree->model()->rowCount(rows.at(i)); ++c)
            rows << tree->model()->index(c, 0, rows.at(i));
    }
    QVERIFY(rows.size() >= 12);
    for (const QModelIndex& row : qAsConst(rows)) {
        int depth = 0;
        for (QModelIndex up = row.parent(); up.isValid(); up = up.parent())
            ++depth;
        deepest = qMax(deepest, depth);
        const QString name = row.data().toString();
        // The name's cell holds the icon and the whole name, as the style
        // measures them.
        QStyleOptionViewItem option;
        option.initFrom(tree);
        option.font = row.data(Qt::FontRole).isValid() ? row.data(Qt::FontRole).value<QFont>() : tree->font();
        option.fontMetrics = QFontMetrics(option.font);
        option.text = name;
        option.features = QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::HasDecoration;
        option.icon = row.data(Qt::DecorationRole).value<QIcon>();
        option.decorationSize = option.icon.actualSize(QSize(16, 16));
        const int needed = tree->style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), tree).width();
        const auto cell = [&] { return tree->visualRect(row); };
        QTRY_VERIFY2(cell().width() >= needed, qPrintable(QString("%1 (depth %2): a cell of %3 for %4")
                                                                .arg(name)
                                                                .arg(depth)
                                                                .arg(cell().width())
                                                                .arg(needed)));
        // Within reach of the sideways scrolling.
        QVERIFY(cell().right() - tree->horizontalScrollBar()->minimum()
                <= tree->viewport()->width() + tree->horizontalScrollBar()->maximum());
        if (depth <= 2 && tree->horizontalScrollBar()->value() == 0)
            QVERIFY2(tree->viewport()->rect().contains(
                         QRect(cell().topLeft(), QSize(needed, cell().height()))),
                     qPrintable(QString("%1 at %2,%3 needs %4 in a view of %5 x %6")
                                    .arg(name)
                                    .arg(cell().x())
                                    .arg(cell().y())
                                    .arg(needed)
                                    .arg(tree->viewport()->width())
                                    .arg(tree->viewport()->height())));
    }
    QCOMPARE(deepest, 6);
}

// The window is translucent: beside the editor's tabs nothing but the
// editor area's own ground may show, never the black behind the window.
void tst_MainWindow::editorAreaPaintsItsGround()
{
    QVERIFY(main()->addFileWidget(makeDocument("a.lua")));
    m_window->resize(1300, 760);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    QWidget* tabs = main()->codeWidget();
    const QImage picture = m_window->grab().toImage();
    const QRect rect(tabs->mapTo(m_window, QPoint(0, 0)), tabs->size());
    int holes = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            holes += qAlpha(picture.pixel(x, y)) < 255;
    QVERIFY2(holes == 0, qPrintable(QString("%1 pixels unpainted").arg(holes)));
}

// Under the program's style sheet each editor tab's close button stands out
// from its tab (the style's own is dark on the dark tab), for the current
// tab and the others.
void tst_MainWindow::tabCloseButtonShows()
{
    ProgramStyle style;
    QVERIFY(style.applied());
    QVERIFY(main()->addFileWidget(makeDocument("a.lua")));
    QVERIFY(main()->addFileWidget(makeDocument("b.lua")));
    m_window->resize(1300, 760);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    QTabBar* bar = main()->codeWidget()->tabBar();
    const QImage shot = m_window->grab().toImage();
    for (int tab = 0; tab < bar->count(); ++tab) {
        QWidget* close = bar->tabButton(tab, QTabBar::RightSide);
        QVERIFY(close && close->isVisible());
        const QRect tabRect(bar->mapTo(m_window, bar->tabRect(tab).topLeft()), bar->tabRect(tab).size());
        const int ground = QColor(shot.pixel(tabRect.left() + 1, tabRect.center().y())).lightness();
        const QRect button(close->mapTo(m_window, QPoint(0, 0)), close->size());
        int light = 0;
        for (int y = button.top(); y <= button.bottom(); ++y)
            for (int x = button.left(); x <= button.right(); ++x)
                light += QColor(shot.pixel(x, y)).lightness() > ground + 60;
        QVERIFY2(light >= 6, qPrintable(QString("tab %1: %2 pixels light on the tab's ground").arg(tab).arg(light)));
    }
}

// ---------------------------------------------------------------------------
// Output pane: the jump from a Lua error line

void tst_MainWindow::outputComesToTheFront_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<bool>("front");
    QTest::newRow("a check's result") << "check" << true;
    QTest::newRow("a format's error") << "format" << true;
    QTest::newRow("a run's step") << "run" << true;
    QTest::newRow("a debug session's step") << "debug" << true;
    QTest::newRow("the phone script's log lines") << "log" << false;
}

// After a find in project the results are in front; a line the program
// writes for what the user did next does not land behind them, unseen.
void tst_MainWindow::outputComesToTheFront()
{
    QFETCH(QString, what);
    QFETCH(bool, front);
    QVERIFY(main()->addFileWidget(makeDocument("broken.json", "{\"a\":\n")));
    auto* tabs = m_window->findChild<QTabWidget*>(QStringLiteral("_debug_dock_widget"));
    QVERIFY(tabs);
    QWidget* output = main()->outputPane()->getScintilla();
    QWidget* results = main()->searchPane()->getScintilla();
    main()->OnFinishSearch({QStringLiteral("/w/a.lua:1: x\r\n")}, true);
    QCOMPARE(tabs->currentWidget(), results);
    const QString before = main()->outputPane()->getScintilla()->text();
    if (what == QLatin1String("check"))
        main()->checkCode();
    else if (what == QLatin1String("format"))
        main()->sortCode();
    else if (what == QLatin1String("run"))
        main()->doingAction(ActionType::RunScript, QStringLiteral("Be being packaged script, please later"));
    else if (what == QLatin1String("debug"))
        main()->doingAction(ActionType::Debug, QStringLiteral("Be being packaged script, please later"));
    else
        main()->outputPane()->inputStrings({QStringLiteral("[10:00:00] hello\n")});
    QTRY_VERIFY(main()->outputPane()->getScintilla()->text() != before);
    QCOMPARE(tabs->currentWidget(), front ? output : results);
}

void tst_MainWindow::errorLineOpensFile_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("opens");
    QTest::addColumn<QString>("gesture");  // "" calls the slot
    const QString named = "[12:00:00] [string \"demo->util/math.lua\"]:12: bad argument";
    QTest::newRow("file of the named project") << named << true << "";
    QTest::newRow("file that does not exist") << "[string \"demo->nothing.lua\"]:2: x" << false << "";
    QTest::newRow("path out of the script folder") << "[string \"demo->../../outside.lua\"]:2: x" << false << "";
    QTest::newRow("project out of the work folder") << "[string \"../elsewhere->main.lua\"]:2: x" << false << "";
    // The platform's activation: a double click, or Return or Enter on the
    // row; the file opened takes the keyboard.
    QTest::newRow("a double click") << named << true << "double click";
    QTest::newRow("Return") << named << true << "Return";
    QTest::newRow("Enter") << named << true << "Enter";
    QTest::newRow("Return on a line that names no file") << "[12:00:00] hello" << false << "Return";
}

// The row of the pane the caret is on, activated as the user does it.
static void activateRow(QsciScintilla* editor, int row, const QString& gesture)
{
    editor->setCursorPosition(row, 3);
    if (gesture == QLatin1String("double click")) {
        const long at = editor->positionFromLineIndex(row, 3);
        const QPoint point(int(editor->SendScintilla(QsciScintilla::SCI_POINTXFROMPOSITION, 0UL, at)),
                           int(editor->SendScintilla(QsciScintilla::SCI_POINTYFROMPOSITION, 0UL, at)) + 2);
        QTest::mouseClick(editor->viewport(), Qt::LeftButton, Qt::NoModifier, point);
        QTest::mouseDClick(editor->viewport(), Qt::LeftButton, Qt::NoModifier, point);
    } else if (gesture == QLatin1String("Return")) {
        QTest::keyClick(editor, Qt::Key_Return);
    } else if (gesture == QLatin1String("Enter")) {
        QTest::keyClick(editor, Qt::Key_Enter, Qt::KeypadModifier);
    }
}

void tst_MainWindow::errorLineOpensFile()
{
    QFETCH(QString, line);
    QFETCH(bool, opens);
    QFETCH(QString, gesture);
    if (!gesture.isEmpty()) {
        m_window->show();
        QVERIFY(QTest::qWaitForWindowActive(m_window));
    }
    const QString work = main()->workPath();
    const QString target = work + QStringLiteral("/demo/qmr/src/util/math.lua");
    QString text;
    for (int i = 1; i <= 20; ++i)
        text += QStringLiteral("local x%1 = %1\n").arg(i);
    writeFile(target, text.toUtf8());
    writeFile(work + QStringLiteral("/demo/outside.lua"), "x");
    writeFile(work + QStringLiteral("/../elsewhere/qmr/src/main.lua"), "x");

    ManageDebugInfo* pane = main()->outputPane();
    pane->inputStrings({line + QLatin1Char('\n')});
    QTRY_VERIFY(!pane->hasWaitingText());
    QsciScintilla* editor = pane->getScintilla();
    const QString before = editor->text();
    if (gesture.isEmpty()) {
        editor->setCursorPosition(editor->lines() - 2, 3);
        main()->OnDebugEditMouseDoubleClick();
    } else {
        editor->setFocus();
        activateRow(editor, editor->lines() - 2, gesture);
    }
    QCOMPARE(main()->codeWidget()->count(), opens ? 1 : 0);
    if (opens) {
        QCOMPARE(main()->codeWidget()->tabToolTip(0), target);
        int row = -1, column = -1;
        TextDocument* opened = main()->GetDocFromTabIndex(0)->getScintilla();
        opened->getCursorPosition(&row, &column);
        QCOMPARE(row, 11);
        QCOMPARE(column, 0);
        if (!gesture.isEmpty())
            QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(opened));
    }
    // The keys changed nothing in the pane.
    QCOMPARE(editor->text(), before);
}

void tst_MainWindow::bareErrorLineUsesCurrentProject()
{
    const QString folder = makeProject(QStringLiteral("bare"));
    writeFile(folder + QStringLiteral("/qmr/src/main.lua"), "a = 1\nb = 2\nc = 3\n");
    ManageDebugInfo* pane = main()->outputPane();
    QsciScintilla* editor = pane->getScintilla();
    pane->inputString(QStringLiteral("error:[string \"main.lua\"]:3: unexpected symbol"));

    // Without a current project the tip says so and nothing opens.
    MessageBoxScript script;
    script.answer(QMessageBox::Ok);
    editor->setCursorPosition(editor->lines() - 2, 0);
    main()->OnDebugEditMouseDoubleClick();
    QCOMPARE(script.calls().size(), 1);
    QCOMPARE(script.calls().at(0).text, QStringLiteral("please select the valid project"));
    QCOMPARE(main()->codeWidget()->count(), 0);

    selectProject(QStringLiteral("bare"));
    editor->setCursorPosition(editor->lines() - 2, 0);
    main()->OnDebugEditMouseDoubleClick();
    QCOMPARE(main()->codeWidget()->count(), 1);
    QCOMPARE(main()->codeWidget()->tabToolTip(0), folder + QStringLiteral("/qmr/src/main.lua"));
    int row = -1, column = -1;
    main()->GetDocFromTabIndex(0)->getScintilla()->getCursorPosition(&row, &column);
    QCOMPARE(row, 2);
}

void tst_MainWindow::searchResultOpensItsFile_data()
{
    QTest::addColumn<QString>("gesture");
    QTest::addColumn<QString>("file");  // "there", "removed" or "unloaded" (in no project)
    QTest::addColumn<QString>("said");  // what the output pane then says
    for (const QString gesture : {"double click", "Return"}) {
        QTest::newRow(qPrintable(gesture + ": a name like a row")) << gesture << "there" << "";
        QTest::newRow(qPrintable(gesture + ": removed since")) << gesture << "removed"
                                                               << ") is not there any more, it is not opened";
        QTest::newRow(qPrintable(gesture + ": its project not loaded")) << gesture << "unloaded"
                                                                        << ") is in no loaded project, it is not opened";
    }
}

// A row of the search pane opens the file it was found in, whatever its name
// looks like; where it cannot, the output pane says why.
void tst_MainWindow::searchResultOpensItsFile()
{
    QFETCH(QString, gesture);
    QFETCH(QString, file);
    QFETCH(QString, said);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    const QString folder = makeProject(QStringLiteral("demo"));
    selectProject(QStringLiteral("demo"));
    main()->selectMyProject(m_window->findChild<QAbstractItemView*>(QStringLiteral("_project_list_view"))->currentIndex());
    const QString lookAlike = folder + QStringLiteral("/qmr/src/weird.lua");
    writeFile(lookAlike, "x = 1\n");
    const QString path = file == QLatin1String("unloaded")
                             ? main()->workPath() + QStringLiteral("/loose/qmr/src/weird.lua(2) x.lua")
                             : folder + QStringLiteral("/qmr/src/weird.lua(2) x.lua");
    writeFile(path, "a = 1\nb = 2\nc = 3\nd = 4\n");
    main()->OnFinishSearch({searchResultLine(path, 3, QStringLiteral("c = 3"))}, true, {RowTarget{path, 2}});
    ManageDebugInfo* pane = main()->searchPane();
    QTRY_VERIFY(!pane->hasWaitingText());
    if (file == QLatin1String("removed"))
        QVERIFY(QFile::remove(path));

    QsciScintilla* editor = pane->getScintilla();
    editor->setFocus();
    activateRow(editor, 0, gesture);
    if (said.isEmpty()) {
        QCOMPARE(main()->codeWidget()->count(), 1);
        QCOMPARE(main()->codeWidget()->tabToolTip(0), path);
        TextDocument* opened = main()->GetDocFromTabIndex(0)->getScintilla();
        int row = -1, column = -1;
        opened->getCursorPosition(&row, &column);
        QCOMPARE(row, 2);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(opened));
    } else {
        QCOMPARE(main()->codeWidget()->count(), 0);
        const QString output = main()->outputPane()->getScintilla()->text();
        QVERIFY2(output.contains(path + said), qPrintable(output));
    }
}

void tst_MainWindow::outputPaneSave()
{
    makeProject(QStringLiteral("demo"));
    QAction* save = nullptr;
    for (QAction* action : main()->debugMenu()->actions()) {
        if (action->data().toInt() == 3)
            save = action;
    }
    QVERIFY(save);

    MessageBoxScript script;
    script.answer(QMessageBox::Ok);
    main()->manageDebugMenu(save);
    QCOMPARE(script.calls().size(), 1);  // no project: only the tip

    selectProject(QStringLiteral("demo"));
    QTemporaryDir target;
    QStringList proposed;
    QString answer = target.filePath(QStringLiteral("first.txt"));
    Seams::getSaveFileName = [&](QWidget*, const QString&, const QString& dir, const QString& filter) {
        proposed << dir;
        if (filter != QLatin1String("Text files (*.txt)"))
            return QString();
        return answer;
    };
    main()->manageDebugMenu(save);
    const QString stamp = QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    QCOMPARE(proposed.value(0), desktop + QStringLiteral("/demo_") + stamp + QStringLiteral(".txt"));
    const QByteArray written = readAll(answer);
    QVERIFY(written.contains("start ide studio"));
    QCOMPARE(QString::fromUtf8(written), main()->outputPane()->getScintilla()->text());

    // The next proposal starts in the folder of the last save; a cancelled
    // dialog writes nothing.
    answer.clear();
    main()->manageDebugMenu(save);
    QCOMPARE(proposed.value(1), target.path() + QStringLiteral("/demo_") + stamp + QStringLiteral(".txt"));
    QCOMPARE(QDir(target.path()).entryList(QDir::Files), QStringList{QStringLiteral("first.txt")});
}

void tst_MainWindow::restartThroughClose_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<bool>("unsaved");
    // The answers after the restart question: the close question, the
    // document's save question, the box of a failed save.
    QTest::addColumn<int>("restartAnswer");
    QTest::addColumn<QList<int>>("answers");
    QTest::addColumn<bool>("saveFails");
    QTest::addColumn<bool>("restarts");
    QTest::addColumn<bool>("saved");
    const int yes = QMessageBox::Yes, no = QMessageBox::No, cancel = QMessageBox::Cancel, ok = QMessageBox::Ok;
    for (const char* way : {"language", "phone data"}) {
        auto row = [way](const char* name) -> QTestData& { return QTest::addRow("%s: %s", way, name) << QString(way); };
        row("declined") << false << no << QList<int>{} << false << false << false;
        row("nothing unsaved") << false << yes << QList<int>{} << false << true << false;
        row("unsaved, close refused") << true << yes << QList<int>{no} << false << false << false;
        row("unsaved, discarded") << true << yes << QList<int>{yes, no} << false << true << false;
        row("unsaved, saved") << true << yes << QList<int>{yes, yes} << false << true << true;
        row("unsaved, save cancelled") << true << yes << QList<int>{yes, cancel} << false << false << false;
        row("unsaved, save fails") << true << yes << QList<int>{yes, yes, ok} << true << false << false;
    }
}

void tst_MainWindow::restartThroughClose()
{
    QFETCH(QString, way);
    QFETCH(bool, unsaved);
    QFETCH(int, restartAnswer);
    QFETCH(QList<int>, answers);
    QFETCH(bool, saveFails);
    QFETCH(bool, restarts);
    QFETCH(bool, saved);
    m_window->show();
    const QString path = makeDocument(QStringLiteral("restart/r.lua"), "old\n");
    if (unsaved) {
        QVERIFY(main()->addFileWidget(path));
        modifyCurrent(QStringLiteral("unsaved\n"));
    }
    if (saveFails)
        QVERIFY(QDir(QFileInfo(path).absolutePath()).removeRecursively());

    MessageBoxScript script;
    script.answer(QMessageBox::StandardButton(restartAnswer));
    for (int answer : answers)
        script.answer(QMessageBox::StandardButton(answer));
    const int other = main()->languageVersion() == 1 ? 2 : 1;
    if (way == QLatin1String("language"))
        main()->changeLanguageVersion(other);
    else
        main()->readDataError();

    QCOMPARE(script.calls().size(), 1 + answers.size());
    QCOMPARE(script.unexpected(), 0);
    QCOMPARE(script.calls().at(0).defaultButton, way == QLatin1String("language") ? QMessageBox::Yes : QMessageBox::No);
    if (answers.size() > 0)
        QCOMPARE(script.calls().at(1).text, QStringLiteral("the modify hasn't save, do you want to close now"));
    QCOMPARE(Restart::requested(), restarts);
    QCOMPARE(m_window->isVisible(), !restarts);
    QCOMPARE(main()->quitCompleted(), restarts);
    if (way == QLatin1String("language")) {
        // Stored at once, whatever became of the restart.
        QCOMPARE(main()->languageVersion(), other);
        QCOMPARE(QSettings().value(QStringLiteral("DEFAULT/LanguageVersion")).toInt(), other);
    }
    if (unsaved && !restarts) {
        // Nothing of the text is lost: the tab stays, unsaved.
        QCOMPARE(main()->codeWidget()->count(), 1);
        ManageDocument* doc = main()->GetDocFromTabIndex(0);
        QVERIFY(doc && doc->isSave());
        QCOMPARE(doc->getScintilla()->text(), QStringLiteral("unsaved\n"));
    }
    if (!saveFails)
        QCOMPARE(readAll(path), saved ? QByteArray("unsaved\n") : QByteArray("old\n"));
}

TAVRIN_TEST_MAIN_WITH(tst_MainWindow, ManagedDisplay::startIfAsked())
#include "tst_mainwindow.moc"
