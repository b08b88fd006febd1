#pragma once
// One project of the work folder: its project file, its folder, the trees of
// its four script folders and its manifest defaults; the static operations on
// the work folder; the manifest; the script package builder; library import.

#include <QDir>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>

#include "projects/dirunit.h"

class QStandardItem;
class QStandardItemModel;
struct lua_State;

class ManageProject
{
public:
    // The four script folders of a project, as project-tree items carry them.
    enum DirType { SrcType = 1, UiType = 2, ResType = 3, LibType = 4 };

    // Folder names of the on-disk layout.
    static const QString sQmrDir;
    static const QString sSrcDir;
    static const QString sUiDir;
    static const QString sResDir;
    static const QString sLibDir;

    ManageProject();
    ~ManageProject();
    ManageProject(const ManageProject&) = delete;
    ManageProject& operator=(const ManageProject&) = delete;

    // ---- work folder and project folders (static) -----------------------
    // Whether folder is a project (qmr/src, qmr/ui, qmr/res, no "DM");
    // creates a missing project file.
    static bool isProject(const QString& folder);
    // Scans a folder (with its sub-folders when recursive).  Links are
    // followed only while they lead to a place inside boundary (the
    // project's folder; empty: the scanned folder itself); a folder that
    // itself lies outside boundary gives an empty node.
    static DirUnit searchDir(const QString& path, bool recursive, const QString& boundary = QString());
    // Imports an outside project folder (or shows a hidden one again); empty
    // text on success, else the error.  folder may be changed to its "qmr".
    static QString loadMyProject(QString& folder, const QString& workPath);
    static void refreshWorkPath(const QString& workPath, QStandardItemModel* listModel,
                                QMap<QString, ManageProject*>& projects);
    static void updateProjectFile(const QString& projectFile);
    // Empty text when the file was written, else why, naming it.
    static QString writeProjectFile(const QString& projectFile, const DirUnit& src, const DirUnit& res,
                                 const DirUnit& ui, const DirUnit& lib);
    // Records the computer's address as the phone connection sees it; for
    // "127.0.0.1" the LAN address is taken from the network interfaces.
    static void SetLocalIp(const QString& ip);
    // The address last recorded (empty before any device connected).
    static QString getLocalIp();
    // A project-list item for the project file (null for an empty path).
    static QStandardItem* createProjectItem(const QString& projectFile);

    // ---- one project ----------------------------------------------------
    // Makes the project's folders, its project file and manifest (with
    // templates: an empty main.lua and the UI templates too).  Empty text
    // when all of it was written, else why not, naming the file: what was
    // made stays, for the caller to remove.
    QString createMyProject(const QString& projectFile, bool withTemplates);
    QString openMyProject(const QString& projectFile);
    QString readProjectFile();
    QString saveMyProject(const QString& projectFile);
    QString saveProjectFiles();

    QString getProjectFileName() const;
    QString getProjectPath() const;
    QString getSourcePath() const;
    QString getUiPath() const;
    QString getResPath() const;
    QString getProjectCtagsPath() const;

    DirUnit getSrcFiles();
    DirUnit getUiFiles();
    DirUnit getResFiels();
    DirUnit getLibFiels();

    // A copy of this project (paths, manifest defaults, folder trees) for a
    // background task: a rescan or a remove in the GUI thread may destroy
    // this object while the task still runs.
    std::shared_ptr<ManageProject> snapshot() const;

