// The debugger as its user meets it, in the whole program window against
// the phone stand-in: a breakpoint set in main.lua, the debug button, the
// stop line marked with the variables shown, step into, over and out,
// continue, a breakpoint added while the script runs, stop; delete all.
// Then where a breakpoint change goes in each state of a session (with stub
// debug scripts), that only the debugged project's changes go there, that
// ending a session never waits for the worker, that a start still waiting
// for the phone can be ended, and that a session the phone's debugger breaks
// says why and gives every control back.
//
// With TAVRIN_SCREENSHOTS set to a folder, the window is shown and pictures
// of the main moments are written there.

#include <QDir>
#include <QElapsedTimer>
#include <QPushButton>
#include <QSplitter>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "device/debugscriptaction.h"
#include "device/linkrequests.h"
#include "device/tvaluecomponent.h"
#include "device/vorndebugtoolbar.h"
#include "editor/managedocument.h"
#include "editor/sqlitetool.h"
#include "editor/textdocument.h"
#include "projects/dirfunctions.h"
#include "projects/localinterfaces.h"
#include "common/mytabwidget.h"
#include "common/seams.h"
#include "tests/device/fakedebugger.h"
#include "tests/common/buildhold.h"
#include "tests/common/portturn.h"
#include "tests/common/sqliteholder.h"
#include "tests/device/windowfixture.h"

using FakeDebugger::connectFrom;

using WindowFixture::makeProject;
using WindowFixture::workFolder;

namespace {

const QByteArray kMain = "local util = require('util')\n"      // 1
                         "local t = {a = 1, b = {c = 'x'}}\n"  // 2
                         "local total = 0\n"                   // 3
                         "for i = 1, 3 do\n"                   // 4
                         "  total = util.add(total, i)\n"      // 5
                         "end\n"                               // 6
                         "print('total', total)\n"             // 7
                         "local spins = 0\n"                   // 8
                         "while true do\n"                     // 9
                         "  spins = spins + 1; if spins == 1 then print('spinning') end\n"  // 10
                         "end\n";                              // 11

const QByteArray kUtil = "local M = {}\n"         // 1
                         "function M.add(x, y)\n" // 2
                         "  local s = x + y\n"    // 3
                         "  return s\n"           // 4
                         "end\n"                  // 5
                         "return M\n";            // 6

// Breakpoints of the store as "project:file:line".
QStringList stored()
{
    QStringList out;
    const BookMarkData data = SQLiteTool::GetInstance()->GetBreakPointData();
    for (auto p = data.cbegin(); p != data.cend(); ++p)
        for (auto f = p.value().cbegin(); f != p.value().cend(); ++f)
            for (const BookMark& b : f.value())
                out << QString("%1:%2:%3").arg(p.key(), f.key()).arg(b.line);
    return out;
}

// The colour the stop line's background is painted in while the editor has
// the focus and its caret lies on that line.
QColor stopLineColour(ManageDocument* doc, int line)
{
    TextDocument* editor = doc->getScintilla();
    if (!editor->isVisible())
        editor->resize(600, 400);  // a window not shown has not laid it out
    QFocusEvent focus(QEvent::FocusIn, Qt::OtherFocusReason);
    QCoreApplication::sendEvent(editor, &focus);
    editor->setCursorPosition(line, 0);
    // A first picture settles the editor's layout and scrolling; the line's
    // place is read after it.
    editor->viewport()->grab();
    const long position = editor->positionFromLineIndex(line, 0);
    const int y = int(editor->SendScintilla(QsciScintilla::SCI_POINTYFROMPOSITION, 0UL, position))
                  + editor->textHeight(line) / 2;
    const QImage picture = editor->viewport()->grab().toImage();
    return picture.pixelColor(picture.width() - 10, y);
}

int stopLine(ManageDocument* doc)
{
    return doc ? doc->getScintilla()->markerFindNext(0, 1 << ManageDocument::DebugLineMarker) : -1;
}

} // namespace

class tst_DebugWindow : public QObject
{
    Q_OBJECT
private:
    WindowFixture::Window m_fixture;
    std::unique_ptr<QTemporaryDir> m_stubs;
    StandInHost* m_host = nullptr;

    MyMainWindow* main() const { return m_fixture.main(); }
    MyToolBar* bar() const { return m_fixture.bar(); }
    vornDebugToolBar* debugBar() const { return main()->debugToolBar(); }
    QPushButton* debugButton(int button) const { return debugBar()->button(button); }

    QString src(const QString& file) const { return workFolder() + "/Demo/qmr/src/" + file; }

    ManageDocument* document(const QString& path) const
    {
        return qobject_cast<ManageDocument*>(main()->documents().value(path));
    }
    ManageDocument* currentDocument() const
    {
        return main()->GetDocFromTabIndex(main()->codeWidget()->currentIndex());
    }
    ManageDocument* open(const QString& path)
    {
        main()->onJumpTopSymbol(path, 0);
        return document(path);
    }

    // The rows of the variable view's top level.
    QStringList variables() const
    {
        auto* view = m_fixture.window()->findChild<QTreeView*>(QStringLiteral("_variable_view"));
        QStringList rows;
        for (int i = 0; view && i < view->model()->rowCount(); ++i)
            rows << view->model()->index(i, 0).data().toString();
        rows.sort();
        return rows;
    }
    QList<bool> debugButtons() const
    {
        QList<bool> on;
        for (int i = 0; i < vornDebugToolBar::ButtonCount; ++i)
            on << debugButton(i)->isEnabled();
        return on;
    }

    void shot(const QString& name)
    {
        const QString folder = qEnvironmentVariable("TAVRIN_SCREENSHOTS");
        if (folder.isEmpty())
            return;
        QTest::qWait(150);
        QDir().mkpath(folder);
        m_fixture.window()->grab().save(folder + "/debug-" + name + ".png");
    }

    void openWindow()
    {
        m_fixture.open();
        if (!qEnvironmentVariableIsEmpty("TAVRIN_SCREENSHOTS")) {
            m_fixture.window()->resize(1500, 950);
            m_fixture.window()->show();
        }
    }

    // A stub debug script whose startDebug runs body; its calls of
    // ide:breakpoint and ide:DelAllbreakpoints are written to the log, with
    // "poll" when they came while startDebug ran and "direct" after.  Its
    // go() polls until the test lets it go; the file "waiting" says that it
    // has begun.
    QString writeStub(const QByteArray& body)
    {
        QDir().mkpath(m_stubs->filePath("lualibs"));
        const QByteArray log = m_stubs->filePath("log").toUtf8();
        const QByteArray go = m_stubs->filePath("go").toUtf8();
        const QByteArray waiting = m_stubs->filePath("waiting").toUtf8();
        QFile f(m_stubs->filePath("lualibs/debug.lua"));
        f.open(QIODevice::WriteOnly);
        f.write("local log = assert(io.open('" + log + "', 'a'))\nlog:setvbuf('no')\n"
                "local inCall = false\n"
                "local sleep = require('socket.core').sleep\n"
                "local function go()\n"
                "  io.open('" + waiting + "', 'w'):close()\n"
                "  while not lua_vorn_debug_checkWhenRunning() do\n"
                "    local f = io.open('" + go + "') if f then f:close() return end\n"
                "    sleep(0.01)\n"
                "  end\n"
                "end\n"
                "ide = {}\n"
                "function ide:breakpoint(f, l, on) log:write(inCall and 'poll' or 'direct', ' ', f, ' ', l, ' ', tostring(on), '\\n') end\n"
                "function ide:DelAllbreakpoints() log:write(inCall and 'poll' or 'direct', ' delete all\\n') end\n"
                "function ide:stopDebug() end\n"
                "function ide:startDebug()\n  inCall = true\n" + body + "\n  inCall = false\n  return true\nend\n");
        return m_stubs->path();
    }
    QString stubLog() const { return QString::fromUtf8(TestEnv::readAll(m_stubs->filePath("log"))); }
    void letTheStubGo() { TestEnv::writeFile(m_stubs->filePath("go"), "go"); }

