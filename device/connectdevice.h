#pragma once
// The modal dialog through which the user connects the device link to a
// phone: a search page with the phones that discovery found, and a manual
// page with an address box (the saved devices as its history) and a port
// box.  It hands the chosen address to the device-link worker, shows the
// progress, reports a failed connection, closes once the connection is made
// and, when the phone has answered, offers the device to the saved list.

#include <QMap>
#include <QString>
#include <QStringList>

#include "common/basedialog.h"

namespace Ui {
class ConnectDevice;
}

class ManageDebugInfo;
class MenuActionThread;
class QListWidgetItem;
class RunScriptAction;
class SearchDevicesAction;

class ConnectDevice : public BaseDialog
{
    Q_OBJECT
public:
    ConnectDevice(QWidget* parent, RunScriptAction* worker, ManageDebugInfo* pane, const QString& address, int port);
    ~ConnectDevice() override;

    // Opens the dialog modally and connects at once to ip and port (the box
    // values when empty or 0); saveAfter offers the device to the saved list.
    void ShowToConnectIp(QString ip, quint16 port, bool saveAfter);
    void connectIp(QString ip, quint16 port, bool saveAfter);
    void connecting(bool on);
    void InitIPComboBox();

    QString getIpAddress() const { return ipAddress; }
    quint16 getIpPort() const { return ipPort; }
    // Whether the last connect request succeeded; read by the main window
    // after the dialog has closed.
    bool connectSucceeded() const { return m_connectSucceeded; }
    void setConnectSucceeded(bool succeeded) { m_connectSucceeded = succeeded; }
    // A connect request went to the worker and its answer has not come;
    // false again once the dialog goes away.
    bool awaitsConnectResult() const { return m_awaitingResult; }
    // Sends the request that awaits its answer once more (the worker's
    // thread ended without serving it).
    void repeatConnectRequest();

    // Four or more dot-separated whole decimal numbers from 0 to 255.
    static bool isValidAddress(const QString& address);
    // The saved devices of an "IPS" text that the address box offers, at
    // most ten, each with a port (":12121" added where it is missing).
    static QStringList historyEntries(const QString& ips);
    static constexpr int kMaxHistory = 10;
    // The manual page's height when its texts fit.
    static constexpr int kManualPageHeight = 170;

    // The search of this dialog (tests point its probes at stand-ins).
    SearchDevicesAction* searchAction() const { return m_searchAction; }
    MenuActionThread* searchThread() const { return m_searchThread; }
    Ui::ConnectDevice* form() const { return ui; }

signals:
    void connectSocket(QString ip, quint16 port, bool report);
    void addIp(QString entry);

public slots:
    void saveIp();
    void cancel();
    void setDeviceName(const QString& name, const QString& appVersion);
    void comboBoxIPCurrentTextChanged(const QString& text);
    void OnConnectResult(bool ok, const QString& why);
    void OnShowDevices(QMap<QString, QString> devices);
    void OnSearchAgain();
    void OnManualConnect();
    void OnSelIpToConnect(QListWidgetItem* item);
    void done(int result) override;
    void setVisible(bool visible) override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void showSearchPage();
    // Accepts once the dialog has the keyboard, or after a short bound.
    void acceptOnceActive();
    // The dialog goes away: a connect still in progress is abandoned.
    void aboutToClose();
    QWidget* mainWindow() const;

    Ui::ConnectDevice* ui;
    RunScriptAction* m_worker;
    ManageDebugInfo* m_pane;
    QString ipAddress;
    quint16 ipPort;
    bool m_connectSucceeded = false;
    bool m_awaitingResult = false;
    bool m_acceptPending = false;
    bool saveAfterConnect = true;
    bool closing = false;
    bool directConnect = false;
    // The keyboard was in the manual page's fields when a connect hid them.
    bool m_keyboardInFields = false;
    // On the heap: a search that does not end within its bound is left to
    // the end of the process instead of being destroyed while it runs.
    SearchDevicesAction* m_searchAction;
    MenuActionThread* m_searchThread;
};
