/*
 * A timer polls for the active pop-up, or else the active modal window, and hands each newly seen
 * one to the next queued step when it inherits that step's class. Any other window is ended and
 * recorded, leaving the queue as it was. m_current marks the window already handled, so later
 * polls do not dequeue again.
 */
#include "tests/common/dialogscript.h"

#include <QApplication>
#include <QDialog>
#include <QMenu>

DialogScript::DialogScript()
{
    // At 5 ms a poll, the 100 polls allowed below give a handler roughly half a second.
    m_timer.setInterval(5);
    connect(&m_timer, &QTimer::timeout, this, &DialogScript::poll);
    m_timer.start();
}

DialogScript::~DialogScript() = default;

void DialogScript::end(QWidget* window)
{
    // done(-1) ends a dialog's exec() with a result that is neither Accepted nor Rejected.
    if (auto* dialog = qobject_cast<QDialog*>(window))
        dialog->done(-1);
    else
        window->close();
}

void DialogScript::poll()
{
    QWidget* window = QApplication::activePopupWidget();
    if (!window)
        window = QApplication::activeModalWidget();
    if (!window || !window->isVisible())
        return;
    if (window == m_current) {
        // The handler left it open: give it a little time, then end it.
        if (++m_polls > 100) {
            m_problems.append(QStringLiteral("left open: %1").arg(QLatin1String(window->metaObject()->className())));
            end(window);
        }
        return;
    }
    m_current = window;
    m_polls = 0;
    if (m_queue.isEmpty() || !window->inherits(m_queue.head().className.constData())) {
        m_problems.append(QStringLiteral("unexpected: %1 \"%2\"")
                              .arg(QLatin1String(window->metaObject()->className()), window->windowTitle()));
        end(window);
        return;
    }
    const Step step = m_queue.dequeue();
    // Becomes null if the handler deletes the window, so the check below never reads a freed
    // widget.
    QPointer<QWidget> handled(window);
    step.handler(window);
    // Ended: the same window (a menu, a dialog kept for reuse) may come again.
    if (!handled || !handled->isVisible())
        m_current = nullptr;
}
