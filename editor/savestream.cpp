#include "editor/savestream.h"

#include <QTextCodec>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <utility>

#include "editor/savefile.h"
#include "editor/textfile.h"
#include "base/regularfile.h"

namespace {

// The buffers a save has at most: one being written, one waiting, one being
// filled, and one to spare for a writer that is briefly behind.
constexpr int kBuffers = 4;

bool isUtf8(QTextCodec* codec)
{
    return !codec || codec->mibEnum() == 106;
}

} // namespace

struct SaveStream::Shared {
    struct Piece {
        long from = 0;  // where it begins in the text
        std::vector<char> bytes;
        bool last = false;
    };

    std::mutex lock;
    std::condition_variable arrived;
    std::deque<Piece> queue;                // handed over, not yet written
    std::vector<std::vector<char>> spare;  // written, to be filled again
    int buffers = 0;                       // made so far
    bool abandoned = false;                // the window gave the save up
    bool stopped = false;                  // the writer gave up: no more pieces

    // The writer's side.
    Outcome write(const QString& path, QTextCodec* codec, QTextCodec* fileCodec);
    bool next(Piece& piece);
    void giveBack(std::vector<char>&& bytes);
};

size_t SaveStream::lineFeedsOnly(char* data, size_t size, bool& afterCr, size_t* begin)
{
    size_t first = 0;
    if (size > 0) {
        // The line feed of a carriage return that ended the piece before.
        if (afterCr && data[0] == '\n')
            first = 1;
        afterCr = false;
    }
    *begin = first;
    const void* cr = std::memchr(data + first, '\r', size - first);
    if (!cr)
        return size - first;
    size_t out = size_t(static_cast<const char*>(cr) - data);
    for (size_t in = out; in < size; ++in) {
        if (data[in] != '\r') {
            data[out++] = data[in];
        } else if (in + 1 == size) {
            data[out++] = '\n';
            afterCr = true;  // its line feed, if any, begins the next piece
        } else if (data[in + 1] != '\n') {
            data[out++] = '\n';  // a lone carriage return ends its row
        }
    }
    return out - first;
}

SaveStream::Outcome SaveStream::writeWhole(const QString& path, QByteArray bytes, QTextCodec* codec,
                                           QTextCodec* fileCodec)
{
    Outcome outcome;
    if (!codec)
        codec = QTextCodec::codecForName("UTF-8");
    QTextCodec* target = fileCodec ? fileCodec : codec;
    ::lineFeedsOnly(bytes);
    if (fileCodec || !isUtf8(target)) {
        const QString text = QString::fromUtf8(bytes);
        if (fileCodec && !fileCodec->canEncode(text)) {
            outcome.changedToUtf8 = true;
            target = codec;
        }
        if (!isUtf8(target))
            bytes = target->fromUnicode(text);
    }
    const QString reason
        = saveFileBytes(path, bytes, &outcome.written, &outcome.putBackBefore, &outcome.putBackAfter);
    if (!reason.isEmpty())
        outcome.error = saveFailedText(path, reason);
    return outcome;
}

bool SaveStream::Shared::next(Piece& piece)
{
    std::unique_lock<std::mutex> locker(lock);
    arrived.wait(locker, [this] { return abandoned || !queue.empty(); });
    if (abandoned)
        return false;
    piece = std::move(queue.front());
    queue.pop_front();
    return true;
}

void SaveStream::Shared::giveBack(std::vector<char>&& bytes)
{
    bytes.clear();  // keeps its memory, touched already
    std::lock_guard<std::mutex> locker(lock);
    spare.push_back(std::move(bytes));
}

