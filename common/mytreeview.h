#pragma once
// Tree view of the project tree, the project list and the side panel's
// pages.  With a help pop-up it shows the pop-up for the entry under a
// resting mouse; it reports the Return key; mouse moves travel on to the
// parent so the frameless top-level window can offer its resize cursor.

#include <QRect>
#include <QTreeView>

class Instruction;
class QHelpEvent;

class MyTreeView : public QTreeView
{
    Q_OBJECT
public:
    MyTreeView(Instruction* popup, QWidget* parent);
    explicit MyTreeView(QWidget* parent);

    Instruction* getInstruction() { return m_popup; }

    // Names are shown whole: the column is as wide as the widest name shown
    // (never narrower than the view) and the view scrolls sideways where
    // that is wider, so a name deep in folders never shrinks to its icon in
    // a narrow pane.
    void keepNamesWhole();

    void setModel(QAbstractItemModel* model) override;

    // `rect` moved to the pop-up's place for a mouse position `pos` in the
    // view's coordinates: left of the mouse with a 10-pixel gap, its bottom at
    // the mouse's height, or at the top of the screen when it would not fit.
    QRect translateRect(const QRect& rect, const QPoint& pos);

signals:
    void enterPress();

protected:
    // The panel's search box hands Return, Up and Down to the tree.
    friend class MyLineEdit;

    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // Item views receive tool-tip and leave events on their viewport.
    bool viewportEvent(QEvent* event) override;

private:
    // Handles a resting mouse at `viewPos` (view coordinates).
    void showPopupFor(QHelpEvent* event, const QPoint& viewPos, const QPoint& viewportPos);
    void closePopupUnlessUnderMouse();

    // The column's width for the names shown now, once the view's pending
    // changes are done.
    void fitNames();
    void fitNamesLater();
    // What the names shown (and those near them) need, from the column's
    // left edge.
    int namesWidth() const;

    Instruction* m_popup = nullptr;
    bool m_popupEnabled = false;
    bool m_namesWhole = false;
    bool m_fitPending = false;
};
