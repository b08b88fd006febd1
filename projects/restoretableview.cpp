#include "projects/restoretableview.h"

#include <QHeaderView>

#include "projects/restoreitemdelegate.h"
#include "projects/restoremodel.h"

RestoreTableView::RestoreTableView(QWidget* parent)
    : QTableView(parent)
    , restoreDelegate(new RestoreItemDelegate(this))
    , restoreModel(new RestoreModel(this))
{
    connect(this, &RestoreTableView::setViewPadding, this, &RestoreTableView::setViewPaddingSlot);
    setMouseTracking(true);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setSelectionMode(QAbstractItemView::SingleSelection);
    verticalHeader()->hide();
    setShowGrid(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    verticalHeader()->setDefaultSectionSize(64);
    setModel(restoreModel);
    setItemDelegate(restoreDelegate);
    const int widths[] = {40, 150, 150, 250};
    for (int column = 0; column < 4; ++column)
        setColumnWidth(column, widths[column]);
    horizontalHeader()->setSectionResizeMode(3, QHeaderView::Stretch);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, &RestoreTableView::viewSort);
}

RestoreTableView::~RestoreTableView()
{
    // The view must let go of model and delegate before they go.
    setModel(nullptr);
    delete restoreDelegate;
    delete restoreModel;
}

void RestoreTableView::SetPlayerModel(QList<RestoreRecord>& records)
{
    emit setViewPadding(records.size() > 6);
    restoreModel->add(records);
}

QList<RestoreRecord> RestoreTableView::GetSelectedRecords() const
{
    return restoreModel->GetSelectedRecords();
}

void RestoreTableView::selectAll(bool ticked)
{
    restoreModel->selectAll(ticked);
}

void RestoreTableView::setViewPaddingSlot(bool more)
{
    setStyleSheet(more ? QStringLiteral("QTableView{margin-right: 3}") : QStringLiteral("QTableView{margin-right: 10}"));
}

void RestoreTableView::viewSort(int column)
{
    restoreModel->sort(column, horizontalHeader()->sortIndicatorOrder());
}
