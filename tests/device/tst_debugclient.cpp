// The real debug script in the debugger worker and the real phone-side
// client, together on 127.0.0.x: the debug package goes out through the
// device-link worker to the phone stand-in, which runs it with lua5.3 and
// LuaSocket; the client connects back, stops at breakpoints, steps, sends
// its stack and variables, takes breakpoints set while the script runs and
// ends with the session.  And the listener's door: only the phone's address
// gets in, and what a client sends is never run as code.

#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <atomic>
#include <memory>

#include "device/debugscriptaction.h"
#include "device/runscriptaction.h"
#include "device/tvaluecomponent.h"
#include "editor/sqlitetool.h"
#include "projects/localinterfaces.h"
#include "projects/manageproject.h"
#include "common/seams.h"
#include "tests/common/portturn.h"
#include "tests/common/testmain.h"
#include "tests/device/debugfixture.h"
#include "tests/device/fakedebugger.h"
#include "tests/device/rawpeer.h"
#include "tests/device/standinfixture.h"

namespace {

const QByteArray kMain = "local t = {a = 1, b = {c = 'x'}}\n"  // 1
                         "local function add(x, y)\n"           // 2
                         "  local s = x + y\n"                  // 3
                         "  return s\n"                         // 4
                         "end\n"                                // 5
                         "local total = 0\n"                    // 6
                         "for i = 1, 3 do\n"                    // 7
                         "  total = add(total, i)\n"            // 8
                         "end\n"                                // 9
                         "print('total', total)\n"              // 10
                         "local spins = 0\n"                    // 11
                         "while true do\n"                      // 12
                         "  spins = spins + 1; if spins == 1 then print('spinning') end\n"  // 13
                         "end\n";                               // 14

// A client of the debug script's listener from the given address.
bool connectFrom(QTcpSocket& socket, const QString& from, const QString& listen)
{
    if (!socket.bind(QHostAddress(from)))
        return false;
    socket.connectToHost(listen, 8173);
    return socket.waitForConnected(3000) && socket.state() == QAbstractSocket::ConnectedState;
}

void sendFrame(QTcpSocket& socket, const QByteArray& body)
{
    socket.write(QByteArray::number(body.size()) + "\n" + body);
}

// One frame of the stack as the test reads it.
struct Frame
{
    QString func;
    QStringList values;  // "name = value", sorted
};

QList<Frame> framesOf(const TValueComponent* root)
{
    QList<Frame> frames;
    for (int i = 0; i < root->count(); ++i) {
        Frame f{root->child(i)->name(), {}};
        for (int j = 0; j < root->child(i)->count(); ++j)
            f.values << root->child(i)->child(j)->name() + " = " + root->child(i)->child(j)->value();
        f.values.sort();
        frames << f;
    }
    return frames;
}

// The two workers, wired as the main window wires them.
class Rig : public DebugFixture::Worker
{
    Q_OBJECT
public:
    OwnedWorker<RunScriptAction> m_link;
    RunScriptAction& link = m_link.worker();
    MenuActionThread& linkThread = m_link.thread();
    DebugFixture::Window window;

    Rig()
    {
        connect(&linkThread, &QThread::started, &link, &RunScriptAction::DoAction);
        connect(&linkThread, &QThread::finished, &link, &RunScriptAction::OnFinish);
        connect(this, &Rig::connectSocket, &link, &RunScriptAction::OnConnectSocket);
        action.setWindow(&window);
        action.setLinkWorker(&link);
    }
    ~Rig() override
    {
        // The debugger may still hand the link a package: it goes first.
        stop();
        m_link.end();
    }

