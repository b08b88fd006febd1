/*
 * Chooses the interface language as a number, taken from the stored setting or, when none is
 * stored, from the system locale's country. It saves the user's choice, maps languages 1 and 2 to
 * translation files in the program folder, and loads the chosen one into a QTranslator.
 */
#include "shell/language.h"

#include <QTranslator>

#include "base/storefiles.h"
#include "shell/seams.h"

namespace {
const char kOrganisation[] = "Ostery";
const char kApplication[] = "Tavrin";
}

// The four listed countries give 1 and every other country gives 2, so the result is never 0.
int languageForCountry(QLocale::Country country)
{
    switch (country) {
    case QLocale::China:
    case QLocale::HongKong:
    case QLocale::Taiwan:
    case QLocale::Macau:
        return 1;
    default:
        return 2;
    }
}

int getDefaultLanguageVersion()
{
    CheckedSettings settings(QString::fromLatin1(kOrganisation), QString::fromLatin1(kApplication));
    settings.beginGroup(QStringLiteral("DEFAULT"));
    const int stored = settings.value(QStringLiteral("LanguageVersion"), 0).toInt();
    settings.endGroup();
    // A stored 0, or no stored value at all (the default is 0), means nothing was chosen yet, so
    // the system locale's country decides.
    if (stored == 0)
        return languageForCountry(Seams::systemLocale().country());
    return stored;
}

void saveDefaultLanguageVersion(int version)
{
    CheckedSettings settings(QString::fromLatin1(kOrganisation), QString::fromLatin1(kApplication));
    settings.beginGroup(QStringLiteral("DEFAULT"));
    settings.setValue(QStringLiteral("LanguageVersion"), version);
    settings.endGroup();
}

QString translationFile(int language)
{
    switch (language) {
    case 1: return Seams::programDir() + QStringLiteral("/tavrin_cn.qm");
    case 2: return Seams::programDir() + QStringLiteral("/tavrin_en.qm");
    // Any other number gives an empty path, which loadTranslation treats as a failure without
    // calling load.
    default: return QString();
    }
}

bool loadTranslation(QTranslator* translator, int language)
{
    const QString file = translationFile(language);
    return !file.isEmpty() && translator->load(file);
}

// A translation holding %1 gets name put in its place. One without it gets name appended, e.g.
// "Open " and "a.lua" give "Open a.lua".
QString withName(const QString& translated, const QString& name)
{
    if (translated.contains(QLatin1String("%1")))
        return translated.arg(name);
    return translated + name;
}
