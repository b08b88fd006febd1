/*
 * Paints bookmark rows and gives each leaf row a close icon. paint() narrows a leaf row's area so
 * the text stops short of the icon, then draws the icon where iconRect() says it is. editorEvent()
 * uses the same iconRect() for presses, so the drawn icon and the clickable square coincide.
 */
#include "editor/bookmarkitemdelegate.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

namespace {

// Line rows have no children; project and file rows do.
bool isLineRow(const QModelIndex& index)
{
    return index.isValid() && index.model() && !index.model()->hasChildren(index);
}

} // namespace

BookmarkItemdelegate::BookmarkItemdelegate(QObject* parent)
    : QStyledItemDelegate(parent)
{
}

QRect BookmarkItemdelegate::iconRect(const QRect& row)
{
    // This centres the square vertically. For example, a row from top 0 to bottom 29 gives y = 9;
    // the square spans right-14 to right-3.
    const int y = row.top() + (row.bottom() - row.top() - 11) / 2;
    return QRect(row.right() - 14, y, 12, 12);
}

void BookmarkItemdelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const
{
    QStyleOptionViewItem copy(option);
    // Removing the focus flag stops the base painter from drawing a focus frame.
    copy.state &= ~QStyle::State_HasFocus;
    const bool line = isLineRow(index);
    if (line)
        copy.rect.setRight(copy.rect.right() - 20);
    QStyledItemDelegate::paint(painter, copy, index);
    if (!line)
        return;
    const QPixmap icon(option.state & QStyle::State_MouseOver
                           ? QStringLiteral(":/images/images/file_close_select_icon.png")
                           : QStringLiteral(":/images/images/file_close_icon.png"));
    const QRect square = iconRect(option.rect);
    // copy.rect.right() + 6 equals option.rect.right() - 14, the same x as iconRect, so the icon
    // lands where presses are tested.
    painter->drawPixmap(QRect(copy.rect.right() + 6, square.top(), 12, 12), icon);
}

bool BookmarkItemdelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                       const QModelIndex& index)
{
    if (event->type() == QEvent::MouseButtonPress && isLineRow(index)) {
        const auto* press = static_cast<QMouseEvent*>(event);
        if (iconRect(option.rect).contains(press->localPos().toPoint())) {
            emit deleteItem(index);
            // Returning true marks the press as handled, so the base delegate does not process it.
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}
