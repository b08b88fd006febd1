/*
 * Paints each restore row on top of the style's own drawing, then handles presses and keys that
 * change a row's tick. The model gives every cell an empty display text and the whole
 * RestoreRecord under Qt::UserRole, so all visible content comes from paint: the texts for columns
 * 1–3, the check box for column 0, and a two-pixel frame around the keyboard row while the view
 * has focus. Ticks change only through editorEvent, which writes the flipped tick to the row's
 * column 0 with setData. No editor is ever made.
 */
#include "projects/restoreitemdelegate.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "base/shownnames.h"
#include "projects/restorerecord.h"

namespace {
// The mark of the row the keyboard is on: the blue of the program's
// selected rows.
const QColor kKeyboardRow(0x00, 0x90, 0xff);

// The rows leave 10 px above their content.
QRect contentRect(const QStyleOptionViewItem& option)
{
    // A row whose rect runs from y 40 to 89 gets content from y 50 to 89. Both the painting and
    // the click test use this gap.
    QRect r = option.rect;
    r.setTop(r.top() + 10);
    return r;
}
} // namespace

RestoreItemDelegate::RestoreItemDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
{
    connect(this, &QAbstractItemDelegate::closeEditor, this, &RestoreItemDelegate::closeEditorSlot);
}

void RestoreItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem copy(option);
    initStyleOption(&copy, index);
    // The style's own focus mark is removed; the frame drawn below marks the keyboard row instead.
    copy.state &= ~QStyle::State_HasFocus;
    QStyledItemDelegate::paint(painter, copy, index);

    const QVariant value = index.data(Qt::UserRole);
    if (!value.canConvert<RestoreRecord>())
        return;
    const RestoreRecord record = value.value<RestoreRecord>();
    const QRect r = contentRect(option);
    const int column = index.column();
    // The row the keyboard is on, while the table has it: a frame around
    // the whole row, drawn a cell at a time.
    const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
    if (view && view->hasFocus() && view->currentIndex().row() == index.row()) {
        painter->save();
        painter->setPen(Qt::NoPen);
        painter->setBrush(kKeyboardRow);
        const int edge = 2;
        // The top and bottom bars go on every cell, while the side bars go only on the first and
        // last columns, so the cells join into one frame. With r.bottom() at 89, the bottom bar
        // covers y 88–89.
        painter->drawRect(r.left(), r.top(), r.width(), edge);
        painter->drawRect(r.left(), r.bottom() + 1 - edge, r.width(), edge);
        if (column == 0)
            painter->drawRect(r.left(), r.top(), edge, r.height());
        if (column == index.model()->columnCount() - 1)
            painter->drawRect(r.right() + 1 - edge, r.top(), edge, r.height());
        painter->restore();
    }
    if (column >= 1 && column <= 3) {
        // Column 1 shows backupTime as it is; columns 2 and 3 pass through oneLineText first.
        const QString text = column == 1 ? record.backupTime
                             : oneLineText(column == 2 ? record.projectName : record.filePath);
        painter->save();
        painter->setPen(QColor(190, 190, 190));
        QFont font(QString::fromUtf8("微软雅黑"));
        font.setPixelSize(16);
        painter->setFont(font);
        // The text is wrapped and centred inside the content rect, so it leaves the 10 px gap
        // above it empty.
        painter->drawText(r, Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextWordWrap, text);
        painter->restore();
    } else if (column == 0) {
        QStyleOptionButton box;
        box.state = (record.isChecked ? QStyle::State_On : QStyle::State_Off) | QStyle::State_Enabled;
        // The box is 18×18 and sits 8 px in from the left. For content from y 50 to 89, its top is
        // 50 + 1 + (39 − 17) / 2 = 62, so it covers y 62–79.
        box.rect = QRect(r.left() + 8, r.top() + 1 + (r.bottom() - r.top() - 17) / 2, 18, 18);
        // A throwaway QCheckBox is passed as the widget, so the style draws the box as it would
        // for a real check box.
        QCheckBox styled;
        QApplication::style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, &styled);
    }
}

QWidget* RestoreItemDelegate::createEditor(QWidget*, const QStyleOptionViewItem&, const QModelIndex&) const
{
    // Without an editor, no cell is ever edited in place; the editor overrides below do nothing.
    return nullptr;
}

void RestoreItemDelegate::setEditorData(QWidget*, const QModelIndex&) const {}

void RestoreItemDelegate::setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const {}

void RestoreItemDelegate::updateEditorGeometry(QWidget*, const QStyleOptionViewItem&, const QModelIndex&) const {}

bool RestoreItemDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                      const QModelIndex& index)
{
    if (event->type() == QEvent::KeyPress) {
        // Space ticks the row the keyboard is on, whichever of its cells.
        const auto* key = static_cast<QKeyEvent*>(event);
        // The tick is always written to column 0 of the row, because RestoreModel::setData accepts
        // no other column. Returning true keeps the view from handling the key itself.
        const QModelIndex box = index.sibling(index.row(), 0);
        const QVariant value = box.data(Qt::UserRole);
        if ((key->key() == Qt::Key_Space || key->key() == Qt::Key_Select) && key->modifiers() == Qt::NoModifier
            && value.canConvert<RestoreRecord>()) {
            model->setData(box, !value.value<RestoreRecord>().isChecked, Qt::UserRole);
            return true;
        }
    }
    if (index.column() == 0 && event->type() == QEvent::MouseButtonPress) {
        auto* press = static_cast<QMouseEvent*>(event);
        const QVariant value = index.data(Qt::UserRole);
        // Only a left press inside the content rect flips the tick, so a press in the 10 px gap
        // leaves it alone. The event still goes on to the base class.
        if (press->button() == Qt::LeftButton && contentRect(option).contains(press->localPos().toPoint())
            && value.canConvert<RestoreRecord>())
            model->setData(index, !value.value<RestoreRecord>().isChecked, Qt::UserRole);
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

void RestoreItemDelegate::closeEditorSlot(QWidget*, QAbstractItemDelegate::EndEditHint) {}
