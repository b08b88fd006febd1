#include "projects/namerules.h"

#include <QObject>

namespace {
// Characters no file name of any of the phone's or the computer's systems may hold.
const QString kIllegal = QStringLiteral("\\/:*?\"<>");
const int kMaxLength = 256;
} // namespace

bool hasIllegalNameCharacter(const QString& name)
{
    for (const QChar c : name) {
        if (kIllegal.contains(c))
            return true;
    }
    return false;
}

NameClash nameClash(const QString& text, const QString& oldName, const QStringList& refusedNames,
                    Qt::CaseSensitivity nameCase)
{
    const bool caseOnly = !oldName.isEmpty() && text != oldName && text.compare(oldName, Qt::CaseInsensitive) == 0;
    if (caseOnly && nameCase == Qt::CaseInsensitive)
        return NameClash::CaseOnly;
    for (const QString& entry : refusedNames) {
        if (caseOnly && entry == oldName)
            continue;  // the entry being renamed
        if (entry.compare(text, Qt::CaseInsensitive) == 0)
            return NameClash::Taken;
    }
    return NameClash::None;
}

QString checkName(const QString& text, const QString& oldName, const QStringList& refusedNames,
                  const NameRuleTexts& texts, Qt::CaseSensitivity nameCase)
{
    if (!text.isEmpty() && text.at(0) >= QLatin1Char('0') && text.at(0) <= QLatin1Char('9'))
        return QObject::tr(texts.digit);
    if (hasIllegalNameCharacter(text))
        return QObject::tr(texts.illegal);
    // A name that begins with a dot is hidden: the tree, find and the
    // package pass over it, and the file would be lost to the project.
    if (text.startsWith(QLatin1Char('.')))
        return QObject::tr(texts.dot);
    switch (nameClash(text, oldName, refusedNames, nameCase)) {
    case NameClash::CaseOnly:
        return QObject::tr(texts.caseOnly);
    case NameClash::Taken:
        return QObject::tr(texts.exists);
    case NameClash::None:
        break;
    }
    if (text.size() > kMaxLength)
        return QObject::tr(texts.tooLong);
    if (text.isEmpty())
        return QObject::tr(texts.empty);
    return QString();
}

bool isPackableName(const QString& name)
{
    return !name.contains(QLatin1Char('\\')) && !name.contains(QLatin1Char(':'));
}
