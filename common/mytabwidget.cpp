/*
 * Tab widget that scrolls its tabs when they overflow, closes a double-clicked tab through
 * tabCloseRequested, and passes mouse moves on.
 */
#include "common/mytabwidget.h"

#include <QMouseEvent>

MyTabWidget::MyTabWidget(QWidget* parent)
    : QTabWidget(parent)
{
    setUsesScrollButtons(true);
    connect(this, &QTabWidget::tabBarDoubleClicked, this, &MyTabWidget::CloseTabWhenDoubleClicked);
}

void MyTabWidget::CloseTabWhenDoubleClicked(int index)
{
    // -1 is a double click beside the tabs.
    if (index != -1)
        emit tabCloseRequested(index);
}

void MyTabWidget::mouseMoveEvent(QMouseEvent* event)
{
    event->ignore();
}
