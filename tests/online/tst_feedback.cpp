// The feedback form against the web stand-in on 127.0.0.1: the contact
// classifier, the checks before sending, the request as the endpoint
// decodes it for each kind of contact, and every outcome of sending (the
// form keeps its text unless the feedback arrived).

#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QTranslator>
#include <QtTest>

#include "online/feedback.h"
#include "online/feedbackinformation.h"
#include "online/webexchange.h"
#include "shell/mymainwindow.h"
#include "shell/mytotalwindow.h"
#include "tests/common/dialogscript.h"
#include "tests/common/messageboxscript.h"
#include "tests/common/testmain.h"
#include "tests/online/webfixture.h"

using WebFixture::Pane;
using WebFixture::Web;
using Answer = WebStandIn::Answer;

namespace {

// Opens the feedback dialog on a pane and finds its question, contact and commit widgets by object
// name, so the tests depend on those names. The dialog is shown so that tests can later see it
// hide after a feedback was sent.
struct Form {
    explicit Form(ManageDebugInfo* pane) : dialog(pane, nullptr)
    {
        question = dialog.findChild<QTextEdit*>(QStringLiteral("_text_edit"));
        contact = dialog.findChild<QLineEdit*>(QStringLiteral("_line_contact"));
        commit = dialog.findChild<QPushButton*>(QStringLiteral("_button_commit"));
        dialog.show();
    }
    // Replaces both texts; press then clicks the commit button the way a user would.
    void fill(const QString& q, const QString& c)
    {
        question->setPlainText(q);
        contact->setText(c);
    }
    void press() { QTest::mouseClick(commit, Qt::LeftButton); }

    FeedBackInformation dialog;
    QTextEdit* question;
    QLineEdit* contact;
    QPushButton* commit;
};

} // namespace

class tst_Feedback : public QObject
{
    Q_OBJECT

private slots:
    void classifyContact_data();
    void classifyContact();
    void looks();
    void checksBeforeSending_data();
    void checksBeforeSending();
    void requestAsTheEndpointSeesIt_data();
    void requestAsTheEndpointSeesIt();
    void outcomes_data();
    void outcomes();
    void commitDisabledWhileSending();
    void fromTheHelpMenu();
};

void tst_Feedback::classifyContact_data()
{
    QTest::addColumn<QString>("contact");
    QTest::addColumn<int>("kind");
    // Kinds are compared as ints, and none is 0, the result for a contact that no rule classifies.
    const int phone = Feedback::PhoneNumber, qq = Feedback::QQNumber, mail = Feedback::EmailAddress, none = 0;
    // What the rows pin down: Feedback::QQNumber covers numbers from 1 of 5 or 11 digits but not
    // 12; a phone starts with 0 and has 7 to 11 digits, or uses an area code, dashes and an
    // extension of at most 4 digits; mail needs lower case. Each rule must match the whole text,
    // so a blank or a line end fails.
    QTest::newRow("5 digits from 1: QQ") << "10000" << qq;
    QTest::newRow("11-digit mobile from 1: QQ") << "13912345678" << qq;
    QTest::newRow("12 digits from 1: no match") << "139123456789" << none;
    QTest::newRow("11 digits from 0: phone") << "01012345678" << phone;
    QTest::newRow("8 digits from 0: phone") << "01234567" << phone;
    QTest::newRow("7 digits from 0: phone") << "0123456" << phone;
    QTest::newRow("area, dash, 8 digits") << "010-12345678" << phone;
    QTest::newRow("area of 4, dash, 7 digits") << "0755-1234567" << phone;
    QTest::newRow("area, number, extension") << "010-12345678-123" << phone;
    QTest::newRow("number, extension") << "12345678-1234" << phone;
    QTest::newRow("extension of 5: no match") << "12345678-12345" << none;
    QTest::newRow("four digits: no match") << "1234" << none;
    QTest::newRow("6 digits from 0: no match") << "012345" << none;
    QTest::newRow("lower-case address") << "someone@example.com" << mail;
    QTest::newRow("dots and dashes in the name") << "first.last-x_y@mail.example.org" << mail;
    QTest::newRow("one upper-case letter: no match") << "Someone@example.com" << none;
    QTest::newRow("no domain dot") << "someone@examplecom" << mail;  // the rule's "." is any character
    QTest::newRow("single-letter domain part: no match") << "a@b.cn" << none;
    QTest::newRow("no at sign") << "someone.example.com" << none;
    QTest::newRow("leading blank: no match") << " 10000" << none;
    QTest::newRow("trailing blank: no match") << "someone@example.com " << none;
    QTest::newRow("line end after a number: no match") << "10000\n" << none;
    QTest::newRow("full-width digits: no match") << QString::fromUtf8("１２３４５６７") << none;
    // 5000 letters before the at sign and a bad ending check that a long non-matching text still
    // ends in a plain no-match result.
    QTest::newRow("long run of letters without an at sign")
        << QString(5000, QLatin1Char('a')) + "@" + QString(200, QLatin1Char('a')) + "!" << none;
}

