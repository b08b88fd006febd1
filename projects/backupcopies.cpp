#include "projects/backupcopies.h"

#include <QDebug>
#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QTextCodec>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/descriptor.h"
#include "base/regularfile.h"
#include "editor/textfile.h"
#include "common/storefiles.h"
#include "projects/backupmarks.h"
#include "projects/filetransaction.h"
#include "projects/restorerecord.h"
#include "common/seams.h"

namespace {

// A stop is looked for after each part written.
const int kWritePart = 4 * 1024 * 1024;

bool isAtOrBelow(const QString& path, const QString& folder)
{
    return path == folder || (path.startsWith(folder) && path.size() > folder.size()
                              && (folder.endsWith(QLatin1Char('/')) || path.at(folder.size()) == QLatin1Char('/')));
}

// The bytes written in parts as the file at path in the folder open at
// folder: staged below that folder and put in place only once they are all
// on disk.  False when stopped (the old file then stays) or when the write
// failed (why in *reason).
bool writeInParts(FileTransaction& writes, int folder, const QString& path, const QByteArray& bytes,
                  const std::function<bool()>& stop, QString* reason)
{
    Descriptor out(writes.stageFileAt(folder, path));
    if (!out.isOpen()) {
        *reason = systemErrorText(errno);
        return false;
    }
    const auto giveUp = [&](bool failed) {
        if (failed)
            *reason = systemErrorText(errno);
        out.reset();
        writes.discard(path);
        return false;
    };
    for (qint64 at = 0; at < bytes.size(); at += kWritePart) {
        if (stop && stop())
            return giveUp(false);
        const qint64 count = std::min<qint64>(kWritePart, bytes.size() - at);
        if (!writeAll(out.get(), bytes.constData() + at, size_t(count)))
            return giveUp(true);
    }
    if (stop && stop())
        return giveUp(false);
    if (::fsync(out.get()) != 0 || !out.close())
        return giveUp(true);
    if (!writes.replace(path)) {
        *reason = systemErrorText(errno);
        return false;
    }
    return true;
}

// The user is told once that a copy (or the marks recorded with it) is not
// there; told again once it was written and fails anew.
void tellNotWritten(const BackupCopy& copy, const QString& file, const QString& why)
{
    const QString document = copy.document.isEmpty() ? copy.copy : copy.document;
    const QString text = file == copy.copy
                             ? QObject::tr("the backup copy of %1 could not be written (%2); its unsaved changes "
                                           "have no backup")
                                   .arg(document, why)
                             : QObject::tr("the bookmarks and breakpoints of the backup copy of %1 could not be "
                                           "written (%2)")
                                   .arg(document, why);
    reportRefusedStore(QStringList{file}, text);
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
    if (!codec)
        codec = QTextCodec::codecForName("UTF-8");
    // Every file goes below the backup folder's descriptor, each folder on
    // the way opened below the one holding it: a folder of the backup tree
    // that becomes a link (after it was made or checked, too) takes nothing
    // out of the backup folder.
    FileTransaction writes;
    for (BackupCopy& copy : batch.copies) {
        if (stop && stop())
            break;
        if (batch.ledger && batch.ledger->isVoid(copy.copy, batch.mark))
            continue;
        const Descriptor folder(openBackupCopyFolder(batch.folder, copy.copy, true));
        if (!folder.isOpen()) {
            tellNotWritten(copy, copy.copy, systemErrorText(errno));
            continue;
        }
        if (Seams::afterFolderChecked)
            Seams::afterFolderChecked(QFileInfo(copy.copy).absolutePath());
        // A folder where the copy belongs cannot be replaced by it.
        struct stat there;
        if (::fstatat(folder.get(), QFile::encodeName(QFileInfo(copy.copy).fileName()).constData(), &there,
                      AT_SYMLINK_NOFOLLOW) == 0
            && S_ISDIR(there.st_mode)) {
            tellNotWritten(copy, copy.copy, QObject::tr("a folder stands in its place"));
            continue;
        }
        QByteArray bytes;
        if (copy.utf8 && utf8Out) {
            // The engine's bytes are the copy's bytes, line ends made line
            // feeds as a save makes them: no conversion, no second copy of a
            // large text.
            bytes = std::move(copy.text);
            lineFeedsOnly(bytes);
        } else {
            QString text = copy.utf8 ? QString::fromUtf8(copy.text) : QString::fromLatin1(copy.text);
            copy.text.clear();
            lineFeedsOnly(text);
            bytes = codec->fromUnicode(text);
        }
        copy.text.clear();
        QString reason;
        if (!writeInParts(writes, folder.get(), copy.copy, bytes, stop, &reason)) {
            if (!reason.isEmpty())
                tellNotWritten(copy, copy.copy, reason);
            continue;
        }
        forgetRefusedStore(copy.copy);
        // The copy's lines differ from the saved file's: a restore puts the
        // marks back where they stood in this text.
        if (copy.keepsMarks) {
            const QString marks = backupMarksPath(copy.copy);
            if (writeInParts(writes, folder.get(), marks,
                             backupMarksRecord(bytes, copy.bookmarks, copy.breakpoints,
                                                               copy.bookmarksRead, copy.breakpointsRead), nullptr, &reason))
                forgetRefusedStore(marks);
            else
                tellNotWritten(copy, marks, reason);
        }
        bytes.clear();
        // Saved, closed or moved while this was written: it goes again.
        if (batch.ledger && batch.ledger->isVoid(copy.copy, batch.mark))
            removeBackupCopies(batch.folder, copy.copy, batch.kept);
    }
    writes.commit();
}
