#include "common/mytreeview.h"

#include <QAbstractProxyModel>
#include <QCursor>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QStandardItemModel>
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

QRect MyTreeView::translateRect(const QRect& rect, const QPoint& pos)
{
    const QPoint global = mapToGlobal(pos);
    QRect moved(QPoint(0, 0), rect.size());
    const int left = global.x() - rect.width() - 10;
    if (global.y() >= rect.height())
        moved.moveBottomLeft(QPoint(left, global.y()));
    else
        moved.moveTopLeft(QPoint(left, 1));
    return moved;
}

void MyTreeView::closePopupUnlessUnderMouse()
{
    if (m_popup && m_popup->isVisible() && !m_popup->geometry().contains(QCursor::pos()))
        m_popup->close();
}

void MyTreeView::showPopupFor(QHelpEvent* event, const QPoint& viewPos, const QPoint& viewportPos)
{
    const QModelIndex index = indexAt(viewportPos);
    QStandardItem* item = nullptr;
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
    event->ignore();
}

void MyTreeView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return)
        emit enterPress();
    QTreeView::keyPressEvent(event);
}
