#pragma once
// Search box above a panel tree.  Return, Up and Down typed in the box act
// on the tree (pick or move), so a user can search and pick without leaving
// the box; a press in the box hides a visible help pop-up.

#include <QLineEdit>

class Instruction;
class MyTreeView;

class MyLineEdit : public QLineEdit
{
    Q_OBJECT
public:
    MyLineEdit(MyTreeView* tree, QWidget* parent, Instruction* popup);

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    MyTreeView* m_tree;
    Instruction* m_popup;
};
