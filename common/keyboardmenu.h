#pragma once
// The keyboard's way to a widget's own context menu: the Menu key,
// Shift+F10, and the request the window system makes for the Menu key.
// For a widget whose menu is its own (Qt::CustomContextMenu) these ask for
// the menu at the place the keys act on (an item view's current row, an
// editor's caret, a tab bar's current tab), not where the mouse pointer
// happens to rest; a request of the mouse stays where the mouse is.

#include <QPoint>

#include <functional>

class QAbstractItemView;
class QTabBar;
class QWidget;

namespace KeyboardMenu {

// place gives the point in the coordinates the widget's
// customContextMenuRequested uses (an item view's or an editor's viewport,
// a tab bar's own).
void aim(QWidget* widget, std::function<QPoint()> place);

// An item view: its current row, brought into sight; without one a point
// beside every row, where the menu of the empty space opens.
void aimAtCurrentRow(QAbstractItemView* view);

// A tab bar: its current tab.
void aimAtCurrentTab(QTabBar* bar);

} // namespace KeyboardMenu
