/*
 * Tree view that shows a popup of an item's record in place of its tool tip and, once
 * keepNamesWhole is called, keeps the first column wide enough for whole names. Model changes,
 * expanding, collapsing, scrolling and resizing each ask for a fit, and the requests of one pass
 * merge into one queued fitNames, which measures the rows near those shown. The popup opens on a
 * tool-tip event over a leaf item of a QStandardItemModel and closes when the pointer leaves the
 * view other than into the popup.
 */
#include "common/mytreeview.h"

#include <QAbstractProxyModel>
#include <QCursor>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QToolTip>

#include "common/instruction.h"

MyTreeView::MyTreeView(Instruction* popup, QWidget* parent)
    : QTreeView(parent)
    , m_popup(popup)
    , m_popupEnabled(true)
{
    setMouseTracking(true);
}

MyTreeView::MyTreeView(QWidget* parent)
    : QTreeView(parent)
{
    setMouseTracking(true);
}

// A second call does nothing, so the signals are connected once. Without stretching, the first
// column keeps the width fitNames sets, and the view scrolls sideways by pixels.
void MyTreeView::keepNamesWhole()
{
    if (m_namesWhole)
        return;
    m_namesWhole = true;
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(QHeaderView::Interactive);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    connect(this, &QTreeView::expanded, this, &MyTreeView::fitNamesLater);
    connect(this, &QTreeView::collapsed, this, &MyTreeView::fitNamesLater);
    // Of a long list only the rows near those shown are measured: the
    // column follows the scrolling.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &MyTreeView::fitNamesLater);
    fitNamesLater();
}

void MyTreeView::setModel(QAbstractItemModel* model)
{
    QTreeView::setModel(model);
    if (!model)
        return;
    // Until keepNamesWhole is called, these requests return at once.
    connect(model, &QAbstractItemModel::rowsInserted, this, &MyTreeView::fitNamesLater);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &MyTreeView::fitNamesLater);
    connect(model, &QAbstractItemModel::dataChanged, this, &MyTreeView::fitNamesLater);
    connect(model, &QAbstractItemModel::modelReset, this, &MyTreeView::fitNamesLater);
    connect(model, &QAbstractItemModel::layoutChanged, this, &MyTreeView::fitNamesLater);
}

void MyTreeView::fitNamesLater()
{
    if (!m_namesWhole || m_fitPending)
        return;
    // Once for a batch of changes (a project's rows come in thousands).
    m_fitPending = true;
    // fitNames clears m_fitPending first, so a change after it asks anew.
    QMetaObject::invokeMethod(this, &MyTreeView::fitNames, Qt::QueuedConnection);
}

namespace {

// The style's own measure of an item as its delegate paints it (icon, text
// in its font, margins), without the fixed size hint the models give their
// items.
class ItemMeasure : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::initStyleOption;
};

} // namespace

int MyTreeView::namesWidth() const
{
    // The rows shown and a bounded number around them: a list of thousands
    // costs no more than that at each change.
    constexpr int kAbove = 500;
    constexpr int kRows = 2000;
    // Start from the top row shown, or the model's first row when none is, then go up to 500 rows
    // back and measure 2000 rows from there. A view scrolled to row 3000 measures rows 2500 to
    // 4499.
    QModelIndex index = indexAt(QPoint(0, 0));
    if (!index.isValid())
        index = model()->index(0, 0, rootIndex());
    for (int up = 0; up < kAbove && index.isValid(); ++up) {
        const QModelIndex above = indexAbove(index);
        if (!above.isValid())
            break;
        index = above;
    }
    ItemMeasure measure;
    int widest = 0;
    for (int rows = 0; index.isValid() && rows < kRows; index = indexBelow(index), ++rows) {
        QStyleOptionViewItem option = viewOptions();
        measure.initStyleOption(&option, index);
        // visualRect is in viewport coordinates and moves with sideways scrolling, so
        // horizontalOffset is added back. A cell at 40 scrolled by 25 shows at 15, and 15 + 25
        // gives 40.
        const int width = style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), this).width();
        // Where the cell starts: past the indentation of its depth.
        widest = qMax(widest, visualRect(index).left() + horizontalOffset() + width);
    }
    return widest;
}

