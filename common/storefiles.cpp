#include "common/storefiles.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLockFile>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <atomic>
#include <memory>
#include <mutex>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

namespace {

// The reasons that name one file, kept as their sources so that a reason
// found before the translations were installed can be said again in the
// user's language.
const char* const kNotRegular = QT_TRANSLATE_NOOP("QObject", "%1 is not a regular file");
const char* const kLockHeld = QT_TRANSLATE_NOOP("QObject", "%1 is held by another program");
const char* const kLinkAtLock = QT_TRANSLATE_NOOP("QObject", "%1 is a link, not a lock file");
const char* const kCannotRead = QT_TRANSLATE_NOOP("QObject", "%1 cannot be read");
const char* const kCannotReadWrite = QT_TRANSLATE_NOOP("QObject", "%1 cannot be read and written");
const char* const kReasons[] = {kNotRegular, kLockHeld, kLinkAtLock, kCannotRead, kCannotReadWrite};

QString reason(const char* source, const QString& path)
{
    return QObject::tr(source).arg(path);
}

} // namespace

QString notRegularStoreText(const QString& path)
{
    return reason(kNotRegular, path);
}

QString lockHeldText(const QString& path)
{
    return reason(kLockHeld, path);
}

QString notDatabaseText(const QString& path, const QString& engineSays)
{
    return QObject::tr("%1 is not a database the program can read and write (%2)").arg(path, engineSays);
}

QString storeFileProblem(const QString& path, StoreUse use)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat info;
    if (::lstat(name.constData(), &info) != 0)
        return QString();
    if (S_ISLNK(info.st_mode)) {
        if (use == StoreUse::Lock)
            return reason(kLinkAtLock, path);
        if (::stat(name.constData(), &info) != 0)
            return QString();
    }
    if (!S_ISREG(info.st_mode))
        return notRegularStoreText(path);
    // What the process may do with it, as the libraries will try it.
    if (use == StoreUse::Read) {
        if (::faccessat(AT_FDCWD, name.constData(), R_OK, AT_EACCESS) != 0)
            return reason(kCannotRead, path);
    } else if (::faccessat(AT_FDCWD, name.constData(), R_OK | W_OK, AT_EACCESS) != 0) {
        return reason(kCannotReadWrite, path);
    }
    return QString();
}

RefusedFiles refusedStoreFiles(const QList<StoreFile>& files)
{
    RefusedFiles out;
    for (const StoreFile& file : files) {
        const QString why = storeFileProblem(file.path, file.use);
        if (!why.isEmpty())
            out.append({file.path, why});
    }
    return out;
}

RefusedFiles refusedStoreFiles(const QStringList& files, StoreUse use)
{
    QList<StoreFile> list;
    for (const QString& file : files)
        list.append({file, use});
    return refusedStoreFiles(list);
}

RefusedFiles inCurrentLanguage(RefusedFiles files)
{
    for (RefusedFile& file : files) {
        for (const char* source : kReasons) {
            if (QString::fromUtf8(source).arg(file.file) == file.why) {
                file.why = reason(source, file.file);
                break;
            }
        }
    }
    return files;
}

QStringList refusedNames(const RefusedFiles& files)
{
    QStringList names;
    for (const RefusedFile& file : files)
        names << file.file;
    return names;
}

