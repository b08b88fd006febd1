#include "device/vorndebugtoolbar.h"

#include <QHBoxLayout>
#include <QPushButton>

vornDebugToolBar::vornDebugToolBar(QWidget* parent)
    : QWidget(parent)
{
    setMouseTracking(true);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 0, 4, 0);
    layout->setSpacing(2);
    const char* texts[6] = {QT_TR_NOOP("continue"), QT_TR_NOOP("stop"), QT_TR_NOOP("step over"),
                            QT_TR_NOOP("step into"), QT_TR_NOOP("step out"), QT_TR_NOOP("delete all breakpoints")};
    for (int i = 0; i < 6; ++i) {
        m_buttons[i] = new QPushButton(tr(texts[i]), this);
        m_buttons[i]->setFlat(true);
        m_buttons[i]->setStyleSheet(QStringLiteral("color:#a1a2a3;"));
        layout->addWidget(m_buttons[i]);
    }
    layout->addStretch(1);
    connect(m_buttons[0], &QPushButton::clicked, this, &vornDebugToolBar::debugContinue);
    connect(m_buttons[1], &QPushButton::clicked, this, &vornDebugToolBar::debugStop);
    connect(m_buttons[2], &QPushButton::clicked, this, &vornDebugToolBar::debugOver);
    connect(m_buttons[3], &QPushButton::clicked, this, &vornDebugToolBar::debugStep);
    connect(m_buttons[4], &QPushButton::clicked, this, &vornDebugToolBar::debugOut);
    connect(m_buttons[5], &QPushButton::clicked, this, &vornDebugToolBar::delAllBreakPoints);
    OnUpdateDebugStatus(3);
}

QPushButton* vornDebugToolBar::button(int index) const
{
    return (index >= 0 && index < 6) ? m_buttons[index] : nullptr;
}

void vornDebugToolBar::OnUpdateDebugStatus(int status)
{
    const bool suspended = status == 2;
    const bool ended = status >= 3;
    m_buttons[0]->setEnabled(suspended || ended);
    m_buttons[1]->setEnabled(!ended);
    for (int i = 2; i < 5; ++i)
        m_buttons[i]->setEnabled(suspended);
    m_buttons[5]->setEnabled(true);
}