void tst_Feedback::classifyContact()
{
    QFETCH(QString, contact);
    QFETCH(int, kind);
    QCOMPARE(int(Feedback::classifyContact(contact)), kind);
}

// Checks the untranslated placeholder and button texts and that commit starts enabled.
void tst_Feedback::looks()
{
    Pane pane;
    Form form(&pane.pane);
    QCOMPARE(form.contact->placeholderText(), QString("phonenumber/qq/mail"));
    QCOMPARE(form.question->placeholderText(), QString("your question or suggestion"));
    QVERIFY(form.commit->isEnabled());
    QCOMPARE(form.commit->text(), QString("commit"));
}

void tst_Feedback::checksBeforeSending_data()
{
    QTest::addColumn<QString>("question");
    QTest::addColumn<QString>("contact");
    QTest::addColumn<QString>("message");
    // Checks run in order: an empty or blank-only question first, then an empty or blank contact,
    // then a contact no rule classifies; "10000 " fails because the rules match the whole text.
    QTest::newRow("empty question") << "" << "10000" << "please input your questions";
    QTest::newRow("blanks and line breaks only") << "  \n\t \n" << "10000" << "please input your questions";
    QTest::newRow("empty contact") << "why?" << "" << "please input your contact information";
    QTest::newRow("blank contact") << "why?" << "   " << "please input your contact information";
    QTest::newRow("contact with a trailing blank") << "why?" << "10000 "
                                                   << "please input your right contact information";
    QTest::newRow("unknown contact") << "why?" << "call me" << "please input your right contact information";
}

