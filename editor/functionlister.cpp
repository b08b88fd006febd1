/*
 * Finds a document's functions off the window's thread: list records the newest request, start
 * copies at most kMostBytes and runs scan on a pool task, and taskEnded either starts a request
 * made meanwhile or emits the answer if the document is unchanged.
 */
#include "editor/functionlister.h"

#include <QFutureWatcher>

#include <algorithm>

#include "editor/textdocument.h"

FunctionLister::FunctionLister(QObject* parent)
    : QObject(parent), m_watcher(new QFutureWatcher<void>(this))
{
    connect(m_watcher, &QFutureWatcherBase::finished, this, &FunctionLister::taskEnded);
}

void FunctionLister::list(TextDocument* document)
{
    m_document = document;
    m_waiting = true;
    // While a scan runs, m_waiting stays set and taskEnded starts this request when that scan
    // ends.
    if (m_task.isFinished())
        start();
}

void FunctionLister::start()
{
    m_waiting = false;
    TextDocument* document = m_document;
    if (!document)
        return;
    const long length = document->SendScintilla(QsciScintilla::SCI_GETLENGTH);
    const bool cut = length > kMostBytes;
    const QByteArray bytes = document->bytesBetween(0, cut ? kMostBytes : length);
    m_edits = document->edits();
    const bool utf8 = document->isUtf8();
    m_task = PoolTask<Answer>::start([bytes, cut, utf8]() { return scan(bytes, cut, utf8); });
    m_watcher->setFuture(m_task.future());
}

void FunctionLister::taskEnded()
{
    if (!m_task.isFinished())
        return;
    if (m_waiting) {
        start();
        return;
    }
    // m_edits was read when the copy was taken, so any edit since then makes this answer stale.
    if (!m_document || m_document->edits() != m_edits)
        return;  // the window asks again after a change
    const Answer answer = m_task.result();
    emit listed(m_document, answer.functions, answer.stoppedAt);
}

FunctionLister::Answer FunctionLister::scan(const QByteArray& bytes, bool cut, bool utf8)
{
    Answer answer;
    int size = bytes.size();
    if (cut) {
        // Whole lines only: the last one may go on beyond the copy.
        size = bytes.lastIndexOf('\n') + 1;
        // Counting line feeds in the kept bytes gives the first line not scanned, e.g. three whole
        // lines kept give 3.
        answer.stoppedAt = int(std::count(bytes.constData(), bytes.constData() + size, '\n'));
    }
    int stoppedAt = -1;
    answer.functions = ManageLua().getFileFunctions(bytes.constData(), size, utf8, kMostFunctions, &stoppedAt);
    // When the function limit stops the scan within the copy, that line replaces the cut's.
    if (stoppedAt >= 0)
        answer.stoppedAt = stoppedAt;
    return answer;
}
