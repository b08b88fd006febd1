#pragma once
// The program-wide message pane: status texts of every subsystem and the log
// lines of the phone's script become lines of a read-only editor widget.
// Any thread may append; the widget itself is only touched in the thread the
// pane lives in (the GUI thread), calls from other threads are posted there in
// the order each thread made them.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVector>

#include "editor/rowtarget.h"

class QsciScintilla;
class QStringRef;
class QUrl;

// Where a Lua error line of the output pane points to: the chunk name the
// package builder gives ("<project folder>-><path below qmr/src>") or a bare
// "<file>.lua" that belongs to the current project.
struct LuaErrorReference {
    bool valid = false;
    QString projectFolder;  // empty for the bare form
    QString file;           // path below the project's qmr/src folder
    int line = 0;           // as the message counts, from 1
};

class ManageDebugInfo : public QObject
{
    Q_OBJECT
public:
    // Takes ownership of the editor: destroying the pane destroys it.
    ManageDebugInfo(QsciScintilla* editor, QObject* parent);
    ~ManageDebugInfo() override;

    void clear();
    QsciScintilla* getScintilla() const;
    bool isEmpty() const;

    // The line inputString() shows for a text (without the line end).
    static QString formatLine(const QString& text);
    static LuaErrorReference parseErrorReference(const QString& lineText);

    // The editor is trimmed once it holds more than this many lines ...
    static constexpr int kMaxLines = 100000;
    // ... by removing this many from its start (before anything more is
    // appended; in steps of kTrimStepLines, one per turn of the event loop).
    static constexpr int kTrimLines = 50000;
    static constexpr int kTrimStepLines = 10000;
    // With word wrap on, the editor measures every line it receives (tens
    // of microseconds a line).  A larger append goes in slices of at most
    // this many lines and characters, one per turn of the event loop, so
    // the window keeps drawing and answering while a flood of log lines
    // arrives.  Later appends wait behind the slices: the order stays.
    static constexpr int kSliceLines = 100;
    static constexpr int kSliceChars = 8 * 1024;
    // The engine keeps the text and its styles in buffers with one gap,
    // which sits behind the text while lines are appended; deleting at the
    // start first moves the gap across all of it (megabytes for a full pane,
    // many times slower where the memory has gone untouched for a while, as
    // on virtual machines).  Before a trim the gap is walked to the start in
    // steps of at most this many bytes, one per turn of the event loop.
    static constexpr long kGapStepBytes = 128 * 1024;

    // A line longer than this many characters is shown cut, with how much
    // was left out: the editor lays out a line of megabytes for seconds (a
    // Lua error quotes the token it stopped at, which in a minified file
    // can be the rest of a huge line).  A line is what the editor shows as
    // one: it ends at a line feed, a carriage return or both, so a batch of
    // rows is never cut as one piece.
    static constexpr int kMaxLineChars = 16 * 1024;
    // The text with every line longer than kMaxLineChars cut; line ends
    // stay as they were.
    static QString boundedLines(const QString& text);

    // Whether text is still waiting for its slice.
    bool hasWaitingText() const { return !m_waiting.isEmpty(); }

    // Where the row the editor shows at line leads (rows given with
    // inputRows); one that leads nowhere when it was given without a place.
    // The editor keeps the row's mark with its line, wherever the line
    // moves; the places are kept until the next clear().
    RowTarget rowTarget(int line) const;

    // Opens a web page in the desktop's browser (Seams::openUrl); when none
    // can be started, the pane says which page failed instead of the click
    // doing nothing at all.  False then.
    bool openWebPage(const QUrl& url);

public slots:
    // One line of its own: a status, a check's or a format's result, a
    // step of a run, a preview or a debug session.  Emits lineWritten.
    void inputString(const QString& text);
    // Lines as they come (the phone script's log).
    void inputStrings(QStringList lines, bool trim = true);
    // Lines that lead somewhere (the find results): the i-th row of the text
    // leads to targets.at(i), a row beyond the list nowhere.
    void inputRows(QStringList lines, QVector<RowTarget> targets, bool trim = true);

signals:
    // inputString was called (in the caller's thread): whoever shows the
    // pane brings it to the front, so the line is seen.
    void lineWritten();

private:
    struct Piece
    {
        QString text;
        bool trim = true;
        QVector<RowTarget> targets;  // of its rows, in order
    };

    void appendInGuiThread(const QString& text, bool trim, QVector<RowTarget> targets = {});
    void appendBounded(const QString& text, bool trim, QVector<RowTarget> targets);
    // Marks the rows of the piece from row on, now shown from the editor's
    // line on, with where they lead.
    void markRows(const Piece& piece, int row, int count, int line);
    // Appends the next slice of the waiting text; posts itself again while
    // text is left.
    void appendSlice();
    // Removes the next step of the trim, starting one when the editor is
    // over kMaxLines.
    void trimStep();
    // Moves the gap one step towards the start; true once it is there.
    bool gapStep();
    // Lets the word wrap break the text just appended at `start` (bytes)
    // wherever Unicode lets a line break, also where no space stands.
    void markBreaks(long start, const QStringRef& text);
    // Style `to` is drawn as style `from` is.
    static void sameLook(QsciScintilla* editor, int from, int to);

    QPointer<QsciScintilla> m_editor;
    // GUI thread only: text not yet appended, and how much of the first
    // piece has been.
    QList<Piece> m_waiting;
    int m_waitingOffset = 0;
    int m_waitingRow = 0;  // rows of the first piece already appended
    // The places rows lead to; a row's line in the editor carries the
    // index plus one (0: nowhere).
    QVector<RowTarget> m_targets;
    int m_trimLeft = 0;  // lines the trim under way still removes
    long m_gapAt = -1;   // where the walk before a trim has left the gap
    bool m_slicePosted = false;
};
