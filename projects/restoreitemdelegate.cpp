#include "projects/restoreitemdelegate.h"

#include <QApplication>
#include <QCheckBox>
#include <QMouseEvent>
#include <QPainter>

#include "base/shownnames.h"
#include "projects/restorerecord.h"

namespace {
// The rows leave 10 px above their content.
QRect contentRect(const QStyleOptionViewItem& option)
{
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
    copy.state &= ~QStyle::State_HasFocus;
    QStyledItemDelegate::paint(painter, copy, index);

    const QVariant value = index.data(Qt::UserRole);
    if (!value.canConvert<RestoreRecord>())
        return;
    const RestoreRecord record = value.value<RestoreRecord>();
    const QRect r = contentRect(option);
    const int column = index.column();
    if (column >= 1 && column <= 3) {
        const QString text = column == 1 ? record.backupTime
                             : oneLineText(column == 2 ? record.projectName : record.filePath);
        painter->save();
        painter->setPen(QColor(190, 190, 190));
        QFont font(QString::fromUtf8("微软雅黑"));
        font.setPixelSize(16);
        painter->setFont(font);
        painter->drawText(r, Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextWordWrap, text);
        painter->restore();
    } else if (column == 0) {
        QStyleOptionButton box;
        box.state = (record.isChecked ? QStyle::State_On : QStyle::State_Off) | QStyle::State_Enabled;
        box.rect = QRect(r.left() + 8, r.top() + 1 + (r.bottom() - r.top() - 17) / 2, 18, 18);
        QCheckBox styled;
        QApplication::style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, &styled);
    }
}

QWidget* RestoreItemDelegate::createEditor(QWidget*, const QStyleOptionViewItem&, const QModelIndex&) const
{
    return nullptr;
}

void RestoreItemDelegate::setEditorData(QWidget*, const QModelIndex&) const {}

void RestoreItemDelegate::setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const {}

void RestoreItemDelegate::updateEditorGeometry(QWidget*, const QStyleOptionViewItem&, const QModelIndex&) const {}

bool RestoreItemDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                      const QModelIndex& index)
{
    if (index.column() == 0 && event->type() == QEvent::MouseButtonPress) {
        auto* press = static_cast<QMouseEvent*>(event);
        const QVariant value = index.data(Qt::UserRole);
        if (press->button() == Qt::LeftButton && contentRect(option).contains(press->localPos().toPoint())
            && value.canConvert<RestoreRecord>())
            model->setData(index, !value.value<RestoreRecord>().isChecked, Qt::UserRole);
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

void RestoreItemDelegate::closeEditorSlot(QWidget*, QAbstractItemDelegate::EndEditHint) {}
