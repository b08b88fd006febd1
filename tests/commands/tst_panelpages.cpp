// The side panel's pages as a user meets them in the real main window: the
// functions of the current script following the text, bookmarks toggled in
// two files shown on the bookmark page, opened and deleted from it, the next
// and previous bookmark across files, a bookmark toggled just before quitting
// found again after a restart, a saved device connected by a double click
// to the phone stand-in, and the debugger's call stack.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTranslator>
#include <QTreeView>
#include <QtTest>

#include "commands/mycommand.h"
#include "device/tvaluecomponent.h"
#include "editor/functionlister.h"
#include "editor/managedocument.h"
#include "editor/sqlitetool.h"
#include "editor/textdocument.h"
#include "common/language.h"
#include "shell/mymainwindow.h"
#include "common/mytabwidget.h"
#include "shell/mytotalwindow.h"
#include "common/mytreeview.h"
#include "shell/restart.h"
#include "common/seams.h"
#include "tests/common/manageddisplay.h"
#include "tests/common/messageboxscript.h"
#include "tests/common/rowlanguage.h"
#include "tests/common/testmain.h"
#include "tests/device/windowfixture.h"

namespace {

const QByteArray kScript = "local M = {}\n"
                           "\n"
                           "function M.start(a, b)\n"
                           "  return a\n"
                           "end\n"
                           "-- this function does x (y)\n"
                           "local function helper()\n"
                           "end\n"
                           "x = function (a) end\n"
                           "function M:move(x)\n"
                           "end\n";

void doubleClick(QAbstractItemView* view, const QPoint& at)
{
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

QStringList rowTexts(const QAbstractItemModel* model)
{
    QStringList texts;
    for (int row = 0; row < model->rowCount(); ++row)
        texts << model->index(row, 0).data().toString();
    return texts;
}

// "file:line" of every line row on the bookmark page, file below the work
// folder.
QStringList pageLines(QStandardItemModel* model)
{
    QStringList lines;
    for (int p = 0; p < model->rowCount(); ++p) {
        for (int f = 0; f < model->item(p)->rowCount(); ++f) {
            QStandardItem* file = model->item(p)->child(f);
            for (int l = 0; l < file->rowCount(); ++l)
                lines << file->child(l)->data(Qt::UserRole + 1).toString();
        }
    }
    lines.sort();
    return lines;
}

QStringList storedLines()
{
    QStringList lines;
    const BookMarkData data = SQLiteTool::GetInstance()->GetBookMarkData();
    for (auto p = data.constBegin(); p != data.constEnd(); ++p)
        for (auto f = p->constBegin(); f != p->constEnd(); ++f)
            for (const BookMark& m : f.value())
                lines << m.projectname + "/" + m.filename + ":" + QString::number(m.line);
    lines.sort();
    return lines;
}

} // namespace

Q_DECLARE_METATYPE(FunctionUnit)

class tst_PanelPages : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void functionPage();
    void functionPageOffTheWindowThread();
    void bookmarksAcrossFilesAndRestart();
    void discardedChangesTakeTheirBookmarks();
    void bookmarkThreadEndsAtEveryWayOut_data();
    void bookmarkThreadEndsAtEveryWayOut();
    void savedDeviceConnectsByDoubleClick();
    void callStackInTheWindow();
    void stackRowsInTheLanguage_data();
    void stackRowsInTheLanguage();

private:
    void makeWindow();
    MyMainWindow* main() const { return m_window->mainWindow(); }
    MyCommand* panel() const { return main()->commandPanel(); }
    QString writeFile(const QString& relative, const QByteArray& text);
    ManageDocument* current() const { return main()->GetDocFromTabIndex(main()->codeWidget()->currentIndex()); }
    bool settled() const
    {
        QCoreApplication::processEvents();
        return panel()->bookMarkView() && panel()->bookMarkIdle();
    }
    void toggleAt(int line);

    MyTotalWindow* m_window = nullptr;
};

void tst_PanelPages::init()
{
    saveDefaultLanguageVersion(2);
    QSettings().setValue(QStringLiteral("WEB/ServiceBase"), QStringLiteral("http://127.0.0.1:9"));
    makeWindow();
}