    // Waits for the next status; false when another one came.  A stop
    // (2) is reported before its stack, which is awaited too: every stop
    // brings one.
    // (As long as the session itself waits for the phone's debugger: a
    // phone on a loaded machine may take that long to start the script.)
    bool nextStatus(int expected, int timeoutMs = 60000)
    {
        timeoutMs *= TestEnv::kWaitScale;
        const int seen = m_consumed;
        if (!QTest::qWaitFor([&] { return statuses.size() > seen; }, timeoutMs))
            return notAsExpected(expected);
        if (statuses.at(m_consumed++) != expected)
            return notAsExpected(expected);
        if (expected != 2)
            return true;
        const int stops = int(std::count(statuses.begin(), statuses.begin() + m_consumed, 2));
        return QTest::qWaitFor([&] { return stacks.size() >= stops; }, timeoutMs) || notAsExpected(expected);
    }
    // What came instead, for the failure's message.
    bool notAsExpected(int expected) const
    {
        QStringList came;
        for (int s : statuses)
            came << QString::number(s);
        qWarning().noquote() << QStringLiteral("status %1 expected; statuses %2, stacks %3; events: %4")
                                    .arg(expected)
                                    .arg(came.join(','))
                                    .arg(stacks.size())
                                    .arg(events.join(QStringLiteral(" | ")));
        return false;
    }
    // The stack reported with the latest stop.
    QList<Frame> lastStack() const { return stacks.isEmpty() ? QList<Frame>() : framesOf(stacks.last().get()); }

signals:
    void connectSocket(QString ip, quint16 port, bool report);

private:
    int m_consumed = 0;
};

} // namespace

class tst_DebugClient : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void debugsAProjectOnThePhone();
    void onlyThePhonesAddressGetsIn();
    void codeFromTheClientIsNeverRun();
    void phoneThatNeverConnects();
    void debuggerThatGoesAtOnce_data();
    void debuggerThatGoesAtOnce();
    void exitReachesThePhonesDebugger_data();
    void exitReachesThePhonesDebugger();
    void theScriptsEndEndsTheSession_data();
    void theScriptsEndEndsTheSession();

private:
    QString makeProject(const QByteArray& main);
    // Starts a session whose package goes nowhere: the debug script then
    // waits on listen for a client from phone.
    void waitForThePhone(Rig& rig, DebugFixture::Link& link, const QString& listen, const QString& phone);
    // Connects the link to the phone, then starts a session whose debug
    // package tells the phone's client to connect to listen.
    void startOnThePhone(Rig& rig, StandInHost& phone, const QString& project, const QString& listen);
    std::unique_ptr<QTemporaryDir> m_work;
};

void tst_DebugClient::initTestCase()
{
    registerActionType();
    QLoggingCategory::setFilterRules("default.debug=false\ndefault.info=false");
    // The link takes the address it sees; without this the LAN address of
    // the machine would take its place.
    ProjectSeams::networkInterfaces = [] { return QList<LocalInterface>(); };
}

void tst_DebugClient::init()
{
    Seams::clearIntervals();
    Seams::setInterval("ManageSocket.heartbeat", 600000);
    m_work = std::make_unique<QTemporaryDir>();
    SQLiteTool::GetInstance()->DelAllBreakPointData();
}

void tst_DebugClient::cleanup()
{
    SQLiteTool::GetInstance()->DelAllBreakPointData();
}

QString tst_DebugClient::makeProject(const QByteArray& main)
{
    return DebugFixture::makeProject(m_work->path(), main);
}

void tst_DebugClient::waitForThePhone(Rig& rig, DebugFixture::Link& link, const QString& listen, const QString& phone)
{
    rig.action.setLinkWorker(&link);
    rig.action.setJob({makeProject("print(1)\n"), listen, phone});
    ActionThread::start(&rig.thread, &rig.action);
    emit rig.debugScript();
    QTRY_VERIFY_WITH_TIMEOUT(rig.events.contains("finish:3:success"), 10000);
}

