#include "editor/mycombobox.h"

#include <QCompleter>
#include <QKeyEvent>

MyComboBox::MyComboBox(QWidget* parent) : QComboBox(parent) {}

void MyComboBox::setFilterKeys(Qt::KeyboardModifiers modifiers, const QList<int>& keys)
{
    m_modifiers = modifiers;
    m_keys = keys;
}

void MyComboBox::setUpHistory()
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    if (QCompleter* c = completer()) {
        c->setCompletionMode(QCompleter::InlineCompletion);
        c->setCaseSensitivity(Qt::CaseSensitive);
    }
}

void MyComboBox::keyPressEvent(QKeyEvent* e)
{
    if ((e->modifiers() & m_modifiers) && m_keys.contains(e->key())) {
        e->ignore();
        return;
    }
    QComboBox::keyPressEvent(e);
}