void MyTreeView::fitNames()
{
    m_fitPending = false;
    if (!m_namesWhole || !model() || header()->count() < 1)
        return;
    // Never narrower than the viewport, so the column still fills the view when all names are
    // short.
    const int width = qMax(viewport()->width(), namesWidth());
    if (header()->sectionSize(0) != width)
        header()->resizeSection(0, width);
}

void MyTreeView::resizeEvent(QResizeEvent* event)
{
    QTreeView::resizeEvent(event);
    fitNamesLater();
}

QRect MyTreeView::translateRect(const QRect& rect, const QPoint& pos)
{
    const QPoint global = mapToGlobal(pos);
    QRect moved(QPoint(0, 0), rect.size());
    // Left edge 10 pixels left of the pointer; bottom at the pointer when there is room above,
    // else top at 1. A 200 by 100 popup at pointer (500, 300) gets left 290 and top 200.
    const int left = global.x() - rect.width() - 10;
    if (global.y() >= rect.height())
        moved.moveBottomLeft(QPoint(left, global.y()));
    else
        moved.moveTopLeft(QPoint(left, 1));
    return moved;
}

void MyTreeView::closePopupUnlessUnderMouse()
{
    // Leaving the view for the popup itself keeps it open.
    if (m_popup && m_popup->isVisible() && !m_popup->geometry().contains(QCursor::pos()))
        m_popup->close();
}

void MyTreeView::showPopupFor(QHelpEvent* event, const QPoint& viewPos, const QPoint& viewportPos)
{
    const QModelIndex index = indexAt(viewportPos);
    QStandardItem* item = nullptr;
    // Only a QStandardItemModel, directly or behind one proxy, gives an item.
    if (index.isValid() && model()) {
        if (auto* proxy = qobject_cast<QAbstractProxyModel*>(model())) {
            if (auto* source = qobject_cast<QStandardItemModel*>(proxy->sourceModel()))
                item = source->itemFromIndex(proxy->mapToSource(index));
        } else if (auto* plain = qobject_cast<QStandardItemModel*>(model())) {
            item = plain->itemFromIndex(index);
        }
    }

    if (m_popup && item && !item->hasChildren()) {
        // The record's parts are numbered: an empty part keeps its place.
        const QString name = item->text().section(QLatin1Char(' '), 0, 0);
        const QString group = item->data(Qt::UserRole + 1).toString();
        const QStringList parts = item->data(Qt::UserRole + 2).toString()
                                      .split(QStringLiteral("$$$$"), Qt::KeepEmptyParts);
        m_popup->show();
        const QRect fitted = m_popup->setStringList(name, group, parts);
        m_popup->setFixedSize(fitted.size());
        m_popup->setGeometry(translateRect(fitted, viewPos));
        return;
    }

    // An empty text hides any tool tip shown.
    QToolTip::showText(QPoint(), QString());
    event->ignore();
    if (m_popup)
        m_popup->close();
}

bool MyTreeView::event(QEvent* event)
{
    if (event->type() == QEvent::HoverLeave) {
        closePopupUnlessUnderMouse();
    } else if (event->type() == QEvent::ToolTip && m_popupEnabled) {
        // This event's position is in view coordinates, which place the popup. Returning true
        // keeps the default tool tip away.
        auto* help = static_cast<QHelpEvent*>(event);
        showPopupFor(help, help->pos(), viewport()->mapFrom(this, help->pos()));
        return true;
    }
    return QTreeView::event(event);
}

bool MyTreeView::viewportEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::HoverLeave:
    case QEvent::Leave:
        closePopupUnlessUnderMouse();
        break;
    case QEvent::ToolTip:
        if (m_popupEnabled) {
            auto* help = static_cast<QHelpEvent*>(event);
            // Here the viewport position finds the item, and its view mapping places the popup.
            showPopupFor(help, viewport()->mapTo(this, help->pos()), help->pos());
            return true;
        }
        break;
    default:
        break;
    }
    return QTreeView::viewportEvent(event);
}

void MyTreeView::mouseMoveEvent(QMouseEvent* event)
{
    QTreeView::mouseMoveEvent(event);
    // Left unaccepted after the view's own handling, so the parent also gets it.
    event->ignore();
}

void MyTreeView::keyPressEvent(QKeyEvent* event)
{
    // The view's own Return handling still follows.
    if (event->key() == Qt::Key_Return)
        emit enterPress();
    QTreeView::keyPressEvent(event);
}
