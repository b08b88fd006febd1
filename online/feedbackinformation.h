#pragma once
// The feedback dialog of the help menu: the user's question and one contact
// (phone number, QQ number or e-mail address) are checked and sent as one
// feedback request.  The dialog closes only once the feedback arrived;
// when sending fails the text stays for another try.

#include <QByteArray>
#include <QDialog>
#include <QPointer>

#include "ui_feedbackinformation.h"

class ManageDebugInfo;
class QNetworkAccessManager;
class QNetworkReply;

class FeedBackInformation : public QDialog
{
    Q_OBJECT
public:
    FeedBackInformation(ManageDebugInfo* outputPane, QWidget* parent);
    ~FeedBackInformation() override;

private slots:
    void commit();
    void replyFinished(QNetworkReply* reply);
    void slotReadyRead();

private:
    void sendMessage(const QString& contact, const QString& question, int kind);
    void message(const QString& text);

    Ui_FeedBackInformation ui;
    QNetworkAccessManager* m_manager = nullptr;
    QPointer<QNetworkReply> m_reply;
    QByteArray m_buffer;
    ManageDebugInfo* m_output;
};
