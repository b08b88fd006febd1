#pragma once
// Reading, writing and classifying the text files of projects.  Every
// function returns an empty text on success, otherwise the user-facing error.
// They keep no state between calls and may run on any thread.

#include <QString>

class QTextCodec;

// The character set of a file as the detector names it ("UTF-8", "GB18030",
// "ASCII", ...), the locale codec's name when no detector was confident, or
// "the file text code check failed!" when the file cannot be opened.
QString getFileTextCode(const QString& path);

// Decodes the whole file with codec (null means UTF-8) into text, dropping
// carriage returns and turning no-break spaces into spaces.  On failure text
// keeps its value.
QString readFile(const QString& path, QString& text, QTextCodec* codec);

// Writes text without carriage returns, encoded with codec (null means
// UTF-8).  The file is replaced only when every byte was written.
QString writeFile(const QString& path, const QString& text, QTextCodec* codec = nullptr);

// Rewrites a file in UTF-8 from the character set code (empty: detect it).
// Nothing happens for UTF-8 and ASCII; a set Qt cannot decode is refused.
QString convertUtf8(const QString& path, QString code = QString());

// True for the suffixes of text files the projects hold.
bool isTextFile(const QString& path);
