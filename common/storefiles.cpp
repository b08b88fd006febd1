#include "common/storefiles.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <memory>
#include <mutex>
#include <sys/stat.h>

#include "base/regularfile.h"

namespace {

std::mutex& reportMutex()
{
    static std::mutex mutex;
    return mutex;
}

QSet<QString>& reported()
{
    static QSet<QString> files;
    return files;
}

std::function<void(const QString&)>& listener()
{
    static std::function<void(const QString&)> function;
    return function;
}

// What was told before anyone listened (the stores are opened before the
// window can show anything).
QStringList& untold()
{
    static QStringList texts;
    return texts;
}

// The files not told of yet, marked as told now.
QStringList takeUnreported(const QStringList& files)
{
    QStringList fresh;
    for (const QString& file : files) {
        if (!reported().contains(file)) {
            reported().insert(file);
            fresh << file;
        }
    }
    return fresh;
}

} // namespace

QStringList refusedStoreFiles(const QStringList& files)
{
    QStringList out;
    for (const QString& file : files) {
        struct stat info;
        if (::stat(QFile::encodeName(file).constData(), &info) == 0 && !S_ISREG(info.st_mode))
            out << file;
    }
    return out;
}

void reportRefusedStore(const QStringList& files, const QString& text)
{
    std::function<void(const QString&)> tell;
    {
        std::lock_guard<std::mutex> locker(reportMutex());
        if (takeUnreported(files).isEmpty())
            return;
        tell = listener();
        if (!tell)
            untold().append(text);
    }
    // Outside the lock: the log handler may read a store itself.
    qCritical().noquote() << text;
    if (tell)
        tell(text);
}

void markRefusedStoreReported(const QStringList& files)
{
    std::lock_guard<std::mutex> locker(reportMutex());
    takeUnreported(files);
}

void setRefusedStoreListener(std::function<void(const QString& text)> function)
{
    QStringList texts;
    {
        std::lock_guard<std::mutex> locker(reportMutex());
        listener() = function;
        if (function)
            texts.swap(untold());
    }
    for (const QString& text : qAsConst(texts))
        function(text);
}

namespace SettingsStore {

namespace {

// Settings of this program are a few kilobytes; a larger file is not read.
constexpr qint64 kMaxStoreBytes = 64 * 1024 * 1024;

// The store's files in a folder: the application's and the organisation's.
QStringList confFilesIn(const QString& folder)
{
    const QString organisation = QCoreApplication::organizationName();
    return {folder + QLatin1Char('/') + organisation + QLatin1Char('/') + QCoreApplication::applicationName()
                + QStringLiteral(".conf"),
            folder + QLatin1Char('/') + organisation + QStringLiteral(".conf")};
}

// The same with the lock files written beside them: a pipe there holds a
// write as one at the file holds a read.
QStringList storeFilesIn(const QString& folder)
{
    QStringList files;
    for (const QString& file : confFilesIn(folder))
        files << settingsFiles(file);
    return files;
}

QString userFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

// The user's files, with the one where Qt's own file and colour choosers
// keep what they remember.
QStringList userStoreFiles()
{
    return storeFilesIn(userFolder()) + settingsFiles(userFolder() + QStringLiteral("/QtProject.conf"));
}

QString systemFolder()
{
    return QLibraryInfo::location(QLibraryInfo::SettingsPath);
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
        for (const QString& file : confFilesIn(folderOfFiles)) {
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
    return userStoreFiles() + storeFilesIn(systemFolder());
}

QStringList guardNativeStore()
{
    // The folders live as long as the run; what is written there goes with
    // it.  Once a scope is moved aside, it stays so.
    static std::mutex mutex;
    static std::unique_ptr<QTemporaryDir> userInstead;
    static std::unique_ptr<QTemporaryDir> systemInstead;
    std::lock_guard<std::mutex> locker(mutex);
    const QStringList user = userInstead ? QStringList() : refusedStoreFiles(userStoreFiles());
    const QStringList system = systemInstead ? QStringList() : refusedStoreFiles(storeFilesIn(systemFolder()));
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

QStringList settingsFiles(const QString& file)
{
    return {file, file + QStringLiteral(".lock")};
}

bool settingsFileUsable(const QString& file)
{
    if (file.startsWith(QLatin1Char(':')))
        return true;
    const QStringList refused = refusedStoreFiles(settingsFiles(file));
    if (refused.isEmpty())
        return true;
    reportRefusedStore(refused, refusedStoreText(refused));
    return false;
}

void checkNativeStore()
{
    const QStringList refused = guardNativeStore();
    if (!refused.isEmpty())
        reportRefusedStore(refused, refusedStoreText(refused));
}

Detail::NativeStoreCheck::NativeStoreCheck()
{
    checkNativeStore();
}

} // namespace SettingsStore