void tst_PanelPages::makeWindow()
{
    m_window = new MyTotalWindow(new QTranslator, nullptr);
    m_window->resize(1400, 900);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    QTRY_VERIFY(main()->backupReportHandled());
}

void tst_PanelPages::cleanup()
{
    delete m_window;
    m_window = nullptr;
    SQLiteTool::GetInstance()->DelAllBookMarkData();
    QSettings().remove(QStringLiteral("TOTAL"));
    Seams::reset();
    MessageBoxScript::installStrict();
}

QString tst_PanelPages::writeFile(const QString& relative, const QByteArray& text)
{
    const QString path = main()->workPath() + QLatin1Char('/') + relative;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write(text);
    return path;
}

void tst_PanelPages::toggleAt(int line)
{
    current()->getScintilla()->setCursorPosition(line, 0);
    main()->addOrRemoveBookmark();
}

void tst_PanelPages::functionPage()
{
    const QString path = writeFile("Demo/qmr/src/main.lua", kScript);
    QVERIFY(main()->addFileWidget(path));
    panel()->selectScriptWidget();
    QCOMPARE(panel()->currentWidget(), 1);
    MyTreeView* view = m_window->findChild<MyTreeView*>("_command_view");
    QTRY_COMPARE(rowTexts(view->model()), (QStringList{"M.start", "helper", "M:move"}));

    // A click puts the caret nine characters into the function's line.
    const QModelIndex move = view->model()->index(2, 0);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->visualRect(move).center());
    TextDocument* editor = current()->getScintilla();
    int line = -1;
    int column = -1;
    editor->getCursorPosition(&line, &column);
    QCOMPARE(line, 9);
    QCOMPARE(column, 9);
    QTRY_VERIFY(editor->hasFocus());

    // Typing a definition lists it once typing pauses; the search box's text
    // still applies to the new rows.
    view->setFocus();
    m_window->findChild<QWidget*>("_widget_script")->findChild<QLineEdit*>()->setText("M");
    editor->setCursorPosition(1, 0);
    editor->insert("function M.stop() end");
    QTRY_COMPARE(rowTexts(view->model()), (QStringList{"M.stop", "M.start", "M:move"}));
    QTRY_COMPARE(view->model()->index(1, 0).data(Qt::UserRole + 1).toInt(), 2);

    // Return on a row does what the click does.
    view->setCurrentIndex(view->model()->index(0, 0));
    QTest::keyClick(view, Qt::Key_Return);
    editor->getCursorPosition(&line, &column);
    QCOMPARE(line, 1);
}

// The page's list is made on a worker from a copy of the text that leaves
// the engine's gap where typing left it (a pointer to the whole text would
// move it to the end, and the next key back, across the document).  Beyond
// the bound of what is copied the list ends with a row that says where it
// stops and leads nowhere.
void tst_PanelPages::functionPageOffTheWindowThread()
{
    const QString path = writeFile("Demo/qmr/src/main.lua", kScript + QByteArray("local filler = 1\n").repeated(1000));
    QVERIFY(main()->addFileWidget(path));
    panel()->selectScriptWidget();
    MyTreeView* view = m_window->findChild<MyTreeView*>("_command_view");
    QTRY_COMPARE(rowTexts(view->model()), (QStringList{"M.start", "helper", "M:move"}));

    TextDocument* editor = current()->getScintilla();
    const QString added = QStringLiteral("function M.stop() end\n");
    editor->insertAt(added, 4, 0);
    const long gap = editor->positionFromLineIndex(5, 0);
    QCOMPARE(long(editor->SendScintilla(QsciScintilla::SCI_GETGAPPOSITION)), gap);
    QTRY_COMPARE(rowTexts(view->model()), (QStringList{"M.start", "M.stop", "helper", "M:move"}));
    QCOMPARE(long(editor->SendScintilla(QsciScintilla::SCI_GETGAPPOSITION)), gap);

    // An edit that changes no definition leaves the rows and the selection.
    view->setCurrentIndex(view->model()->index(2, 0));
    auto* lister = main()->findChild<FunctionLister*>();
    QVERIFY(lister);
    qRegisterMetaType<TextDocument*>();
    qRegisterMetaType<QList<FunctionUnit>>();
    QSignalSpy listed(lister, &FunctionLister::listed);
    QSignalSpy reset(view->model(), &QAbstractItemModel::modelReset);
    editor->insertAt(QStringLiteral("x = 1"), 1, 0);
    QVERIFY(listed.wait(10000));
    QCOMPARE(reset.size(), 0);
    QCOMPARE(view->currentIndex().data().toString(), QStringLiteral("helper"));

    editor->append(QString::fromLatin1(QByteArray("local more = 2\n").repeated(int(FunctionLister::kMostBytes / 15))
                                       + "function beyond()\n"));
    const int stop = int(editor->SendScintilla(QsciScintilla::SCI_LINEFROMPOSITION, FunctionLister::kMostBytes));
    const QString note = QObject::tr("functions from line %1 on are not listed").arg(stop + 1);
    QTRY_COMPARE(rowTexts(view->model()), (QStringList{"M.start", "M.stop", "helper", "M:move", note}));
    editor->setCursorPosition(2, 0);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                      view->visualRect(view->model()->index(4, 0)).center());
    QCOMPARE(editor->getCurrentLine(), 2);
}

