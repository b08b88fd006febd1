/*
 * Works out the program's default folders below the Documents location, and reads QSettings arrays
 * by the entries actually present rather than by their stored count. resolveFolder keeps a stored
 * value that names an existing folder; otherwise it builds the default, logging the Documents
 * lookup only for the work folder, and creates it.
 */
#include "common/settingsstore.h"

#include <QColor>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QCoreApplication>
#include <QFile>
#include <QFont>
#include <QSettings>
#include <QStandardPaths>
#include <algorithm>


namespace SettingsStore {

namespace {

// With logIt set, the Documents list and whether its first entry is usable go to the log. Without
// a usable entry the base is the home folder plus /Documents.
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
    // This is reached only for a value outside the three named ones, and it gives an empty path.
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

QList<int> beginReadPresentArray(QSettings& settings, const QString& array)
{
    // The stored count serves only as an upper bound: a group "12" under a size of 10 is skipped.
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
    // The indices are sorted into numeric order whatever order childGroups gives: groups "1", "10"
    // and "2" with size 10 give 0, 1, 9.
    std::sort(indices.begin(), indices.end());
    return indices;
}

} // namespace SettingsStore
