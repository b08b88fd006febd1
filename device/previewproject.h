#pragma once
// The temporary project of the UI preview: the folder "tempProject" in the
// work folder, holding one layout file with its style file, an entry script
// that only shows them, and a copy of the current project's resources.  The
// builder marks the folder it makes; only a marked folder is ever removed,
// so a user's own folder of that name is never touched.

#include <QString>
#include <QStringList>
#include <memory>

class ManageProject;

class PreviewProject
{
public:
    static const char kFolderName[];
    static const char kMark[];
    // The exact text given to writeFile for "qmr/src/main.lua".
    static const char kEntryScript[];

    explicit PreviewProject(const QString& workPath);

    QString folder() const;
    // work folder/tempProject/tempProject.qmrproj
    QString projectFile() const;

    // Removes the folder when it is the preview's own (no link, holding
    // the preview's mark, a regular file that no preview holds at the
    // moment); true when no preview folder is left.
    bool remove() const;
    // Removes a previous preview folder and makes a fresh, marked one; empty
    // text on success, else what went wrong.
    QString makeFolder() const;

    // The layout to preview: the current document when it is a ".json"
    // file, else among the project's UI files (tree order) the first whose
    // path contains "layout.json", else "main.json", else the first file;
    // empty when there is none.
    static QString chooseLayout(const QString& currentDocument, const QStringList& uiFiles);
    // The style file that goes with a layout file.
    static QString styleFileFor(const QString& layout);

    // Fills the folder made by makeFolder: the project folders and manifest,
    // the layout and style files, the entry script and the resources.  On
    // success project holds the new project; on failure the folder is
    // removed and the text says which step failed.
    QString fill(const QString& layout, const QString& resourceFolder, std::unique_ptr<ManageProject>& project) const;

private:
    QString m_workPath;
};
