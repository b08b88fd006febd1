#pragma once
// The one-column model behind the debugger's variable view: the children of
// a node of the value tree (for a stack frame: its variables), each table
// row expanding into its entries.  It never owns a node: whoever replaces or
// deletes the tree that holds the root resets the model first.

#include <QAbstractItemModel>

class TValueComponent;

class VornVariableModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    explicit VornVariableModel(QObject* parent);

    // Shows the children of root (null: nothing).
    void setupModelData(TValueComponent* root);
    TValueComponent* root() const { return m_root; }

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // A row shows at most this many characters of "name = value"; a longer
    // one ends in an ellipsis.
    static constexpr int kMaxRowChars = 1000;

private:
    TValueComponent* nodeAt(const QModelIndex& index) const;

    TValueComponent* m_root = nullptr;
};
