#pragma once
// Draws the rows of the saved-device list without a focus frame and with a
// close icon at each row's right end; a press on the icon asks for the row
// to be removed.

#include <QStyledItemDelegate>

class DevIPsItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit DevIPsItemDelegate(QObject* parent);
    ~DevIPsItemDelegate() override;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

    // The 12 x 12 square of the close icon in a row.
    static QRect closeRect(const QRect& row);
    // The room a row's text leaves at its right end for the icon.
    static constexpr int kCloseRoom = 18;

    // The text wraps within the row less the icon's room (which the list's
    // style sheet keeps as the row's right padding).
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    // The text may break after each colon, so a long name with its address
    // wraps within the narrow panel instead of running under the icon.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

signals:
    void deleteItem(const QModelIndex& index);
};