void tst_DebugClient::startOnThePhone(Rig& rig, StandInHost& phone, const QString& project, const QString& listen)
{
    ManageProject::SetLocalIp(QString());
    ActionThread::start(&rig.linkThread, &rig.link);
    emit rig.connectSocket(phone.address(), phone.tcpPort(), false);
    QVERIFY(StandIn::waitFor([&] { return phone.connections() == 1; }));
    // The link records its own address once the phone has answered; the
    // package is to name listen instead.
    QTRY_VERIFY(!ManageProject::getLocalIp().isEmpty());
    ManageProject::SetLocalIp(listen);
    rig.action.setJob({project, listen, "127.0.0.1"});
    ActionThread::start(&rig.thread, &rig.action);
    emit rig.debugScript();
}

void tst_DebugClient::debugsAProjectOnThePhone()
{
    auto o = StandIn::options("127.0.0.51");
    o.runScripts = true;
    auto phone = StandIn::start(o);
    const QString project = makeProject(kMain);
    // A breakpoint on line 3 (stored from 0).
    QList<BookMark> stored{{"Demo", "qmr/src/main.lua", 2, "local s = x + y"}};
    SQLiteTool::GetInstance()->UpdateBreakPointData(stored);

    Rig rig;
    startOnThePhone(rig, *phone, project, "127.0.0.52");
    if (QTest::currentTestFailed())
        return;

    // Started, running, stopped at the stored breakpoint inside add.
    QVERIFY(rig.nextStatus(0));
    QVERIFY(rig.nextStatus(1));
    QVERIFY(rig.nextStatus(2));
    QList<Frame> stack = rig.lastStack();
    QCOMPARE(stack.size(), 2);
    QCOMPARE(stack.at(0).func, QString("local 'add' at line 3 (defined at main.lua:2)"));
    QCOMPARE(stack.at(0).values, (QStringList{"x = 0", "y = 1"}));
    QCOMPARE(stack.at(1).func, QString("main chunk at line 8 (defined in main.lua)"));
    QVERIFY(stack.at(1).values.contains("total = 0"));
    QVERIFY(stack.at(1).values.contains("i = 1"));
    QVERIFY(rig.events.contains("finish:3:success"));
    QCOMPARE(phone->packages().size(), 1);

    // Step over: the next line of add.
    emit rig.debugOver();
    QVERIFY(rig.nextStatus(1));
    QVERIFY(rig.nextStatus(2));
    QCOMPARE(rig.lastStack().at(0).func, QString("local 'add' at line 4 (defined at main.lua:2)"));
    QVERIFY(rig.lastStack().at(0).values.contains("s = 1"));

    // Step out of add: back in the main chunk.
    emit rig.debugOut();
    QVERIFY(rig.nextStatus(1));
    QVERIFY(rig.nextStatus(2));
    stack = rig.lastStack();
    QCOMPARE(stack.size(), 1);
    QVERIFY(stack.at(0).func.startsWith("main chunk at line "));
    QVERIFY(stack.at(0).values.contains("total = 1"));

    // Continue: the breakpoint again, on the second round.
    emit rig.debugContinue();
    QVERIFY(rig.nextStatus(1));
    QVERIFY(rig.nextStatus(2));
    QCOMPARE(rig.lastStack().at(0).values, (QStringList{"x = 1", "y = 2"}));

    // Step into from add's first line goes to its next line; a table
    // variable shows its entries.
    emit rig.debugStep();
    QVERIFY(rig.nextStatus(1));
    QVERIFY(rig.nextStatus(2));
    QCOMPARE(rig.lastStack().at(0).func, QString("local 'add' at line 4 (defined at main.lua:2)"));
    const TValueComponent* mainFrame = rig.stacks.last()->child(1);
    const TValueComponent* t = nullptr;
    for (int i = 0; i < mainFrame->count(); ++i) {
        if (mainFrame->child(i)->name() == "t")
            t = mainFrame->child(i);
    }
    QVERIFY(t);
    QCOMPARE(t->count(), 2);

    // The breakpoint goes while suspended; a new one set while the script
    // spins takes effect.  The first spin prints a line, which the script
    // reaches only past the removed breakpoint on the last round.
    QStringList printed;  // recorded in this thread (a spy would record in the link's)
    QObject recorder;     // goes before printed, with what is still queued to it
    connect(&rig.link, &RunScriptAction::logMessages, &recorder, [&printed](const QStringList& lines) { printed += lines; });
    emit rig.updateBreakpoint(false, "main.lua", 3);
    emit rig.debugContinue();
    QVERIFY(rig.nextStatus(1));
    QTRY_VERIFY(rig.action.isRunning());
    const int statusesBefore = rig.statuses.size();
    QTRY_VERIFY_WITH_TIMEOUT(printed.join(QString()).contains("] spinning\n"), 10000);
    QCOMPARE(rig.statuses.size(), statusesBefore);  // still running
    QVERIFY(rig.action.AddOrRemoveBreakpointSysn(true, "main.lua", 13));
    QVERIFY(rig.nextStatus(2));
    stack = rig.lastStack();
    QCOMPARE(stack.at(0).func, QString("main chunk at line 13 (defined in main.lua)"));
    QVERIFY(stack.at(0).values.contains("total = 6"));

    // Stop: the script ends on the phone and the session reports it.  The
    // end the phone's debugger gives the script is shown as the stop the
    // user asked for, not as an error of the script.
    const int exitsBefore = phone->scriptExits().size();
    emit rig.debugStop();
    QVERIFY(rig.nextStatus(3));
    QTRY_VERIFY_WITH_TIMEOUT(phone->scriptExits().size() == exitsBefore + 1, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(printed.join(QString()).contains("] the debugger stopped the script\n"), 10000);
    QVERIFY2(!printed.join(QString()).contains("error message:"), qPrintable(printed.join(QString())));
}

void tst_DebugClient::onlyThePhonesAddressGetsIn()
{
    // The door: a connection from another address is closed at once; the
    // phone's own gets in afterwards.
    DebugFixture::Link link;
    Rig rig;
    waitForThePhone(rig, link, "127.0.0.53", "127.0.0.54");

    QTcpSocket intruder;
    QVERIFY(connectFrom(intruder, "127.0.0.55", "127.0.0.53"));
    QTRY_VERIFY_WITH_TIMEOUT(intruder.state() == QAbstractSocket::UnconnectedState, 5000);

    QTcpSocket phone;
    QVERIFY(connectFrom(phone, "127.0.0.54", "127.0.0.53"));
    sendFrame(phone, "t0:1;s1:cs5:hello");
    // Greeted: the session starts and the client is told the breakpoints
    // (none) and then to run.
    QVERIFY(rig.nextStatus(0));
    QVERIFY(rig.nextStatus(1));
    QTRY_VERIFY(phone.bytesAvailable() > 0 || phone.waitForReadyRead(100));
    QVERIFY(phone.readAll().contains("s3:run"));
    QCOMPARE(intruder.state(), QAbstractSocket::UnconnectedState);

    // One client per session: the door is closed now.
    QTcpSocket second;
    QVERIFY(!connectFrom(second, "127.0.0.54", "127.0.0.53"));
    // The script ends: the client says so as its connection goes.
    sendFrame(phone, "t0:1;s1:cs5:ended");
    phone.close();
    QVERIFY(rig.nextStatus(3));
}

void tst_DebugClient::codeFromTheClientIsNeverRun()
{
    const QString marker = m_work->filePath("ran");
    DebugFixture::Link link;
    Rig rig;
    waitForThePhone(rig, link, "127.0.0.56", "127.0.0.57");

    QTcpSocket phone;
    QVERIFY(connectFrom(phone, "127.0.0.57", "127.0.0.56"));
    sendFrame(phone, "io.open('" + marker.toUtf8() + "', 'w'):write('ran') return {c = 'hello'}");
    QVERIFY(rig.nextStatus(4));
    // The debugger hangs up on such a client without a word to it.
    QTRY_COMPARE_WITH_TIMEOUT(phone.state(), QAbstractSocket::UnconnectedState, 10000);
    QCOMPARE(phone.readAll(), QByteArray());
    // The frame could only have run in the worker's script, which has
    // returned from the start (the failure is reported after it): whatever
    // it would have done is done.
    QVERIFY(!QFile::exists(marker));
}

void tst_DebugClient::phoneThatNeverConnects()
{
    // The user gives up while the debug script waits for the phone: the poll
    // brings the stop request, the listener goes and the start fails.
    DebugFixture::Link link;
    Rig rig;
    waitForThePhone(rig, link, "127.0.0.58", "127.0.0.59");
    rig.action.requestStop();
    QVERIFY(rig.nextStatus(4, 5000));
    QTcpSocket late;
    QVERIFY(!connectFrom(late, "127.0.0.59", "127.0.0.58"));
}

void tst_DebugClient::debuggerThatGoesAtOnce_data()
{
    QTest::addColumn<bool>("reset");  // else an orderly end
    QTest::newRow("reset as soon as it connected") << true;
    QTest::newRow("closed before its greeting") << false;
}

void tst_DebugClient::debuggerThatGoesAtOnce()
{
    // The phone's debugger connects and goes before a word (its connection
    // reset at once, or closed): the start fails at once and says so, not
    // that a connection was refused or that none came in time.
    QFETCH(bool, reset);
    DebugFixture::Link link;
    Rig rig;
    waitForThePhone(rig, link, "127.0.0.68", "127.0.0.69");
    {
        RawPeer::Connection phone;
        QVERIFY(phone.connect("127.0.0.69", "127.0.0.68", 8173));
        if (reset)
            phone.reset();
    }
    QVERIFY(rig.nextStatus(4, 20000));
    const QString said = "error:the debug session could not start: the phone's debugger closed the connection";
    QVERIFY2(rig.events.filter(said).size() == 1, qPrintable(rig.events.join('\n')));
    QCOMPARE(rig.events.filter("error:").size(), 1);
}

void tst_DebugClient::exitReachesThePhonesDebugger_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("exit");  // the client is told to end the script
    QTest::newRow("the user stops the session") << "stop" << true;
    // The program quits: the worker's thread ends with the script's state.
    QTest::newRow("the window ends the session") << "ended" << false;
}

