/*
 * Runs one update check per initDialog call: it resets the dialog and posts an encoded request
 * through a Transfer owned by the dialog, and replyFinished judges the answer with the exchange
 * key. The verdict sets labels and buttons and writes to the output pane. Any showing of the
 * dialog goes through showOffer, which defers it while holdOffer is on. The Update button depends
 * only on m_hasNewer.
 */
#include "online/checkupdateversion.h"

#include "device/managedebuginfo.h"
#include "online/exchangekey.h"
#include "online/updatecheck.h"
#include "online/webexchange.h"
#include "common/language.h"
#include "common/seams.h"
#include "common/stylefunctions.h"
#include "common/weblinks.h"
#include "common/desktopwindows.h"

CheckUpdateVersion::CheckUpdateVersion(ManageDebugInfo* outputPane, QWidget* parent)
    : QDialog(parent), m_output(outputPane)
{
    ui.setupUi(this);
    setWindowTitle(tr("check and update"));
    setButtonStyle(ui._button_ok, QStringLiteral("_button_ok"));
    setButtonStyle(ui._button_cancel, QStringLiteral("_button_cancel"));
    // The Transfer is a child of the dialog and lives as long as it does; each of its finished
    // signals lands in replyFinished.
    m_transfer = new WebExchange::Transfer(this);
    connect(m_transfer, &WebExchange::Transfer::finished, this, &CheckUpdateVersion::replyFinished);
    connect(ui._button_ok, &QPushButton::clicked, this, &CheckUpdateVersion::Update);
    connect(ui._button_cancel, &QPushButton::clicked, this, &CheckUpdateVersion::cancelUpdate);
    DesktopWindows::holdDefaultButton(this, ui._button_ok);
    DesktopWindows::fixSize(this);
}

bool CheckUpdateVersion::isChecking() const
{
    return m_transfer->busy();
}

void CheckUpdateVersion::holdOffer(bool hold)
{
    m_offerHeld = hold;
    // Shows at most once per release, because the waiting flag is cleared before showing.
    if (!hold && m_offerWaiting) {
        m_offerWaiting = false;
        show();
    }
}

void CheckUpdateVersion::showOffer()
{
    if (m_offerHeld)
        m_offerWaiting = true;
    else
        show();
}

void CheckUpdateVersion::initDialog(bool show)
{
    m_hasNewer = false;
    // A new check decides afresh whether the dialog shows.
    m_offerWaiting = false;
    m_showAlways = show;
    ui._label_content->setText(tr("is checking now"));
    ui._button_cancel->setText(tr("cancel"));
    ui._button_ok->setText(tr("update right now"));
    // Stays disabled until a reply reports a newer version.
    ui._button_ok->setEnabled(false);
    sendMessage();
}

void CheckUpdateVersion::sendMessage()
{
    // Only the newest check counts: a request still out is ended unheard.
    const std::string request = UpdateCheck::buildRequest(WebExchange::installIdentifier());
    m_transfer->post(QStringLiteral("/update.php"), WebExchange::encodeBody(request));
}

void CheckUpdateVersion::replyFinished(bool received, const QByteArray& body)
{
    UpdateCheck::Verdict verdict = UpdateCheck::Verdict::Failed;
    if (received)
        verdict = UpdateCheck::judgeReply(body, exchangeKey());
    // A failed check never shows the dialog, even when show was asked for. Only the output pane
    // reports it, with the transfer's own reason when nothing arrived.
    if (verdict == UpdateCheck::Verdict::Failed) {
        const QString why = received ? WebExchange::unreadableAnswerText() : m_transfer->failure();
        m_output->inputString(tr("checking version failed: %1").arg(why));
        return;
    }
    m_output->inputString(tr("checking version success"));
    if (verdict == UpdateCheck::Verdict::Newer) {
        m_hasNewer = true;
        ui._label_content->setText(tr("find a new version"));
        ui._button_ok->setText(tr("update right now"));
        ui._button_ok->setEnabled(true);
        m_output->inputString(tr("find a new version"));
        showOffer();
        return;
    }
    // The ok button is still disabled from initDialog, so "no update" cannot be pressed.
    ui._label_content->setText(tr("the current version is lastest"));
    ui._button_ok->setText(tr("no update"));
    ui._button_cancel->setText(tr("close"));
    m_output->inputString(tr("the current version is lastest"));
    if (m_showAlways)
        showOffer();
}

void CheckUpdateVersion::Update()
{
    // Without a newer version the click does nothing and the dialog stays open.
    if (m_hasNewer)
        m_output->openWebPage(WebLinks::pageUrl(WebLinks::UpdateDownload, getDefaultLanguageVersion()));
}

void CheckUpdateVersion::cancelUpdate()
{
    close();
}