    // ---- project list and project tree items ------------------------------
    // Items carry their path under Qt::UserRole + 1, their kind (1 project,
    // 2 folder, 3 file) under + 2, and under + 3 the project file (project
    // items), the folder's DirType (folder items) or the project folder (file
    // items).  The models belong to the caller.
    QStandardItem* openMyProjectModel(QStandardItemModel*& tree);
    void updateProjectItem(QStandardItem*& item);
    QStandardItem* openMyProjectListModel(QStandardItemModel*& list);
    QStandardItem* createDirItem(const DirUnit& node, int type, const QString& text);
    QStandardItem* createFileItem(const QString& path);
    // Records a file of a folder group (creating it when alreadyOnDisk is
    // false) and appends its item to folderItem; empty text on success.
    QString addSourceFiles(const QString& path, QStandardItem* folderItem, QStandardItem*& newItem, bool alreadyOnDisk);
    QString addResouceFiles(const QString& path, QStandardItem* folderItem, QStandardItem*& newItem, bool alreadyOnDisk);
    QString addLibFiles(const QString& path, QStandardItem* folderItem, QStandardItem*& newItem, bool alreadyOnDisk);
    QString addUiFiles(const QString& path, QStandardItem* folderItem, QStandardItem*& newItem, bool alreadyOnDisk);
    // A new file in the group `type` (DirType) that holds its folder: an
    // empty script for a name ending ".lua", else the layout template, as
    // addSourceFiles and addUiFiles make them.
    QString addNewFile(const QString& path, int type, QStandardItem* folderItem, QStandardItem*& newItem);
    void removeFileModel(const QString& path, QStandardItem* folderItem);
    // Removes a file or folder below a group folder (never the group folder
    // itself) from the tree, the model and, with deleteOnDisk, the disk.
    // Where the path is still there after it (it cannot be deleted, or
    // keeps hidden entries), its row stays and shows what is left below it.
    QString removeItem(const QString& path, bool deleteOnDisk, QStandardItem* folderItem);
    // Renames folder and project file on disk first; the list row, the
    // project's paths and the tree follow only when both renames succeeded.
    // why (when given) gets the system's reason of a failed rename.
    bool setProjectName(const QString& newName, QStandardItemModel*& list, QStandardItemModel*& tree,
                        QString* why = nullptr);
    void refreshProject(QStandardItemModel*& tree);
    // Renames a file or folder of the group `type` on disk; only when that
    // succeeded are the recorded paths (the folder's and all below it)
    // changed.  The project file is written in every case.  why (when
    // given) gets the system's reason when the rename itself failed.
    bool renameItem(const QString& oldPath, const QString& newPath, int type, bool isFile, QString* why = nullptr);
    // The folder of a group (DirType), empty for another value.
    QString groupPath(int type) const;

    // ---- manifest (folder: a folder directly in the project folder, empty
    // means "qmr") --------------------------------------------------------
    // Writes the manifest; empty text when it was written, else why not.
    QString createJsonFile(QMap<QString, QVariant> map, QMap<QString, QVariant> clibMap, QString folder);
    QMap<QString, QVariant> getJsonFile(QString folder);
    // Why the manifest that is there cannot be read at all (no regular
    // file, not readable as text); empty when it can, or is missing (it
    // reads as the defaults then, as text that is no manifest does).
    QString manifestProblem(QString folder) const;
    QMap<QString, QVariant> getClibSetting(QString folder);

    // ---- script package ---------------------------------------------------
    // Builds the package of this project into path (empty: beside the
    // project file, named after it, ".qmr"); debug builds a debug package.
    // Empty text on success, else the error.  Safe to call from any thread:
    // builds never overlap in the process.  stopped, when given, is asked
    // between files (and between the pieces of a large one): true ends the
    // build soon with packageStoppedText(), its temporary copy removed and
    // an earlier package at path left as it was.
    QString zipProject(const QString& path, bool debug, const std::function<bool()>& stopped = std::function<bool()>());
    QString chechAllLuaCode(QDir folder, lua_State* state);
    QString checkAllJsonCode(QDir folder);
    // Turns a package's temporary folder into a debug package's content;
    // true when the start script and the debugger libraries are in place.
    bool prepareForDebug(QDir& folder);
    // The text put before a package's entry script (always valid Lua).
    static QString entryPrefix();

    // ---- libraries --------------------------------------------------------
    // Copies official libraries (top folders of ":/script/lua.zip") and user
    // library folders into qmr/src, then rescans src and rewrites the project
    // file.  Empty text, or the errors of refused libraries.
    QString InsertLibs(QStringList officialLibs, QStringList userLibs);

private:
    DirUnit* groupTree(int type);
    QString addGroupFile(DirUnit& tree, bool layout, const QString& path, QStandardItem* folderItem,
                         QStandardItem*& newItem, bool alreadyOnDisk);
    void rescanTrees();
    // After a deletion: the entry at path is still there.
    void keepItem(const QString& path, int type, QStandardItem* folderItem);
    QString manifestPath(const QString& folder) const;
    QString writeManifest(const QMap<QString, QVariant>& map, const QMap<QString, QVariant>& clibMap,
                          const QString& folder);
    QString prepareDebugFolder(const QDir& folder);
    QString buildPackage(const QString& path, bool debug, const std::function<bool()>& stopped);

    DirUnit srcDir;
    DirUnit resDir;
    DirUnit uiDir;
    DirUnit libDir;
    QString projectFileName;
    QString projectPath;
    QMap<QString, QVariant> manifestDefaults;
};
