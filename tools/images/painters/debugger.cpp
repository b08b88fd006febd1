// Pictures of the debug tool bar: its six buttons (50 x 32, the symbol in
// the middle, since each is the button's whole background), the bar's
// ground and the separator line.
#include "imagekit.h"

using namespace ImageKit;

namespace {

// Side of the square box every debugger glyph is drawn in; glyph coordinates are fractions of it.
constexpr qreal kGlyph = 18.0;

// Paints in an 18 x 18 box centred on the button.
void inGlyphBox(QPainter& p, const QSizeF& s, const std::function<void(QPainter&, qreal)>& draw)
{
    p.save();
    // Centres the glyph box: on a 50 x 32 button the offset is ((50 - 18) / 2, (32 - 18) / 2) =
    // (16, 7), so the glyph covers x 16 to 34 and y 7 to 25.
    p.translate((s.width() - kGlyph) / 2, (s.height() - kGlyph) / 2);
    draw(p, kGlyph);
    // Undoes only what happened after save(), so an opacity set before the call, as in
    // paintDisabled, still holds for the whole glyph.
    p.restore();
}

// A bent arrow from (x0, y0) over the top to (x1, y1), with its head.
void arcArrow(QPainter& p, qreal w, const QColor& colour)
{
    // With w = 18 the curve starts at (2.16, 11.16), rises towards control points at y 2.16 and
    // ends at (15.84, 9.9); the head's tip sits at (17.46, 7.56).
    QPainterPath arc;
    arc.moveTo(w * 0.12, w * 0.62);
    arc.cubicTo(w * 0.15, w * 0.12, w * 0.85, w * 0.12, w * 0.88, w * 0.55);
    p.setPen(pen(colour, 1.8));
    p.setBrush(Qt::NoBrush);
    p.drawPath(arc);
    QPainterPath head;
    head.moveTo(w * 0.97, w * 0.42);
    head.lineTo(w * 0.88, w * 0.66);
    head.lineTo(w * 0.70, w * 0.48);
    head.closeSubpath();
    // The head is filled without an outline, which leaves the painter with no pen and a coloured
    // brush; any drawing after this call must set its own pen and brush.
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPath(head);
}

// Filled circle of radius 0.11 w (1.98 at 18), always in the glyph colour, whatever the colour of
// the arrow above it.
void dot(QPainter& p, qreal w, const QPointF& centre)
{
    p.setPen(Qt::NoPen);
    p.setBrush(Colour::glyph);
    p.drawEllipse(centre, w * 0.11, w * 0.11);
}

// A vertical arrow: down when down is true.
void verticalArrow(QPainter& p, qreal w, qreal x, qreal from, qreal to, const QColor& colour)
{
    p.setPen(pen(colour, 1.8));
    p.drawLine(QPointF(x, from), QPointF(x, to));
    // The direction comes from the ends: to > from gives d = -1 (pointing down), so the tip lies
    // 0.08 w past the end and the base 0.14 w before it. For paintStep at w = 18 the tip is at
    // 11.52 and the base at 7.56; for paintOut, d = 1, tip 0.36, base 4.32.
    const qreal d = to > from ? -1 : 1;
    QPainterPath head;
    head.moveTo(x, to + d * -w * 0.08);
    head.lineTo(x - w * 0.17, to + d * w * 0.14);
    head.lineTo(x + w * 0.17, to + d * w * 0.14);
    head.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPath(head);
}

void paintContinue(QPainter& p, const QSizeF& s)
{
    inGlyphBox(p, s, [](QPainter& q, qreal w) {
        q.setPen(Qt::NoPen);
        q.setBrush(Colour::glyph);
        // The bar spans x 2.88 to 5.4 and the triangle starts at 7.56 (w = 18), leaving a gap
        // between them.
        q.drawRect(QRectF(w * 0.16, w * 0.18, w * 0.14, w * 0.64));
        QPainterPath play;
        play.moveTo(w * 0.42, w * 0.16);
        play.lineTo(w * 0.88, w * 0.5);
        play.lineTo(w * 0.42, w * 0.84);
        play.closeSubpath();
        q.setBrush(Colour::green);
        q.drawPath(play);
    });
}

void paintStop(QPainter& p, const QSizeF& s)
{
    inGlyphBox(p, s, [](QPainter& q, qreal w) {
        q.setPen(Qt::NoPen);
        q.setBrush(Colour::red);
        // A 10.8 square with 1.08 corner radius at w = 18.
        q.drawRoundedRect(QRectF(w * 0.2, w * 0.2, w * 0.6, w * 0.6), w * 0.06, w * 0.06);
    });
}

void paintOver(QPainter& p, const QSizeF& s)
{
    inGlyphBox(p, s, [](QPainter& q, qreal w) {
        arcArrow(q, w, Colour::accentLight);
        dot(q, w, QPointF(w * 0.5, w * 0.82));
    });
}

void paintStep(QPainter& p, const QSizeF& s)
{
    inGlyphBox(p, s, [](QPainter& q, qreal w) {
        verticalArrow(q, w, w * 0.5, w * 0.06, w * 0.56, Colour::accentLight);
        dot(q, w, QPointF(w * 0.5, w * 0.84));
    });
}

void paintOut(QPainter& p, const QSizeF& s)
{
    inGlyphBox(p, s, [](QPainter& q, qreal w) {
        // Starts at 0.62 w, just above the dot at 0.84 w, and points up; paintStep's arrow instead
        // ends at 0.56 w and points down onto it.
        verticalArrow(q, w, w * 0.5, w * 0.62, w * 0.1, Colour::accentLight);
        dot(q, w, QPointF(w * 0.5, w * 0.84));
    });
}

void paintDeleteAllBreakpoints(QPainter& p, const QSizeF& s)
{
    inGlyphBox(p, s, [](QPainter& q, qreal w) {
        q.setPen(Qt::NoPen);
        q.setBrush(Colour::red);
        // Two overlapping red circles of radius 0.22 w, with the cross drawn last so it lies on
        // top in the upper right, from 0.62 w to 0.94 w.
        q.drawEllipse(QPointF(w * 0.36, w * 0.4), w * 0.22, w * 0.22);
        q.drawEllipse(QPointF(w * 0.56, w * 0.58), w * 0.22, w * 0.22);
        q.setPen(pen(Colour::glyph, 1.8));
        q.drawLine(QPointF(w * 0.62, w * 0.08), QPointF(w * 0.94, w * 0.40));
        q.drawLine(QPointF(w * 0.94, w * 0.08), QPointF(w * 0.62, w * 0.40));
    });
}

// A button's picture as it shows while the button is disabled: faint.
template <void (*Paint)(QPainter&, const QSizeF&)>
void paintDisabled(QPainter& p, const QSizeF& s)
{
    // The opacity is set before Paint runs, so it scales every fill and stroke of the glyph; the
    // template lets each disabled image reuse its normal painter unchanged.
    p.setOpacity(0.3);
    Paint(p, s);
}

void paintBarGround(QPainter& p, const QSizeF& s)
{
    p.fillRect(QRectF(QPointF(0, 0), s), Colour::groundDark);
    // Two-pixel light bands over the dark fill: on 40 x 40 they cover rows 0 to 1 and 38 to 39.
    p.fillRect(QRectF(0, 0, s.width(), 2), Colour::groundLight);
    p.fillRect(QRectF(0, s.height() - 2, s.width(), 2), Colour::groundLight);
}

void paintHalvingLine(QPainter& p, const QSizeF& s)
{
    // A one-pixel line at x 0 beside a dark one at x 1, inset 4 at top and bottom: on 2 x 30 both
    // run from y 4 to 26.
    p.fillRect(QRectF(0, 4, 1, s.height() - 8), Colour::line);
    p.fillRect(QRectF(1, 4, 1, s.height() - 8), Colour::groundDark);
}

} // namespace