    // Connected to a phone with the project Demo selected and main.lua open.
    ManageDocument* readyWindow(const QString& phoneAddress, bool runScripts, const QByteArray& main = kMain)
    {
        makeProject("Demo", main, {{"src/util.lua", kUtil}});
        m_host = m_fixture.startPhone(phoneAddress, "2.1.0", runScripts);
        openWindow();
        m_fixture.connectTo(m_host);
        m_fixture.selectProject("Demo");
        return open(src("main.lua"));
    }

    // Starts a session whose debug script is the stub at folder.
    void pressDebugWithStub(const QString& folder)
    {
        Seams::setProgramDir(folder);
        bar()->m_buttonDebug->click();
        QTRY_VERIFY(main()->debugThread()->isRunning());
    }

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void debugSessionEndToEnd();
    void breakpointRouting_data();
    void breakpointRouting();
    void otherProjectsKeepTheirBreakpoints_data();
    void otherProjectsKeepTheirBreakpoints();
    void breakpointsReadLateReachTheSession_data();
    void breakpointsReadLateReachTheSession();
    void sessionEndNeverWaits();
    void startWaitingForThePhoneEnds_data();
    void startWaitingForThePhoneEnds();
    void stopWhileTheDebugPackageIsBuilt_data();
    void stopWhileTheDebugPackageIsBuilt();
    void doubleClickStartsOnce();
    void documentsOpenedWhileStartingAreReadOnly();
    void linkLossEndsTheSession_data();
    void linkLossEndsTheSession();
    void failedSessionGivesBackItsControls_data();
    void failedSessionGivesBackItsControls();
    void quitStopsTheDebugRunOnThePhone_data();
    void quitStopsTheDebugRunOnThePhone();
    void debugStopIsAnswered_data();
    void debugStopIsAnswered();
    void lateStopAnswerAndTheDebugger_data();
    void lateStopAnswerAndTheDebugger();
    void scriptErrorEndsTheSession_data();
    void scriptErrorEndsTheSession();
    void debugAreaPaintsItsGround();
};

// The window is translucent: a place that no widget paints shows black (or
// whatever lies behind the window).  The debug area has none, also after its
// splitter has moved.
void tst_DebugWindow::debugAreaPaintsItsGround()
{
    openWindow();
    QWidget* window = m_fixture.window();
    window->resize(1500, 950);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    auto* area = window->findChild<QWidget*>(QStringLiteral("_debug_widget"));
    auto* split = area->findChild<QSplitter*>();
    QVERIFY(split);
    for (int shift : {0, 200}) {
        const QList<int> sizes = split->sizes();
        split->setSizes({sizes.at(0) + shift, sizes.at(1) - shift});
        const QImage picture = window->grab().toImage();
        const QRect rect(area->mapTo(window, QPoint(0, 0)), area->size());
        int holes = 0;
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x <= rect.right(); ++x)
                holes += qAlpha(picture.pixel(x, y)) < 255;
        QVERIFY2(holes == 0, qPrintable(QString("%1 pixels unpainted (shift %2)").arg(holes).arg(shift)));
    }
}

void tst_DebugWindow::initTestCase()
{
    QLoggingCategory::setFilterRules("default.debug=false\ndefault.info=false");
    // The link reports the address it sees (loopback), not a LAN address.
    ProjectSeams::networkInterfaces = [] { return QList<LocalInterface>(); };
}

void tst_DebugWindow::init()
{
    Seams::clearIntervals();
    Seams::setInterval("ManageSocket.heartbeat", 600000);
    Seams::setInterval("ManageSocket.logBatch", 30);
    SQLiteTool::GetInstance()->DelAllBreakPointData();
    m_stubs = std::make_unique<QTemporaryDir>();
    for (const char* project : {"Demo", "Other", "Demo2"})
        DeleteDirectory(workFolder() + "/" + project);
}

void tst_DebugWindow::cleanup()
{
    Seams::setProgramDir(QStringLiteral(TAVRIN_PROGRAM_DIR));
    m_fixture.close();
    Seams::reset();
    Seams::setProgramDir(QStringLiteral(TAVRIN_PROGRAM_DIR));
    MessageBoxScript::installStrict();
}

