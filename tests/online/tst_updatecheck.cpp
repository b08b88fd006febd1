// The update check against the web stand-in on 127.0.0.1: the request as
// the endpoint decodes it, every kind of reply for the silent and the
// explicit check (output lines, dialog, buttons), the download page through
// the URL seam, overlapping and repeated checks, and the check the main
// window runs at start and from the help menu.

#include <QLabel>
#include <QPushButton>
#include <QTranslator>
#include <QUuid>
#include <QTcpServer>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QtTest>

#include "online/checkupdateversion.h"
#include "online/updatecheck.h"
#include "online/webexchange.h"
#include "projects/backupaction.h"
#include "projects/restoreselectdialog.h"
#include "common/language.h"
#include "shell/mymainwindow.h"
#include "shell/mytotalwindow.h"
#include "tests/common/testmain.h"
#include "tests/online/webfixture.h"

using WebFixture::Pane;
using WebFixture::Web;
using Answer = WebStandIn::Answer;

namespace {

const char kFailed[] = "checking version failed: %1";
const char kUnreadable[] = "the answer could not be read";

// The pane's line of a failed check, with its reason.
QString failedLine(const QString& why)
{
    return QString(kFailed).arg(why);
}

// An address on this machine where nothing listens.
QString closedServiceBase()
{
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost))
        return QString();
    const quint16 port = server.serverPort();
    server.close();
    return QStringLiteral("http://127.0.0.1:%1").arg(port);
}
const char kSuccess[] = "checking version success";
const char kNewer[] = "find a new version";
const char kLatest[] = "the current version is lastest";

struct DialogState {
    QString label;
    QString ok;
    bool okEnabled;
    QString cancel;
};

DialogState state(CheckUpdateVersion& dialog)
{
    auto* ok = dialog.findChild<QPushButton*>(QStringLiteral("_button_ok"));
    return {dialog.findChild<QLabel*>(QStringLiteral("_label_content"))->text(), ok->text(), ok->isEnabled(),
            dialog.findChild<QPushButton*>(QStringLiteral("_button_cancel"))->text()};
}

} // namespace

class tst_UpdateCheck : public QObject
{
    Q_OBJECT

private slots:
    void compareVersions_data();
    void compareVersions();
    void requestAsTheEndpointSeesIt();
    void replies_data();
    void replies();
    void updateButtonOpensTheDownloadPage();
    void oversizedRepliesAreNotRead_data();
    void oversizedRepliesAreNotRead();
    void hostileServersAreCutOff_data();
    void hostileServersAreCutOff();
    void newerCheckReplacesOneStillOut();
    void eachCheckDecodesOnlyItsOwnReply();
    void closeAndCheckAgain();
    void mainWindowChecks();
    void heldOfferWaits_data();
    void heldOfferWaits();
    void restoreComesBeforeTheOffer();
};

void tst_UpdateCheck::compareVersions_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("order");
    QTest::newRow("equal") << "2.1.0.9" << "2.1.0.9" << 0;
    QTest::newRow("last part numerically") << "2.1.0.10" << "2.1.0.9" << 1;
    QTest::newRow("older") << "2.0.0.1" << "2.1.0.9" << -1;
    QTest::newRow("shorter newer") << "2.2" << "2.1.0.9" << 1;
    QTest::newRow("shorter older") << "2.1" << "2.1.0.9" << -1;
    QTest::newRow("missing parts are 0") << "2.1.0.9.0" << "2.1.0.9" << 0;
    QTest::newRow("extra part newer") << "2.1.0.9.1" << "2.1.0.9" << 1;
    QTest::newRow("leading zeros") << "02.01.00.09" << "2.1.0.9" << 0;
    QTest::newRow("longer than any integer") << "2.1.0.99999999999999999999999" << "2.1.0.99999999999999999999998"
                                             << 1;
    QTest::newRow("major beats minor") << "3.0" << "2.99.99.99" << 1;
    // Megabytes of zeros are looked at once each.
    const QString zeros(3000000, QLatin1Char('0'));
    QTest::newRow("megabytes of leading zeros, newer") << zeros + "2.1.0.10" << "2.1.0.9" << 1;
    QTest::newRow("megabytes of leading zeros in every part")
        << zeros + "2." + zeros + "1." + zeros + "." + zeros + "9" << "2.1.0.9" << 0;
    QTest::newRow("megabytes of zero parts") << "2.1.0.9" + QString(".0").repeated(1500000) << "2.1.0.9" << 0;
}

