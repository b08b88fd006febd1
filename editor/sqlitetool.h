#pragma once
// Stand-in until the bookmark and breakpoint store lands: the process-wide
// store with the operations projects and the main window call.  It keeps
// nothing; the real store persists the records in its database.

#include <QMutex>
#include <QString>

class SQLiteTool
{
public:
    static SQLiteTool* GetInstance();

    void DelAllBreakPointData() {}
    void DelAllBookMarkData() {}
    void DelBookData(const QString& project, const QString& file) { Q_UNUSED(project); Q_UNUSED(file); }
    void UpdateBreakPointDataUseFilename(const QString& project, const QString& oldFile, const QString& newFile,
                                         bool forget)
    {
        Q_UNUSED(project); Q_UNUSED(oldFile); Q_UNUSED(newFile); Q_UNUSED(forget);
    }
    void UpdateBreakPointDataUseFiles(const QString& project, const QString& oldPrefix, const QString& newPrefix)
    {
        Q_UNUSED(project); Q_UNUSED(oldPrefix); Q_UNUSED(newPrefix);
    }
    void UpdateBreakPointDataUseProjectname(const QString& oldName, const QString& newName)
    {
        Q_UNUSED(oldName); Q_UNUSED(newName);
    }
    void UpdateBookDataUseProjectname(const QString& oldName, const QString& newName)
    {
        Q_UNUSED(oldName); Q_UNUSED(newName);
    }

private:
    SQLiteTool() = default;
};
