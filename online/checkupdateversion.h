#pragma once
// The update-check dialog.  The main window makes one at start, which checks
// silently; the help menu's "check and update" checks again with the dialog
// shown whatever the answer.  A check posts one update request; the reply
// decides what the output pane says and whether the dialog appears.  The
// update button only opens the download page in the browser.

#include <QByteArray>
#include <QDialog>

#include "ui_checkupdateversion.h"

class ManageDebugInfo;
namespace WebExchange {
class Transfer;
}

class CheckUpdateVersion : public QDialog
{
    Q_OBJECT
public:
    CheckUpdateVersion(ManageDebugInfo* outputPane, QWidget* parent);

    // Starts one check; `show` also shows the dialog when the version is
    // current.  The dialog stays hidden until the reply decides.
    void initDialog(bool show);

    // A request is out and its reply has not been handled yet.
    bool isChecking() const;

    // While held, a reply still writes its lines to the output pane, but the
    // dialog it would show waits; releasing the hold shows it then.  The main
    // window holds the start-up check's offer until the restore question of
    // an abnormal end has been answered, so one window is open at a time.
    void holdOffer(bool hold);
    bool offerWaiting() const { return m_offerWaiting; }

private slots:
    void Update();
    void cancelUpdate();
    void sendMessage();
    void replyFinished(bool received, const QByteArray& body);

private:
    void showOffer();

    Ui_CheckUpdateVersion ui;
    ManageDebugInfo* m_output;
    bool m_hasNewer = false;
    bool m_showAlways = false;
    bool m_offerHeld = false;
    bool m_offerWaiting = false;
    WebExchange::Transfer* m_transfer = nullptr;
};
