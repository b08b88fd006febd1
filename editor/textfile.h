#pragma once
// Reading, writing and classifying the text files of projects.  Every
// function returns an empty text on success, otherwise the user-facing error.
// They keep no state between calls and may run on any thread.
//
// No text is ever decoded with replacement characters: bytes that do not
// decode cleanly in the set asked for are refused with an error naming the
// file, and so is a file too large to hold as text.

#include <QByteArray>
#include <QString>

#include <sys/types.h>

class QTextCodec;
struct FileStamp;

// The character set of a file as the detector names it ("UTF-8", "GB18030",
// "ASCII", ...), checked against the file's bytes: an answer whose codec does
// not decode them cleanly, or no answer, falls back to UTF-8 when the bytes
// are UTF-8, else to GB18030 when they decode cleanly in it.  Empty when the
// set cannot be determined (see isUndeterminedTextCode); "the file text code
// check failed!" when the file cannot be opened.
QString getFileTextCode(const QString& path);
// The same for bytes already read whole (a file's bytes as a reader got
// them: the set is that of what is decoded, and the file is not read again).
QString getTextCodeOfBytes(const QByteArray& bytes);

// Whether a name from getFileTextCode means: the set could not be determined.
// Such a file must not be opened or converted as if it were in some set.
bool isUndeterminedTextCode(const QString& code);

// Every line end of text, "\r\n" and a lone "\r" as well as "\n", made a
// line feed.  A row ends at each of the three, in the editor as in the
// output pane; dropping a lone carriage return instead would join two rows
// into one, and with them the lines a search, a check or a save counts.
void lineFeedsOnly(QString& text);
// The same for bytes in a set whose byte 0x0D is the carriage return alone
// (UTF-8, Latin-1).
void lineFeedsOnly(QByteArray& bytes);

// Decodes the whole file with codec (null means UTF-8) into text, its line
// ends made line feeds (lineFeedsOnly) and no-break spaces made spaces.  Bytes the codec
// cannot decode cleanly and files too large to hold as text are refused.  On
// failure text keeps its value.
QString readFile(const QString& path, QString& text, QTextCodec* codec);
// The same for the regular file open at fd (which stays open), named path.
QString readFile(int fd, const QString& path, QString& text, QTextCodec* codec);

// Writes text without carriage returns (its line ends made line feeds,
// lineFeedsOnly), encoded with codec (null means UTF-8), through a save file
// (editor/savefile.h): the file is replaced only when every byte was
// written.  The error names the reason the system gave; written, when given,
// gets the stamp of the file written.
QString writeFile(const QString& path, const QString& text, QTextCodec* codec = nullptr, FileStamp* written = nullptr);

// Rewrites a file in UTF-8 from the character set code (empty: detect it).
// Nothing happens for UTF-8 and ASCII; a set Qt cannot decode, a set that
// cannot be determined and bytes that do not decode cleanly are refused and
// the file is kept as it is.
QString convertUtf8(const QString& path, QString code = QString());

// Copies the text file from into the new file to, in UTF-8 when it was in
// another set (line ends made line feeds as convertUtf8 does).  On an error,
// which names from, nothing is written to to.
QString copyTextFileAsUtf8(const QString& from, const QString& to);
// The same for the regular file open for reading at pinned (-1: the file at
// from); from only names it in errors.  pinned stays open.
QString copyTextFileAsUtf8(int pinned, const QString& from, const QString& to);
// The bytes copyTextFileAsUtf8 writes for the regular file open at pinned
// (-1: the file at from), and its permissions when mode is given.  Empty
// text on success, else why, naming from.
QString textFileAsUtf8(int pinned, const QString& from, QByteArray& bytes, mode_t* mode = nullptr);

// Decodes bytes whole with codec into text.  False, with text left alone,
// when that would drop or replace anything: a byte the codec cannot decode,
// a character cut off at the end, a byte outside the codec's tables.
bool decodeTextCleanly(QTextCodec* codec, const QByteArray& bytes, QString& text);

// True for the suffixes of text files the projects hold.
bool isTextFile(const QString& path);
