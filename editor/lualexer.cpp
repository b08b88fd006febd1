/*
 * Reads the abbreviation table from XML and sets up the Lua lexer's completion words and keyword
 * sets. readXml reads the resource and hands its bytes to readCustomKeywords, which gives an empty
 * table when the XML does not parse or its root is wrong. The document installs that table with
 * SetCustomKeywordMatch, and GetKeywordDetails looks words up in it. The constructor fills a
 * completion list with the abbreviations, and the destructor waits for that list's preparation to
 * finish.
 */
#include "editor/lualexer.h"

#include "editor/calltiplist.h"

#include <QDomDocument>
#include <QFile>

CustomKeywords readXml()
{
    QFile file(QStringLiteral(":/luaCustomKeywords.xml"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return readCustomKeywords(file.readAll());
}

CustomKeywords readCustomKeywords(const QByteArray& xml)
{
    CustomKeywords table;
    QDomDocument document;
    if (!document.setContent(xml))
        return table;
    const QDomElement root = document.documentElement();
    if (root.tagName() != QLatin1String("customKeywords"))
        return table;
    for (QDomElement entry = root.firstChildElement(QStringLiteral("customKeyword")); !entry.isNull();
         entry = entry.nextSiblingElement()) {
        const QDomElement name = entry.firstChildElement(QStringLiteral("name"));
        const QDomElement detail = entry.firstChildElement(QStringLiteral("detail"));
        // An entry without a name or a detail child adds nothing.
        if (name.isNull() || detail.isNull())
            continue;
        // Both texts are trimmed; a name given twice keeps the detail of its last entry.
        table[name.text().trimmed().toUtf8().toStdString()] = detail.text().trimmed().toUtf8().toStdString();
    }
    return table;
}

LuaLexer::LuaLexer(QObject* parent)
    : QsciLexerLua(parent)
{
    // The abbreviations are in the completion list from the start; the list
    // filled later from the API database keeps them (it reuses this object).
    auto* list = new CallTipList(this);
    for (const QString& word : abbreviations())
        list->add(word);
    list->prepareList();
    // Seven words take a moment; ready before anyone refills the list.
    list->finishPreparation(1000);
    setAPIs(list);
}

LuaLexer::~LuaLexer()
{
    // The completion list may still be prepared on QScintilla's thread.
    if (auto* list = qobject_cast<CallTipList*>(apis()))
        list->finishPreparation(5000);
}

QStringList LuaLexer::abbreviations()
{
    return QStringLiteral("ifi ife whilet fori forip forpa repeatun").split(QLatin1Char(' '));
}

const char* LuaLexer::keywords(int set) const
{
    // The same words as abbreviations(), so the words that are coloured and the words offered
    // match only while both strings agree.
    if (set == 5)
        return "ifi ife whilet fori forip forpa repeatun";  // abbreviations()
    if (set >= 1 && set <= 4)
        return QsciLexerLua::keywords(set);
    return nullptr;
}

void LuaLexer::SetCustomKeywordMatch(const CustomKeywords& table)
{
    m_table = table;
}

std::string LuaLexer::GetKeywordDetails(const std::string& word) const
{
    // An empty table answers every word with the word itself, as a miss does.
    if (m_table.empty())
        return word;
    const auto it = m_table.find(word);
    return it == m_table.end() ? word : it->second;
}

QStringList LuaLexer::autoCompletionWordSeparators() const
{
    return {QStringLiteral("."), QStringLiteral(":")};
}
