/*
 * Reads the roles of the tree's QStandardItems. kind comes from KindRole, and dirType from the
 * OwnerRole of a folder or of a file's parent. menuEnabled combines the two to enable each menu
 * command.
 */
#include "projects/projecttree.h"

#include <QStandardItem>

#include "projects/manageproject.h"

namespace ProjectTree {

int kind(const QStandardItem* item)
{
    // A null item gives 0, which matches no Kind, so menuEnabled enables nothing for it.
    return item ? item->data(KindRole).toInt() : 0;
}

int dirType(const QStandardItem* item)
{
    if (kind(item) == FileItem)
        item = item->parent();
    return kind(item) == FolderItem ? item->data(OwnerRole).toInt() : 0;
}

bool isGroup(const QStandardItem* item)
{
    return kind(item) == FolderItem && kind(item->parent()) == ProjectItem;
}

QStandardItem* folderOf(QStandardItem* item)
{
    return kind(item) == FileItem ? item->parent() : item;
}

bool menuEnabled(int command, const QStandardItem* item)
{
    const int k = kind(item);
    // The project item offers only Refresh.
    if (k == ProjectItem)
        return command == Refresh;
    if (k != FolderItem && k != FileItem)
        return false;
    const int type = dirType(item);
    const bool script = type == ManageProject::SrcType || type == ManageProject::UiType;
    switch (command) {
    case CreateFile:
        return script;
    case CreateDir:
        // A res folder offers CreateDir but not CreateFile, and a file item never offers
        // CreateDir.
        return k == FolderItem && (script || type == ManageProject::ResType);
    case LoadFile:
    case Refresh:
        return true;
    case Remove:
    case Rename:
        // Files and non-group folders can be removed or renamed.
        return !isGroup(item);
    default:
        return false;
    }
}

} // namespace ProjectTree
