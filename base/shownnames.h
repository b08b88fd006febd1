#pragma once
// File names (and other outside text) shown on one row.
//
// A name on disk may hold any byte but "/" and the zero byte.  A line break
// in it splits the row that shows it, so neither half names the file, and
// bytes that are no UTF-8 have no characters at all.  Rows show such names
// escaped; where a row is read back (a find result opened by a double
// click), fromOneLineText gives the name again.

#include <QByteArray>
#include <QString>

// Whether the bytes are well-formed UTF-8 (no overlong forms, no
// surrogates, nothing above U+10FFFF): a file's text, or a name as the file
// system holds it.
bool isUtf8(const QByteArray& bytes);

// text with its control characters written as escapes: "\n", "\r" and
// "\t", the other ones below U+0080 as "\xNN", the C1 controls and the
// Unicode line and paragraph separators as "\uNNNN".  Everything else,
// a backslash included, stays as it is.
QString oneLineText(const QString& text);

// The text that oneLineText gave shown, its escapes taken back.  A
// backslash that begins no escape stays as it is.
QString fromOneLineText(const QString& shown);

// name as far as it is UTF-8, every other byte as "\xNN" (always 0x80 or
// above, so no control character reads the same), on one row.
QString shownName(const QByteArray& name);
