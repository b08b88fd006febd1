#pragma once
// The program-wide message pane: status texts of every subsystem and the log
// lines of the phone's script become lines of a read-only editor widget.
// Any thread may append; the widget itself is only touched in the thread the
// pane lives in (the GUI thread), calls from other threads are posted there in
// the order each thread made them.

#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class QsciScintilla;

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
    // ... by removing this many from its start.
    static constexpr int kTrimLines = 50000;

public slots:
    void inputString(const QString& text);
    void inputStrings(QStringList lines, bool trim = true);

private:
    void appendInGuiThread(const QString& text, bool trim);
    void trimIfFull();

    QPointer<QsciScintilla> m_editor;
    QMutex m_mutex;
};
