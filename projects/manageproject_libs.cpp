// Library import into a project's scripts: official libraries from the
// archive compiled into the program, user libraries from the libraries folder.
#include "projects/manageproject.h"

#include <QDir>
#include <QFileInfo>

#include "projects/dirfunctions.h"
#include "projects/filetransaction.h"
#include "projects/ziptools.h"

namespace {
const QString kLibraryArchive = QStringLiteral(":/script/lua.zip");
}

QString ManageProject::InsertLibs(QStringList officialLibs, QStringList userLibs)
{
    const QString target = getSourcePath();
    // The import is one step: when any library fails, every file it
    // replaced gets its old content back and every file it made goes.
    FileTransaction writes;
    QString error;
    for (const QString& name : officialLibs) {
        // An official library keeps its folder below src.
        const QStringList entries = tavrin::JlCompress::entryList(kLibraryArchive, name, true, false);
        if (entries.isEmpty())
            continue;
        error = ZipTools::extractEntries(kLibraryArchive, entries, target, &writes);
        if (!error.isEmpty())
            break;
    }
    for (int i = 0; i < userLibs.size() && error.isEmpty(); ++i) {
        // A user library's contents merge into src itself; a link that
        // leads out of the library stops it, by name.
        const QString& folder = userLibs.at(i);
        if (!QFileInfo(folder).isDir())
            continue;
        error = copyProjectFiles(folder, target, folder, &writes);
    }
    if (error.isEmpty()) {
        writes.commit();
    } else if (!writes.rollBack()) {
        error += QLatin1Char('\n')
               + QObject::tr("not every file of %1 could be put back as it was").arg(QDir::toNativeSeparators(target));
    }
    srcDir.clear();
    srcDir = searchDir(target, true, projectPath);
    saveProjectFiles();
    return error;
}