void tst_DebugClient::exitReachesThePhonesDebugger()
{
    // The session ends while the script stands at a line, and the phone's
    // debugger has sent something the debug script has not read (it reads
    // nothing then).  What goes out goes, and the connection ends in order
    // behind it: a socket closed with unread bytes is reset, and a reset
    // can throw away the exit on its way.
    QFETCH(QString, how);
    QFETCH(bool, exit);
    Seams::setInterval("DebugScriptAction.watch", 600000);
    const auto frame = [](const QByteArray& body) { return QByteArray::number(body.size()) + "\n" + body; };
    DebugFixture::Link link;
    Rig rig;
    waitForThePhone(rig, link, "127.0.0.62", "127.0.0.63");
    RawPeer::Connection phone;
    QVERIFY(phone.connect("127.0.0.63", "127.0.0.62", 8173));
    QVERIFY(phone.send(frame(FakeDebugger::hello())));
    QVERIFY(rig.nextStatus(0));
    QVERIFY(rig.nextStatus(1));
    QByteArray received;
    QTRY_VERIFY((received += phone.readSome(10)).contains("s3:run"));
    QVERIFY(phone.send(frame(FakeDebugger::pausedWithoutStack())));
    QVERIFY(rig.nextStatus(2));
    QVERIFY(phone.send(frame(FakeDebugger::hello())));
    if (how == "stop") {
        emit rig.debugStop();
        QVERIFY(rig.nextStatus(3));
    } else {
        rig.stop();
    }
    const RawPeer::End end = phone.readToTheEnd(received);
    QCOMPARE(received.contains("s4:exit"), exit);
    QCOMPARE(RawPeer::endName(end), RawPeer::endName(RawPeer::End::Orderly));
}

