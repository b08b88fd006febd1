// The project folder model: layout, project file, scans, import and the
// work-folder list.  Manifest, package and libraries live in their own files.
#include "projects/manageproject.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTextCodec>

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>

#include "base/foldermark.h"
#include "base/folderwalk.h"
#include "base/regularfile.h"
#include "base/shownnames.h"
#include "common/storefiles.h"
#include "editor/savefile.h"
#include "editor/textfile.h"
#include "projects/dirfunctions.h"
#include "projects/localinterfaces.h"

const QString ManageProject::sQmrDir = QStringLiteral("qmr");
const QString ManageProject::sSrcDir = QStringLiteral("src");
const QString ManageProject::sUiDir = QStringLiteral("ui");
const QString ManageProject::sResDir = QStringLiteral("res");
const QString ManageProject::sLibDir = QStringLiteral("lib");

namespace {

// Written by the device link when a phone connects, read by package builds
// and the debugger on other threads.
std::mutex g_localIpLock;
QString g_localIp;

QString qmrPath(const QString& projectPath, const QString& group)
{
    return projectPath + QLatin1Char('/') + ManageProject::sQmrDir + QLatin1Char('/') + group;
}

bool hasUnitFile(const QString& folder, const QString& name)
{
    return QFileInfo::exists(folder + QLatin1Char('/') + name);
}

QString invalidProjectText(const QString& projectFile)
{
    return QStringLiteral("[%1]").arg(projectFile) + QObject::tr(" is unvalid");
}

QString cleanFolder(const QString& path)
{
    return QDir::cleanPath(QDir(path).absolutePath());
}

QString canonicalOrClean(const QString& path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? cleanFolder(path) : canonical;
}

// The folders being scanned, by device and inode.
using ScannedFolders = QSet<QPair<quint64, quint64>>;

// Lists the folder open at folder (at path) into node.  Each folder is
// listed through its descriptor; a sub-folder is opened below the folder
// that listed it, following no link, and a link to a folder inside the
// project by its path, what was opened then checked to lie inside.
void scanInto(DirUnit& node, int folder, const QString& path, bool recursive, const QString& boundary,
              ScannedFolders& active)
{
    node.path = path;
    // A link back to a folder being scanned would never end.
    struct stat self;
    const bool known = ::fstat(folder, &self) == 0;
    const QPair<quint64, quint64> key(known ? quint64(self.st_dev) : 0, known ? quint64(self.st_ino) : 0);
    if (known) {
        if (active.contains(key))
            return;
        active.insert(key);
    }
    QVector<ShownEntry> entries;
    shownEntries(folder, entries, &node.unlisted);
    for (const ShownEntry& entry : entries) {
        const QString child = entryPath(path, entry.name);
        // What a link leads to belongs to the project only when it lies
        // inside it; a link that leads out (or nowhere) is not listed.
        if (entry.isLink && !isPathInside(QFileInfo(child).canonicalFilePath(), boundary, true))
            continue;
        if (entry.isFolder) {
            if (recursive) {
                const Descriptor inner(entry.isLink ? openFolder(child)
                                                    : openFolderAt(folder, QFile::encodeName(entry.name)));
                if (entry.isLink && inner.isOpen() && !isPathInside(pathOf(inner.get()), boundary, true))
                    continue;
                DirUnit sub;
                if (inner.isOpen())
                    scanInto(sub, inner.get(), child, true, boundary, active);
                else
                    sub.path = child;  // listed, but it cannot be opened: shown empty
                node.children.append(sub);
            }
        } else if (entry.isFile) {
            node.files.append(child);
        }
    }
    if (known)
        active.remove(key);
}

} // namespace

ManageProject::ManageProject()
{
    manifestDefaults.insert(QStringLiteral("main"), QStringLiteral("main.lua"));
    manifestDefaults.insert(QStringLiteral("bin_sha1"), QString());
    manifestDefaults.insert(QStringLiteral("version"), QStringLiteral("1.0.0"));
    manifestDefaults.insert(QStringLiteral("tengine"), 100);
}

