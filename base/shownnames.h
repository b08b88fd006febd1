#pragma once
// File names (and other outside text) shown on one row.
//
// A name on disk may hold any byte but "/" and the zero byte.  A line break
// in it splits the row that shows it, so neither half names the file, and
// bytes that are no UTF-8 have no characters at all.  Rows show such names
// escaped, and a backslash of the name doubled, so that no two names show
// the same row.

#include <QByteArray>
#include <QString>

// Whether the bytes are well-formed UTF-8 (no overlong forms, no
// surrogates, nothing above U+10FFFF): a file's text, or a name as the file
// system holds it.
bool isUtf8(const QByteArray& bytes);

// text with its control characters written as escapes: "\n", "\r" and
// "\t", the other ones below U+0080 as "\xNN", the C1 controls and the
// Unicode line and paragraph separators as "\uNNNN", and a backslash as
// "\\" (a name holding the two characters "\n" is not shown as one holding
// a line break).  Everything else stays as it is.
QString oneLineText(const QString& text);

// name as far as it is UTF-8, every other byte as "\xNN" (always 0x80 or
// above, so no control character reads the same, and a backslash of the
// name is doubled), on one row.
QString shownName(const QByteArray& name);
