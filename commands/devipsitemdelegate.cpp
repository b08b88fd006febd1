/*
 * Draws each row with a close icon at its right edge and emits deleteItem when a mouse press lands
 * on that icon. Colons get a zero-width space after them so long text can wrap there, and the size
 * hint leaves room for the icon.
 */
#include "commands/devipsitemdelegate.h"

#include <QDebug>
#include <QMouseEvent>
#include <QPainter>
#include <QPersistentModelIndex>
#include <QPixmap>

DevIPsItemDelegate::DevIPsItemDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
{
}

DevIPsItemDelegate::~DevIPsItemDelegate()
{
    qDebug() << "delegate is not existed";
}

QRect DevIPsItemDelegate::closeRect(const QRect& row)
{
    // A 12 by 12 square ending 2 pixels inside the right edge and centred in height: for a row
    // with top 0 and bottom 29, its top is (29 - 11) / 2 = 9.
    return QRect(row.right() - 14, row.top() + (row.bottom() - row.top() - 11) / 2, 12, 12);
}

void DevIPsItemDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    option->text.replace(QLatin1Char(':'), QStringLiteral(":\u200b"));
}

QSize DevIPsItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem narrower(option);
    // Narrowed only when wider than kCloseRoom, so the width never drops to zero or below.
    if (narrower.rect.width() > kCloseRoom)
        narrower.rect.setWidth(narrower.rect.width() - kCloseRoom);
    return QStyledItemDelegate::sizeHint(narrower, index);
}

void DevIPsItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem copy(option);
    // Clearing focus keeps the style from drawing a focus frame.
    copy.state &= ~QStyle::State_HasFocus;
    QStyledItemDelegate::paint(painter, copy, index);
    const QPixmap icon(option.state & QStyle::State_MouseOver
                           ? QStringLiteral(":/images/images/file_close_select_icon.png")
                           : QStringLiteral(":/images/images/file_close_icon.png"));
    painter->drawPixmap(closeRect(option.rect), icon);
}

bool DevIPsItemDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                     const QModelIndex& index)
{
    // The cast to a mouse event runs only for a press, because && stops first.
    const bool onClose = event->type() == QEvent::MouseButtonPress
                         && closeRect(option.rect).contains(static_cast<QMouseEvent*>(event)->localPos().toPoint());
    // The base sees the event before the row may go; the removal then comes
    // last, through an index that is still valid.
    const QPersistentModelIndex row(index);
    const bool handled = QStyledItemDelegate::editorEvent(event, model, option, index);
    if (onClose && row.isValid())
        emit deleteItem(row);
    return handled;
}
