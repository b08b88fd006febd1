// The side panel's pages in the real main window: the API list filled from
// the shipped database with call tips for the Lua editor, the help pop-up on
// a resting mouse, inserting an example or a snippet as one undo step, the
// search boxes and their keys.

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTranslator>
#include <QtTest>

#include <Qsci/qsciabstractapis.h>
#include <Qsci/qsciapis.h>
#include <Qsci/qscilexer.h>

#include "common/instruction.h"
#include "commands/mycommand.h"
#include "device/managedebuginfo.h"
#include "editor/managedocument.h"
#include "editor/textdocument.h"
#include "json/json_reader.h"
#include "common/language.h"
#include "shell/mymainwindow.h"
#include "common/mytabwidget.h"
#include "shell/mytotalwindow.h"
#include "common/mytreeview.h"
#include "common/seams.h"
#include "tests/common/testmain.h"

class tst_CommandPanel : public QObject
{
    Q_OBJECT
private slots:
    // Runs before every test: builds a fresh window, waits until it is exposed, then polls until
    // the API list reports ready. Every test reads the tree or the editor's lexer.
    void init();
    // Runs after every test: deletes the window, resets the seams and reinstalls the strict
    // message-box script, so test doubles set by one test do not reach the next.
    void cleanup();

    void apiListFromTheDatabase();
    void documentKindChoosesThePage();
    void typedCallTip();
    void hoverShowsHelp();
    void insertExampleAsOneUndoStep_data();
    void insertExampleAsOneUndoStep();
    void nothingInsertedWithoutEditorOrIntoReadOnly();
    void searchBox_data();
    void searchBox();
    void searchBoxKeysActOnTheTree();
    void snippetsList();
    void snippetIntoLayout_data();
    void snippetIntoLayout();

private:
    MyMainWindow* main() const { return m_window->mainWindow(); }
    // Searches the whole total window by object name and returns null when no tree has that name.
    MyTreeView* tree(const char* name) const { return m_window->findChild<MyTreeView*>(name); }
    // Takes the first line edit found under the page as its search box.
    QLineEdit* searchBox(QWidget* page) const { return page->findChild<QLineEdit*>(); }
    // Writes the text to a file under the work path's docs folder, opens it as a tab and returns
    // the current tab's editor, or null if the write, the open or the lookup fails.
    TextDocument* openDocument(const QString& name, const QByteArray& text);
    // Finds the first row whose display text equals the name, searching categories too; an invalid
    // index when there is none.
    QModelIndex apiFunction(const QString& name) const;
    // The centre of a row, once its category is open and it is scrolled into view.
    static QPoint centreOf(MyTreeView* view, const QModelIndex& index);
    // A press and release, then the second press of a double click (the
    // test tool leaves out the first click of its double click).
    static void doubleClick(MyTreeView* view, const QPoint& at);

    // Created in init and deleted in cleanup, so each test gets its own window.
    MyTotalWindow* m_window = nullptr;
};

void tst_CommandPanel::init()
{
    saveDefaultLanguageVersion(2);
    QSettings().setValue(QStringLiteral("WEB/ServiceBase"), QStringLiteral("http://127.0.0.1:9"));
    m_window = new MyTotalWindow(new QTranslator, nullptr);
    m_window->resize(1400, 900);
    m_window->show();
    // If the window is never exposed, the test aborts here, before any widget lookup.
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    // Polls with event processing until the list is ready or the default timeout ends.
    QTRY_VERIFY(main()->apiListReady());
}

void tst_CommandPanel::cleanup()
{
    delete m_window;
    m_window = nullptr;
    Seams::reset();
    MessageBoxScript::installStrict();
}

