#pragma once
// The program-wide modal message box.  Every error, notice and question goes
// through MyMessageBox::information so all of them look and answer alike.

#include <QDialog>
#include <QMessageBox>
#include <QString>

#include <QPointer>

class QGridLayout;
class QHBoxLayout;
class QLabel;
class QPushButton;
class MyMessageBox;

// Lets the code that shows a box take it back while it is open, because
// what it says no longer holds: the box closes as one closed without a
// button.  (A box the test hook answers is not shown, and is not taken
// back.)
class MessageBoxHandle
{
public:
    bool isOpen() const { return !m_box.isNull(); }
    void withdraw();

private:
    friend class MyMessageBox;
    QPointer<MyMessageBox> m_box;
};

class MyMessageBox : public QDialog
{
    Q_OBJECT
public:
    explicit MyMessageBox(QWidget* parent);

    // Shows a modal box and returns the answer.  Of `buttons` only Yes, Ok, No
    // and Cancel count.  Closing the box without a button answers Cancel when
    // it was offered, otherwise No.  A question (No or Cancel offered) whose
    // defaultButton is NoButton has no default: Return answers it only on a
    // button the user moved to.  Tests answer through Seams::messageBox.
    // handle: set while the box is open, for a withdrawal.
    static QMessageBox::StandardButton information(QWidget* parent, const QString& title,
                                                   const QString& text,
                                                   QMessageBox::StandardButtons buttons,
                                                   QMessageBox::StandardButton defaultButton,
                                                   MessageBoxHandle* handle = nullptr);

    // 0 while open or when closed without a button, 1 yes/ok, 2 no, 3 cancel.
    int getResult() const { return m_result; }

    // The text as the box shows it: lines of at most 30 characters, each
    // broken at its last space (which the break replaces), or after 30
    // characters where it has none; no line it breaks starts with closing
    // punctuation (the character before goes along); a line feed of the
    // text starts a new line and a new count.  Of a text of more than 30
    // lines, the first 30 and how many characters were left out.
    static QString breakText(const QString& text);

    // The answer for a result of getResult() given the offered buttons.
    static QMessageBox::StandardButton answerFor(int result, QMessageBox::StandardButtons buttons);

private slots:
    void ok();
    void cancel();
    void no();

private:
    QPushButton* addButton(const QString& objectName, const QString& text);

    QGridLayout* m_gridLayout;
    QHBoxLayout* m_buttonLayout;
    QLabel* m_contentLabel;
    QPushButton* m_yesButton = nullptr;
    QPushButton* m_noButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
    int m_result = 0;
};
