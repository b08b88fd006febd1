#pragma once
// The restore table: check box, backup time, project and file path per row;
// a click on a header sorts by that column.  With the keyboard: the arrows
// move from row to row (the row is marked while the table has the
// keyboard), Space ticks it, Tab leaves the table.

#include <QTableView>

#include "projects/restorerecord.h"

class RestoreItemDelegate;
class RestoreModel;

class RestoreTableView : public QTableView
{
    Q_OBJECT
public:
    explicit RestoreTableView(QWidget* parent);
    ~RestoreTableView() override;

    void SetPlayerModel(QList<RestoreRecord>& records);
    QList<RestoreRecord> GetSelectedRecords() const;
    void selectAll(bool ticked);
    RestoreModel* model() const { return restoreModel; }

signals:
    void setViewPadding(bool more);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

public slots:
    void setViewPaddingSlot(bool more);
    void viewSort(int column);

private:
    RestoreItemDelegate* restoreDelegate;
    RestoreModel* restoreModel;
};