void tst_DebugWindow::debugSessionEndToEnd()
{
    using B = vornDebugToolBar;
    ManageDocument* mainDoc = readyWindow("127.0.0.81", true);
    QVERIFY(mainDoc);
    mainDoc->addOrRemoveBreakpoint(4);  // line 5: total = util.add(total, i)
    QCOMPARE(stored(), QStringList{"Demo:qmr/src/main.lua:4"});
    // Whenever a stop's line reaches the window, the tool bar already says
    // "stopped": the step buttons are on for every line shown.  (Queued
    // from the worker, this runs after every report the worker sent first.)
    QList<QList<bool>> barAtEachStop;
    connect(main()->debugScriptAction(), &DebugScriptAction::gotoUpdateStackInfo, this,
            [&] { barAtEachStop << debugButtons(); }, Qt::QueuedConnection);

    // Debug: the phone runs the package, the script stops at the breakpoint.
    bar()->m_buttonDebug->click();
    QTRY_VERIFY_WITH_TIMEOUT(main()->isDebugging(), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(stopLine(mainDoc), 4, 20000);
    QCOMPARE(bar()->m_buttonDebug->text(), QString("stop debug"));
    QVERIFY(mainDoc->getScintilla()->isReadOnly());
    QVERIFY(variables().contains("total = 0"));
    QVERIFY(variables().contains("i = 1"));
    QVERIFY(!variables().filter(QRegularExpression("^t = table")).isEmpty());
    QCOMPARE(debugButtons(), (QList<bool>{true, true, true, true, true, true}));
    QVERIFY(!main()->isScriptRunning());  // a debug run is no run of the run button
    QCOMPARE(stopLineColour(mainDoc, 4), QColor(Qt::red));
    shot("1-stopped-at-breakpoint");

    // Step into util.add: its file opens with the line marked.
    debugButton(B::Step)->click();
    QTRY_VERIFY_WITH_TIMEOUT(document(src("util.lua")) && stopLine(document(src("util.lua"))) == 2, 10000);
    ManageDocument* utilDoc = document(src("util.lua"));
    QCOMPARE(currentDocument(), utilDoc);
    QCOMPARE(stopLine(mainDoc), -1);
    QCOMPARE(variables(), (QStringList{"x = 0", "y = 1"}));
    QVERIFY(utilDoc->getScintilla()->isReadOnly());
    shot("2-stepped-into-another-file");

    // Step over, then out: back in main.lua, the loop's next round.
    debugButton(B::Over)->click();
    QTRY_COMPARE_WITH_TIMEOUT(stopLine(utilDoc), 3, 10000);
    QVERIFY(variables().contains("s = 1"));
    debugButton(B::Out)->click();
    QTRY_COMPARE_WITH_TIMEOUT(stopLine(mainDoc), 3, 10000);
    QCOMPARE(currentDocument(), mainDoc);
    QCOMPARE(stopLine(utilDoc), -1);
    QVERIFY(variables().contains("total = 1"));

    // Continue: the breakpoint again, on the second round.
    debugButton(B::Continue)->click();
    QTRY_COMPARE_WITH_TIMEOUT(stopLine(mainDoc), 4, 10000);
    QVERIFY(variables().contains("i = 2"));

    // The breakpoint goes while suspended; the script then spins, and a
    // breakpoint set while it runs stops it.
    mainDoc->addOrRemoveBreakpoint(4);
    debugButton(B::Continue)->click();
    QTRY_VERIFY(main()->debugScriptAction()->isRunning());
    QTRY_COMPARE(debugButtons(), (QList<bool>{false, true, false, false, false, true}));
    // The first spin prints a line, which the script reaches only past the
    // removed breakpoint's line on the last round.
    QTRY_VERIFY_WITH_TIMEOUT(m_fixture.pane().contains("] spinning\n"), 10000);
    QCOMPARE(stopLine(mainDoc), -1);
    mainDoc->addOrRemoveBreakpoint(9);  // line 10: spins = spins + 1
    QTRY_COMPARE_WITH_TIMEOUT(stopLine(mainDoc), 9, 10000);
    QVERIFY(!variables().filter(QRegularExpression("^spins = [1-9]")).isEmpty());
    QVERIFY(variables().contains("total = 6"));
    shot("3-breakpoint-set-while-running");

    QCOMPARE(barAtEachStop.size(), 6);
    for (const QList<bool>& bar : qAsConst(barAtEachStop))
        QCOMPARE(bar, (QList<bool>{true, true, true, true, true, true}));

    // Stop: the session ends, and so does the script on the phone.
    debugButton(B::Stop)->click();
    QTRY_VERIFY(!main()->isDebugging());
    QCOMPARE(bar()->m_buttonDebug->text(), QString("debug"));
    QVERIFY(!mainDoc->getScintilla()->isReadOnly());
    QCOMPARE(stopLine(mainDoc), -1);
    QCOMPARE(variables(), QStringList());
    QTRY_VERIFY_WITH_TIMEOUT(main()->debugThread()->isFinished(), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(m_host->scriptExits().size(), 1, 10000);
    shot("4-stopped");

    // Delete all, with no session: markers and store at once.
    QCOMPARE(stored(), QStringList{"Demo:qmr/src/main.lua:9"});
    debugButton(B::DelAllBreakPoints)->click();
    QCOMPARE(stored(), QStringList());
    QCOMPARE(mainDoc->getBreakPoint().size(), 0);
}

void tst_DebugWindow::breakpointRouting_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<bool>("deleteAll");
    QTest::addColumn<QString>("arrives");  // the stub's log line, empty: nothing reaches it

    const QString toggle = " main.lua 2 true\n";
    const QString all = " delete all\n";
    QTest::newRow("idle: the store only") << "idle" << false << "";
    QTest::newRow("starting: at the next poll") << "starting" << false << "poll" + toggle;
    QTest::newRow("running: at the next poll") << "running" << false << "poll" + toggle;
    QTest::newRow("suspended: at once") << "suspended" << false << "direct" + toggle;
    QTest::newRow("delete all, idle: the store only") << "idle" << true << "";
    QTest::newRow("delete all, starting") << "starting" << true << "poll" + all;
    QTest::newRow("delete all, running") << "running" << true << "poll" + all;
    QTest::newRow("delete all, suspended") << "suspended" << true << "direct" + all;
}

void tst_DebugWindow::breakpointRouting()
{
    QFETCH(QString, state);
    QFETCH(bool, deleteAll);
    QFETCH(QString, arrives);
    ManageDocument* doc = readyWindow("127.0.0.82", false);
    QVERIFY(doc);
    if (deleteAll)
        doc->addOrRemoveBreakpoint(3);

    if (state == "starting") {
        pressDebugWithStub(writeStub("go()\nlua_vorn_debug_updateDebugStatus(0)"));
        // Inside startDebug: a change now waits for the script's next poll.
        QTRY_VERIFY(QFile::exists(m_stubs->filePath("waiting")));
        QVERIFY(!main()->isDebugging());
    } else if (state == "running") {
        pressDebugWithStub(writeStub("lua_vorn_debug_updateDebugStatus(0)\nlua_vorn_debug_updateDebugStatus(1)\n"
                                     "go()\nlua_vorn_debug_updateDebugStatus(2)"));
        QTRY_VERIFY(main()->isDebugging() && main()->debugScriptAction()->isRunning());
    } else if (state == "suspended") {
        pressDebugWithStub(writeStub("lua_vorn_debug_updateDebugStatus(0)\nlua_vorn_debug_updateDebugStatus(2)"));
        QTRY_VERIFY(main()->isDebugging() && debugButton(vornDebugToolBar::Over)->isEnabled());
    }
    Seams::setProgramDir(QStringLiteral(TAVRIN_PROGRAM_DIR));

    // The window's two ways to the worker besides the queue of a running
    // call; it takes either at once, inside the change.
    QSignalSpy toWorker(main(), &MyMainWindow::updateBreakpoint);
    QSignalSpy allToWorker(main(), &MyMainWindow::delAllBreakPoints);
    if (deleteAll) {
        debugButton(vornDebugToolBar::DelAllBreakPoints)->click();
        QCOMPARE(stored(), QStringList());
        QCOMPARE(doc->getBreakPoint().size(), 0);
    } else {
        doc->addOrRemoveBreakpoint(1);
        QCOMPARE(stored(), QStringList{"Demo:qmr/src/main.lua:1"});
    }
    if (arrives.isEmpty()) {
        // No session: no script runs that could have it, and the window
        // sent the worker nothing.
        QVERIFY(!main()->debugThread()->isRunning());
        QCOMPARE(toWorker.count(), 0);
        QCOMPARE(allToWorker.count(), 0);
        QCOMPARE(stubLog(), QString());
    } else {
        QTRY_COMPARE(stubLog(), arrives);
    }
    letTheStubGo();
}

void tst_DebugWindow::otherProjectsKeepTheirBreakpoints_data()
{
    QTest::addColumn<QString>("project");  // of the document toggled; Demo is debugged
    QTest::addColumn<QString>("state");
    QTest::addColumn<bool>("forwarded");

    QTest::newRow("debugged project, suspended") << "Demo" << "suspended" << true;
    QTest::newRow("debugged project, running") << "Demo" << "running" << true;
    QTest::newRow("another project, suspended") << "Other" << "suspended" << false;
    QTest::newRow("another project, running") << "Other" << "running" << false;
    QTest::newRow("a project whose name begins alike") << "Demo2" << "suspended" << false;
}

void tst_DebugWindow::otherProjectsKeepTheirBreakpoints()
{
    // Every project has its own main.lua, which the debug script would take
    // for the debugged project's.
    QFETCH(QString, project);
    QFETCH(QString, state);
    QFETCH(bool, forwarded);
    if (project != "Demo")
        makeProject(project, kMain);
    ManageDocument* demoDoc = readyWindow("127.0.0.86", false);
    QVERIFY(demoDoc);
    const QString path = workFolder() + "/" + project + "/qmr/src/main.lua";
    ManageDocument* doc = project == "Demo" ? demoDoc : open(path);
    QVERIFY(doc);

    QString mode;
    if (state == "suspended") {
        pressDebugWithStub(writeStub("lua_vorn_debug_updateDebugStatus(0)\nlua_vorn_debug_updateDebugStatus(2)"));
        QTRY_VERIFY(main()->isDebugging() && debugButton(vornDebugToolBar::Over)->isEnabled());
        mode = "direct";
    } else {
        pressDebugWithStub(writeStub("lua_vorn_debug_updateDebugStatus(0)\nlua_vorn_debug_updateDebugStatus(1)\n"
                                     "go()\nlua_vorn_debug_updateDebugStatus(2)"));
        QTRY_VERIFY(main()->isDebugging() && main()->debugScriptAction()->isRunning());
        mode = "poll";
    }
    Seams::setProgramDir(QStringLiteral(TAVRIN_PROGRAM_DIR));

    // Set on lines 10 and 8, then cleared on line 10; then, as a mark that
    // everything before has been through, a breakpoint of the debugged
    // project on line 2.
    doc->addOrRemoveBreakpoint(9);
    doc->addOrRemoveBreakpoint(7);
    doc->addOrRemoveBreakpoint(9);
    demoDoc->addOrRemoveBreakpoint(1);
    QString arrives;
    if (forwarded) {
        for (const char* change : {" main.lua 10 true\n", " main.lua 8 true\n", " main.lua 10 false\n"})
            arrives += mode + change;
    }
    arrives += mode + " main.lua 2 true\n";
    QTRY_COMPARE(stubLog(), arrives);

    // The toggling document keeps its markers and the store its rows.
    QCOMPARE(doc->getBreakPoint().size(), project == "Demo" ? 2 : 1);
    QVERIFY(stored().contains(project + ":qmr/src/main.lua:7"));
    QVERIFY(!stored().contains(project + ":qmr/src/main.lua:9"));
    letTheStubGo();
}

// Another program holds the bookmark database while main.lua is opened and
// as the session starts: the session runs without the stored breakpoints.
// Once the holder lets go, the document reads them, where the edits since
// took them, and the session gets them there.
void tst_DebugWindow::breakpointsReadLateReachTheSession_data()
{
    QTest::addColumn<bool>("lineAbove");  // a line inserted at the top before the start
    QTest::addColumn<QString>("arrives");
    QTest::addColumn<QString>("stays");   // in the store
    QTest::newRow("the text as read") << false << "poll main.lua 5 true\n" << "Demo:qmr/src/main.lua:4";
    QTest::newRow("a line inserted above it")
        << true << "poll main.lua 5 false\npoll main.lua 6 true\n" << "Demo:qmr/src/main.lua:5";
}

void tst_DebugWindow::breakpointsReadLateReachTheSession()
{
    QFETCH(bool, lineAbove);
    QFETCH(QString, arrives);
    QFETCH(QString, stays);
    Seams::setInterval(QStringLiteral("SQLiteTool.heldRetry"), 50);
    Seams::setInterval(QStringLiteral("SQLiteTool.busyBudget"), 200);
    Seams::setInterval(QStringLiteral("SQLiteTool.readRound"), 20);
    // On "total = util.add(total, i)".
    QList<BookMark> records{{"Demo", "qmr/src/main.lua", 4, "total = util.add(total, i)"}};
    SQLiteTool::GetInstance()->UpdateBreakPointData(records);
    SqliteHolder holder(SQLiteTool::GetInstance()->databaseFile());
    QTRY_VERIFY(holder.held());
    ManageDocument* doc = readyWindow("127.0.0.143", false);
    QVERIFY(doc);
    QTRY_VERIFY(doc->bookmarksLoaded());
    QVERIFY(!doc->marksRead(ManageDocument::BreakpointMarker));
    if (lineAbove) {
        // Saved, as a debug start saves the project's files.
        doc->getScintilla()->insertAt(QStringLiteral("-- a comment\n"), 0, 0);
        QVERIFY(main()->saveFileIndex(main()->codeWidget()->currentIndex()));
    }

    pressDebugWithStub(writeStub("lua_vorn_debug_reSetBreakpoints()\ngo()\nlua_vorn_debug_updateDebugStatus(0)"));
    QTRY_VERIFY(QFile::exists(m_stubs->filePath("waiting")));
    QTRY_VERIFY(main()->outputPane()->getScintilla()->text().contains(
        QStringLiteral("the stored breakpoints could not be read")));
    Seams::setProgramDir(QStringLiteral(TAVRIN_PROGRAM_DIR));
    QCOMPARE(stubLog(), QString());

    QVERIFY(!holder.letGoByItself());
    holder.release();
    QVERIFY(holder.wait(60000));
    QTRY_VERIFY_WITH_TIMEOUT(doc->marksRead(ManageDocument::BreakpointMarker), 20000);
    QTRY_COMPARE(stubLog(), arrives);
    QCOMPARE(doc->getBreakPoint().size(), 1);
    QCOMPARE(doc->getBreakPoint().first().content, QStringLiteral("total = util.add(total, i)"));
    QTRY_COMPARE(stored(), QStringList{stays});
    letTheStubGo();
}

void tst_DebugWindow::sessionEndNeverWaits()
{
    // The script neither polls nor returns until it is let go; the phone
    // reports that the script stopped.  The window ends the session at once
    // and the worker's thread ends by itself later.  (A window that waited
    // for the worker would return only once a rescue lets the script go.)
    readyWindow("127.0.0.83", false);
    const QByteArray go = m_stubs->filePath("go").toUtf8();
    pressDebugWithStub(writeStub("lua_vorn_debug_updateDebugStatus(0)\nlua_vorn_debug_updateDebugStatus(1)\n"
                                 "while not io.open('" + go + "') do sleep(0.01) end"));
    QTRY_VERIFY(main()->isDebugging() && main()->debugScriptAction()->isRunning());
    std::mutex lock;
    std::condition_variable wake;
    bool returned = false;
    std::atomic<bool> rescued{false};
    std::thread rescue([&] {
        std::unique_lock<std::mutex> l(lock);
        if (!wake.wait_for(l, std::chrono::seconds(20), [&] { return returned; })) {
            rescued = true;
            letTheStubGo();
        }
    });
    main()->acceptSignal(1);
    {
        std::lock_guard<std::mutex> l(lock);
        returned = true;
    }
    wake.notify_all();
    rescue.join();
    QVERIFY(!rescued);
    QVERIFY(!main()->isDebugging());
    QCOMPARE(bar()->m_buttonDebug->text(), QString("debug"));
    QVERIFY(bar()->m_buttonDebug->isEnabled());
    QVERIFY(main()->debugThread()->isRunning());
    // A new press while the old session winds down starts nothing.
    bar()->m_buttonDebug->click();
    QVERIFY(!main()->isDebugging());
    QVERIFY(main()->debugThread()->isRunning());
    letTheStubGo();
    QTRY_VERIFY_WITH_TIMEOUT(main()->debugThread()->isFinished(), 5000);
}

void tst_DebugWindow::startWaitingForThePhoneEnds_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("told");  // stops the phone gets for the package it runs
    QTest::newRow("the stop button") << "stop" << 1;
    // The main tool bar's debug button reads "stop debug" from the press
    // that started the session.
    QTest::newRow("the debug button") << "debug button" << 1;
    QTest::newRow("the phone link drops") << "link" << 0;
    // The package's client would connect to a closed port and let the
    // script run without its debugger.
    QTest::newRow("the user disconnects the phone") << "disconnect" << 1;
}

