#pragma once
// The editor widget of every document and of the output and search-result
// panes: QScintilla's editor with this program's additions.
//
// - Abbreviation expansion: accepting an entry of the completion list that
//   the Lua lexer's abbreviation table knows inserts the snippet, indented
//   like the line it was typed on, as one undo step.
// - Find-all: every match of an expression with its line, without moving the
//   selection (find in project walks a hidden editor with it).
// - addText: text at the caret as one undo step, also when read-only.
// - replace: replaces the selection whether or not a find is in progress.
// - The keys the window's menus own are not the engine's: an editor made
//   after setMenuKeys leaves them to the menus (setMenuKeys).
//
// QScintilla's own findFirst/findNext/replace keep working: a replace while
// one of its finds is in progress is its own, with the flags of that find.

#include <Qsci/qsciscintilla.h>

#include <QKeySequence>
#include <QList>
#include <QStringList>

#include "base/pooltask.h"

class Instruction;
class QTimer;
template <typename T> class QFutureWatcher;

class TextDocument : public QsciScintilla
{
    Q_OBJECT
public:
    TextDocument(Instruction* tip, QWidget* parent);

    // The keys the window's menus own.  The engine binds some of them to
    // commands of its own (Ctrl+/ moves by word parts, Ctrl+Z and
    // Ctrl+Shift+Z undo and redo past the window) and, having the focus,
    // would take them before any menu: every editor made after this call
    // has them taken out of its key map, so they reach their menu actions.
    static void setMenuKeys(const QList<QKeySequence>& keys);
    static QList<QKeySequence> menuKeys();

    bool findFirst(const QString& expr, bool re, bool cs, bool wo, bool wrap, bool forward = true, int line = -1,
                   int index = -1, bool show = true, bool posix = false, bool cxx11 = false) override;
    bool findFirstInSelection(const QString& expr, bool re, bool cs, bool wo, bool forward = true, bool show = true,
                              bool posix = false, bool cxx11 = false) override;
    bool findNext() override;

    // The first match of expr from the start of the text: its line (from 0)
    // and that line's whole text with its line end, or for a long line a
    // bounded piece of it around the match (linePiece).  False, and the
    // find-all state idle, when there is none or expr is empty.
    virtual bool findAllFirst(int& line, QString& lineText, const QString& expr, bool re, bool cs, bool wo,
                              bool posix = false);
    // The next match after the previous one; several on one line give one
    // answer each.  False after the last.
    virtual bool findAllNext(int& line, QString& lineText);

    // Replaces the selection by text (a regular-expression replacement when
    // the find-state flags say so) and selects what was inserted.
    void replace(const QString& text) override;
    // The search flags (SCFIND_*) used by replace and find-all; 0 makes the
    // next replace plain.
    void SetFindStateFlags(int flags);
    int findStateFlags() const { return m_flags; }

    // The caret's line.
    int getCurrentLine() const;

    // Reading single lines without converting them whole (a minified script
    // has lines of megabytes): the first `chars` characters of a line with
    // its line end counted in; whether a line holds only white space; a
    // bounded piece of a line around the bytes [focus, focusEnd), or the
    // whole line with its line end when it is short.
    QString lineHead(int line, int chars) const;
    bool isBlankLine(int line) const;
    QString linePieceAround(long focus, long focusEnd) const;

    // The whole text as the engine holds it (UTF-8, or Latin-1 when not in
    // UTF-8 mode): one copy of its bytes, nothing converted.
    QByteArray bytes() const;
    // The bytes [from, to) of the text, copied around the engine's gap: the
    // gap stays where typing left it (asking for a pointer to the text would
    // move it across the document, and the next key back).  What a worker
    // reads of a document is copied here.
    QByteArray bytesBetween(long from, long to) const;
    // How many changes the text has had: a copy taken at one count is the
    // text for as long as the count stays.
    quint64 edits() const { return m_edits; }

    // Ends a mouse press whose release went to a modal box opened meanwhile,
    // so that the editor does not go on selecting; the caret stays put.
    void releaseMouse();

    // What accepting a completion entry inserts: the Lua lexer's expansion of
    // an abbreviation, else the entry; white space at both ends trimmed.
    QString keywordDetails(const QString& entry) const;

    // Completion from the document's words: up to kIndexFromLines lines and
    // kIndexFromBytes bytes the engine searches the text on each key; in
    // longer documents (a minified script is one long line) it would stall
    // typing, so the words come from an index built off the GUI thread a
    // moment after the text last changed.  The index holds the words of at
    // most kIndexMostBytes of the text, around the caret: what the window's
    // thread copies for it stays small whatever the document's size.
    void setAutoCompletionSource(AutoCompletionSource source) override;
    AutoCompletionSource autoCompletionSource() const { return m_source; }
    bool completesFromIndex() const { return m_fromIndex; }
    int indexedWords() const { return m_words.size(); }
    static constexpr int kIndexFromLines = 10000;
    static constexpr long kIndexFromBytes = 512 * 1024;
    static constexpr long kIndexMostBytes = 8 * 1024 * 1024;

public slots:
    void addText(const QString& text);

signals:
    void mousepressed();
    void mouseDoubleClick();
    // The platform's activation of the caret's row: a double click, or
    // Return or Enter while the editor is read-only (the output and result
    // panes, whose rows open what they name).
    void activated();

protected:
    // Tab is text in a document; a read-only editor (a pane) lets it move
    // the keyboard on, as every other view does.
    bool focusNextPrevChild(bool next) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;

private slots:
    void onCompletionSelected(const char* selection, int position, int ch, int method);
    void onCharAdded(int ch);
    void countEdit();
    void updateCompletionMode();
    void rebuildWordIndex();
    void takeWordIndex();

private:
    void leaveMenuKeys();
    bool findAllStep(int& line, QString& lineText);
    QString decoded(const QByteArray& bytes) const;
    void insertExpansion(long wordStart, const QString& expansion);
    // Empties the word index; the words are freed off the window's thread.
    void releaseWords();

    Instruction* m_tip = nullptr;

    // Find state of this layer: flags, and the find-all walk.
    int m_flags = 0;
    bool m_findAllActive = false;
    QByteArray m_findAllExpr;
    long m_findAllStart = 0;
    long m_findAllEnd = 0;
    long m_findAllEndFirst = 0;

    // Whether QScintilla's own find is in progress, and its kind.
    bool m_baseFind = false;
    bool m_baseRegex = false;
    quint64 m_edits = 0;

    // Completion source asked for, and the word index of long documents
    // (sorted without regard to case).
    AutoCompletionSource m_source = AcsNone;
    bool m_fromIndex = false;
    QStringList m_words;
    QTimer* m_indexTimer = nullptr;
    PoolTask<QStringList> m_indexTask;
    QFutureWatcher<void>* m_indexWatcher = nullptr;
    bool m_indexStale = false;
};
