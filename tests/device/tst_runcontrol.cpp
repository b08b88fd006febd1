// The main window's run control against the phone stand-in: connect, run,
// follow and stop a script, the stop time-out, the run guard, link loss,
// the phone-app version check and the UI preview; that every way a run or
// a preview fails gives back every control its start took, and that a
// button that reads "stop" never starts anything.

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QTimer>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QSemaphore>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTranslator>
#include <QtTest>

#include <Qsci/qsciscintilla.h>
#include <atomic>
#include <memory>
#include <sys/stat.h>

#include "device/appversion.h"
#include "device/connectdevice.h"
#include "device/devicessearcher.h"
#include "device/linkrequests.h"
#include "device/managedebuginfo.h"
#include "device/previewproject.h"
#include "device/runscriptaction.h"
#include "common/mymessagebox.h"
#include "projects/dirfunctions.h"
#include "device/searchdevicesaction.h"
#include "projects/manageproject.h"
#include "shell/mymainwindow.h"
#include "shell/mytoolbar.h"
#include "shell/mytotalwindow.h"
#include "shell/mywindowtitle.h"
#include "common/seams.h"
#include "tests/common/buildhold.h"
#include "tests/common/pipewatch.h"
#include "tests/common/testmain.h"
#include "tests/common/unprivileged.h"
#include "tests/common/threadhold.h"
#include "tests/device/standinfixture.h"
#include "tests/device/windowfixture.h"
#include "ui_connectdevice.h"

namespace {

void writeFile(const QString& path, const QByteArray& bytes)
{
    QVERIFY(TestEnv::writeFile(path, bytes));
}

using TestEnv::readAll;

using WindowFixture::makeProject;
using WindowFixture::workFolder;

// A script that prints, then runs until it is stopped.
const QByteArray kLongScript = "print('hello')\nprint('second')\nwhile true do sleep(50) end\n";
// A script that prints until it is stopped.
const QByteArray kTickingScript = "print('hello')\nwhile true do print('tick') sleep(50) end\n";

const QString kNotConfirmed = "error message:the phone did not confirm the stop, its script may still be running";

// Records the text of every program box as it shows.
class BoxWatch : public QObject
{
public:
    QStringList shown;
    QElapsedTimer successStands;
    bool successAnswered = false;

    static QString textOf(QWidget* box) { return box->findChild<QLabel*>(QStringLiteral("_label_content"))->text(); }

    bool eventFilter(QObject* object, QEvent* event) override
    {
        auto* box = qobject_cast<MyMessageBox*>(object);
        if (box && event->type() == QEvent::Show) {
            shown << textOf(box);
            if (shown.last() == QLatin1String("connect success"))
                successStands.start();
        }
        return false;
    }
};

} // namespace

class tst_RunControl : public QObject
{
    Q_OBJECT
private:
    WindowFixture::Window m_fixture;

    MyMainWindow* main() const { return m_fixture.main(); }
    MyToolBar* bar() const { return m_fixture.bar(); }
    MyWindowTitle* title() const { return m_fixture.title(); }
    QString pane() const { return m_fixture.pane(); }
    void openWindow() { m_fixture.open(); }
    void selectProject(const QString& name) { m_fixture.selectProject(name); }
    StandInHost* startPhone(const QString& address, const QString& version = "2.1.0",
                            const QString& workDir = QString())
    {
        return m_fixture.startPhone(address, version, true, workDir);
    }
    void connectTo(StandInHost* host) { m_fixture.connectTo(host); }
    // Bytes the link cannot read; returns once the window has had every
    // report of them (sent counts the link's reports as they are made,
    // handled counts them behind the window's own slot).
    void sendBad(StandInHost* host, const std::atomic<int>& sent, const int& handled)
    {
        const int before = sent;
        host->call([](PhoneStandIn* s) { s->sendRaw("not a frame"); });
        QTRY_VERIFY(sent > before && handled == sent);
    }

    // The controls of the idle, connected window.
    void checkIdleControls()
    {
        QCOMPARE(bar()->m_buttonRun->text(), QString("run"));
        QCOMPARE(bar()->m_buttonRun->toolTip(), QString("run(F5)"));
        QCOMPARE(bar()->m_buttonPreviewUi->text(), QString("preview ui"));
        QCOMPARE(bar()->m_buttonPreviewUi->toolTip(), QString("preview ui(F4)"));
        for (QPushButton* b : {bar()->m_buttonRun, bar()->m_buttonPreviewUi, bar()->m_buttonDebug})
            QVERIFY2(b->isEnabled(), qPrintable(b->objectName()));
        QVERIFY(title()->m_actionRun->isEnabled());
        QVERIFY(title()->m_actionPreviewUi->isEnabled());
        QVERIFY(!title()->m_actionStop->isEnabled());
        QVERIFY(!main()->isScriptRunning());
        QVERIFY(!main()->isPreviewRunning());
    }

    // The controls of the idle window without a phone.
    void checkIdleControlsUnlinked()
    {
        QCOMPARE(bar()->m_buttonRun->text(), QString("run"));
        QCOMPARE(bar()->m_buttonPreviewUi->text(), QString("preview ui"));
        for (QPushButton* b : {bar()->m_buttonRun, bar()->m_buttonPreviewUi, bar()->m_buttonDebug})
            QVERIFY2(b->isEnabled(), qPrintable(b->objectName()));
        QVERIFY(!title()->m_actionStop->isEnabled());
        QVERIFY(!bar()->waitLabel()->isVisibleTo(bar()));
    }

private slots:
    void initTestCase()
    {
        QLoggingCategory::setFilterRules("default.debug=false");
    }

    void init()
    {
        Seams::clearIntervals();
        Seams::setInterval("ManageSocket.heartbeat", 600000);
        Seams::setInterval("ManageSocket.logBatch", 30);
        Seams::setInterval("stopTimeout", 400);
        Seams::setInterval("runStopPause", 100);
    }

    void cleanup()
    {
        m_fixture.close();
        Seams::reset();
        MessageBoxScript::installStrict();
    }

