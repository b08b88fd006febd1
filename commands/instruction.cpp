/*
 * A frameless tool-tip window that shows a function's name, its optional group and its record's
 * parts as plain text, one item per line, sized to fit them.
 */
#include "commands/instruction.h"

#include <QLabel>
#include <QVBoxLayout>

Instruction::Instruction(QWidget* parent)
    : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("_tip_widget"));
    setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 8, 10, 8);
    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("_tip_text"));
    // Plain text keeps markup in the parts from being rendered, and without word wrap the longest
    // line sets the width.
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(false);
    layout->addWidget(m_text);
    hide();
}

QRect Instruction::setStringList(const QString& name, const QString& group, const QStringList& parts)
{
    QStringList lines;
    lines << name;
    // An empty group adds no blank line, so the parts follow the name directly.
    if (!group.isEmpty())
        lines << group;
    lines << parts;
    m_text->setText(lines.join(QLatin1Char('\n')));
    // A caller may have fixed the size to the previous fit.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    adjustSize();
    return geometry();
}
