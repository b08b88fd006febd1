/*
 * Builds a fixed-height bar of six image buttons from one table, re-emits each button's click as a
 * signal of its own, and enables or disables the buttons by debug status. The constructor stores
 * each button in m_buttons at its Button enum index and, as its last step, lets connectSlotsByName
 * bind each button's clicked signal to its on_..._clicked slot. OnUpdateDebugStatus turns a status
 * into three flags that setLook applies. A status it does not know leaves the buttons as they are.
 */
#include "device/vorndebugtoolbar.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSpacerItem>

vornDebugToolBar::vornDebugToolBar(QWidget* parent)
    : QFrame(parent)
{
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setMouseTracking(true);
    setFixedHeight(40);
    setObjectName(QStringLiteral("vornDebugToolBar"));
    // The two-pixel border-image slices keep the picture's edges unstretched while its middle
    // stretches to the bar's size.
    setStyleSheet(QStringLiteral("QFrame#vornDebugToolBar{background-color: transparent; border:2px solid transparent; "
                                 "border-image:url(:/images/images/debug_toolbar_bkg.png) 2 stretch;}"));

    auto* layout = new QHBoxLayout(this);
    layout->setObjectName(QStringLiteral("vornhlayout"));
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The loop index is used as the Button value, both for m_buttons[i] and for the
    // DelAllBreakPoints test, so the rows must stay in enum order. Each name must match an
    // on_<name>_clicked slot or its click is never connected.
    const struct
    {
        const char* name;
        const char* image;
        const char* tip;
    } buttons[ButtonCount] = {
        {"btnContinue", "debug_continue", QT_TR_NOOP("Continue")},
        {"btnStop", "debug_stop", QT_TR_NOOP("Stop Debugging")},
        {"btnOver", "debug_over", QT_TR_NOOP("Step Over")},
        {"btnStep", "debug_step", QT_TR_NOOP("Step Into")},
        {"btnOut", "debug_out", QT_TR_NOOP("Step out")},
        {"btnDelAllBreakPoints", "debug_del_all_breakpoints", QT_TR_NOOP("Delete All Breakpoints")},
    };
    for (int i = 0; i < ButtonCount; ++i) {
        auto* b = new QPushButton(this);
        b->setObjectName(QLatin1String(buttons[i].name));
        b->setMinimumSize(50, 32);
        b->setMaximumSize(50, 32);
        b->setMouseTracking(true);
        // QT_TR_NOOP only marks the text for extraction; tr() translates it here, in this class's
        // context.
        b->setToolTip(tr(buttons[i].tip));
        const QString image = QStringLiteral("url(:/images/images/%1.png)").arg(QLatin1String(buttons[i].image));
        // A disabled button shows a faint picture, so it does not look
        // like one that can be pressed.
        const QString disabled =
            QStringLiteral("url(:/images/images/%1_disabled.png)").arg(QLatin1String(buttons[i].image));
        // The hover and pressed states repeat the normal picture, so only the background colour
        // changes under the mouse.
        b->setStyleSheet(QStringLiteral("QPushButton{border:none;background-color:transparent;border-radius:5px;"
                                        "background-image:%1;}"
                                        "QPushButton:hover{background-color:rgb(145, 145, 145);background-image:%1;}"
                                        "QPushButton:pressed{background-color:rgb(0, 141, 255);background-image:%1;}"
                                        "QPushButton:disabled{background-color:transparent;background-image:%2;}")
                             .arg(image, disabled));
        m_buttons[i] = b;
        // The separator is added before the button, so it sits between Step out and Delete All
        // Breakpoints.
        if (i == DelAllBreakPoints) {
            // It deletes the breakpoints of every project without a
            // question: only a click reaches it, never Tab or a focus that
            // Qt hands on.
            b->setFocusPolicy(Qt::ClickFocus);
            auto* split = new QFrame(this);
            split->setObjectName(QStringLiteral("_split_line_first"));
            split->setFixedSize(2, 30);
            split->setStyleSheet(QStringLiteral("background-image:url(:/images/images/debug_halving_line.png)"));
            layout->addWidget(split);
        }
        layout->addWidget(b);
    }
    // The expanding spacer keeps the buttons packed at the left end.
    layout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    // This must come after every button has its object name; a button named later is not connected
    // to its slot.
    QMetaObject::connectSlotsByName(this);

    // The starting look matches statuses 3 and 4: Continue and Delete All Breakpoints enabled,
    // Stop and the step buttons disabled.
    m_buttons[Continue]->setEnabled(true);
    m_buttons[DelAllBreakPoints]->setEnabled(true);
    for (int i : {Stop, Over, Step, Out})
        m_buttons[i]->setEnabled(false);
}

QPushButton* vornDebugToolBar::button(int index) const
{
    // An index outside 0..ButtonCount-1, such as -1 or ButtonCount, gives null instead of reading
    // past the array.
    return (index >= 0 && index < ButtonCount) ? m_buttons[index] : nullptr;
}

void vornDebugToolBar::OnUpdateDebugStatus(int status)
{
    bool continueOn;
    bool stopOn;
    bool stepsOn;
    // For example, status 2 enables every button, while 0 or 1 enables only Stop and Delete All
    // Breakpoints.
    switch (status) {
    case 0:
    case 1:
        continueOn = false;
        stopOn = true;
        stepsOn = false;
        break;
    case 2:
        continueOn = true;
        stopOn = true;
        stepsOn = true;
        break;
    case 3:
    case 4:
        continueOn = true;
        stopOn = false;
        stepsOn = false;
        break;
    default:
        return;
    }
    setLook(continueOn, stopOn, stepsOn);
}

void vornDebugToolBar::setLook(bool continueOn, bool stopOn, bool stepsOn)
{
    m_buttons[Continue]->setEnabled(continueOn);
    m_buttons[Stop]->setEnabled(stopOn);
    for (int i : {Over, Step, Out})
        m_buttons[i]->setEnabled(stepsOn);
    // Delete All Breakpoints stays enabled in every look, whatever the flags.
    m_buttons[DelAllBreakPoints]->setEnabled(true);
}

void vornDebugToolBar::on_btnContinue_clicked()
{
    emit debugContinue();
}

void vornDebugToolBar::on_btnStop_clicked()
{
    emit debugStop();
}

void vornDebugToolBar::on_btnOver_clicked()
{
    emit debugOver();
}

void vornDebugToolBar::on_btnStep_clicked()
{
    emit debugStep();
}

void vornDebugToolBar::on_btnOut_clicked()
{
    emit debugOut();
}

void vornDebugToolBar::on_btnDelAllBreakPoints_clicked()
{
    emit delAllBreakPoints();
}
