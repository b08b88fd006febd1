// Pictures of the shared widgets: the program icon, the message-box ground,
// the button states (the default one among them) and the light input field.
#include <QLinearGradient>
#include <QRadialGradient>

#include "imagekit.h"

using namespace ImageKit;

namespace {

// The program icon: a blue rounded tile with white code braces around an
// amber run triangle.
void paintAppIcon(QPainter& p, const QSizeF& size)
{
    const qreal s = size.width();
    const QRectF tile(s * 0.04, s * 0.04, s * 0.92, s * 0.92);
    QLinearGradient fill(tile.topLeft(), tile.bottomRight());
    fill.setColorAt(0.0, QColor(0x2a, 0xac, 0xff));
    fill.setColorAt(1.0, QColor(0x00, 0x52, 0xb8));
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(tile, s * 0.2, s * 0.2);

    // Soft light from the top.
    QLinearGradient gloss(tile.topLeft(), QPointF(tile.left(), tile.center().y()));
    gloss.setColorAt(0.0, QColor(255, 255, 255, 70));
    gloss.setColorAt(1.0, QColor(255, 255, 255, 0));
    p.setBrush(gloss);
    p.drawRoundedRect(tile, s * 0.2, s * 0.2);

    // Braces.
    const qreal w = s * 0.075;
    p.setBrush(Qt::NoBrush);
    p.setPen(pen(Qt::white, w));
    auto brace = [&](qreal x, qreal dir) {
        QPainterPath path;
        const qreal top = s * 0.27, mid = s * 0.5, bottom = s * 0.73, bend = s * 0.07 * dir;
        path.moveTo(x + bend * 1.6, top);
        path.cubicTo(x, top, x, top, x, top + s * 0.08);
        path.lineTo(x, mid - s * 0.06);
        path.cubicTo(x, mid, x - bend, mid, x - bend, mid);
        path.cubicTo(x - bend, mid, x, mid, x, mid + s * 0.06);
        path.lineTo(x, bottom - s * 0.08);
        path.cubicTo(x, bottom, x, bottom, x + bend * 1.6, bottom);
        p.drawPath(path);
    };
    brace(s * 0.27, 1.0);
    brace(s * 0.73, -1.0);

    // Run triangle.
    QPainterPath play;
    play.moveTo(s * 0.43, s * 0.37);
    play.lineTo(s * 0.61, s * 0.5);
    play.lineTo(s * 0.43, s * 0.63);
    play.closeSubpath();
    p.setPen(pen(QColor(0xff, 0xc4, 0x3d), s * 0.03));
    p.setBrush(QColor(0xff, 0xc4, 0x3d));
    p.drawPath(play);
}

// Dark ground of message boxes and the editor area; it is stretched over
// whole widgets, so it stays one even tone.
void paintContentBack(QPainter& p, const QSizeF& size)
{
    p.fillRect(QRectF(QPointF(0, 0), size), Colour::ground);
}

void paintButtonBack(QPainter& p, const QSizeF& size)
{
    paintButtonFace(p, size, QColor(0x48, 0x4a, 0x4f), QColor(0x3a, 0x3c, 0x40), Colour::line, 28);
}

void paintButtonHover(QPainter& p, const QSizeF& size)
{
    paintButtonFace(p, size, QColor(0x4e, 0x51, 0x57), QColor(0x41, 0x44, 0x49), Colour::accentLight, 36);
}

// The default button: the plain face with the selection blue's edge.
void paintButtonDefault(QPainter& p, const QSizeF& size)
{
    paintButtonFace(p, size, QColor(0x48, 0x4a, 0x4f), QColor(0x3a, 0x3c, 0x40), Colour::accent, 28);
}

void paintButtonClick(QPainter& p, const QSizeF& size)
{
    paintButtonFace(p, size, QColor(0x2c, 0x2e, 0x31), QColor(0x35, 0x37, 0x3b), Colour::accent, 0);
}

// Light input field for line edits and combo boxes with black text.
void paintSearchBack(QPainter& p, const QSizeF& size)
{
    const QRectF r(0.5, 0.5, size.width() - 1, size.height() - 1);
    p.setPen(QPen(QColor(0x8e, 0x91, 0x97), 1));
    p.setBrush(QColor(0xec, 0xed, 0xef));
    p.drawRect(r);
    p.setPen(QPen(QColor(0, 0, 0, 28), 1));
    p.drawLine(QPointF(1, 1.5), QPointF(size.width() - 1, 1.5));
}

// The tick of a ticked check box (the box itself is drawn by the style
// sheet: a dark square with a light edge, blue when ticked).
void paintCheckMark(QPainter& p, const QSizeF& size)
{
    const qreal s = size.width();
    QPainterPath tick;
    tick.moveTo(s * 0.2, s * 0.52);
    tick.lineTo(s * 0.42, s * 0.74);
    tick.lineTo(s * 0.8, s * 0.28);
    p.setPen(pen(Qt::white, s * 0.14));
    p.setBrush(Qt::NoBrush);
    p.drawPath(tick);
}

// The small arrows of a spin box's step buttons on the dark look.
void paintArrow(QPainter& p, const QSizeF& size, bool up)
{
    QPainterPath arrow;
    const qreal w = size.width(), h = size.height();
    arrow.moveTo(w * 0.1, up ? h * 0.85 : h * 0.15);
    arrow.lineTo(w * 0.5, up ? h * 0.15 : h * 0.85);
    arrow.lineTo(w * 0.9, up ? h * 0.85 : h * 0.15);
    arrow.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(Colour::glyph);
    p.drawPath(arrow);
}

void paintArrowUp(QPainter& p, const QSizeF& size) { paintArrow(p, size, true); }
void paintArrowDown(QPainter& p, const QSizeF& size) { paintArrow(p, size, false); }

} // namespace

TAVRIN_IMAGE("myapp.ico", 128, 128, paintAppIcon)
TAVRIN_IMAGE("myapp.png", 256, 256, paintAppIcon)
TAVRIN_IMAGE_EXACT("content_back.png", 32, 32, paintContentBack)
TAVRIN_IMAGE_EXACT("button_back_icon.png", 32, 24, paintButtonBack)
TAVRIN_IMAGE_EXACT("button_default_icon.png", 32, 24, paintButtonDefault)
TAVRIN_IMAGE_EXACT("button_hover_icon.png", 32, 24, paintButtonHover)
TAVRIN_IMAGE_EXACT("button_click_icon.png", 32, 24, paintButtonClick)
TAVRIN_IMAGE_EXACT("search_back.png", 240, 28, paintSearchBack)
TAVRIN_IMAGE("check_mark.png", 14, 14, paintCheckMark)
TAVRIN_IMAGE("arrow_up.png", 8, 5, paintArrowUp)
TAVRIN_IMAGE("arrow_down.png", 8, 5, paintArrowDown)
