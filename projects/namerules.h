#pragma once
// The checks a new file, folder or project name passes while it is typed.
// The two name dialogs word their reasons differently; the rules and their
// order are the same.

#include <QString>
#include <QStringList>

struct NameRuleTexts {
    // Source texts in the context "QObject", translated when shown.
    const char* digit;
    const char* illegal;
    const char* caseOnly;
    const char* exists;
    const char* tooLong;
    const char* empty;
};

// The reason text is refused (translated), or an empty text when it is a
// valid name.  The first rule that applies wins.
QString checkName(const QString& text, const QString& oldName, const QStringList& refusedNames,
                  const NameRuleTexts& texts);

// Whether list holds name, letter case ignored.
bool holdsName(const QStringList& list, const QString& name);
