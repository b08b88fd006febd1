// Pictures of the top-level window: the window buttons of the title bar, the
// tool-bar command icons, the project header's back arrow and the grounds of
// the project views and the variable view's scroll bars.
#include <QLinearGradient>

#include "imagekit.h"

using namespace ImageKit;

namespace {

// ---- window buttons (20 x 20) ----------------------------------------------

void paintMinIcon(QPainter& p, const QSizeF& s)
{
    // Drawn on the title bar's colour: the picture is a JPEG without alpha.
    p.fillRect(QRectF(QPointF(0, 0), s), QColor(0x39, 0x39, 0x39));
    // At 20 x 20 the bar runs from x 5 to 15 at y 12.4, below the middle.
    p.setPen(pen(Colour::glyph, 1.6));
    p.drawLine(QPointF(s.width() * 0.25, s.height() * 0.62), QPointF(s.width() * 0.75, s.height() * 0.62));
}

void paintMaxIcon(QPainter& p, const QSizeF& s)
{
    p.setPen(pen(Colour::glyph, 1.5));
    p.setBrush(Qt::NoBrush);
    // Outline only: a 10 x 10 square from 5 to 15 at 20 pixels.
    p.drawRect(QRectF(s.width() * 0.25, s.height() * 0.25, s.width() * 0.5, s.height() * 0.5));
}

void paintRestoreIcon(QPainter& p, const QSizeF& s)
{
    const qreal w = s.width();
    p.setPen(pen(Colour::glyph, 1.4));
    p.setBrush(Qt::NoBrush);
    // At 20 pixels the front window is 8.4 square with its top left at (4.4, 7.2).
    p.drawRect(QRectF(w * 0.22, w * 0.36, w * 0.42, w * 0.42));
    QPainterPath back;
    // The rear window is an open path: it leaves the front's top edge at x 7.2, goes up to 4.4,
    // right to 15.6, down to 12.8 and back left to 12.8, which is the front's right edge, so no
    // hidden part is drawn.
    back.moveTo(w * 0.36, w * 0.36);
    back.lineTo(w * 0.36, w * 0.22);
    back.lineTo(w * 0.78, w * 0.22);
    back.lineTo(w * 0.78, w * 0.64);
    back.lineTo(w * 0.64, w * 0.64);
    // With NoBrush and an open path, only the stroke shows.
    p.drawPath(back);
}

void paintCloseIcon(QPainter& p, const QSizeF& s)
{
    p.setPen(pen(Colour::glyph, 1.6));
    // At 20 pixels the cross runs from 5.6 to 14.4.
    p.drawLine(QPointF(s.width() * 0.28, s.height() * 0.28), QPointF(s.width() * 0.72, s.height() * 0.72));
    p.drawLine(QPointF(s.width() * 0.72, s.height() * 0.28), QPointF(s.width() * 0.28, s.height() * 0.72));
}

// ---- tool-bar icons (24 x 24) ------------------------------------------------

void paintRunIcon(QPainter& p, const QSizeF& s)
{
    const qreal w = s.width();
    QPainterPath play;
    play.moveTo(w * 0.3, w * 0.2);
    play.lineTo(w * 0.8, w * 0.5);
    play.lineTo(w * 0.3, w * 0.8);
    play.closeSubpath();
    // A pen in the fill colour widens the triangle slightly beyond its corners (7.2, 4.8), (19.2,
    // 12) and (7.2, 19.2) at 24 pixels.
    p.setPen(pen(Colour::green, 1.5));
    p.setBrush(Colour::green);
    p.drawPath(play);
}

void paintDebugIcon(QPainter& p, const QSizeF& s)
{
    const qreal w = s.width();
    p.setPen(pen(Colour::orange, 1.5));
    p.setBrush(Qt::NoBrush);
    // A beetle: body, head and legs.
    p.drawEllipse(QRectF(w * 0.32, w * 0.32, w * 0.36, w * 0.48));
    p.drawEllipse(QRectF(w * 0.4, w * 0.16, w * 0.2, w * 0.18));
    p.drawLine(QPointF(w * 0.5, w * 0.34), QPointF(w * 0.5, w * 0.8));
    // Three leg pairs, each rising 0.06 w (1.44 pixels at 24) as it goes outward.
    for (qreal y : {0.44, 0.56, 0.68}) {
        p.drawLine(QPointF(w * 0.32, w * y), QPointF(w * 0.16, w * (y - 0.06)));
        p.drawLine(QPointF(w * 0.68, w * y), QPointF(w * 0.84, w * (y - 0.06)));
    }
}

void paintCatchScreenIcon(QPainter& p, const QSizeF& s)
{
    const qreal w = s.width();
    p.setPen(pen(Colour::accentLight, 1.5));
    p.setBrush(Qt::NoBrush);
    // The camera body starts at 0.3 w, where the viewfinder at 0.2 to 0.3 w ends, so the two meet,
    // with the lens centred in the body.
    p.drawRoundedRect(QRectF(w * 0.14, w * 0.3, w * 0.72, w * 0.5), 2, 2);
    p.drawRect(QRectF(w * 0.36, w * 0.2, w * 0.28, w * 0.1));
    p.drawEllipse(QPointF(w * 0.5, w * 0.55), w * 0.14, w * 0.14);
}

void paintCheckIcon(QPainter& p, const QSizeF& s)
{
    const qreal w = s.width();
    p.setPen(pen(Colour::glyph, 1.4));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(w * 0.18, w * 0.14, w * 0.56, w * 0.72), 2, 2);
    // The tick ends at 0.86 w, beyond the document's right edge at 0.74 w, so it overlaps the
    // outline.
    p.setPen(pen(Colour::green, 2.0));
    QPainterPath tick;
    tick.moveTo(w * 0.42, w * 0.6);
    tick.lineTo(w * 0.56, w * 0.74);
    tick.lineTo(w * 0.86, w * 0.4);
    p.drawPath(tick);
}

