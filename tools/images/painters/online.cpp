// Pictures of the update check and feedback: the selected command-list item,
// which also carries the sealed exchange key (the build appends it after the
// painting, see images.cmake).
#include "imagekit.h"

using namespace ImageKit;

namespace {

void paintCommandItemSelect(QPainter& p, const QSizeF& s)
{
    const qreal w = s.width();
    const QRectF box(w * 0.15, w * 0.15, w * 0.7, w * 0.7);
    p.setPen(Qt::NoPen);
    p.setBrush(Colour::accent);
    p.drawRoundedRect(box, 2, 2);
    p.setPen(pen(Qt::white, 1.2));
    p.drawLine(QPointF(w * 0.32, w * 0.4), QPointF(w * 0.68, w * 0.4));
    p.drawLine(QPointF(w * 0.32, w * 0.6), QPointF(w * 0.56, w * 0.6));
}

} // namespace

TAVRIN_IMAGE("command_item_select.png", 16, 16, paintCommandItemSelect)
