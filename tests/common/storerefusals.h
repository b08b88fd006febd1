#pragma once
// What the stores tell the user (the pane's lines of a store that failed or
// waits) while a test listens.  The texts come from whichever thread wrote,
// so they are handed over under a lock; the listener goes with the object.

#include <QStringList>
#include <mutex>

#include "common/storefiles.h"

class StoreRefusals
{
public:
    StoreRefusals()
    {
        setRefusedStoreListener([this](const QString& text) {
            std::lock_guard<std::mutex> locker(m_lock);
            m_told << text;
        });
    }
    ~StoreRefusals() { setRefusedStoreListener(nullptr); }
    StoreRefusals(const StoreRefusals&) = delete;
    StoreRefusals& operator=(const StoreRefusals&) = delete;

    QStringList told() const
    {
        std::lock_guard<std::mutex> locker(m_lock);
        return m_told;
    }
    void clear()
    {
        std::lock_guard<std::mutex> locker(m_lock);
        m_told.clear();
    }

private:
    mutable std::mutex m_lock;
    QStringList m_told;
};