void paintSortIcon(QPainter& p, const QSizeF& s)
{
    const qreal w = s.width();
    p.setPen(pen(Colour::glyph, 1.6));
    // Rows 0.16 w (3.84 pixels at 24) apart; the outer rows start at 0.18 w and the inner ones at
    // 0.32 w, and all end at 0.82 w.
    const qreal ys[4] = {0.26, 0.42, 0.58, 0.74};
    const qreal xs[4] = {0.18, 0.32, 0.32, 0.18};
    for (int i = 0; i < 4; ++i)
        p.drawLine(QPointF(w * xs[i], w * ys[i]), QPointF(w * 0.82, w * ys[i]));
}

void paintPreviewIcon(QPainter& p, const QSizeF& s)
{
    const qreal w = s.width();
    p.setPen(pen(Colour::accentLight, 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(w * 0.3, w * 0.12, w * 0.4, w * 0.76), 3, 3);
    p.drawLine(QPointF(w * 0.3, w * 0.24), QPointF(w * 0.7, w * 0.24));
    p.drawLine(QPointF(w * 0.3, w * 0.74), QPointF(w * 0.7, w * 0.74));
    // Radius 0.6 at 24 pixels, between the lower line at 0.74 w and the bottom edge at 0.88 w.
    p.drawEllipse(QPointF(w * 0.5, w * 0.81), w * 0.025, w * 0.025);
}

// ---- project header and view grounds -----------------------------------------

void paintGoBackIcon(QPainter& p, const QSizeF& s)
{
    const qreal w = s.width();
    p.setPen(pen(Colour::glyph, 1.8));
    QPainterPath arrow;
    // At 30 pixels the chevron goes (16.8, 9), (10.8, 15), (16.8, 21), an open path drawn only
    // with the pen.
    arrow.moveTo(w * 0.56, w * 0.3);
    arrow.lineTo(w * 0.36, w * 0.5);
    arrow.lineTo(w * 0.56, w * 0.7);
    p.drawPath(arrow);
}

void paintTreeBack(QPainter& p, const QSizeF& s)
{
    p.fillRect(QRectF(QPointF(0, 0), s), QColor(0x26, 0x27, 0x2b));
}

void paintScrollBack(QPainter& p, const QSizeF& s)
{
    // A flat fill one step lighter than the tree ground; both scroll directions use it below.
    p.fillRect(QRectF(QPointF(0, 0), s), QColor(0x2a, 0x2b, 0x2f));
}

} // namespace

TAVRIN_IMAGE("min_window_icon.jpg", 20, 20, paintMinIcon)
TAVRIN_IMAGE("max_window_icon.png", 20, 20, paintMaxIcon)
TAVRIN_IMAGE("max_window_restore_icon.png", 20, 20, paintRestoreIcon)
TAVRIN_IMAGE("close_window_icon.png", 20, 20, paintCloseIcon)
TAVRIN_IMAGE("run_icon.png", 24, 24, paintRunIcon)
TAVRIN_IMAGE("dbug_icon.png", 24, 24, paintDebugIcon)
TAVRIN_IMAGE("catch_screen_icon.png", 24, 24, paintCatchScreenIcon)
TAVRIN_IMAGE("yfjc_icon.png", 24, 24, paintCheckIcon)
TAVRIN_IMAGE("dmpb_icon.png", 24, 24, paintSortIcon)
TAVRIN_IMAGE("uiyl_icon.png", 24, 24, paintPreviewIcon)
TAVRIN_IMAGE("goback_icon.png", 30, 30, paintGoBackIcon)
TAVRIN_IMAGE_EXACT("tree_back.png", 16, 16, paintTreeBack)
TAVRIN_IMAGE_EXACT("horizal_scroll_back_icon.png", 16, 16, paintScrollBack)
TAVRIN_IMAGE_EXACT("vertical_scroll_back_icon.png", 16, 16, paintScrollBack)