    void compareVersion_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("result");
        QTest::newRow("equal") << "2.0.010" << "2.0.10" << 0;
        QTest::newRow("numbers, not text") << "2.0.9" << "2.0.010" << -1;
        QTest::newRow("shorter with equal start is smaller") << "2.0" << "2.0.010" << -1;
        QTest::newRow("longer with equal start is larger") << "2.0.010.1" << "2.0.010" << 1;
        QTest::newRow("first difference decides") << "2.1" << "2.0.010" << 1;
        QTest::newRow("non-number reads 0") << "2.x.1" << "2.0.1" << 0;
        QTest::newRow("big parts") << "3.4294967296" << "3.4294967295" << 1;
    }

    void compareVersion()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, result);
        QCOMPARE(CompareVersion(a, b), result);
        QCOMPARE(CompareVersion(b, a), -result);
    }

    void appVersion_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("android same") << "android:2.1.0" << true;
        QTest::newRow("android newer") << "android:2.1.0.1" << true;
        QTest::newRow("android older") << "android:2.0.9" << false;
        QTest::newRow("ios within 5") << "ios:2.0.6" << true;
        QTest::newRow("ios 5 behind") << "ios:2.0.5" << false;
        QTest::newRow("ios any case") << "IOS:2.0.6" << true;
        QTest::newRow("ios with blanks") << " ios :2.0.6" << true;
        QTest::newRow("older numbering, minimum") << "2.0.010" << true;
        QTest::newRow("older numbering, same number") << "2.0.10" << true;
        QTest::newRow("older numbering, letters dropped") << "2.0.010b" << true;
        QTest::newRow("older numbering, too old") << "2.0.9" << false;
        QTest::newRow("older numbering, short") << "2.0" << false;
        QTest::newRow("no version") << "" << false;
        QTest::newRow("no number after the platform") << "android:beta" << false;
    }

    void appVersion()
    {
        QFETCH(QString, version);
        QFETCH(bool, accepted);
        QCOMPARE(isAppVersionAccepted(version, "2.1.0.9"), accepted);
    }

    // Connect, run, follow the printed lines, stop through the run button.
    void runAndStop()
    {
        makeProject("runner", kLongScript);
        StandInHost* host = startPhone("127.0.0.71");
        openWindow();
        connectTo(host);
        QCOMPARE(bar()->m_labelDevice->text(), QString("Desk"));
        QVERIFY(!title()->m_actionConnectDevice->isEnabled());
        QVERIFY(title()->m_actionDisconnectDevice->isEnabled());
        QCOMPARE(QSettings().value("TOTAL/CONNECTIPADDRESS").toString(), QString("127.0.0.71"));
        QCOMPARE(QSettings().value("TOTAL/CONNECTIPPORT").toInt(), int(host->tcpPort()));
        selectProject("runner");

        main()->run();
        QTRY_VERIFY_WITH_TIMEOUT(main()->isScriptRunning(), 10000);
        QCOMPARE(bar()->m_buttonRun->text(), QString("stop"));
        QCOMPARE(bar()->m_buttonRun->toolTip(), QString("stop(Shift+F5)"));
        QVERIFY(!title()->m_actionRun->isEnabled());
        QVERIFY(title()->m_actionStop->isEnabled());
        QVERIFY(!bar()->waitLabel()->isVisibleTo(bar()));
        QTRY_VERIFY(pane().contains("] second"));
        QVERIFY(QRegularExpression("\\[\\d\\d:\\d\\d:\\d\\d\\] hello\n").match(pane()).hasMatch());
        QCOMPARE(host->packages().size(), 1);
        QCOMPARE(host->packages().at(0).scriptName, QString("runner"));

        QTest::qWait(1000);  // past the run guard
        main()->run();       // the run button now stops
        QTRY_VERIFY(!main()->isScriptRunning());
        QCOMPARE(host->count(LinkRequests::ScriptStopReq), 1);
        checkIdleControls();
        QTRY_COMPARE(host->scriptExits().size(), 1);
    }

    // A phone that refuses the package it received runs nothing, and says
    // so: the run button turns back from "stop".
    void refusedPackageEndsTheRun()
    {
        makeProject("refused", kLongScript);
        QTemporaryDir phoneFolder;
        // The phone cannot unpack its first package: a file takes the place
        // of the folder it unpacks into.
        QFile blocker(phoneFolder.filePath("run-1"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        StandInHost* host = startPhone("127.0.0.72", "2.1.0", phoneFolder.path());
        openWindow();
        connectTo(host);
        selectProject("refused");

        main()->run();
        QTRY_COMPARE(host->packages().size(), 1);
        QVERIFY(!host->packages().at(0).error.isEmpty());
        QTRY_VERIFY(pane().contains("error message:package refused"));
        QTRY_COMPARE(bar()->m_buttonRun->text(), QString("run"));
        checkIdleControls();
        QCOMPARE(host->scriptExits().size(), 0);
    }

    // A phone that never answers the stop: the pane says, once, that the
    // phone did not confirm the stop; the run button's stop gives Run back
    // all the same, and Stop (Shift+F5, the menu's) stays available while the
    // phone may still run the script, whose lines keep coming.
    void stopTimeout()
    {
        makeProject("silent", kTickingScript);
        StandInHost* host = startPhone("127.0.0.72");
        openWindow();
        connectTo(host);
        selectProject("silent");
        main()->run();
        QTRY_VERIFY_WITH_TIMEOUT(main()->isScriptRunning(), 10000);
        host->call([](PhoneStandIn* s) { s->setMisbehaviour(PhoneStandIn::Misbehaviour::Silence); });
        QTest::qWait(1000);
        main()->run();
        QVERIFY(main()->isScriptRunning());  // no answer yet, nor the time-out
        QVERIFY(!pane().contains(kNotConfirmed));
        QTRY_COMPARE(host->count(LinkRequests::ScriptStopReq), 1);
        QTRY_VERIFY(!main()->isScriptRunning());
        QCOMPARE(bar()->m_buttonRun->text(), QString("run"));
        QVERIFY(bar()->m_buttonRun->isEnabled());
        QVERIFY(title()->m_actionRun->isEnabled());
        QVERIFY(title()->m_actionStop->isEnabled());
        QCOMPARE(pane().count(kNotConfirmed), 1);
        const int ticks = pane().count("] tick\n");
        QTRY_VERIFY(pane().count("] tick\n") > ticks);
        // Stop (Shift+F5) stops again; unanswered, it is said once more, and
        // stays.
        title()->m_actionStop->trigger();
        QTRY_COMPARE(host->count(LinkRequests::ScriptStopReq), 2);
        QTRY_COMPARE(pane().count(kNotConfirmed), 2);
        QVERIFY(title()->m_actionStop->isEnabled());
        QVERIFY(!main()->isScriptRunning());

        // The menu item waits for the phone: its stop frees no button, but
        // the pane says in the same time that the phone did not confirm it.
        // The time-out fires before a timer of twice its interval started
        // after it.
        main()->acceptSignal(0);
        QVERIFY(main()->isScriptRunning());
        title()->m_actionStop->trigger();
        QTRY_COMPARE(host->count(LinkRequests::ScriptStopReq), 3);
        QTimer later;
        later.setSingleShot(true);
        QSignalSpy laterFired(&later, &QTimer::timeout);
        later.start(800);
        QTRY_COMPARE(laterFired.count(), 1);
        QVERIFY(main()->isScriptRunning());
        QCOMPARE(pane().count(kNotConfirmed), 3);
    }

    // A phone that confirms a stop late, after the stop time-out: the stop
    // stays waiting for its answer, and Stop stays available while the phone
    // may still run a script.  The late answer ends only what it answers:
    // never a run started since, which goes on printing and can be stopped.
    void lateStopAnswer_data()
    {
        // What starts before the answer comes: nothing, a run (Run pressed
        // once the stop timed out), or a preview (pressed while the run
        // runs: the run is stopped first, the preview goes once the stop
        // times out).
        QTest::addColumn<QString>("next");
        QTest::newRow("nothing started since") << "";
        QTest::newRow("run again before the answer") << "run";
        QTest::newRow("a run stopped for a preview") << "preview";
    }

    void lateStopAnswer()
    {
        QFETCH(QString, next);
        Seams::setInterval("runGuard", 0);
        makeProject("late", kTickingScript, {{"ui/layout.json", "{}"}, {"ui/style.json", "{}"}});
        StandInHost* host = startPhone("127.0.0.89");
        openWindow();
        connectTo(host);
        selectProject("late");
        main()->run();
        // Its first line comes after the phone's word that it started.
        QTRY_VERIFY_WITH_TIMEOUT(main()->isScriptRunning() && pane().contains("] hello\n"), 10000);
        host->call([](PhoneStandIn* s) {
            s->setStopAnswerDelay(-1);
            s->setMisbehaviour(PhoneStandIn::Misbehaviour::StopLate);
        });
        if (next == "preview")
            main()->PreviewUi();
        else
            main()->run();  // the run button's stop
        QTRY_COMPARE(host->count(LinkRequests::ScriptStopReq), 1);
        QTRY_COMPARE(host->scriptExits().size(), 1);  // the script ended at the stop
        QTRY_COMPARE(pane().count(kNotConfirmed), 1);
        if (next != "preview") {
            QCOMPARE(bar()->m_buttonRun->text(), QString("run"));
            QVERIFY(!main()->isScriptRunning());
            QVERIFY(title()->m_actionStop->isEnabled());
        }
        if (next == "run")
            main()->run();
        if (!next.isEmpty()) {
            QTRY_COMPARE_WITH_TIMEOUT(host->packages().size(), 2, 10000);
            QTRY_VERIFY(main()->isScriptRunning() && !main()->pendingJob());
        }
        QVERIFY(title()->m_actionStop->isEnabled());
        const int ended = pane().count("running is stoped");

        host->call([](PhoneStandIn* s) { s->sendHeldStopAnswer(); });
        if (next.isEmpty()) {
            QTRY_COMPARE(pane().count("running is stoped"), ended + 1);
            checkIdleControls();
            return;
        }
        QTRY_COMPARE(pane().count("the phone confirmed the earlier stop"), 1);
        // What started since goes on, and can be stopped.
        QCOMPARE(pane().count("running is stoped"), ended);
        QVERIFY(main()->isScriptRunning());
        QCOMPARE(bar()->m_buttonRun->text(), QString("stop"));
        QVERIFY(bar()->m_buttonRun->isEnabled());
        QVERIFY(title()->m_actionStop->isEnabled());
        if (next == "preview") {
            QVERIFY(main()->isPreviewRunning());
            QCOMPARE(bar()->m_buttonPreviewUi->text(), QString("stop preview ui"));
        } else {
            const int ticks = pane().count("] tick\n");
            QTRY_VERIFY(pane().count("] tick\n") > ticks);
        }
        host->call([](PhoneStandIn* s) { s->setMisbehaviour(PhoneStandIn::Misbehaviour::None); });
        title()->m_actionStop->trigger();
        QTRY_VERIFY(!main()->isScriptRunning() && !main()->isPreviewRunning());
        checkIdleControls();
        QCOMPARE(pane().count(kNotConfirmed), 1);
    }

    // A button that reads "stop" never starts anything.  The phone shows a
    // preview (so both the run and the preview button read "stop") and then
    // falls silent; a stop pressed again while the first waits for its
    // answer sends the stop again and nothing else, and the stop time-out
    // frees the buttons and says so once.
    void stopPressedTwiceStartsNothing_data()
    {
        QTest::addColumn<QString>("first");  // the button pressed first: "preview" or "run"
        QTest::addColumn<QString>("second");
        QTest::newRow("stop preview, twice") << "preview" << "preview";
        QTest::newRow("stop preview, then the run button's stop") << "preview" << "run";
        QTest::newRow("the run button's stop, then stop preview") << "run" << "preview";
        QTest::newRow("the run button's stop, twice") << "run" << "run";
    }

    void stopPressedTwiceStartsNothing()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        Seams::setInterval("runGuard", 0);
        makeProject("shown", kLongScript, {{"ui/layout.json", "{}"}, {"ui/style.json", "{}"}});
        StandInHost* host = startPhone("127.0.0.98");
        openWindow();
        connectTo(host);
        selectProject("shown");
        const QStringList idle = m_fixture.controls();
        main()->PreviewUi();
        QTRY_VERIFY_WITH_TIMEOUT(main()->isPreviewRunning() && main()->isScriptRunning(), 10000);
        QCOMPARE(bar()->m_buttonPreviewUi->text(), QString("stop preview ui"));
        QCOMPARE(bar()->m_buttonRun->text(), QString("stop"));
        host->call([](PhoneStandIn* s) { s->setMisbehaviour(PhoneStandIn::Misbehaviour::Silence); });

        QSignalSpy requests(main(), &MyMainWindow::runScript);
        // Both presses before the time-out can fire: nothing runs between.
        for (const QString& button : {first, second}) {
            if (button == "preview")
                main()->PreviewUi();
            else
                main()->run();
            QVERIFY(main()->isPreviewRunning());  // until the phone answers or the time-out
        }
        QTRY_VERIFY(!main()->isPreviewRunning() && !main()->isScriptRunning());
        // What the end of the wait would have started is started by now.
        bool later = false;
        QTimer::singleShot(0, this, [&later] { later = true; });
        QTRY_VERIFY(later);
        QCOMPARE(requests.count(), 0);
        // Stop stays: the phone may still show the preview.
        QStringList stoppable = idle;
        stoppable.replaceInStrings(QRegularExpression("^_action_stop off$"), "_action_stop on");
        QCOMPARE(m_fixture.controls(), stoppable);
        QTRY_COMPARE(host->count(LinkRequests::ScriptStopReq), 2);
        QCOMPARE(host->packages().size(), 1);
        QCOMPARE(pane().count(kNotConfirmed), 1);
    }

    // Whatever way a run or a preview fails (its package cannot be made,
    // the phone refuses it, the user connects another phone while it is
    // packaged), every control is afterwards as it was before the job: F5,
    // F4 and Debug work again, Stop is off, the wait animation is gone.  The
    // pane says why, once.  (The debug session's rows are in tst_debugwindow,
    // which has the debugger's port.)
    void failedJobGivesBackItsControls_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("failure");  // "package", "phone" or "switch"
        QTest::addColumn<QString>("said");
        const QString exportFailed = "export script failed:";
        const QString refused = "error message:package refused";
        const QString closed = " was abandoned: the connection to the phone was closed";
        QTest::newRow("run: the package cannot be made") << int(ActionType::RunScript) << "package" << exportFailed;
        QTest::newRow("run: the phone refuses the package") << int(ActionType::RunScript) << "phone" << refused;
        QTest::newRow("run: another phone while it is packaged")
            << int(ActionType::RunScript) << "switch" << "error message:the run" + closed;
        QTest::newRow("preview: the package cannot be made") << int(ActionType::PreviewUi) << "package" << exportFailed;
        QTest::newRow("preview: the phone refuses the package") << int(ActionType::PreviewUi) << "phone" << refused;
        QTest::newRow("preview: another phone while it is packaged")
            << int(ActionType::PreviewUi) << "switch" << "error message:the preview" + closed;
    }

    void failedJobGivesBackItsControls()
    {
        QFETCH(int, type);
        QFETCH(QString, failure);
        QFETCH(QString, said);
        const auto job = ActionType(type);
        // A script that does not compile, or a layout that is no JSON: the
        // package check refuses them.
        const bool broken = failure == "package";
        const QString folder =
            makeProject("failing", broken && job == ActionType::RunScript ? QByteArray("if then\n") : kLongScript,
                        {{"ui/layout.json", broken && job == ActionType::PreviewUi ? "{" : "{}"},
                         {"ui/style.json", "{}"}});
        QTemporaryDir phoneFolder;
        if (failure == "phone") {
            // The phone cannot unpack its first package: a file takes the
            // place of the folder it unpacks into.
            QFile blocker(phoneFolder.filePath("run-1"));
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        }
        StandInHost* host = startPhone("127.0.0.96", "2.1.0", phoneFolder.path());
        openWindow();
        connectTo(host);
        selectProject("failing");
        QVERIFY(main()->addFileWidget(folder + "/qmr/src/main.lua", false));
        const QStringList before = m_fixture.controls();

        std::unique_ptr<StandInHost> other;
        std::unique_ptr<ThreadHold> hold;
        if (failure == "switch") {
            auto o = StandIn::options("127.0.0.97");
            o.name = "Second";
            other = StandIn::start(o);
            // The job waits behind the link's worker until the user has
            // asked for the other phone.
            hold = std::make_unique<ThreadHold>(main()->runScriptAction());
            QTRY_VERIFY(hold->entered());
        }
        if (job == ActionType::RunScript)
            title()->m_actionRun->trigger();
        else
            title()->m_actionPreviewUi->trigger();
        QCOMPARE(main()->pendingJob(), job);  // the start shows at once

        if (failure == "switch") {
            MessageBoxScript boxes;
            boxes.answer(QMessageBox::Ok);
            QTimer::singleShot(0, this, [&hold] { hold->release(); });
            main()->OnConnectDev(QString("Second:127.0.0.97:%1").arg(other->tcpPort()));
            QTRY_COMPARE(bar()->m_labelDevice->text(), QString("Second"));
            QCOMPARE(boxes.calls().size(), 1);
            QCOMPARE(boxes.calls().at(0).text, QString("connect success"));
        }
        QTRY_COMPARE_WITH_TIMEOUT(m_fixture.controls(), before, 20000);
        QTRY_COMPARE(pane().count(said), 1);
        // Nothing went out: no line says otherwise.
        if (failure != "phone")
            QVERIFY2(!pane().contains("send message over..."), qPrintable(pane()));
        if (failure == "switch") {
            QCOMPARE(host->packages().size(), 0);
            QCOMPARE(other->packages().size(), 0);
            main()->addDeviceIp();  // the link goes before its phone
            QTRY_VERIFY(main()->runScriptThread()->isFinished());
        }
    }

    void operatingTooFast()
    {
        makeProject("quick", "print(1)\n");
        StandInHost* host = startPhone("127.0.0.73");
        openWindow();
        connectTo(host);
        MessageBoxScript boxes;
        // Before the first run that found a project there is no guard.
        boxes.answer(QMessageBox::Ok);
        boxes.answer(QMessageBox::Ok);
        main()->run();
        main()->run();
        QCOMPARE(boxes.calls().size(), 2);
        for (const MessageBoxCall& call : boxes.calls())
            QCOMPARE(call.text, QString("please select the valid project"));
        selectProject("quick");
        // However slowly this thread comes back, the next press is within
        // the guard.
        Seams::setInterval("runGuard", 600000);
        // Counted behind the window's own slot: the window has the report.
        int finished = 0;
        connect(main()->runScriptAction(), &RunScriptAction::finishAction, this, [&finished] { ++finished; });
        QSignalSpy jobs(main()->runScriptAction(), &RunScriptAction::startAction);
        main()->run();
        QTRY_COMPARE_WITH_TIMEOUT(finished, 1, 10000);  // the job is over
        boxes.answer(QMessageBox::Ok);
        main()->run();
        QCOMPARE(boxes.calls().size(), 3);
        QCOMPARE(boxes.calls().at(2).text, QString("Operating too fast"));
        // A request sent by the refused press would reach the worker before
        // a step queued now.
        {
            ThreadHold served(main()->runScriptAction());
            QTRY_VERIFY(served.entered());
        }
        QCOMPARE(jobs.count(), 1);
        QTRY_COMPARE(host->packages().size(), 1);
    }

    // The link drops while a script runs: every control returns.
    void linkLossResetsTheWindow()
    {
        makeProject("lost", kLongScript);
        StandInHost* host = startPhone("127.0.0.74");
        openWindow();
        connectTo(host);
        selectProject("lost");
        main()->run();
        QTRY_VERIFY_WITH_TIMEOUT(main()->isScriptRunning(), 10000);
        MessageBoxScript boxes;
        boxes.answer(QMessageBox::Ok);
        // The box stays open, as one the user has not read yet, until the
        // link's thread has ended and the window has had that report too (a
        // further report of the same loss).  The window has let go of the
        // link by the time the box shows.
        int threadEnds = 0;
        QObject guard;
        connect(main()->runScriptThread(), &QThread::finished, &guard, [&threadEnds] { ++threadEnds; });
        bool linkedWhileOpen = true;
        boxes.whileOpen([&](const MessageBoxCall&) {
            linkedWhileOpen = main()->isLinked();
            QTRY_VERIFY_WITH_TIMEOUT(threadEnds > 0, 20000);
        });
        host->call([](PhoneStandIn* s) { s->closeClient(); });
        QTRY_VERIFY(!main()->isLinked());
        QTRY_COMPARE(threadEnds, 1);
        QVERIFY(!linkedWhileOpen);
        QCOMPARE(boxes.deepest(), 1);
        checkIdleControls();
        QVERIFY(title()->m_actionConnectDevice->isEnabled());
        QVERIFY(!title()->m_actionDisconnectDevice->isEnabled());
        QVERIFY(bar()->m_labelDevice->isHidden());
        QCOMPARE(bar()->m_labelDevice->text(), QString());
        QVERIFY(!bar()->m_buttonAddDevice->property("ISCONNECT").toBool());
        QVERIFY(!bar()->waitLabel()->isVisibleTo(bar()));
        QCOMPARE(boxes.calls().size(), 1);
        QCOMPARE(boxes.calls().at(0).text, QString("connect failed"));
        QTRY_VERIFY(main()->runScriptThread()->isFinished());
    }

    // A phone that keeps sending what cannot be read: the restart question
    // comes once per connection, never over itself; what arrives meanwhile
    // is only logged.  The next connection may ask again.
    void unreadableDataAskedOncePerConnection()
    {
        StandInHost* host = startPhone("127.0.0.93");
        openWindow();
        connectTo(host);
        std::atomic<int> sent{0};
        int handled = 0;
        RunScriptAction* link = main()->runScriptAction();
        connect(link, &RunScriptAction::sockError, this, [&sent] { ++sent; }, Qt::DirectConnection);
        // Queued behind the window's own slot: when it counts, the window has
        // had that report.
        connect(link, &RunScriptAction::sockError, this, [&handled] { ++handled; });
        int questions = 0;
        int depth = 0;
        int deepest = 0;
        QStringList others;
        Seams::messageBox = [&](QWidget*, const QString&, const QString& text, QMessageBox::StandardButtons,
                                QMessageBox::StandardButton) {
            if (!text.startsWith(QLatin1String("ide accept error data"))) {
                others << text;
                return QMessageBox::Ok;
            }
            ++questions;
            deepest = qMax(deepest, ++depth);
            if (depth == 1) {
                sendBad(host, sent, handled);
                sendBad(host, sent, handled);
            }
            --depth;
            return QMessageBox::No;
        };
        sendBad(host, sent, handled);
        QVERIFY(handled >= 3);
        QCOMPARE(questions, 1);
        QCOMPARE(deepest, 1);
        sendBad(host, sent, handled);
        sendBad(host, sent, handled);
        QCOMPARE(questions, 1);

        host->call([](PhoneStandIn* s) { s->closeClient(); });
        QTRY_VERIFY(!main()->isLinked());
        QTRY_VERIFY(main()->runScriptThread()->isFinished());
        connectTo(host);
        sendBad(host, sent, handled);
        QCOMPARE(questions, 2);
        QCOMPARE(others, QStringList{QStringLiteral("connect failed")});
        QVERIFY(main()->isLinked());
    }

    // A connect from the saved list right after the phone dropped the link,
    // while the link's thread is still ending (or has not yet told the
    // window): the connect completes every time; it never leaves the dialog
    // waiting for an answer that no thread will give.
    void connectRightAfterALoss_data()
    {
        QTest::addColumn<bool>("seenByTheWindow");
        QTest::addColumn<bool>("byHand");
        QTest::newRow("after the window saw the loss") << true << false;
        QTest::newRow("before the window saw the loss") << false << false;
        QTest::newRow("by hand through the device-link button") << true << true;
    }

    void connectRightAfterALoss()
    {
        QFETCH(bool, seenByTheWindow);
        QFETCH(bool, byHand);
        Seams::setInterval("DevicesSearcher.finish", 50);
        StandInHost* host = startPhone("127.0.0.94");
        openWindow();
        QStringList boxes;
        Seams::messageBox = [&boxes](QWidget*, const QString&, const QString& text, QMessageBox::StandardButtons,
                                     QMessageBox::StandardButton) {
            boxes << text;
            return QMessageBox::Ok;
        };
        ConnectDevice* dialog = main()->connectDialog();
        // Only a hang ends here: a dialog still waiting long after the
        // request is closed, so the test reports it instead of stopping.
        bool hung = false;
        QTimer watchdog;
        watchdog.setInterval(60000);
        watchdog.setSingleShot(true);
        connect(&watchdog, &QTimer::timeout, dialog, [&] {
            hung = true;
            dialog->cancel();
        });
        const QString entry = QString("Desk:%1:%2").arg(host->address()).arg(host->tcpPort());
        connectTo(host);
        for (int round = 0; round < 25; ++round) {
            host->call([](PhoneStandIn* s) { s->closeClient(); });
            if (seenByTheWindow)
                QTRY_VERIFY(!main()->isLinked());
            watchdog.start();
            if (byHand) {
                QTimer::singleShot(0, dialog, [&] {
                    QTRY_VERIFY(dialog->form()->btn_retry->isEnabled());
                    dialog->form()->btn_search_cancel->click();  // "manual"
                    dialog->form()->comboBox_ip->setEditText(host->address());
                    dialog->form()->_spin_port->setValue(host->tcpPort());
                    dialog->form()->_button_ok->click();
                });
                main()->addDeviceIp();
            } else {
                main()->OnConnectDev(entry);
            }
            watchdog.stop();
            QVERIFY2(!hung, qPrintable(QString("round %1: the connect dialog never got an answer").arg(round)));
            QVERIFY2(dialog->connectSucceeded(), qPrintable(QString("round %1: %2").arg(round).arg(boxes.join("; "))));
            QTRY_VERIFY(main()->isLinked());
            QTRY_COMPARE(host->connections(), round + 2);
        }
        // Each connect was told once, when its phone had said its name;
        // every other box was the loss of a link the window had seen.
        QCOMPARE(boxes.count(QStringLiteral("connect success")), 25);
        for (const QString& text : boxes) {
            if (text != QLatin1String("connect success"))
                QCOMPARE(text, QString("connect failed"));
        }
        main()->addDeviceIp();
        QTRY_VERIFY(main()->runScriptThread()->isFinished());
    }

    // A phone that says its name and closes the connection at once: the
    // connect is told, then its loss, one box after the other, never one
    // over the other (which left the first standing after the second).
    void connectThenLossInTurn()
    {
        StandInHost* host = startPhone("127.0.0.96");
        host->call([](PhoneStandIn* s) { s->setMisbehaviour(PhoneStandIn::Misbehaviour::RemoteClose); });
        openWindow();
        MessageBoxScript boxes;
        boxes.answer(QMessageBox::Ok);
        boxes.answer(QMessageBox::Ok);
        // Each box stays open until the window has had the loss.
        boxes.whileOpen([&](const MessageBoxCall&) { QTRY_VERIFY_WITH_TIMEOUT(!main()->isLinked(), 20000); });
        main()->OnConnectDev(QString("Desk:%1:%2").arg(host->address()).arg(host->tcpPort()));
        QTRY_VERIFY(main()->runScriptThread()->isFinished());
        QTRY_COMPARE(boxes.calls().size(), 2);
        QCOMPARE(boxes.calls().at(0).text, QString("connect success"));
        QCOMPARE(boxes.calls().at(1).text, QString("connect failed"));
        QCOMPARE(boxes.deepest(), 1);
        QVERIFY(!main()->isLinked());
        checkIdleControls();
    }

    // The same with the program's own boxes: the box that says the link is
    // up, still open when the link goes, gives way to the loss by itself;
    // the loss is said once.  (A watch plays the user: it answers every box
    // at once but "connect success", which only when it has stood long.)
    void staleConnectBoxGivesWay()
    {
        StandInHost* host = startPhone("127.0.0.91");
        host->call([](PhoneStandIn* s) { s->setMisbehaviour(PhoneStandIn::Misbehaviour::RemoteClose); });
        openWindow();
        Seams::messageBox = nullptr;
        // Every box as it shows (one that goes at once is seen too).
        BoxWatch boxes;
        qApp->installEventFilter(&boxes);
        QTimer user;
        user.setInterval(20);
        connect(&user, &QTimer::timeout, this, [&] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<MyMessageBox*>(widget);
                if (!box || !box->isVisible())
                    continue;
                // Any other box is answered at once too (and fails the test
                // below instead of holding it).
                const QString text = BoxWatch::textOf(box);
                const bool success = text == QLatin1String("connect success");
                const bool standsLong = success && boxes.successStands.elapsed() > 20000;
                if (!success || standsLong) {
                    boxes.successAnswered = boxes.successAnswered || standsLong;
                    box->findChild<QPushButton*>(QStringLiteral("_button_yes"))->click();
                }
            }
        });
        user.start();
        main()->OnConnectDev(QString("Desk:%1:%2").arg(host->address()).arg(host->tcpPort()));
        QTRY_VERIFY_WITH_TIMEOUT(main()->runScriptThread()->isFinished(), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(boxes.shown.size(), 2, 30000);
        QTRY_VERIFY(!QApplication::activeModalWidget());
        qApp->removeEventFilter(&boxes);
        QCOMPARE(boxes.shown, (QStringList{"connect success", "connect failed"}));
        QVERIFY(!boxes.successAnswered);
        QVERIFY(!main()->isLinked());
        checkIdleControls();
    }

    // A connect whose phone takes the connection but never says its name:
    // the dialog says "connect failed" once and stays for another try, the
    // pane says why, and no link stays behind to reconnect in silence.
    void connectWithoutAName_data()
    {
        QTest::addColumn<PhoneStandIn::Misbehaviour>("mode");
        QTest::newRow("a phone that answers nothing") << PhoneStandIn::Misbehaviour::Silence;
        QTest::newRow("a phone that reads nothing") << PhoneStandIn::Misbehaviour::StallReads;
    }

    void connectWithoutAName()
    {
        QFETCH(PhoneStandIn::Misbehaviour, mode);
        // Nothing can ever answer: the bound only ends the wait.
        Seams::setInterval("ManageSocket.nameWait", 300);
        Seams::setInterval("ManageSocket.heartbeat", 50);
        StandInHost* host = startPhone("127.0.0.97");
        host->call([mode](PhoneStandIn* s) { s->setMisbehaviour(mode); });
        openWindow();
        ConnectDevice* dialog = main()->connectDialog();
        MessageBoxScript boxes;
        boxes.answer(QMessageBox::Ok);
        // The dialog stays for another try: the user gives up once told.
        boxes.whileOpen([&](const MessageBoxCall&) {
            QTimer::singleShot(0, dialog, [dialog] { dialog->cancel(); });
        });
        main()->OnConnectDev(QString("Desk:%1:%2").arg(host->address()).arg(host->tcpPort()));
        QCOMPARE(boxes.calls().size(), 1);
        // The box says why, as the pane does.
        QCOMPARE(boxes.calls().at(0).text,
                 QString("connect failed\nthe phone took the connection but did not send its name within 1 seconds"));
        QVERIFY(!dialog->connectSucceeded());
        QVERIFY(!main()->isLinked());
        QTRY_VERIFY(pane().contains("did not send its name within 1 seconds"));
        QTRY_VERIFY(main()->runScriptThread()->isFinished());
        QCOMPARE(host->connections(), 1);
        QTRY_COMPARE(host->disconnections(), 1);
        QCOMPARE(boxes.calls().size(), 1);
    }

    // A phone that falls silent after a while (the script app stopped, not
    // closed): the link is lost once, told once, and nothing reconnects.
    void phoneFallsSilent()
    {
        Seams::setInterval("ManageSocket.heartbeat", 50 * TestEnv::kWaitScale);
        StandInHost* host = startPhone("127.0.0.98");
        openWindow();
        connectTo(host);
        MessageBoxScript boxes;
        boxes.answer(QMessageBox::Ok);
        host->call([](PhoneStandIn* s) { s->setMisbehaviour(PhoneStandIn::Misbehaviour::Silence); });
        QTRY_VERIFY_WITH_TIMEOUT(!main()->isLinked(), 20000);
        QTRY_VERIFY(main()->runScriptThread()->isFinished());
        const int connections = host->connections();
        QVERIFY(connections >= 2);  // it reconnected once before it gave up
        QTRY_VERIFY(pane().contains("reconnecting..."));
        QCOMPARE(pane().count("reconnecting..."), 1);
        QCOMPARE(boxes.calls().size(), 1);
        QCOMPARE(boxes.calls().at(0).text, QString("connect failed"));
        checkIdleControls();
    }

    // The upload to a phone that stops reading ends at the write bound: the
    // pane says the package was not delivered and why, never that it was
    // sent, and the run's controls come back.
    void packageNotDelivered()
    {
        Seams::setInterval("ManageSocket.writeWait", 300);
        makeProject("undelivered", kLongScript, {{"res/noise.bin", StandIn::noise(32 << 20)}});
        StandInHost* host = startPhone("127.0.0.99");
        openWindow();
        connectTo(host);
        selectProject("undelivered");
        host->call([](PhoneStandIn* s) {
            s->setRecordChunks(false);
            QObject::connect(s, &PhoneStandIn::requestReceived, s, [s](int subcmd) {
                if (subcmd == LinkRequests::ScriptPlayReq)
                    s->setMisbehaviour(PhoneStandIn::Misbehaviour::StallReads);
            });
        });
        main()->run();
        QTRY_VERIFY_WITH_TIMEOUT(pane().contains("the package was not delivered: the phone took no data for 1 seconds"),
                                 30000);
        QVERIFY(!pane().contains("send message over..."));
        QTRY_VERIFY(bar()->m_buttonRun->isEnabled());
        QVERIFY(!main()->isScriptRunning());
        QCOMPARE(bar()->m_buttonRun->text(), QString("run"));
        QVERIFY(!bar()->waitLabel()->isVisibleTo(bar()));
        QVERIFY(main()->isLinked());
    }

    // The window shows at once that a run has started, whatever the link's
    // worker is busy with: the wait animation, the disabled controls and the
    // run's Stop come while the worker is held.
    void runShowsAtOnce()
    {
        makeProject("prompt", kLongScript);
        StandInHost* host = startPhone("127.0.0.100");
        openWindow();
        connectTo(host);
        selectProject("prompt");
        {
            ThreadHold busy(main()->runScriptAction());
            QTRY_VERIFY(busy.entered());
            main()->run();
            QVERIFY(busy.holding());
            QVERIFY(bar()->waitLabel()->isVisibleTo(bar()));
            // Nothing starts twice; the run can be stopped.
            QCOMPARE(bar()->m_buttonRun->text(), QString("stop"));
            QVERIFY(bar()->m_buttonRun->isEnabled());
            QVERIFY(title()->m_actionStop->isEnabled());
            QVERIFY(!bar()->m_buttonPreviewUi->isEnabled());
            QVERIFY(!title()->m_actionRun->isEnabled());
        }
        QTRY_VERIFY_WITH_TIMEOUT(main()->isScriptRunning(), 20000);
        QVERIFY(!bar()->waitLabel()->isVisibleTo(bar()));
        // The run counts from when the system took the package's last
        // bytes; the stand-in's thread records it once it has read them.
        QTRY_COMPARE(host->packages().size(), 1);
    }

    // The user drops the link: no "connect failed", the thread ends.
    void disconnectByTheUser()
    {
        StandInHost* host = startPhone("127.0.0.75");
        openWindow();
        connectTo(host);
        main()->addDeviceIp();
        QTRY_VERIFY(!main()->isLinked());
        QTRY_VERIFY(main()->runScriptThread()->isFinished());
        QTRY_COMPARE(host->disconnections(), 1);
        checkIdleControls();
    }

    // A connect from the saved list while another phone is connected drops
    // the old link quietly and keeps the thread for the new one; entries
    // that are not name:address:port do nothing.
    void switchToAnotherDevice()
    {
        StandInHost* first = startPhone("127.0.0.79");
        auto o = StandIn::options("127.0.0.80");
        o.name = "Second";
        auto second = StandIn::start(o);
        openWindow();
        connectTo(first);
        MessageBoxScript boxes;  // no "connect failed" for the old link
        boxes.answer(QMessageBox::Ok);
        for (const QString& entry : {QString("Second:127.0.0.80"), QString("a:b:c:d")}) {
            main()->OnConnectDev(entry);
            QCOMPARE(main()->deviceAddress(), QString("127.0.0.79"));
        }
        main()->OnConnectDev(QString("Second:127.0.0.80:%1").arg(second->tcpPort()));
        QTRY_COMPARE(bar()->m_labelDevice->text(), QString("Second"));
        QVERIFY(main()->isLinked());
        QCOMPARE(main()->deviceAddress(), QString("127.0.0.80"));
        QTRY_COMPARE(first->disconnections(), 1);
        QCOMPARE(boxes.calls().size(), 1);
        QCOMPARE(boxes.calls().at(0).text, QString("connect success"));
        main()->addDeviceIp();  // drop before the second stand-in goes
        QTRY_VERIFY(main()->runScriptThread()->isFinished());
    }

    // The window never waits for the link: a disconnect during an upload
    // that the phone does not read returns at once, and so does the quit.
    void windowNeverWaitsOnTheLink_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("disconnect during the upload") << "disconnect";
        QTest::newRow("quit during the upload") << "quit";
    }

    void windowNeverWaitsOnTheLink()
    {
        QFETCH(QString, how);
        const QByteArray noise = StandIn::noise(12 << 20);
        makeProject("stalled", "print(1)\n", {{"res/noise.bin", noise}});
        StandInHost* host = startPhone("127.0.0.81");
        openWindow();
        connectTo(host);
        selectProject("stalled");
        host->call([](PhoneStandIn* s) { s->setMisbehaviour(PhoneStandIn::Misbehaviour::StallReads); });
        main()->run();
        QTRY_VERIFY_WITH_TIMEOUT(pane().contains("start to run script..."), 20000);
        if (how == "disconnect") {
            // Once the pause has cut the upload short, the worker is held:
            // the drop, queued behind, waits for the test, so a window that
            // waited for it would not come back before the hold ended by
            // itself.
            ThreadHold hold(main()->runScriptAction());
            main()->addDeviceIp();
            QVERIFY(!hold.endedByItself());
            QTRY_VERIFY(hold.entered());
            QVERIFY(main()->runScriptThread()->isRunning());
            hold.release();
            QTRY_VERIFY(!main()->isLinked());
            QTRY_VERIFY(main()->runScriptThread()->isFinished());
            QVERIFY(!bar()->waitLabel()->isVisibleTo(bar()));
        } else {
            // The upload to the phone that reads nothing would wait half a
            // minute for each write; the quit's request to end cuts it
            // short, and the thread ends, within the quit's own bound or
            // soon after it.
            m_fixture.deleteWindow();
            QTRY_COMPARE_WITH_TIMEOUT(ActionThread::leftRunning(), 0, 20000);
        }
    }

    // The project list is refreshed (its project objects deleted) while the
    // worker packages the project: the worker holds none of them.
    void projectsRefreshedDuringAJob()
    {
        const QByteArray noise = StandIn::noise(6 << 20);
        makeProject("refreshed", "print('still here')\nwhile true do sleep(50) end\n", {{"res/noise.bin", noise}});
        StandInHost* host = startPhone("127.0.0.82");
        openWindow();
        connectTo(host);
        selectProject("refreshed");
        main()->run();
        for (QAction* action : main()->projectListMenu()->actions()) {
            if (action->data().toInt() == 7)
                main()->manageProjectListView(action);
        }
        QTRY_VERIFY_WITH_TIMEOUT(main()->isScriptRunning(), 20000);
        QTRY_VERIFY(pane().contains("] still here"));
        QCOMPARE(host->packages().size(), 1);
        QCOMPARE(host->packages().at(0).error, QString());
    }

    void oldAppIsToldButStaysConnected()
    {
        StandInHost* host = startPhone("127.0.0.76", "android:2.0.9");
        openWindow();
        MessageBoxScript boxes;
        boxes.answer(QMessageBox::Ok);
        boxes.answer(QMessageBox::Ok);
        main()->OnConnectDev(QString("Desk:%1:%2").arg(host->address()).arg(host->tcpPort()));
        QTRY_VERIFY(main()->isLinked());
        QCOMPARE(boxes.calls().size(), 2);
        QCOMPARE(boxes.calls().at(0).text, QString("app version is not fit for IDE,please update app"));
        QCOMPARE(boxes.calls().at(1).text, QString("connect success"));
        QVERIFY(main()->isLinked());
    }

    // The connect dialog from the device-link button: the address typed by
    // hand, the device offered to the saved list.
    void connectByHand()
    {
        StandInHost* host = startPhone("127.0.0.77");
        openWindow();
        ConnectDevice* dialog = main()->connectDialog();
        QSignalSpy offers(dialog, &ConnectDevice::addIp);
        MessageBoxScript boxes;
        boxes.answer(QMessageBox::Ok);
        boxes.answer(QMessageBox::Ok);
        QTimer::singleShot(0, dialog, [&] {
            QTRY_VERIFY(dialog->form()->btn_retry->isEnabled());
            dialog->form()->btn_search_cancel->click();  // "manual"
            dialog->form()->comboBox_ip->setEditText("127.0.0.77");
            dialog->form()->_spin_port->setValue(host->tcpPort());
            dialog->form()->_button_ok->click();
        });
        main()->addDeviceIp();
        QVERIFY(dialog->connectSucceeded());
        QTRY_VERIFY(main()->isLinked());
        QCOMPARE(main()->deviceAddress(), QString("127.0.0.77"));
        QCOMPARE(main()->devicePort(), int(host->tcpPort()));
        QTRY_COMPARE(offers.size(), 1);
        const QString entry = QString("Desk:127.0.0.77:%1").arg(host->tcpPort());
        QCOMPARE(offers.at(0).at(0).toString(), entry);
        // The device appears among the saved devices of the side panel, and
        // they are stored.
        auto* saved = m_fixture.window()->findChild<QListView*>(QStringLiteral("_ips_view"));
        QVERIFY(saved);
        QVERIFY(saved->model()->rowCount() > 0);
        QCOMPARE(saved->model()->index(0, 0).data().toString(), entry);
        QVERIFY(QSettings().value("TOTAL/IPS").toString().split(';').contains(entry));
        // The connect was told once, when the phone had said its name; its
        // loss is told once too.
        QCOMPARE(boxes.calls().size(), 1);
        QCOMPARE(boxes.calls().at(0).text, QString("connect success"));
        host->call([](PhoneStandIn* s) { s->closeClient(); });
        QTRY_VERIFY(!main()->isLinked());
        QTRY_VERIFY(main()->runScriptThread()->isFinished());
        QCOMPARE(boxes.calls().size(), 2);
        QCOMPARE(boxes.calls().at(1).text, QString("connect failed"));
        QCOMPARE(boxes.unexpected(), 0);
    }

    // The dialog closed without a connection ends the link thread.
    void dialogClosedEndsTheThread()
    {
        openWindow();
        ConnectDevice* dialog = main()->connectDialog();
        QTimer::singleShot(100, dialog, [dialog] { dialog->cancel(); });
        main()->addDeviceIp();
        QVERIFY(!main()->isLinked());
        QTRY_VERIFY(main()->runScriptThread()->isFinished());
    }

    void layoutChoice_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QStringList>("uiFiles");
        QTest::addColumn<QString>("chosen");
        const QString ui = "/w/p/qmr/ui/";
        QTest::newRow("layout.json wins over an earlier main.json")
            << "/w/p/qmr/src/main.lua" << QStringList{ui + "layout.json", ui + "pages/main.json"} << ui + "layout.json";
        QTest::newRow("layout.json below a folder still wins")
            << "" << QStringList{ui + "main.json", ui + "pages/layout.json"} << ui + "pages/layout.json";
        QTest::newRow("main.json when there is no layout.json")
            << "" << QStringList{ui + "a.json", ui + "main.json"} << ui + "main.json";
        QTest::newRow("else the first file") << "" << QStringList{ui + "b.json", ui + "a.json"} << ui + "b.json";
        QTest::newRow("a current json document, from anywhere")
            << "/elsewhere/manifest.json" << QStringList{ui + "layout.json"} << "/elsewhere/manifest.json";
        QTest::newRow("case-sensitive suffix") << "/w/p/qmr/ui/X.JSON" << QStringList{ui + "Layout.json"}
                                               << ui + "Layout.json";
        QTest::newRow("nothing") << "" << QStringList{} << "";
    }

    void layoutChoice()
    {
        QFETCH(QString, current);
        QFETCH(QStringList, uiFiles);
        QFETCH(QString, chosen);
        QCOMPARE(PreviewProject::chooseLayout(current, uiFiles), chosen);
    }

    // The preview project the window builds for the worker.
    void previewProject_data()
    {
        QTest::addColumn<QString>("project");
        QTest::addColumn<QStringList>("uiFiles");
        QTest::addColumn<QString>("openFile");
        QTest::addColumn<bool>("made");
        QTest::addColumn<QString>("paneLine");
        QTest::addColumn<QByteArray>("layout");
        QTest::addColumn<QByteArray>("style");
        QTest::newRow("layout with its style")
            << "pv1" << QStringList{"ui/pages/main.json", "ui/layout.json", "ui/style.json"} << "src/main.lua" << true
            << "" << QByteArray("ui/layout.json") << QByteArray("ui/style.json");
        QTest::newRow("main.json alone is layout and style") << "pv2" << QStringList{"ui/main.json"} << "" << true
                                                             << "" << QByteArray("ui/main.json")
                                                             << QByteArray("ui/main.json");
        QTest::newRow("open json document is the layout")
            << "pv3" << QStringList{"ui/layout.json", "ui/style.json", "ui/other.json"} << "ui/other.json" << true
            << "" << QByteArray("ui/other.json") << QByteArray("ui/other.json");
        QTest::newRow("layout without style fails") << "pv4" << QStringList{"ui/layout.json"} << "" << false
                                                    << "preview ui fail" << QByteArray() << QByteArray();
        QTest::newRow("no ui file") << "pv5" << QStringList{} << "" << false << "There is no json file"
                                    << QByteArray() << QByteArray();
        // Read only as a regular file: a pipe would hold the window for good.
        // The reason follows on a line of its own (%project: the project's
        // folder, %work: the work folder).
        QTest::newRow("style is a named pipe")
            << "pv9" << QStringList{"ui/layout.json", "ui/style.json|pipe"} << "" << false
            << "preview ui fail\nthe file (%project/qmr/ui/style.json) is not a regular file, it is not read"
            << QByteArray() << QByteArray();
        // A resource that cannot be copied is named, with why.
        QTest::newRow("a resource link that leads out of the project")
            << "pv11" << QStringList{"ui/main.json", "res/img/out|out"} << "" << false
            << "preview ui fail\nthe link (%project/qmr/res/img/out) leads out of the project folder, it is not "
               "followed"
            << QByteArray() << QByteArray();
        QTest::newRow("read-only work folder")
            << "pv10" << QStringList{"ui/main.json"} << "" << false
            << "preview ui fail\nsave file(%work/tempProject) failed\npermission denied" << QByteArray()
            << QByteArray();
    }

    void previewProject()
    {
        QFETCH(QString, project);
        QFETCH(QStringList, uiFiles);
        QFETCH(QString, openFile);
        QFETCH(bool, made);
        QFETCH(QString, paneLine);
        QFETCH(QByteArray, layout);
        QFETCH(QByteArray, style);
        if (project == "pv10")
            UNPRIVILEGED_ROW();
        QMap<QString, QByteArray> files;
        QStringList pipes;
        QStringList linksOut;
        for (const QString& f : uiFiles) {
            if (f.endsWith("|pipe"))
                pipes << f.chopped(5);
            else if (f.endsWith("|out"))
                linksOut << f.chopped(4);
            else
                files.insert(f, f.toUtf8());  // each file holds its own name
        }
        files.insert("res/img/a.png", "png");
        const QString folder = makeProject(project, "print(1)\n", files);
        QTemporaryDir outside;
        for (const QString& link : linksOut)
            QVERIFY(QFile::link(outside.path(), folder + "/qmr/" + link));
        std::vector<std::unique_ptr<PipeWatch>> watches;
        for (const QString& pipe : pipes) {
            QVERIFY(makePipe(folder + "/qmr/" + pipe));
            watches.push_back(std::make_unique<PipeWatch>(folder + "/qmr/" + pipe));
        }
        openWindow();
        selectProject(project);
        if (!openFile.isEmpty())
            QVERIFY(main()->addFileWidget(folder + "/qmr/" + openFile, false));
        ManageProject* current = main()->getCurrentProject(false);
        QVERIFY(current);
        ManageProject* result = current;
        const QByteArray work = QFile::encodeName(workFolder());
        if (project == "pv10")
            QCOMPARE(::chmod(work.constData(), 0555), 0);
        const auto writable = qScopeGuard([&] {
            if (project == "pv10")
                ::chmod(work.constData(), 0755);
        });
        paneLine.replace("%project", folder).replace("%work", workFolder());
        QCOMPARE(main()->CreateTempProjiect(result), made);
        for (auto& watch : watches)
            QVERIFY2(watch->finish(), "the preview waited on a pipe");
        const QString temp = workFolder() + "/tempProject";
        if (!made) {
            QCOMPARE(result, current);
            QTRY_VERIFY(pane().contains(paneLine));
            // Without a UI file the (empty) folder stays until the next removal.
            QCOMPARE(QFileInfo::exists(temp), paneLine == "There is no json file");
            return;
        }
        std::unique_ptr<ManageProject> owned(result);
        QVERIFY(result != current);
        QCOMPARE(result->getProjectFileName(), temp + "/tempProject.qmrproj");
        QCOMPARE(readAll(temp + "/qmr/ui/layout.json"), layout);
        QCOMPARE(readAll(temp + "/qmr/ui/style.json"), style);
        QCOMPARE(readAll(temp + "/qmr/src/main.lua"),
                 QByteArray("local context = UI.createContext('layout.json','style.json')\ncontext:show()\n"
                            "while true do\n\tsleep(500)\nend "));
        QCOMPARE(readAll(temp + "/qmr/res/img/a.png"), QByteArray("png"));
        QVERIFY(QFileInfo::exists(temp + "/qmr/manifest.json"));
        QVERIFY(QFileInfo::exists(temp + "/" + PreviewProject::kMark));
        QVERIFY(PreviewProject(workFolder()).remove());
        QVERIFY(!QFileInfo::exists(temp));
    }

    // The preview writes only below the folder it made and checked: one of
    // its folders swapped for a link afterwards sends nothing to where the
    // link points, whichever it is.
    void previewFolderSwappedForALink_data()
    {
        QTest::addColumn<QString>("swapped");  // below the work folder
        QTest::addColumn<bool>("whenMade");    // else once it is filled
        QTest::newRow("the preview folder, once made") << "tempProject" << true;
        QTest::newRow("the preview folder") << "tempProject" << false;
        QTest::newRow("its layout folder") << "tempProject/qmr/ui" << false;
        QTest::newRow("its script folder") << "tempProject/qmr/src" << false;
        QTest::newRow("its resource folder") << "tempProject/qmr/res" << false;
    }

    void previewFolderSwappedForALink()
    {
        QFETCH(QString, swapped);
        QFETCH(bool, whenMade);
        QTemporaryDir dir;
        const QString work = dir.filePath("work");
        const QString outside = dir.filePath("outside");
        writeFile(dir.filePath("project/qmr/ui/layout.json"), "{\"layout\":1}");
        writeFile(dir.filePath("project/qmr/ui/style.json"), "{\"style\":1}");
        writeFile(dir.filePath("project/qmr/res/img/a.png"), "png");
        QVERIFY(QDir().mkpath(work));
        // Where the link points, the folders the preview would write into
        // through it stand ready.
        QStringList ready;
        for (const QString& group : {"ui", "src", "res"}) {
            const QString below = "tempProject/qmr/" + group;
            if (below.startsWith(swapped + "/"))
                ready << below.mid(swapped.size() + 1);
        }
        for (const QString& folder : ready)
            QVERIFY(QDir().mkpath(outside + "/" + folder));
        QVERIFY(QDir().mkpath(outside));

        const PreviewProject preview(work);
        if (!whenMade)
            QCOMPARE(preview.makeFolder(), QString());
        struct Restore {
            ~Restore() { Seams::reset(); }
        } restore;
        bool linked = false;
        Seams::afterFolderChecked = [&](const QString& folder) {
            if (linked || folder != preview.folder())
                return;
            const QString place = work + "/" + swapped;
            QDir().mkpath(place);
            linked = QDir().rename(place, dir.filePath("aside")) && QFile::link(outside, place);
        };
        if (whenMade)
            QCOMPARE(preview.makeFolder(), QString());
        std::unique_ptr<ManageProject> made;
        preview.fill(dir.filePath("project/qmr/ui/layout.json"), dir.filePath("project/qmr/res"), made);
        QVERIFY(linked);
        QStringList expected;
        for (const QString& folder : ready) {
            for (QString part = folder; part != "."; part = QFileInfo(part).path())
                expected << part;
        }
        expected.removeDuplicates();
        expected.sort();
        QCOMPARE(TestEnv::entriesBelow(outside), expected);
    }

    // A folder of that name that the preview did not make is the user's.
    void unmarkedFolderIsKept()
    {
        makeProject("pv6", "print(1)\n", {{"ui/layout.json", "{}"}, {"ui/style.json", "{}"}});
        QDir(workFolder() + "/tempProject").removeRecursively();
        writeFile(workFolder() + "/tempProject/keep.txt", "mine");
        openWindow();
        selectProject("pv6");
        ManageProject* project = main()->getCurrentProject(false);
        QVERIFY(!main()->CreateTempProjiect(project));
        QCOMPARE(readAll(workFolder() + "/tempProject/keep.txt"), QByteArray("mine"));
        QVERIFY(pane().contains("was not made by the preview"));
        QDir(workFolder() + "/tempProject").removeRecursively();
    }

    // Preview on the phone; a second press and a run press each stop it; a
    // preview press while a script runs stops the script, then previews.
    // A preview asked for while a script runs stops the script first; the
    // preview goes only once the phone has answered the stop, however long
    // that takes: the answer must not end the preview's own state.
    void switchWaitsForTheStopAnswer()
    {
        Seams::setInterval("stopTimeout", 600000);
        makeProject("switched", kLongScript, {{"ui/layout.json", "{}"}, {"ui/style.json", "{}"}});
        StandInHost* host = startPhone("127.0.0.95");
        openWindow();
        connectTo(host);
        selectProject("switched");
        main()->run();
        QTRY_VERIFY_WITH_TIMEOUT(pane().contains("] second"), 10000);
        QVERIFY(main()->isScriptRunning());

        // The phone takes the stop and holds its answer until released.
        auto hold = std::make_shared<QSemaphore>();
        struct Release {
            std::shared_ptr<QSemaphore> hold;
            ~Release() { hold->release(1000); }
        } release{hold};
        host->call([hold](PhoneStandIn* s) {
            QObject::connect(s, &PhoneStandIn::requestReceived, s, [hold](int subcmd) {
                if (subcmd == LinkRequests::ScriptStopReq)
                    hold->acquire();
            }, Qt::DirectConnection);
        });
        QSignalSpy jobs(main()->runScriptAction(), &RunScriptAction::startAction);
        main()->PreviewUi();
        QTRY_COMPARE(host->count(LinkRequests::ScriptStopReq), 1);
        // Past the pause the window waits for the answer alone; a request it
        // had sent meanwhile would reach the worker before a step queued now.
        QTRY_VERIFY(main()->waitsOnlyForStopAnswer());
        {
            ThreadHold served(main()->runScriptAction());
            QTRY_VERIFY(served.entered());
        }
        QCOMPARE(jobs.count(), 0);
        QVERIFY(main()->isScriptRunning());

        hold->release();
        QTRY_VERIFY_WITH_TIMEOUT(main()->isPreviewRunning(), 10000);
        QTRY_VERIFY(pane().contains("] showing layout.json with style.json"));
        QTRY_VERIFY(main()->isScriptRunning());  // the preview's start report
        QVERIFY(main()->isPreviewRunning());
        QCOMPARE(jobs.count(), 1);
        QCOMPARE(host->packages().size(), 2);
        QCOMPARE(host->packages().at(1).scriptName, QString("tempProject"));
    }

    // Stop reaches a job from the moment it was asked for: a run or preview
    // whose package is being built (the build held at its first folder, as
    // a large project's build takes long), one whose request still waits
    // behind the link's worker, and an export.  The press returns while the
    // build is held (the window never waits for it); the build ends at its
    // next file; the pane says what was stopped; nothing reaches the phone,
    // nor a stop, since nothing was sent; every control comes back, and so
    // do the temporary folders and the package lock (the next run goes).
    // Disconnect stops the build the same way and says the run was
    // abandoned.
    void stopReachesAJobBeforeItGoesOut_data()
    {
        QTest::addColumn<QString>("job");      // "run", "preview" or "export"
        QTest::addColumn<QString>("stage");    // "build": held in its build; "queued": behind the worker
        QTest::addColumn<QString>("control");  // "button": the job's own; "menu": Shift+F5; "disconnect"
        const QString stopped = packageStoppedText();
        QTest::addColumn<QString>("said");
        QTest::newRow("run: Stop while the package is built") << "run" << "build" << "button" << stopped;
        QTest::newRow("run: Shift+F5 while the package is built") << "run" << "build" << "menu" << stopped;
        QTest::newRow("run: Stop while the request waits behind the link's worker")
            << "run" << "queued" << "button" << stopped;
        QTest::newRow("run: Disconnect while the package is built")
            << "run" << "build" << "disconnect"
            << "error message:the run was abandoned: the connection to the phone was closed";
        QTest::newRow("preview: Stop while the package is built") << "preview" << "build" << "button" << stopped;
        QTest::newRow("preview: Shift+F5 while the package is built") << "preview" << "build" << "menu" << stopped;
        QTest::newRow("export: Shift+F5 while the package is built")
            << "export" << "build" << "menu" << "the export was stopped: %1 was not written";
    }

    void stopReachesAJobBeforeItGoesOut()
    {
        QFETCH(QString, job);
        QFETCH(QString, stage);
        QFETCH(QString, control);
        QFETCH(QString, said);
        Seams::setInterval("runGuard", 0);
        // A few folders: a build that goes on lists each of them.
        const QString folder = makeProject("held", kLongScript,
                                           {{"ui/layout.json", "{}"}, {"ui/style.json", "{}"},
                                            {"res/a/one.bin", "1"}, {"res/b/two.bin", "2"}, {"res/c/three.bin", "3"}});
        StandInHost* host = startPhone("127.0.0.101");
        openWindow();
        connectTo(host);
        selectProject("held");
        QTemporaryDir target;
        const QString exported = target.filePath("held.qmr");
        Seams::getSaveFileName = [exported](QWidget*, const QString&, const QString&, const QString&) {
            return exported;
        };
        if (job == "export")
            said = said.arg(exported);
        const QStringList idle = m_fixture.controls();

        // The preview's package is built from the preview project the
        // window makes (in its own thread) from the project.
        BuildHold build(job == "preview" ? "/tempProject/qmr" : "/held/qmr");
        std::unique_ptr<ThreadHold> worker;
        if (stage == "queued") {
            worker = std::make_unique<ThreadHold>(main()->runScriptAction());
            QTRY_VERIFY(worker->entered());
        }
        QAction* start = job == "run" ? title()->m_actionRun
                                      : job == "preview" ? title()->m_actionPreviewUi : title()->m_actionExportScript;
        start->trigger();
        if (stage == "build")
            QTRY_VERIFY_WITH_TIMEOUT(build.entered(), 20000);

        // Stop is there while the job runs; nothing else starts.
        QPushButton* own = job == "run" ? bar()->m_buttonRun : bar()->m_buttonPreviewUi;
        if (job != "export") {
            QCOMPARE(own->text(), QString(job == "run" ? "stop" : "stop preview ui"));
            QVERIFY(own->isEnabled());
        }
        QVERIFY(title()->m_actionStop->isEnabled());
        QVERIFY(!title()->m_actionRun->isEnabled());
        QVERIFY(!title()->m_actionPreviewUi->isEnabled());
        QVERIFY(bar()->waitLabel()->isVisibleTo(bar()) || job == "export");

        if (control == "button")
            own->click();
        else if (control == "menu")
            title()->m_actionStop->trigger();
        else
            main()->addDeviceIp();
        // The window did not wait for the build (nor for the worker).
        if (stage == "build")
            QVERIFY(build.holding());
        else
            QVERIFY(worker->holding());
        // Pressed once: nothing is left to stop until the job has ended.
        if (control != "disconnect") {
            QVERIFY(!title()->m_actionStop->isEnabled());
            if (job != "export")
                QVERIFY(!own->isEnabled());
        }

        build.release();
        if (worker)
            worker->release();
        QTRY_COMPARE_WITH_TIMEOUT(pane().count(said), 1, 20000);
        QVERIFY2(build.listedAfter() <= 1, qPrintable(QString("%1 folders listed after the stop").arg(build.listedAfter())));
        QVERIFY(!build.endedByItself());
        if (control == "disconnect") {
            QTRY_VERIFY(!main()->isLinked());
            QTRY_VERIFY(main()->runScriptThread()->isFinished());
            QCOMPARE(main()->pendingJob(), LocalRun);
            checkIdleControlsUnlinked();
        } else {
            QTRY_COMPARE(m_fixture.controls(), idle);
        }
        QCOMPARE(host->packages().size(), 0);
        QCOMPARE(host->count(LinkRequests::ScriptStopReq), 0);
        QVERIFY(!pane().contains("send message over..."));
        QVERIFY(!QFileInfo::exists(exported));
        QTRY_VERIFY(!QFileInfo::exists(workFolder() + "/tempProject"));
        QCOMPARE(QDir(folder).entryList({"studio_temp_directory-*"}, QDir::AllEntries | QDir::Hidden), QStringList());
        if (control == "disconnect")
            return;

        // The package lock and the link are free: the next run goes.
        title()->m_actionRun->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(main()->isScriptRunning(), 20000);
        QTRY_COMPARE(host->packages().size(), 1);
        QCOMPARE(host->packages().at(0).scriptName, QString("held"));
    }

    // A Stop that comes once the package is built and on its way to the
    // phone cannot hold it back: the phone is told to stop it as soon as
    // the link reports it sent, and the run ends as after any stop.
    void stopDuringTheUploadStopsWhatWentOut()
    {
        Seams::setInterval("runGuard", 0);
        makeProject("uploaded", kLongScript, {{"res/noise.bin", StandIn::noise(12 << 20)}});
        StandInHost* host = startPhone("127.0.0.102");
        openWindow();
        connectTo(host);
        selectProject("uploaded");
        host->call([](PhoneStandIn* s) {
            s->setRecordChunks(false);
            s->setMisbehaviour(PhoneStandIn::Misbehaviour::StallReads);
        });
        main()->run();
        QTRY_VERIFY_WITH_TIMEOUT(pane().contains("start to run script..."), 20000);
        QVERIFY(bar()->m_buttonRun->isEnabled());
        bar()->m_buttonRun->click();
        QVERIFY(!bar()->m_buttonRun->isEnabled());
        QCOMPARE(host->count(LinkRequests::ScriptStopReq), 0);
        host->call([](PhoneStandIn* s) { s->setMisbehaviour(PhoneStandIn::Misbehaviour::None); });
        QTRY_COMPARE_WITH_TIMEOUT(host->count(LinkRequests::ScriptStopReq), 1, 20000);
        QTRY_VERIFY(!main()->isScriptRunning());
        QVERIFY(!bar()->waitLabel()->isVisibleTo(bar()));
        checkIdleControls();
        QCOMPARE(host->packages().size(), 1);
        QVERIFY(!pane().contains(packageStoppedText()));
    }

    // A preview asked for while a run goes waits for the phone to answer
    // the run's stop; Stop pressed meanwhile gives the preview up before
    // anything of it is built or sent, and says so.
    void stopWhileThePreviewWaitsForTheRunsStop()
    {
        Seams::setInterval("stopTimeout", 600000);
        Seams::setInterval("runGuard", 0);
        makeProject("waiting", kLongScript, {{"ui/layout.json", "{}"}, {"ui/style.json", "{}"}});
        StandInHost* host = startPhone("127.0.0.103");
        openWindow();
        connectTo(host);
        selectProject("waiting");
        main()->run();
        QTRY_VERIFY_WITH_TIMEOUT(main()->isScriptRunning(), 10000);
        // The phone takes the stop and holds its answer until released.
        auto hold = std::make_shared<QSemaphore>();
        struct Release {
            std::shared_ptr<QSemaphore> hold;
            ~Release() { hold->release(1000); }
        } release{hold};
        host->call([hold](PhoneStandIn* s) {
            QObject::connect(s, &PhoneStandIn::requestReceived, s, [hold](int subcmd) {
                if (subcmd == LinkRequests::ScriptStopReq)
                    hold->acquire();
            }, Qt::DirectConnection);
        });
        QSignalSpy requests(main(), &MyMainWindow::runScript);
        main()->PreviewUi();  // the run's stop first
        QTRY_COMPARE(host->count(LinkRequests::ScriptStopReq), 1);
        QCOMPARE(main()->pendingJob(), ActionType::PreviewUi);
        QCOMPARE(bar()->m_buttonPreviewUi->text(), QString("stop preview ui"));
        QVERIFY(bar()->m_buttonPreviewUi->isEnabled());
        bar()->m_buttonPreviewUi->click();
        QCOMPARE(main()->pendingJob(), LocalRun);
        QCOMPARE(pane().count("stopped before the package was built: nothing was sent to the phone"), 1);

        hold->release();
        QTRY_VERIFY_WITH_TIMEOUT(!main()->isPreviewRunning() && !main()->isScriptRunning(), 10000);
        checkIdleControls();
        // What the end of the wait would have started is started by now.
        bool later = false;
        QTimer::singleShot(Seams::interval("runStopPause", 500) * 2, this, [&later] { later = true; });
        QTRY_VERIFY(later);
        QCOMPARE(requests.count(), 0);
        QCOMPARE(host->packages().size(), 1);
        QVERIFY(!QFileInfo::exists(workFolder() + "/tempProject"));
    }

    // An export holds the run and the preview (one package build at a
    // time), never the stop of what the phone runs: the run button still
    // stops the script, and the export goes on.
    void scriptStopsWhileAnExportIsBuilt()
    {
        Seams::setInterval("runGuard", 0);
        Seams::setInterval("stopTimeout", 600000);
        makeProject("exported", kLongScript);
        StandInHost* host = startPhone("127.0.0.105");
        openWindow();
        connectTo(host);
        selectProject("exported");
        main()->run();
        QTRY_VERIFY_WITH_TIMEOUT(main()->isScriptRunning(), 20000);
        QTemporaryDir target;
        const QString exported = target.filePath("exported.qmr");
        Seams::getSaveFileName = [exported](QWidget*, const QString&, const QString&, const QString&) {
            return exported;
        };
        BuildHold build("/exported/qmr");
        title()->m_actionExportScript->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(build.entered(), 20000);
        QCOMPARE(bar()->m_buttonRun->text(), QString("stop"));
        QVERIFY(bar()->m_buttonRun->isEnabled());
        QVERIFY(!bar()->m_buttonPreviewUi->isEnabled());
        bar()->m_buttonRun->click();
        QTRY_COMPARE(host->count(LinkRequests::ScriptStopReq), 1);
        QTRY_VERIFY(!main()->isScriptRunning());
        QVERIFY(build.holding());
        // Nothing to start while the export builds; it can still be stopped.
        QVERIFY(!bar()->m_buttonRun->isEnabled());
        QVERIFY(title()->m_actionStop->isEnabled());
        build.release();
        QTRY_VERIFY_WITH_TIMEOUT(pane().contains("export script success, the file name is:" + exported), 20000);
        QVERIFY(QFileInfo(exported).isFile());
        checkIdleControls();
    }

    // A double click on "run" or "preview ui" starts the job once: its
    // second press meets the button that now reads "stop", and stops
    // nothing, as a second run press within a second never does.
    void doubleClickStartsOnceAndStopsNothing_data()
    {
        QTest::addColumn<QString>("job");
        QTest::newRow("run") << "run";
        QTest::newRow("preview") << "preview";
    }

    void doubleClickStartsOnceAndStopsNothing()
    {
        QFETCH(QString, job);
        makeProject("twice", kLongScript, {{"ui/layout.json", "{}"}, {"ui/style.json", "{}"}});
        StandInHost* host = startPhone("127.0.0.104");
        openWindow();
        connectTo(host);
        selectProject("twice");
        MessageBoxScript boxes;
        boxes.answer(QMessageBox::Ok);
        QPushButton* button = job == "run" ? bar()->m_buttonRun : bar()->m_buttonPreviewUi;
        button->click();
        button->click();
        QCOMPARE(boxes.calls().size(), 1);
        QCOMPARE(boxes.calls().at(0).text, QString("Operating too fast"));
        if (job == "run")
            QTRY_VERIFY_WITH_TIMEOUT(main()->isScriptRunning(), 20000);
        else
            QTRY_VERIFY_WITH_TIMEOUT(main()->isPreviewRunning(), 20000);
        QCOMPARE(host->packages().size(), 1);
        QVERIFY(!pane().contains(packageStoppedText()));
    }

    void previewOnThePhone()
    {
        // Every stop here is answered by the phone: the buttons follow its
        // answers, never a time-out that a slow answer could overtake.
        Seams::setInterval("stopTimeout", 600000);
        makeProject("shown", kLongScript, {{"ui/layout.json", "{}"}, {"ui/style.json", "{}"}});
        StandInHost* host = startPhone("127.0.0.78");
        openWindow();
        connectTo(host);
        selectProject("shown");
        main()->PreviewUi();
        QTRY_VERIFY_WITH_TIMEOUT(main()->isPreviewRunning(), 10000);
        QCOMPARE(bar()->m_buttonPreviewUi->text(), QString("stop preview ui"));
        QTRY_VERIFY(pane().contains("] showing layout.json with style.json"));
        QVERIFY(!QFileInfo::exists(workFolder() + "/tempProject"));
        QCOMPARE(host->packages().at(0).scriptName, QString("tempProject"));
        // The phone's start report turns the run button into "stop" too.
        QTRY_VERIFY(main()->isScriptRunning());
        QCOMPARE(bar()->m_buttonRun->text(), QString("stop"));

        main()->PreviewUi();
        QTRY_COMPARE(host->count(LinkRequests::ScriptStopReq), 1);
        QTRY_VERIFY(!main()->isScriptRunning());
        checkIdleControls();

        main()->PreviewUi();
        QTRY_VERIFY_WITH_TIMEOUT(main()->isScriptRunning(), 10000);
        main()->run();
        QTRY_COMPARE(host->count(LinkRequests::ScriptStopReq), 2);
        QTRY_VERIFY(!main()->isPreviewRunning());
        QTRY_VERIFY(!main()->isScriptRunning());
        QCOMPARE(host->packages().size(), 2);

        QTest::qWait(1000);
        main()->run();
        QTRY_VERIFY_WITH_TIMEOUT(main()->isScriptRunning(), 10000);
        // The window counts the run as started once the package is sent;
        // the phone may still be unpacking it.
        QTRY_COMPARE(host->packages().size(), 3);
        QCOMPARE(host->packages().at(2).scriptName, QString("shown"));
        main()->PreviewUi();
        QTRY_COMPARE_WITH_TIMEOUT(host->packages().size(), 4, 10000);
        QCOMPARE(host->packages().at(3).scriptName, QString("tempProject"));
        const QList<int> subcmds = host->subcmds();
        QVERIFY(subcmds.lastIndexOf(LinkRequests::ScriptStopReq) < subcmds.lastIndexOf(LinkRequests::ScriptPlayReq));
        QTRY_VERIFY_WITH_TIMEOUT(main()->isPreviewRunning(), 10000);
    }
};

TAVRIN_TEST_MAIN(tst_RunControl)
#include "tst_runcontrol.moc"