ManageProject::~ManageProject() = default;

// ---------------------------------------------------------------------------
// Static operations

bool ManageProject::isProject(const QString& folder)
{
    const QString dir = cleanFolder(folder);
    const QString qmr = dir + QLatin1Char('/') + sQmrDir + QLatin1Char('/');
    for (const QString& group : {sSrcDir, sUiDir, sResDir}) {
        if (!QFileInfo(qmr + group).isDir())
            return false;
    }
    if (hasUnitFile(dir, QStringLiteral("DM")) || QFileInfo(dir + QStringLiteral("/DM")).isSymLink())
        return false;
    const QString projectFile = dir + QLatin1Char('/') + QFileInfo(dir).fileName() + QStringLiteral(".qmrproj");
    if (!QFileInfo::exists(projectFile)) {
        // Made only where nothing is: a link that leads nowhere is not
        // followed to make a file wherever it points.
        QFile file(projectFile);
        if (file.open(QIODevice::NewOnly))
            file.close();
    }
    return true;
}

DirUnit ManageProject::searchDir(const QString& path, bool recursive, const QString& boundary)
{
    DirUnit node;
    node.path = path;
    const QString limit = canonicalOrClean(boundary.isEmpty() ? path : boundary);
    // A group folder that is itself a link out of the project shows nothing.
    if (!isPathInside(canonicalOrClean(path), limit, true))
        return node;
    const Descriptor folder(openFolder(path));
    if (!folder.isOpen())
        return node;
    ScannedFolders active;
    scanInto(node, folder.get(), path, recursive, limit, active);
    return node;
}

QString ManageProject::loadMyProject(QString& folder, const QString& workPath)
{
    folder = QDir::cleanPath(folder);
    const QString chosenName = QFileInfo(folder).fileName();
    bool markerRemoved = false;
    if (isPathInside(folder, workPath)) {
        // Only the marker as the removal made it goes: an empty regular file
        // of that name, looked at below the folder and not through a link.
        // Anything else of that name is somebody's and stays.
        const Descriptor projectFolder(openFolder(folder));
        FolderMark marker;
        struct stat info;
        if (projectFolder.isOpen() && marker.find(projectFolder.get(), QByteArrayLiteral("DM")) == FolderMark::Found::Free
            && ::fstat(marker.descriptor(), &info) == 0 && info.st_size == 0)
            markerRemoved = marker.remove();
    }

    // Links are followed only inside the folder the user chose.
    const QString projectFolder = folder;
    QString name;
    if (QFileInfo(folder + QLatin1Char('/') + sQmrDir).isDir()) {
        QVector<ShownEntry> entries;
        shownEntries(folder, entries);
        for (const ShownEntry& entry : entries) {
            if (entry.isFile && QFileInfo(entry.name).suffix() == QLatin1String("qmrproj")) {
                name = QFileInfo(entry.name).completeBaseName();
                folder = folder + QLatin1Char('/') + sQmrDir;
                break;
            }
        }
    }
    for (const QString& group : {sSrcDir, sUiDir, sResDir}) {
        if (!QFileInfo(folder + QLatin1Char('/') + group).isDir())
            return QObject::tr("some directory is not exists,the project need directory(ui,res,src)");
    }
    if (name.isEmpty())
        name = chosenName;

    const QString target = workPath + QLatin1Char('/') + name;
    if (QFileInfo::exists(target) || name == QLatin1String(".") || name == QLatin1String(".."))
        return markerRemoved ? QString() : QObject::tr("the project is exist in work path");
    // A hidden folder is no project of the list: the import would vanish.
    if (name.startsWith(QLatin1Char('.')))
        return QObject::tr("the name cannot start with a dot");

    // A half-made project must not stay behind in the work folder.
    const QString projectFile = target + QLatin1Char('/') + name + QStringLiteral(".qmrproj");
    // Why the folder or the project file could not be made goes with the
    // import's own failure.  Whatever held the name (a link that leads
    // nowhere) was not the import's and stays.
    const QString failed = QObject::tr("import the project into the work path failed");
    const int notMade = makeFolders(target);
    if (notMade != 0)
        return withReason(failed, withReason(QObject::tr("create dir failed") + QStringLiteral(" (%1)").arg(target),
                                             systemErrorText(notMade)));
    QString error = createEmptyFile(projectFile, O_EXCL | O_NOFOLLOW);
    if (!error.isEmpty())
        error = withReason(failed, error);
    else
        error = copyProjectFiles(folder, target + QLatin1Char('/') + sQmrDir, projectFolder);
    if (!error.isEmpty())
        DeleteDirectory(target);
    return error;
}

