// Pictures of the project views and the restore dialog: the icons of the
// project, folder and file items, and the restore dialog's buttons.
#include "imagekit.h"

using namespace ImageKit;

namespace {

// ---- project tree items ------------------------------------------------------

void paintProjectIcon(QPainter& p, const QSizeF& s)
{
    // A small box: the project.
    const qreal w = s.width();
    const qreal h = s.height();
    p.setPen(pen(Colour::accentLight, 1.0));
    p.setBrush(Colour::accentDark);
    p.drawRoundedRect(QRectF(0.5, h * 0.2, w - 1.0, h * 0.7), 1.0, 1.0);
    p.setPen(pen(Colour::glyph, 1.0));
    p.drawLine(QPointF(w * 0.25, h * 0.45), QPointF(w * 0.75, h * 0.45));
}

void paintFolderIcon(QPainter& p, const QSizeF& s)
{
    const qreal w = s.width();
    const qreal h = s.height();
    QPainterPath folder;
    folder.moveTo(w * 0.1, h * 0.1);
    folder.lineTo(w * 0.4, h * 0.1);
    folder.lineTo(w * 0.5, h * 0.3);
    folder.lineTo(w * 0.9, h * 0.3);
    folder.lineTo(w * 0.9, h * 0.95);
    folder.lineTo(w * 0.1, h * 0.95);
    folder.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(Colour::yellow);
    p.drawPath(folder);
}

void paintFileIcon(QPainter& p, const QSizeF& s)
{
    const qreal w = s.width();
    const qreal h = s.height();
    p.setPen(pen(Colour::glyphDim, 0.8));
    p.setBrush(Colour::groundLight);
    p.drawRect(QRectF(w * 0.3, h * 0.05, w * 0.4, h * 0.9));
}

// ---- restore dialog buttons (65 x 30) and close button (16 x 16) --------------

void paintButton(QPainter& p, const QSizeF& s, const QColor& fill, const QColor& edge)
{
    p.setPen(pen(edge, 1.0));
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(0.5, 0.5, s.width() - 1.0, s.height() - 1.0), 3.0, 3.0);
}

// Both buttons are grey; the one Return presses (the default, or the one
// the focus moved to), and it alone, is blue with a white edge.
void paintPlain(QPainter& p, const QSizeF& s) { paintButton(p, s, Colour::groundLight, Colour::line); }
void paintHover(QPainter& p, const QSizeF& s) { paintButton(p, s, Colour::line, Colour::glyphDim); }
void paintPressed(QPainter& p, const QSizeF& s) { paintButton(p, s, Colour::groundDark, Colour::line); }
void paintDefault(QPainter& p, const QSizeF& s) { paintButton(p, s, Colour::accent, Qt::white); }

void paintCross(QPainter& p, const QSizeF& s, const QColor& colour)
{
    p.setPen(pen(colour, 1.6));
    p.drawLine(QPointF(s.width() * 0.2, s.height() * 0.2), QPointF(s.width() * 0.8, s.height() * 0.8));
    p.drawLine(QPointF(s.width() * 0.8, s.height() * 0.2), QPointF(s.width() * 0.2, s.height() * 0.8));
}

void paintClose(QPainter& p, const QSizeF& s) { paintCross(p, s, Colour::glyphDim); }
void paintCloseHover(QPainter& p, const QSizeF& s) { paintCross(p, s, Colour::glyph); }
void paintClosePressed(QPainter& p, const QSizeF& s) { paintCross(p, s, Colour::red); }

} // namespace

TAVRIN_IMAGE("project_icon.png", 9, 14, paintProjectIcon)
TAVRIN_IMAGE("project_dir_item.png", 14, 7, paintFolderIcon)
TAVRIN_IMAGE("project_item_icon.png", 14, 7, paintFileIcon)
TAVRIN_IMAGE("restore_ok.png", 65, 30, paintPlain)
TAVRIN_IMAGE("restore_ok_hover.png", 65, 30, paintHover)
TAVRIN_IMAGE("restore_ok_pressed.png", 65, 30, paintPressed)
TAVRIN_IMAGE("restore_ok_default.png", 65, 30, paintDefault)
TAVRIN_IMAGE("restore_cancel_default.png", 65, 30, paintDefault)
TAVRIN_IMAGE("restore_cancel.png", 65, 30, paintPlain)
TAVRIN_IMAGE("restore_cancel_hover.png", 65, 30, paintHover)
TAVRIN_IMAGE("restore_cancel_pressed.png", 65, 30, paintPressed)
TAVRIN_IMAGE("restore_close.png", 16, 16, paintClose)
TAVRIN_IMAGE("restore_close_hover.png", 16, 16, paintCloseHover)
TAVRIN_IMAGE("restore_close_pressed.png", 16, 16, paintClosePressed)
