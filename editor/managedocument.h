#pragma once
// One file open in an editor tab: its editor, path, lexer, unsaved-changes
// flag and the file's time on disk, the three markers (breakpoint, bookmark,
// the line where a debugged script stopped), the line-comment toggle and
// saving.  Everything here lives in the GUI thread; only the loading of the
// stored markers runs on the global thread pool, and its result comes back
// to the GUI thread by the document's number, never by pointer.

#include <QColor>
#include <QFont>
#include <QHash>
#include <QList>

#include <memory>

#include "base/filestamp.h"
#include "editor/bookmark.h"
#include "editor/linemoves.h"
#include "editor/managefile.h"
#include "editor/textdocument.h"

class Instruction;
class QsciLexer;
class QTextCodec;
class SaveStream;

class ManageDocument : public ManageFile
{
    Q_OBJECT
public:
    enum Marker { BreakpointMarker = 0, BookmarkMarker = 1, DebugLineMarker = 2 };

    // parentWidget receives the editor; parent is the document's QObject
    // parent.  The text is not read here: the caller loads it.
    ManageDocument(QWidget* parentWidget, const QString& path, QsciLexer* lexer, const QFont& font,
                   const QColor& colour, Instruction* tip, QObject* parent);
    ~ManageDocument() override;

    QString getFileName() const override { return m_path; }
    TextDocument* getWidget() override { return m_editor; }
    // Unsaved while the editor's text is not the text last loaded or saved
    // (the engine's save point: undoing back to it counts as saved), or
    // while the file is known to differ from that text (setSaveState(true):
    // changed or removed outside, and kept).  setSaveState(false) makes the
    // text the saved one.
    void setSaveState(bool modified) override;
    bool isSave() const override;
    int fileType() const override { return 1; }
    virtual void setFileName(const QString& path) { m_path = path; }

    TextDocument* getScintilla() const { return m_editor; }
    QsciLexer* lexer() const;

    // Look and behaviour of the editor (applied by the constructor).
    void setStyle();
    void setFold();
    void SetWrapWord(bool wrap);
    void SetTabWidth(int width);

    // Toggles the two-character line-comment prefix on the caret's line or
    // the selected lines, as one undo step.
    void setComment(QString prefix);
    // Unfolds everything when a fold is collapsed, else folds the top level.
    void fold();

    // Writes the editor's text to the file (through a save file: the old
    // file stays unless every byte was written) and remembers the file
    // written; the error text, empty on success.  Here and now, on the
    // calling thread; the saved state is left to the caller.
    QString save(QTextCodec* codec);
    // The same off the window's thread.  The editor's bytes are taken in
    // pieces between the window's turns and written on the pool while the
    // next is taken (SaveStream: an edit meanwhile sends the pieces it
    // changed again, so what is written is the text as it stood when the
    // last piece was taken).  saveEnded follows on this thread once the
    // write ended, the saved state already updated: the text counts as
    // saved only when nothing was typed since it was taken.  False (and no
    // signal) when a save is already under way.
    bool startSave(QTextCodec* codec);
    bool saving() const { return m_saving; }
    // The error of the last save that ended; empty after a success.
    QString lastSaveError() const { return m_lastSaveError; }
    // Writes the text to another path (backup copies); nothing else changes.
    QString SaveFile(const QString& path, QTextCodec* codec);
    // What the document knows of its file: its stamp (which file, its
    // size, its time to the nanosecond) when last read or written here.
    // reloadLastModifyTime() takes it from the file as it is now;
    // setReadStamp() from the file the text was read from or written to.
    void reloadLastModifyTime();
    // The change on disk was shown to the user, who kept the text here: the
    // reload question waits for the next change, but the file is still not
    // the one read or written here, and a save still asks before it
    // overwrites it.
    void changeOnDiskSeen();
    void setReadStamp(const FileStamp& stamp);
    // Whether the reload question is due: the file on disk (or its absence)
    // is no longer the one last read, written or shown to the user.  The
    // same stamp as the save's check, so a file replaced with its old time
    // kept is offered too.
    bool changedSinceAsked() const;
    // Whether the file on disk is no longer the one last read or written
    // here: another program (or another copy) changed or replaced it.  One
    // look at the file, whatever its size.
    bool changedOnDisk() const;

    // The character set the file is kept in when the user chose not to
    // convert it; null for UTF-8 (the window's codec).
    QTextCodec* fileCodec() const { return m_fileCodec; }
    void setFileCodec(QTextCodec* codec) { m_fileCodec = codec; }

    // Start loading the stored bookmarks / breakpoints of the file.
    void ShowBookMark();
    void ShowBreakPoint();
    // True once the load of the stored bookmarks has ended (see marksRead).
    bool bookmarksLoaded() const { return m_bookmarksLoaded; }
    // The stored markers of the kind are on the editor.  False while they
    // load, and while the store could not be read (another program holds
    // it): the load is then done again once the store has read its file.
    bool marksRead(Marker marker) const;

