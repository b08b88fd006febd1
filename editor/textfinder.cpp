/*
 * Finds a pattern in text, optionally ignoring ASCII case and optionally only as a whole word, and
 * lists the lines of its matches. TextFinder holds the pattern, folded once at construction;
 * callers fold the searched text the same way and pass both forms to find, which searches the
 * folded form and checks word boundaries on the original. Folding changes only ASCII letters, so
 * both forms have equal lengths and share positions. findAllLines keeps the current line and its
 * start, counting line feeds only between one match and the next.
 */
#include "editor/textfinder.h"

#include "editor/linepiece.h"

#include <algorithm>

namespace {

enum class CharClass { Space, LineEnd, Word, Punctuation };

// Control characters below 0x20, such as a tab, count as Space, while CR and LF are line ends.
// Above ASCII, a lone surrogate, private-use or unassigned code point also counts as Space.
CharClass classOf(uint c)
{
    if (c < 0x80) {
        if (c == '\r' || c == '\n')
            return CharClass::LineEnd;
        if (c < 0x20 || c == ' ')
            return CharClass::Space;
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')
            return CharClass::Word;
        return CharClass::Punctuation;
    }
    switch (QChar::category(c)) {
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return CharClass::LineEnd;
    case QChar::Separator_Space:
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Other_PrivateUse:
    case QChar::Other_NotAssigned:
        return CharClass::Space;
    case QChar::Punctuation_Connector:
    case QChar::Punctuation_Dash:
    case QChar::Punctuation_Open:
    case QChar::Punctuation_Close:
    case QChar::Punctuation_InitialQuote:
    case QChar::Punctuation_FinalQuote:
    case QChar::Punctuation_Other:
    case QChar::Symbol_Math:
    case QChar::Symbol_Currency:
    case QChar::Symbol_Modifier:
    case QChar::Symbol_Other:
        return CharClass::Punctuation;
    default:  // letters, digits and other numbers, marks
        return CharClass::Word;
    }
}

uint codePointAt(const QString& text, int i)
{
    const QChar c = text.at(i);
    if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
        return QChar::surrogateToUcs4(c, text.at(i + 1));
    return c.unicode();
}

// i must be at least 1. A low surrogate preceded by a high one yields the combined code point;
// otherwise the single unit is returned.
uint codePointBefore(const QString& text, int i)
{
    const QChar c = text.at(i - 1);
    if (c.isLowSurrogate() && i >= 2 && text.at(i - 2).isHighSurrogate())
        return QChar::surrogateToUcs4(text.at(i - 2), c);
    return c.unicode();
}

bool isWordOrPunctuation(CharClass c)
{
    return c == CharClass::Word || c == CharClass::Punctuation;
}

} // namespace

TextFinder::TextFinder(const QString& text, bool caseSensitive, bool wholeWord)
    : m_text(caseSensitive ? text : foldForSearch(text)),
      m_matcher(m_text, Qt::CaseSensitive),
      m_caseSensitive(caseSensitive),
      m_wholeWord(wholeWord)
{
}

// "Ab É" becomes "ab É": only A to Z change, so every index of the result matches the input.
QString TextFinder::foldForSearch(const QString& text)
{
    // The editor's find ignores the case of the ASCII letters only.
    QString folded = text;
    QChar* c = folded.data();
    for (const QChar* end = c + folded.size(); c != end; ++c) {
        const ushort u = c->unicode();
        if (u >= 'A' && u <= 'Z')
            *c = QChar(u + ('a' - 'A'));
    }
    return folded;
}

// In "foo.bar", "bar" at 4..7 passes: 'b' is Word, '.' before it is Punctuation, and the end is
// the text's end. "oo" at 1..3 fails because 'f' and 'o' are both Word.
bool TextFinder::isWholeWordAt(const QString& text, int start, int end) const
{
    // A match is a whole word when a change of character class lies at both
    // of its ends, and the characters inside those ends are word characters
    // or punctuation.
    if (start > 0) {
        const CharClass first = classOf(codePointAt(text, start));
        if (!isWordOrPunctuation(first) || first == classOf(codePointBefore(text, start)))
            return false;
    }
    if (end < text.size()) {
        const CharClass last = classOf(codePointBefore(text, end));
        if (!isWordOrPunctuation(last) || last == classOf(codePointAt(text, end)))
            return false;
    }
    return true;
}

int TextFinder::find(const QString& text, const QString& folded, int from) const
{
    if (m_text.isEmpty())
        return -1;
    const QString& haystack = m_caseSensitive ? text : folded;
    int pos = from;
    while ((pos = haystack.indexOf(m_text, pos, Qt::CaseSensitive)) >= 0) {
        if (!m_wholeWord || isWholeWordAt(text, pos, pos + m_text.size()))
            return pos;
        // Stepping by one rather than by the pattern's length lets a whole-word match start inside
        // a rejected one.
        ++pos;
    }
    return -1;
}

QVector<int> TextFinder::findAll(const QString& text) const
{
    QVector<int> starts;
    const QString folded = m_caseSensitive ? QString() : foldForSearch(text);
    int pos = 0;
    while ((pos = find(text, folded, pos)) >= 0) {
        starts.append(pos);
        // Matches do not overlap: "aaa" with pattern "aa" gives only 0.
        pos += m_text.size();
    }
    return starts;
}

QVector<LineMatch> findAllLines(const QString& text, const TextFinder& finder, int most, qint64* total)
{
    QVector<LineMatch> matches;
    if (total)
        *total = 0;
    // With no match to collect and no total to count, there is nothing to search for.
    if (finder.isEmpty() || (most == 0 && !total))
        return matches;
    const QString folded = finder.caseSensitive() ? QString() : TextFinder::foldForSearch(text);
    const ushort* units = text.utf16();
    // The line of the last match: its number, where it starts and (once
    // looked up) where it ends.  Each is found once per line.
    int line = 0;
    int lineStart = 0;
    int lineEnd = -1;
    int counted = 0;  // line feeds before this index are in line
    int pos = 0;
    while ((pos = finder.find(text, folded, pos)) >= 0) {
        if (total)
            ++*total;
        for (const ushort *p = units + counted, *stop = units + pos; (p = std::find(p, stop, ushort('\n'))) != stop;
             ++p) {
            ++line;
            lineStart = int(p - units) + 1;
            lineEnd = -1;
        }
        counted = pos;
        // A negative most means no limit. Past the limit, matches are still counted into total
        // when it is given.
        if (most < 0 || matches.size() < most) {
            if (lineEnd < 0) {
                lineEnd = text.indexOf(QLatin1Char('\n'), pos);
                if (lineEnd < 0)
                    lineEnd = text.size();
            }
            LineMatch match;
            match.line = line;
            bool whole = false;
            LineSpan span;
            span.start = lineStart;
            span.end = lineEnd;
            match.text = linePiece(text, span, pos, &whole);
            // A line ended by a feed, rather than by the end of the text, keeps its feed when
            // linePiece reports the whole line.
            if (whole && lineEnd < text.size())
                match.text += QLatin1Char('\n');
            matches.append(match);
        } else if (!total) {
            break;
        }
        pos += finder.length();
    }
    return matches;
}
