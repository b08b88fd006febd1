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

#include <atomic>
#include <memory>
#include <mutex>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "base/descriptor.h"
#include "base/fileidentity.h"
#include "base/folderwalk.h"
#include "base/regularfile.h"
#include "base/sessionfolder.h"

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

std::function<void(const QString&)>& noteListener()
{
    static std::function<void(const QString&)> function;
    return function;
}

// What was told before anyone listened (the stores are opened before the
// window can show anything), each text with whether it is news.
QList<QPair<QString, bool>>& untold()
{
    static QList<QPair<QString, bool>> texts;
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
            untold().append({text, false});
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

void reportStoreTrouble(const QString& text)
{
    std::function<void(const QString&)> tell;
    {
        std::lock_guard<std::mutex> locker(reportMutex());
        tell = listener();
        if (!tell)
            untold().append({text, false});
    }
    qCritical().noquote() << text;
    if (tell)
        tell(text);
}

void reportStoreNote(const QString& text)
{
    std::function<void(const QString&)> tell;
    {
        std::lock_guard<std::mutex> locker(reportMutex());
        tell = noteListener() ? noteListener() : listener();
        if (!tell)
            untold().append({text, true});
    }
    qInfo().noquote() << text;
    if (tell)
        tell(text);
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

void setRefusedStoreListener(std::function<void(const QString& text)> function,
                             std::function<void(const QString& text)> notes)
{
    QList<QPair<QString, bool>> texts;
    {
        std::lock_guard<std::mutex> locker(reportMutex());
        listener() = function;
        noteListener() = function ? notes : nullptr;
        if (function)
            texts.swap(untold());
    }
    for (const auto& text : qAsConst(texts))
        (text.second && notes ? notes : function)(text.first);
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

// The user's files of the program's own store: its file, which it reads and
// writes under its lock, and the organisation's, which it only reads.
QList<StoreFile> programStoreFiles()
{
    const QString folder = userFolder();
    return settingsFiles(appFileIn(folder))
           + QList<StoreFile>{{organisationFileIn(folder), StoreUse::Read},
                              {lockOf(organisationFileIn(folder)), StoreUse::Lock}};
}

// The user's file where Qt's own file and colour choosers keep what they
// remember, which they write under its lock: a store of its own in the same
// folder.
QList<StoreFile> choosersStoreFiles()
{
    return settingsFiles(choosersFile());
}

QList<StoreFile> userStoreFiles()
{
    return programStoreFiles() + choosersStoreFiles();
}

bool isChoosersFile(const QString& path)
{
    for (const StoreFile& file : choosersStoreFiles()) {
        if (file.path == path)
            return true;
    }
    return false;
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

// A copy of the regular readable file at file, at copy (its folder made);
// nothing when it cannot be read.
void copyIfReadable(const QString& file, const QString& copy)
{
    QByteArray bytes;
    if (!readRegularFile(file, kMaxStoreBytes, bytes).isEmpty())
        return;
    QDir().mkpath(QFileInfo(copy).absolutePath());
    QFile out(copy);
    if (out.open(QIODevice::WriteOnly))
        out.write(bytes);
}

// Without a private folder the store reads a folder that is not there: the
// defaults, and nothing kept.
QString nowhere()
{
    return QDir::tempPath() + QStringLiteral("/no-settings-of-this-run");
}

// Points the system's files at a private folder of this run.  The files
// that are readable regular ones are read as they were: a copy of each is
// taken there (what is changed goes with the run).
void systemFolderInstead(std::unique_ptr<SessionFolder>& folder)
{
    folder = std::make_unique<SessionFolder>();
    const QString path = folder->isValid() ? folder->path() : nowhere();
    if (folder->isValid()) {
        for (const QString& file : confFilesIn(systemFolder()))
            copyIfReadable(file, path + file.mid(systemFolder().size()));
    }
    QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, path);
    QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, path);
}

// The user's settings folder holds two stores: the program's own (its
// folder and the organisation's file beside it) and the one of Qt's
// choosers.  The settings library takes the whole folder from one path, so
// where one of them is set aside the user's scope points at a private
// folder of this run in which each store is set aside or not on its own: a
// store set aside is a copy of its readable files (what the run changes
// goes with the run), a store in use is a link to where it lies, so that
// its files (and the program's lock) are the user's own as before.  A store
// once set aside stays so.
class UserFolderInstead
{
public:
    void setAside(bool program, bool choosers)
    {
        if (!m_folder) {
            m_folder = std::make_unique<SessionFolder>();
            const QString path = m_folder->isValid() ? m_folder->path() : nowhere();
            QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, path);
            QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, path);
            if (!m_folder->isValid())
                return;
            linkProgram();
            linkChoosers();
        }
        if (!m_folder->isValid())
            return;
        if (program && !m_program) {
            m_program = true;
            const QString real = userFolder();
            const QString into = m_folder->path();
            // The links go (not what they lead to), copies come.
            QFile::remove(into + QLatin1Char('/') + QCoreApplication::organizationName());
            QFile::remove(organisationFileIn(into));
            for (const QString& file : confFilesIn(real))
                copyIfReadable(file, into + file.mid(real.size()));
        }
        if (choosers && !m_choosers) {
            m_choosers = true;
            const QString copy = m_folder->path() + QStringLiteral("/QtProject.conf");
            QFile::remove(copy);
            copyIfReadable(choosersFile(), copy);
        }
    }

private:
    // The program's folder and the organisation's file, as links to where
    // they lie (the folder made first, as the library would make it).
    void linkProgram()
    {
        const QString real = userFolder();
        const QString name = QCoreApplication::organizationName();
        QDir().mkpath(real + QLatin1Char('/') + name);
        QFile::link(real + QLatin1Char('/') + name, m_folder->path() + QLatin1Char('/') + name);
        QFile::link(organisationFileIn(real), organisationFileIn(m_folder->path()));
    }
    void linkChoosers() { QFile::link(choosersFile(), m_folder->path() + QStringLiteral("/QtProject.conf")); }

    std::unique_ptr<SessionFolder> m_folder;
    bool m_program = false;
    bool m_choosers = false;
};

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

