#pragma once
// One write of the bookmark and breakpoint store, as data: what it changes
// in which table.  A write may have to wait for a file another program holds
// (editor/heldwrites.h), so it is built once, by one builder per kind that
// serves both tables, and the store's copy of a table follows it as the file
// will (applyTo).
//
// The rule for the marks of a document lives here too (forFileMarks): a
// document whose stored marks could not be read has only the marks made in
// this session, so what it writes adds those and takes away the single
// marks it toggled off, and never replaces or removes the rest of what is
// stored for the file.

#include <QList>
#include <QString>

#include "editor/bookmark.h"

// The two tables of the store.
enum class MarkTable { Bookmarks = 0, Breakpoints = 1 };

// What one statement (or one rewrite) came to.  Unusable: the file is no
// store (the operation is done again on the store of the session).  Held:
// the file was held, the write waits in the store.
enum class StoreOutcome { Done, Failed, Busy, Unusable, Held };

// A document's marks of one file, as its editor has them.
struct FileMarks {
    QString project;  // the store's key of the file (both empty: the file has none)
    QString file;
    QList<BookMark> records;
    // The stored marks of the file were read into the editor: the records
    // are all the file has.  False while the read could not be done (the
    // store was held): the records are only those made since.
    bool read = true;
    // Lines toggled off since the last write, counted as the file on disk
    // counts them (the document had no unsaved changes then).
    QList<int> removedLines;
    // An empty list removes what is stored for the file (with read only).
    bool removeWhenEmpty = true;
};

struct StoreWrite {
    enum Kind { ReplaceFile, AddRecords, DeleteRows, DeleteOne, DeleteAll, RenameProject, RenameFile, RenameFolder };
    Kind kind = DeleteAll;
    MarkTable table = MarkTable::Bookmarks;
    QString project;
    QString from;  // the file, folder or project it changes
    QString to;    // the new name of a rename
    int line = 0;
    bool prefix = false;
    bool emptyCache = true;
    QList<BookMark> records;

    // The records of the file of the first record become the list (not
    // empty).
    static StoreWrite replaceFile(MarkTable table, const QList<BookMark>& records);
    // The records of the list that the file of the first record does not
    // have on their lines yet are added; nothing is removed.
    static StoreWrite addRecords(MarkTable table, const QList<BookMark>& records);
    // prefix: every file of the project whose key begins with `file` (a
    // folder key ending in "/"); otherwise the file, or with an empty file
    // every record of the project.
    static StoreWrite deleteRows(MarkTable table, const QString& project, const QString& file, bool prefix);
    static StoreWrite deleteOne(MarkTable table, const QString& project, const QString& file, int line);
    static StoreWrite deleteAll(MarkTable table);
    static StoreWrite renameProject(MarkTable table, const QString& oldProject, const QString& newProject);
    static StoreWrite renameFile(MarkTable table, const QString& project, const QString& oldFile,
                                 const QString& newFile, bool emptyCache);
    // Folder keys end in "/": qmr/src/a/ -> qmr/src/b/.
    static StoreWrite renameFolder(MarkTable table, const QString& project, const QString& oldFolder,
                                   const QString& newFolder);

    // What the marks of a document write, in order (none when there is
    // nothing to write).  With marks.read the file's records become the
    // list, or go when it is empty and removeWhenEmpty; without, the single
    // lines toggled off go and the list's records are added.
    static QList<StoreWrite> forFileMarks(MarkTable table, const FileMarks& marks);

    // Changes what a read of the table gave as the write changes the file.
    void applyTo(BookMarkData& data) const;

    // The write as one line of text (no line break in it), and back: a
    // write that waits is kept on disk in this form (editor/heldwrites.h).
    // fromData refuses what no builder makes (an unknown kind or table, a
    // list of records without records, a line no editor can have).
    QByteArray toData() const;
    static bool fromData(const QByteArray& data, StoreWrite* write);

private:
    static StoreWrite make(Kind kind, MarkTable table, const QString& project = QString(),
                           const QString& from = QString(), const QString& to = QString());
};