TextDocument* tst_CommandPanel::openDocument(const QString& name, const QByteArray& text)
{
    const QString path = main()->workPath() + QStringLiteral("/docs/") + name;
    // Creates any missing folders, including subfolders named in the file name.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return nullptr;
    file.write(text);
    file.close();
    if (!main()->addFileWidget(path))
        return nullptr;
    // Relies on addFileWidget making the new tab current, so the current index identifies the file
    // just opened.
    ManageDocument* doc = main()->GetDocFromTabIndex(main()->codeWidget()->currentIndex());
    return doc ? doc->getScintilla() : nullptr;
}

QModelIndex tst_CommandPanel::apiFunction(const QString& name) const
{
    QAbstractItemModel* model = tree("_command_recent_view")->model();
    // A hit count of 1 stops at the first match; MatchRecursive descends into categories, where
    // the functions sit below the top-level rows.
    const QModelIndexList found = model->match(model->index(0, 0), Qt::DisplayRole, name, 1,
                                               Qt::MatchExactly | Qt::MatchRecursive);
    return found.value(0);
}

QPoint tst_CommandPanel::centreOf(MyTreeView* view, const QModelIndex& index)
{
    // A top-level row has an invalid parent, so only a function's category is expanded.
    if (index.parent().isValid())
        view->expand(index.parent());
    view->scrollTo(index);
    // Forces the layout and handles pending events, so visualRect reflects the expansion and
    // scrolling rather than a stale or empty rectangle.
    view->doItemsLayout();
    QApplication::processEvents();
    return view->visualRect(index).center();
}

