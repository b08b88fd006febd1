#include "device/connectdevice.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include "device/runscriptaction.h"

ConnectDevice::ConnectDevice(QWidget* parent, RunScriptAction* worker, ManageDebugInfo* outputPane,
                             const QString& address, int port)
    : QDialog(parent), m_worker(worker), m_output(outputPane), m_address(address),
      m_port(port > 0 && port <= 65535 ? quint16(port) : quint16(12121))
{
    setWindowTitle(tr("connect to device"));
    auto* layout = new QFormLayout(this);
    m_addressEdit = new QLineEdit(m_address, this);
    m_portEdit = new QSpinBox(this);
    m_portEdit->setRange(1, 65535);
    m_portEdit->setValue(m_port);
    auto* button = new QPushButton(tr("connect"), this);
    layout->addRow(tr("address"), m_addressEdit);
    layout->addRow(tr("port"), m_portEdit);
    layout->addRow(button);
    connect(button, &QPushButton::clicked, this, &ConnectDevice::connectToDevice);
    m_status = new QLabel(this);
    layout->addRow(m_status);
    if (m_worker) {
        connect(m_worker, &RunScriptAction::connectResult, this, &ConnectDevice::onConnectResult);
        // The connection counts once the phone has said who it is.
        connect(m_worker, &RunScriptAction::changeDeviceName, this, [this]() {
            if (isVisible())
                accept();
        });
    }
}

void ConnectDevice::onConnectResult(bool ok)
{
    if (!isVisible())
        return;
    m_status->setText(ok ? tr("waiting for the device") : tr("connect failed"));
}

void ConnectDevice::InitIPComboBox()
{
}

void ConnectDevice::connectToDevice()
{
    m_address = m_addressEdit->text().simplified();
    m_port = quint16(m_portEdit->value());
    if (m_worker) {
        QMetaObject::invokeMethod(m_worker, "OnConnectSocket", Qt::QueuedConnection,
                                  Q_ARG(QString, m_address), Q_ARG(quint16, m_port), Q_ARG(bool, true));
        m_status->setText(tr("connecting"));
    }
}
