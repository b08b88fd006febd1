/*
 * Parses an HTTP/1.x reply incrementally as a state machine. feed() walks the bytes through the
 * current Part, collecting the head until an empty line and then handing it to takeHead(), which
 * picks the body framing (length, chunked or until close) and the next Part. Head bytes,
 * informational heads and trailers included, share one kMaxHeadBytes budget in m_headTotal; body
 * bytes are bounded by m_maxBody in appendBody(). Any refusal goes through fail(), which makes
 * Failed final and frees the buffers; endOfStream() must be called when the connection closes.
 */
#include "online/httpreply.h"

#include <QList>
#include <cstring>

namespace {

bool isDigits(const QByteArray& text)
{
    // An empty text is not a number, so an empty Content-Length value is refused.
    if (text.isEmpty())
        return false;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

// The codings named in a header value, lower case, blanks removed.
QList<QByteArray> codings(const QByteArray& value)
{
    QList<QByteArray> out;
    // An empty value, or one such as "chunked,", yields an empty entry.
    for (const QByteArray& part : value.split(','))
        out << part.trimmed().toLower();
    return out;
}

} // namespace

HttpReplyReader::HttpReplyReader(int maxBodyBytes)
    : m_maxBody(maxBodyBytes)
{
}

HttpReplyReader::State HttpReplyReader::fail(const char* why)
{
    // Only the state, the reason and the status survive: the buffers are cleared so a refused
    // reply holds no memory.
    m_state = State::Failed;
    m_failure = why;
    m_head.clear();
    m_line.clear();
    m_body.clear();
    return m_state;
}

bool HttpReplyReader::takeLine(const char*& data, const char* end, int limit, const char* what)
{
    const char* lineEnd = static_cast<const char*>(std::memchr(data, '\n', size_t(end - data)));
    const char* stop = lineEnd ? lineEnd : end;
    // The limit counts the part of the line kept from earlier calls too, so a line split over many
    // feeds is bounded as a whole.
    if (m_line.size() + (stop - data) > limit) {
        fail(what);
        return false;
    }
    m_line.append(data, int(stop - data));
    // No line end yet: everything is kept and the caller waits for more bytes.
    if (!lineEnd) {
        data = end;
        return false;
    }
    data = lineEnd + 1;
    if (m_line.endsWith('\r'))
        m_line.chop(1);
    return true;
}

bool HttpReplyReader::appendBody(const char* data, qint64 size)
{
    if (m_body.size() + size > m_maxBody) {
        fail("the reply body is larger than any answer of the service");
        return false;
    }
    m_body.append(data, int(size));
    return true;
}

bool HttpReplyReader::takeHead(const QByteArray& head)
{
    QList<QByteArray> lines = head.split('\n');
    for (QByteArray& line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
    }
    // "HTTP/1.x NNN reason"
    const QByteArray& first = lines.first();
    // Example: "HTTP/1.1 200 OK" passes with status 200; "HTTP/1.1 200" of exactly 12 bytes passes
    // too, "HTTP/1.1 2000" does not.
    if (first.size() < 12 || !first.startsWith("HTTP/1.") || first.at(7) < '0' || first.at(7) > '9'
        || first.at(8) != ' ' || !isDigits(first.mid(9, 3)) || (first.size() > 12 && first.at(12) != ' ')) {
        fail("not an HTTP/1 reply");
        return false;
    }
    m_status = first.mid(9, 3).toInt();
    // Counted across heads, so a stream of 1xx replies still meets the one limit.
    m_headTotal += head.size();
    if (m_headTotal > kMaxHeadBytes) {
        fail("the reply header does not end");
        return false;
    }
    if (m_status == 101) {
        fail("the server switches protocols");
        return false;
    }
    // m_part stays Head, so feed() reads the next head at once.
    if (m_status >= 100 && m_status < 200)
        return true;  // informational: the real reply follows

    bool chunked = false;
    bool haveLength = false;
    qint64 length = 0;
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray& line = lines.at(i);
        if (line.isEmpty())
            continue;
        if (line.startsWith(' ') || line.startsWith('\t'))
            continue;  // continuation of a header we do not read
        const int colon = line.indexOf(':');
        // A line without a colon, or with an empty name, is refused.
        if (colon <= 0) {
            fail("a malformed header line");
            return false;
        }
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "content-length") {
            // 18 digits fit a qint64; anything longer is far beyond the limit.
            if (!isDigits(value) || value.size() > 18) {
                fail("a malformed content length");
                return false;
            }
            const qint64 n = value.toLongLong();
            // Repeated equal lengths are accepted.
            if (haveLength && n != length) {
                fail("two different content lengths");
                return false;
            }
            haveLength = true;
            length = n;
        } else if (name == "transfer-encoding") {
            const QList<QByteArray> list = codings(value);
            // Only identity entries and a final chunked pass: "identity, chunked" is chunked,
            // while "chunked, gzip" and "gzip, chunked" are refused, as is an empty entry.
            for (int k = 0; k < list.size(); ++k) {
                const bool last = k == list.size() - 1;
                if (list.at(k) == "chunked" && last) {
                    chunked = true;
                } else if (list.at(k) != "identity") {
                    fail("an encoded reply body");
                    return false;
                }
            }
        } else if (name == "content-encoding") {
            for (const QByteArray& coding : codings(value)) {
                // Empty entries are tolerated here, unlike in Transfer-Encoding.
                if (!coding.isEmpty() && coding != "identity") {
                    fail("a compressed reply body");
                    return false;
                }
            }
        }
    }

    // These statuses carry no body whatever the header says; chunked framing wins over a length
    // when both are given.
    if (m_status == 204 || m_status == 304) {
        m_state = State::Done;
    } else if (chunked) {
        m_framing = Framing::Chunked;
        m_part = Part::ChunkSize;
    } else if (haveLength) {
        if (length > m_maxBody) {
            fail("the reply body is larger than any answer of the service");
            return false;
        }
        m_framing = Framing::Length;
        m_part = Part::Body;
        m_left = length;
        if (length == 0)
            m_state = State::Done;
    } else {
        m_framing = Framing::UntilClose;
        m_part = Part::Body;
    }
    return true;
}

