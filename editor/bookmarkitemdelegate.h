#pragma once
// Draws the rows of the bookmark list (projects, files, bookmarked lines)
// and gives each line row a close icon at its right end; a press on the icon
// asks for that bookmark to be deleted.

#include <QStyledItemDelegate>

class BookmarkItemdelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit BookmarkItemdelegate(QObject* parent);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

    // The 12 x 12 icon square of a row.
    static QRect iconRect(const QRect& row);

signals:
    void deleteItem(const QModelIndex& index);
};
