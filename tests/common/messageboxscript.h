#pragma once
// Scripted answers for MyMessageBox::information.  A test queues the buttons
// it wants returned; each box records its title and text.  A box with no
// answer queued records itself and returns its default button, and the test
// can check `unexpected` afterwards.
//
// Like a real box, a scripted one runs its own event loop before it returns:
// what is already waiting (queued signals, a thread's end, timers that are
// due) is served while the box is open, so a slot that shows a box meets
// the same re-entrance as with a user in front of it.  A test that needs the
// box to stay open until something has happened gives `whileOpen`, which
// runs inside the box (for example a QTRY_VERIFY for that event).

#include <QList>
#include <QMessageBox>
#include <QString>
#include <functional>

struct MessageBoxCall {
    QString title;
    QString text;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton defaultButton;
};

class MessageBoxScript
{
public:
    MessageBoxScript();   // installs itself as the message-box hook
    ~MessageBoxScript();  // puts the strict hook back

    void answer(QMessageBox::StandardButton button) { m_answers.append(button); }
    // Runs inside every box of this script as it opens, before the box
    // serves what waits.
    void whileOpen(std::function<void(const MessageBoxCall&)> fn) { m_whileOpen = std::move(fn); }
    const QList<MessageBoxCall>& calls() const { return m_calls; }
    int unexpected() const { return m_unexpected; }
    // The most boxes that were open at once (a box shown over another).
    int deepest() const { return m_deepest; }
    void clear() { m_calls.clear(); m_answers.clear(); m_unexpected = 0; m_deepest = 0; }

    // The hook used when no script is active: records the box as a failure
    // of the running test and answers its default button.
    static void installStrict();

private:
    QList<QMessageBox::StandardButton> m_answers;
    QList<MessageBoxCall> m_calls;
    std::function<void(const MessageBoxCall&)> m_whileOpen;
    int m_unexpected = 0;
    int m_open = 0;
    int m_deepest = 0;
};
