#pragma once
// The program's stores (settings files, the SQLite databases) are read and
// written by libraries that open their files by name, side files included
// (a lock file, a journal), and wait on whatever they find there: a named
// pipe in the place of any of them holds the caller for good, at start or
// at quit, and a file the program may not read or write makes them drop
// what they read or write without a word.  So each use of a store first
// looks at all of its files.  A refused store is neither read nor written
// in that use: the caller goes on with its defaults (keeping what the run
// changes for the run where it can), and the user is told once.

#include <QByteArray>
#include <QList>
#include <QSettings>
#include <QString>
#include <QStringList>

#include <functional>

// What a file of a store is used for, and so what it must allow.
enum class StoreUse {
    Read,       // read only: a regular file this process may read
    ReadWrite,  // read and written: a regular file it may read and write
    // A lock file taken beside a store: a regular file of its own that it
    // may read and write, never a link (a library that takes the lock reads
    // what the file names and removes it when it takes it for stale).
    Lock,
};

struct StoreFile {
    QString path;
    StoreUse use = StoreUse::ReadWrite;
};

// A file of a store that is not used, with why in the user's words (naming
// the file).
struct RefusedFile {
    QString file;
    QString why;
};
using RefusedFiles = QList<RefusedFile>;

// Why the file at path cannot serve its use now, naming it; empty when it
// can, or when nothing is there.  A link to a regular file counts as that
// file (a store in the user's folder may be a link a dotfile manager made),
// except at a lock; a link that leads nowhere counts as nothing there.
QString storeFileProblem(const QString& path, StoreUse use);
// The files of the list that are there and cannot serve their use.
RefusedFiles refusedStoreFiles(const QList<StoreFile>& files);
// The same for files of one use.
RefusedFiles refusedStoreFiles(const QStringList& files, StoreUse use = StoreUse::ReadWrite);
// The names of refused files, and their reasons joined into one text.
QStringList refusedNames(const RefusedFiles& files);
QString refusedReasons(const RefusedFiles& files);
// The same refusals with their reasons in the language installed now (the
// first look at the settings store comes before the translations).
RefusedFiles inCurrentLanguage(RefusedFiles files);

// The user's words for the reasons a store refuses a file.
QString notRegularStoreText(const QString& path);
QString lockHeldText(const QString& path);
QString notDatabaseText(const QString& path, const QString& engineSays);

// Says once a run for each refused file: the text goes to the log, and to
// the listener, if one is set (the window shows it).  Any thread.
void reportRefusedStore(const QStringList& files, const QString& text);
void reportRefusedStore(const RefusedFiles& files, const QString& text);
// Says what else a store could not do as asked (another program holds it,
// a write that never got in), or what a file written lost of what made it
// that file (an ACL, a file capability, set-id bits), the same way, each
// time it is called: the caller says it once.  Any thread.
void reportStoreTrouble(const QString& text);
// Says what went as asked but is worth knowing (a copy of the user's text
// kept, and where) the same way, as news rather than trouble: the log gets
// it as information, and the listener for news, if one is set, else the
// listener.  Any thread.
void reportStoreNote(const QString& text);
// Marks the files as told without telling (a caller that has told the user
// itself).
void markRefusedStoreReported(const QStringList& files);
// The file is in use again: a later refusal of it is told again.
void forgetRefusedStore(const QString& file);
// Where reports go besides the log; called on the reporting thread, outside
// any lock of the store's.  Empty: the log only.  A listener set gets at once
// what was told while there was none, in the order it was told.  News
// (reportStoreNote) goes to notes when given.
void setRefusedStoreListener(std::function<void(const QString& text)> listener,
                             std::function<void(const QString& text)> notes = nullptr);

// The name of the lasting mark (FolderMark::hold) a running copy of the
// program holds in each folder whose stores two copies could share
// (shell/singlecopy.h): the settings folder, the backup folder and the
// database's folder.  It is never removed, not even with what else its
// folder holds.
inline QByteArray runningMarkName()
{
    return QByteArrayLiteral("Tavrin.running");
}

