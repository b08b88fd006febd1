/*
 * Turns a code-test request into bytes and back, turns an outcome into bytes and back, and words
 * what the keeper said. writeRequest builds a text head of keyword lines and length-prefixed
 * blocks, pads it with zeros to a multiple of kPictureAlignment and appends the raw pixel lines.
 * readRequest walks the same fields in the same order through a Reader over the mapped bytes and
 * builds a QImage over them. encodeOutcome writes exactly one of four shapes, and decodeOutcome
 * accepts only one such shape followed by "end" and nothing more. Every length and number is
 * checked against a fixed bound, so one bad field refuses the whole message.
 */
#include "capture/codetestchannel.h"

#include <QCoreApplication>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <unistd.h>

#include "base/descriptor.h"
#include "base/regularfile.h"

namespace CodeTestChannel {

namespace {

// Each message's first line must equal its magic string exactly, or it is refused before any field
// is read.
const char kRequestMagic[] = "tavrin-codetest-request 1";
const char kOutcomeMagic[] = "tavrin-codetest-outcome 1";
// No header line of either kind is longer.
constexpr size_t kMaxLine = 128;
// The picture's bytes start at a multiple of this from the start of the
// request, so that the process reads its pixels in place (the request is
// mapped at a page boundary).
constexpr size_t kPictureAlignment = 16;
// Where a stopped script was: the interpreter's short name of its chunk
// and a line.
constexpr int kMaxWhereBytes = 256;
// Why the module folder is not searched: a sentence and the folder's name.
constexpr qint64 kMaxRefusedBytes = PATH_MAX + 4096;
// The largest errno a failure carries.
constexpr qint64 kMaxSystemError = 4095;

// The words for what the outcome carries besides the code's own text.
const struct
{
    // encodeOutcome searches this table by Failure and decodeOutcome by word, so the pairs work
    // both ways; None has no entry, so an outcome without a failure falls through to the other
    // shapes.
    CodeTest::Failure failure;
    const char* word;
} kFailures[] = {
    {CodeTest::Failure::NoRequest, "no-request"},
    {CodeTest::Failure::UnreadableRequest, "unreadable-request"},
    {CodeTest::Failure::NotKept, "not-kept"},
};
const struct
{
    // As with kFailures: Stop::None has no word, so encodeOutcome moves on to the error or the
    // points.
    ScreenLuaState::Stop::Kind kind;
    const char* word;
} kStops[] = {
    {ScreenLuaState::Stop::Instructions, "instructions"},
    {ScreenLuaState::Stop::Time, "time"},
};

QString writeWhole(int fd, const char* data, size_t size)
{
    // Empty when all size bytes were written; otherwise systemErrorText of the errno that the
    // failed writeAll left.
    return writeAll(fd, data, size) ? QString() : systemErrorText(errno);
}

// Reads what the other side wrote, refusing everything that is not exactly
// the expected form.
class Reader
{
public:
    Reader(const char* data, size_t size) : m_data(data), m_size(size) {}

    // readRequest and decodeOutcome need this so that trailing bytes refuse the message.
    bool atEnd() const { return m_pos == m_size; }

    // The next line without its '\n'; false when there is none within
    // kMaxLine bytes.
    bool line(QByteArray* out)
    {
        // Scans at most kMaxLine bytes plus the '\n': with m_pos 0, a newline at index 128 still
        // gives a 128-byte line, while one at 129 fails and leaves m_pos unchanged.
        const size_t limit = std::min(m_size, m_pos + kMaxLine + 1);
        for (size_t i = m_pos; i < limit; ++i) {
            if (m_data[i] == '\n') {
                *out = QByteArray(m_data + m_pos, int(i - m_pos));
                m_pos = i + 1;
                return true;
            }
        }
        return false;
    }

