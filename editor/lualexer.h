#pragma once
// The Lua lexer of the documents: QScintilla's Lua lexer with the program's
// abbreviation table.  Accepting an abbreviation in the completion list
// inserts its expansion (TextDocument); the abbreviations themselves are the
// lexer's fifth keyword set, so they are coloured as "User defined 1".

#include <Qsci/qscilexerlua.h>

#include <QStringList>

#include <map>
#include <string>

// Abbreviation -> expansion, both UTF-8.
using CustomKeywords = std::map<std::string, std::string>;

// The table of ":/luaCustomKeywords.xml"; empty when the resource is missing
// or is not such a table.
CustomKeywords readXml();
// The same from XML text (the resource's format).
CustomKeywords readCustomKeywords(const QByteArray& xml);

class LuaLexer : public QsciLexerLua
{
    Q_OBJECT
public:
    explicit LuaLexer(QObject* parent = nullptr);
    ~LuaLexer() override;

    // Sets 1 to 4 are the lexer's own Lua words; set 5 the abbreviations.
    const char* keywords(int set) const override;

    // "." first: the call-tip list joins the words of a qualified name
    // (screen.findColor) with the first separator.
    QStringList autoCompletionWordSeparators() const override;

    // The abbreviations the completion list offers (keyword set 5).
    static QStringList abbreviations();

    // Installs a copy of the table.
    void SetCustomKeywordMatch(const CustomKeywords& table);
    // The expansion of word, or word itself when the table does not hold it.
    virtual std::string GetKeywordDetails(const std::string& word) const;

private:
    CustomKeywords m_table;
};
