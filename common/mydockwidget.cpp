/*
 * Dock panel whose mouse moves are left unaccepted, so they reach the parent; painting stays the
 * dock's own.
 */
#include "common/mydockwidget.h"

#include <QMouseEvent>

MyDockWidget::MyDockWidget(QWidget* parent)
    : QDockWidget(parent)
{
}

void MyDockWidget::mouseMoveEvent(QMouseEvent* event)
{
    event->ignore();
}

void MyDockWidget::paintEvent(QPaintEvent* event)
{
    QDockWidget::paintEvent(event);
}
