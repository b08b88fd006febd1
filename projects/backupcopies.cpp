#include "projects/backupcopies.h"

#include <QDebug>
#include <QDir>
#include <QSaveFile>
#include <QTextCodec>

#include <algorithm>

#include "editor/savefile.h"
#include "editor/textfile.h"
#include "projects/backupmarks.h"
#include "projects/restorerecord.h"

namespace {

// A stop is looked for after each part written.
const int kWritePart = 4 * 1024 * 1024;

bool isAtOrBelow(const QString& path, const QString& folder)
{
    return path == folder || (path.startsWith(folder) && path.size() > folder.size()
                              && (folder.endsWith(QLatin1Char('/')) || path.at(folder.size()) == QLatin1Char('/')));
}

// The bytes written in parts through a save file; false when stopped (the
// old file then stays) or when the write failed (why in *reason).
bool writeInParts(const QString& path, const QByteArray& bytes, const std::function<bool()>& stop, QString* reason)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *reason = file.errorString();
        return false;
    }
    for (qint64 at = 0; at < bytes.size(); at += kWritePart) {
        if (stop && stop()) {
            file.cancelWriting();
            return false;
        }
        const qint64 count = std::min<qint64>(kWritePart, bytes.size() - at);
        if (file.write(bytes.constData() + at, count) != count) {
            *reason = file.errorString();
            file.cancelWriting();
            return false;
        }
    }
    if (stop && stop()) {
        file.cancelWriting();
        return false;
    }
    *reason = commitSaveFile(file, bytes.size());
    return reason->isEmpty();
}

} // namespace

quint64 BackupLedger::snapshot()
{
    std::lock_guard<std::mutex> locker(m_lock);
    const quint64 previous = m_previous;
    m_voided.erase(std::remove_if(m_voided.begin(), m_voided.end(),
                                  [previous](const QPair<quint64, QString>& voided) { return voided.first <= previous; }),
                   m_voided.end());
    m_previous = m_mark;
    return m_mark;
}

void BackupLedger::voidCopies(const QString& path)
{
    std::lock_guard<std::mutex> locker(m_lock);
    m_voided.append({++m_mark, QDir::cleanPath(path)});
}

bool BackupLedger::isVoid(const QString& path, quint64 mark) const
{
    const QString clean = QDir::cleanPath(path);
    std::lock_guard<std::mutex> locker(m_lock);
    for (const auto& voided : m_voided) {
        if (voided.first > mark && isAtOrBelow(clean, voided.second))
            return true;
    }
    return false;
}

void writeBackupCopies(BackupBatch batch, const std::function<bool()>& stop)
{
    QTextCodec* codec = QTextCodec::codecForName(batch.codec);
    const bool utf8Out = !codec || codec->mibEnum() == 106;
    for (BackupCopy& copy : batch.copies) {
        if (stop && stop())
            return;
        if (batch.ledger && batch.ledger->isVoid(copy.copy, batch.mark))
            continue;
        if (!prepareBackupCopy(batch.folder, copy.copy))
            continue;
        QString reason;
        bool written = false;
        if (copy.utf8 && utf8Out) {
            // The engine's bytes are the copy's bytes, carriage returns
            // dropped: no conversion, no second copy of a large text.
            QByteArray& bytes = copy.text;
            if (bytes.contains('\r'))
                bytes.truncate(int(std::remove(bytes.begin(), bytes.end(), '\r') - bytes.begin()));
            written = writeInParts(copy.copy, bytes, stop, &reason);
        } else {
            const QString text = copy.utf8 ? QString::fromUtf8(copy.text) : QString::fromLatin1(copy.text);
            copy.text.clear();
            reason = writeFile(copy.copy, text, codec);
            written = reason.isEmpty();
        }
        copy.text.clear();
        if (!written) {
            if (!reason.isEmpty())
                qWarning().noquote() << "backup not written:" << copy.copy << reason;
            continue;
        }
        // The copy's lines differ from the saved file's: a restore puts the
        // marks back where they stood in this text.
        if (copy.keepsMarks)
            writeBackupMarks(copy.copy, copy.bookmarks, copy.breakpoints);
        // Saved, closed or moved while this was written: it goes again.
        if (batch.ledger && batch.ledger->isVoid(copy.copy, batch.mark))
            removeBackupCopies(copy.copy, batch.kept);
    }
}
