#pragma once
// Filter model between a panel tree and its item model.  With the filter
// type false (what every panel tree uses) a leaf row stays when its own text
// matches, and a row with children stays exactly when one of its children
// stays; a category's own name plays no part.

#include <QSortFilterProxyModel>

class MyFilterProxyModel : public QSortFilterProxyModel
{
public:
    MyFilterProxyModel();

    virtual void setFilterType(bool type) { m_filterType = type; }
    bool filterType() const { return m_filterType; }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    bool m_filterType = true;
};