void tst_PanelPages::bookmarksAcrossFilesAndRestart()
{
    const QString a = writeFile("Demo/qmr/src/a.lua", "a1\na2\na3\na4\na5\n");
    const QString b = writeFile("Demo/qmr/src/b.lua", "b1\nb2\nb3\nb4\nb5\n");
    QTRY_VERIFY(settled());
    QVERIFY(main()->addFileWidget(a));
    QTRY_VERIFY(current()->bookmarksLoaded());
    toggleAt(1);
    toggleAt(3);
    QVERIFY(main()->addFileWidget(b));
    QTRY_VERIFY(current()->bookmarksLoaded());
    toggleAt(2);
    panel()->setCurrentWidget(5);
    QStandardItemModel* model = panel()->bookMarkModel();
    const QStringList three{"Demo/qmr/src/a.lua:1", "Demo/qmr/src/a.lua:3", "Demo/qmr/src/b.lua:2"};
    QTRY_COMPARE(pageLines(model), three);
    QTRY_VERIFY(settled());
    QCOMPARE(storedLines(), three);

    // A double click on a line row brings its file to the front at that line.
    MyTreeView* view = panel()->bookMarkView();
    view->expandAll();
    QApplication::processEvents();
    QStandardItem* aLine3 = model->item(0)->child(0)->child(1);
    QCOMPARE(aLine3->data(Qt::UserRole + 1).toString(), QStringLiteral("Demo/qmr/src/a.lua:3"));
    doubleClick(view, view->visualRect(aLine3->index()).center() - QPoint(40, 0));
    QCOMPARE(current()->getFileName(), a);
    QCOMPARE(current()->getScintilla()->getCurrentLine(), 3);

    // Next bookmark: past a's last one it goes on to b's first.
    main()->findNextBookmark();
    QCOMPARE(current()->getFileName(), b);
    QTRY_COMPARE(current()->getScintilla()->getCurrentLine(), 2);
    main()->findLastBookmark();
    QCOMPARE(current()->getFileName(), a);
    QTRY_COMPARE(current()->getScintilla()->getCurrentLine(), 3);

    // The close icon of a row whose file is open takes the marker away.
    panel()->setCurrentWidget(5);
    QApplication::processEvents();
    QStandardItem* aLine1 = model->item(0)->child(0)->child(0);
    const QRect row = view->visualRect(aLine1->index());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(row.right() - 8, row.top() + (row.bottom() - row.top() - 11) / 2 + 6));
    QTRY_COMPARE(pageLines(model), (QStringList{"Demo/qmr/src/a.lua:3", "Demo/qmr/src/b.lua:2"}));
    QCOMPARE(current()->getBookmark().size(), 1);

    // Toggled just before quitting (inside the interval that holds posts
    // back, made long enough that no slow machine outlasts it): there after
    // the restart.
    Seams::setInterval(QStringLiteral("MyCommand.bookmarkRefresh"), 600000);
    main()->codeWidget()->setCurrentIndex(main()->GetTabIndexFromToolTip(b));
    toggleAt(4);
    QCOMPARE(panel()->bookMarkLoop()->records("Demo", "qmr/src/b.lua").size(), 1);  // held back
    QTimer::singleShot(0, m_window, &MyTotalWindow::closeWindow);
    QCOMPARE(QApplication::exec(), 0);
    QTRY_VERIFY(!panel()->bookmarkTaskRunning());
    delete m_window;
    m_window = nullptr;
    const QStringList kept{"Demo/qmr/src/a.lua:3", "Demo/qmr/src/b.lua:2", "Demo/qmr/src/b.lua:4"};
    QCOMPARE(storedLines(), kept);

    makeWindow();
    QTRY_VERIFY(settled());
    QCOMPARE(pageLines(panel()->bookMarkModel()), kept);
    // The last files open again with their markers.
    QTRY_COMPARE(main()->codeWidget()->count(), 2);
    ManageDocument* reopened = qobject_cast<ManageDocument*>(main()->documents().value(b));
    QVERIFY(reopened);
    QTRY_COMPARE(reopened->getBookmark().size(), 2);

    // Deleting the bookmark of a file that is not open goes straight to the
    // records.
    main()->closeDocument(main()->GetTabIndexFromToolTip(a));
    panel()->setCurrentWidget(5);
    view = panel()->bookMarkView();
    view->expandAll();
    QApplication::processEvents();
    QStandardItem* aRow = panel()->bookMarkModel()->item(0)->child(0)->child(0);
    const QRect r = view->visualRect(aRow->index());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(r.right() - 8, r.top() + (r.bottom() - r.top() - 11) / 2 + 6));
    QTRY_VERIFY(settled());
    QCOMPARE(pageLines(panel()->bookMarkModel()), (QStringList{"Demo/qmr/src/b.lua:2", "Demo/qmr/src/b.lua:4"}));
    QCOMPARE(storedLines(), (QStringList{"Demo/qmr/src/b.lua:2", "Demo/qmr/src/b.lua:4"}));
}

