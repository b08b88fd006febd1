#pragma once
// Reads one HTTP/1.x reply from the bytes of a connection, as they come, in
// bounded memory: the head may hold at most kMaxHeadBytes, the body at most
// a limit given by the caller.  It never waits and never loops on its own:
// a server that floods it with header lines or body bytes is refused as soon
// as the limit is passed, whatever it sends after.

#include <QByteArray>

class HttpReplyReader
{
public:
    // Status line and header lines together, informational replies
    // included; real replies of the exchange have a few hundred bytes.
    static constexpr int kMaxHeadBytes = 16 * 1024;
    // One chunk-size line or trailer line of a chunked body.
    static constexpr int kMaxLineBytes = 1024;

    enum class State { Reading, Done, Failed };

    explicit HttpReplyReader(int maxBodyBytes);

    // Takes the next bytes of the connection; returns the state after them.
    // Bytes after the end of the reply are ignored.
    State feed(const char* data, qint64 size);
    State feed(const QByteArray& bytes) { return feed(bytes.constData(), bytes.size()); }
    // The server closed the connection: the end of a body without a length,
    // a failure anywhere else.
    State endOfStream();

    State state() const { return m_state; }
    // Why the reply was refused (plain English, for the log).
    const QByteArray& failure() const { return m_failure; }
    int status() const { return m_status; }
    const QByteArray& body() const { return m_body; }

private:
    enum class Part { Head, Body, ChunkSize, ChunkData, ChunkEnd, Trailer };
    enum class Framing { None, Length, Chunked, UntilClose };

    State fail(const char* why);
    // Parses a complete head; false when it is refused.
    bool takeHead(const QByteArray& head);
    bool appendBody(const char* data, qint64 size);
    // Takes bytes up to a line end into m_line; true when a line is complete.
    bool takeLine(const char*& data, const char* end, int limit, const char* what);

    const int m_maxBody;
    State m_state = State::Reading;
    Part m_part = Part::Head;
    Framing m_framing = Framing::None;
    QByteArray m_failure;
    QByteArray m_head;
    int m_headScanned = 0;  // where the search for the head's end resumes
    int m_headTotal = 0;    // head bytes of this reply, informational ones included
    QByteArray m_line;
    qint64 m_left = 0;  // body or chunk bytes still to come
    int m_status = 0;
    QByteArray m_body;
};
