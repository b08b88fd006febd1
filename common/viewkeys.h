#pragma once
// Tab and the program's tables and lists: Tab leaves a view for the next
// control of its window, Shift+Tab for the one before it, wherever the
// keyboard is in the view: on the view itself, in an open cell editor (the
// edit is kept, as when a click leaves it) or in a widget a cell holds (a
// font box, a number box).  Inside the view the arrow keys move from cell
// to cell; a widget a cell holds takes the keyboard when the arrows reach
// its cell (or on F2, or a click), never by Tab, so one Tab always reaches
// the controls beyond the view however many rows it has.  Reached by the
// arrows, such a widget passes them (and Page Up, Page Down) on: they move
// on to the next cell and its value stays; typed into, it takes the text.
// Taken up by F2 or a click, its arrows are its own (a number steps, a
// font changes) until the keyboard leaves it.  Only the editor's text
// keeps Tab for itself.

class QAbstractItemView;
class QWidget;

namespace ViewKeys {

// Every table and list of the program passes through here once it is made;
// the view may take its model and cell widgets before or after.
void letTabLeave(QAbstractItemView* view);

// `widget` is, or lies in, a widget a cell of such a view holds that the
// user has only passed with the arrows (not taken up by F2 or a click):
// it is no box the user aimed at, and the wheel leaves its value alone.
bool onlyPassed(const QWidget* widget);

} // namespace ViewKeys