// Bookmarks moved and added in a document whose changes are then thrown
// away: the page shows them while the document is open, and after the close
// it shows the file as saved again, as the store does.
void tst_PanelPages::discardedChangesTakeTheirBookmarks()
{
    const QString c = writeFile("Demo/qmr/src/c.lua", "c1\nc2\nc3\nc4\nc5\nc6\n");
    QTRY_VERIFY(settled());
    QVERIFY(main()->addFileWidget(c));
    QTRY_VERIFY(current()->bookmarksLoaded());
    toggleAt(1);
    QTRY_VERIFY(settled());
    QStandardItemModel* model = panel()->bookMarkModel();
    const QStringList saved{"Demo/qmr/src/c.lua:1"};
    QCOMPARE(pageLines(model), saved);
    QCOMPARE(storedLines(), saved);

    // Unsaved: a line above moves the bookmark down, and a second one is set.
    current()->getScintilla()->insertAt(QStringLiteral("new\n"), 0, 0);
    toggleAt(4);
    QTRY_COMPARE(pageLines(model), (QStringList{"Demo/qmr/src/c.lua:2", "Demo/qmr/src/c.lua:4"}));
    QTRY_VERIFY(settled());
    QCOMPARE(storedLines(), saved);

    // Closed without saving.
    {
        MessageBoxScript script;
        script.answer(QMessageBox::No);
        QVERIFY(!main()->closeDocument(main()->GetTabIndexFromToolTip(c)));
        QCOMPARE(script.calls().size(), 1);
    }
    QTRY_VERIFY(settled());
    QCOMPARE(pageLines(model), saved);
    QCOMPARE(panel()->bookMarkLoop()->records("Demo", "qmr/src/c.lua").size(), 1);
    QCOMPARE(storedLines(), saved);

    // Opened again, the file has its saved bookmark.
    QVERIFY(main()->addFileWidget(c));
    QTRY_VERIFY(current()->bookmarksLoaded());
    QCOMPARE(current()->getBookmark().size(), 1);
    QCOMPARE(current()->getBookmark().first().line, 1);
}

void tst_PanelPages::bookmarkThreadEndsAtEveryWayOut_data()
{
    QTest::addColumn<QString>("way");
    QTest::newRow("quit") << "quit";
    QTest::newRow("restart for another language") << "language";
    QTest::newRow("restart after data the link cannot read") << "phone data";
}

