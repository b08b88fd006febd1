/*
 * Keeps or drops source rows for a panel tree. With the filter type false, a row with children is
 * judged only through its descendants, never by its own text.
 */
#include "commands/myfilterproxymodel.h"

MyFilterProxyModel::MyFilterProxyModel()
    : QSortFilterProxyModel(nullptr)
{
}

bool MyFilterProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    if (m_filterType)
        return QSortFilterProxyModel::filterAcceptsRow(sourceRow, sourceParent);
    const QModelIndex index = sourceModel()->index(sourceRow, 0, sourceParent);
    const int children = sourceModel()->rowCount(index);
    if (children == 0)
        return QSortFilterProxyModel::filterAcceptsRow(sourceRow, sourceParent);
    for (int row = 0; row < children; ++row) {
        // Depth-first: one matching leaf at any depth keeps every ancestor above it.
        if (filterAcceptsRow(row, index))
            return true;
    }
    return false;
}