void tst_UpdateCheck::compareVersions()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, order);
    QVERIFY(UpdateCheck::isDottedNumber(a) && UpdateCheck::isDottedNumber(b));
    QCOMPARE(UpdateCheck::compareVersions(a, b), order);
    QCOMPARE(UpdateCheck::compareVersions(b, a), -order);
    for (const char* bad : {"", "2.1.0.9b", "v2.2", "2..1", ".2", "2.", "2.1 .0", "２.２", "-1"})
        QVERIFY2(!UpdateCheck::isDottedNumber(QString::fromUtf8(bad)), bad);
}

void tst_UpdateCheck::requestAsTheEndpointSeesIt()
{
    Web web;
    QVERIFY(web.started);
    Pane pane;
    CheckUpdateVersion dialog(&pane.pane, nullptr);
    dialog.initDialog(false);
    QTRY_COMPARE(web.requests().size(), 1);
    const WebStandIn::Request& r = web.requests().first();
    QCOMPARE(r.method, QString("POST"));
    QCOMPARE(r.path, QString("/update.php"));
    QCOMPARE(r.contentType, QByteArray("text/plain"));
    // Asked for uncompressed: the network layer then inflates nothing.
    QCOMPARE(r.acceptEncoding, QByteArray("identity"));
    QVERIFY(!r.body.contains('\n'));
    QVERIFY(r.decoded);
    const auto& base = r.update.requestbase();
    QCOMPARE(base.requestid(), 101);
    QCOMPARE(base.serverid(), 1);
    QCOMPARE(base.requestfunction(), std::string("REQUEST_UPDATE"));
    QCOMPARE(int(base.requesttype()), 1);
    const auto& user = r.update.userinfo();
    QCOMPARE(QByteArray::fromStdString(user.uuid()), WebExchange::installIdentifier());
    QVERIFY(!QUuid(QString::fromStdString(user.uuid())).isNull());
    QCOMPARE(int(user.productid()), 115);
    QCOMPARE(user.version(), std::string("2.1.0.9"));
    QCOMPARE(int(user.platformtype()), 104);
    QVERIFY(!r.update.has_korvat_product_id() && !r.update.has_zarnel_version());
    QVERIFY(!user.has_buildno() && !user.has_channelid());
    QTRY_COMPARE(pane.lines().size(), 2);

    // The identifier is made once and kept.
    const QByteArray id = WebExchange::installIdentifier();
    dialog.initDialog(false);
    QTRY_COMPARE(web.requests().size(), 2);
    QCOMPARE(QByteArray::fromStdString(web.requests().at(1).update.userinfo().uuid()), id);
}

void tst_UpdateCheck::replies_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("version");
    QTest::addColumn<int>("padding");
    QTest::addColumn<QStringList>("lines");

    const QStringList unreadable{failedLine(kUnreadable)};
    const QStringList newer{kSuccess, kNewer};
    const QStringList current{kSuccess, kLatest};
    auto row = [](const char* name, Answer answer, const QString& version, const QStringList& lines, int padding = 0) {
        QTest::newRow(name) << int(answer) << version << padding << lines;
    };
    row("newer in the last part", Answer::Reply, "2.1.0.10", newer);
    row("newer with fewer parts", Answer::Reply, "2.2", newer);
    row("newer with blanks and a line break", Answer::Reply, " 2.1.1.0\n", newer);
    row("equal", Answer::Reply, "2.1.0.9", current);
    row("equal with blanks and a line break", Answer::Reply, "  2.1.0.9\r\n", current);
    row("equal with a zero part more", Answer::Reply, "2.1.0.9.0", current);
    row("older", Answer::Reply, "2.0.0.1", current);
    row("older in the last part", Answer::Reply, "2.1.0.8", current);
    row("no version named", Answer::Reply, "", current);
    // A failure says why.
    row("not a dotted number", Answer::Reply, "2.1.0.9b", unreadable);
    row("a name, not a number", Answer::Reply, "latest", unreadable);
    row("garbage", Answer::Garbage, "", unreadable);
    row("empty body", Answer::Empty, "", unreadable);
    row("error status", Answer::ErrorStatus, "", {failedLine("the service answered with the status 500")});
    row("no answer: timeout", Answer::Silent, "", {failedLine("no answer came in time")});
    row("compressed although not asked for", Answer::Gzip, "2.2", unreadable);
    row("reply beyond the size limit", Answer::Reply, "2.2", unreadable, WebExchange::kMaxReplyBytes);
    row("nobody listens", Answer(-1), "", {failedLine("the connection was refused")});
    // As much zero padding as a reply may carry is judged at once.
    row("newer behind 700,000 leading zeros", Answer::Reply, QString(700000, '0') + "2.1.0.10", newer);
}

