#pragma once
// Stand-in until the connect dialog lands: asks for an address and a port and
// hands them to the device-link worker.

#include <QDialog>

class ManageDebugInfo;
class QLabel;
class QLineEdit;
class QSpinBox;
class RunScriptAction;

class ConnectDevice : public QDialog
{
    Q_OBJECT
public:
    ConnectDevice(QWidget* parent, RunScriptAction* worker, ManageDebugInfo* outputPane,
                  const QString& address, int port);

    QString getIpAddress() const { return m_address; }
    quint16 getIpPort() const { return m_port; }
    void InitIPComboBox();

signals:
    void addIp(QString entry);

private slots:
    void connectToDevice();
    void onConnectResult(bool ok);

private:
    RunScriptAction* m_worker;
    ManageDebugInfo* m_output;
    QString m_address;
    quint16 m_port;
    QLineEdit* m_addressEdit = nullptr;
    QSpinBox* m_portEdit = nullptr;
    QLabel* m_status = nullptr;
};
