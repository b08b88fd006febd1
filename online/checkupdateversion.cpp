#include "online/checkupdateversion.h"

#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QVBoxLayout>

#include "shell/seams.h"
#include "shell/weblinks.h"

CheckUpdateVersion::CheckUpdateVersion(ManageDebugInfo* outputPane, QWidget* parent)
    : QDialog(parent), m_output(outputPane)
{
    setWindowTitle(tr("check and update"));
    auto* layout = new QVBoxLayout(this);
    m_label = new QLabel(this);
    layout->addWidget(m_label);
    m_network = new QNetworkAccessManager(this);
}

void CheckUpdateVersion::initDialog(bool show)
{
    m_shown = show;
    m_label->setText(tr("is checking now"));
    if (m_reply)
        m_reply->abort();
    QNetworkRequest request(QUrl(WebLinks::serviceBaseUrl() + QStringLiteral("/update.php")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("text/plain"));
    // A slow or silent server must not keep the request open for long.
    request.setTransferTimeout(Seams::interval(QStringLiteral("updateCheckTimeout"), 10000));
    m_reply = m_network->post(request, QByteArray());
    connect(m_reply.data(), &QNetworkReply::finished, this, &CheckUpdateVersion::onFinished);
    if (show)
        open();
}

void CheckUpdateVersion::onFinished()
{
    QNetworkReply* reply = m_reply.data();
    if (!reply)
        return;
    m_reply.clear();
    const bool ok = reply->error() == QNetworkReply::NoError;
    reply->deleteLater();
    if (m_shown)
        m_label->setText(ok ? tr("the version is the newest") : tr("check update failed"));
    emit checkFinished(ok);
}
