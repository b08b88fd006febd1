#pragma once
// Paints the restore table's rows (texts and the check box, and a frame
// around the row the keyboard is on) and toggles a row's tick on a press in
// its check-box cell or on Space.  Nothing is edited in place.

#include <QStyledItemDelegate>

class RestoreItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit RestoreItemDelegate(QObject* parent);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

private slots:
    void closeEditorSlot(QWidget* editor, QAbstractItemDelegate::EndEditHint hint);
};
