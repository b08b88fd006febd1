/*
 * Runs one device search on the action's thread: DoAction builds the searcher, its finish stores
 * the devices, sends them out and quits the current thread, and OnFinish deletes the searcher.
 */
#include "device/searchdevicesaction.h"

#include <QThread>

#include "device/devicessearcher.h"

using DeviceMap = QMap<QString, QString>;

SearchDevicesAction::SearchDevicesAction()
{
    qRegisterMetaType<DeviceMap>("QMap<QString,QString>");
}

SearchDevicesAction::~SearchDevicesAction() = default;

void SearchDevicesAction::DoAction()
{
    m_searcher = new DevicesSearcher(this);
    // Direct, so the devices are stored and the thread quits inside the searcher's own call.
    connect(m_searcher, &DevicesSearcher::FinishSearch, this, &SearchDevicesAction::OnFinishSearch,
            Qt::DirectConnection);
    if (m_setup)
        m_setup(m_searcher);
    m_searcher->BegineSearch();
}

void SearchDevicesAction::OnFinishSearch(QMap<QString, QString> devices)
{
    m_found.put(devices);
    emit ShowDevices(devices);
    QThread::currentThread()->quit();
}

void SearchDevicesAction::OnFinish()
{
    delete m_searcher;
    m_searcher = nullptr;
}
