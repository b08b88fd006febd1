#pragma once
// A document's text on its way to its file while the window goes on.
//
// The window's thread copies the editor's bytes a piece at a time (one
// piece a turn of its event loop, so no turn grows with the text) into one
// of a few buffers and hands the piece over; a pool thread makes each piece
// the file's bytes and writes it into the save file while the next one is
// copied, then puts the file in place.  The buffers go back and forth, so
// the text is copied once, into memory already in use, whatever its size.
//
// An edit before the last piece was handed over sends the text again from
// the start of the piece it fell in: the writer goes back to where that
// piece began in the file and writes on from there.  What is written is the
// text as it stood when the last piece was handed over.
//
// The file gets the editor's bytes (UTF-8) with every line end a line feed;
// a line end split between two pieces is one line end still.  A file kept
// in another character set, or a save in another set, is gathered whole on
// the pool and converted there (text the file's set cannot hold goes to
// UTF-8 instead of becoming "?").

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

#include "base/filestamp.h"
#include "base/pooltask.h"

class QTextCodec;

class SaveStream
{
public:
    struct Outcome {
        QString error;        // the save's failure, for the user; empty on success
        FileStamp written;    // the file put in place
        // A failed write into the file itself that put its old content
        // back: the file before and after (SaveFile::putBackBefore).
        FileStamp putBackBefore;
        FileStamp putBackAfter;
        bool changedToUtf8 = false;  // the file's own set could not hold the text
    };

    // The most a piece holds: a copy well within a millisecond.
    static constexpr long kPiece = 1024 * 1024;

    // Starts the writer of path on the pool: the text written in codec (null
    // means UTF-8) unless the file has a set of its own (fileCodec).
    SaveStream(const QString& path, QTextCodec* codec, QTextCodec* fileCodec);
    // Gives the save up unless its file is being put in place already: the
    // file then stays as it was and the writer ends.
    ~SaveStream();
    SaveStream(const SaveStream&) = delete;
    SaveStream& operator=(const SaveStream&) = delete;

    // The window's side.  Hands over the next piece of a text of length
    // bytes; copy(from, to, into) appends the text's bytes [from, to) to
    // into.  Busy: every buffer is with the writer, try again shortly.
    // Done: the last piece is handed over (or the writer has given up and
    // wants no more).
    enum class Step { Sent, Busy, Done };
    Step sendNext(long length, const std::function<void(long from, long to, std::vector<char>& into)>& copy);
    // The text changed at position: what was handed over from the piece
    // that holds it on goes again.  No effect once the last piece is over.
    void changedAt(long position);
    // Whether the last piece is handed over.
    bool allSent() const { return m_lastSent; }

    // The writer's end, with its outcome.
    const PoolTask<Outcome>& task() const { return m_task; }

    // The text as the file gets it, at once on the calling thread: path
    // written with bytes (the editor's UTF-8) as above.
    static Outcome writeWhole(const QString& path, QByteArray bytes, QTextCodec* codec, QTextCodec* fileCodec);

    // Makes the line ends of the piece data[0, size) line feeds, in place;
    // afterCr says the piece before ended in a carriage return (made a line
    // feed already), and is set for the next.  The piece's bytes are then
    // [*begin, *begin + return value).
    static size_t lineFeedsOnly(char* data, size_t size, bool& afterCr, size_t* begin);

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
    PoolTask<Outcome> m_task;
    // The window's side: where the pieces handed over begin, and where the
    // last one ends.
    std::vector<long> m_starts;
    long m_sentEnd = 0;
    bool m_lastSent = false;
};