void tst_UpdateCheck::replies()
{
    QFETCH(int, answer);
    QFETCH(QString, version);
    QFETCH(int, padding);
    QFETCH(QStringList, lines);
    const bool isNewer = lines.contains(kNewer);
    const bool isCurrent = lines.contains(kLatest);

    for (const bool explicitCheck : {false, true}) {
        Web web;
        QVERIFY(web.started);
        web.answers().updateAnswer = Answer(answer);
        web.answers().version = version;
        web.answers().updatePadding = padding;
        if (Answer(answer) == Answer::Silent)
            Web::stallQuickly();
        const bool nobody = answer < 0;
        if (nobody)
            QSettings().setValue(QStringLiteral("WEB/ServiceBase"), closedServiceBase());
        Pane pane;
        CheckUpdateVersion dialog(&pane.pane, nullptr);
        dialog.initDialog(explicitCheck);
        QVERIFY(dialog.isChecking());
        QVERIFY(!dialog.isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.isChecking(), 5000);
        QCOMPARE(pane.lines(), lines);
        QCOMPARE(web.requests().size(), nobody ? 0 : 1);

        const DialogState s = state(dialog);
        if (isNewer) {
            QVERIFY(dialog.isVisible());
            QCOMPARE(s.label, QString(kNewer));
            QCOMPARE(s.ok, QString("update right now"));
            QVERIFY(s.okEnabled);
            QCOMPARE(s.cancel, QString("cancel"));
        } else if (isCurrent) {
            QCOMPARE(dialog.isVisible(), explicitCheck);
            QCOMPARE(s.label, QString(kLatest));
            QCOMPARE(s.ok, QString("no update"));
            QVERIFY(!s.okEnabled);
            QCOMPARE(s.cancel, QString("close"));
        } else {
            // Failures only write their line; not even an explicit check
            // shows the dialog.
            QVERIFY(!dialog.isVisible());
            QCOMPARE(s.label, QString("is checking now"));
            QVERIFY(!s.okEnabled);
        }
        QVERIFY(web.opened.isEmpty());
    }
}

void tst_UpdateCheck::updateButtonOpensTheDownloadPage()
{
    Web web;
    QVERIFY(web.started);
    web.answers().version = "2.1.0.10";
    Pane pane;
    CheckUpdateVersion dialog(&pane.pane, nullptr);
    dialog.initDialog(false);
    QTRY_VERIFY(dialog.isVisible());
    auto* ok = dialog.findChild<QPushButton*>(QStringLiteral("_button_ok"));
    QTest::mouseClick(ok, Qt::LeftButton);
    const int language = getDefaultLanguageVersion();
    QCOMPARE(web.opened, QList<QUrl>{QUrl(web.standIn->baseUrl() + (language == 1 ? "/cn" : "/en") + "/userIndex.html")});
    // The dialog stays open and the button keeps working.
    QVERIFY(dialog.isVisible());
    QTest::mouseClick(ok, Qt::LeftButton);
    QCOMPARE(web.opened.size(), 2);

    // Without a browser to start, the output pane says which page failed.
    const QUrl page = web.opened.first();
    Seams::openUrl = [](const QUrl&) { return false; };
    QTest::mouseClick(ok, Qt::LeftButton);
    QCOMPARE(pane.lines().last(), QStringLiteral("error message:the web page %1 could not be opened, no web "
                                                 "browser could be started").arg(page.toString()));
    Seams::openUrl = [&web](const QUrl& url) {
        web.opened << url;
        return true;
    };

    // A current version leaves the button without effect.
    web.opened.clear();
    web.answers().version = "2.1.0.9";
    dialog.initDialog(true);
    QTRY_VERIFY(!dialog.isChecking());
    QVERIFY(!ok->isEnabled());
    QMetaObject::invokeMethod(&dialog, "Update");
    QVERIFY(web.opened.isEmpty());
    // Nothing asked the stand-in for the page: no browser was started.
    for (const WebStandIn::Request& r : web.requests())
        QCOMPARE(r.path, QString("/update.php"));
}

