#pragma once
// Lexer styles: one style of a lexer, reading a lexer's styles into a map
// keyed by description and applying such a map back, and the style tables in
// the format of ":/lexerColor.txt" (arrays "LEXERLUA" and "LEXERJSON").

#include <QColor>
#include <QFont>
#include <QMap>
#include <QString>

class QsciLexer;

class StyleUnit
{
public:
    StyleUnit() = default;
    StyleUnit(const QString& description, int number, const QFont& font, const QColor& colour)
        : m_description(description), m_number(number), m_font(font), m_colour(colour) {}

    QString getDescription() const { return m_description; }
    int getNumber() const { return m_number; }
    QFont getFont() const { return m_font; }
    QColor getColor() const { return m_colour; }

private:
    QString m_description;
    int m_number = -1;
    QFont m_font;
    QColor m_colour;
};

class ManageLexer
{
public:
    // Every described style of the lexer (a later style with the same
    // description replaces an earlier one); empty for a null lexer.
    static QMap<QString, StyleUnit> getStyles(QsciLexer* lexer);
    // Font, then colour, of each unit's style number; editors using the
    // lexer are restyled.
    static void setStyles(QsciLexer*& lexer, const QMap<QString, StyleUnit>& styles);

    // One array of a style table, keyed by description; none when the table
    // or its lock file is no regular file (the user is told once).
    static QMap<QString, StyleUnit> readTable(const QString& file, const QString& array);
    // Writes one array, one row per style in map order.  False when the
    // table file could not be written, or is no regular file (then nothing
    // is written).
    static bool writeTable(const QString& file, const QString& array, const QMap<QString, StyleUnit>& styles);

    // The user's own table, where edited styles are kept (the built-in
    // ":/lexerColor.txt" cannot be written).
    static QString userTablePath();
    // Applies the user's table, else the built-in one, to the two lexers; an
    // array without rows leaves its lexer as it is.
    static void loadStyleTables(QsciLexer* lua, QsciLexer* json);
    // Keeps both lexers' styles in the user's table.
    static bool saveStyleTables(QsciLexer* lua, QsciLexer* json);
};

