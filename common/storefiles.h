#pragma once
// The program's stores (settings files, the SQLite databases) are read and
// written by libraries that open their files by name, side files included
// (a lock file, a journal), and wait on whatever they find there: a named
// pipe in the place of any of them holds the caller for good, at start or
// at quit.  So each use of a store first looks at all of its files.  A
// refused store is neither read nor written in that use: the caller goes on
// with its defaults, and the user is told once a run.

#include <QSettings>
#include <QString>
#include <QStringList>

#include <functional>

// The files of the list that are there and are no regular file (a link to
// one counts as one; a dangling link as nothing there).
QStringList refusedStoreFiles(const QStringList& files);

// Says once a run for each refused file: the text goes to the log, and to
// the listener, if one is set (the window shows it).  Any thread.
void reportRefusedStore(const QStringList& files, const QString& text);
// Marks the files as told without telling (a caller that has told the user
// itself).
void markRefusedStoreReported(const QStringList& files);
// Where reports go besides the log; called on the reporting thread, outside
// any lock of the store's.  Empty: the log only.  A listener set gets at once
// what was told while there was none.
void setRefusedStoreListener(std::function<void(const QString& text)> listener);

namespace SettingsStore {

// The files the native settings store of this application reads, with the
// lock files it writes beside them: the application's and the
// organisation's, in the user's settings folder and in the system's, and
// the user's file of Qt's own choosers.
QStringList nativeStoreFiles();

// Keeps every settings object from waiting on a file that is no regular
// file.  Reading a pipe (or a device) put in place of a file of the store
// would hold whoever reads it for good, start-up and quit included.  When
// one of nativeStoreFiles() is there and is no regular file, every settings
// object made afterwards uses a private folder of this run instead (for the
// user's or the system's files, whichever is affected), which starts with
// a copy of the regular files among them: the refused files are neither
// read nor replaced, and what the run changes is not kept.  Gives the files
// refused by this call (none when the store is used as it is, or was moved
// aside before).  Called before the first settings object of the run, and
// again by each CheckedSettings.
QStringList guardNativeStore();
// The message that names the refused files of the store.
QString refusedStoreText(const QStringList& files);
// guardNativeStore, with the user told once of what it refused: before a
// settings object of the store is made, and before one of Qt's choosers,
// which read and write the user's settings themselves.
void checkNativeStore();

// The files a settings file of its own (an INI table) is read and written
// through: the file and its lock file.
QStringList settingsFiles(const QString& file);
// Whether a settings file of its own may be opened now: false, and the user
// told once, when one of settingsFiles(file) is no regular file.  Qt's
// resource files always may.
bool settingsFileUsable(const QString& file);

namespace Detail {
struct NativeStoreCheck {
    NativeStoreCheck();
};
} // namespace Detail

} // namespace SettingsStore

// A settings object of the native store whose files are looked at the
// moment it is made (SettingsStore::guardNativeStore, the user told once):
// a file of the store turned into a pipe while the program runs is neither
// read nor written.  Use it wherever a QSettings of the native store would
// be made.
class CheckedSettings : private SettingsStore::Detail::NativeStoreCheck, public QSettings
{
public:
    CheckedSettings() = default;
    CheckedSettings(const QString& organisation, const QString& application)
        : QSettings(organisation, application)
    {
    }
};