// Whichever way the program ends, the bookmark thread finishes what was
// posted, a toggle still held back by the interval included, and ends with
// the window.
void tst_PanelPages::bookmarkThreadEndsAtEveryWayOut()
{
    QFETCH(QString, way);
    // An interval no slow machine outlasts: the second toggle is held back.
    Seams::setInterval(QStringLiteral("MyCommand.bookmarkRefresh"), 600000);
    // A file of its own: the one of the row before reopens with the window.
    const QString name = way.left(way.indexOf(' ') < 0 ? way.size() : way.indexOf(' ')) + ".lua";
    const QString d = writeFile("Demo/qmr/src/" + name, "d1\nd2\nd3\nd4\n");
    QTRY_VERIFY(settled());
    QVERIFY(main()->addFileWidget(d));
    QTRY_VERIFY(current()->bookmarksLoaded());
    toggleAt(1);
    QTRY_VERIFY(settled());
    toggleAt(3);  // within the interval: held back
    QVERIFY(!panel()->bookMarkIdle());
    QCOMPARE(panel()->bookMarkLoop()->records("Demo", "qmr/src/" + name).size(), 1);

    MessageBoxScript script;
    if (way == "quit") {
        QTimer::singleShot(0, m_window, &MyTotalWindow::closeWindow);
    } else if (way == "language") {
        script.answer(QMessageBox::Yes);
        const int other = main()->languageVersion() == 1 ? 2 : 1;
        QTimer::singleShot(0, main(), [this, other]() { main()->changeLanguageVersion(other); });
    } else {
        script.answer(QMessageBox::Yes);
        QTimer::singleShot(0, main(), [this]() { main()->readDataError(); });
    }
    QCOMPARE(QApplication::exec(), 0);
    QCOMPARE(Restart::requested(), way != "quit");
    Restart::cancel();
    QSignalSpy ended(panel()->bookMarkLoop(), &QObject::destroyed);
    delete m_window;
    m_window = nullptr;
    // The thread had ended when the window went (a thread still running is
    // left behind, not destroyed).
    QCOMPARE(ended.count(), 1);
    QCOMPARE(storedLines(), (QStringList{"Demo/qmr/src/" + name + ":1", "Demo/qmr/src/" + name + ":3"}));
    QCOMPARE(script.unexpected(), 0);
}

void tst_PanelPages::savedDeviceConnectsByDoubleClick()
{
    delete m_window;
    m_window = nullptr;
    // A phone on loopback, saved under its name; the window searches only
    // loopback.
    WindowFixture::Window phone;
    StandInHost* host = phone.startPhone(QStringLiteral("127.0.0.61"));
    const QString entry = QStringLiteral("Desk:127.0.0.61:%1").arg(host->tcpPort());
    QSettings().setValue(QStringLiteral("TOTAL/IPS"), entry + QStringLiteral(";broken:1.2.3.4:0"));
    phone.open();
    m_window = phone.window();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));

    panel()->selectIpsWidget();
    QListView* view = panel()->ipsView();
    QCOMPARE(rowTexts(view->model()), QStringList{entry});
    QVERIFY(!main()->isLinked());
    MessageBoxScript boxes;
    boxes.answer(QMessageBox::Ok);
    doubleClick(view, view->visualRect(view->model()->index(0, 0)).center() - QPoint(30, 0));
    QTRY_VERIFY(main()->isLinked());
    QCOMPARE(main()->deviceAddress(), QStringLiteral("127.0.0.61"));
    // Told once, when the phone had said its name.
    QCOMPARE(boxes.calls().size(), 1);
    QCOMPARE(boxes.calls().at(0).text, QStringLiteral("connect success"));
    // The connect dialog came and went: a window manager gives the keyboard
    // back to the window (a dialog that went before the manager had handed
    // it the keyboard kept it, hidden).
    QTRY_VERIFY(!main()->connectDialog()->isVisible());
    if (ManagedDisplay::active())
        QTRY_COMPARE(QGuiApplication::focusWindow(), m_window->windowHandle());
    // A connection from the saved list adds no second row.
    QCOMPARE(rowTexts(view->model()), QStringList{entry});
    // The fixture closes the window before the phone.
    m_window = nullptr;
    phone.close();
}