QString roomToWrite(const QString& file)
{
    // The library writes the whole file anew beside it, and its lock file;
    // what it cannot write of that it does not notice: the file is left
    // empty.  So a write needs room for the file as it is and some more.
    constexpr qint64 kMargin = 64 * 1024;
    const QByteArray folder = QFile::encodeName(QFileInfo(file).absolutePath());
    struct statvfs disk;
    if (::statvfs(folder.constData(), &disk) != 0)
        return QString();  // the write finds out for itself
    struct stat info;
    const qint64 size = ::stat(QFile::encodeName(file).constData(), &info) == 0 ? qint64(info.st_size) : 0;
    if (qint64(disk.f_bavail) * qint64(disk.f_frsize) >= size + kMargin)
        return QString();
    return QObject::tr("the disk that holds %1 is full").arg(file);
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
    // it.  Once a store is moved aside, it stays so.
    static std::mutex mutex;
    static UserFolderInstead userInstead;
    static bool programAside = false;
    static bool choosersAside = false;
    static std::unique_ptr<SessionFolder> systemInstead;
    std::lock_guard<std::mutex> locker(mutex);
    RefusedFiles program = programAside ? RefusedFiles() : refusedStoreFiles(programStoreFiles());
    RefusedFiles choosers = choosersAside ? RefusedFiles() : refusedStoreFiles(choosersStoreFiles());
    const RefusedFiles system = systemInstead ? RefusedFiles() : refusedStoreFiles(systemStoreFiles());
    // The library waits on the lock of what it writes for as long as it
    // takes: a lock another program keeps, or one made again and again,
    // would hold the write for good.  A write it has no room for empties
    // the file.
    const auto lockOfWrite = [](RefusedFiles& refused, const QString& written) {
        QString why = takeLockBriefly(written);
        if (!why.isEmpty()) {
            refused.append({lockOf(written), why});
            return;
        }
        why = roomToWrite(written);
        if (!why.isEmpty())
            refused.append({written, why});
    };
    if (write == NativeWrite::Settings && !programAside && program.isEmpty())
        lockOfWrite(program, appFileIn(userFolder()));
    if (write == NativeWrite::Choosers && !choosersAside && choosers.isEmpty())
        lockOfWrite(choosers, choosersFile());
    // Only the store that cannot serve is set aside; the other is used as
    // it is.
    if (!program.isEmpty() || !choosers.isEmpty()) {
        programAside = programAside || !program.isEmpty();
        choosersAside = choosersAside || !choosers.isEmpty();
        userInstead.setAside(programAside, choosersAside);
    }
    if (!system.isEmpty())
        systemFolderInstead(systemInstead);
    return program + choosers + system;
}

