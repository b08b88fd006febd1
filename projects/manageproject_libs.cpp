// Library import into a project's scripts: official libraries from the
// archive compiled into the program, user libraries from the libraries folder.
#include "projects/manageproject.h"

#include <QFileInfo>

#include "projects/dirfunctions.h"
#include "projects/ziptools.h"

namespace {
const QString kLibraryArchive = QStringLiteral(":/script/lua.zip");
}

QString ManageProject::InsertLibs(QStringList officialLibs, QStringList userLibs)
{
    const QString target = getSourcePath();
    QStringList errors;
    for (const QString& name : officialLibs) {
        // An official library keeps its folder below src.
        const QStringList entries = tavrin::JlCompress::entryList(kLibraryArchive, name, true, false);
        if (entries.isEmpty())
            continue;
        const QString error = ZipTools::extractEntries(kLibraryArchive, entries, target);
        if (!error.isEmpty())
            errors.append(error);
    }
    for (const QString& folder : userLibs) {
        // A user library's contents merge into src itself; a link that
        // leads out of the library stops it, by name.
        if (!QFileInfo(folder).isDir())
            continue;
        const QString error = copyProjectFiles(folder, target, folder);
        if (!error.isEmpty())
            errors.append(error);
    }
    srcDir.clear();
    srcDir = searchDir(target, true, projectPath);
    saveProjectFiles();
    return errors.join(QLatin1Char('\n'));
}
