#include "editor/textfile.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QTextCodec>
#include <QTextDecoder>
#include <QtEndian>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <uchardet/uchardet.h>

#include "base/regularfile.h"
#include "base/shownnames.h"
#include "editor/savefile.h"

namespace {

const char kCheckFailed[] = "the file text code check failed!";

// Text is held twice while it is decoded (the bytes and a string of up to
// one character per byte, two bytes each), and a string holds fewer than
// 2^30 characters: half a gigabyte of bytes is the most taken as text.
constexpr qint64 kMaxTextBytes = qint64(512) * 1024 * 1024;

QTextCodec* utf8Codec()
{
    return QTextCodec::codecForName("UTF-8");
}

bool isUtf8OrAscii(const QString& code)
{
    const QString name = code.simplified();
    return name.compare(QLatin1String("utf-8"), Qt::CaseInsensitive) == 0
        || name.compare(QLatin1String("ASCII"), Qt::CaseInsensitive) == 0;
}

// The answers the rest of the program knows.  The detector library cannot be
// restricted to the Chinese, Japanese and Korean probers here, so its other
// answers (single-byte sets of other languages) count as no answer; its
// Korean prober's name for the set is the EUC-KR family.
QString knownCharsetName(const QByteArray& detected)
{
    static const char* const known[] = {
        "UTF-8", "UTF-16", "UTF-32", "ASCII", "ISO-8859-1",
        "ISO-2022-CN", "ISO-2022-JP", "ISO-2022-KR", "HZ-GB-2312",
        "SHIFT_JIS", "EUC-JP", "GB18030", "EUC-KR", "BIG5", "EUC-TW",
        "WINDOWS-1252",
    };
    const QByteArray name = detected.toUpper();
    for (const char* k : known) {
        if (name == k)
            return QString::fromLatin1(k);
    }
    if (name == "UHC")
        return QStringLiteral("EUC-KR");
    return QString();
}

bool isSevenBit(const QByteArray& bytes)
{
    for (const char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

bool isUnicodeCodec(const QTextCodec* codec)
{
    switch (codec->mibEnum()) {
    case 106:                                // UTF-8
    case 1013: case 1014: case 1015:         // UTF-16 BE, LE, with mark
    case 1017: case 1018: case 1019:         // UTF-32 with mark, BE, LE
        return true;
    default:
        return false;
    }
}

// Decodes bytes whole and tells whether that lost or replaced nothing.  The
// library behind most legacy codecs drops an incomplete last character
// without a word and maps some bytes outside its tables to private-use
// characters, so those are caught here as well.
bool decodeCleanly(QTextCodec* codec, const QByteArray& bytes, QString* out)
{
    QString text;
    if (isUnicodeCodec(codec)) {
        QTextCodec::ConverterState state;
        text = codec->toUnicode(bytes.constData(), bytes.size(), &state);
        if (state.invalidChars != 0 || state.remainingChars != 0)
            return false;
    } else {
        QTextDecoder decoder(codec);
        text = decoder.toUnicode(bytes);
        // A line feed after the end shows a character cut off there.
        if (decoder.toUnicode("\n", 1) != QLatin1String("\n") || decoder.hasFailure())
            return false;
        const bool privateUseIsText = codec->mibEnum() == 114; // GB18030 maps real characters there
        for (const QChar c : qAsConst(text)) {
            const ushort u = c.unicode();
            if (u == 0xFFFD || (u >= 0x80 && u <= 0x9F) || (!privateUseIsText && u >= 0xE000 && u <= 0xF8FF))
                return false;
        }
    }
    if (out)
        *out = text;
    return true;
}

// Whether every byte above 7 bits pairs into a character of the simplified
// Chinese national set, mostly of its common half.  Short Chinese texts are
// often answered as a Western single-byte set; Western text rarely puts two
// such letters side by side, and almost never from the upper-case row.
bool looksLikeGb2312(const QByteArray& bytes)
{
    int common = 0, rare = 0, symbols = 0;
    for (int i = 0; i < bytes.size(); ++i) {
        const auto lead = static_cast<unsigned char>(bytes.at(i));
        if (lead < 0x80)
            continue;
        if (i + 1 >= bytes.size())
            return false;
        const auto trail = static_cast<unsigned char>(bytes.at(i + 1));
        if (lead < 0xA1 || lead > 0xF7 || trail < 0xA1 || trail > 0xFE)
            return false;
        if (lead < 0xB0)
            ++symbols;
        else if (lead <= 0xD7)
            ++common;
        else
            ++rare;
        ++i;
    }
    return common > 0 && common >= rare;
}

// Escape forms of Chinese text that the detector takes for plain 7-bit text.
QString sevenBitChinese(const QByteArray& bytes, QString* text)
{
    if (bytes.contains("\x1b$)A") || bytes.contains("\x1b$)G") || bytes.contains("\x1b$*H")) {
        QTextCodec* cn = QTextCodec::codecForName("ISO-2022-CN");
        if (cn && decodeCleanly(cn, bytes, text))
            return QStringLiteral("ISO-2022-CN");
    }
    if (bytes.contains("~{") && bytes.contains("~}")) {
        QString decoded;
        QTextCodec* hz = QTextCodec::codecForName("HZ-GB-2312");
        if (hz && decodeCleanly(hz, bytes, &decoded) && decoded.size() < bytes.size()) {
            if (text)
                *text = decoded;
            return QStringLiteral("HZ-GB-2312");
        }
    }
    return QString();
}

// No usable answer: UTF-8 if the bytes are UTF-8, else GB18030 if they decode
// cleanly in it (the text then goes to text), else nothing.
QString fallbackCharset(const QByteArray& bytes, QString* text)
{
    if (isSevenBit(bytes))
        return QStringLiteral("ASCII");
    if (isUtf8(bytes))
        return QStringLiteral("UTF-8");
    QTextCodec* gb = QTextCodec::codecForName("GB18030");
    if (gb && decodeCleanly(gb, bytes, text))
        return QStringLiteral("GB18030");
    return QString();
}

// The detector's answer checked against the bytes it was given.  When the
// answer is a set other than UTF-8 and ASCII, text receives the bytes
// decoded in it (left alone for a set without a codec).
QString settleCharset(const QString& answer, const QByteArray& bytes, QString* text)
{
    if (answer == QLatin1String("UTF-8")) {
        if (bytes.startsWith("\xef\xbb\xbf") || isUtf8(bytes))
            return answer;
        return fallbackCharset(bytes, text);
    }
    if (answer == QLatin1String("ASCII")) {
        const QString escaped = sevenBitChinese(bytes, text);
        return escaped.isEmpty() ? answer : escaped;
    }
    if (answer == QLatin1String("WINDOWS-1252") || answer == QLatin1String("ISO-8859-1")) {
        QTextCodec* gb = QTextCodec::codecForName("GB18030");
        if (looksLikeGb2312(bytes) && gb && decodeCleanly(gb, bytes, text))
            return QStringLiteral("GB18030");
        // Bytes these sets leave undefined (or take for control codes) are
        // no Western text either.
        QTextCodec* codec = QTextCodec::codecForName(answer.toLatin1());
        QString decoded;
        if (!codec || !decodeCleanly(codec, bytes, &decoded))
            return fallbackCharset(bytes, text);
        if (text)
            *text = decoded;
        return answer;
    }
    if (answer.isEmpty())
        return fallbackCharset(bytes, text);
    QTextCodec* codec = QTextCodec::codecForName(answer.toLatin1());
    if (!codec)
        return answer; // named, but no codec here: conversion refuses it by name
    if (decodeCleanly(codec, bytes, text))
        return answer;
    return fallbackCharset(bytes, text);
}

// The file at path, or the regular file open at pinned (when not -1) on a
// descriptor of its own read from the start; pinned itself stays open.
FILE* openForDetection(const QString& path, int pinned)
{
    if (pinned >= 0) {
        // dup, whose new descriptor every checker of the program's threads
        // sees (a number freed by one thread and taken by another is no
        // race); close-on-exec is set right after.
        const int fd = ::dup(pinned);
        if (fd < 0)
            return nullptr;
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        // A duplicate shares the offset: reading starts where the file does.
        FILE* file = ::lseek(fd, 0, SEEK_SET) == 0 ? ::fdopen(fd, "rb") : nullptr;
        if (!file) {
            ::close(fd);
            return nullptr;
        }
        std::setvbuf(file, nullptr, _IONBF, 0);
        return file;
    }
    // The path's bytes may be in the locale's set, in GB18030 (files named on
    // Chinese systems) or in UTF-8: try them in that order.
    const QTextCodec* const codecs[] = {
        QTextCodec::codecForLocale(), QTextCodec::codecForName("GB18030"), utf8Codec()};
    for (const QTextCodec* codec : codecs) {
        if (!codec)
            continue;
        const QByteArray encoded = codec->fromUnicode(path);
        // A pipe or a device under the name is no text file: it is refused
        // at once instead of holding the caller.
        const int fd = openRegularFile(encoded.constData());
        if (fd < 0)
            continue;
        FILE* file = ::fdopen(fd, "rb");
        if (!file) {
            ::close(fd);
            return nullptr;
        }
        // Read in large pieces straight into place: a stream buffer would
        // only add a copy and a system call.
        std::setvbuf(file, nullptr, _IONBF, 0);
        return file;
    }
    return nullptr;
}

enum class Detection { Done, CannotOpen, DetectorError, TooLarge };

// The detector over bytes held whole, given to it in one piece, its answer
// checked against them (settleCharset, which may fill text).
Detection detectBytes(const QByteArray& bytes, QString* answer, QString* text)
{
    if (bytes.isEmpty()) {
        *answer = QStringLiteral("UTF-8"); // an empty file
        return Detection::Done;
    }
    uchardet_t detector = uchardet_new();
    Detection result = Detection::Done;
    if (uchardet_handle_data(detector, bytes.constData(), size_t(bytes.size())) != 0) {
        result = Detection::DetectorError;
        std::printf("分析编码失败！\n");
        std::fflush(stdout);
    } else {
        uchardet_data_end(detector);
        const char* charset = uchardet_get_charset(detector);
        *answer = settleCharset(knownCharsetName(QByteArray(charset ? charset : "")), bytes, text);
    }
    uchardet_delete(detector);
    return result;
}

// Runs the detector over the file.  Files small enough to be text are read
// whole into bytes, so the answer can be checked against them, and handed to
// the detector in one piece (it works several times faster so than block by
// block); text receives them decoded when the answer is a set other than
// UTF-8 and ASCII.  Larger files are streamed through the detector, unless
// the caller needs the text (TooLarge).  mode receives the file's permissions.
// With pinned (not -1) the file is read from that descriptor, path only
// names it.
Detection detectFile(const QString& path, QString* answer, QByteArray* bytes, QString* text = nullptr,
                     mode_t* mode = nullptr, int pinned = -1)
{
    FILE* file = openForDetection(path, pinned);
    if (!file)
        return Detection::CannotOpen;
    bytes->clear();
    bool keep = true;
    struct stat info;
    if (fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode)) {
        if (mode)
            *mode = info.st_mode & 07777;
        if (info.st_size > kMaxTextBytes) {
            if (text) {
                std::fclose(file);
                return Detection::TooLarge;
            }
            keep = false;
        } else {
            // Most often the whole file, read straight into its place.
            bytes->resize(int(info.st_size));
            bytes->resize(int(std::fread(bytes->data(), 1, size_t(bytes->size()), file)));
        }
    }
    uchardet_t detector = uchardet_new();
    Detection result = Detection::Done;
    bool empty = bytes->isEmpty();
    // A file read whole above normally has nothing more: a small buffer on
    // the stack finds its end without a heap block for every file.
    char small[16 * 1024];
    QByteArray large;
    if (!keep)
        large.resize(1024 * 1024);
    char* const block = keep ? small : large.data();
    const size_t blockSize = keep ? sizeof small : size_t(large.size());
    for (;;) {
        const size_t count = std::fread(block, 1, blockSize, file);
        if (count == 0)
            break;
        empty = false;
        if (keep && bytes->size() + qint64(count) > kMaxTextBytes) {
            if (text) {
                std::fclose(file);
                uchardet_delete(detector);
                bytes->clear();
                return Detection::TooLarge;
            }
            // Grew past the limit while it was read: stream what was kept.
            keep = false;
            if (uchardet_handle_data(detector, bytes->constData(), size_t(bytes->size())) != 0)
                result = Detection::DetectorError;
            bytes->clear();
            bytes->squeeze();
        }
        if (keep) {
            bytes->append(block, int(count));
        } else if (result == Detection::Done && uchardet_handle_data(detector, block, count) != 0) {
            result = Detection::DetectorError;
        }
        if (result != Detection::Done)
            break;
    }
    std::fclose(file);
    if (result == Detection::Done && keep) {
        uchardet_delete(detector);
        return detectBytes(*bytes, answer, text);
    }
    if (result == Detection::DetectorError) {
        std::printf("分析编码失败！\n");
        std::fflush(stdout);
    } else if (empty) {
        *answer = QStringLiteral("UTF-8"); // an empty file
    } else {
        uchardet_data_end(detector);
        const char* charset = uchardet_get_charset(detector);
        *answer = knownCharsetName(QByteArray(charset ? charset : ""));
    }
    uchardet_delete(detector);
    return result;
}

// The reason, when there is one, is errno as the failed call left it.  A
// file that is no regular one (a pipe, a device: EINVAL) gets the usual
// open error, without the system's words, which say nothing here.
QString readError(const QString& path, int error)
{
    return openFailedText(path, error == EINVAL ? 0 : error);
}

QString tooLargeError(const QString& path)
{
    return QObject::tr("the file(%1) is too large to be opened as text").arg(path);
}

QString undecodableError(const QString& path, const QTextCodec* codec)
{
    return QObject::tr("the text of file(%1) cannot be read as %2").arg(path, QString::fromLatin1(codec->name()));
}

QString undeterminedError(const QString& path)
{
    return QObject::tr("the text code of file(%1) cannot be determined, the file is not converted").arg(path);
}

QString unsupportedError(const QString& code, const QString& path)
{
    return QObject::tr("the text code %1 of file(%2) is not supported, the file is not converted").arg(code, path);
}

// Detects the set of a file for its conversion: code is UTF-8 or ASCII
// (nothing to convert), or another set in which bytes decoded cleanly into
// text.  Otherwise the error why the file cannot be converted.
QString detectForConversion(const QString& path, QString* code, QByteArray* bytes, QString* text,
                            mode_t* mode = nullptr, int pinned = -1)
{
    errno = 0;
    switch (detectFile(path, code, bytes, text, mode, pinned)) {
    case Detection::CannotOpen:
        return readError(path, errno);
    case Detection::TooLarge:
        return tooLargeError(path);
    case Detection::DetectorError:
        *code = QStringLiteral("UTF-8");
        return QString();
    case Detection::Done:
        break;
    }
    if (isUndeterminedTextCode(*code))
        return undeterminedError(path);
    if (isUtf8OrAscii(*code))
        return QString();
    if (!QTextCodec::codecForName(code->toLatin1()))
        return unsupportedError(*code, path);
    return QString();
}

// The text as readFile gives it: line feeds for every line end, spaces for
// no-break spaces.  Done after decoding, which keeps UTF-16 and UTF-32 text
// intact, whose code units may hold the byte 0x0D (U+4E0D is 4E 0D).
void tidyText(QString& text)
{
    lineFeedsOnly(text);
    text.replace(QChar(0x00A0), QChar(u' '));
}

template <class Text, class Unit>
void makeLineFeedsOnly(Text& text, Unit cr, Unit lf)
{
    const int first = text.indexOf(cr);
    if (first < 0)
        return;
    Unit* data = text.data();
    const int size = text.size();
    int out = first;
    for (int in = first; in < size; ++in) {
        if (data[in] != cr)
            data[out++] = data[in];
        else if (in + 1 == size || data[in + 1] != lf)
            data[out++] = lf;  // a lone carriage return ends its row
    }
    text.truncate(out);
}

} // namespace

void lineFeedsOnly(QString& text)
{
    makeLineFeedsOnly(text, QChar(u'\r'), QChar(u'\n'));
}

void lineFeedsOnly(QByteArray& bytes)
{
    makeLineFeedsOnly(bytes, '\r', '\n');
}

QString getFileTextCode(const QString& path)
{
    QTextCodec* localeCodec = QTextCodec::codecForLocale();
    qDebug().noquote() << "the systm text code is " + QString::fromLatin1(localeCodec->name());

    QString answer;
    QByteArray bytes;
    switch (detectFile(path, &answer, &bytes)) {
    case Detection::CannotOpen:
        return QString::fromLatin1(kCheckFailed);
    case Detection::DetectorError:
        return QStringLiteral("UTF-8");
    case Detection::Done:
    case Detection::TooLarge: // only when the text is asked for
        break;
    }
    return answer;
}

QString getTextCodeOfBytes(const QByteArray& bytes)
{
    QString answer;
    return detectBytes(bytes, &answer, nullptr) == Detection::DetectorError ? QStringLiteral("UTF-8") : answer;
}

bool isUndeterminedTextCode(const QString& code)
{
    return code.isEmpty();
}

namespace {

// The text of the regular file open at file, named path.
QString readOpenFile(QFile& file, const QString& path, QString& text, QTextCodec* codec)
{
    if (!codec)
        codec = utf8Codec();
    if (file.size() > kMaxTextBytes)
        return tooLargeError(path);
    // Read in blocks: a read of the whole bound at once would take that much
    // memory for every file, however small.
    QByteArray bytes;
    bytes.reserve(int(file.size()));
    char block[16 * 1024];
    for (;;) {
        errno = 0;
        const qint64 got = file.read(block, qint64(sizeof block));
        if (got < 0)
            return readError(path, errno);
        if (got == 0)
            break;
        if (bytes.size() + got > kMaxTextBytes)
            return tooLargeError(path);
        bytes.append(block, int(got));
    }
    QString decoded;
    if (!decodeCleanly(codec, bytes, &decoded))
        return undecodableError(path, codec);
    tidyText(decoded);
    text = decoded;
    return QString();
}

} // namespace

QString readFile(const QString& path, QString& text, QTextCodec* codec)
{
    if (!codec)
        codec = utf8Codec();
    // Regular files only: opening a pipe would wait for a writer for good.
    QFile file;
    if (!openRegularFile(file, path))
        return readError(path, errno);
    return readOpenFile(file, path, text, codec);
}

QString readFile(int fd, const QString& path, QString& text, QTextCodec* codec)
{
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
        return readError(path, EBADF);
    return readOpenFile(file, path, text, codec);
}

QString writeFile(const QString& path, const QString& text, QTextCodec* codec, FileStamp* written)
{
    if (!codec)
        codec = utf8Codec();
    QString copy = text;
    lineFeedsOnly(copy);
    // The file is replaced only once every byte is on disk: a full disk or a
    // size limit leaves the old file as it was.
    const QString reason = saveFileBytes(path, codec->fromUnicode(copy), written);
    return reason.isEmpty() ? QString() : saveFailedText(path, reason);
}

QString convertUtf8(const QString& path, QString code)
{
    if (!code.isEmpty()) {
        if (isUtf8OrAscii(code))
            return QString();
        // Decoding with a codec of another set would rewrite the file with
        // wrong characters: a set Qt does not know is refused and the file kept.
        QTextCodec* codec = QTextCodec::codecForName(code.simplified().toUtf8());
        if (!codec)
            return unsupportedError(code, path);
        QString text;
        const QString error = readFile(path, text, codec);
        if (!error.isEmpty())
            return error;
        // The save file replaces the old one only once the new text is
        // written, so a failed write cannot lose the file.
        return writeFile(path, text, utf8Codec());
    }
    // Detected here: the bytes are read and decoded once.
    QByteArray bytes;
    QString text;
    const QString error = detectForConversion(path, &code, &bytes, &text);
    if (!error.isEmpty() || isUtf8OrAscii(code))
        return error;
    tidyText(text);
    return writeFile(path, text, utf8Codec());
}

QString copyTextFileAsUtf8(const QString& from, const QString& to)
{
    return copyTextFileAsUtf8(-1, from, to);
}

QString copyTextFileAsUtf8(int pinned, const QString& from, const QString& to)
{
    QByteArray bytes;
    mode_t mode = 0644;
    const QString error = textFileAsUtf8(pinned, from, bytes, &mode);
    if (!error.isEmpty())
        return error;
    // A new file holds nobody's text yet: written in place, removed again
    // when the write fails, it never stands half written under its name.
    const QByteArray target = QFile::encodeName(to);
    const int fd = ::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0)
        return saveFailedText(to, errno);
    const bool written = writeAll(fd, bytes.constData(), size_t(bytes.size()));
    const int why = errno;
    if (::close(fd) != 0 || !written) {
        const int error = written ? errno : why;
        ::unlink(target.constData());
        return saveFailedText(to, error);
    }
    return QString();
}

QString textFileAsUtf8(int pinned, const QString& from, QByteArray& bytes, mode_t* mode)
{
    QString code;
    QString text;
    const QString error = detectForConversion(from, &code, &bytes, &text, mode, pinned);
    if (!error.isEmpty())
        return error;
    if (!isUtf8OrAscii(code)) {
        tidyText(text);
        bytes = text.toUtf8();
    }
    return QString();
}

bool decodeTextCleanly(QTextCodec* codec, const QByteArray& bytes, QString& text)
{
    return codec && decodeCleanly(codec, bytes, &text);
}

bool isTextFile(const QString& path)
{
    const QString p = path.simplified();
    for (const char* suffix : {".lua", ".json", ".txt", ".cpp", ".py"}) {
        if (p.endsWith(QLatin1String(suffix), Qt::CaseInsensitive))
            return true;
    }
    return false;
}