    // The words of the next line, which must be exactly count and begin
    // with keyword.
    bool fields(const char* keyword, int count, QList<QByteArray>* out)
    {
        QByteArray text;
        if (!line(&text))
            return false;
        *out = text.split(' ');
        // Split on single spaces, so a doubled or trailing space makes an empty field, and then
        // the count or a number check fails.
        return out->size() == count && out->first() == keyword;
    }

    bool skipTo(size_t alignment)
    {
        // From m_pos 37 with alignment 16: 37 % 16 is 5, so pad is 11 and m_pos becomes 48; at 48
        // the outer % makes pad 0. The pad bytes must be the zeros that writeRequest appended.
        const size_t pad = (alignment - m_pos % alignment) % alignment;
        if (pad > m_size - m_pos)
            return false;
        for (size_t i = 0; i < pad; ++i) {
            if (m_data[m_pos + i] != '\0')
                return false;
        }
        m_pos += pad;
        return true;
    }

    bool bytes(size_t count, const char** out)
    {
        // m_pos never passes m_size, so the remaining count cannot wrap around, even for a huge
        // count.
        if (count > m_size - m_pos)
            return false;
        *out = m_data + m_pos;
        m_pos += count;
        return true;
    }

private:
    const char* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

// A decimal number in [min, max]: digits with an optional leading '-',
// nothing else.
bool number(const QByteArray& text, qint64 min, qint64 max, qint64* out)
{
    int i = 0;
    const bool negative = !text.isEmpty() && text.at(0) == '-';
    if (negative)
        ++i;
    // At most 18 digits, so value * 10 + digit stays below 10^18 and cannot overflow qint64; empty
    // text or a lone '-' is refused here.
    if (i >= text.size() || text.size() - i > 18)
        return false;
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        const char c = text.at(i);
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    if (negative)
        value = -value;
    if (value < min || value > max)
        return false;
    *out = value;
    return true;
}

bool numbers(const QList<QByteArray>& fields, int first, const qint64 (*bounds)[2], qint64* out, int count)
{
    // Field first + i is checked against bounds[i]; every caller has already checked the field
    // count, so fields.at stays in range.
    for (int i = 0; i < count; ++i) {
        if (!number(fields.at(first + i), bounds[i][0], bounds[i][1], &out[i]))
            return false;
    }
    return true;
}

// A block: "<keyword> <n>\n" and n bytes.
bool block(Reader& reader, const char* keyword, qint64 max, QByteArray* out)
{
    QList<QByteArray> fields;
    qint64 size = 0;
    const char* data = nullptr;
    // The size is bounded before bytes() is asked for it, and every max passed here fits int;
    // "code 5\nprint" yields five bytes and leaves the reader just after them.
    if (!reader.fields(keyword, 2, &fields) || !number(fields.at(1), 0, max, &size)
        || !reader.bytes(size_t(size), &data))
        return false;
    *out = QByteArray(data, int(size));
    return true;
}

// At most max bytes of text, not cut inside a UTF-8 sequence.
QByteArray cutUtf8(const QByteArray& text, int max)
{
    if (text.size() <= max)
        return text;
    int end = max;
    // Steps back over continuation bytes (10xxxxxx): with max 5 and a two-byte character at
    // indices 4 and 5, index 5 is a continuation byte, so end becomes 4 and four bytes are kept.
    while (end > 0 && (uchar(text.at(end)) & 0xc0) == 0x80)
        --end;
    return text.left(end);
}

} // namespace

QByteArray KeeperWord::left(int count)
{
    // left(3) gives "left 3"; left(-1) gives "left".
    return count < 0 ? QByteArray(kLeft) : QByteArray(kLeft) + ' ' + QByteArray::number(count);
}

QString keeperNotice(const QByteArray& words)
{
    bool contained = false;
    const QByteArray counted = QByteArray(KeeperWord::kLeft) + ' ';
    // The first decisive word wins: "contained\nended\n" gives an empty notice at "ended"; "left
    // 3" gives the counted sentence with 3; "left" alone leaves an empty remainder, toInt fails,
    // and the uncounted sentence comes back.
    for (const QByteArray& word : words.split('\n')) {
        if (word == KeeperWord::kLeft || word.startsWith(counted)) {
            bool known = false;
            const int count = word.mid(counted.size()).toInt(&known);
            return known && count > 0
                ? QCoreApplication::translate("CodeTest", "%1 of the processes the test started could not be ended")
                      .arg(count)
                : QCoreApplication::translate("CodeTest", "some processes the test started could not be ended");
        }
        if (word == KeeperWord::kEnded)
            return QString();
        if (word == KeeperWord::kContained)
            contained = true;
    }
    // Without its last word the keeper did not end what the test started;
    // in a namespace of its own the system did.
    return contained ? QString()
                     : QCoreApplication::translate("CodeTest", "processes the test started may still be running");
}

QString writeRequest(int fd, const Request& request)
{
    QImage picture = request.picture;
    // readRequest refuses Mono, MonoLSB and Indexed8, so a picture with a colour table is sent as
    // ARGB32 instead.
    if (picture.colorCount() > 0)
        picture = picture.convertToFormat(QImage::Format_ARGB32);
    QByteArray head = kRequestMagic;
    head += '\n';
    head += "limits " + QByteArray::number(request.timeMs) + ' ' + QByteArray::number(request.instructions) + ' '
        + QByteArray::number(request.cpuSeconds) + ' ' + QByteArray::number(request.endMs) + '\n';
    // Each block is its length line followed directly by its bytes, with no newline after them:
    // the next keyword starts where those bytes end.
    head += "folder " + QByteArray::number(request.moduleFolder.size()) + '\n' + request.moduleFolder;
    head += "refused " + QByteArray::number(request.modulesRefused.size()) + '\n' + request.modulesRefused;
    head += "code " + QByteArray::number(request.code.size()) + '\n' + request.code;
    head += "picture " + QByteArray::number(int(picture.format())) + ' ' + QByteArray::number(picture.width()) + ' '
        + QByteArray::number(picture.height()) + ' ' + QByteArray::number(qint64(picture.bytesPerLine())) + '\n';
    if (!picture.isNull())
        head.append(int(kPictureAlignment - size_t(head.size()) % kPictureAlignment) % int(kPictureAlignment), '\0');
    // The head goes out in one write and the pixels in a second; the second is not tried once the
    // first has failed.
    QString error = writeWhole(fd, head.constData(), size_t(head.size()));
    if (error.isEmpty() && !picture.isNull())
        error = writeWhole(fd, reinterpret_cast<const char*>(picture.constBits()), size_t(picture.sizeInBytes()));
    return error;
}

QString readRequest(const uchar* data, size_t size, Request* request)
{
    Reader reader(reinterpret_cast<const char*>(data), size);
    QByteArray magic;
    if (!reader.line(&magic) || magic != kRequestMagic)
        return QStringLiteral("the request is not a code test");
    QList<QByteArray> fields;
    // Instructions are capped at LLONG_MAX / 2; the other three must fit in int because they are
    // cast to int below.
    const qint64 limitBounds[4][2] = {{0, INT_MAX}, {0, LLONG_MAX / 2}, {0, INT_MAX}, {0, INT_MAX}};
    qint64 limits[4];
    if (!reader.fields("limits", 5, &fields) || !numbers(fields, 1, limitBounds, limits, 4))
        return QStringLiteral("the request's limits are unreadable");
    // Fields go into a local Request, so *request changes only when the whole request is accepted.
    Request read;
    read.timeMs = int(limits[0]);
    read.instructions = limits[1];
    read.cpuSeconds = int(limits[2]);
    read.endMs = int(limits[3]);
    if (!block(reader, "folder", PATH_MAX, &read.moduleFolder))
        return QStringLiteral("the request's folder is unreadable");
    if (!block(reader, "refused", kMaxRefusedBytes, &read.modulesRefused))
        return QStringLiteral("the request's words on its folder are unreadable");
    if (!block(reader, "code", kMaxCodeBytes, &read.code))
        return QStringLiteral("the request's code is unreadable");
    const qint64 pictureBounds[4][2] = {
        {0, QImage::NImageFormats - 1}, {0, kMaxPictureSide}, {0, kMaxPictureSide}, {0, qint64(kMaxPictureSide) * 16}};
    qint64 picture[4];
    if (!reader.fields("picture", 5, &fields) || !numbers(fields, 1, pictureBounds, picture, 4))
        return QStringLiteral("the request's picture is unreadable");
    const auto format = QImage::Format(picture[0]);
    const int width = int(picture[1]);
    const int height = int(picture[2]);
    const qint64 bytesPerLine = picture[3];
    const qint64 bytes = bytesPerLine * height;
    const char* bits = nullptr;
    if (format != QImage::Format_Invalid) {
        // A picture whose lines hold its pixels, in a format without a
        // colour table (those are converted before they are sent).
        const int depth = QImage(1, 1, format).depth();
        const bool indexed = format == QImage::Format_Mono || format == QImage::Format_MonoLSB
            || format == QImage::Format_Indexed8;
        // Each line must hold width pixels: width 100 at depth 32 needs at least 400 bytes per
        // line (3200 bits). height * bytesPerLine is at most 32768 * 524288 in qint64, then capped
        // at kMaxPictureBytes.
        if (indexed || width == 0 || height == 0 || bytesPerLine % 4 != 0 || bytesPerLine * 8 < qint64(width) * depth
            || bytes > kMaxPictureBytes || !reader.skipTo(kPictureAlignment) || !reader.bytes(size_t(bytes), &bits))
            return QStringLiteral("the request's picture is unreadable");
        // This QImage constructor does not copy the pixels, so the picture stays valid only as
        // long as data does.
        read.picture = QImage(reinterpret_cast<const uchar*>(bits), width, height, int(bytesPerLine), format);
    } else if (width != 0 || height != 0 || bytesPerLine != 0) {
        return QStringLiteral("the request's picture is unreadable");
    }
    if (!reader.atEnd())
        return QStringLiteral("the request has more than a code test");
    *request = read;
    return QString();
}

QByteArray encodeOutcome(const CodeTest::Outcome& outcome)
{
    QByteArray out = kOutcomeMagic;
    out += '\n';
    const auto failure = std::find_if(std::begin(kFailures), std::end(kFailures),
                                      [&outcome](const auto& f) { return f.failure == outcome.failure; });
    const auto stop = std::find_if(std::begin(kStops), std::end(kStops),
                                   [&outcome](const auto& s) { return s.kind == outcome.stop.kind; });
    // Precedence: a failure, then a stop, then a non-empty error, else the points. The error text
    // of a failure or stop is not sent, because decodeOutcome words it again.
    if (failure != std::end(kFailures)) {
        // Clamped to [0, kMaxSystemError], the range decodeOutcome accepts.
        out += "failed " + QByteArray(failure->word) + ' '
            + QByteArray::number(std::min<qint64>(std::max(outcome.systemError, 0), kMaxSystemError)) + '\n';
    } else if (stop != std::end(kStops)) {
        const QByteArray where = cutUtf8(outcome.stop.where, kMaxWhereBytes);
        out += "stopped " + QByteArray(stop->word) + ' ' + QByteArray::number(std::max<qint64>(outcome.stop.limit, 0))
            + ' ' + QByteArray::number(where.size()) + '\n' + where;
    } else if (!outcome.error.isEmpty()) {
        // An error can never be empty: the other side could not tell it
        // from success.
        const QByteArray text = cutUtf8(outcome.error.toUtf8(), kMaxErrorBytes);
        out += "error " + QByteArray::number(text.size()) + '\n' + text;
    } else {
        // Points past kMaxPoints are dropped here, and more is sent exactly as the outcome holds
        // it.
        const int count = std::min(outcome.points.size(), CodeTest::kMaxPoints);
        out += "points " + QByteArray::number(count) + ' ' + QByteArray::number(outcome.more) + '\n';
        for (int i = 0; i < count; ++i) {
            const QPoint& p = outcome.points.at(i);
            out += QByteArray::number(p.x()) + ' ' + QByteArray::number(p.y()) + '\n';
        }
    }
    out += "end\n";
    return out;
}

bool decodeOutcome(const QByteArray& bytes, CodeTest::Outcome* outcome)
{
    // Oversized input is refused before any parsing.
    if (bytes.size() > kMaxOutcomeBytes)
        return false;
    Reader reader(bytes.constData(), size_t(bytes.size()));
    QByteArray line;
    if (!reader.line(&line) || line != kOutcomeMagic)
        return false;
    CodeTest::Outcome read;
    QList<QByteArray> fields;
    if (!reader.line(&line))
        return false;
    fields = line.split(' ');
    // The second line's first word and field count select the shape; any other combination refuses
    // the outcome.
    if (fields.size() == 2 && fields.first() == "error") {
        qint64 size = 0;
        const char* text = nullptr;
        // The lower bound of 1 matches encodeOutcome, which sends this shape only for non-empty
        // text.
        if (!number(fields.at(1), 1, kMaxErrorBytes, &size) || !reader.bytes(size_t(size), &text))
            return false;
        read.error = QString::fromUtf8(text, int(size));
    } else if (fields.size() == 3 && fields.first() == "failed") {
        const auto failure = std::find_if(std::begin(kFailures), std::end(kFailures),
                                          [&fields](const auto& f) { return fields.at(1) == f.word; });
        qint64 error = 0;
        if (failure == std::end(kFailures) || !number(fields.at(2), 0, kMaxSystemError, &error))
            return false;
        read.failure = failure->failure;
        read.systemError = int(error);
    } else if (fields.size() == 4 && fields.first() == "stopped") {
        const auto stop = std::find_if(std::begin(kStops), std::end(kStops),
                                       [&fields](const auto& s) { return fields.at(1) == s.word; });
        qint64 limit = 0;
        qint64 size = 0;
        const char* where = nullptr;
        if (stop == std::end(kStops) || !number(fields.at(2), 0, INT_MAX, &limit)
            || !number(fields.at(3), 0, kMaxWhereBytes, &size) || !reader.bytes(size_t(size), &where))
            return false;
        read.stop.kind = stop->kind;
        read.stop.limit = limit;
        read.stop.where = QByteArray(where, int(size));
    } else if (fields.size() == 3 && fields.first() == "points") {
        qint64 counts[2];
        // count is at most kMaxPoints, which bounds the reserve below; more may be up to 2^53.
        const qint64 countBounds[2][2] = {{0, CodeTest::kMaxPoints}, {0, qint64(1) << 53}};
        if (!numbers(fields, 1, countBounds, counts, 2))
            return false;
        read.more = counts[1];
        read.points.reserve(int(counts[0]));
        const qint64 coordinateBounds[2][2] = {{INT32_MIN, INT32_MAX}, {INT32_MIN, INT32_MAX}};
        // Exactly counts[0] lines of two int32 coordinates must follow; a missing or extra field
        // refuses the whole outcome.
        for (qint64 i = 0; i < counts[0]; ++i) {
            qint64 xy[2];
            if (!reader.line(&line))
                return false;
            fields = line.split(' ');
            if (fields.size() != 2 || !numbers(fields, 0, coordinateBounds, xy, 2))
                return false;
            read.points.append(QPoint(int(xy[0]), int(xy[1])));
        }
    } else {
        return false;
    }
    // After the body only the "end" line may remain; any further byte refuses the outcome.
    if (!reader.line(&line) || line != "end" || !reader.atEnd())
        return false;
    // Stops and failures in the program's language.
    if (read.failure != CodeTest::Failure::None || read.stop.kind != ScreenLuaState::Stop::None)
        read.error = CodeTest::errorText(read);
    *outcome = read;
    return true;
}

} // namespace CodeTestChannel
