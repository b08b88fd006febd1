#pragma once
// The parts of the main window's settings that need no window: the folder
// defaults and the editor style table.  The window itself reads and writes its
// keys through short-lived QSettings objects (MyMainWindow::readSettings and
// writeSettings).

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include "editor/managelexer.h"

class QSettings;

namespace SettingsStore {

enum class Folder { Work, Libs, Screenshots };

// The folder to use for a stored value: the value itself when it names an
// existing folder, otherwise the default below the Documents folder, created
// with its parents when missing.
QString resolveFolder(Folder which, const QString& stored);

// The default of a folder (not created).
QString defaultFolder(Folder which);

// One array ("LEXERLUA" or "LEXERJSON") of an INI style table, keyed by the
// style description; a later entry with the same description wins.
QMap<QString, StyleUnit> readStyleTable(const QString& file, const QString& array);

// Enters an array for reading, as QSettings::beginReadArray does, and gives
// the indices (for setArrayIndex) of its entries that are present, in
// order.  A "size" beyond the entries the store holds costs nothing, so a
// damaged or hostile count cannot stall the caller.  End with endArray().
QList<int> beginReadPresentArray(QSettings& settings, const QString& array);

// The files the native settings store of this application reads: the
// application's and the organisation's, in the user's settings folder and
// in the system's.
QStringList nativeStoreFiles();

// Keeps every settings object of this run from waiting on a file that is no
// regular file.  Reading a pipe (or a device) put in place of a file of the
// store would hold whoever reads it for good, start-up included.  When one
// of nativeStoreFiles() is there and is no regular file, every settings
// object made afterwards uses a private folder of this run instead (for the
// user's or the system's files, whichever is affected), which starts with
// a copy of the regular files among them: the refused files are neither
// read nor replaced, and what the run changes is not kept.  Gives the
// refused files (none when the store is used as it is).  Call before the
// first settings object of the run.
QStringList guardNativeStore();
// The message that names the refused files of the store.
QString refusedStoreText(const QStringList& files);

} // namespace SettingsStore
