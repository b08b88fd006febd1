/*
 * Paints a dock panel's title bar as a flat fill with its title once setColor has given it
 * colours. Before that it paints nothing and states no preferred size. setColor stores the colours
 * and height, then makes the layout ask for the size hints again and repaints.
 */
#include "common/docktitlebar.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

DockTitleBar::DockTitleBar(const QString& title, QWidget* parent)
    : QWidget(parent)
    , m_title(title)
{
    setMouseTracking(true);
}

void DockTitleBar::setColor(const QColor& background, int height, const QColor& textColour)
{
    m_background = background;
    m_height = height;
    m_textColour = textColour;
    m_coloured = true;
    updateGeometry();
    update();
}

QSize DockTitleBar::minimumSizeHint() const
{
    // Uncoloured, the bar returns an invalid size, so the layout falls back on its own sizing.
    if (!m_coloured)
        return QSize(-1, -1);
    QFont font;
    font.setPointSize(qMax(1, m_height - 5));
    const QRect bounds = QFontMetrics(font).boundingRect(m_title);
    return QSize(qRound(bounds.width() * 0.5), qRound(bounds.height() * 0.5));
}

QSize DockTitleBar::sizeHint() const
{
    return minimumSizeHint();
}

void DockTitleBar::mouseReleaseEvent(QMouseEvent*)
{
}

void DockTitleBar::mouseMoveEvent(QMouseEvent* event)
{
    event->ignore();
}

void DockTitleBar::paintEvent(QPaintEvent*)
{
    if (!m_coloured)
        return;
    QPainter painter(this);
    painter.fillRect(rect(), m_background);
    QFont font = painter.font();
    font.setPointSize(10);
    painter.setFont(font);
    painter.setPen(m_textColour);
    painter.drawText(QRect(16, 0, width() - 16, m_height - 11), Qt::AlignLeft | Qt::AlignVCenter, m_title);
}
