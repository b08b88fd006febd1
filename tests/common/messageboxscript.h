#pragma once
// Scripted answers for MyMessageBox::information.  A test queues the buttons
// it wants returned; each box records its title and text.  A box with no
// answer queued records itself and returns its default button, and the test
// can check `unexpected` afterwards.

#include <QList>
#include <QMessageBox>
#include <QString>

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
    const QList<MessageBoxCall>& calls() const { return m_calls; }
    int unexpected() const { return m_unexpected; }
    void clear() { m_calls.clear(); m_answers.clear(); m_unexpected = 0; }

    // The hook used when no script is active: records the box as a failure
    // of the running test and answers its default button.
    static void installStrict();

private:
    QList<QMessageBox::StandardButton> m_answers;
    QList<MessageBoxCall> m_calls;
    int m_unexpected = 0;
};
