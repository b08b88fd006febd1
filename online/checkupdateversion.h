#pragma once
// The update-check dialog.  The main window makes one at start, which checks
// silently; the help menu's "check and update" checks again with the dialog
// shown whatever the answer.  A check posts one update request; the reply
// decides what the output pane says and whether the dialog appears.  The
// update button only opens the download page in the browser.

#include <QByteArray>
#include <QDialog>
#include <QPointer>

#include "ui_checkupdateversion.h"

class ManageDebugInfo;
class QNetworkAccessManager;
class QNetworkReply;

class CheckUpdateVersion : public QDialog
{
    Q_OBJECT
public:
    CheckUpdateVersion(ManageDebugInfo* outputPane, QWidget* parent);
    ~CheckUpdateVersion() override;

    // Starts one check; `show` also shows the dialog when the version is
    // current.  The dialog stays hidden until the reply decides.
    void initDialog(bool show);

    // A request is out and its reply has not been handled yet.
    bool isChecking() const { return !m_reply.isNull(); }

private slots:
    void Update();
    void cancelUpdate();
    void sendMessage();
    void replyFinished(QNetworkReply* reply);
    void slotReadyRead();

private:
    Ui_CheckUpdateVersion ui;
    ManageDebugInfo* m_output;
    bool m_hasNewer = false;
    bool m_showAlways = false;
    QNetworkAccessManager* m_manager = nullptr;
    QPointer<QNetworkReply> m_reply;
    QByteArray m_buffer;
};