void tst_DebugWindow::startWaitingForThePhoneEnds()
{
    // The phone takes the debug package but runs nothing, so its client
    // never connects: the debug script waits on its port for the phone.
    // Ending the start closes that port well before the script's own
    // one-minute wait is up.
    QFETCH(QString, how);
    QFETCH(int, told);
    Seams::setInterval("runGuard", 0);
    ManageDocument* doc = readyWindow("127.0.0.87", false);
    QVERIFY(doc);
    bar()->m_buttonDebug->click();
    QTRY_COMPARE_WITH_TIMEOUT(m_host->packages().size(), 1, 20000);
    // The phone holds the package before the link's report of it reaches
    // the window; the start waits for the phone once the window knows.
    QTRY_VERIFY_WITH_TIMEOUT(main()->pendingJob() == LocalRun, 20000);
    const QString listen = main()->debugScriptAction()->job().listenAddress;
    QVERIFY(!listen.isEmpty());
    // The port is open (a stranger's connection is taken and turned away,
    // which leaves the start waiting).
    QTcpSocket before;
    QVERIFY(connectFrom(before, "127.0.0.99", listen));
    QVERIFY(!main()->isDebugging());
    QVERIFY(bar()->m_buttonDebug->isEnabled());
    QCOMPARE(bar()->m_buttonDebug->text(), QString("stop debug"));
    QCOMPARE(debugButtons(), (QList<bool>{false, true, false, false, false, true}));
    shot("5-starting-" + how);

    MessageBoxScript boxes;
    boxes.answer(QMessageBox::Ok);
    if (how == "stop") {
        // Pressed with the mouse, Stop takes the keyboard from the editor;
        // the start's end turns it off.
        doc->addOrRemoveBreakpoint(1);
        m_fixture.window()->show();
        QApplication::setActiveWindow(m_fixture.window());
        QVERIFY(QTest::qWaitForWindowActive(m_fixture.window()));
        doc->getScintilla()->setFocus(Qt::MouseFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(doc->getScintilla()));
        QTest::mouseClick(debugButton(vornDebugToolBar::Stop), Qt::LeftButton);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(debugButton(vornDebugToolBar::Stop)));
    } else if (how == "debug button") {
        bar()->m_buttonDebug->click();
        // Pressed once: the start ends by itself now.
        QVERIFY(!bar()->m_buttonDebug->isEnabled());
    } else if (how == "disconnect") {
        // The device button of a linked window drops the link, without a box.
        main()->addDeviceIp();
        QTRY_VERIFY(!main()->isLinked());
        QCOMPARE(boxes.calls().size(), 0);
    } else {
        // At the loss, not once the user has closed the box: the start
        // ends, and its port closes, while the box is still open.
        bool endedWhileOpen = false;
        boxes.whileOpen([&](const MessageBoxCall&) {
            QTRY_VERIFY_WITH_TIMEOUT(main()->debugThread()->isFinished(), 20000);
            QTcpSocket during;
            QVERIFY(!connectFrom(during, "127.0.0.99", listen));
            endedWhileOpen = true;
        });
        m_host->call([](PhoneStandIn* s) { s->closeClient(); });
        QTRY_VERIFY(!main()->isLinked());
        QVERIFY(endedWhileOpen);
        QCOMPARE(boxes.calls().size(), 1);
    }
    QTRY_VERIFY_WITH_TIMEOUT(main()->debugThread()->isFinished(), 20000);
    QTcpSocket after;
    QVERIFY(!connectFrom(after, "127.0.0.99", listen));
    QVERIFY(!main()->isDebugging());
    QVERIFY(bar()->m_buttonDebug->isEnabled());
    QCOMPARE(bar()->m_buttonDebug->text(), QString("debug"));
    QCOMPARE(debugButtons(), (QList<bool>{true, false, false, false, false, true}));
    QVERIFY(!doc->getScintilla()->isReadOnly());
    if (how == "stop") {
        // The keyboard is back in the editor, not on "Delete All
        // Breakpoints": a stray Space deletes nothing.
        QTRY_VERIFY2(QApplication::focusWidget() == doc->getScintilla(),
                     qPrintable(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : "nothing"));
        QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Space);
        QCOMPARE(stored(), QStringList{"Demo:qmr/src/main.lua:1"});
    }
    QTRY_COMPARE(m_host->count(LinkRequests::ScriptStopReq), told);
    // The user's stop is said; a lost or dropped link says itself.
    const bool byStop = how == "stop" || how == "debug button";
    QCOMPARE(m_fixture.pane().count(DebugScriptAction::stoppedWaitingText()), byStop ? 1 : 0);
    shot("6-start-ended-" + how);
}

