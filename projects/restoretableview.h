#pragma once
// The restore table: check box, backup time, project and file path per row;
// a click on a header sorts by that column.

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

public slots:
    void setViewPaddingSlot(bool more);
    void viewSort(int column);

private:
    RestoreItemDelegate* restoreDelegate;
    RestoreModel* restoreModel;
};
