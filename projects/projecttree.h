#pragma once
// Reading the items of the project list and project tree: their roles, the
// folder group an item belongs to, and which commands of the tree's context
// menu apply to it.

#include <Qt>

class QStandardItem;

namespace ProjectTree {

enum Role {
    PathRole = Qt::UserRole + 1,   // absolute path (project items: the manifest)
    KindRole = Qt::UserRole + 2,   // Kind
    OwnerRole = Qt::UserRole + 3,  // project file / DirType / project folder
};

enum Kind { ProjectItem = 1, FolderItem = 2, FileItem = 3 };

// Ids of the tree menu's commands.
enum Command { CreateFile = 8, CreateDir = 9, LoadFile = 10, Remove = 12, Rename = 13, Refresh = 14 };

int kind(const QStandardItem* item);
// The DirType of a folder item, or of the folder holding a file item; 0 for
// anything else.
int dirType(const QStandardItem* item);
// A group folder (src, ui, res, lib) directly below the project item.
bool isGroup(const QStandardItem* item);
// A file item stands for its folder when a command needs one.
QStandardItem* folderOf(QStandardItem* item);
// Whether the command applies to item.  Group folders can be neither
// removed nor renamed.
bool menuEnabled(int command, const QStandardItem* item);

} // namespace ProjectTree
