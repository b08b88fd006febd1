/*
 * Gives the two scroll bars of a panel list or tree the panel's border-image style sheets, and can
 * turn on their mouse tracking.
 */
#include "commands/panelstyle.h"

#include <QAbstractScrollArea>
#include <QScrollBar>

void setPanelScrollBars(QAbstractScrollArea* view, bool trackMouse)
{
    view->horizontalScrollBar()->setStyleSheet(
        QStringLiteral("border-image:url(:/images/images/horizal_scroll_back_icon.png);border: 1px solid black;"));
    view->verticalScrollBar()->setStyleSheet(
        QStringLiteral("border-image:url(:/images/images/vertical_scroll_back_icon.png);border: 1px solid black;"));
    // With tracking on, the bars get mouse move events even when no button is held.
    if (trackMouse) {
        view->horizontalScrollBar()->setMouseTracking(true);
        view->verticalScrollBar()->setMouseTracking(true);
    }
}
