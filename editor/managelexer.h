#pragma once
// Lexer styles: one style of a lexer, and applying a set of them.
// (Stand-in until the editor's lexer-style work lands.)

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
    int m_number = 0;
    QFont m_font;
    QColor m_colour;
};

class ManageLexer
{
public:
    static void setStyles(QsciLexer*& lexer, const QMap<QString, StyleUnit>& styles);
};
