#pragma once
// The functions of an editor's document for the side panel's list, found off
// the window's thread.  The window's thread only copies the text's bytes as
// the engine holds them (TextDocument::bytesBetween, which leaves the
// engine's gap where typing left it); a pool task scans the copy.  One scan
// runs at a time: a request meanwhile is started once it ends.  An answer is
// given only while it is true: to the newest request, of a document that is
// still there and has not changed since its copy was taken.
//
// Two bounds keep the window's own share small whatever the document: of a
// text longer than kMostBytes only the lines within its first kMostBytes are
// looked at (a copy of 16 MB takes a few milliseconds, one of 300 MB a
// quarter of a second), and at most kMostFunctions are listed (the rows of
// the list are made on the window's thread, all of them again when a line
// above them comes or goes: some 50 ms for 20,000 rows).  The answer then
// names the first line not looked at.

#include <QList>
#include <QObject>
#include <QPointer>

#include "base/pooltask.h"
#include "editor/managelua.h"

class TextDocument;
template <typename T> class QFutureWatcher;

class FunctionLister : public QObject
{
    Q_OBJECT
public:
    static constexpr long kMostBytes = 16L << 20;
    static constexpr int kMostFunctions = 10000;

    struct Answer {
        QList<FunctionUnit> functions;
        // The first line (from 0) that was not looked at, -1 when all were.
        int stoppedAt = -1;
    };

    explicit FunctionLister(QObject* parent = nullptr);

    // Lists the functions of document; an earlier request is answered no
    // more.
    void list(TextDocument* document);

    // The scan of a copy of a text's first bytes (cut: the text goes on
    // beyond them), as a pool task makes it.
    static Answer scan(const QByteArray& bytes, bool cut, bool utf8);

signals:
    void listed(TextDocument* document, const QList<FunctionUnit>& functions, int stoppedAt);

private:
    void start();
    void taskEnded();

    // The newest request: its document, and the document's count of changes
    // when its text was copied.
    QPointer<TextDocument> m_document;
    quint64 m_edits = 0;
    bool m_waiting = false;
    PoolTask<Answer> m_task;
    QFutureWatcher<void>* m_watcher = nullptr;
};