QString refusedReasons(const RefusedFiles& files)
{
    QStringList reasons;
    for (const RefusedFile& file : files)
        reasons << file.why;
    return reasons.join(QStringLiteral("; "));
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

void reportRefusedStore(const RefusedFiles& files, const QString& text)
{
    reportRefusedStore(refusedNames(files), text);
}

void markRefusedStoreReported(const QStringList& files)
{
    std::lock_guard<std::mutex> locker(reportMutex());
    takeUnreported(files);
}

void forgetRefusedStore(const QString& file)
{
    std::lock_guard<std::mutex> locker(reportMutex());
    reported().remove(file);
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

std::atomic<int> s_lockWaitMs{50};

QString appFileIn(const QString& folder)
{
    return folder + QLatin1Char('/') + QCoreApplication::organizationName() + QLatin1Char('/')
           + QCoreApplication::applicationName() + QStringLiteral(".conf");
}

QString organisationFileIn(const QString& folder)
{
    return folder + QLatin1Char('/') + QCoreApplication::organizationName() + QStringLiteral(".conf");
}

// The store's files in a folder: the application's and the organisation's.
QStringList confFilesIn(const QString& folder)
{
    return {appFileIn(folder), organisationFileIn(folder)};
}

QString lockOf(const QString& file)
{
    return file + QStringLiteral(".lock");
}

QString userFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

QString choosersFile()
{
    return userFolder() + QStringLiteral("/QtProject.conf");
}

// The user's files, with the one where Qt's own file and colour choosers
// keep what they remember.  The program writes its own file and the
// choosers theirs, each under its lock; the organisation's is only read.
QList<StoreFile> userStoreFiles()
{
    const QString folder = userFolder();
    return settingsFiles(appFileIn(folder))
           + QList<StoreFile>{{organisationFileIn(folder), StoreUse::Read},
                              {lockOf(organisationFileIn(folder)), StoreUse::Lock}}
           + settingsFiles(choosersFile());
}

QString systemFolder()
{
    return QLibraryInfo::location(QLibraryInfo::SettingsPath);
}

// The system's files are only read (nothing takes their locks).
QList<StoreFile> systemStoreFiles()
{
    QList<StoreFile> files;
    for (const QString& file : confFilesIn(systemFolder()))
        files << StoreFile{file, StoreUse::Read} << StoreFile{lockOf(file), StoreUse::Read};
    return files;
}

// Points the store's files of a scope at a private folder of this run.  The
// files of the scope that are readable regular ones are read as they were:
// a copy of each is taken there (what is changed goes with the run).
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

QString settingsFolder()
{
    return userFolder() + QLatin1Char('/') + QCoreApplication::organizationName();
}

QList<StoreFile> nativeStoreFiles()
{
    return userStoreFiles() + systemStoreFiles();
}

void setLockWait(int ms)
{
    s_lockWaitMs = qMax(0, ms);
}

int lockWait()
{
    return s_lockWaitMs;
}

QString takeLockBriefly(const QString& file)
{
    // The library makes the file's folder before it takes the lock.
    QDir().mkpath(QFileInfo(file).absolutePath());
    const QString path = lockOf(file);
    QLockFile lock(path);
    if (lock.tryLock(lockWait())) {
        lock.unlock();
        return QString();
    }
    if (lock.error() == QLockFile::LockFailedError)
        return lockHeldText(path);
    return reason(kCannotReadWrite, path);
}

RefusedFiles guardNativeStore(NativeWrite write)
{
    // The folders live as long as the run; what is written there goes with
    // it.  Once a scope is moved aside, it stays so.
    static std::mutex mutex;
    static std::unique_ptr<QTemporaryDir> userInstead;
    static std::unique_ptr<QTemporaryDir> systemInstead;
    std::lock_guard<std::mutex> locker(mutex);
    RefusedFiles user = userInstead ? RefusedFiles() : refusedStoreFiles(userStoreFiles());
    const RefusedFiles system = systemInstead ? RefusedFiles() : refusedStoreFiles(systemStoreFiles());
    // The library waits on the lock of what it writes for as long as it
    // takes: a lock another program keeps, or one made again and again,
    // would hold the write for good.
    if (!userInstead && user.isEmpty() && write != NativeWrite::None) {
        const QString written = write == NativeWrite::Settings ? appFileIn(userFolder()) : choosersFile();
        const QString why = takeLockBriefly(written);
        if (!why.isEmpty())
            user.append({lockOf(written), why});
    }
    if (!user.isEmpty())
        useFolderInstead(QSettings::UserScope, userFolder(), userInstead);
    if (!system.isEmpty())
        useFolderInstead(QSettings::SystemScope, systemFolder(), systemInstead);
    return user + system;
}

QString refusedStoreText(const RefusedFiles& files)
{
    return QObject::tr("the settings store is not used: %1; settings changed in this session are kept only until "
                       "it ends")
        .arg(refusedReasons(files));
}

QList<StoreFile> settingsFiles(const QString& file)
{
    return {{file, StoreUse::ReadWrite}, {lockOf(file), StoreUse::Lock}};
}

bool settingsFileUsable(const QString& file, bool writing)
{
    if (file.startsWith(QLatin1Char(':')))
        return !writing;
    RefusedFiles refused = refusedStoreFiles(settingsFiles(file));
    if (refused.isEmpty() && writing) {
        const QString why = takeLockBriefly(file);
        if (!why.isEmpty())
            refused.append({lockOf(file), why});
    }
    if (refused.isEmpty())
        return true;
    reportRefusedStore(refused, QObject::tr("%1 is not used: %2; its defaults are used in this session")
                                    .arg(file, refusedReasons(refused)));
    return false;
}

void checkNativeStore(NativeWrite write)
{
    const RefusedFiles refused = guardNativeStore(write);
    if (!refused.isEmpty())
        reportRefusedStore(refused, refusedStoreText(refused));
}

Detail::NativeStoreCheck::NativeStoreCheck(NativeWrite write)
{
    checkNativeStore(write);
}

} // namespace SettingsStore