void tst_Feedback::checksBeforeSending()
{
    QFETCH(QString, question);
    QFETCH(QString, contact);
    QFETCH(QString, message);
    // started is checked first, because without the server the request counts below would mean
    // nothing.
    Web web;
    QVERIFY(web.started);
    Pane pane;
    Form form(&pane.pane);
    MessageBoxScript boxes;
    form.fill(question, contact);
    form.press();
    // The tip appears at once, without QTRY, since the checks run before any request; the dialog
    // stays open, with both texts and the enabled button unchanged.
    QCOMPARE(boxes.calls().size(), 1);
    QCOMPARE(boxes.calls().first().title, QString("tip"));
    QCOMPARE(boxes.calls().first().text, message);
    QCOMPARE(boxes.calls().first().buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(boxes.calls().first().defaultButton, QMessageBox::NoButton);
    QVERIFY(form.dialog.isVisible());
    QCOMPARE(form.question->toPlainText(), question);
    QCOMPARE(form.contact->text(), contact);
    QVERIFY(form.commit->isEnabled());

    // The form sends one request at a time: had the refused press sent one,
    // it would be the one answered next, and a proper press meanwhile would
    // send nothing.
    form.fill("after the tip", "10000");
    form.press();
    QTRY_COMPARE(boxes.calls().size(), 2);
    QCOMPARE(boxes.calls().at(1).text, QString("send success"));
    QCOMPARE(web.requests().size(), 1);
    QCOMPARE(QString::fromStdString(web.requests().first().api.baseapi_req().details()), QString("after the tip"));
    QCOMPARE(QString::fromStdString(web.requests().first().api.baseapi_req().qqnumber()), QString("10000"));
}

void tst_Feedback::requestAsTheEndpointSeesIt_data()
{
    QTest::addColumn<QString>("contact");
    QTest::addColumn<int>("kind");
    QTest::newRow("phone") << "010-12345678" << int(Feedback::PhoneNumber);
    QTest::newRow("QQ") << "13912345678" << int(Feedback::QQNumber);
    QTest::newRow("e-mail") << "someone@example.com" << int(Feedback::EmailAddress);
}

// Sends one feedback per contact kind and checks the request as the server decoded it: the package
// head, the base API request and the user information in both.
void tst_Feedback::requestAsTheEndpointSeesIt()
{
    QFETCH(QString, contact);
    QFETCH(int, kind);
    Web web;
    QVERIFY(web.started);
    Pane pane;
    Form form(&pane.pane);
    MessageBoxScript boxes;
    // Leading blanks, several lines, zero-width and non-ASCII text go as typed.
    const QString question = QString::fromUtf8("  the run stops\n\tat line 3 — 为什么?\n");
    form.fill(question, contact);
    form.press();
    QTRY_COMPARE(web.requests().size(), 1);
    const WebStandIn::Request& r = web.requests().first();
    QCOMPARE(r.method, QString("POST"));
    QCOMPARE(r.path, QString("/VornBaseAPI.php"));
    // identity asks for an uncompressed answer; the Gzip row of outcomes shows that a compressed
    // answer counts as unreadable.
    QCOMPARE(r.acceptEncoding, QByteArray("identity"));
    QVERIFY(r.decoded);

    QCOMPARE(r.package.result(), 0);
    const auto& head = r.package.head();
    QCOMPARE(head.cmd(), 1001u);
    QVERIFY(head.has_uin());
    QCOMPARE(head.uin(), quint64(0));
    // The head carries command 1001 and a zero uin, and leaves the login key, version and sequence
    // number unset.
    QCOMPARE(int(head.requesttype()), 1);
    QVERIFY(!head.has_login_key() && !head.has_version() && !head.has_seq_num());
    QVERIFY(!r.package.has_warn_str());

    QCOMPARE(r.api.result(), 0);
    QCOMPARE(r.api.subcmd(), 5);
    const auto& req = r.api.baseapi_req();
    QCOMPARE(QString::fromStdString(req.details()), question);
    const std::string typed = contact.toStdString();
    // Exactly one contact field is set, the one matching the kind, and it carries the contact
    // exactly as typed.
    QCOMPARE(req.has_phonenumber(), kind == Feedback::PhoneNumber);
    QCOMPARE(req.has_qqnumber(), kind == Feedback::QQNumber);
    QCOMPARE(req.has_emailaddress(), kind == Feedback::EmailAddress);
    QCOMPARE(kind == Feedback::PhoneNumber ? req.phonenumber()
                                           : kind == Feedback::QQNumber ? req.qqnumber() : req.emailaddress(),
             typed);
    QVERIFY(!req.has_gamename() && !req.has_type() && req.images_size() == 0);

    // The head and the request body carry the same user information, both with the install
    // identifier.
    for (const VornProto::UserInfo* user : {&head.user_info(), &req.user_info()}) {
        QCOMPARE(QByteArray::fromStdString(user->uuid()), WebExchange::installIdentifier());
        QCOMPARE(int(user->productid()), 115);
        QCOMPARE(user->version(), std::string("current version:2.1.0.9"));
        QCOMPARE(int(user->platformtype()), 103);
    }
    // Waits for the answer's box so that the exchange ends within this test, while web and the
    // form still exist.
    QTRY_COMPARE(boxes.calls().size(), 1);
}

// Columns: how the server answers, the result it reports, whether the send counts as a success,
// and the reason shown under "send failed". Any result other than 0 counts as unreadable.
void tst_Feedback::outcomes_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("result");
    QTest::addColumn<bool>("success");
    QTest::addColumn<QString>("why");
    const QString unreadable = "the answer could not be read";
    QTest::newRow("result 0") << int(Answer::Reply) << 0 << true << QString();
    QTest::newRow("result 1") << int(Answer::Reply) << 1 << false << unreadable;
    QTest::newRow("result -1") << int(Answer::Reply) << -1 << false << unreadable;
    QTest::newRow("garbage") << int(Answer::Garbage) << 0 << false << unreadable;
    QTest::newRow("empty body") << int(Answer::Empty) << 0 << false << unreadable;
    QTest::newRow("error status") << int(Answer::ErrorStatus) << 0 << false
                                  << "the service answered with the status 500";
    QTest::newRow("no answer: timeout") << int(Answer::Silent) << 0 << false << "no answer came in time";
    QTest::newRow("compressed although not asked for") << int(Answer::Gzip) << 0 << false << unreadable;
    QTest::newRow("gzip bomb") << int(Answer::GzipBomb) << 0 << false << unreadable;
    QTest::newRow("header without end") << int(Answer::HeaderFlood) << 0 << false << unreadable;
}

