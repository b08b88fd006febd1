// Pictures of the colour tool: the pin that marks a found point, the clear
// button of the point rows, the marks of the result list and the
// thresholding zoom-out button.
#include "imagekit.h"

using namespace ImageKit;

namespace {

// A red map pin whose tip is the bottom centre of the picture.
void paintPin(QPainter& p, const QSizeF& size)
{
    const qreal w = size.width();
    const qreal h = size.height();
    const qreal r = w * 0.4;
    const QPointF head(w / 2, r + w * 0.08);
    QPainterPath body;
    body.moveTo(w / 2, h);
    body.lineTo(head.x() - r * 0.72, head.y() + r * 0.7);
    body.arcTo(QRectF(head.x() - r, head.y() - r, 2 * r, 2 * r), 225, -270);
    body.closeSubpath();
    p.setPen(pen(QColor(0x9a, 0x1c, 0x16), w * 0.06));
    p.setBrush(Colour::red);
    p.drawPath(body);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(head, r * 0.38, r * 0.38);
}

// A light cross in a ring: clears a row.
void paintClear(QPainter& p, const QSizeF& size)
{
    const qreal s = size.width();
    p.setPen(pen(Colour::glyphDim, s * 0.08));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(s * 0.1, s * 0.1, s * 0.8, s * 0.8));
    p.setPen(pen(Colour::glyph, s * 0.1));
    p.drawLine(QPointF(s * 0.34, s * 0.34), QPointF(s * 0.66, s * 0.66));
    p.drawLine(QPointF(s * 0.66, s * 0.34), QPointF(s * 0.34, s * 0.66));
}

// The result that matches the first picked point: a filled blue target.
void paintSelMark(QPainter& p, const QSizeF& size)
{
    const qreal s = size.width();
    p.setPen(pen(Colour::accent, s * 0.1));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(s * 0.12, s * 0.12, s * 0.76, s * 0.76));
    p.setPen(Qt::NoPen);
    p.setBrush(Colour::accent);
    p.drawEllipse(QPointF(s / 2, s / 2), s * 0.18, s * 0.18);
}

// Any other result: an empty grey ring.
void paintNoSelMark(QPainter& p, const QSizeF& size)
{
    const qreal s = size.width();
    p.setPen(pen(Colour::glyphDim, s * 0.1));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(s * 0.12, s * 0.12, s * 0.76, s * 0.76));
}

// A minus on a round button.
void paintZoomOut(QPainter& p, const QSizeF& size)
{
    const qreal s = size.width();
    p.setPen(Qt::NoPen);
    p.setBrush(Colour::groundLight);
    p.drawEllipse(QRectF(0, 0, s, s));
    p.setPen(pen(Colour::glyph, s * 0.12));
    p.drawLine(QPointF(s * 0.28, s / 2), QPointF(s * 0.72, s / 2));
}

} // namespace

TAVRIN_IMAGE("pin.png", 24, 32, paintPin)
TAVRIN_IMAGE("clear_set.png", 16, 16, paintClear)
TAVRIN_IMAGE("sel_mark_icon.png", 16, 16, paintSelMark)
TAVRIN_IMAGE("no_sel_mark_icon.png", 16, 16, paintNoSelMark)
TAVRIN_IMAGE("zoomout.png", 20, 20, paintZoomOut)
