#pragma once
// The rows of the restore table: one backed-up file each, with its tick.
// The delegate paints the texts; the model hands it the whole record.

#include <QAbstractTableModel>
#include <QList>

#include "projects/restorerecord.h"

class RestoreModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit RestoreModel(QObject* parent);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    void sort(int column, Qt::SortOrder order) override;

    // Appends records, then orders all rows newest backup time first.
    void add(const QList<RestoreRecord>& records);
    void selectAll(bool ticked);
    QList<RestoreRecord> GetSelectedRecords() const;

private:
    QList<RestoreRecord> restoreRecords;
};
