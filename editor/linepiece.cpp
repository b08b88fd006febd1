#include "editor/linepiece.h"

#include <QByteArray>
#include <QFile>
#include <QTextCodec>
#include <QVector>

#include <algorithm>
#include <climits>
#include <limits>
#include <cstring>

#include "base/descriptor.h"
#include "base/regularfile.h"
#include "editor/textfile.h"

namespace {

const QChar kMore(0x2026);  // "…"

// A UTF-8 character takes at most three bytes for each UTF-16 unit it
// becomes (four bytes give a surrogate pair).
constexpr qint64 kBytesPerUnit = 3;

bool isContinuation(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

} // namespace

QString linePiece(const QString& text, const LineSpan& line, int focus, bool* whole, int before)
{
    const int start = qBound(0, line.start, text.size());
    const int end = qBound(start, line.end, text.size());
    if (!line.startsEarlier && !line.goesOn && end - start <= kLinePieceChars) {
        if (whole)
            *whole = true;
        return text.mid(start, end - start);
    }
    if (whole)
        *whole = false;
    const int at = qBound(start, focus, end);
    int from = std::max(start, at - qBound(0, before, kLinePieceChars));
    int to = std::min(end, from + kLinePieceChars);
    if (to - from < kLinePieceChars)
        from = std::max(start, to - kLinePieceChars);
    // A character outside the basic plane stays whole or stays out.
    if (from > start && text.at(from).isLowSurrogate() && text.at(from - 1).isHighSurrogate())
        ++from;
    if (to < end && to > from && text.at(to - 1).isHighSurrogate() && text.at(to).isLowSurrogate())
        --to;
    QString piece;
    piece.reserve(to - from + 2);
    if (from > start || line.startsEarlier)
        piece += kMore;
    piece += QStringView(text).mid(from, to - from);
    if (to < end || line.goesOn)
        piece += kMore;
    return piece;
}

ByteRange linePieceBytes(qint64 lineStart, qint64 lineEnd, qint64 focus, qint64 focusEnd)
{
    // Enough bytes on each side for kLinePieceChars characters, whatever
    // characters they are.
    const qint64 margin = kBytesPerUnit * kLinePieceChars + 4;
    ByteRange range;
    range.from = std::max(lineStart, std::min(focus, lineEnd) - margin);
    range.to = std::min(lineEnd, std::max(focusEnd, range.from) + margin);
    return range;
}

QByteArray withoutCutSequences(QByteArray bytes, bool cutAtStart, bool cutAtEnd)
{
    if (cutAtStart) {
        int skip = 0;
        while (skip < bytes.size() && skip < 4 && isContinuation(bytes.at(skip)))
            ++skip;
        bytes.remove(0, skip);
    }
    if (cutAtEnd && !bytes.isEmpty()) {
        // The last lead byte and what follows it: a whole sequence or a cut one.
        int lead = bytes.size() - 1;
        while (lead > 0 && bytes.size() - lead < 4 && isContinuation(bytes.at(lead)))
            --lead;
        const unsigned char c = static_cast<unsigned char>(bytes.at(lead));
        const int length = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        if (bytes.size() - lead < length)
            bytes.truncate(lead);
    }
    return bytes;
}

namespace {

// Where a line asked for lies in the file.
struct FoundLine {
    int line = 0;
    qint64 start = 0;
    qint64 end = -1;    // its line feed; -1: not reached (the budget ended first)
    qint64 focus = -1;  // first byte of the focus in it; -1: not there
    int row = 0;        // the editor's row (from 1) of the focus, else of the line's start
};

// Carriage returns in [from, to), found by a byte search: a line of
// megabytes holds few or none, and the search skips the rest at the
// speed of a read.
qint64 carriageReturns(const char* from, const char* to)
{
    qint64 count = 0;
    while (from < to) {
        const void* at = std::memchr(from, '\r', size_t(to - from));
        if (!at)
            break;
        ++count;
        from = static_cast<const char*>(at) + 1;
    }
    return count;
}

// How common a byte is in script text, roughly: lower is rarer.  Upper-case
// letters are rare, then digits and the underscore; lower-case letters by
// their frequency in words; blanks and the usual punctuation most common.
int byteCommonness(unsigned char c)
{
    static const char kLetters[] = "zqjxkvbpygfwmucldhrsnioate";  // rarest first
    if (c >= 'A' && c <= 'Z')
        return 1;
    if ((c >= '0' && c <= '9') || c == '_')
        return 3;
    if (c >= 'a' && c <= 'z')
        return 4 + int(std::strchr(kLetters, c) - kLetters);
    if (c == ' ' || c == '\t' || c == '.' || c == '(' || c == ')' || c == '=' || c == ',' || c == ';' || c == '"')
        return 40;
    return 2;
}

// The first occurrence of needle in [from, to), or nullptr.  A byte search
// for the needle's rarest byte, each hit compared whole, runs at the speed
// of memchr where that byte is rare, as it is in most names; where it turns
// out common, the rest of the range goes to memmem.
const char* findFocus(const char* from, const char* to, const QByteArray& needle)
{
    const int size = needle.size();
    if (size == 0 || to - from < size)
        return nullptr;
    const char* bytes = needle.constData();
    int rare = 0;
    for (int k = 1; k < size; ++k) {
        if (byteCommonness(static_cast<unsigned char>(bytes[k]))
            < byteCommonness(static_cast<unsigned char>(bytes[rare])))
            rare = k;
    }
    const char* const last = to - size;  // the last place the needle can start
    const char* at = from + rare;
    qint64 hits = 0;
    while (at <= last + rare) {
        // More than one hit in 256 bytes: memmem is the faster search.
        if (hits > 16 + (at - from) / 256) {
            const char* start = at - rare;
            return static_cast<const char*>(::memmem(start, size_t(to - start), bytes, size_t(size)));
        }
        const void* hit = std::memchr(at, bytes[rare], size_t(last + rare - at + 1));
        if (!hit)
            return nullptr;
        const char* start = static_cast<const char*>(hit) - rare;
        if (std::memcmp(start, bytes, size_t(size)) == 0)
            return start;
        ++hits;
        at = static_cast<const char*>(hit) + 1;
    }
    return nullptr;
}

// Reads count bytes at offset; fewer when the file has shrunk meanwhile.
// False when the read failed.
bool readAt(int fd, qint64 offset, qint64 count, QByteArray& bytes)
{
    bytes = QByteArray(int(count), '\0');
    const ssize_t got = readAllAt(fd, off_t(offset), bytes.data(), size_t(count));
    bytes.truncate(int(std::max<ssize_t>(got, 0)));
    return got >= 0;
}

} // namespace

LinePieces readLinePieces(const QString& path, QList<int> lines, const QByteArray& focus, qint64* budget,
                          int before)
{
    LinePieces result;
    std::sort(lines.begin(), lines.end());
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    lines.erase(std::remove_if(lines.begin(), lines.end(), [](int line) { return line < 1; }), lines.end());
    const Descriptor fd(openRegularFile(QFile::encodeName(path).constData()));
    if (fd.get() < 0)
        return result;
    result.opened = true;

    // One pass over the bytes as far as needed: line feeds are counted, and
    // in the lines asked for the focus is looked for (also where a read
    // splits it: the end of the line read so far is kept).  The lines are
    // those of the tag file, which ends a line at a line feed only; the
    // editor also ends a row at a lone carriage return, so those are counted
    // too, where they come before a row asked for.
    QVector<FoundLine> found;
    int next = 0;  // the next line asked for
    int line = 1;
    qint64 lineStart = 0;
    qint64 focusAt = -1;
    QByteArray carried;
    qint64 rowsBefore = 0;     // rows of the editor that end before the line
    qint64 lineReturns = 0;    // carriage returns in the line read so far
    qint64 returnsBefore = 0;  // of them, before the focus
    char last = '\0';          // the byte read last
    qint64 offset = 0;  // of the chunk in the file
    bool atEnd = false;
    QByteArray chunk(256 * 1024, '\0');
    auto rowOf = [&] { return int(std::min<qint64>(rowsBefore + (focusAt >= 0 ? returnsBefore : 0) + 1, INT_MAX)); };
    while (next < lines.size()) {
        const qint64 allowed = std::min<qint64>(chunk.size(), *budget);
        if (allowed <= 0)
            break;
        const ssize_t n = readAllAt(fd.get(), off_t(offset), chunk.data(), size_t(allowed));
        // A file that cannot be read to where its lines are is as one that
        // cannot be opened: no piece of it is known to be whole.
        if (n < 0)
            return LinePieces();
        if (n == 0) {
            atEnd = true;
            break;
        }
        *budget -= n;
        const char* data = chunk.constData();
        qint64 i = 0;
        while (i < n && next < lines.size()) {
            const void* feed = std::memchr(data + i, '\n', size_t(n - i));
            const qint64 segmentEnd = feed ? static_cast<const char*>(feed) - data : n;
            if (line == lines.at(next) && focusAt < 0 && !focus.isEmpty()) {
                const qint64 length = segmentEnd - i;
                if (!carried.isEmpty()) {
                    const QByteArray joint = carried + QByteArray(data + i, int(std::min<qint64>(length, focus.size() - 1)));
                    const int at = joint.indexOf(focus);
                    if (at >= 0) {
                        focusAt = offset + i - carried.size() + at;
                        returnsBefore = lineReturns;  // the focus itself holds none
                    }
                }
                if (focusAt < 0) {
                    const char* at = findFocus(data + i, data + i + length, focus);
                    if (at) {
                        focusAt = offset + (at - data);
                        returnsBefore = lineReturns + carriageReturns(data + i, at);
                    }
                }
                if (focusAt < 0) {
                    const int keep = focus.size() - 1;
                    carried = length >= keep ? QByteArray(data + segmentEnd - keep, keep)
                                             : (carried + QByteArray(data + i, int(length))).right(keep);
                }
            }
            // Carriage returns matter only before a row asked for: past
            // the focus of the last line asked for (or anywhere in it when
            // there is no focus, its row being its first) none is counted.
            const bool lastAsked = next == lines.size() - 1 && line == lines.at(next);
            if (!lastAsked || (focusAt < 0 && !focus.isEmpty()))
                lineReturns += carriageReturns(data + i, data + segmentEnd);
            if (segmentEnd > i)
                last = data[segmentEnd - 1];
            if (!feed) {
                // The last line asked for is read only as far as its piece
                // needs: where the line goes on past that, the rest of it
                // (megabytes in a minified script) changes nothing.
                if (lastAsked && (focusAt >= 0 || focus.isEmpty())) {
                    const qint64 focusStart = focusAt >= 0 ? focusAt : lineStart;
                    const ByteRange needed = linePieceBytes(lineStart, std::numeric_limits<qint64>::max(), focusStart,
                                                            focusStart + focus.size());
                    if (offset + segmentEnd >= needed.to) {
                        found.append({line, lineStart, -1, focusAt, rowOf()});
                        ++next;
                    }
                }
                break;
            }
            if (line == lines.at(next)) {
                found.append({line, lineStart, offset + segmentEnd, focusAt, rowOf()});
                ++next;
            }
            // A carriage return right before the line feed ends no row of
            // its own.
            rowsBefore += lineReturns - (last == '\r' ? 1 : 0) + 1;
            last = '\n';
            ++line;
            lineStart = offset + segmentEnd + 1;
            focusAt = -1;
            lineReturns = 0;
            carried.clear();
            i = segmentEnd + 1;
        }
        offset += n;
    }
    if (next < lines.size() && line == lines.at(next)) {
        // The line read when the file or the budget ended.
        found.append({line, lineStart, atEnd ? offset : -1, focusAt, rowOf()});
        ++next;
    }
    for (; next < lines.size(); ++next) {
        if (!atEnd)
            result.unread.insert(lines.at(next));
    }

    QTextCodec* utf8 = QTextCodec::codecForName("UTF-8");
    for (const FoundLine& at : qAsConst(found)) {
        result.rows.insert(at.line, at.row);
        LineSpan span;
        span.goesOn = at.end < 0;
        const qint64 end = span.goesOn ? offset : at.end;
        const qint64 focusStart = at.focus >= 0 ? at.focus : at.start;
        const ByteRange range = linePieceBytes(at.start, end, focusStart, focusStart + focus.size());
        span.startsEarlier = range.from > at.start;
        span.goesOn = span.goesOn || range.to < end;
        QByteArray bytes;
        if (!readAt(fd.get(), range.from, range.to - range.from, bytes))
            return LinePieces();
        const QByteArray head = withoutCutSequences(bytes, span.startsEarlier, false);
        const qint64 from = range.from + (bytes.size() - head.size());
        const QByteArray window = withoutCutSequences(head, false, span.goesOn);
        QString text;
        if (!decodeTextCleanly(utf8, window, text))
            continue;
        span.end = text.size();
        const int focusIndex = QString::fromUtf8(window.left(int(std::max<qint64>(0, focusStart - from)))).size();
        // The piece is of the editor's row: a carriage return inside the
        // line ends one (the one before the line feed ends the line).
        const int rowStart = text.lastIndexOf(QLatin1Char('\r'), focusIndex - 1);
        if (focusIndex > 0 && rowStart >= 0) {
            span.start = rowStart + 1;
            span.startsEarlier = false;
        }
        const int rowEnd = text.indexOf(QLatin1Char('\r'), focusIndex);
        if (rowEnd >= 0) {
            span.end = rowEnd;
            span.goesOn = false;
        }
        QString piece = linePiece(text, span, focusIndex, nullptr, before);
        piece.replace(QChar(0x00A0), QLatin1Char(' '));
        result.pieces.insert(at.line, piece);
    }
    return result;
}
