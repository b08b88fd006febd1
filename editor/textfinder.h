#pragma once
// Plain-text search without a widget, with the answers of the editor's own
// find: letter case ignored for the ASCII letters only (as the editor does),
// whole words by the editor's
// character classes (letters, digits, marks and "_" are word characters,
// punctuation and symbols a class of their own, so "==" is a whole word
// between blanks but not inside "==="), matches walked from the start, each
// search going on where the previous match ended.  Usable on any thread.

#include <QString>
#include <QStringMatcher>
#include <QVector>

class TextFinder
{
public:
    TextFinder(const QString& text, bool caseSensitive, bool wholeWord);

    bool isEmpty() const { return m_text.isEmpty(); }
    bool caseSensitive() const { return m_caseSensitive; }
    bool wholeWord() const { return m_wholeWord; }

    // The next match in text at or after from (UTF-16 index); -1 when none.
    // folded is text case-folded (foldForSearch) when the search ignores
    // case, else ignored.
    int find(const QString& text, const QString& folded, int from) const;
    int length() const { return m_text.size(); }

    // Every match of the walk: start indexes in text.
    QVector<int> findAll(const QString& text) const;

    // What the search compares when it ignores case (same length as text).
    static QString foldForSearch(const QString& text);

private:
    bool isWholeWordAt(const QString& text, int start, int end) const;

    QString m_text;    // as typed, or folded when case does not matter
    QStringMatcher m_matcher;
    bool m_caseSensitive;
    bool m_wholeWord;
};

// One answer of a find-all: the line of a match (counted from 0) and what a
// row shows of that line: the whole line with its line end when it is
// short, else a bounded piece of it around the match (linePiece).  A line
// with several matches is answered once for each.
struct LineMatch {
    int line = 0;
    QString text;
};

// Every match of finder in text as the editor's find-all reports it; lines
// end at line feeds.  Only the first `most` matches are answered (every one
// when most is negative); *total, when given, counts them all.  The work
// grows with the text and the matches, never with matches times the length
// of their lines.
QVector<LineMatch> findAllLines(const QString& text, const TextFinder& finder, int most = -1,
                                qint64* total = nullptr);
