// Pictures of the connect dialog: its close button and its buttons, grey
// in their normal, hover and pressed states, and blue as the button Return
// presses (the default, or the one with the focus).
#include "imagekit.h"

using namespace ImageKit;

namespace {

void paintClose(QPainter& p, const QSizeF& size, const QColor& colour, const QColor& ground)
{
    // The size is taken from the width alone, so the shape relies on square images such as the 16
    // x 16 ones below.
    const qreal s = size.width();
    // Qt::transparent has alpha 0, so the normal state draws only the cross, while hover and
    // pressed draw a red disc behind it.
    if (ground.alpha() > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(ground);
        p.drawEllipse(QRectF(0, 0, s, s));
    }
    // At 16 pixels the stroke is 1.92 wide and the cross runs from 4.8 to 11.2 on both axes.
    p.setPen(pen(colour, s * 0.12));
    p.drawLine(QPointF(s * 0.3, s * 0.3), QPointF(s * 0.7, s * 0.7));
    p.drawLine(QPointF(s * 0.7, s * 0.3), QPointF(s * 0.3, s * 0.7));
}

void paintCloseNormal(QPainter& p, const QSizeF& size)
{
    paintClose(p, size, Colour::glyphDim, Qt::transparent);
}

void paintCloseHover(QPainter& p, const QSizeF& size)
{
    paintClose(p, size, Qt::white, Colour::red);
}

void paintClosePressed(QPainter& p, const QSizeF& size)
{
    // darker(130) divides the red's brightness by 1.3, so pressed reads darker than hover.
    paintClose(p, size, Colour::glyph, Colour::red.darker(130));
}

void paintMainHover(QPainter& p, const QSizeF& size)
{
    // The main button's colours all come from the accent palette by lighter and darker factors,
    // whereas the other buttons use fixed greys.
    paintButtonFace(p, size, Colour::accentLight.lighter(112), Colour::accentLight, Colour::accent);
}

void paintMainPressed(QPainter& p, const QSizeF& size)
{
    paintButtonFace(p, size, Colour::accentDark, Colour::accentDark.darker(115), Colour::accentDark.darker(130));
}

// The button Return presses: blue, with a white edge.
void paintMainDefault(QPainter& p, const QSizeF& size)
{
    // The white third colour sets the default face apart from hover, which passes Colour::accent
    // there.
    paintButtonFace(p, size, Colour::accentLight, Colour::accent, Qt::white);
}

void paintOtherNormal(QPainter& p, const QSizeF& size)
{
    paintButtonFace(p, size, QColor(0x4a, 0x4e, 0x56), QColor(0x3e, 0x42, 0x4a), Colour::line);
}

void paintOtherHover(QPainter& p, const QSizeF& size)
{
    paintButtonFace(p, size, QColor(0x55, 0x59, 0x62), QColor(0x47, 0x4b, 0x54), Colour::accentLight);
}

void paintOtherPressed(QPainter& p, const QSizeF& size)
{
    paintButtonFace(p, size, QColor(0x33, 0x36, 0x3c), QColor(0x3a, 0x3d, 0x44), Colour::accent);
}

} // namespace

// The close images are square, which paintClose relies on, whereas the button faces are 32 x 24.
TAVRIN_IMAGE("closeBtn.png", 16, 16, paintCloseNormal)
TAVRIN_IMAGE("closeBtnHover.png", 16, 16, paintCloseHover)
TAVRIN_IMAGE("closeBtnPressed.png", 16, 16, paintClosePressed)
TAVRIN_IMAGE_EXACT("startAllSelBtnHover.png", 32, 24, paintMainHover)
TAVRIN_IMAGE_EXACT("startAllSelBtnPressed.png", 32, 24, paintMainPressed)
TAVRIN_IMAGE_EXACT("newBtn.png", 32, 24, paintOtherNormal)
TAVRIN_IMAGE_EXACT("newBtnHover.png", 32, 24, paintOtherHover)
TAVRIN_IMAGE_EXACT("newBtnPressed.png", 32, 24, paintOtherPressed)
TAVRIN_IMAGE_EXACT("startAllSelBtnDefault.png", 32, 24, paintMainDefault)
