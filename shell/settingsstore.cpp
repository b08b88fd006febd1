#include "shell/settingsstore.h"

#include <QColor>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QCoreApplication>
#include <QFile>
#include <QFont>
#include <QLibraryInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <memory>

#include <sys/stat.h>

#include "base/regularfile.h"

namespace SettingsStore {

namespace {

QString documentsBase(bool logIt)
{
    const QStringList dirs = QStandardPaths::standardLocations(QStandardPaths::DocumentsLocation);
    if (logIt)
        qInfo().noquote() << QStringLiteral("dir_list is ") + dirs.join(QStringLiteral(", "));
    const bool ok = !dirs.isEmpty() && !dirs.first().isEmpty();
    if (logIt)
        qInfo().noquote() << (ok ? QStringLiteral("dir_list is ok") : QStringLiteral("dir_list is not ok"));
    return ok ? dirs.first() : QDir::homePath() + QStringLiteral("/Documents");
}

} // namespace

QString defaultFolder(Folder which)
{
    switch (which) {
    case Folder::Work:
        return documentsBase(false) + QStringLiteral("/qmrworkspace");
    case Folder::Libs:
        return documentsBase(false) + QStringLiteral("/qmrLibs");
    case Folder::Screenshots:
        return documentsBase(false) + QStringLiteral("/Tavrin");
    }
    return QString();
}

QString resolveFolder(Folder which, const QString& stored)
{
    if (!stored.isEmpty() && QFileInfo(stored).isDir())
        return stored;
    QString folder;
    if (which == Folder::Work) {
        folder = documentsBase(true) + QStringLiteral("/qmrworkspace");
        qInfo().noquote() << QStringLiteral("_work_path is ") + folder;
    } else {
        folder = defaultFolder(which);
    }
    if (!QFileInfo(folder).isDir())
        QDir().mkpath(folder);
    return folder;
}

QMap<QString, StyleUnit> readStyleTable(const QString& file, const QString& array)
{
    return ManageLexer::readTable(file, array);
}

QList<int> beginReadPresentArray(QSettings& settings, const QString& array)
{
    const int size = settings.beginReadArray(array);
    QList<int> indices;
    const QStringList groups = settings.childGroups();
    for (const QString& group : groups) {
        bool ok = false;
        const int number = group.toInt(&ok);
        // Entries are numbered from 1, written without signs or leading zeros.
        if (ok && number >= 1 && number <= size && group == QString::number(number))
            indices.append(number - 1);
    }
    std::sort(indices.begin(), indices.end());
    return indices;
}

namespace {

// Settings of this program are a few kilobytes; a larger file is not read.
constexpr qint64 kMaxStoreBytes = 64 * 1024 * 1024;

QStringList storeFilesIn(const QString& folder)
{
    const QString organisation = QCoreApplication::organizationName();
    return {folder + QLatin1Char('/') + organisation + QLatin1Char('/') + QCoreApplication::applicationName()
                + QStringLiteral(".conf"),
            folder + QLatin1Char('/') + organisation + QStringLiteral(".conf")};
}

QString userFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

QString systemFolder()
{
    return QLibraryInfo::location(QLibraryInfo::SettingsPath);
}

// Files of the list that are there and are no regular file (a link to one
// counts as one).
QStringList refused(const QStringList& files)
{
    QStringList out;
    for (const QString& file : files) {
        struct stat info;
        if (::stat(QFile::encodeName(file).constData(), &info) == 0 && !S_ISREG(info.st_mode))
            out << file;
    }
    return out;
}

// Points the store's files of a scope at a private folder of this run.  The
// files of the scope that are regular ones are read as they were: a copy
// of each is taken there (what is changed goes with the run).
void useFolderInstead(QSettings::Scope scope, const QString& folderOfFiles,
                      std::unique_ptr<QTemporaryDir>& folder)
{
    folder = std::make_unique<QTemporaryDir>();
    // Without a private folder the store reads a folder that is not there:
    // the defaults, and nothing kept.
    const QString path = folder->isValid() ? folder->path()
                                           : QDir::tempPath() + QStringLiteral("/no-settings-of-this-run");
    if (folder->isValid()) {
        for (const QString& file : storeFilesIn(folderOfFiles)) {
            QByteArray bytes;
            if (!readRegularFile(file, kMaxStoreBytes, bytes).isEmpty())
                continue;
            const QString copy = path + file.mid(folderOfFiles.size());
            QDir().mkpath(QFileInfo(copy).absolutePath());
            QFile out(copy);
            if (out.open(QIODevice::WriteOnly))
                out.write(bytes);
        }
    }
    QSettings::setPath(QSettings::NativeFormat, scope, path);
    QSettings::setPath(QSettings::IniFormat, scope, path);
}

} // namespace

QStringList nativeStoreFiles()
{
    return storeFilesIn(userFolder()) + storeFilesIn(systemFolder());
}

QStringList guardNativeStore()
{
    // The folders live as long as the run; what is written there goes with it.
    static std::unique_ptr<QTemporaryDir> userInstead;
    static std::unique_ptr<QTemporaryDir> systemInstead;
    const QStringList user = refused(storeFilesIn(userFolder()));
    const QStringList system = refused(storeFilesIn(systemFolder()));
    if (!user.isEmpty())
        useFolderInstead(QSettings::UserScope, userFolder(), userInstead);
    if (!system.isEmpty())
        useFolderInstead(QSettings::SystemScope, systemFolder(), systemInstead);
    return user + system;
}

QString refusedStoreText(const QStringList& files)
{
    return QObject::tr("the settings file (%1) is not a regular file; the settings of this session are neither "
                       "read from it nor saved to it")
        .arg(files.join(QStringLiteral(", ")));
}

} // namespace SettingsStore