QString refusedStoreText(const RefusedFiles& files)
{
    RefusedFiles choosers;
    RefusedFiles others;
    for (const RefusedFile& file : files)
        (isChoosersFile(file.file) ? choosers : others).append(file);
    QStringList texts;
    if (!others.isEmpty()) {
        texts << QObject::tr("the settings store is not used: %1; settings changed in this session are kept only "
                             "until it ends")
                     .arg(refusedReasons(others));
    }
    if (!choosers.isEmpty()) {
        texts << QObject::tr("the file choosers' own settings are not used: %1; the folders and colours they "
                             "remember are kept only until this session ends")
                     .arg(refusedReasons(choosers));
    }
    return texts.join(QLatin1Char('\n'));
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
        QString why = takeLockBriefly(file);
        if (!why.isEmpty())
            refused.append({lockOf(file), why});
        else if (!(why = roomToWrite(file)).isEmpty())
            refused.append({file, why});
    }
    if (refused.isEmpty())
        return true;
    reportRefusedStore(refused, QObject::tr("%1 is not used: %2; its defaults are used in this session")
                                    .arg(file, refusedReasons(refused)));
    return false;
}

bool settingsWritten(QSettings& settings)
{
    const QString file = settings.fileName();
    // The library writes a changed file anew and puts it in the old one's
    // place with the old one's permissions alone: the new file is given the
    // rest of what made the old one that file (its owner, group, ACLs and
    // extended attributes), and the user is told what it could not be.
    const QByteArray path = QFile::encodeName(file);
    const Descriptor before(openRegularFile(path.constData()));
    struct stat was;
    FileIdentity::Identity identity;
    const bool known = before.isOpen() && ::fstat(before.get(), &was) == 0;
    if (known)
        identity.read(before.get(), was);
    settings.sync();
    if (known) {
        const Descriptor after(openRegularFile(path.constData()));
        struct stat now;
        if (after.isOpen() && ::fstat(after.get(), &now) == 0 && !sameFile(now, was)) {
            const FileIdentity::Lost lost = identity.giveTo(after.get());
            if (!lost.isEmpty())
                reportStoreTrouble(FileIdentity::lostText(file, lost));
        }
    }
    // The library takes a write that ran out of room for a whole one, and
    // leaves the file empty: keys of its own file, and nothing in it.
    const bool fallbacks = settings.fallbacksEnabled();
    settings.setFallbacksEnabled(false);
    const bool emptied = settings.status() == QSettings::NoError && QFileInfo(file).size() == 0
                         && !settings.allKeys().isEmpty();
    settings.setFallbacksEnabled(fallbacks);
    if (settings.status() != QSettings::AccessError && !emptied) {
        forgetRefusedStore(file);
        return true;
    }
    reportRefusedStore(QStringList{file},
                       QObject::tr("%1 could not be written (a folder the program may not write in, or a full "
                                   "disk): the settings changed are kept only until this session ends")
                           .arg(file));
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
