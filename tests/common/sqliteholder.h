#pragma once
// Another program's hold on an SQLite file: a thread of its own opens the
// file and keeps an exclusive transaction until the test lets go, or on its
// own after half a minute, which it records.  What the code under test got
// while the hold was on, it got without waiting for the file.

#include "tests/common/joinedthread.h"

#include <QDeadlineTimer>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>
#include <atomic>
#include <memory>

class SqliteHolder
{
public:
    explicit SqliteHolder(const QString& file, int boundMs = 30000)
    {
        m_thread.reset(JoinedThread::create([this, file, boundMs]() {
            const QString name = QStringLiteral("holder%1").arg(quintptr(this));
            {
                QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
                db.setDatabaseName(file);
                if (db.open() && QSqlQuery(db).exec(QStringLiteral("BEGIN EXCLUSIVE"))) {
                    m_held = true;
                    QDeadlineTimer bound(boundMs);
                    while (!m_release && !bound.hasExpired())
                        QThread::msleep(5);
                    m_letGoByItself = !m_release;
                    QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
                }
                db.close();
            }
            QSqlDatabase::removeDatabase(name);
            m_over = true;
        }));
        m_thread->start();
    }
    ~SqliteHolder()
    {
        release();
        m_thread->wait();
    }
    SqliteHolder(const SqliteHolder&) = delete;
    SqliteHolder& operator=(const SqliteHolder&) = delete;

    // The exclusive transaction is open.
    bool held() const { return m_held; }
    // The hold is over: let go, or the file could not be taken.
    bool over() const { return m_over; }
    bool letGoByItself() const { return m_letGoByItself; }
    void release() { m_release = true; }
    bool wait(int ms) { return m_thread->wait(ms); }

private:
    std::unique_ptr<JoinedThread> m_thread;
    std::atomic<bool> m_held{false};
    std::atomic<bool> m_release{false};
    std::atomic<bool> m_letGoByItself{false};
    std::atomic<bool> m_over{false};
};