void tst_DebugWindow::stopWhileTheDebugPackageIsBuilt_data()
{
    QTest::addColumn<QString>("control");
    QTest::newRow("the debug button") << "debug button";
    QTest::newRow("the debug bar's Stop") << "debug bar";
}

void tst_DebugWindow::stopWhileTheDebugPackageIsBuilt()
{
    // The debug package of a large project takes long to build (the build
    // is held at its first folder): Stop ends it at its next file, without
    // the window waiting for it; the pane says what was stopped, nothing
    // reaches the phone, and the session gives back everything it took.
    QFETCH(QString, control);
    Seams::setInterval("runGuard", 0);
    ManageDocument* doc = readyWindow("127.0.0.88", false);
    QVERIFY(doc);
    const QStringList idle = m_fixture.controls();
    BuildHold build("/Demo/qmr");
    bar()->m_buttonDebug->click();
    QTRY_VERIFY_WITH_TIMEOUT(build.entered(), 20000);
    QCOMPARE(bar()->m_buttonDebug->text(), QString("stop debug"));
    QVERIFY(bar()->m_buttonDebug->isEnabled());
    QVERIFY(debugButton(vornDebugToolBar::Stop)->isEnabled());
    if (control == "debug button")
        bar()->m_buttonDebug->click();
    else
        debugButton(vornDebugToolBar::Stop)->click();
    QVERIFY(build.holding());
    build.release();
    QTRY_VERIFY_WITH_TIMEOUT(main()->debugThread()->isFinished(), 20000);
    QVERIFY2(build.listedAfter() <= 1, qPrintable(QString("%1 folders listed after the stop").arg(build.listedAfter())));
    QCOMPARE(m_fixture.pane().count(packageStoppedText()), 1);
    QVERIFY(!m_fixture.pane().contains(DebugScriptAction::stoppedWaitingText()));
    QCOMPARE(m_host->packages().size(), 0);
    QCOMPARE(QDir(workFolder() + "/Demo").entryList({"studio_temp_directory-*"}, QDir::AllEntries | QDir::Hidden),
             QStringList());
    QTRY_COMPARE(m_fixture.controls(), idle);
    QVERIFY(!doc->getScintilla()->isReadOnly());
}

void tst_DebugWindow::doubleClickStartsOnce()
{
    // The second press of a double click on "debug" meets the button that
    // now reads "stop debug", and stops nothing.
    readyWindow("127.0.0.89", false);
    MessageBoxScript boxes;
    boxes.answer(QMessageBox::Ok);
    bar()->m_buttonDebug->click();
    bar()->m_buttonDebug->click();
    QCOMPARE(boxes.calls().size(), 1);
    QCOMPARE(boxes.calls().at(0).text, QString("Operating too fast"));
    QTRY_COMPARE_WITH_TIMEOUT(m_host->packages().size(), 1, 20000);
    QVERIFY(main()->debugThread()->isRunning());
    QVERIFY(!m_fixture.pane().contains(packageStoppedText()));
    debugButton(vornDebugToolBar::Stop)->click();
    QTRY_VERIFY_WITH_TIMEOUT(main()->debugThread()->isFinished(), 20000);
}

