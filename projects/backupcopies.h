#pragma once
// The periodic backup in two steps.  The window takes the unsaved buffers
// as the editor engine holds them (one copy of their bytes each, no
// conversion) together with their marks; the backup worker then converts
// and writes them on its own thread.  A 300 MB document thus costs the
// window one copy of its bytes, not seconds of conversion and writing.
//
// While the worker writes, the window may save or close a document, and
// removes its copy.  A copy written after that must not stay: the window
// voids the copies of a path in the ledger before it removes them, and the
// worker removes what it wrote once it sees its copy voided.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>

#include "editor/bookmark.h"

// Which copies have been given up since a batch was taken.  Thread-safe.
class BackupLedger
{
public:
    // The mark of a batch taken now.  What was given up before the previous
    // batch was taken is forgotten: batches are written one after another.
    quint64 snapshot();
    // Copies at path, or below it when it is a folder, are given up.
    void voidCopies(const QString& path);
    // Whether the copy at path of a batch taken at `mark` has been given up.
    bool isVoid(const QString& path, quint64 mark) const;

private:
    // A lock of the standard library, as every lock that threads of ours
    // share: the thread checker sees what it orders.
    mutable std::mutex m_lock;
    quint64 m_mark = 0;
    quint64 m_previous = 0;
    QList<QPair<quint64, QString>> m_voided;
};

// One unsaved buffer as the window hands it over.
struct BackupCopy {
    QString document;    // the file it stands for (the user is told of it)
    QString copy;        // where its copy goes
    QByteArray text;     // the editor engine's bytes
    bool utf8 = true;    // the bytes are UTF-8 (else Latin-1)
    bool keepsMarks = false;  // the file keeps bookmarks (and maybe breakpoints)
    QList<BookMark> bookmarks;
    QList<BookMark> breakpoints;
    // The document had read its stored marks (else the lists hold only
    // those set since, and a restore adds them to what is stored).
    bool bookmarksRead = true;
    bool breakpointsRead = true;
};

struct BackupBatch {
    QString folder;         // the backup folder
    QByteArray codec;       // the copies' character set
    QStringList kept;       // copies that must stay (not restored at the start)
    QList<BackupCopy> copies;
    std::shared_ptr<BackupLedger> ledger;  // none: nothing is given up meanwhile
    quint64 mark = 0;
};

// Writes the batch's copies without carriage returns, each replacing its
// file only once it is written whole, and records their marks beside them;
// all of it inside the batch's folder, reached through no link below it.
// A copy given up meanwhile is removed again.  Ends early, leaving the
// copy not yet written as it was, as soon as stop() says so.  A copy that
// cannot be written (a full disk, a folder in its place) is said once, as a
// store that is not used is (so that nobody counts on a copy that is not
// there), and again only after it was written once more.  Any thread.
void writeBackupCopies(BackupBatch batch, const std::function<bool()>& stop = nullptr);