// Replies far beyond the size limit are refused, and what the program takes
// of them stays near the limit: the read stops as soon as the limit is
// passed.
void tst_UpdateCheck::oversizedRepliesAreNotRead_data()
{
    QTest::addColumn<int>("answer");
    QTest::newRow("gzip bomb") << int(Answer::GzipBomb);
    QTest::newRow("endless body") << int(Answer::Endless);
}

void tst_UpdateCheck::oversizedRepliesAreNotRead()
{
    QFETCH(int, answer);
    Web web;
    QVERIFY(web.started);
    web.answers().updateAnswer = Answer(answer);
    QSignalSpy ended(web.standIn.get(), &WebStandIn::streamEnded);
    Pane pane;
    CheckUpdateVersion dialog(&pane.pane, nullptr);
    dialog.initDialog(true);
    auto* transfer = dialog.findChild<WebExchange::Transfer*>();
    QVERIFY(transfer);
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.isChecking(), 20000);
    QCOMPARE(pane.lines(), QStringList{failedLine(kUnreadable)});
    QVERIFY(!dialog.isVisible());
    // The program reads no further than the limit and one read's worth.
    const qint64 received = transfer->bytesReceived();
    QVERIFY2(received <= WebExchange::kMaxReplyBytes + HttpReplyReader::kMaxHeadBytes + WebExchange::kReadBufferBytes,
             QByteArray::number(received));
    if (Answer(answer) == Answer::Endless) {
        // The program hung up long before the stand-in's own limit.
        QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 20000);
        const qint64 written = ended.first().first().toLongLong();
        QVERIFY2(written < 64 * WebExchange::kMaxReplyBytes, QByteArray::number(written));
    }
}

// A server that holds the exchange open (a header without end, silence, a
// reply one byte at a time) gets a failed check, and the program closes the
// connection as it gives up: the stand-in sees the client hang up, long
// before its own limit.  A trickle never stands still long enough for the
// stall timeout; only the overall deadline ends it.
void tst_UpdateCheck::hostileServersAreCutOff_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("stallMs");
    QTest::addColumn<int>("deadlineMs");
    const int never = 600000;
    QTest::newRow("header without end, stalled") << int(Answer::HeaderFlood) << 400 << never;
    QTest::newRow("header without end, overdue") << int(Answer::HeaderFlood) << never << 1000;
    QTest::newRow("silent, stalled") << int(Answer::Silent) << 400 << never;
    QTest::newRow("silent, overdue") << int(Answer::Silent) << never << 1000;
    QTest::newRow("trickle, overdue") << int(Answer::Trickle) << never << 1000;
}

void tst_UpdateCheck::hostileServersAreCutOff()
{
    QFETCH(int, answer);
    QFETCH(int, stallMs);
    QFETCH(int, deadlineMs);
    Web web;
    QVERIFY(web.started);
    Seams::setInterval(QStringLiteral("webExchangeTimeout"), stallMs);
    Seams::setInterval(QStringLiteral("webExchangeDeadline"), deadlineMs);
    web.answers().updateAnswer = Answer(answer);
    // The trickled reply would take about an hour to arrive.
    web.answers().trickleMs = 20;
    web.answers().updatePadding = 150000;
    QSignalSpy ended(web.standIn.get(), &WebStandIn::streamEnded);
    Pane pane;
    CheckUpdateVersion dialog(&pane.pane, nullptr);
    dialog.initDialog(true);
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.isChecking(), 20000);
    // Cut off for its size or its time, and said which.
    const QStringList why{failedLine(kUnreadable), failedLine("no answer came in time")};
    QCOMPARE(pane.lines().size(), 1);
    QVERIFY2(why.contains(pane.lines().first()), qPrintable(pane.lines().first()));
    if (answer != int(Answer::HeaderFlood))
        QCOMPARE(pane.lines().first(), why.last());
    QVERIFY(!dialog.isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 20000);
    QVERIFY2(ended.first().at(1).toBool(), "the stand-in ended the reply, not the program");
    QVERIFY2(ended.first().at(0).toLongLong() < web.answers().endlessLimit, "the stand-in ran into its own limit");
}

