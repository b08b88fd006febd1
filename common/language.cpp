/*
 * Chooses, stores and loads the interface language, which is held as an integer. 1 selects the
 * Chinese program file and Qt's own Chinese texts, and 2 selects the English file. A stored 0, or
 * no stored value, falls back on the system locale's country. installTranslations loads the
 * program's file and, for language 1, Qt's file. It installs each one that loads and reports,
 * through reportRefusedStore, any that exists but cannot be opened or is no translation file.
 */
#include "common/language.h"

#include <QCoreApplication>
#include <QFile>
#include <QLibraryInfo>
#include <QTranslator>

#include "base/regularfile.h"
#include "common/storefiles.h"
#include "common/seams.h"

#include <cerrno>
#include <unistd.h>

namespace {
const char kOrganisation[] = "Ostery";
const char kApplication[] = "Tavrin";
}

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
    // A missing key reads as 0, the same as an unset language, so only a nonzero stored value
    // overrides the locale.
    const int stored = settings.value(QStringLiteral("LanguageVersion"), 0).toInt();
    settings.endGroup();
    if (stored == 0)
        return languageForCountry(Seams::systemLocale().country());
    return stored;
}

void saveDefaultLanguageVersion(int version)
{
    CheckedSettings settings(QString::fromLatin1(kOrganisation), QString::fromLatin1(kApplication),
                             CheckedSettings::ForWriting);
    settings.beginGroup(QStringLiteral("DEFAULT"));
    settings.setValue(QStringLiteral("LanguageVersion"), version);
    settings.endGroup();
}

QString translationFile(int language)
{
    switch (language) {
    case 1: return Seams::programDir() + QStringLiteral("/tavrin_cn.qm");
    case 2: return Seams::programDir() + QStringLiteral("/tavrin_en.qm");
    default: return QString();
    }
}

namespace {

bool loadTranslationFile(QTranslator* translator, const QString& file, QString* why)
{
    const int fd = openRegularFile(QFile::encodeName(file).constData());
    // A negative descriptor means failure with its cause left in errno, which is read at once,
    // before another call can change it.
    if (fd < 0) {
        const int error = errno;
        // No file for the language is no fault: the source texts show.
        if (error != ENOENT && why)
            *why = openRegularFileError(file, error);
        return false;
    }
    // Qt opens the file that was checked, whatever has been put at its name
    // since.
    const bool loaded = translator->load(QStringLiteral("/proc/self/fd/%1").arg(fd));
    ::close(fd);
    if (!loaded && why)
        *why = withName(QObject::tr("This is no translation file: "), file);
    return loaded;
}

} // namespace

bool loadTranslation(QTranslator* translator, int language, QString* why)
{
    const QString file = translationFile(language);
    // An unknown language has no file, so it loads nothing and leaves no reason.
    return !file.isEmpty() && loadTranslationFile(translator, file, why);
}

namespace {

QString qtTranslationFile()
{
    return QLibraryInfo::location(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_zh_CN.qm");
}

} // namespace

bool loadQtTranslation(QTranslator* translator, int language, QString* why)
{
    // Only language 1 has a Qt translation; any other language keeps Qt's built-in texts.
    if (language != 1)
        return false;
    return loadTranslationFile(translator, qtTranslationFile(), why);
}

void installTranslations(QTranslator* program, QTranslator* qt, int language)
{
    QString why;
    if (loadTranslation(program, language, &why))
        QCoreApplication::installTranslator(program);
    else if (!why.isEmpty())
        reportRefusedStore(QStringList{translationFile(language)},
                           QObject::tr("%1; the interface shows its English source texts").arg(why));
    // Qt's own texts (the file dialogs, the standard buttons) in the same
    // language.
    why.clear();
    // Without the clear above, a reason left by the program's file would be reported a second time
    // for Qt's file.
    if (loadQtTranslation(qt, language, &why))
        QCoreApplication::installTranslator(qt);
    else if (!why.isEmpty())
        reportRefusedStore(QStringList{qtTranslationFile()},
                           QObject::tr("%1; Qt's own dialogs show their English texts").arg(why));
}

QString withName(const QString& translated, const QString& name, const QString& tail)
{
    // A text containing %1 gets the name put in its place; any other text has the name and tail
    // appended. Example: with the name "a.qm", "Cannot open %1" gives "Cannot open a.qm", and
    // "Cannot open: " gives "Cannot open: a.qm" followed by the tail.
    if (translated.contains(QLatin1String("%1")))
        return translated.arg(name);
    return translated + name + tail;
}
