#include "projects/namerules.h"

#include <QObject>

namespace {
// Characters no file name of any of the phone's or the computer's systems may hold.
const QString kIllegal = QStringLiteral("\\/:*?\"<>");
const int kMaxLength = 256;
} // namespace

bool holdsName(const QStringList& list, const QString& name)
{
    for (const QString& entry : list) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QString checkName(const QString& text, const QString& oldName, const QStringList& refusedNames,
                  const NameRuleTexts& texts)
{
    if (!text.isEmpty() && text.at(0) >= QLatin1Char('0') && text.at(0) <= QLatin1Char('9'))
        return QObject::tr(texts.digit);
    for (const QChar c : text) {
        if (kIllegal.contains(c))
            return QObject::tr(texts.illegal);
    }
    if (!oldName.isEmpty() && text != oldName && text.compare(oldName, Qt::CaseInsensitive) == 0)
        return QObject::tr(texts.caseOnly);
    if (holdsName(refusedNames, text))
        return QObject::tr(texts.exists);
    if (text.size() > kMaxLength)
        return QObject::tr(texts.tooLong);
    if (text.isEmpty())
        return QObject::tr(texts.empty);
    return QString();
}
