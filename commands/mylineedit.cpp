#include "commands/mylineedit.h"

#include <QAbstractProxyModel>
#include <QKeyEvent>
#include <QMouseEvent>

#include "common/instruction.h"
#include "common/mytreeview.h"

MyLineEdit::MyLineEdit(MyTreeView* tree, QWidget* parent, Instruction* popup)
    : QLineEdit(parent)
    , m_tree(tree)
    , m_popup(popup)
{
}

void MyLineEdit::mousePressEvent(QMouseEvent* e)
{
    // Not passed on: a click gives the box the focus but neither moves the
    // text cursor nor starts a selection.
    e->ignore();
    if (m_popup && m_popup->isVisible())
        m_popup->hide();
}

void MyLineEdit::keyPressEvent(QKeyEvent* e)
{
    QLineEdit::keyPressEvent(e);
    if (!m_tree)
        return;
    QModelIndex index = m_tree->currentIndex();
    if (auto* proxy = qobject_cast<QAbstractProxyModel*>(m_tree->model()))
        index = proxy->mapToSource(index);
    if (!index.isValid() || !index.model())
        return;
    const int key = e->key();
    if (key == Qt::Key_Return || key == Qt::Key_Up || key == Qt::Key_Down)
        m_tree->keyPressEvent(e);
}