void ManageProject::refreshWorkPath(const QString& workPath, QStandardItemModel* listModel,
                                    QMap<QString, ManageProject*>& projects)
{
    if (!listModel)
        return;
    QStringList paths;
    QVector<ShownEntry> entries;
    shownEntries(workPath, entries);
    for (const ShownEntry& entry : entries) {
        const QString& name = entry.name;
        if (!entry.isFolder || !isProject(workPath + QLatin1Char('/') + name))
            continue;
        paths.append(workPath + QLatin1Char('/') + name + QLatin1Char('/') + name + QStringLiteral(".qmrproj"));
    }

    auto listed = [&paths](const QString& path) {
        for (const QString& p : paths) {
            if (samePath(p, path))
                return true;
        }
        return false;
    };
    for (int row = listModel->rowCount() - 1; row >= 0; --row) {
        const QStandardItem* item = listModel->item(row, 0);
        if (!item || !listed(item->data(Qt::UserRole + 3).toString()))
            listModel->removeRow(row);
    }
    for (auto it = projects.begin(); it != projects.end();) {
        if (!paths.contains(it.key())) {
            delete it.value();
            it = projects.erase(it);
        } else {
            ++it;
        }
    }
    for (const QString& path : paths) {
        bool hasRow = false;
        for (int row = 0; row < listModel->rowCount() && !hasRow; ++row) {
            const QStandardItem* item = listModel->item(row, 0);
            hasRow = item && samePath(item->data(Qt::UserRole + 3).toString(), path);
        }
        if (hasRow)
            continue;
        QStandardItem* item = createProjectItem(path);
        auto* project = new ManageProject;
        project->openMyProject(path);
        delete projects.value(path, nullptr);
        projects.insert(path, project);
        listModel->appendRow(item);
    }
}

namespace {

// The project file follows the trees at every change, and nobody waits for
// it: a file that cannot be written is said once (and again after it was
// written once more), not left behind without a word.
QString toldProjectFileWrite(const QString& projectFile, const QString& error)
{
    if (error.isEmpty())
        forgetRefusedStore(projectFile);
    else
        reportRefusedStore(QStringList{projectFile},
                           QObject::tr("the project file is not kept up to date: %1").arg(error));
    return error;
}

} // namespace

void ManageProject::updateProjectFile(const QString& projectFile)
{
    const QString folder = QFileInfo(projectFile).absolutePath();
    toldProjectFileWrite(projectFile, writeProjectFile(projectFile,
                                                       searchDir(qmrPath(folder, sSrcDir), true, folder),
                                                       searchDir(qmrPath(folder, sResDir), true, folder),
                                                       searchDir(qmrPath(folder, sUiDir), true, folder),
                                                       searchDir(qmrPath(folder, sLibDir), false, folder)));
}