void tst_DebugClient::theScriptsEndEndsTheSession_data()
{
    // The session after the stop at a stored breakpoint on line 2 (when
    // there is one) and a continue: how the script ends on the phone, the
    // statuses from the start on, what the pane is told and the script's
    // exit code (-2: it runs on until the phone stops it).
    QTest::addColumn<QByteArray>("main");
    QTest::addColumn<bool>("breakpoint");
    QTest::addColumn<QString>("phone");
    QTest::addColumn<QList<int>>("statuses");
    QTest::addColumn<QString>("said");
    QTest::addColumn<int>("exit");

    const QByteArray start = "local a = 1\n"
                             "local b = a + 1\n";
    const QList<int> ends{0, 1, 2, 1, 3};
    QTest::newRow("it runs to its end") << start + "print('b is', b)\n" << true << "none" << ends << "" << 0;
    QTest::newRow("it fails") << start + "error('broken')\n" << true << "none" << ends << "" << 1;
    QTest::newRow("it calls os.exit") << start + "os.exit(3)\n" << true << "none" << ends << "" << 3;
    // A reset reads as a close: only the client's word tells the script's
    // end from a connection that broke under a script that runs on.
    QTest::newRow("the phone resets the debugger's connection while the script runs")
        << kMain << false << "debug-reset" << QList<int>{0, 1, 4}
        << "doing:3:error:the debug session ended: the phone's debugger closed the connection" << -2;
}