SaveStream::Outcome SaveStream::Shared::write(const QString& path, QTextCodec* codec, QTextCodec* fileCodec)
{
    Outcome outcome;
    // Another set than the editor's is converted from the whole text: the
    // pieces are gathered.
    const bool gather = fileCodec || !isUtf8(codec);
    SaveFile file(path);
    const auto stop = [&](const QString& reason) {
        file.cancel();
        outcome.putBackBefore = file.putBackBefore();
        outcome.putBackAfter = file.putBackAfter();
        outcome.error = saveFailedText(path, reason);
        std::lock_guard<std::mutex> locker(lock);
        stopped = true;
        return outcome;
    };
    if (!gather && !file.open())
        return stop(file.errorText());

    // Where each piece began in the text and in the file, and whether the
    // piece before it ended in a carriage return: a piece handed over again
    // is written from there on.
    struct Start {
        long from;
        qint64 at;
        bool afterCr;
    };
    std::vector<Start> starts;
    long end = 0;     // in the text, what was handed over
    qint64 at = 0;    // in the file, what was written
    bool afterCr = false;
    QByteArray gathered;
    for (Piece piece; next(piece);) {
        if (piece.from != end) {
            const auto again = std::find_if(starts.begin(), starts.end(),
                                            [&piece](const Start& start) { return start.from == piece.from; });
            if (again == starts.end())
                return stop(systemErrorText(EIO));  // no piece began there: nothing to go back to
            at = again->at;
            afterCr = again->afterCr;
            end = piece.from;
            starts.erase(again, starts.end());
            if (gather)
                gathered.truncate(int(end));
            else if (!file.cutAt(at))
                return stop(file.errorText());
        }
        starts.push_back({piece.from, at, afterCr});
        const size_t size = piece.bytes.size();
        bool written = true;
        if (gather) {
            gathered.append(piece.bytes.data(), int(size));
        } else {
            size_t begin = 0;
            const size_t kept = lineFeedsOnly(piece.bytes.data(), size, afterCr, &begin);
            written = file.write(piece.bytes.data() + begin, qint64(kept));
            at += qint64(kept);
        }
        end += long(size);
        const bool last = piece.last;
        giveBack(std::move(piece.bytes));
        if (!written)
            return stop(file.errorText());
        if (last) {
            {
                // A document that went meanwhile takes its save along.
                std::lock_guard<std::mutex> locker(lock);
                if (abandoned)
                    break;
            }
            if (gather)
                return writeWhole(path, std::move(gathered), codec, fileCodec);
            if (!file.commit(at))
                return stop(file.errorText());
            outcome.written = file.written();
            return outcome;
        }
    }
    // Given up by the window: the file stays as it was.
    file.cancel();
    return outcome;
}

SaveStream::SaveStream(const QString& path, QTextCodec* codec, QTextCodec* fileCodec)
    : m_shared(std::make_shared<Shared>())
{
    m_task = PoolTask<Outcome>::start([shared = m_shared, path, codec, fileCodec]() {
        return shared->write(path, codec, fileCodec);
    });
}

SaveStream::~SaveStream()
{
    {
        std::lock_guard<std::mutex> locker(m_shared->lock);
        m_shared->abandoned = true;
    }
    m_shared->arrived.notify_all();
}

SaveStream::Step SaveStream::sendNext(long length,
                                      const std::function<void(long from, long to, std::vector<char>& into)>& copy)
{
    if (m_lastSent)
        return Step::Done;
    std::vector<char> buffer;
    {
        std::lock_guard<std::mutex> locker(m_shared->lock);
        if (m_shared->stopped)
            return Step::Done;
        if (!m_shared->spare.empty()) {
            buffer = std::move(m_shared->spare.back());
            m_shared->spare.pop_back();
        } else if (m_shared->buffers < kBuffers) {
            ++m_shared->buffers;
        } else {
            return Step::Busy;
        }
    }
    // (Every change came through changedAt: a text shorter than what was
    // handed over begins a piece nowhere known, and the writer refuses it.)
    const long from = std::min(m_sentEnd, length);
    const long to = std::min(length, from + kPiece);
    if (buffer.capacity() == 0)
        buffer.reserve(size_t(std::max(0L, to - from)));
    copy(from, to, buffer);
    const bool last = to >= length;
    {
        std::lock_guard<std::mutex> locker(m_shared->lock);
        m_shared->queue.push_back({from, std::move(buffer), last});
    }
    m_shared->arrived.notify_one();
    m_starts.push_back(from);
    m_sentEnd = to;
    m_lastSent = last;
    return last ? Step::Done : Step::Sent;
}

void SaveStream::changedAt(long position)
{
    if (m_lastSent || position >= m_sentEnd)
        return;
    // The piece that holds position goes again, and every one after it.
    auto holder = std::upper_bound(m_starts.begin(), m_starts.end(), position);
    if (holder != m_starts.begin())
        --holder;
    m_sentEnd = *holder;
    m_starts.erase(holder, m_starts.end());
}