void tst_DebugWindow::documentsOpenedWhileStartingAreReadOnly()
{
    // The worker has reported its start; the debug script has not yet said
    // that the session runs.  A document opened now is read-only like the
    // others, and all become writable when the start fails.
    ManageDocument* mainDoc = readyWindow("127.0.0.85", false);
    QVERIFY(mainDoc);
    pressDebugWithStub(writeStub("go()\nerror('no phone answered')"));
    QTRY_VERIFY(mainDoc->getScintilla()->isReadOnly());
    QVERIFY(!main()->isDebugging());
    ManageDocument* utilDoc = open(src("util.lua"));
    QVERIFY(utilDoc);
    QVERIFY(utilDoc->getScintilla()->isReadOnly());
    letTheStubGo();
    QTRY_VERIFY_WITH_TIMEOUT(main()->debugThread()->isFinished(), 5000);
    QTRY_VERIFY(!mainDoc->getScintilla()->isReadOnly());
    QVERIFY(!utilDoc->getScintilla()->isReadOnly());
    QVERIFY(!main()->isDebugging());
}

void tst_DebugWindow::linkLossEndsTheSession_data()
{
    QTest::addColumn<bool>("frozen");
    QTest::newRow("the phone closes the link") << false;
    // The script app stopped, not closed: the phone still takes the
    // heartbeat's reconnects, and answers nothing.
    QTest::newRow("the phone freezes") << true;
}

void tst_DebugWindow::linkLossEndsTheSession()
{
    // The phone link is lost while the script is stopped at a breakpoint:
    // the session ends, and the script, told by the debugger, ends too.
    QFETCH(bool, frozen);
    if (frozen) {
        // Ticks long enough that a stand-in slowed by a loaded machine still
        // answers in time while the session starts: a reconnect then would
        // cut the package short.
        Seams::setInterval("ManageSocket.heartbeat", 2000 * TestEnv::kWaitScale);
    }
    ManageDocument* doc = readyWindow(frozen ? "127.0.0.88" : "127.0.0.84", true);
    doc->addOrRemoveBreakpoint(4);
    bar()->m_buttonDebug->click();
    QTRY_COMPARE_WITH_TIMEOUT(stopLine(doc), 4, 20000);
    QVERIFY(!variables().isEmpty());
    // The session ends at the loss, not when the user closes the box: while
    // it is still open, the stop line and the variables go and the documents
    // can be edited again.
    MessageBoxScript boxes;
    boxes.answer(QMessageBox::Ok);
    bool endedWhileOpen = false;
    boxes.whileOpen([&](const MessageBoxCall&) {
        QTRY_VERIFY_WITH_TIMEOUT(!main()->isDebugging(), 20000);
        QCOMPARE(stopLine(doc), -1);
        QCOMPARE(variables(), QStringList());
        QVERIFY(!doc->getScintilla()->isReadOnly());
        endedWhileOpen = true;
    });
    if (frozen)
        m_host->call([](PhoneStandIn* s) { s->setMisbehaviour(PhoneStandIn::Misbehaviour::Silence); });
    else
        m_host->call([](PhoneStandIn* s) { s->closeClient(); });
    // Frozen: a reconnect after three to four silent ticks, the loss some
    // four ticks later.
    QTRY_VERIFY_WITH_TIMEOUT(!main()->isLinked(), 60000);
    QVERIFY(endedWhileOpen);
    QCOMPARE(boxes.calls().size(), 1);
    QCOMPARE(boxes.calls().at(0).text, QString("connect failed"));
    QTRY_VERIFY_WITH_TIMEOUT(main()->debugThread()->isFinished(), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(m_host->scriptExits().size(), 1, 10000);
}

void tst_DebugWindow::failedSessionGivesBackItsControls_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("phone");  // the stand-in's misbehaviour
    QTest::addColumn<QString>("said");   // the output pane's one line of why; empty: none
    QTest::addColumn<bool>("stopped");   // the phone is told to stop what is left of the debug run

    const QString garbled = "the phone's debugger sent something that is no debugger message";
    const QString closed = "error message:the debug session ended: the phone's debugger closed the connection";
    // Before the package reaches the phone: the script does not compile.
    QTest::newRow("the package cannot be made") << "package" << "none" << "export script failed:" << false;
    // After: the phone's debugger breaks the start, or the session.
    QTest::newRow("garbage in answer to step over")
        << "over" << "none" << "error message:the debug session ended: " + garbled << true;
    QTest::newRow("garbage instead of the greeting")
        << "hello" << "none" << "error message:the debug session could not start: " + garbled << true;
    // The script's end on the phone: its debugger says so and its
    // connection goes, an ordinary end with nothing to say.
    QTest::newRow("the script ends after step over") << "ended" << "none" << "" << false;
    // A connection that goes without that word broke (a reset reads as a
    // close): the script may run on without its debugger.
    QTest::newRow("the phone's debugger hangs up after step over") << "close" << "none" << closed << true;
    QTest::newRow("a reset after step over") << "reset" << "none" << closed << true;
    QTest::newRow("a reset while the script stands at a line") << "reset standing" << "none" << closed << true;
    // The phone's own debugger client, its connection reset by the phone
    // while the script runs: the script is stopped there.
    QTest::newRow("the phone resets its debugger's connection") << "phone" << "debug-reset" << closed << true;
    // The phone refuses the debug package and says that no script runs:
    // the start ends at once, without waiting for a debugger that cannot
    // come, and nothing is stopped.
    QTest::newRow("the phone refuses the debug package")
        << "phone" << "refuse"
        << "error message:the debug session could not start: the phone stopped the script before its debugger "
           "connected"
        << false;
}

