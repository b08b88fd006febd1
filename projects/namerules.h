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
    const char* dot;
    const char* caseOnly;
    const char* exists;
    const char* tooLong;
    const char* empty;
};

// What a new name meets among the names already taken.
enum class NameClash {
    None,
    CaseOnly,  // a rename that changes only the letter case, where case is ignored
    Taken      // a name of the refused list
};

// How text, a new name (oldName: the entry's present name when it is renamed,
// else empty), meets refusedNames.  The refused names are compared with the
// letter case ignored, as every system the project goes to may ignore it.
// nameCase says how the file system that holds the entry compares its names:
// where it tells case apart, a name that differs from the old one only in
// letter case is a rename like any other, and the entry's own old name in
// the list is no other entry it could clash with.
NameClash nameClash(const QString& text, const QString& oldName, const QStringList& refusedNames,
                    Qt::CaseSensitivity nameCase);

// The reason text is refused (translated), or an empty text when it is a
// valid name.  The first rule that applies wins.
QString checkName(const QString& text, const QString& oldName, const QStringList& refusedNames,
                  const NameRuleTexts& texts, Qt::CaseSensitivity nameCase = Qt::CaseInsensitive);

// Whether name holds a character no file name of the phone's or the
// computer's systems may hold (the name dialogs refuse it).
bool hasIllegalNameCharacter(const QString& name);

// Whether a file or folder of this name can go into a script package: the
// phone takes a backslash for a folder separator and refuses a colon (as
// the name dialogs refuse both), so a package holding
// either is unpacked wrongly or refused whole, after it was sent.
bool isPackableName(const QString& name);