    void addOrRemoveBookmark();
    void removeBookmark(int line);
    // The nearest bookmark above (below) the caret's line, or from the
    // caret's line itself when the argument is false; the caret moves to its
    // start.  -1 when there is none.
    int findLastBookmark(bool fromLineAbove);
    int findNextBookmark(bool fromLineBelow);
    // The next bookmark after the caret's line, else the file's first.
    void findNextBookmarkInFile();
    QList<BookMark> getBookmark() const;
    QList<BookMark> getBreakPoint() const;
    // The records of the kind that go to the store now.  While the stored
    // ones are unread, the document remembers them as its own: the read
    // that comes later finds them among the stored ones, where the editor
    // has them already (moved by the edits since, or taken away).
    QList<BookMark> marksToStore(Marker marker);
    // The store key: project folder name and path below the project folder
    // (qmr/src/... or qmr/ui/...).  False when the file lies in neither.
    bool getNameData(QString& project, QString& file) const;

    // Breakpoints: a blank line or a file outside a project's scripts gets
    // none; removing always works.
    void addOrRemoveBreakpoint(int line);
    void checkInvalidBreakPoint();
    void RemoveAllBreakpoints();
    // Marks the line where the debugged script stopped; -1 only clears.
    void HighlightDebuggingLine(int line);

    // The store key of a path, for every file of a project's qmr/src or
    // qmr/ui folder, or with scriptsOnly for qmr/src alone.
    static bool storeKey(const QString& path, bool scriptsOnly, QString& project, QString& file);
    // The file as the debugger names it: the path below qmr/src.
    static QString breakpointFile(const QString& path);
    // A line's text as a record keeps it: kRecordContentChars characters, no
    // line ends, trimmed.
    static constexpr int kRecordContentChars = 50;
    static QString recordContent(const QString& lineText);

    static int sTabWidth;
    static bool sIsWrapWord;

signals:
    void changedOutside();
    // A save started by startSave ended; error is empty on success.
    void saveEnded(const QString& error);
    void updateBreakpoint(bool on, QString file, int line);
    // The stored bookmarks are on the editor.
    void bookmarksShown();
    // Stored marks of the kind were read after the text was edited and
    // landed elsewhere than the store has them: the store and the side
    // panel are to follow the editor.
    void storedMarksMoved(int marker);

private slots:
    void mousePress();
    void marginClick(int margin, int line, Qt::KeyboardModifiers modifiers);

private:
    void sendTextPiece();
    void saveWritten(QTextCodec* fileCodec);
    void followPutBack(const FileStamp& before, const FileStamp& after);
    void textModified(int position, int type, int linesAdded);
    void startMarkerLoad(Marker marker);
    void loadMarkersAgain(Marker marker, quint64 round);
    // The text as it is now is the one the stored marks of the kind count
    // their lines in.
    void markersFollowFrom(Marker marker);
    // Puts the stored marks on the editor: the lines the store has (those
    // the text read had, in order), and whether the marks landed elsewhere.
    struct Placed {
        QList<int> stored;
        bool moved = false;
    };
    Placed applyStoredMarkers(Marker marker, const QList<BookMark>& stored);
    QList<int> markedLines(Marker marker) const;
    void sendLateBreakpoints(const QList<int>& stored);
    QList<BookMark> markerRecords(Marker marker, bool scriptsOnly, bool skipBlank) const;

    TextDocument* m_editor = nullptr;
    QsciLexer* m_lexer = nullptr;
    QString m_path;
    bool m_fileDiffers = false;
    QFont m_font;
    QColor m_colour;
    Instruction* m_tip = nullptr;
    FileStamp m_stamp;
    FileStamp m_seen;  // the file when the user last heard of it
    QTextCodec* m_fileCodec = nullptr;
    bool m_bookmarksLoaded = false;
    // By Marker; false from the start of a load until it read the store.
    bool m_marksRead[2] = {true, true};
    bool m_readLate[2] = {false, false};  // a read of the kind failed since the last that got through
    // The edits since the text the stored marks count in was read, kept
    // while a read of them is due (by Marker: from when, and how many
    // lines that text had), and the records written meanwhile (line ->
    // contents).
    LineMoves m_moves;
    int m_movesFrom[2] = {0, 0};
    int m_linesRead[2] = {0, 0};
    QHash<int, QStringList> m_writtenUnread[2];
    // The user was told that the marks could not be read at the open.
    bool m_unreadTold = false;

    // The save under way: its text on the way to the file.
    bool m_saving = false;
    std::unique_ptr<SaveStream> m_stream;
    quint64 m_saveNumber = 0;  // which save a turn's piece is for
    quint64 m_editsTaken = 0;  // the editor's edits when the text was taken
    QString m_lastSaveError;
};