void tst_CommandPanel::doubleClick(MyTreeView* view, const QPoint& at)
{
    // Supplies the first press and release, so the pair reaches the view as a real double click.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

void tst_CommandPanel::apiListFromTheDatabase()
{
    MyTreeView* view = tree("_command_recent_view");
    QVERIFY(view);
    QAbstractItemModel* model = view->model();
    QCOMPARE(model->index(0, 0).data().toString(), QString("screen"));   // the English table
    const QModelIndex function = apiFunction("screen.findColor");
    QVERIFY(function.isValid());
    QCOMPARE(function.data(Qt::UserRole + 1).toString(), QString("screen"));
    // The record packs six fields joined by "$$$$": the function's name first, then its typed
    // signature.
    const QStringList record = function.data(Qt::UserRole + 2).toString().split("$$$$");
    QCOMPARE(record.size(), 6);
    QCOMPARE(record.at(0), QString("screen.findColor"));
    QVERIFY(record.at(1).startsWith("table screen.findColor(table rect"));
    // An editable item could open an in-place editor on double click, in place of the panel's
    // insertion.
    QVERIFY(!(function.flags() & Qt::ItemIsEditable));
    QVERIFY(main()->commandPanel()->getCommand()->isVisible());

    // typedCallTip depends on this list being a QsciAPIs, which it wraps.
    QVERIFY(qobject_cast<QsciAPIs*>(main()->lexer(1)->apis()));
}

void tst_CommandPanel::documentKindChoosesThePage()
{
    MyCommand* panel = main()->commandPanel();
    QVERIFY(openDocument("layout.json", "{\n}\n"));
    QVERIFY(panel->getUiControlWidget()->isVisible());   // the snippets
    QVERIFY(openDocument("main.lua", "x = 1\n"));
    QVERIFY(panel->getCommand()->isVisible());           // the API list
    // Tab 0 is layout.json, opened first, so returning to it brings back the snippets page.
    main()->codeWidget()->setCurrentIndex(0);
    QVERIFY(panel->getUiControlWidget()->isVisible());
    // Collapsed by its button, the panel opens again for a layout.
    QTest::mouseClick(panel->pageButton(3), Qt::LeftButton);
    // A collapsed panel is 30 pixels wide.
    QCOMPARE(panel->width(), 30);
    main()->codeWidget()->setCurrentIndex(1);
    // Switching away and back makes the current tab change, and that change reopens the collapsed
    // panel.
    main()->codeWidget()->setCurrentIndex(0);
    QVERIFY(panel->getUiControlWidget()->isVisible());
}

namespace {

// The Lua lexer's call-tip list as the editor uses it, with the tips it
// hands out for display kept for the test to read (the editor component
// does not give a shown tip's text back).
class RecordingApis : public QsciAbstractAPIs
{
public:
    // The base constructor installs this object as the lexer's APIs, so the editor asks it, not
    // the real list, from now on.
    RecordingApis(QsciLexer* lexer, QsciAbstractAPIs* real) : QsciAbstractAPIs(lexer), m_real(real) {}
    void updateAutoCompletionList(const QStringList& context, QStringList& list) override
    {
        // Completion is passed through unchanged; only call tips are recorded.
        m_real->updateAutoCompletionList(context, list);
    }
    QStringList callTips(const QStringList& context, int commas, QsciScintilla::CallTipsStyle style,
                         QList<int>& shifts) override
    {
        // Keeps a copy of exactly what the editor receives, including an empty list for an unknown
        // name.
        shown = m_real->callTips(context, commas, style, shifts);
        return shown;
    }
    // The tips from the latest request; the test clears them before typing each call.
    QStringList shown;

private:
    // Not owned: the real list stays with the lexer and is put back by the scope guard.
    QsciAbstractAPIs* const m_real;
};

} // namespace

void tst_CommandPanel::typedCallTip()
{
    TextDocument* editor = openDocument("main.lua", "");
    QVERIFY(editor);
    QsciLexer* lexer = main()->lexer(1);
    auto* apis = qobject_cast<QsciAPIs*>(lexer->apis());
    QVERIFY(apis);
    RecordingApis recording(lexer, apis);
    // Restores the real list on every exit, including a failed check. The recording object dies at
    // scope end, and the lexer must not keep pointing at it.
    const auto restore = qScopeGuard([lexer, apis]() { lexer->setAPIs(apis); });
    // Confirms the base constructor swapped the lexer's list.
    QCOMPARE(lexer->apis(), &recording);
    editor->setFocus();
    // The call-tip list is prepared on a thread of the editor component's.
    const auto typeCall = [editor, &recording](const char* text) {
        // Empties the text and the recorded tips, so each call is judged on its own.
        editor->setText("");
        recording.shown.clear();
        QTest::keyClicks(editor, text);
        // Reports whether typing up to the opening parenthesis raised a tip.
        return editor->isCallTipActive();
    };
    // The tip is the function's entry: its parameter types.
    QTRY_VERIFY(typeCall("local p = screen.findColor("));
    QCOMPARE(recording.shown,
             (QStringList{"screen.findColor(table,string,int,int)", "screen.findColor(table,table,int,int)"}));
    QVERIFY(typeCall("x = sleep("));
    QCOMPARE(recording.shown, QStringList{"sleep(int)"});
    // A name without an entry shows no tip.
    QVERIFY(!typeCall("x = nosuch.call("));
    QVERIFY(recording.shown.isEmpty());
}

void tst_CommandPanel::hoverShowsHelp()
{
    MyTreeView* view = tree("_command_recent_view");
    const QModelIndex function = apiFunction("screen.findColors");
    const QPoint at = centreOf(view, function);
    // The same tooltip help event a resting mouse produces, carrying local and global positions.
    QHelpEvent help(QEvent::ToolTip, at, view->viewport()->mapToGlobal(at));
    QApplication::sendEvent(view->viewport(), &help);
    // Looks the pop-up up by name under the window, falling back to the view's own instruction
    // widget.
    auto* popup = m_window->findChild<Instruction*>("_tip_widget");
    if (!popup)
        popup = view->getInstruction();
    QVERIFY(popup->isVisible());
    QCOMPARE(popup->objectName(), QString("_tip_widget"));
    const QString lexer = popup->findChild<QLabel*>("_content_lexer")->text();
    // Each label starts with its heading and a newline, then the record's field.
    QVERIFY(lexer.startsWith("lexer:\ntable screen.findColors(table rect"));
    const QString description = popup->findChild<QLabel*>("_content_instruction")->text();
    QVERIFY2(description.contains("\nmax : int , the most positions"), qPrintable(description));
    QVERIFY(popup->findChild<QLabel*>("_content_example")->text().startsWith("example:\nlocal points = screen.findColors("));

    // A category closes it.
    const QPoint category = centreOf(view, function.parent());
    QHelpEvent onCategory(QEvent::ToolTip, category, view->viewport()->mapToGlobal(category));
    QApplication::sendEvent(view->viewport(), &onCategory);
    QVERIFY(!popup->isVisible());
}

void tst_CommandPanel::insertExampleAsOneUndoStep_data()
{
    QTest::addColumn<bool>("byReturn");
    // Each row runs the test once: by double click, or by Return on the current row.
    QTest::newRow("double click") << false;
    QTest::newRow("Return") << true;
}

void tst_CommandPanel::insertExampleAsOneUndoStep()
{
    QFETCH(bool, byReturn);
    TextDocument* editor = openDocument("main.lua", "local a = 1\n\nreturn a\n");
    QVERIFY(editor);
    editor->setCursorPosition(1, 0);
    MyTreeView* view = tree("_command_recent_view");
    const QModelIndex function = apiFunction("tap");
    const QPoint at = centreOf(view, function);
    if (byReturn) {
        // Return acts on the current row, so the row is selected and the view focused first.
        view->setCurrentIndex(function);
        view->setFocus();
        QTest::keyClick(view, Qt::Key_Return);
    } else {
        doubleClick(view, at);
    }
    // The example fills the empty line at the caret; the lines around it are untouched.
    QCOMPARE(editor->text(), QString("local a = 1\ntap(360, 640)\nreturn a\n"));
    // The clipboard holds a copy of the inserted text.
    QCOMPARE(QApplication::clipboard()->text(), QString("tap(360, 640)"));
    int line = -1, index = -1;
    editor->getCursorPosition(&line, &index);
    QCOMPARE(line, 1);
    QCOMPARE(index, 0);   // the caret stays in front of the example
    // A single undo restores the original text, which shows the insertion was one undo action.
    editor->undo();
    QCOMPARE(editor->text(), QString("local a = 1\n\nreturn a\n"));
    QVERIFY(!view->getInstruction()->isVisible());
}

void tst_CommandPanel::nothingInsertedWithoutEditorOrIntoReadOnly()
{
    MyTreeView* view = tree("_command_recent_view");
    const QModelIndex function = apiFunction("sleep");
    const QPoint at = centreOf(view, function);
    QApplication::clipboard()->setText("kept");
    doubleClick(view, at);
    // With no editor open, nothing was copied either: the clipboard still holds "kept".
    QCOMPARE(QApplication::clipboard()->text(), QString("kept"));
    // The same double click with an editor open inserts.
    TextDocument* first = openDocument("first.lua", "");
    // The centre is computed again because opening a tab can change the panel's layout.
    doubleClick(view, centreOf(view, function));
    QVERIFY(first->text().startsWith("sleep("));
    // The clipboard holds exactly the text that was inserted.
    QCOMPARE(QApplication::clipboard()->text(), first->text());

    TextDocument* editor = openDocument("debugged.lua", "x = 1\n");
    editor->setReadOnly(true);   // as during a debug run
    doubleClick(view, centreOf(view, function));
    QCOMPARE(editor->text(), QString("x = 1\n"));
    // A refused insertion leaves a message in the output pane.
    QVERIFY(main()->outputPane()->getScintilla()->text().contains("read-only while debugging"));

    MyTreeView* snippets = tree("_ui_command_view");
    // Page 3 holds the snippets tree. Its first row is tried against the read-only editor.
    main()->commandPanel()->setCurrentWidget(3);
    doubleClick(snippets, centreOf(snippets, snippets->model()->index(0, 0)));
    QCOMPARE(editor->text(), QString("x = 1\n"));

    // A category inserts nothing either; a function of it does.
    editor->setReadOnly(false);
    main()->commandPanel()->setCurrentWidget(2);
    editor->setCursorPosition(0, 0);
    QApplication::clipboard()->setText("kept");
    // A double click on a category row inserts nothing, and the clipboard is left alone.
    doubleClick(view, centreOf(view, function.parent()));
    QCOMPARE(editor->text(), QString("x = 1\n"));
    QCOMPARE(QApplication::clipboard()->text(), QString("kept"));
    doubleClick(view, centreOf(view, function));
    // With the caret at 0,0, the same example as in first.lua goes in ahead of "x = 1".
    QCOMPARE(editor->text(), first->text() + QString("x = 1\n"));
}

void tst_CommandPanel::searchBox_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("categories");   // shown top-level rows
    QTest::addColumn<QString>("current");          // the selected function
    QTest::newRow("lower case finds mixed case") << "findcolors" << QStringList{"screen"} << "screen.findColors";
    QTest::newRow("first function of the first category") << "color"
                                                           << QStringList{"screen"} << "screen.findColor";
    QTest::newRow("several categories") << "zero" << QStringList{"Point", "Size", "Rect"} << "Point.ZERO";
    QTest::newRow("a category name alone shows nothing") << "storage" << QStringList{"storage"} << "storage.put";
    QTest::newRow("category only") << "constants" << QStringList{} << "";
    QTest::newRow("no match") << "nosuchname" << QStringList{} << "";
}

