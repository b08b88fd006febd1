/*
 * Gives each run a private folder (mode 0700) under the system temporary folder and takes it away
 * again, both at the end of the run and for runs that ended without doing so. The constructor
 * makes the folder and at once creates and holds the mark file in it. Removal empties the folder
 * below its descriptor, then removes the mark, then the folder itself. sweep() finds leftover
 * folders by name, owner and a mark nobody holds, and removes them the same way.
 */
#include "base/sessionfolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QVector>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/folderwalk.h"

namespace {

const QByteArray kMarkName(".session");
const QByteArray kMarkText("tavrin session folder\n");
// isOurName requires exactly this many characters after the prefix, so it must match what the
// constructor generates.
const int kLetters = 6;

QByteArray prefix()
{
    const QString application = QCoreApplication::applicationName();
    // With no application name set, the prefix becomes "tavrin-"; an application named "ed" gives
    // "ed-".
    return QFile::encodeName(application.isEmpty() ? QStringLiteral("tavrin") : application) + '-';
}

bool isOurName(const QByteArray& name)
{
    const QByteArray start = prefix();
    // For example, with the prefix "tavrin-" (7 bytes), only names of exactly 13 bytes pass.
    if (name.size() != start.size() + kLetters || !name.startsWith(start))
        return false;
    for (const char c : name.mid(start.size())) {
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

// Removes the folder name in parent, open at folder with its mark held:
// what it holds, then the mark, then the folder itself while the name is
// still that folder's.
bool removeMarked(int parent, const QByteArray& name, int folder, FolderMark& mark)
{
    // The mark goes last: until then a later sweep finds what stays.
    if (removeBelow(folder, [](const FolderWalk::Entry& entry) { return entry.path == QFile::decodeName(kMarkName); })
        != 0)
        return false;
    if (!mark.remove())
        return false;
    // The folder is removed only while the name still leads to the folder that was opened;
    // anything put in its place meanwhile stays.
    struct stat opened;
    struct stat there;
    if (::fstat(folder, &opened) != 0 || ::fstatat(parent, name.constData(), &there, AT_SYMLINK_NOFOLLOW) != 0
        || !sameFile(opened, there))
        return false;
    return ::unlinkat(parent, name.constData(), AT_REMOVEDIR) == 0;
}

} // namespace

SessionFolder::SessionFolder()
{
    const QString temporary = QDir::tempPath();
    Descriptor parent(openFolder(temporary));
    if (!parent.isOpen())
        return;
    // A name that is taken (EEXIST) is retried with new letters, up to 100 times; any other error
    // gives up, leaving the object invalid.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray name = prefix() + randomLetters(kLetters);
        if (::mkdirat(parent.get(), name.constData(), 0700) != 0) {
            if (errno == EEXIST)
                continue;
            return;
        }
        Descriptor folder(openFolderAt(parent.get(), name));
        // The mark first: until it is there, no sweep takes the folder.
        if (!folder.isOpen() || !m_mark.make(folder.get(), kMarkName, kMarkText, 0600)) {
            ::unlinkat(parent.get(), name.constData(), AT_REMOVEDIR);
            return;
        }
        // Members are set only on full success, so isValid() stays false after any failure above.
        m_parent = std::move(parent);
        m_folder = std::move(folder);
        m_name = name;
        m_path = temporary + QLatin1Char('/') + QFile::decodeName(name);
        return;
    }
}

SessionFolder::~SessionFolder()
{
    remove();
}

bool SessionFolder::remove()
{
    if (!m_folder.isOpen())
        return true;
    const bool gone = removeMarked(m_parent.get(), m_name, m_folder.get(), m_mark);
    // The mark is let go whether or not removal succeeded: a folder that stayed then has a mark
    // nobody holds, which a later sweep removes.
    m_mark.release();
    m_folder.reset();
    m_parent.reset();
    return gone;
}

int SessionFolder::sweep()
{
    const Descriptor parent(openFolder(QDir::tempPath()));
    QVector<FolderEntry> entries;
    if (!parent.isOpen() || !listFolder(parent.get(), entries))
        return 0;
    int swept = 0;
    for (const FolderEntry& entry : qAsConst(entries)) {
        // The listing's owner is only a first filter; it is checked again on the opened
        // descriptor, since the entry may have been replaced between the listing and the open.
        if (!entry.isFolder() || entry.info.st_uid != ::geteuid() || !isOurName(entry.name))
            continue;
        const Descriptor folder(openFolderAt(parent.get(), entry.name));
        struct stat info;
        if (!folder.isOpen() || ::fstat(folder.get(), &info) != 0 || info.st_uid != ::geteuid())
            continue;
        FolderMark mark;
        // Only a mark nobody holds is swept: a held mark belongs to a copy that is still running,
        // and any other result leaves the folder alone.
        if (mark.find(folder.get(), kMarkName, kMarkText) != FolderMark::Found::Free)
            continue;
        if (removeMarked(parent.get(), entry.name, folder.get(), mark))
            ++swept;
    }
    return swept;
}
