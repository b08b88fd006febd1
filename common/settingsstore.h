#pragma once
// The parts of the main window's settings that need no window: the folder
// defaults and the reading of arrays.  The editor's style table is the
// editor's own (editor/managelexer.h).  The window itself reads and writes its
// keys through short-lived QSettings objects (MyMainWindow::readSettings and
// writeSettings).

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include "common/storefiles.h"

namespace SettingsStore {

enum class Folder { Work, Libs, Screenshots };

// The folder to use for a stored value: the value itself when it names an
// existing folder, otherwise the default below the Documents folder, created
// with its parents when missing.
QString resolveFolder(Folder which, const QString& stored);

// The default of a folder (not created).
QString defaultFolder(Folder which);

// Enters an array for reading, as QSettings::beginReadArray does, and gives
// the indices (for setArrayIndex) of its entries that are present, in
// order.  A "size" beyond the entries the store holds costs nothing, so a
// damaged or hostile count cannot stall the caller.  End with endArray().
QList<int> beginReadPresentArray(QSettings& settings, const QString& array);

} // namespace SettingsStore
