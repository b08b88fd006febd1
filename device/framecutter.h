#pragma once
// Frames of the phone link.
//
// Computer to phone: 4-byte little-endian length N, then N bytes of one
// serialized message.  Phone to computer: the marker byte 's', the 4-byte
// little-endian length N (bit 31 clear), then N bytes.  Frames follow each
// other back to back; there is no other envelope.

#include <QByteArray>
#include <QList>

class FrameCutter
{
public:
    static constexpr char kMarker = 's';
    static constexpr int kHeadSize = 5;
    // The longest payload a phone frame may announce; a longer one (or one
    // with bit 31 set) can only come from a broken or hostile peer.
    static constexpr quint32 kMaxPayload = 16u * 1024u * 1024u;

    enum class Error { None, NoMarker, BadLength };

    struct Result
    {
        QList<QByteArray> payloads;  // complete frames in stream order
        Error error = Error::None;   // set when the cutting stopped at bad data
    };

    // Appends received bytes and cuts every complete frame off the front.
    // After a framing error the next call first throws the old bytes away,
    // so the stream is read afresh from the new data.
    Result feed(const QByteArray& data);

    // Drops the buffered bytes (the framing-error flag stays as it is).
    void clearBuffer();
    // Drops the buffered bytes and the framing-error flag.
    void reset();

    bool hasFramingError() const { return m_framingError; }
    int buffered() const { return m_buffer.size(); }

    // A frame from the computer to the phone.
    static QByteArray frameToPhone(const QByteArray& message);
    // A frame from the phone to the computer (used by the phone stand-in).
    static QByteArray frameFromPhone(const QByteArray& message);

    static void appendLittleEndian(QByteArray& out, quint32 value);
    static quint32 readLittleEndian(const char* p);

private:
    QByteArray m_buffer;
    bool m_framingError = false;
};