// The debugger's stack reaches the page: the stop frame's file opens with
// its line marked, a double click shows another frame's place, and a frame
// whose file lies outside the project's script folder opens nothing.
// The phone writes its frames in English; the rows speak the program's
// language.
void tst_PanelPages::stackRowsInTheLanguage_data()
{
    QTest::addColumn<QString>("translation");
    QTest::addColumn<QString>("frame");
    QTest::addColumn<QString>("row");
    const QString chunk = QStringLiteral("main chunk at line 3 (defined in main.lua)");
    const QString function = QStringLiteral("add at line 7 (defined at sub/u.lua:5)");
    const QString chunkAt = QStringLiteral("main chunk at line 3 (defined at main.lua:0)");
    QTest::newRow("Chinese: main chunk") << "tavrin_cn.qm" << chunk << QString::fromUtf8("主代码块 第 3 行（定义于 main.lua）");
    QTest::newRow("Chinese: a function") << "tavrin_cn.qm" << function
                                         << QString::fromUtf8("add 第 7 行（定义于 sub/u.lua:5）");
    QTest::newRow("Chinese: main chunk of a string") << "tavrin_cn.qm" << chunkAt
                                                     << QString::fromUtf8("主代码块 第 3 行（定义于 main.lua:0）");
    QTest::newRow("Chinese: another text stays") << "tavrin_cn.qm" << "g" << "g";
    // How the interpreter names the function is a word of its own; the
    // name the script gave stays as it is.
    const struct {
        const char* kind;
        const char* chinese;
    } kinds[] = {
        {"global", "全局函数"}, {"local", "局部函数"}, {"method", "方法"}, {"field", "字段函数"},
        {"upvalue", "上值函数"}, {"function", "函数"}, {"for iterator", "for 迭代器"}, {"metamethod", "元方法"},
    };
    for (const auto& kind : kinds) {
        const QString frame = QStringLiteral("%1 'add' at line 7 (defined at sub/u.lua:5)").arg(kind.kind);
        QTest::newRow(qPrintable(QStringLiteral("Chinese: %1").arg(kind.kind)))
            << "tavrin_cn.qm" << frame << QString::fromUtf8(kind.chinese) + QString::fromUtf8(" 'add' 第 7 行（定义于 sub/u.lua:5）");
        QTest::newRow(qPrintable(QStringLiteral("English: %1").arg(kind.kind))) << "tavrin_en.qm" << frame << frame;
    }
    const QString anonymous = QStringLiteral("function <anonymous> at line 2 (defined at main.lua:1)");
    QTest::newRow("Chinese: an anonymous function")
        << "tavrin_cn.qm" << anonymous << QString::fromUtf8("匿名函数 第 2 行（定义于 main.lua:1）");
    QTest::newRow("English: an anonymous function")
        << "tavrin_en.qm" << anonymous << "anonymous function at line 2 (defined at main.lua:1)";
    QTest::newRow("Chinese: an unknown kind stays")
        << "tavrin_cn.qm" << "hook '?' at line 2 (defined at main.lua:1)"
        << QString::fromUtf8("hook '?' 第 2 行（定义于 main.lua:1）");
    QTest::newRow("English: main chunk") << "tavrin_en.qm" << chunk << chunk;
    QTest::newRow("English: a function") << "tavrin_en.qm" << function << function;
    QTest::newRow("English: main chunk of a string") << "tavrin_en.qm" << chunkAt << chunkAt;
}

void tst_PanelPages::stackRowsInTheLanguage()
{
    QFETCH(QString, translation);
    QFETCH(QString, frame);
    QFETCH(QString, row);
    RowLanguage language(translation);
    QVERIFY(language.loaded());
    const QString shown = MyCommand::stackRowText(frame);
    language.release();
    QCOMPARE(shown, row);
}