void tst_CommandPanel::searchBox()
{
    QFETCH(QString, text);
    QFETCH(QStringList, categories);
    QFETCH(QString, current);
    MyTreeView* view = tree("_command_recent_view");
    QLineEdit* box = searchBox(main()->commandPanel()->getCommand());
    QVERIFY(box);
    box->setFocus();
    // The filter runs on each keystroke, so the tree is already filtered when typing ends.
    QTest::keyClicks(box, text);
    QStringList shown;
    // Counts only top-level rows, i.e. the categories left visible by the filter.
    for (int row = 0; row < view->model()->rowCount(); ++row)
        shown << view->model()->index(row, 0).data().toString();
    QCOMPARE(shown, categories);
    QCOMPARE(view->currentIndex().data().toString(), current);
    if (!categories.isEmpty())
        QVERIFY(view->isExpanded(view->model()->index(0, 0)));

    // Clearing shows everything again, collapsed.
    box->clear();
    // With the box cleared, at least eight categories return.
    QVERIFY(view->model()->rowCount() >= 8);
    for (int row = 0; row < view->model()->rowCount(); ++row)
        QVERIFY(!view->isExpanded(view->model()->index(row, 0)));
}

void tst_CommandPanel::searchBoxKeysActOnTheTree()
{
    TextDocument* editor = openDocument("keys.lua", "");
    MyTreeView* view = tree("_command_recent_view");
    QLineEdit* box = searchBox(main()->commandPanel()->getCommand());
    m_window->activateWindow();
    box->setFocus();
    QTest::keyClicks(box, "touch");   // touchDown, touchMove, touchUp
    QCOMPARE(view->currentIndex().data().toString(), QString("touchDown"));
    // Arrow keys in the box move the tree's current row but leave the typed text as it is.
    QTest::keyClick(box, Qt::Key_Down);
    QCOMPARE(view->currentIndex().data().toString(), QString("touchMove"));
    QTest::keyClick(box, Qt::Key_Up);
    QCOMPARE(view->currentIndex().data().toString(), QString("touchDown"));
    QCOMPARE(box->text(), QString("touch"));
    // Return in the box inserts the example of the tree's current function, touchDown.
    QTest::keyClick(box, Qt::Key_Return);
    QVERIFY(editor->text().startsWith("touchDown(1, 100, 500)"));
    // The keypad's Enter stays in the box.
    editor->setText("");
    QTest::keyClick(box, Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(editor->text(), QString());

    // A text that matches nothing: Return does nothing.
    box->clear();
    QTest::keyClicks(box, "nosuchname");
    // With no current function, Return leaves the editor empty.
    QTest::keyClick(box, Qt::Key_Return);
    QCOMPARE(editor->text(), QString());

    // A press in the box hides a visible help pop-up.
    Instruction* popup = view->getInstruction();
    // Shown directly, so any hiding must come from the press in the box.
    popup->show();
    QTest::mouseClick(box, Qt::LeftButton);
    QVERIFY(!popup->isVisible());
}

void tst_CommandPanel::snippetsList()
{
    MyTreeView* view = tree("_ui_command_view");
    QVERIFY(view);
    QAbstractItemModel* model = view->model();
    QStringList names;
    for (int row = 0; row < model->rowCount(); ++row)
        names << model->index(row, 0).data().toString();
    // Seven snippets, in this fixed order.
    QCOMPARE(names, QString("div组件 text组件 image组件 input组件 textarea组件 scroller组件 web组件").split(' '));
    for (int row = 0; row < model->rowCount(); ++row) {
        const QString snippet = model->index(row, 0).data(Qt::UserRole + 1).toString();
        // Each template marks indentation with "%s" placeholders and contains no "%d".
        QVERIFY(snippet.startsWith("{\n\t%s\"view\" : "));
        QVERIFY(snippet.endsWith("\n%s}"));
        QVERIFY(!snippet.contains("%d"));
    }
    // Filtering finds the names with their suffix.
    QLineEdit* box = searchBox(main()->commandPanel()->getUiControlWidget());
    main()->commandPanel()->setCurrentWidget(3);
    box->setFocus();
    // Upper-case text still finds the lower-case name, so the filter ignores case.
    QTest::keyClicks(box, "DIV");
    QCOMPARE(model->rowCount(), 1);
    QCOMPARE(view->currentIndex().data().toString(), QString("div组件"));
}

void tst_CommandPanel::snippetIntoLayout_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("indent");
    QTest::newRow("div in an empty list") << "div组件" << "";
    QTest::newRow("input indented by four blanks") << "input组件" << "    ";
    QTest::newRow("textarea") << "textarea组件" << "\t";
}

