#pragma once
// Scripted handling of the modal dialogs and pop-up menus that code under
// test runs with exec().  A test queues one handler per window it expects,
// in order; while a nested event loop runs, the script hands each window
// that opens to the next handler, which ends it (accept, reject, close).  A
// window nobody expected, or one its handler left open, is closed and
// recorded, so a test fails instead of hanging.

#include <QObject>
#include <QPointer>
#include <QQueue>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <functional>

class DialogScript : public QObject
{
    Q_OBJECT
public:
    DialogScript();
    ~DialogScript() override;

    // The next window must be of class T (or derived); fn gets it.
    template <class T>
    void expect(std::function<void(T*)> fn)
    {
        m_queue.enqueue({T::staticMetaObject.className(), [fn](QWidget* w) { fn(qobject_cast<T*>(w)); }});
    }

    int pending() const { return m_queue.size(); }
    // Class names and titles of windows that were not expected or not ended.
    const QStringList& problems() const { return m_problems; }

private:
    struct Step {
        QByteArray className;
        std::function<void(QWidget*)> handler;
    };
    void poll();
    static void end(QWidget* window);

    QQueue<Step> m_queue;
    QStringList m_problems;
    QTimer m_timer;
    QPointer<QWidget> m_current;
    int m_polls = 0;
};