QString ManageProject::writeProjectFile(const QString& projectFile, const DirUnit& src, const DirUnit& res,
                                        const DirUnit& ui, const DirUnit& lib)
{
    // The file is only ever written, whole: its lists are made in a private
    // copy that then takes its place, so nothing reads what lies at its path
    // (a settings object reads its file first, and a pipe there would hold
    // it for good).  A path that holds something other than a regular file
    // is left alone.
    struct stat info;
    if (::stat(QFile::encodeName(projectFile).constData(), &info) == 0 && !S_ISREG(info.st_mode))
        return notRegularFileText(projectFile);
    QTemporaryDir privateFolder;
    if (!privateFolder.isValid())
        return QObject::tr("save file(") + projectFile + QObject::tr(") failed");
    const QString copy = privateFolder.filePath(QStringLiteral("project.ini"));
    {
        QSettings settings(copy, QSettings::IniFormat);
        const struct {
            const char* group;
            const char* key;
            const DirUnit& tree;
        } arrays[] = {
            {"SOURCE", "SOURCEFILE", src},
            {"UI", "UIFILE", ui},
            {"RES", "RESFILE", res},
            {"LIB", "LIBFILE", lib},
        };
        for (const auto& array : arrays) {
            settings.beginWriteArray(QLatin1String(array.group));
            const QStringList files = array.tree.getFiles();
            for (int i = 0; i < files.size(); ++i) {
                settings.setArrayIndex(i);
                settings.setValue(QLatin1String(array.key), files.at(i));
            }
            settings.endArray();
        }
        settings.sync();
    }
    QByteArray bytes;
    QFile made(copy);
    if (!made.open(QIODevice::ReadOnly) || (bytes = made.readAll(), made.error() != QFileDevice::NoError))
        return QObject::tr("save file(") + projectFile + QObject::tr(") failed");
    const QString reason = saveFileBytes(projectFile, bytes);
    return reason.isEmpty() ? QString() : saveFailedText(projectFile, reason);
}

void ManageProject::SetLocalIp(const QString& ip)
{
    QString address = ip;
    if (ip == QLatin1String("127.0.0.1")) {
        // Through the emulator bridge the socket only sees loopback; the
        // phone needs the LAN address.  Virtual adapters are skipped.
        const QList<LocalInterface> interfaces = ProjectSeams::networkInterfaces();
        for (const LocalInterface& iface : interfaces) {
            if (!iface.up || !iface.running || !iface.canBroadcast || !iface.canMulticast || iface.loopback)
                continue;
            if (iface.hardwareAddress == QLatin1String("00:50:56:C0:00:08")
                || iface.hardwareAddress == QLatin1String("00:50:56:C0:00:01"))
                continue;
            for (const QHostAddress& entry : iface.addresses) {
                if (entry == QHostAddress(QHostAddress::LocalHost)
                    || entry.protocol() != QAbstractSocket::IPv4Protocol)
                    continue;
                address = entry.toString();
                break;
            }
        }
    }
    std::lock_guard<std::mutex> lock(g_localIpLock);
    g_localIp = address;
}

QString ManageProject::getLocalIp()
{
    std::lock_guard<std::mutex> lock(g_localIpLock);
    return g_localIp;
}

// ---------------------------------------------------------------------------
// One project