void tst_UpdateCheck::newerCheckReplacesOneStillOut()
{
    Web web;
    QVERIFY(web.started);
    web.answers().updateAnswer = Answer::Silent;
    QSignalSpy ended(web.standIn.get(), &WebStandIn::streamEnded);
    Pane pane;
    CheckUpdateVersion dialog(&pane.pane, nullptr);
    dialog.initDialog(false);
    QTRY_COMPARE(web.requests().size(), 1);
    web.answers().updateAnswer = Answer::Reply;
    web.answers().version = "2.1.0.9";
    dialog.initDialog(true);
    QTRY_VERIFY(!dialog.isChecking());
    // Only the newer check reports, and as an explicit one.
    QCOMPARE(pane.lines(), (QStringList{kSuccess, kLatest}));
    QVERIFY(dialog.isVisible());
    // The first request's connection was closed when the second was
    // posted; it never reports.
    QTRY_COMPARE(ended.size(), 1);
    QVERIFY(ended.first().at(1).toBool());
    QCoreApplication::processEvents();
    QCOMPARE(pane.lines().size(), 2);
}

void tst_UpdateCheck::eachCheckDecodesOnlyItsOwnReply()
{
    Web web;
    QVERIFY(web.started);
    Pane pane;
    CheckUpdateVersion dialog(&pane.pane, nullptr);
    web.answers().updateAnswer = Answer::Garbage;
    dialog.initDialog(false);
    QTRY_VERIFY(!dialog.isChecking());
    web.answers().updateAnswer = Answer::Reply;
    web.answers().version = "2.1.0.10";
    dialog.initDialog(false);
    QTRY_VERIFY(!dialog.isChecking());
    web.answers().updateAnswer = Answer::ErrorStatus;
    dialog.initDialog(false);
    QTRY_VERIFY(!dialog.isChecking());
    QCOMPARE(pane.lines(), (QStringList{failedLine(kUnreadable), kSuccess, kNewer,
                                        failedLine("the service answered with the status 500")}));
}

void tst_UpdateCheck::closeAndCheckAgain()
{
    Web web;
    QVERIFY(web.started);
    Pane pane;
    CheckUpdateVersion dialog(&pane.pane, nullptr);
    dialog.initDialog(true);
    QTRY_VERIFY(dialog.isVisible());
    QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("_button_cancel")), Qt::LeftButton);
    QVERIFY(!dialog.isVisible());

    web.answers().updateAnswer = Answer::Silent;
    dialog.initDialog(true);
    const DialogState waiting = state(dialog);
    QCOMPARE(waiting.label, QString("is checking now"));
    QCOMPARE(waiting.ok, QString("update right now"));
    QVERIFY(!waiting.okEnabled);
    QCOMPARE(waiting.cancel, QString("cancel"));
    QVERIFY(!dialog.isVisible());
}

void tst_UpdateCheck::mainWindowChecks()
{
    Web web;
    QVERIFY(web.started);
    web.answers().version = "2.2.0.0";
    const QByteArray key = WebFixture::keyFromFile();
    static QStringList messages;
    messages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& text) { messages << text; });

    // The silent check at start goes to the configured address, and a newer
    // version shows the dialog.
    auto* window = new MyTotalWindow(new QTranslator, nullptr);
    MyMainWindow* main = window->mainWindow();
    auto* check = main->findChild<CheckUpdateVersion*>();
    QVERIFY(check);
    QVERIFY(check->isModal());
    QTRY_VERIFY(check->isVisible());
    QCOMPARE(web.requests().size(), 1);
    const QString output = main->outputPane()->getScintilla()->text();
    QVERIFY(output.contains(kSuccess) && output.contains(kNewer));
    check->hide();

    // The help menu's check shows the dialog for a current version too.
    web.answers().version = "2.1.0.9";
    QVERIFY(QMetaObject::invokeMethod(main, "checkToUpdate"));
    QTRY_VERIFY(check->isVisible());
    QCOMPARE(check->findChild<QLabel*>(QStringLiteral("_label_content"))->text(), QString(kLatest));
    QCOMPARE(web.requests().size(), 2);
    check->hide();
    delete window;

    qInstallMessageHandler(previous);
    for (const QString& m : messages) {
        QVERIFY2(!m.toUtf8().contains(key.toBase64()) && !m.toUtf8().contains(key.toHex()), qPrintable(m));
    }
    QVERIFY(web.opened.isEmpty());
}

