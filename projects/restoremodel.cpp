/*
 * Holds the restore rows as a list of RestoreRecord, shown in four columns: the tick, then backup
 * time, project name and file path. data hands out the whole record under Qt::UserRole for every
 * column and an empty display text, so the delegate draws everything. setData changes only the
 * tick, and only through column 0. add and selectAll reset the model, while sort reorders rows in
 * place between layout signals.
 */
#include "projects/restoremodel.h"

#include <QColor>
#include <algorithm>

RestoreModel::RestoreModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

int RestoreModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : restoreRecords.size();
}

int RestoreModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 4;
}

QVariant RestoreModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= restoreRecords.size())
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        // The empty text keeps the base delegate from drawing anything under the delegate's own
        // text.
        return QString();
    case Qt::TextAlignmentRole:
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::ForegroundRole:
        return QColor(Qt::white);
    case Qt::UserRole:
        return QVariant::fromValue(restoreRecords.at(index.row()));
    default:
        return QVariant();
    }
}

bool RestoreModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // Only column 0 with Qt::UserRole changes anything; any other cell or role returns false and
    // leaves the row unchanged.
    if (!index.isValid() || index.row() >= restoreRecords.size() || role != Qt::UserRole || index.column() != 0)
        return false;
    restoreRecords[index.row()].isChecked = value.toBool();
    // Only that one cell is reported, which is enough for the view to repaint it.
    emit dataChanged(index, index);
    return true;
}

QVariant RestoreModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignHCenter | Qt::AlignVCenter);
    // Section 0, the check-box column, has no title.
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal)
        return QVariant();
    switch (section) {
    case 1:
        return tr("backup time");
    case 2:
        return tr("project name");
    case 3:
        return tr("file path");
    default:
        return QVariant();
    }
}

Qt::ItemFlags RestoreModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return QAbstractTableModel::flags(index);
    // ItemIsEditable is missing, so the view never starts editing a cell.
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
}

void RestoreModel::sort(int column, Qt::SortOrder order)
{
    using Less = bool (*)(const RestoreRecord&, const RestoreRecord&);
    // Column 0, or any other column without a comparator, leaves less null: the layout signals
    // still go out, but the order stays the same. The comparators compare lowercased text, so
    // backup times are ordered as strings. stable_sort keeps rows that compare equal in their
    // previous order.
    const bool up = order == Qt::AscendingOrder;
    Less less = nullptr;
    switch (column) {
    case 1:
        less = up ? SortByTimeAscendingOrder : SortByTimeDescendingOrder;
        break;
    case 2:
        less = up ? SortByProjectNameAscendingOrder : SortByProjectNameDescendingOrder;
        break;
    case 3:
        less = up ? SortByFilePathAscendingOrder : SortByFilePathDescendingOrder;
        break;
    default:
        break;
    }
    emit layoutAboutToBeChanged();
    if (less)
        std::stable_sort(restoreRecords.begin(), restoreRecords.end(), less);
    emit layoutChanged();
}

void RestoreModel::add(const QList<RestoreRecord>& records)
{
    beginResetModel();
    restoreRecords += records;
    std::stable_sort(restoreRecords.begin(), restoreRecords.end(), SortByTimeDescendingOrder);
    endResetModel();
}

void RestoreModel::selectAll(bool ticked)
{
    // A reset redraws every row at once, instead of signalling each changed tick one by one.
    beginResetModel();
    for (RestoreRecord& record : restoreRecords)
        record.isChecked = ticked;
    endResetModel();
}

QList<RestoreRecord> RestoreModel::GetSelectedRecords() const
{
    // The ticked rows come back as copies, in their current display order.
    QList<RestoreRecord> ticked;
    for (const RestoreRecord& record : restoreRecords) {
        if (record.isChecked)
            ticked.append(record);
    }
    return ticked;
}
