/*
 * A line edit whose validator admits only digits, a comma and digits. On Return or Enter it emits
 * location for a complete "x,y" and gives up the focus.
 */
#include "capture/vornlineedit.h"

#include <QKeyEvent>
#include <QRegExp>
#include <QRegExpValidator>

namespace {
const char kPointPattern[] = "\\d+,\\d+";
}

VornLineEdit::VornLineEdit(QWidget* parent) : QLineEdit(parent)
{
    setValidator(new QRegExpValidator(QRegExp(QString::fromLatin1(kPointPattern)), this));
}

void VornLineEdit::keyPressEvent(QKeyEvent* event)
{
    QLineEdit::keyPressEvent(event);
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter)
        return;
    const QString value = text();
    // The validator lets unfinished text such as "12," stand, so the whole pattern is checked
    // again.
    if (QRegExp(QString::fromLatin1(kPointPattern)).exactMatch(value)) {
        const QStringList parts = value.split(QLatin1Char(','));
        emit location(parts.at(0).toInt(), parts.at(1).toInt(), false);
    }
    clearFocus();
}