void tst_DebugClient::theScriptsEndEndsTheSession()
{
    // The package's start script starts the client and requires the entry
    // script, nothing more: when the script has ended on the phone, the
    // session reports that it stopped.
    QFETCH(QByteArray, main);
    QFETCH(bool, breakpoint);
    QFETCH(QString, phone);
    QFETCH(QList<int>, statuses);
    QFETCH(QString, said);
    QFETCH(int, exit);
    auto o = StandIn::options("127.0.0.66");
    o.runScripts = true;
    QVERIFY(PhoneStandIn::misbehaviourFromName(phone, &o.misbehaviour));
    auto stand = StandIn::start(o);
    const QString project = makeProject(main);
    if (breakpoint) {
        QList<BookMark> stored{{"Demo", "qmr/src/main.lua", 1, "local b = a + 1"}};
        SQLiteTool::GetInstance()->UpdateBreakPointData(stored);
    }

    Rig rig;
    startOnThePhone(rig, *stand, project, "127.0.0.67");
    if (QTest::currentTestFailed())
        return;

    for (int status : statuses) {
        QVERIFY2(rig.nextStatus(status), qPrintable(QString("%1 expected, statuses %2").arg(status).arg(
                                             [&] {
                                                 QStringList l;
                                                 for (int s : rig.statuses)
                                                     l << QString::number(s);
                                                 return l.join(',');
                                             }())));
        if (status == 2) {
            QCOMPARE(rig.lastStack().at(0).func, QString("main chunk at line 2 (defined in main.lua)"));
            emit rig.debugContinue();
        }
    }
    const QStringList errors = rig.events.filter("doing:3:error:");
    QCOMPARE(errors, said.isEmpty() ? QStringList() : QStringList{said});
    if (exit != -2)
        QTRY_COMPARE_WITH_TIMEOUT(stand->scriptExits(), QList<int>{exit}, 10000);
    else
        QCOMPARE(stand->scriptExits(), QList<int>());
}

// The debug script listens on 8173 of this table's addresses (127.0.0.51
// to 127.0.0.69), as another build's copy of it would.
TAVRIN_TEST_MAIN_WITH(tst_DebugClient, PortTurn::take("127.0.0.5x-8173"))
#include "tst_debugclient.moc"
