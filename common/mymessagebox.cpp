#include "common/mymessagebox.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include "common/desktopwindows.h"
#include "common/seams.h"
#include "common/stylefunctions.h"

namespace {
constexpr int kLineLength = 30;
// Lines beyond these leave the box taller than a small screen (its buttons
// out of reach), and a text of megabytes takes the label seconds to lay
// out.
constexpr int kMaxShownLines = 30;
constexpr int kButtonWidth = 70;

// The character at `at` closes what stands before it (a full stop, a
// comma, a closing bracket or quote, Chinese or ASCII): no line starts
// with it.
bool closesText(const QString& text, int at)
{
    static const QString closing = QString::fromUtf8("，。、；：？！）】」』〉》”’…,.;:?!)]}");
    return at < text.size() && closing.contains(text.at(at));
}
}

MyMessageBox::MyMessageBox(QWidget* parent)
    : QDialog(parent)
{
    resize(296, 63);
    m_gridLayout = new QGridLayout(this);
    m_gridLayout->setObjectName(QStringLiteral("gridLayout"));
    m_buttonLayout = new QHBoxLayout();
    m_contentLabel = new QLabel(this);
    m_contentLabel->setObjectName(QStringLiteral("_label_content"));
    m_contentLabel->setAlignment(Qt::AlignCenter);
    m_contentLabel->setStyleSheet(QStringLiteral("color:#a1a2a3"));
    m_contentLabel->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_gridLayout->addWidget(m_contentLabel, 0, 0, Qt::AlignHCenter | Qt::AlignVCenter);
    m_gridLayout->addLayout(m_buttonLayout, 1, 0);
}

QString MyMessageBox::breakText(const QString& text)
{
    QString broken;
    int lines = 0;
    int at = 0;
    // Each line of the text is cut into lines of at most 30 characters,
    // each ending at its last space (the break takes the space's place) or,
    // where it has none, after 30 characters; a line feed of the text starts
    // a new count.  Beyond the last line shown, the rest is counted instead.
    bool more = true;
    while (more) {
        if (lines == kMaxShownLines) {
            if (at < text.size())
                broken += QLatin1Char('\n')
                    + QCoreApplication::translate("QObject", "(%1 more characters left out)").arg(text.size() - at);
            break;
        }
        int end = text.indexOf(QLatin1Char('\n'), at);
        bool ownFeed = end >= 0;
        if (!ownFeed)
            end = text.size();
        int next = end + 1;
        if (end - at > kLineLength) {
            ownFeed = false;
            // No line starts with closing punctuation ("。）", ", "): a break
            // before it moves back to the space, or the character, before.
            int space = text.lastIndexOf(QLatin1Char(' '), at + kLineLength);
            while (space > at && closesText(text, space + 1))
                space = space - 1 > at ? text.lastIndexOf(QLatin1Char(' '), space - 1) : -1;
            if (space > at) {
                end = space;
                next = space + 1;
            } else {
                end = at + kLineLength;
                int back = end;
                while (back > at + 1 && closesText(text, back))
                    --back;
                if (!closesText(text, back))
                    end = back;
                // Never between the two halves of one character.
                if (text.at(end - 1).isHighSurrogate() && text.at(end).isLowSurrogate())
                    --end;
                next = end;
            }
        }
        if (lines > 0)
            broken += QLatin1Char('\n');
        broken += text.midRef(at, end - at);
        ++lines;
        at = next;
        // After a last line feed of its own the text has an empty last line.
        more = at < text.size() || ownFeed;
    }
    return broken;
}

QMessageBox::StandardButton MyMessageBox::answerFor(int result, QMessageBox::StandardButtons buttons)
{
    switch (result) {
    case 1:
        return buttons.testFlag(QMessageBox::Yes) ? QMessageBox::Yes : QMessageBox::Ok;
    case 2:
        return QMessageBox::No;
    default:
        return buttons.testFlag(QMessageBox::Cancel) ? QMessageBox::Cancel : QMessageBox::No;
    }
}

