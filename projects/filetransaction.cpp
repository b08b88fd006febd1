#include "projects/filetransaction.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStringList>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A hidden name beside path that nothing uses yet; hidden, so that the
// folder listings of projects and copies never pick it up.
QString hiddenBeside(const QString& path, const char* what)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    const QFileInfo info(path);
    for (;;) {
        QString name = info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".tavrin-")
                     + QLatin1String(what) + QLatin1Char('-');
        for (int i = 0; i < 8; ++i)
            name += QLatin1Char(letters[QRandomGenerator::global()->bounded(int(sizeof letters) - 1)]);
        // Any answer but "taken" ends the search: the write there then says
        // what is wrong.
        struct stat st;
        if (::lstat(QFile::encodeName(name).constData(), &st) != 0)
            return name;
    }
}

// Renames without replacing anything; EEXIST when dest is taken.  Where the
// file system cannot promise that, a plain rename after a look.
int renameNoReplace(const QByteArray& from, const QByteArray& to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return -1;
    struct stat st;
    if (::lstat(to.constData(), &st) == 0) {
        errno = EEXIST;
        return -1;
    }
    return ::rename(from.constData(), to.constData());
}

} // namespace

FileTransaction::~FileTransaction()
{
    if (!m_done)
        rollBack();
}

bool FileTransaction::makeFolder(const QString& folder)
{
    if (::mkdir(QFile::encodeName(folder).constData(), 0777) != 0)
        return false;
    m_steps.append({Kind::Folder, folder, QString()});
    return true;
}

bool FileTransaction::makeFolders(const QString& folder)
{
    QStringList missing;
    QString probe = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    while (!QFileInfo::exists(probe)) {
        missing.prepend(probe);
        const QString parent = QFileInfo(probe).absolutePath();
        if (parent == probe)
            return false;
        probe = parent;
    }
    for (const QString& dir : missing) {
        if (!makeFolder(dir))
            return false;
    }
    return QFileInfo(folder).isDir();
}

void FileTransaction::recordCreated(const QString& path)
{
    m_steps.append({Kind::File, path, QString()});
}

QString FileTransaction::stagingPath(const QString& dest)
{
    return hiddenBeside(dest, "new");
}

bool FileTransaction::install(const QString& staged, const QString& dest)
{
    const QByteArray from = QFile::encodeName(staged);
    const QByteArray to = QFile::encodeName(dest);
    auto dropStaged = [&from]() {
        ::unlink(from.constData());
        return false;
    };
    if (renameNoReplace(from, to) == 0) {
        m_steps.append({Kind::File, dest, QString()});
        return true;
    }
    if (errno != EEXIST)
        return dropStaged();
    struct stat st;
    if (::lstat(to.constData(), &st) != 0 || S_ISDIR(st.st_mode))
        return dropStaged();
    // The new content takes over the old file's permissions.
    if (S_ISREG(st.st_mode))
        ::chmod(from.constData(), st.st_mode & 07777);

    const QString aside = hiddenBeside(dest, "old");
    const QByteArray kept = QFile::encodeName(aside);
    // A second name for the old file keeps it while the new one takes its
    // place in one step; a link is kept as the link it is, not followed.
    if (::linkat(AT_FDCWD, to.constData(), AT_FDCWD, kept.constData(), 0) == 0) {
        if (::rename(from.constData(), to.constData()) != 0) {
            ::unlink(kept.constData());
            return dropStaged();
        }
    } else {
        // No hard links here: the old file steps aside first.
        if (::rename(to.constData(), kept.constData()) != 0)
            return dropStaged();
        if (::rename(from.constData(), to.constData()) != 0) {
            ::rename(kept.constData(), to.constData());
            return dropStaged();
        }
    }
    m_steps.append({Kind::Kept, dest, aside});
    return true;
}

bool FileTransaction::replace(const QString& staged, const QString& dest)
{
    const QByteArray from = QFile::encodeName(staged);
    if (::rename(from.constData(), QFile::encodeName(dest).constData()) == 0)
        return true;
    ::unlink(from.constData());
    return false;
}

void FileTransaction::commit()
{
    for (const Step& step : qAsConst(m_steps)) {
        if (step.kind == Kind::Kept)
            ::unlink(QFile::encodeName(step.aside).constData());
    }
    m_steps.clear();
    m_done = true;
}

bool FileTransaction::rollBack()
{
    bool whole = true;
    for (int i = m_steps.size() - 1; i >= 0; --i) {
        const Step& step = m_steps.at(i);
        const QByteArray path = QFile::encodeName(step.path);
        switch (step.kind) {
        case Kind::File:
            if (::unlink(path.constData()) != 0 && errno != ENOENT)
                whole = false;
            break;
        case Kind::Kept:
            if (::rename(QFile::encodeName(step.aside).constData(), path.constData()) != 0) {
                qWarning().noquote() << "the old content of" << step.path << "could not be put back, it is kept in"
                                     << step.aside;
                whole = false;
            }
            break;
        case Kind::Folder:
            if (::rmdir(path.constData()) != 0 && errno != ENOENT)
                whole = false;
            break;
        }
    }
    m_steps.clear();
    m_done = true;
    return whole;
}