void tst_PanelPages::callStackInTheWindow()
{
    delete m_window;
    m_window = nullptr;
    const QString project = WindowFixture::makeProject(
        "Stack", "local a = 1\nlocal b = 2\nlocal c = 3\n", {{"src/sub/u.lua", "x = 1\ny = 2\n"}, {"outside.lua", "z = 1\n"}});
    QVERIFY(QFile::copy(project + "/qmr/outside.lua", WindowFixture::workFolder() + "/evil.lua"));
    WindowFixture::Window fixture;
    fixture.open();
    m_window = fixture.window();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    fixture.selectProject("Stack");

    // Each frame has a variable of its own, so the variable view tells
    // which frame was chosen.
    auto* root = new TValueComposite(QString(), QString(), nullptr);
    int number = 0;
    for (const char* text : {"main chunk at line 3 (defined at [string \"main.lua\"]:0)",
                             "f at line 2 (defined at sub/u.lua:1)", "g at line 1 (defined at ../outside.lua)",
                             "h at line 1 (defined in ../../../evil.lua)"}) {
        auto* frame = new TValueComposite(QString::fromUtf8(text), QString(), root);
        root->add(frame);
        frame->add(new TValueLeaf(QStringLiteral("v%1").arg(number++), QStringLiteral("1"), frame));
    }
    auto* variables = m_window->findChild<QTreeView*>(QStringLiteral("_variable_view"));
    QVERIFY(variables);
    const auto shownVariable = [variables]() { return variables->model()->index(0, 0).data().toString(); };
    int pageBefore = 0;
    for (int page = 1; page <= 6; ++page) {
        if (panel()->isPageOpen(page))
            pageBefore = page;
    }
    QVERIFY(pageBefore != 6);
    panel()->OnUpdateStackInfo(root);
    QVERIFY(panel()->pageWidget(6)->isVisible());
    QListView* view = panel()->callStackView();
    QCOMPARE(rowTexts(view->model()).first(), QStringLiteral("main chunk at line 3 (defined at main.lua:0)"));
    QCOMPARE(current()->getFileName(), project + "/qmr/src/main.lua");
    QCOMPARE(shownVariable(), QStringLiteral("v0 = 1"));
    const unsigned stopMark = 1u << ManageDocument::DebugLineMarker;
    QVERIFY(current()->getScintilla()->markersAtLine(2) & stopMark);

    doubleClick(view, view->visualRect(view->model()->index(1, 0)).center());
    QCOMPARE(current()->getFileName(), project + "/qmr/src/sub/u.lua");
    QCOMPARE(current()->getScintilla()->getCurrentLine(), 1);
    QCOMPARE(shownVariable(), QStringLiteral("v1 = 1"));
    // A chosen frame leaves the stop mark where it was.
    QVERIFY(!(current()->getScintilla()->markersAtLine(1) & stopMark));

    // A frame outside the script folder: its variables show, no file opens
    // and the caret stays.
    for (int row : {2, 3}) {
        doubleClick(view, view->visualRect(view->model()->index(row, 0)).center());
        QCOMPARE(shownVariable(), QStringLiteral("v%1 = 1").arg(row));
        QCOMPARE(current()->getFileName(), project + "/qmr/src/sub/u.lua");
        QCOMPARE(current()->getScintilla()->getCurrentLine(), 1);
    }
    for (const QString& path : main()->documents().keys())
        QVERIFY2(!path.endsWith("outside.lua") && !path.endsWith("evil.lua"), qPrintable(path));

    // Return on a row chooses its frame, as a double click does.
    view->setCurrentIndex(view->model()->index(0, 0));
    QTest::keyClick(view, Qt::Key_Return);
    QCOMPARE(shownVariable(), QStringLiteral("v0 = 1"));
    QCOMPARE(current()->getFileName(), project + "/qmr/src/main.lua");

    // The run ends: the rows go, and the panel is back on the page it
    // showed before, its button highlighted.
    main()->OnUpdateDebugStatus(4);
    QCOMPARE(view->model()->rowCount(), 0);
    QVERIFY(!panel()->pageWidget(6)->isVisible());
    QVERIFY(!panel()->isPageOpen(6));
    if (pageBefore != 0) {
        QVERIFY(panel()->pageWidget(pageBefore)->isVisible());
        QVERIFY(panel()->isPageOpen(pageBefore));
    }
    m_window = nullptr;
    fixture.close();
}

TAVRIN_TEST_MAIN_WITH(tst_PanelPages, ManagedDisplay::startIfAsked())
#include "tst_panelpages.moc"
