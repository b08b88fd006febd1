#pragma once
// One device search on the connect dialog's search thread: DoAction starts
// it, the devices go out with ShowDevices when it ends, and the thread then
// quits; OnFinish removes the searcher.

#include <QMap>
#include <QString>
#include <functional>

#include "common/actionthread.h"
#include "base/handover.h"

class DevicesSearcher;

class SearchDevicesAction : public ActionThread::Action
{
    Q_OBJECT
public:
    SearchDevicesAction();
    ~SearchDevicesAction() override;

    // Called on every new searcher before the search begins (tests use it to
    // point the probes at stand-ins).
    void setSearcherSetup(std::function<void(DevicesSearcher*)> setup) { m_setup = std::move(setup); }

    // The devices ShowDevices last gave, from any thread.  A receiver
    // connected blocking-queued reads them here rather than from the
    // signal's argument (see HandOver).
    QMap<QString, QString> foundDevices() const { return m_found.get(); }

signals:
    void ShowDevices(QMap<QString, QString> devices);

public slots:
    void DoAction() override;
    void OnFinish() override;
    void OnFinishSearch(QMap<QString, QString> devices);

private:
    DevicesSearcher* m_searcher = nullptr;
    std::function<void(DevicesSearcher*)> m_setup;
    HandOver<QMap<QString, QString>> m_found;
};
