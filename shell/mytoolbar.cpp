#include "shell/mytoolbar.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMovie>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QSpacerItem>
#include <QVariant>

#include "common/mymessagebox.h"

namespace {

// A bar button is never narrower than its text: a longer text ("Stop
// Debugging" for "Debug") or a long device name beside the bar takes room
// from the device's name, never a cut from the button's words.
class BarButton : public QPushButton
{
public:
    using QPushButton::QPushButton;
    QSize sizeHint() const override { return QPushButton::sizeHint().expandedTo(QSize(100, 40)); }
};

// The connected device's name, as the phone gives it: it takes the room the
// buttons leave and is cut with "…" where it does not fit (the whole name
// in its tool tip).
class DeviceLabel : public QLabel
{
public:
    using QLabel::QLabel;
    QSize minimumSizeHint() const override
    {
        return QSize(fontMetrics().horizontalAdvance(QStringLiteral("\u2026")) + 2 * margin(),
                     QLabel::minimumSizeHint().height());
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QRect room = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
        painter.setPen(palette().color(foregroundRole()));
        painter.drawText(room, int(alignment()) | Qt::TextSingleLine,
                         fontMetrics().elidedText(text(), Qt::ElideRight, room.width()));
    }
};

} // namespace

MyToolBar::MyToolBar(QWidget* parent)
    : QFrame(parent)
{
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setMouseTracking(true);
    setMaximumHeight(40);
    setStyleSheet(QStringLiteral("background-color:qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1,"
                                 "\t\t\t\t\t\tstop: 0 #3a3a3a,stop: 1.0 #303030);"));
    m_showLinkMessage = false;

    m_layout = new QHBoxLayout(this);
    m_layout->setObjectName(QStringLiteral("_grid_layout"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);

    const char* lineNames[7] = {"_split_line_first", "_split_line_second", "_split_line_third",
                                "_split_line_fourth", "_split_line_fifth", "_split_line_six",
                                "_split_line_seven"};
    for (int i = 0; i < 7; ++i) {
        m_lines[i] = new QFrame(this);
        m_lines[i]->setObjectName(QLatin1String(lineNames[i]));
        m_lines[i]->setFrameShape(QFrame::VLine);
        m_lines[i]->setFrameShadow(QFrame::Plain);
        m_lines[i]->setLineWidth(1);
        m_lines[i]->setMaximumWidth(1);
        m_lines[i]->setMouseTracking(true);
        m_lines[i]->setStyleSheet(i == 0 ? QStringLiteral("color:#4b4c4e;") : QStringLiteral("color:black;"));
    }

    m_buttonCatchScreen = makeButton("_button_catch_screen", QT_TRANSLATE_NOOP("QObject", "catch screen"), QT_TRANSLATE_NOOP("QObject", "catch screen(F6)"),
                                     ":/images/images/catch_screen_icon.png");
    m_buttonRun = makeButton("_button_run", QT_TRANSLATE_NOOP("QObject", "run"), QT_TRANSLATE_NOOP("QObject", "run(F5)"), ":/images/images/run_icon.png");
    m_buttonDebug = makeButton("_button_debug", QT_TRANSLATE_NOOP("QObject", "debug"), QT_TRANSLATE_NOOP("QObject", "debug"), ":/images/images/dbug_icon.png");
    m_buttonCheck = makeButton("_button_check", QT_TRANSLATE_NOOP("QObject", "check"), QT_TRANSLATE_NOOP("QObject", "code check(F7)"), ":/images/images/yfjc_icon.png");
    m_buttonSortCode = makeButton("_button_sort_code", QT_TRANSLATE_NOOP("QObject", "code sort"), QT_TRANSLATE_NOOP("QObject", "code check(F8)"), ":/images/images/dmpb_icon.png");
    m_buttonPreviewUi = makeButton("_button_preview_ui", QT_TRANSLATE_NOOP("QObject", "preview ui"), QT_TRANSLATE_NOOP("QObject", "preview ui(F4)"), ":/images/images/uiyl_icon.png");

    m_buttonAddDevice = new QPushButton(QObject::tr("add device ip"), this);
    m_buttonAddDevice->setObjectName(QStringLiteral("_button_add_device"));
    m_buttonAddDevice->setFlat(true);
    m_buttonAddDevice->setAutoDefault(false);
    m_buttonAddDevice->setMouseTracking(true);
    m_buttonAddDevice->setStyleSheet(QStringLiteral("color:#8f9193;font:12px;text-decoration:underline;"));
    m_buttonAddDevice->setProperty("ISCONNECT", false);

    m_labelDevice = new DeviceLabel(this);
    m_labelDevice->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_labelDevice->setTextFormat(Qt::PlainText);
    m_labelDevice->hide();

    m_layout->addWidget(m_lines[0]);
    m_layout->addWidget(m_buttonRun);
    m_layout->addWidget(m_lines[1]);
    m_layout->addWidget(m_buttonDebug);
    m_layout->addWidget(m_lines[2]);
    m_layout->addWidget(m_buttonCatchScreen);
    m_layout->addWidget(m_lines[3]);
    m_layout->addWidget(m_buttonCheck);
    m_layout->addWidget(m_lines[4]);
    m_layout->addWidget(m_buttonSortCode);
    m_layout->addWidget(m_lines[5]);
    m_layout->addWidget(m_buttonPreviewUi);
    m_layout->addWidget(m_lines[6]);
    m_spacer = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    m_layout->addItem(m_spacer);
    m_layout->addWidget(m_labelDevice);
    m_layout->addWidget(m_buttonAddDevice);
    // Tab goes along the bar from left to right, not in the order the
    // buttons were made.
    const QList<QWidget*> shown = {m_buttonRun,      m_buttonDebug,     m_buttonCatchScreen, m_buttonCheck,
                                   m_buttonSortCode, m_buttonPreviewUi, m_buttonAddDevice};
    for (int i = 1; i < shown.size(); ++i)
        setTabOrder(shown.at(i - 1), shown.at(i));

    m_waitLabel = new QLabel(this);
    m_waitLabel->setStyleSheet(QStringLiteral("background-color:transparent"));
    m_waitLabel->resize(16, 16);
    m_waitMovie = new QMovie(QStringLiteral(":/images/wait_run_code.gif"), QByteArray(), m_waitLabel);
    m_waitMovie->setScaledSize(QSize(16, 16));
    m_waitLabel->setMovie(m_waitMovie);
    m_waitLabel->hide();
}

QPushButton* MyToolBar::makeButton(const char* objectName, const char* text, const char* tip, const char* icon)
{
    auto* button = new BarButton(this);
    button->setObjectName(QLatin1String(objectName));
    button->setFlat(true);
    button->setAutoDefault(false);
    button->setMouseTracking(true);
    button->setStyleSheet(QStringLiteral("color:#e3e3e3;font:14px;"));
    button->setIcon(QIcon(QLatin1String(icon)));
    button->setText(QObject::tr(text));
    button->setToolTip(QObject::tr(tip));
    return button;
}

QList<QPushButton*> MyToolBar::allButtons() const
{
    return {m_buttonCatchScreen, m_buttonRun, m_buttonDebug, m_buttonCheck, m_buttonSortCode,
            m_buttonPreviewUi, m_buttonAddDevice};
}

void MyToolBar::isConnected(bool is_connect)
{
    // The mark changes before a box shows: the box runs its own event loop,
    // in which further reports of the same link arrive and must find the
    // state they leave behind (one box per loss).
    const bool show = m_showLinkMessage;
    m_showLinkMessage = is_connect;
    if (is_connect) {
        m_buttonAddDevice->setText(QObject::tr("disconnect device!"));
        m_buttonAddDevice->setProperty("ISCONNECT", true);
        if (show)
            showLinkBox(QObject::tr("connect success"));
        return;
    }
    // The run and preview buttons are the window's run controls' to show.
    m_buttonAddDevice->setText(QObject::tr("add device!"));
    m_buttonAddDevice->setProperty("ISCONNECT", false);
    m_labelDevice->clear();
    if (!show)
        return;
    // A box that says the link came up, open or still to come, no longer
    // holds: it gives way to the loss, which is said once.
    const QString success = QObject::tr("connect success");
    const QString failed = QObject::tr("connect failed");
    m_linkBoxQueue.removeAll(success);
    if (m_linkBoxOpen && m_linkBoxText == success && m_linkBox.isOpen())
        m_linkBox.withdraw();
    else if (m_linkBoxOpen && m_linkBoxText == failed && m_linkBoxQueue.isEmpty())
        return;  // the loss the user sees is said already
    showLinkBox(failed);
}

void MyToolBar::showLinkBox(const QString& text)
{
    // One box at a time, in the order of the events: a loss reported while
    // the box of the connect is open is said once that box is answered,
    // never stacked over it (which left the stale box standing).
    if (m_linkBoxOpen) {
        if (m_linkBoxQueue.isEmpty() || m_linkBoxQueue.last() != text)
            m_linkBoxQueue.append(text);
        return;
    }
    m_linkBoxOpen = true;
    const QPointer<MyToolBar> self(this);
    for (QString next = text;;) {
        m_linkBoxText = next;
        MyMessageBox::information(parentWidget(), QObject::tr("tip"), next, QMessageBox::Ok, QMessageBox::NoButton,
                                  &m_linkBox);
        if (!self)
            return;  // the window went while the box was open
        if (m_linkBoxQueue.isEmpty())
            break;
        next = m_linkBoxQueue.takeFirst();
    }
    m_linkBoxOpen = false;
    m_linkBoxText.clear();
}

void MyToolBar::showWaitAt(int x)
{
    m_waitMovie->start();
    m_waitLabel->move(x, 12);
    m_waitLabel->show();
    m_waitLabel->raise();
}

void MyToolBar::SetWaitForRunScript()
{
    showWaitAt(26);
}

void MyToolBar::SetWaitForDebug()
{
    showWaitAt(m_buttonDebug->x() + 25);
}

void MyToolBar::SetWaitForPreviewUi()
{
    showWaitAt(m_buttonPreviewUi->x() + 10);
}

void MyToolBar::HideWaitMovie()
{
    m_waitMovie->stop();
    m_waitLabel->hide();
}