HttpReplyReader::State HttpReplyReader::feed(const char* data, qint64 size)
{
    const char* p = data;
    const char* const end = data + size;
    while (m_state == State::Reading && p < end) {
        switch (m_part) {
        case Part::Head: {
            // Never more than one byte past the limit is kept.
            const qint64 room = qint64(kMaxHeadBytes) + 1 - m_headTotal - m_head.size();
            const qint64 take = qMin<qint64>(end - p, room);
            if (take <= 0)
                return fail("the reply header does not end");
            m_head.append(p, int(take));
            // The head ends at an empty line (CRLF CRLF, or bare line feeds).
            int found = -1;
            int after = 0;
            // The scan restarts two bytes back because an end of up to three bytes ("\n\r\n") may
            // straddle the previous feed.
            for (int i = qMax(0, m_headScanned - 2); i < m_head.size(); ++i) {
                if (m_head.at(i) != '\n')
                    continue;
                if (i + 1 < m_head.size() && m_head.at(i + 1) == '\n') {
                    found = i;
                    after = 2;
                    break;
                }
                if (i + 2 < m_head.size() && m_head.at(i + 1) == '\r' && m_head.at(i + 2) == '\n') {
                    found = i;
                    after = 3;
                    break;
                }
            }
            if (found < 0) {
                m_headScanned = m_head.size();
                p += take;
                // The extra byte allowed by room makes an overlong head show here as one over the
                // limit.
                if (m_headTotal + m_head.size() > kMaxHeadBytes)
                    return fail("the reply header does not end");
                break;
            }
            const int headSize = found + after;
            // Bytes taken past the head's end are given back. Example: 100 bytes kept, 50 taken,
            // the head ends at 120: the excess is 30, so p moves on by 20 and the other 30 go to
            // the body.
            p += take - (m_head.size() - headSize);
            const QByteArray head = m_head.left(headSize);
            m_head.clear();
            m_headScanned = 0;
            // A refusal sets Failed, which ends the loop.
            takeHead(head);
            break;
        }
        case Part::Body: {
            // Without a length everything goes into the body until the connection closes.
            const qint64 take = m_framing == Framing::Length ? qMin<qint64>(end - p, m_left) : end - p;
            if (!appendBody(p, take))
                break;
            p += take;
            if (m_framing == Framing::Length) {
                m_left -= take;
                if (m_left == 0)
                    m_state = State::Done;
            }
            break;
        }
        case Part::ChunkSize: {
            if (!takeLine(p, end, kMaxLineBytes, "a chunk size line without end"))
                break;
            QByteArray sizeText = m_line;
            m_line.clear();
            const int extension = sizeText.indexOf(';');
            if (extension >= 0)
                sizeText.truncate(extension);
            sizeText = sizeText.trimmed();
            bool ok = false;
            // Fifteen hex digits are at most 60 bits, so the value fits a qint64; the sign checks
            // refuse what toLongLong would take. Example: "1a;name=x" gives 26.
            const qint64 chunk = sizeText.size() <= 15 ? sizeText.toLongLong(&ok, 16) : -1;
            if (!ok || chunk < 0 || sizeText.startsWith('+') || sizeText.startsWith('-'))
                return fail("a malformed chunk size");
            if (chunk == 0) {
                m_part = Part::Trailer;
            } else if (m_body.size() + chunk > m_maxBody) {
                return fail("the reply body is larger than any answer of the service");
            } else {
                m_left = chunk;
                m_part = Part::ChunkData;
            }
            break;
        }
        case Part::ChunkData: {
            const qint64 take = qMin<qint64>(end - p, m_left);
            if (!appendBody(p, take))
                break;
            p += take;
            m_left -= take;
            if (m_left == 0)
                m_part = Part::ChunkEnd;
            break;
        }
        case Part::ChunkEnd:
            // After the data only CR LF or a bare LF may follow; the limit of 2 stops any longer
            // line early.
            if (!takeLine(p, end, 2, "a chunk without its line end"))
                break;
            if (!m_line.isEmpty())
                return fail("a chunk without its line end");
            m_part = Part::ChunkSize;
            break;
        case Part::Trailer:
            if (!takeLine(p, end, kMaxLineBytes, "a trailer line without end"))
                break;
            // Trailers share the head's budget; the 2 counts the line end.
            m_headTotal += m_line.size() + 2;
            if (m_line.isEmpty())
                m_state = State::Done;
            else if (m_headTotal > kMaxHeadBytes)
                return fail("the reply trailer does not end");
            m_line.clear();
            break;
        }
    }
    return m_state;
}

HttpReplyReader::State HttpReplyReader::endOfStream()
{
    if (m_state != State::Reading)
        return m_state;
    // Only a body framed by the close ends well here; any other open part means the reply was cut.
    if (m_part == Part::Body && m_framing == Framing::UntilClose) {
        m_state = State::Done;
        return m_state;
    }
    return fail("the connection closed before the reply was complete");
}
