// Pictures of the editor: the breakpoint and bookmark markers of the symbol
// margin and the close icon of the bookmark list's line rows (normal and
// under the mouse).
#include <QRadialGradient>

#include "imagekit.h"

using namespace ImageKit;

namespace {

void paintBreakpoint(QPainter& p, const QSizeF& s)
{
    const QRectF dot(s.width() * 0.12, s.height() * 0.12, s.width() * 0.76, s.height() * 0.76);
    QRadialGradient fill(dot.center() - QPointF(dot.width() * 0.15, dot.height() * 0.15), dot.width() * 0.6);
    fill.setColorAt(0.0, QColor(0xff, 0x8a, 0x80));
    fill.setColorAt(1.0, QColor(0xc6, 0x28, 0x28));
    p.setPen(QPen(QColor(0x8e, 0x1b, 0x1b), s.width() * 0.06));
    p.setBrush(fill);
    p.drawEllipse(dot);
}

// A ribbon with a notch at its foot, narrow enough to stand beside the
// breakpoint's dot.
void paintBookmark(QPainter& p, const QSizeF& s)
{
    const qreal w = s.width();
    const qreal h = s.height();
    QPainterPath ribbon;
    ribbon.moveTo(w * 0.1, h * 0.08);
    ribbon.lineTo(w * 0.9, h * 0.08);
    ribbon.lineTo(w * 0.9, h * 0.92);
    ribbon.lineTo(w * 0.5, h * 0.7);
    ribbon.lineTo(w * 0.1, h * 0.92);
    ribbon.closeSubpath();
    p.setPen(QPen(Colour::accentDark, w * 0.1));
    p.setBrush(Colour::accentLight);
    p.drawPath(ribbon);
}

void paintCross(QPainter& p, const QSizeF& s, const QColor& colour, bool ground)
{
    if (ground) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xe5, 0x53, 0x4b));
        p.drawEllipse(QRectF(0, 0, s.width(), s.height()));
    }
    p.setPen(pen(colour, s.width() * 0.14));
    p.drawLine(QPointF(s.width() * 0.3, s.height() * 0.3), QPointF(s.width() * 0.7, s.height() * 0.7));
    p.drawLine(QPointF(s.width() * 0.7, s.height() * 0.3), QPointF(s.width() * 0.3, s.height() * 0.7));
}

void paintFileClose(QPainter& p, const QSizeF& s)
{
    paintCross(p, s, Colour::glyphDim, false);
}

void paintFileCloseSelect(QPainter& p, const QSizeF& s)
{
    paintCross(p, s, Qt::white, true);
}

} // namespace

TAVRIN_IMAGE("debug_breakpoint.png", 16, 16, paintBreakpoint)
TAVRIN_IMAGE("bookmark_marker.png", 10, 16, paintBookmark)
TAVRIN_IMAGE("file_close_icon.png", 12, 12, paintFileClose)
TAVRIN_IMAGE("file_close_select_icon.png", 12, 12, paintFileCloseSelect)
