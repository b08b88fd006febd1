#include "online/checkupdateversion.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

#include "device/managedebuginfo.h"
#include "online/exchangekey.h"
#include "online/updatecheck.h"
#include "online/webexchange.h"
#include "shell/language.h"
#include "shell/seams.h"
#include "shell/stylefunctions.h"
#include "shell/weblinks.h"

CheckUpdateVersion::CheckUpdateVersion(ManageDebugInfo* outputPane, QWidget* parent)
    : QDialog(parent), m_output(outputPane)
{
    ui.setupUi(this);
    setWindowTitle(tr("check and update"));
    setButtonStyle(ui._button_ok, QStringLiteral("_button_ok"));
    setButtonStyle(ui._button_cancel, QStringLiteral("_button_cancel"));
    // Keeps the network layer from polling the interfaces in the background.
    qputenv("QT_BEARER_POLL_TIMEOUT", QByteArray::number(-1));
    m_manager = new QNetworkAccessManager(this);
    connect(m_manager, &QNetworkAccessManager::finished, this, &CheckUpdateVersion::replyFinished);
    connect(ui._button_ok, &QPushButton::clicked, this, &CheckUpdateVersion::Update);
    connect(ui._button_cancel, &QPushButton::clicked, this, &CheckUpdateVersion::cancelUpdate);
}

CheckUpdateVersion::~CheckUpdateVersion()
{
    // Ends a request still out without its reply reaching a half-destroyed
    // dialog.
    m_manager->disconnect(this);
    delete m_reply.data();
    delete m_manager;
}

void CheckUpdateVersion::initDialog(bool show)
{
    m_hasNewer = false;
    m_showAlways = show;
    ui._label_content->setText(tr("is checking now"));
    ui._button_cancel->setText(tr("cancel"));
    ui._button_ok->setText(tr("update right now"));
    ui._button_ok->setEnabled(false);
    sendMessage();
}

void CheckUpdateVersion::sendMessage()
{
    // Only the newest check counts: an older request still out is ended,
    // and its end is ignored.
    if (QNetworkReply* old = m_reply.data()) {
        m_reply.clear();
        old->abort();
    }
    m_buffer.clear();
    const std::string request = UpdateCheck::buildRequest(WebExchange::installIdentifier());
    QNetworkReply* reply = WebExchange::post(m_manager, QStringLiteral("/update.php"), WebExchange::encodeBody(request));
    m_reply = reply;
    connect(reply, &QNetworkReply::readyRead, this, &CheckUpdateVersion::slotReadyRead);
}

void CheckUpdateVersion::slotReadyRead()
{
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (reply && reply == m_reply)
        WebExchange::collect(reply, m_buffer);
}

void CheckUpdateVersion::replyFinished(QNetworkReply* reply)
{
    reply->deleteLater();
    if (reply != m_reply)
        return;
    m_reply.clear();
    bool received = reply->error() == QNetworkReply::NoError && WebExchange::collect(reply, m_buffer);
    const QByteArray body = m_buffer;
    m_buffer.clear();

    UpdateCheck::Verdict verdict = UpdateCheck::Verdict::Failed;
    if (received)
        verdict = UpdateCheck::judgeReply(body, exchangeKey());
    if (verdict == UpdateCheck::Verdict::Failed) {
        m_output->inputString(tr("checking version failed"));
        return;
    }
    m_output->inputString(tr("checking version success"));
    if (verdict == UpdateCheck::Verdict::Newer) {
        m_hasNewer = true;
        ui._label_content->setText(tr("find a new version"));
        ui._button_ok->setText(tr("update right now"));
        ui._button_ok->setEnabled(true);
        m_output->inputString(tr("find a new version"));
        show();
        return;
    }
    ui._label_content->setText(tr("the current version is lastest"));
    ui._button_ok->setText(tr("no update"));
    ui._button_cancel->setText(tr("close"));
    m_output->inputString(tr("the current version is lastest"));
    if (m_showAlways)
        show();
}

void CheckUpdateVersion::Update()
{
    if (m_hasNewer)
        Seams::openUrl(WebLinks::pageUrl(WebLinks::UpdateDownload, getDefaultLanguageVersion()));
}

void CheckUpdateVersion::cancelUpdate()
{
    close();
}
