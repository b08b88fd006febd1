/*
 * Makes a frameless, translucent, mouse-tracking frame whose mouse moves are ignored, so they pass
 * on to the parent widget.
 */
#include "common/projectwidget.h"

#include <QMouseEvent>

ProjectWidget::ProjectWidget(QWidget* parent)
    : QFrame(parent)
{
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_MouseTracking);
    setStyleSheet(QStringLiteral("background:transparent; border: none;"));
}

void ProjectWidget::mouseMoveEvent(QMouseEvent* event)
{
    event->ignore();
}
