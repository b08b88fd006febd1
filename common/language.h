#pragma once
// The UI language: 1 Chinese, 2 English, 0 not chosen (the system locale
// decides).  Stored under "LanguageVersion" in "DEFAULT".

#include <QLocale>
#include <QString>

class QTranslator;

// The stored language; for 0 the system locale's country decides (China,
// Hong Kong, Taiwan and Macau give 1, every other country 2) without storing
// it.  Any other stored value is returned as it is.
int getDefaultLanguageVersion();
void saveDefaultLanguageVersion(int version);

// The language the system locale of `country` gives.
int languageForCountry(QLocale::Country country);

// The translation file of a language beside the program ("tavrin_cn.qm" for
// 1, "tavrin_en.qm" for 2); empty for any other value.
QString translationFile(int language);

// Loads the translation of `language` into `translator`; false when there is
// none for that value or the file cannot be loaded.  Only a regular file is
// loaded, the one that was checked.  When a file of the language is there
// but cannot be loaded, *why (if given) says why, naming it (for the log: the
// source texts show instead).
bool loadTranslation(QTranslator* translator, int language, QString* why = nullptr);

// Qt's own translation for `language` (its dialogs' buttons, the file
// dialogs' labels), from Qt's translations folder; none for English, whose
// texts Qt's are.  False and *why as above.
bool loadQtTranslation(QTranslator* translator, int language, QString* why = nullptr);

// Loads both translations of `language` and installs those that loaded,
// as the program starts.  A file of the language that is there but cannot
// be loaded is named once in the log and in the window (which shows the
// English source texts instead): the report of a refused store, which the
// window's output pane shows once it is there.
void installTranslations(QTranslator* program, QTranslator* qt, int language);

// A translated text that a name follows.  A translation may place the name
// itself with "%1" (to put a question mark after it, or the words in another
// order); any other text is followed by the name and then by tail (the
// source text's own end, such as ")?").
QString withName(const QString& translated, const QString& name, const QString& tail = QString());