QString ManageProject::createMyProject(const QString& projectFile, bool withTemplates)
{
    projectFileName = projectFile;
    projectPath = QFileInfo(projectFile).absolutePath();
    for (const QString& folder : {projectPath + QLatin1Char('/') + sQmrDir, qmrPath(projectPath, sSrcDir),
                                  qmrPath(projectPath, sUiDir), qmrPath(projectPath, sResDir),
                                  qmrPath(projectPath, sLibDir)}) {
        const int error = makeFolders(folder);
        if (error != 0)
            return withReason(QObject::tr("create dir failed") + QStringLiteral(" (%1)").arg(folder),
                              systemErrorText(error));
    }
    // Made only where nothing is: a link that leads nowhere is not followed
    // to make a file wherever it points.
    QString error;
    if (!QFileInfo::exists(projectFile))
        error = createEmptyFile(projectFile, O_EXCL | O_NOFOLLOW);
    if (!error.isEmpty())
        return error;

    error = createJsonFile(manifestDefaults, QMap<QString, QVariant>(), sQmrDir);
    if (!error.isEmpty())
        return error;

    if (withTemplates) {
        const QString mainPath = qmrPath(projectPath, sSrcDir) + QStringLiteral("/main.lua");
        error = createEmptyFile(mainPath, O_TRUNC);
        if (!error.isEmpty())
            return error;
        srcDir = DirUnit(mainPath);

        const QString name = QFileInfo(projectFile).completeBaseName();
        QTextCodec* utf8 = QTextCodec::codecForName("UTF-8");
        QStringList written;
        for (const QString& templ : {QStringLiteral("layout.json"), QStringLiteral("style.json")}) {
            QString text;
            readFile(QStringLiteral(":/") + templ, text, utf8);
            if (text.isEmpty())
                continue;
            text.replace(QStringLiteral("%s"), name);
            const QString target = qmrPath(projectPath, sUiDir) + QLatin1Char('/') + templ;
            error = writeFile(target, text, utf8);
            if (!error.isEmpty())
                return error;
            written.append(target);
        }
        uiDir = DirUnit(qmrPath(projectPath, sUiDir), QList<DirUnit>(), written);
    }
    error = saveProjectFiles();
    if (!error.isEmpty())
        return error;
    isProject(projectPath);
    return QString();
}

QString ManageProject::openMyProject(const QString& projectFile)
{
    projectFileName = projectFile;
    projectPath = QFileInfo(projectFile).absolutePath();
    return readProjectFile();
}

QString ManageProject::readProjectFile()
{
    srcDir.clear();
    uiDir.clear();
    resDir.clear();
    libDir.clear();
    if (projectFileName.isEmpty() || !QFileInfo::exists(projectFileName))
        return invalidProjectText(projectFileName);
    srcDir = searchDir(getSourcePath(), true, projectPath);
    uiDir = searchDir(getUiPath(), true, projectPath);
    resDir = searchDir(getResPath(), true, projectPath);
    libDir = searchDir(qmrPath(projectPath, sLibDir), false, projectPath);
    return QString();
}

QString ManageProject::saveMyProject(const QString& projectFile)
{
    projectFileName = projectFile;
    projectPath = QFileInfo(projectFile).absolutePath();
    return saveProjectFiles();
}

QString ManageProject::saveProjectFiles()
{
    if (projectFileName.isEmpty() || !QFileInfo::exists(projectFileName))
        return invalidProjectText(projectFileName);
    return toldProjectFileWrite(projectFileName, writeProjectFile(projectFileName, srcDir, resDir, uiDir, libDir));
}

QString ManageProject::getProjectFileName() const { return projectFileName; }
QString ManageProject::getProjectPath() const { return projectPath; }
QString ManageProject::getSourcePath() const { return qmrPath(projectPath, sSrcDir); }
QString ManageProject::getUiPath() const { return qmrPath(projectPath, sUiDir); }
QString ManageProject::getResPath() const { return qmrPath(projectPath, sResDir); }

QString ManageProject::getProjectCtagsPath() const
{
    return projectPath + QLatin1Char('/') + QFileInfo(projectFileName).completeBaseName();
}

DirUnit ManageProject::getSrcFiles()
{
    if (srcDir.isEmpty())
        srcDir = searchDir(getSourcePath(), true, projectPath);
    return srcDir;
}

DirUnit ManageProject::getUiFiles()
{
    if (uiDir.isEmpty())
        uiDir = searchDir(getUiPath(), true, projectPath);
    return uiDir;
}

DirUnit ManageProject::getResFiels()
{
    if (resDir.isEmpty())
        resDir = searchDir(getResPath(), true, projectPath);
    return resDir;
}

DirUnit ManageProject::getLibFiels()
{
    if (libDir.isEmpty())
        libDir = searchDir(qmrPath(projectPath, sLibDir), false, projectPath);
    return libDir;
}
