#pragma once
// One folder of a project tree: its path, the nodes of its sub-folders and
// the paths of its own files.  A plain value; paths are compared as the file
// system compares names (letter case counts where it counts there).

#include <QList>
#include <QString>
#include <QStringList>

class DirUnit
{
public:
    DirUnit();
    // A node for the folder holding filePath, with that one file.
    explicit DirUnit(const QString& filePath);
    DirUnit(const QString& path, const QList<DirUnit>& children, const QStringList& files);

    // Every file of this node and below: own files first, then each child's.
    QStringList getFiles() const;
    // The same for the entries left out (unlisted), shown on one row: the
    // folder path (oneLineText), "/" and the shown name.
    QStringList getUnlisted() const;
    // Records a file created or copied into the tree (this node and its
    // direct children are examined).
    void push_back(const QString& filePath);
    // Takes a file or folder out of the tree; with deleteFromDisk the entry is
    // deleted on disk too and the result is that of the deletion (why it
    // failed in error, as DeleteToRecycle gives it).
    bool removeOne(const QString& path, bool isFile, bool deleteFromDisk, int* error = nullptr);
    // Renames a file in the tree and on disk.
    bool rename(const QString& oldPath, const QString& newPath, bool isFile);
    // Records that a file or folder now lives under a new path (the disk is
    // not touched): the path itself and every path below it are rewritten.
    void movePaths(const QString& oldPath, const QString& newPath);
    void clear();
    bool isEmpty() const;

    QString path;
    QList<DirUnit> children;
    QStringList files;
    // Entries of the folder whose names are not UTF-8: the program cannot
    // name them to the system, so they are neither files nor folders of the
    // tree.  Their names as shown (shownName), for the user to act on.
    QStringList unlisted;
};
