/*
 * Presents a tree of TValueComponent nodes as a single-column tree model. Each index carries its
 * node as its internal pointer, and the invalid index stands for the root, so the root's children
 * form the top rows. parent() finds a node's row through the grandparent's indexOf, and data()
 * builds the shortened "name = value" text for display.
 */
#include "device/vornvariablemodel.h"

#include "device/tvaluecomponent.h"

VornVariableModel::VornVariableModel(QObject* parent)
    : QAbstractItemModel(parent)
{
}

void VornVariableModel::setupModelData(TValueComponent* root)
{
    beginResetModel();
    m_root = root;
    endResetModel();
}

TValueComponent* VornVariableModel::nodeAt(const QModelIndex& index) const
{
    // The invalid index maps to the root, so index() and rowCount() treat the top level like any
    // other node.
    return index.isValid() ? static_cast<TValueComponent*>(index.internalPointer()) : m_root;
}

QModelIndex VornVariableModel::index(int row, int column, const QModelIndex& parent) const
{
    if (!m_root || column != 0)
        return QModelIndex();
    TValueComponent* node = nodeAt(parent);
    TValueComponent* child = node ? node->child(row) : nullptr;
    return child ? createIndex(row, column, child) : QModelIndex();
}

QModelIndex VornVariableModel::parent(const QModelIndex& index) const
{
    if (!index.isValid() || !m_root)
        return QModelIndex();
    TValueComponent* p = nodeAt(index)->parent();
    // Children of the root are top-level rows and get the invalid parent; so does a node whose
    // parent has no parent of its own.
    if (!p || p == m_root || !p->parent())
        return QModelIndex();
    return createIndex(p->parent()->indexOf(p), 0, p);
}

int VornVariableModel::rowCount(const QModelIndex& parent) const
{
    // Only column 0 items have children.
    if (!m_root || parent.column() > 0)
        return 0;
    TValueComponent* node = nodeAt(parent);
    return node ? node->count() : 0;
}

int VornVariableModel::columnCount(const QModelIndex& parent) const
{
    Q_UNUSED(parent);
    return 1;
}

QVariant VornVariableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || role != Qt::DisplayRole)
        return QVariant();
    const TValueComponent* node = nodeAt(index);
    // A row is one line the view lays out whole: a string of megabytes held
    // by the script (a file read into a variable) would take it seconds.
    // Only the start of a long name or value is copied.
    const QString& name = node->name();
    const QString& value = node->value();
    QString row = name.left(kMaxRowChars + 1) + QStringLiteral(" = ");
    // For example, a 10-character name gives a 13-character row and room 988, so at most 988 value
    // characters are copied. A name over 1000 characters leaves no room and copies none.
    const int room = kMaxRowChars + 1 - row.size();
    if (room > 0)
        row += value.leftRef(room);
    // The test uses the full lengths. For example, 10 + 3 + 990 = 1003 > 1000, so the row is cut
    // to 1000 characters and the ellipsis is added after them.
    if (qint64(name.size()) + 3 + value.size() > kMaxRowChars) {
        row.truncate(kMaxRowChars);
        // A cut between the two halves of a surrogate pair would leave half a character before the
        // ellipsis.
        if (row.at(row.size() - 1).isHighSurrogate())
            row.chop(1);
        row += QChar(0x2026);
    }
    return row;
}