namespace SettingsStore {

// The folder of the program's own settings file in the user's settings
// folder (XDG_CONFIG_HOME, else ~/.config, as the settings library finds
// it): the folder two copies of the program share their settings in, also
// while this run's store is set aside.
QString settingsFolder();

// The files the native settings store of this application reads, with the
// lock files it writes beside them: the application's and the
// organisation's, in the user's settings folder and in the system's, and
// the user's file of Qt's own choosers.
QList<StoreFile> nativeStoreFiles();

// Which files of the native store a settings object is about to write: the
// program's own file, or the file of Qt's choosers.  Both are written under
// a lock file that the library takes without a bound.
enum class NativeWrite { None, Settings, Choosers };

// Keeps every settings object from waiting on a file that is no regular
// file, from reading or writing one it may not, and a write from waiting
// on a lock without end.  Reading a pipe (or a device) put in place of a
// file of the store would hold whoever reads it for good, start-up and
// quit included; a lock file the library cannot take holds its write for
// good.  When one of nativeStoreFiles() is there and cannot serve, or (for
// a write) the lock of the file written cannot be had within a bound, every
// settings object made afterwards uses a private folder of this run instead
// (for the user's or the system's files, whichever is affected), which
// starts with a copy of the readable regular files among them: the refused
// files are neither read nor replaced, and what the run changes is kept
// for the run only.  Gives the files refused by this call (none when the
// store is used as it is, or was moved aside before).  Called before the
// first settings object of the run, and again by each CheckedSettings.
RefusedFiles guardNativeStore(NativeWrite write = NativeWrite::None);
// The message that names the refused files of the store.
QString refusedStoreText(const RefusedFiles& files);
// guardNativeStore, with the user told once of what it refused: before a
// settings object of the store is made, and before one of Qt's choosers,
// which read and write the user's settings themselves.
void checkNativeStore(NativeWrite write = NativeWrite::None);

// How long a write waits for a lock another program holds before it goes
// on as for a refused store.  The window's thread writes: the wait stays
// short (a writer of the library holds the lock for a moment only).
void setLockWait(int ms);
int lockWait();
// Whether the lock file of a file of a store (<file>.lock, taken by the
// settings library for each write) can be had now, waiting at most
// lockWait(); the folder is made as the library makes it.  Empty when it
// can (the lock is let go again at once), else why, naming the lock.
QString takeLockBriefly(const QString& file);
// Whether the disk has room for the settings library to write the file
// anew: empty when it has, else why, naming the file.  The library does not
// notice a write that ran out of room, and leaves the file empty.
QString roomToWrite(const QString& file);

// The files a settings file of its own (an INI table) is read and written
// through: the file and its lock file.
QList<StoreFile> settingsFiles(const QString& file);
// Whether a settings file of its own may be read now (writing: written):
// false, and the user told once, when one of settingsFiles(file) cannot
// serve, or (writing) its lock cannot be had within the bound.  Qt's
// resource files always may be read.
bool settingsFileUsable(const QString& file, bool writing = false);

// Writes what a settings object changed to its file now.  False, and the
// user told once, when the file could not be written (a folder the program
// may not write in, a full disk): the settings library keeps the changes
// for this session and writes them with the next write that gets through.
// Once one does, a later failure is told again.  The file written anew
// keeps the old one's owner, group, ACLs and extended attributes; what it
// could not keep is told (reportStoreTrouble).
bool settingsWritten(QSettings& settings);

namespace Detail {
struct NativeStoreCheck {
    explicit NativeStoreCheck(NativeWrite write);
};
} // namespace Detail

} // namespace SettingsStore

// A settings object of the native store whose files are looked at the
// moment it is made (SettingsStore::guardNativeStore, the user told once):
// a file of the store turned into a pipe while the program runs is neither
// read nor written.  Use it wherever a QSettings of the native store would
// be made; one that writes says so (ForWriting), so that its write waits
// on the store's lock for a bounded time only, and a write that does not
// reach the file is told (SettingsStore::settingsWritten) as it goes.
class CheckedSettings : private SettingsStore::Detail::NativeStoreCheck, public QSettings
{
public:
    enum Use { ForReading, ForWriting };
    explicit CheckedSettings(Use use = ForReading)
        : NativeStoreCheck(use == ForWriting ? SettingsStore::NativeWrite::Settings : SettingsStore::NativeWrite::None)
        , m_writing(use == ForWriting)
    {
    }
    CheckedSettings(const QString& organisation, const QString& application, Use use = ForReading)
        : NativeStoreCheck(use == ForWriting ? SettingsStore::NativeWrite::Settings : SettingsStore::NativeWrite::None)
        , QSettings(organisation, application)
        , m_writing(use == ForWriting)
    {
    }
    ~CheckedSettings() override
    {
        if (m_writing)
            SettingsStore::settingsWritten(*this);
    }
    CheckedSettings(const CheckedSettings&) = delete;
    CheckedSettings& operator=(const CheckedSettings&) = delete;

private:
    const bool m_writing;
};