// The disabled entries reuse the same painters through paintDisabled, so a change to a glyph
// reaches both its images.
TAVRIN_IMAGE("debug_continue.png", 50, 32, paintContinue)
TAVRIN_IMAGE("debug_stop.png", 50, 32, paintStop)
TAVRIN_IMAGE("debug_over.png", 50, 32, paintOver)
TAVRIN_IMAGE("debug_step.png", 50, 32, paintStep)
TAVRIN_IMAGE("debug_out.png", 50, 32, paintOut)
TAVRIN_IMAGE("debug_del_all_breakpoints.png", 50, 32, paintDeleteAllBreakpoints)
TAVRIN_IMAGE("debug_continue_disabled.png", 50, 32, paintDisabled<paintContinue>)
TAVRIN_IMAGE("debug_stop_disabled.png", 50, 32, paintDisabled<paintStop>)
TAVRIN_IMAGE("debug_over_disabled.png", 50, 32, paintDisabled<paintOver>)
TAVRIN_IMAGE("debug_step_disabled.png", 50, 32, paintDisabled<paintStep>)
TAVRIN_IMAGE("debug_out_disabled.png", 50, 32, paintDisabled<paintOut>)
TAVRIN_IMAGE("debug_del_all_breakpoints_disabled.png", 50, 32, paintDisabled<paintDeleteAllBreakpoints>)
TAVRIN_IMAGE_EXACT("debug_toolbar_bkg.png", 40, 40, paintBarGround)
TAVRIN_IMAGE_EXACT("debug_halving_line.png", 2, 30, paintHalvingLine)
