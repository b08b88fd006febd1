#include "device/framecutter.h"

void FrameCutter::appendLittleEndian(QByteArray& out, quint32 value)
{
    out.append(char(value & 0xff));
    out.append(char((value >> 8) & 0xff));
    out.append(char((value >> 16) & 0xff));
    out.append(char((value >> 24) & 0xff));
}

quint32 FrameCutter::readLittleEndian(const char* p)
{
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return quint32(u[0]) | (quint32(u[1]) << 8) | (quint32(u[2]) << 16) | (quint32(u[3]) << 24);
}

QByteArray FrameCutter::frameToPhone(const QByteArray& message)
{
    QByteArray frame;
    frame.reserve(4 + message.size());
    appendLittleEndian(frame, quint32(message.size()));
    frame.append(message);
    return frame;
}

QByteArray FrameCutter::frameFromPhone(const QByteArray& message)
{
    QByteArray frame;
    frame.reserve(kHeadSize + message.size());
    frame.append(kMarker);
    appendLittleEndian(frame, quint32(message.size()));
    frame.append(message);
    return frame;
}

void FrameCutter::clearBuffer()
{
    m_buffer.clear();
}

void FrameCutter::reset()
{
    m_buffer.clear();
    m_framingError = false;
}

FrameCutter::Result FrameCutter::feed(const QByteArray& data)
{
    Result result;
    if (m_framingError)
        m_buffer.clear();
    m_buffer.append(data);

    // Up to 4 bytes say nothing yet; the flag stays as it is, so after a
    // framing error such a remainder goes with the next reception.
    if (m_buffer.size() <= 4)
        return result;
    if (m_buffer.at(0) != kMarker) {
        m_framingError = true;
        result.error = Error::NoMarker;
        m_buffer.clear();
        return result;
    }
    m_framingError = false;

    // Cut with a moving offset and remove the consumed front once, so many
    // small frames in one read cost linear time.
    int pos = 0;
    const int size = m_buffer.size();
    while (size - pos >= kHeadSize) {
        const char* head = m_buffer.constData() + pos;
        if (head[0] != kMarker) {
            result.error = Error::NoMarker;
            break;
        }
        const quint32 n = readLittleEndian(head + 1);
        if ((n & 0x80000000u) || n > kMaxPayload) {
            result.error = Error::BadLength;
            break;
        }
        if (quint64(size - pos) < quint64(kHeadSize) + n)
            break;  // incomplete: wait for the rest
        result.payloads.append(m_buffer.mid(pos + kHeadSize, int(n)));
        pos += kHeadSize + int(n);
    }

    if (result.error != Error::None) {
        // Whatever follows bad data cannot be trusted: drop it all.
        m_framingError = true;
        m_buffer.clear();
    } else if (pos > 0) {
        m_buffer.remove(0, pos);
    }
    return result;
}