QPushButton* MyMessageBox::addButton(const QString& objectName, const QString& text)
{
    auto* button = new QPushButton(this);
    button->setObjectName(objectName);
    setButtonStyle(button, objectName);
    button->setText(text);
    button->setMaximumWidth(kButtonWidth);
    m_buttonLayout->addWidget(button);
    return button;
}

QMessageBox::StandardButton MyMessageBox::information(QWidget* parent, const QString& title,
                                                      const QString& text,
                                                      QMessageBox::StandardButtons buttons,
                                                      QMessageBox::StandardButton defaultButton,
                                                      MessageBoxHandle* handle)
{
    if (Seams::messageBox)
        return Seams::messageBox(parent, title, text, buttons, defaultButton);

    auto* box = new MyMessageBox(parent);
    const QString shown = breakText(text);
    box->setStyleSheet(QStringLiteral("border-image:url(:/images/images/content_back.png)"));

    if (buttons & (QMessageBox::Yes | QMessageBox::Ok)) {
        const QString label = buttons.testFlag(QMessageBox::Ok)
            ? QCoreApplication::translate("QObject", "ok")
            : QCoreApplication::translate("QObject", "yes");
        box->m_yesButton = box->addButton(QStringLiteral("_button_yes"), label);
        connect(box->m_yesButton, &QPushButton::clicked, box, &MyMessageBox::ok);
    }
    if (buttons.testFlag(QMessageBox::No)) {
        box->m_noButton = box->addButton(QStringLiteral("_button_no"),
                                         QCoreApplication::translate("QObject", "no"));
        connect(box->m_noButton, &QPushButton::clicked, box, &MyMessageBox::no);
    }
    if (buttons.testFlag(QMessageBox::Cancel)) {
        box->m_cancelButton = box->addButton(QStringLiteral("_button_cancel"),
                                             QCoreApplication::translate("QObject", "cancel"));
        connect(box->m_cancelButton, &QPushButton::clicked, box, &MyMessageBox::cancel);
    }

    box->m_contentLabel->setText(shown);
    box->setWindowTitle(title);

    // The box opens with the keyboard on its default button.  A question
    // that names none answers nothing to Return until the user moves to a
    // button: it opens with the keyboard in its text.
    const bool question = buttons & (QMessageBox::No | QMessageBox::Cancel);
    if (defaultButton == QMessageBox::NoButton && question) {
        DesktopWindows::holdNoDefaultButton(box, box->m_contentLabel);
    } else {
        QPushButton* def = defaultButton == QMessageBox::No ? box->m_noButton : box->m_yesButton;
        DesktopWindows::holdDefaultButton(box, def);
    }
    DesktopWindows::fixSize(box);

    // The parent may go away while the box runs its own event loop.
    QPointer<MyMessageBox> guard(box);
    QPointer<QWidget> asking = parent ? parent->window() : nullptr;
    if (handle)
        handle->m_box = box;
    box->exec();
    const int result = guard ? box->getResult() : 0;
    delete guard.data();
    // The window that asked gets the keyboard back.  As the box goes, a
    // window manager hands it to a window of its own choice: for a dialog
    // that stays open beside the code (find and replace), the code's
    // window, where the next keys went on typing and Escape no longer
    // closed the dialog.  Not while another window is modal.
    QWidget* modal = QApplication::activeModalWidget();
    if (asking && asking->isVisible() && (!modal || modal == asking))
        asking->activateWindow();
    return answerFor(result, buttons);
}

void MessageBoxHandle::withdraw()
{
    if (m_box)
        m_box->close();
}

void MyMessageBox::ok()
{
    m_result = 1;
    close();
}

void MyMessageBox::cancel()
{
    m_result = 3;
    close();
}

void MyMessageBox::no()
{
    m_result = 2;
    close();
}
