#include "editor/mycombobox.h"

#include <QCompleter>
#include <QKeyEvent>
#include <QLineEdit>

MyComboBox::MyComboBox(QWidget* parent) : QComboBox(parent) {}

void MyComboBox::setFilterKeys(Qt::KeyboardModifiers modifiers, const QList<int>& keys)
{
    m_modifiers = modifiers;
    m_keys = keys;
    watchLineEdit();
}

void MyComboBox::watchLineEdit()
{
    // The text field of an editable box takes Alt+letter presses itself
    // instead of passing them on, so they are caught on their way to it.
    if (QLineEdit* edit = lineEdit())
        edit->installEventFilter(this);
}

bool MyComboBox::isFiltered(const QKeyEvent* e) const
{
    return (e->modifiers() & m_modifiers) && m_keys.contains(e->key());
}

bool MyComboBox::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == lineEdit() && e->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(e);
        if (isFiltered(key)) {
            // Not delivered to the field, and ignored: it goes on to the
            // box and from there to the dialog.
            key->ignore();
            return true;
        }
    }
    return QComboBox::eventFilter(watched, e);
}

void MyComboBox::setUpHistory()
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    if (QCompleter* c = completer()) {
        c->setCompletionMode(QCompleter::InlineCompletion);
        c->setCaseSensitivity(Qt::CaseSensitive);
    }
    watchLineEdit();
}

void MyComboBox::keyPressEvent(QKeyEvent* e)
{
    if (isFiltered(e)) {
        e->ignore();
        return;
    }
    QComboBox::keyPressEvent(e);
}