void tst_DebugWindow::failedSessionGivesBackItsControls()
{
    // The phone takes the debug package and runs nothing; its debugger is
    // the test's own client, which breaks the session.  Whether the session
    // fails before its package reaches the phone or after, it ends at once,
    // says why in the output pane (no box), and every control is back as it
    // was before the session: F5, F4 and Debug work, Stop is off, the
    // documents can be edited, the debug tool bar has its look without a
    // session.
    QFETCH(QString, how);
    QFETCH(QString, phone);
    QFETCH(QString, said);
    QFETCH(bool, stopped);
    using B = vornDebugToolBar;
    PhoneStandIn::Misbehaviour mode;
    QVERIFY(PhoneStandIn::misbehaviourFromName(phone, &mode));
    // The phone runs the package with its own debugger client, or only
    // takes it (the test plays the client).
    const bool runs = how == "phone";
    ManageDocument* doc = readyWindow("127.0.0.89", runs, how == "package" ? QByteArray("if then\n") : kMain);
    QVERIFY(doc);
    m_host->call([mode](PhoneStandIn* s) { s->setMisbehaviour(mode); });
    const QStringList before = m_fixture.controls();
    QSignalSpy stops(main(), &MyMainWindow::stopRun);
    // Counted on this thread: the worker reports from its own.
    int failed = 0;
    QObject counter;
    connect(main()->debugScriptAction(), &DebugScriptAction::gotoUpdateDebugStatus, &counter,
            [&failed](int status) { failed += status == 4 ? 1 : 0; }, Qt::QueuedConnection);
    bar()->m_buttonDebug->click();
    QVERIFY(doc->getScintilla()->isReadOnly());  // the start shows at once
    FakeDebugger::Client client;
    if (how != "package" && how != "phone") {
        QTRY_COMPARE_WITH_TIMEOUT(m_host->packages().size(), 1, 20000);
        QVERIFY(client.connect(m_host->address(), main()->debugScriptAction()->job().listenAddress));
    }
    if (how == "package" || how == "phone") {
        // Nothing more: the packaging fails, or the phone does what it does.
    } else if (how == "hello") {
        client.send(FakeDebugger::garbage());
    } else {
        client.send(FakeDebugger::hello());
        QVERIFY(client.waitFor("s3:run"));
        client.send(FakeDebugger::pausedWithoutStack());
        QTRY_VERIFY(main()->isDebugging() && debugButton(B::Over)->isEnabled());
        if (how == "reset standing") {
            client.reset();
        } else {
            debugButton(B::Over)->click();
            QVERIFY(client.waitFor("s4:over"));
            QTRY_COMPARE(debugButtons(), (QList<bool>{false, true, false, false, false, true}));
            if (how == "over") {
                client.send(FakeDebugger::garbage());
            } else if (how == "ended") {
                client.send(FakeDebugger::ended());
                client.socket.disconnectFromHost();
            } else if (how == "close") {
                client.socket.disconnectFromHost();
            } else {
                client.reset();
            }
        }
    }
    QTRY_COMPARE_WITH_TIMEOUT(m_fixture.controls(), before, 20000);
    QCOMPARE(debugButtons(), (QList<bool>{true, false, false, false, false, true}));
    QCOMPARE(bar()->m_buttonDebug->text(), QString("debug"));
    const QString pane = m_fixture.pane();
    if (said.isEmpty())
        QVERIFY2(!pane.contains("the debug session"), qPrintable(pane));
    else
        QCOMPARE(pane.count(said), 1);
    // The phone's reason comes first, and its end, then what it meant for
    // the session.
    if (phone == "refuse") {
        const int reason = pane.indexOf("error message:package refused");
        const int end = pane.indexOf("] running is stoped");
        QVERIFY2(reason >= 0 && reason < end && end < pane.indexOf(said), qPrintable(pane));
    }
    QCOMPARE(stops.count(), stopped ? 1 : 0);
    if (stopped)
        QTRY_COMPARE(m_host->count(LinkRequests::ScriptStopReq), 1);
    if (runs && stopped)
        QTRY_COMPARE_WITH_TIMEOUT(m_host->scriptExits().size(), 1, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(main()->debugThread()->isFinished(), 5000);
    // The failure is reported once: a second report would end the next
    // session the user starts.
    QCoreApplication::sendPostedEvents(&counter);
    QVERIFY2(failed <= 1, qPrintable(QString::number(failed)));
}

void tst_DebugWindow::quitStopsTheDebugRunOnThePhone_data()
{
    QTest::addColumn<QString>("state");
    // The script waits at a breakpoint for a command that never comes: the
    // debugger's connection goes with the program, and the phone's client
    // lets the script run on.
    QTest::newRow("stopped at a line") << "stopped";
    QTest::newRow("running") << "running";
    // The package is on the phone, its debugger not yet connected.
    QTest::newRow("starting, the package sent") << "starting";
}

void tst_DebugWindow::quitStopsTheDebugRunOnThePhone()
{
    // The program quits during a debug session: the phone is told to stop
    // what it runs of the session, as a stop of the user's would.
    QFETCH(QString, state);
    const bool runs = state != "starting";
    ManageDocument* doc = readyWindow("127.0.0.80", runs);
    QVERIFY(doc);
    if (state == "stopped")
        doc->addOrRemoveBreakpoint(4);  // line 5: total = util.add(total, i)
    bar()->m_buttonDebug->click();
    if (state == "stopped") {
        QTRY_COMPARE_WITH_TIMEOUT(stopLine(doc), 4, 20000);
    } else if (state == "running") {
        QTRY_VERIFY_WITH_TIMEOUT(m_fixture.pane().contains("] spinning\n"), 20000);
        QVERIFY(main()->isDebugging() && main()->debugScriptAction()->isRunning());
    } else {
        // The window has had the worker's word that the package went out.
        QTRY_COMPARE_WITH_TIMEOUT(m_host->packages().size(), 1, 20000);
        QTRY_COMPARE(int(main()->pendingJob()), int(LocalRun));
        QVERIFY(!main()->isDebugging());
    }
    QCOMPARE(m_host->count(LinkRequests::ScriptStopReq), 0);
    m_fixture.deleteWindow();
    QTRY_COMPARE_WITH_TIMEOUT(m_host->count(LinkRequests::ScriptStopReq), 1, 10000);
    if (runs)
        QTRY_COMPARE_WITH_TIMEOUT(m_host->scriptExits().size(), 1, 10000);
}

void tst_DebugWindow::debugStopIsAnswered_data()
{
    // What sends the phone a stop of the debug run (or not); whether the
    // phone answers stops; how often the pane then says that the phone did
    // not confirm the stop.
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("answers");
    QTest::addColumn<int>("stops");
    QTest::addColumn<int>("unconfirmed");
    QTest::newRow("the debug bar's Stop, the phone answers") << "stop" << true << 1 << 0;
    QTest::newRow("the debug bar's Stop, the phone stays silent") << "stop" << false << 1 << 1;
    QTest::newRow("Stop while the start waits for the phone's debugger, the phone stays silent")
        << "starting" << false << 1 << 1;
    QTest::newRow("the session breaks, the phone stays silent") << "broken" << false << 1 << 1;
    // Nothing is left to stop: no stop goes, and nothing is said of one.
    QTest::newRow("the script ends on the phone") << "ended" << false << 0 << 0;
}

void tst_DebugWindow::debugStopIsAnswered()
{
    // Every stop the window sends the phone for a debug run gets its answer
    // or, after the stop time-out, the word that none came, as the run
    // button's stop does.  The phone takes the debug package and runs
    // nothing; its debugger is the test's client.
    QFETCH(QString, how);
    QFETCH(bool, answers);
    QFETCH(int, stops);
    QFETCH(int, unconfirmed);
    const QString notConfirmed = "error message:the phone did not confirm the stop, its script may still be running";
    // A phone that answers is waited for as long as it takes: its answer,
    // not a race with the time-out, ends the wait.
    Seams::setInterval("stopTimeout", answers ? 600000 : 400);
    ManageDocument* doc = readyWindow("127.0.0.79", false);
    QVERIFY(doc);
    bar()->m_buttonDebug->click();
    QTRY_COMPARE_WITH_TIMEOUT(m_host->packages().size(), 1, 20000);
    FakeDebugger::Client client;
    if (how != "starting") {
        QVERIFY(client.connect(m_host->address(), main()->debugScriptAction()->job().listenAddress));
        client.send(FakeDebugger::hello());
        QVERIFY(client.waitFor("s3:run"));
        client.send(FakeDebugger::pausedWithoutStack());
        QTRY_VERIFY(main()->isDebugging() && debugButton(vornDebugToolBar::Over)->isEnabled());
    }
    if (!answers)
        m_host->call([](PhoneStandIn* s) { s->setMisbehaviour(PhoneStandIn::Misbehaviour::Silence); });
    if (how == "stop" || how == "starting") {
        debugButton(vornDebugToolBar::Stop)->click();
    } else if (how == "broken") {
        client.socket.disconnectFromHost();
    } else {
        client.send(FakeDebugger::ended());
        client.socket.disconnectFromHost();
    }
    QTRY_VERIFY_WITH_TIMEOUT(!main()->isDebugging() && main()->debugThread()->isFinished(), 20000);
    QTRY_COMPARE(m_host->count(LinkRequests::ScriptStopReq), stops);
    // The answer, or the time-out, ends the wait for good.
    QTRY_VERIFY(!main()->awaitsStopAnswer());
    if (answers)
        QVERIFY(m_fixture.pane().contains("] running is stoped\n"));
    QCOMPARE(m_fixture.pane().count(notConfirmed), unconfirmed);
    QVERIFY(main()->isLinked());
    QVERIFY(bar()->m_buttonDebug->isEnabled());
}

void tst_DebugWindow::lateStopAnswerAndTheDebugger_data()
{
    // The phone confirms stops late.  The stop of a run answered while the
    // next debug session starts is no refusal of that session; the stop of a
    // debug run answered after the next run started does not end that run.
    QTest::addColumn<QString>("stopped");  // what the late stop stopped: "run" or "debug"
    QTest::newRow("a run's stop, answered while a debug session starts") << "run";
    QTest::newRow("a debug run's stop, answered after the next run started") << "debug";
}

void tst_DebugWindow::lateStopAnswerAndTheDebugger()
{
    QFETCH(QString, stopped);
    const QString confirmed = "] the phone confirmed the earlier stop\n";
    // The run's stop is let go unconfirmed (so that Debug can be pressed);
    // the debug run's stop is still awaited when the next run starts.
    Seams::setInterval("stopTimeout", stopped == "run" ? 400 : 600000);
    Seams::setInterval("runGuard", 0);
    ManageDocument* doc = readyWindow("127.0.0.77", false);
    QVERIFY(doc);
    m_host->call([](PhoneStandIn* s) {
        s->setStopAnswerDelay(-1);
        s->setMisbehaviour(PhoneStandIn::Misbehaviour::StopLate);
    });
    // The phone's debugger (the test's client) comes once the package of
    // the session (the packages-th) is there.
    FakeDebugger::Client client;
    const auto attach = [&](int packages) {
        QTRY_COMPARE_WITH_TIMEOUT(m_host->packages().size(), packages, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(main()->pendingJob() == LocalRun, 20000);
        QVERIFY(main()->debugThread()->isRunning());
        QVERIFY(client.connect(m_host->address(), main()->debugScriptAction()->job().listenAddress));
        client.send(FakeDebugger::hello());
        QVERIFY(client.waitFor("s3:run"));
        client.send(FakeDebugger::pausedWithoutStack());
        QTRY_VERIFY(main()->isDebugging() && debugButton(vornDebugToolBar::Over)->isEnabled());
    };
    if (stopped == "run") {
        main()->run();
        QTRY_VERIFY_WITH_TIMEOUT(main()->isScriptRunning(), 20000);
        main()->run();  // its stop
        QTRY_COMPARE(m_host->count(LinkRequests::ScriptStopReq), 1);
        QTRY_VERIFY(!main()->isScriptRunning() && bar()->m_buttonDebug->isEnabled());
        // The answer comes while the session starts.
        bar()->m_buttonDebug->click();
        m_host->call([](PhoneStandIn* s) { s->sendHeldStopAnswer(); });
        QTRY_COMPARE(m_fixture.pane().count(confirmed), 1);
        attach(2);
        QVERIFY2(!m_fixture.pane().contains(DebugScriptAction::phoneStoppedStartText()), qPrintable(m_fixture.pane()));
        debugButton(vornDebugToolBar::Stop)->click();
        QTRY_VERIFY_WITH_TIMEOUT(!main()->isDebugging() && main()->debugThread()->isFinished(), 20000);
        return;
    }
    bar()->m_buttonDebug->click();
    attach(1);
    debugButton(vornDebugToolBar::Stop)->click();
    QTRY_VERIFY_WITH_TIMEOUT(!main()->isDebugging() && main()->debugThread()->isFinished(), 20000);
    QTRY_COMPARE(m_host->count(LinkRequests::ScriptStopReq), 1);
    QVERIFY(main()->awaitsStopAnswer());
    main()->run();
    QTRY_COMPARE_WITH_TIMEOUT(m_host->packages().size(), 2, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(main()->isScriptRunning(), 20000);
    m_host->call([](PhoneStandIn* s) { s->sendHeldStopAnswer(); });
    QTRY_COMPARE(m_fixture.pane().count(confirmed), 1);
    // The run goes on, its Stop available; the stop's wait is over.
    QVERIFY(main()->isScriptRunning());
    QCOMPARE(bar()->m_buttonRun->text(), QString("stop"));
    QVERIFY(m_fixture.title()->m_actionStop->isEnabled());
    QVERIFY(!main()->awaitsStopAnswer());
    QVERIFY(!m_fixture.pane().contains("running is stoped"));
}

void tst_DebugWindow::scriptErrorEndsTheSession_data()
{
    // The debug script (a stub) stands at a line; the call of the user's
    // command raises a Lua error.
    QTest::addColumn<QString>("command");
    QTest::addColumn<QByteArray>("method");  // the stub's method that raises
    // The debuggee is said to run; nobody then polls for the stop.
    const QByteArray runs = "lua_vorn_debug_updateDebugStatus(1) error('the phone went away')";
    QTest::newRow("continue") << "continue" << "function ide:run() " + runs + " end";
    QTest::newRow("step over") << "over" << "function ide:over() " + runs + " end";
    // The window waits for the stop's report, which never comes.
    QTest::newRow("the debug bar's Stop") << "stop" << QByteArray("function ide:stopDebug() error('the phone went away') end");
}

void tst_DebugWindow::scriptErrorEndsTheSession()
{
    // The session ends at once with the error in the pane, every control
    // comes back, and the phone is told to stop what runs of the session
    // (the script no longer looks after it).
    QFETCH(QString, command);
    QFETCH(QByteArray, method);
    readyWindow("127.0.0.78", false);
    const QStringList before = m_fixture.controls();
    pressDebugWithStub(writeStub(method + "\nlua_vorn_debug_updateDebugStatus(0)\nlua_vorn_debug_updateDebugStatus(2)"));
    QTRY_VERIFY(main()->isDebugging() && debugButton(vornDebugToolBar::Over)->isEnabled());
    Seams::setProgramDir(QStringLiteral(TAVRIN_PROGRAM_DIR));
    if (command == "continue")
        debugButton(vornDebugToolBar::Continue)->click();
    else if (command == "over")
        debugButton(vornDebugToolBar::Over)->click();
    else
        debugButton(vornDebugToolBar::Stop)->click();
    QTRY_VERIFY_WITH_TIMEOUT(!main()->isDebugging() && main()->debugThread()->isFinished(), 20000);
    QTRY_COMPARE(m_fixture.controls(), before);
    const QString pane = m_fixture.pane();
    QCOMPARE(pane.count("error message:the debug session ended: the debug script failed: "), 1);
    QVERIFY2(pane.contains("the phone went away"), qPrintable(pane));
    QTRY_COMPARE(m_host->count(LinkRequests::ScriptStopReq), 1);
}

// A debug session listens on the computer's address on the phone link,
// 127.0.0.1 here, at the port the phone's package names, 8173.
TAVRIN_TEST_MAIN_WITH(tst_DebugWindow, PortTurn::take("127.0.0.1-8173"))
#include "tst_debugwindow.moc"
