#pragma once
// What a list row shows of one line of a file: the whole line when it is
// short, otherwise a piece of at most kLinePieceChars characters around the
// place that matters (a match, a definition, a location), with "…" where
// the line goes on.  A minified script has lines of megabytes: one whole
// line in a row costs the list's layout seconds, and a row per match of such
// a line costs the search gigabytes.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

// Characters of the line a piece holds at most (the marks come on top).
constexpr int kLinePieceChars = 200;
// Characters before the place that matters, where the line has them: in a
// wide pane, and in a narrow list, whose row shows little more than its
// start.
constexpr int kLinePieceBefore = 60;
constexpr int kNarrowPieceBefore = 16;

// One line in a text: text[start, end) without its line end.  The text may
// hold only part of a long line: startsEarlier and goesOn then say that the
// line begins before start or goes on after end.
struct LineSpan {
    int start = 0;
    int end = 0;
    bool startsEarlier = false;
    bool goesOn = false;
};

// The line's piece from `before` characters before text[focus] on.  *whole
// (when given) tells whether it is the whole line: a short line that the
// span holds whole is returned as it is, without marks.
QString linePiece(const QString& text, const LineSpan& line, int focus, bool* whole = nullptr,
                  int before = kLinePieceBefore);

// The byte range a piece needs of a line held as UTF-8 (or Latin-1) bytes
// from lineStart to lineEnd: around [focus, focusEnd), wide enough on each
// side that no piece reaches past it, never beyond the line.  Reading only
// these bytes keeps a long line's cost bounded; their decoded text with
// startsEarlier/goesOn set where the range cuts the line gives the same
// piece as the whole line would.
struct ByteRange {
    qint64 from = 0;
    qint64 to = 0;
};
ByteRange linePieceBytes(qint64 lineStart, qint64 lineEnd, qint64 focus, qint64 focusEnd);

// bytes without a UTF-8 sequence cut at either end (the range of a piece may
// cut one; the cut character lies outside every piece).
QByteArray withoutCutSequences(QByteArray bytes, bool cutAtStart, bool cutAtEnd);

// Pieces of some lines of a file, read without holding the file: it is read
// from its start only as far as the piece of the last line asked for needs
// (a line of megabytes is not read to its end once its focus is found),
// and no further than *budget bytes (reduced by what was read).
struct LinePieces {
    bool opened = false;         // false: no regular file could be read there
    QHash<int, QString> pieces;  // line (from 1): its piece
    QHash<int, int> rows;        // line (from 1): the editor's row (from 1) of its piece
    QSet<int> unread;            // lines asked for that lie past the budget
};

// The pieces of `lines` of the UTF-8 file at path, each from `before`
// characters before the first occurrence of focus in the line (its start
// when focus is empty or not there), no-break spaces made blanks.  Lines
// are counted from 1 as a tag file counts them, by line feeds; the editor
// also ends a row at a lone carriage return, so a piece is the editor's row
// that holds the focus, and rows says which row that is.  A line past the
// end of the file, or whose bytes in the piece do not decode cleanly, gets
// no piece.
LinePieces readLinePieces(const QString& path, QList<int> lines, const QByteArray& focus, qint64* budget,
                          int before = kLinePieceBefore);