void tst_UpdateCheck::heldOfferWaits_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("version");
    QTest::addColumn<bool>("explicitCheck");
    QTest::addColumn<bool>("shows");
    QTest::newRow("newer, silent") << int(Answer::Reply) << "2.2" << false << true;
    QTest::newRow("current, explicit") << int(Answer::Reply) << "2.1.0.9" << true << true;
    QTest::newRow("current, silent") << int(Answer::Reply) << "2.1.0.9" << false << false;
    QTest::newRow("failed, explicit") << int(Answer::Garbage) << "" << true << false;
}

// A held offer writes its lines at once but shows the dialog only when the
// hold ends, and only when the reply would have shown it.
void tst_UpdateCheck::heldOfferWaits()
{
    QFETCH(int, answer);
    QFETCH(QString, version);
    QFETCH(bool, explicitCheck);
    QFETCH(bool, shows);
    Web web;
    QVERIFY(web.started);
    web.answers().updateAnswer = Answer(answer);
    web.answers().version = version;
    Pane pane;
    CheckUpdateVersion dialog(&pane.pane, nullptr);
    dialog.holdOffer(true);
    dialog.initDialog(explicitCheck);
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.isChecking(), 5000);
    QVERIFY(!pane.lines().isEmpty());
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.offerWaiting(), shows);
    dialog.holdOffer(false);
    QCOMPARE(dialog.isVisible(), shows);
    QVERIFY(!dialog.offerWaiting());
}

// After an abnormal end the restore question comes first, over the main
// window; the start-up check's offer of a new version waits until it is
// answered, also when the reply arrives while the question is open.
void tst_UpdateCheck::restoreComesBeforeTheOffer()
{
    Web web;
    QVERIFY(web.started);
    web.answers().version = "2.2.0.0";
    const QString backup = BackupAction::defaultBackupPath();
    QVERIFY(TestEnv::writeFile(backup + "/demo/qmr/src/main.lua", "print('unsaved')\n"));

    MyTotalWindow* window = nullptr;
    CheckUpdateVersion* check = nullptr;
    QPointer<RestoreSelectDialog> question;
    QWidget* questionParent = nullptr;
    bool offerShownDuringQuestion = false;
    bool answered = false;
    QTimer poll;
    poll.setInterval(10);
    QElapsedTimer waited;
    connect(&poll, &QTimer::timeout, [&]() {
        RestoreSelectDialog* open = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<RestoreSelectDialog*>(w); dialog && dialog->isVisible())
                open = dialog;
        if (!open || answered)
            return;
        if (!question) {
            question = open;
            questionParent = open->parentWidget();
            waited.start();
        }
        offerShownDuringQuestion = offerShownDuringQuestion || (check && check->isVisible());
        // The question stays open until the reply has come in (or a bound
        // for a reply that does not come has passed).
        if ((check && !check->isChecking()) || waited.elapsed() > 10000 * TestEnv::kWaitScale) {
            answered = true;
            open->findChild<QPushButton*>(QStringLiteral("btn_cannel"))->click();
        }
    });
    poll.start();
    window = new MyTotalWindow(new QTranslator, nullptr);
    MyMainWindow* main = window->mainWindow();
    check = main->findChild<CheckUpdateVersion*>();
    QVERIFY(check);
    window->show();
    QTRY_VERIFY_WITH_TIMEOUT(answered, 20000);
    QVERIFY(!check->isChecking());
    QVERIFY(main->outputPane()->getScintilla()->text().contains(kNewer));
    QVERIFY(!offerShownDuringQuestion);
    QCOMPARE(questionParent, static_cast<QWidget*>(main));
    // Once the question is answered, the offer shows.
    QTRY_VERIFY(check->isVisible());
    QVERIFY(!question);
    check->hide();
    poll.stop();
    delete window;
}

TAVRIN_TEST_MAIN(tst_UpdateCheck)
#include "tst_updatecheck.moc"