void tst_Feedback::outcomes()
{
    QFETCH(int, answer);
    QFETCH(int, result);
    QFETCH(bool, success);
    QFETCH(QString, why);
    Web web;
    QVERIFY(web.started);
    web.answers().feedbackAnswer = Answer(answer);
    web.answers().feedbackResult = result;
    // The silent row ends only by timeout, so stallQuickly is called before the form exists,
    // letting that row finish within the 5000 ms wait below.
    if (Answer(answer) == Answer::Silent)
        Web::stallQuickly();
    Pane pane;
    Form form(&pane.pane);
    MessageBoxScript boxes;
    form.fill("my question", "someone@example.com");
    form.press();
    // 5000 ms leaves room for the timeout of the silent row.
    QTRY_COMPARE_WITH_TIMEOUT(boxes.calls().size(), 1, 5000);
    QCOMPARE(boxes.calls().first().title, QString("tip"));
    // A failure says why, under the failure.
    QCOMPARE(boxes.calls().first().text, success ? QString("send success") : "send failed\n" + why);
    QCOMPARE(web.requests().size(), 1);
    // A success closes the dialog as accepted; a failure leaves it open with its texts and an
    // enabled commit button.
    if (success) {
        QVERIFY(!form.dialog.isVisible());
        QCOMPARE(form.dialog.result(), int(QDialog::Accepted));
    } else {
        QVERIFY(form.dialog.isVisible());
        QCOMPARE(form.question->toPlainText(), QString("my question"));
        QCOMPARE(form.contact->text(), QString("someone@example.com"));
        QVERIFY(form.commit->isEnabled());
        // Another try goes out.
        web.answers().feedbackAnswer = Answer::Reply;
        web.answers().feedbackResult = 0;
        form.press();
        QTRY_COMPARE(boxes.calls().size(), 2);
        QCOMPARE(boxes.calls().at(1).text, QString("send success"));
        QCOMPARE(web.requests().size(), 2);
    }
    // The timed-out request never answered; nothing more came of it.
    QCOMPARE(pane.lines(), QStringList());
}

// While a request waits for its answer, commit is disabled; calling the slot "commit" through the
// meta-object goes past the button, yet neither that call nor a click sends a second request.
void tst_Feedback::commitDisabledWhileSending()
{
    Web web;
    QVERIFY(web.started);
    web.answers().feedbackAnswer = Answer::Silent;
    Web::stallQuickly();
    Pane pane;
    Form form(&pane.pane);
    MessageBoxScript boxes;
    form.fill("my question", "10000");
    form.press();
    QTRY_COMPARE(web.requests().size(), 1);
    QVERIFY(!form.commit->isEnabled());
    QMetaObject::invokeMethod(&form.dialog, "commit");
    form.press();
    // No box yet: both extra attempts were dropped, not refused with a tip.
    QVERIFY(boxes.calls().isEmpty());
    // A second request would have ended the first unheard and gone out at
    // once, long before the first one's timeout.
    QTRY_COMPARE_WITH_TIMEOUT(boxes.calls().size(), 1, 5000);
    QCOMPARE(boxes.calls().first().text, QString("send failed\nno answer came in time"));
    // Only the first request ever went out, and once its timeout ends the button is enabled again.
    QCOMPARE(web.requests().size(), 1);
    QVERIFY(form.commit->isEnabled());
}

// Opens the feedback dialog through the main window's feedBack slot; the DialogScript fills and
// commits the dialog as soon as it opens, so the checks after invokeMethod need no waiting.
void tst_Feedback::fromTheHelpMenu()
{
    Web web;
    QVERIFY(web.started);
    auto* window = new MyTotalWindow(new QTranslator, nullptr);
    MessageBoxScript boxes;
    DialogScript dialogs;
    dialogs.expect<FeedBackInformation>([](FeedBackInformation* dialog) {
        dialog->findChild<QTextEdit*>(QStringLiteral("_text_edit"))->setPlainText("from the menu");
        dialog->findChild<QLineEdit*>(QStringLiteral("_line_contact"))->setText("someone@example.com");
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("_button_commit")), Qt::LeftButton);
    });
    QVERIFY(QMetaObject::invokeMethod(window->mainWindow(), "feedBack"));
    // Any problems the script recorded are printed, and pending 0 means the expected dialog did
    // open.
    QVERIFY2(dialogs.problems().isEmpty(), qPrintable(dialogs.problems().join('\n')));
    QCOMPARE(dialogs.pending(), 0);
    QCOMPARE(boxes.calls().size(), 1);
    QCOMPARE(boxes.calls().first().text, QString("send success"));
    // Other requests the window sends are skipped; only those to the feedback path are counted.
    int feedbacks = 0;
    for (const WebStandIn::Request& r : web.requests())
        feedbacks += r.path == QLatin1String("/VornBaseAPI.php");
    QCOMPARE(feedbacks, 1);
    // The window was made without a parent, so the test deletes it.
    delete window;
}

TAVRIN_TEST_MAIN(tst_Feedback)
#include "tst_feedback.moc"
