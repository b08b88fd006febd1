#include "projects/restoretableview.h"

#include <QHeaderView>

#include "common/viewkeys.h"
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
    // The arrows move from row to row, Space ticks the row (the delegate),
    // Tab goes on to the controls below.
    ViewKeys::letTabLeave(this);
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
    // The model starts afresh: the keyboard stays on its row.
    const int row = currentIndex().row();
    restoreModel->selectAll(ticked);
    if (row >= 0)
        selectionModel()->setCurrentIndex(restoreModel->index(row, 0), QItemSelectionModel::NoUpdate);
}

void RestoreTableView::focusInEvent(QFocusEvent* event)
{
    QTableView::focusInEvent(event);
    // Space has a row to tick as soon as the keyboard is here.
    if (!currentIndex().isValid() && restoreModel->rowCount() > 0)
        selectionModel()->setCurrentIndex(restoreModel->index(0, 0), QItemSelectionModel::NoUpdate);
    viewport()->update();
}

void RestoreTableView::focusOutEvent(QFocusEvent* event)
{
    QTableView::focusOutEvent(event);
    viewport()->update();
}

void RestoreTableView::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTableView::currentChanged(current, previous);
    // The delegate marks the whole row the keyboard is on.
    viewport()->update();
}

void RestoreTableView::setViewPaddingSlot(bool more)
{
    setStyleSheet(more ? QStringLiteral("QTableView{margin-right: 3}") : QStringLiteral("QTableView{margin-right: 10}"));
}

void RestoreTableView::viewSort(int column)
{
    restoreModel->sort(column, horizontalHeader()->sortIndicatorOrder());
}
