/*
 * Moves QScintilla lexer styles between lexers and INI style tables. getStyles and setStyles copy
 * font and colour per style number, and readTable and writeTable map one named array of a table.
 * loadStyleTables and saveStyleTables join these for the Lua and JSON lexers. Loading prefers the
 * user's table in the app config location over the built-in resource, and swaps font families not
 * installed here for an installed monospace one; saving writes both arrays into the user's table.
 */
#include "editor/managelexer.h"

#include <Qsci/qscilexer.h>

#include <QDir>
#include <QFontDatabase>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include "common/settingsstore.h"

QMap<QString, StyleUnit> ManageLexer::getStyles(QsciLexer* lexer)
{
    QMap<QString, StyleUnit> styles;
    if (!lexer)
        return styles;
    // A lexer needing 5 style bits has styles 0 to 31; every number is asked, and numbers without
    // a description are skipped as no real style.
    const int count = 1 << lexer->styleBitsNeeded();
    for (int style = 0; style < count; ++style) {
        const QString description = lexer->description(style);
        if (!description.isEmpty())
            styles.insert(description, StyleUnit(description, style, lexer->font(style), lexer->color(style)));
    }
    return styles;
}

void ManageLexer::setStyles(QsciLexer*& lexer, const QMap<QString, StyleUnit>& styles)
{
    if (!lexer)
        return;
    // Each unit carries its own style number, so the map's key plays no part in which style is
    // changed.
    for (auto it = styles.cbegin(); it != styles.cend(); ++it) {
        lexer->setFont(it->getFont(), it->getNumber());
        lexer->setColor(it->getColor(), it->getNumber());
    }
}

QMap<QString, StyleUnit> ManageLexer::readTable(const QString& file, const QString& array)
{
    QMap<QString, StyleUnit> styles;
    if (!SettingsStore::settingsFileUsable(file))
        return styles;
    QSettings table(file, QSettings::IniFormat);
    const QList<int> rows = SettingsStore::beginReadPresentArray(table, array);
    // Rows are visited by the indices beginReadPresentArray returns; two rows with the same
    // description leave only the later one in the map.
    for (const int i : rows) {
        table.setArrayIndex(i);
        const QString description = table.value(QStringLiteral("DESCRIPTION")).toString();
        // Font and colour are rebuilt from the family name, point size and colour name in the same
        // form writeTable stores them.
        const QFont font(table.value(QStringLiteral("FONTNAME")).toString(),
                         table.value(QStringLiteral("FONTSIZE")).toInt());
        styles.insert(description, StyleUnit(description, table.value(QStringLiteral("ID")).toInt(), font,
                                             QColor(table.value(QStringLiteral("COLOR")).toString())));
    }
    table.endArray();
    return styles;
}

bool ManageLexer::writeTable(const QString& file, const QString& array, const QMap<QString, StyleUnit>& styles)
{
    // Nothing is written over a file that is no regular file, nor waits on
    // a lock another program keeps.
    if (!SettingsStore::settingsFileUsable(file, true))
        return false;
    QSettings table(file, QSettings::IniFormat);
    table.remove(array);  // no rows of a longer earlier table stay behind
    table.beginWriteArray(array, styles.size());
    // Rows are numbered in map order, that is by description and not by style number; the ID
    // column keeps the number.
    int row = 0;
    for (auto it = styles.cbegin(); it != styles.cend(); ++it, ++row) {
        table.setArrayIndex(row);
        table.setValue(QStringLiteral("DESCRIPTION"), it->getDescription());
        table.setValue(QStringLiteral("ID"), it->getNumber());
        table.setValue(QStringLiteral("FONTNAME"), it->getFont().family());
        table.setValue(QStringLiteral("FONTSIZE"), it->getFont().pointSize());
        table.setValue(QStringLiteral("COLOR"), it->getColor().name());
    }
    table.endArray();
    return SettingsStore::settingsWritten(table);
}

QString ManageLexer::userTablePath()
{
    // Loading and saving use this same path in the per-application writable config directory.
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QStringLiteral("/lexerColor.txt");
}

namespace {

// The table names the font of another system; code wants a monospace one
// that is installed here.
QMap<QString, StyleUnit> withInstalledFonts(const QMap<QString, StyleUnit>& styles)
{
    // The first installed family of the list wins; when none is installed, the system's
    // fixed-pitch font is used.
    const QFontDatabase fonts;
    QString fallback;
    for (const char* family : {"DejaVu Sans Mono", "Liberation Mono", "Noto Mono", "WenQuanYi Micro Hei Mono"}) {
        if (fonts.hasFamily(QLatin1String(family))) {
            fallback = QLatin1String(family);
            break;
        }
    }
    if (fallback.isEmpty())
        fallback = QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
    QMap<QString, StyleUnit> result;
    for (const StyleUnit& unit : styles) {
        QFont font = unit.getFont();
        // Only families missing here are replaced; size, colour and style number are carried over
        // unchanged.
        if (!fonts.hasFamily(font.family()))
            font.setFamily(fallback);
        result.insert(unit.getDescription(), StyleUnit(unit.getDescription(), unit.getNumber(), font, unit.getColor()));
    }
    return result;
}

} // namespace

void ManageLexer::loadStyleTables(QsciLexer* lua, QsciLexer* json)
{
    const QString user = userTablePath();
    // Checked once for both lexers; without a user table each array comes from the built-in one.
    const bool haveUser = QFileInfo(user).isFile();
    const struct {
        QsciLexer* lexer;
        const char* array;
    } tables[] = {{lua, "LEXERLUA"}, {json, "LEXERJSON"}};
    for (const auto& entry : tables) {
        QMap<QString, StyleUnit> styles;
        if (haveUser)
            styles = readTable(user, QLatin1String(entry.array));
        // A user table lacking this array, or holding it empty, falls back to the built-in table
        // for this lexer alone, so the two lexers may be styled from different tables.
        if (styles.isEmpty())
            styles = readTable(QStringLiteral(":/lexerColor.txt"), QLatin1String(entry.array));
        QsciLexer* lexer = entry.lexer;
        // A null lexer is passed on and setStyles returns at once.
        if (!styles.isEmpty())
            setStyles(lexer, withInstalledFonts(styles));
    }
}

bool ManageLexer::saveStyleTables(QsciLexer* lua, QsciLexer* json)
{
    const QString user = userTablePath();
    // Creates the config directory, which need not exist before the first save.
    QDir().mkpath(QFileInfo(user).absolutePath());
    bool ok = true;
    if (lua)
        ok = writeTable(user, QStringLiteral("LEXERLUA"), getStyles(lua)) && ok;
    if (json)
        ok = writeTable(user, QStringLiteral("LEXERJSON"), getStyles(json)) && ok;
    return ok;
}
