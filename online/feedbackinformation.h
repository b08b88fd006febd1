#pragma once
// The feedback dialog of the help menu: the user's question and one contact
// (phone number, QQ number or e-mail address) are checked and sent as one
// feedback request.  The dialog closes only once the feedback arrived;
// when sending fails the text stays for another try.

#include <QByteArray>
#include <QDialog>

#include "ui_feedbackinformation.h"

class ManageDebugInfo;
namespace WebExchange {
class Transfer;
}

class FeedBackInformation : public QDialog
{
    Q_OBJECT
public:
    FeedBackInformation(ManageDebugInfo* outputPane, QWidget* parent);

private slots:
    void commit();
    void replyFinished(bool received, const QByteArray& body);

private:
    void sendMessage(const QString& contact, const QString& question, int kind);
    void message(const QString& text);

    Ui_FeedBackInformation ui;
    WebExchange::Transfer* m_transfer = nullptr;
    ManageDebugInfo* m_output;
};
