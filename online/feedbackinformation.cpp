#include "online/feedbackinformation.h"

#include "base/regularfile.h"

#include "online/exchangekey.h"
#include "online/feedback.h"
#include "online/webexchange.h"
#include "common/mymessagebox.h"
#include "common/version.h"
#include "common/desktopwindows.h"

FeedBackInformation::FeedBackInformation(ManageDebugInfo* outputPane, QWidget* parent)
    : QDialog(parent), m_output(outputPane)
{
    ui.setupUi(this);
    setWindowTitle(tr("user feedback"));
    ui._line_contact->setPlaceholderText(tr("phonenumber/qq/mail"));
    // The question box has no label of its own: its hint says what it is for.
    ui._text_edit->setPlaceholderText(tr("your question or suggestion"));
    ui.label->setStyleSheet(QStringLiteral("color:#a1a2a3"));
    const QString field = QStringLiteral("border-image:url(:/images/images/search_back.png);color:black;");
    ui._text_edit->setStyleSheet(field);
    ui._line_contact->setStyleSheet(field);
    // The fields' black text would make the hints look typed: grey them.
    for (QWidget* field : {static_cast<QWidget*>(ui._line_contact), static_cast<QWidget*>(ui._text_edit)}) {
        field->ensurePolished();
        QPalette hint = field->palette();
        hint.setColor(QPalette::PlaceholderText, QColor(0x8a, 0x8b, 0x8c));
        field->setPalette(hint);
    }
    ui._button_commit->setStyleSheet(QStringLiteral(
        "QPushButton#_button_commit{border-image:url(:/images/images/button_back_icon.png);color:#a1a2a3;"
        "border:1px solid black;} "
        "QPushButton#_button_commit:default{border-image:url(:/images/images/button_default_icon.png);color:#ffffff;} "
        "QPushButton#_button_commit:hover{border-image:url(:/images/images/button_hover_icon.png)} "
        "QPushButton#_button_commit:pressed,QPushButton#_button_commit:open"
        "{border-image:url(:/images/images/button_click_icon.png)} "
        // While a request is out the button is disabled; let it look so.
        "QPushButton#_button_commit:disabled{color:#5c5f66}"));
    m_transfer = new WebExchange::Transfer(this);
    connect(m_transfer, &WebExchange::Transfer::finished, this, &FeedBackInformation::replyFinished);
    connect(ui._button_commit, &QPushButton::clicked, this, &FeedBackInformation::commit);
    // The question is typed first (Return there is a new line of it).
    DesktopWindows::holdDefaultButton(this, ui._button_commit, ui._text_edit);
}

void FeedBackInformation::message(const QString& text)
{
    MyMessageBox::information(this, QObject::tr("tip"), text, QMessageBox::Ok, QMessageBox::NoButton);
}

void FeedBackInformation::commit()
{
    if (m_transfer->busy())
        return;
    const QString question = ui._text_edit->toPlainText();
    const QString contact = ui._line_contact->text();
    if (question.simplified().isEmpty()) {
        message(tr("please input your questions"));
        return;
    }
    if (contact.simplified().isEmpty()) {
        message(tr("please input your contact information"));
        return;
    }
    const Feedback::ContactKind kind = Feedback::classifyContact(contact);
    if (kind == Feedback::NoContactKind) {
        message(tr("please input your right contact information"));
        return;
    }
    sendMessage(contact, question, kind);
}

void FeedBackInformation::sendMessage(const QString& contact, const QString& question, int kind)
{
    const QString version = QObject::tr("current version:") + QLatin1String(kProgramVersion);
    const std::string request =
        Feedback::buildRequest(contact, question, kind, WebExchange::installIdentifier(), version);
    m_transfer->post(QStringLiteral("/VornBaseAPI.php"), WebExchange::encodeBody(request));
    // One request at a time: a second press would only send the same text again.
    ui._button_commit->setEnabled(false);
}

void FeedBackInformation::replyFinished(bool received, const QByteArray& body)
{
    ui._button_commit->setEnabled(true);
    if (!received || !Feedback::replySucceeded(body, exchangeKey())) {
        // The question and the contact stay in the form for another try.
        message(withReason(tr("send failed"),
                           received ? WebExchange::unreadableAnswerText() : m_transfer->failure()));
        return;
    }
    message(tr("send success"));
    accept();
}