void tst_CommandPanel::snippetIntoLayout()
{
    QFETCH(QString, name);
    QFETCH(QString, indent);
    const QByteArray layout = "{\n    \"view\" : \"scroller\",\n    \"subviews\" : [\n" + indent.toUtf8() + "\n    ]\n}";
    TextDocument* editor = openDocument("layout.json", layout);
    QVERIFY(editor);
    // The caret goes after the indentation, for example column 4 for the input row and column 1
    // for the tab row.
    editor->setCursorPosition(3, editor->lineLength(3) > 0 ? indent.size() : 0);
    main()->commandPanel()->setCurrentWidget(3);
    MyTreeView* view = tree("_ui_command_view");
    // Without a hit count, match returns the first hit only, and exactly one row must carry the
    // name.
    const QModelIndexList row = view->model()->match(view->model()->index(0, 0), Qt::DisplayRole, name);
    QCOMPARE(row.size(), 1);
    view->setCurrentIndex(row.first());
    view->setFocus();
    QTest::keyClick(view, Qt::Key_Return);

    const QString text = editor->text();
    QVERIFY(!text.contains("%s"));
    Json::Reader reader;
    Json::Value root;
    // After insertion the whole document must still parse as JSON; on failure the text and the
    // parser's errors are printed.
    QVERIFY2(reader.parse(text.toStdString(), root), qPrintable(text + "\n" + QString::fromStdString(reader.getFormattedErrorMessages())));
    // Every "%s" became the caret line's indentation in blanks.
    const QString blanks(editor->indentation(3), ' ');
    QVERIFY2(text.contains("\n\t" + blanks + "\"view\" : "), qPrintable(text));
    editor->undo();
    // One undo brings back the layout exactly as written.
    QCOMPARE(editor->text(), QString::fromUtf8(layout));
}

TAVRIN_TEST_MAIN(tst_CommandPanel)
#include "tst_commandpanel.moc"
