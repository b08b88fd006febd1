#include "device/managedebuginfo.h"

#include <Qsci/qsciscintilla.h>

#include <QColor>
#include <QRegExp>
#include <QTextBoundaryFinder>
#include <QThread>
#include <QTime>
#include <QTimer>
#include <QUrl>

#include "common/seams.h"

#include "base/threadcall.h"

ManageDebugInfo::ManageDebugInfo(QsciScintilla* editor, QObject* parent)
    : QObject(parent), m_editor(editor)
{
    if (!m_editor)
        return;
    m_editor->setColor(Qt::white);
    m_editor->setPaper(QColor("#1f2022"));
    m_editor->setMouseTracking(true);
    m_editor->setReadOnly(true);
    m_editor->setUtf8(true);
    // A log pane has nothing to undo; keeping an undo history makes every
    // append cost time in proportion to the text already there.
    m_editor->SendScintilla(QsciScintillaBase::SCI_SETUNDOCOLLECTION, 0UL);
    m_editor->SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
    m_editor->SendScintilla(QsciScintillaBase::SCI_SETMODEVENTMASK, 0UL);
    // Room for a full pane up front, so the buffer is not regrown while
    // batches arrive.
    m_editor->SendScintilla(QsciScintillaBase::SCI_ALLOCATE, 8UL * 1024 * 1024);
}

ManageDebugInfo::~ManageDebugInfo()
{
    delete m_editor.data();
}

QsciScintilla* ManageDebugInfo::getScintilla() const
{
    return m_editor.data();
}

QString ManageDebugInfo::formatLine(const QString& text)
{
    // Every line of the pane starts with its time, an error's too: the
    // order of events is read from the pane.
    const QString time = QStringLiteral("[%1] ").arg(QTime::currentTime().toString(QStringLiteral("hh:mm:ss")));
    if (text.startsWith(QLatin1String("error:")))
        return time + tr("error message:") + text.mid(6);
    return time + text;
}

void ManageDebugInfo::inputString(const QString& text)
{
    // The time belongs to the moment of the call, not of the delivery.
    const QString line = formatLine(text) + QLatin1Char('\n');
    appendInGuiThread(line, true);
    emit lineWritten();
}

bool ManageDebugInfo::openWebPage(const QUrl& url)
{
    if (Seams::openUrl(url))
        return true;
    inputString(QStringLiteral("error:")
                + QObject::tr("the web page %1 could not be opened, no web browser could be started")
                      .arg(url.toString()));
    return false;
}

void ManageDebugInfo::inputStrings(QStringList lines, bool trim)
{
    appendInGuiThread(lines.join(QString()), trim);
}

void ManageDebugInfo::inputRows(QStringList lines, QVector<RowTarget> targets, bool trim)
{
    appendInGuiThread(lines.join(QString()), trim, std::move(targets));
}

namespace {

// Where the row that starts at `from` ends: its text runs to *contentEnd and
// its line end (a line feed, a carriage return, or both) to the result.  The
// editor starts a new row at each of them, so the find results, which end
// in a carriage return, are rows of their own.
int rowEnd(const QString& text, int from, int* contentEnd)
{
    const int size = text.size();
    const QChar* data = text.constData();
    int at = from;
    while (at < size && data[at] != QLatin1Char('\n') && data[at] != QLatin1Char('\r'))
        ++at;
    *contentEnd = at;
    if (at < size && data[at] == QLatin1Char('\r'))
        ++at;
    if (at < size && data[at] == QLatin1Char('\n'))
        ++at;
    return at;
}

} // namespace

QString ManageDebugInfo::boundedLines(const QString& text)
{
    if (text.size() <= kMaxLineChars)
        return text;
    QString bounded;
    int start = 0;
    while (start < text.size()) {
        int end = 0;
        const int next = rowEnd(text, start, &end);
        if (end - start <= kMaxLineChars) {
            bounded += text.midRef(start, next - start);
        } else {
            int cut = start + kMaxLineChars;
            // A surrogate pair stays whole.
            if (text.at(cut - 1).isHighSurrogate())
                --cut;
            bounded += text.midRef(start, cut - start);
            bounded += QLatin1Char(' ') + tr("(%1 more characters left out)").arg(end - cut);
            bounded += text.midRef(end, next - end);
        }
        start = next;
    }
    return bounded;
}

void ManageDebugInfo::appendInGuiThread(const QString& text, bool trim, QVector<RowTarget> targets)
{
    // Cut where the text is made: a worker's text is bounded before it
    // reaches the window's thread.  A cut row stays one row.
    appendBounded(boundedLines(text), trim, std::move(targets));
}

void ManageDebugInfo::appendBounded(const QString& text, bool trim, QVector<RowTarget> targets)
{
    if (QThread::currentThread() != thread()) {
        // Work one thread posts keeps its order.
        ThreadCall::post(this, [this, text, trim, targets]() { appendBounded(text, trim, targets); });
        return;
    }
    if (!m_editor)
        return;
    m_waiting.append(Piece{text, trim, std::move(targets)});
    if (!m_slicePosted)
        appendSlice();
}

void ManageDebugInfo::markRows(const Piece& piece, int row, int count, int line)
{
    // Every row is marked, also one that leads nowhere: a line the editor
    // adds may carry the mark of the line it was split from.
    for (int i = 0; i < count; ++i) {
        long mark = 0;
        if (row + i < piece.targets.size() && piece.targets.at(row + i).leadsSomewhere()) {
            m_targets.append(piece.targets.at(row + i));
            mark = m_targets.size();
        }
        m_editor->SendScintilla(QsciScintillaBase::SCI_SETLINESTATE, (unsigned long)(line + i), mark);
    }
}

RowTarget ManageDebugInfo::rowTarget(int line) const
{
    if (!m_editor || line < 0 || line >= m_editor->lines())
        return RowTarget();
    const long mark = m_editor->SendScintilla(QsciScintillaBase::SCI_GETLINESTATE, (unsigned long)line);
    if (mark < 1 || mark > m_targets.size())
        return RowTarget();
    return m_targets.at(int(mark - 1));
}

void ManageDebugInfo::appendSlice()
{
    m_slicePosted = false;
    if (!m_editor) {
        m_waiting.clear();
        m_waitingOffset = 0;
        m_waitingRow = 0;
        m_trimLeft = 0;
        return;
    }
    int lines = 0;
    int chars = 0;
    bool full = false;
    while (!m_waiting.isEmpty() && !full) {
        const Piece& piece = m_waiting.first();
        if (m_trimLeft > 0 || (piece.trim && m_editor->lines() > kMaxLines)) {
            // The trim goes in slices of its own, before anything more is
            // appended.
            if (lines == 0)
                trimStep();
            break;
        }
        // Whole lines within the slice's bounds (a longer line alone goes
        // whole).
        int end = m_waitingOffset;
        int rows = 0;
        while (end < piece.text.size()) {
            int contentEnd = 0;
            const int next = rowEnd(piece.text, end, &contentEnd);
            if (lines == kSliceLines || (lines > 0 && chars + (next - end) > kSliceChars)) {
                full = true;
                break;
            }
            chars += next - end;
            ++lines;
            ++rows;
            end = next;
        }
        {
            if (end > m_waitingOffset) {
                // The text goes on the editor's last line.
                const int line = m_editor->lines() - 1;
                // Straight to the engine, past the read-only setting.
                const QStringRef appended = piece.text.midRef(m_waitingOffset, end - m_waitingOffset);
                const QByteArray bytes = appended.toUtf8();
                const bool readOnly = m_editor->isReadOnly();
                m_editor->setReadOnly(false);
                const long start = long(m_editor->SendScintilla(QsciScintillaBase::SCI_GETLENGTH));
                m_editor->SendScintilla(QsciScintillaBase::SCI_APPENDTEXT, (unsigned long)bytes.size(),
                                        bytes.constData());
                markBreaks(start, appended);
                m_editor->setReadOnly(readOnly);
                markRows(piece, m_waitingRow, rows, line);
            }
        }
        if (end >= piece.text.size()) {
            m_waiting.removeFirst();
            m_waitingOffset = 0;
            m_waitingRow = 0;
        } else {
            m_waitingOffset = end;
            m_waitingRow += rows;
        }
    }
    m_editor->ensureLineVisible(m_editor->lines() - 1);
    if (!m_waiting.isEmpty()) {
        m_slicePosted = true;
        QTimer::singleShot(0, this, &ManageDebugInfo::appendSlice);
    }
}

namespace {

// Text of a script that breaks lines between its characters rather than at
// spaces (Chinese, Japanese, Korean); below it, nothing needs a break of
// its own.
constexpr ushort kFirstIdeographic = 0x1100;

// The bytes of text[from, to) in UTF-8.
int utf8Size(const QString& text, int from, int to)
{
    int size = 0;
    for (int i = from; i < to; ++i) {
        const ushort c = text.at(i).unicode();
        // Each half of a surrogate pair counts 2 of its 4 bytes.
        size += c < 0x80 ? 1 : c < 0x800 ? 2 : QChar::isSurrogate(c) ? 2 : 3;
    }
    return size;
}

bool needsBreaksOfItsOwn(const QStringRef& text)
{
    for (const QChar c : text) {
        if (c.unicode() >= kFirstIdeographic)
            return true;
    }
    return false;
}

} // namespace

void ManageDebugInfo::markBreaks(long start, const QStringRef& text)
{
    // The editor's word wrap breaks a line only after a space or where the
    // style changes.  A Chinese text has no spaces: the one after the time
    // at the start of its line was its only break, and the time stood alone
    // on its line.  Every other place Unicode lets a line break (between
    // two Chinese characters, never before "，" or "。") gets a change
    // between two styles that look the same.
    if (!needsBreaksOfItsOwn(text))
        return;
    QsciScintilla* editor = m_editor.data();
    sameLook(editor, 0, 1);
    const QString whole = text.toString();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Line, whole);
    QByteArray styles;
    styles.reserve(whole.size() * 3);
    char style = 0;
    int from = 0;
    for (int at = finder.toNextBoundary(); from < whole.size(); at = finder.toNextBoundary()) {
        if (at < 0 || at > whole.size())
            at = whole.size();
        styles.append(QByteArray(utf8Size(whole, from, at), style));
        // A break after a space the editor takes by itself.
        if (at > 0 && whole.at(at - 1) != QLatin1Char(' ') && whole.at(at - 1) != QLatin1Char('\t'))
            style = char(1 - style);
        from = at;
    }
    editor->SendScintilla(QsciScintillaBase::SCI_STARTSTYLING, (unsigned long)start, 0L);
    editor->SendScintilla(QsciScintillaBase::SCI_SETSTYLINGEX, (unsigned long)styles.size(), styles.constData());
}

void ManageDebugInfo::sameLook(QsciScintilla* editor, int from, int to)
{
    using Base = QsciScintillaBase;
    const auto copy = [editor, from, to](unsigned int get, unsigned int set) {
        editor->SendScintilla(set, (unsigned long)to, editor->SendScintilla(get, (unsigned long)from));
    };
    copy(Base::SCI_STYLEGETFORE, Base::SCI_STYLESETFORE);
    copy(Base::SCI_STYLEGETBACK, Base::SCI_STYLESETBACK);
    copy(Base::SCI_STYLEGETSIZEFRACTIONAL, Base::SCI_STYLESETSIZEFRACTIONAL);
    copy(Base::SCI_STYLEGETWEIGHT, Base::SCI_STYLESETWEIGHT);
    copy(Base::SCI_STYLEGETITALIC, Base::SCI_STYLESETITALIC);
    copy(Base::SCI_STYLEGETCHARACTERSET, Base::SCI_STYLESETCHARACTERSET);
    copy(Base::SCI_STYLEGETEOLFILLED, Base::SCI_STYLESETEOLFILLED);
    QByteArray font(int(editor->SendScintilla(Base::SCI_STYLEGETFONT, (unsigned long)from, (void*)nullptr)) + 1, '\0');
    editor->SendScintilla(Base::SCI_STYLEGETFONT, (unsigned long)from, font.data());
    editor->SendScintilla(Base::SCI_STYLESETFONT, (unsigned long)to, font.constData());
}

void ManageDebugInfo::trimStep()
{
    if (m_trimLeft == 0) {
        if (m_editor->lines() <= kMaxLines)
            return;
        if (m_gapAt != 0) {
            gapStep();
            return;  // the trim itself starts in a later turn
        }
        m_gapAt = -1;
        m_trimLeft = kTrimLines;
    }
    const int count = qMin(m_trimLeft, kTrimStepLines);
    m_trimLeft -= count;
    const bool readOnly = m_editor->isReadOnly();
    m_editor->setReadOnly(false);
    const long end = m_editor->positionFromLineIndex(count, 0);
    // The engine keeps the first line's mark where the lines before another
    // one go: that line takes its own mark along.
    const long mark = m_editor->SendScintilla(QsciScintillaBase::SCI_GETLINESTATE, (unsigned long)count);
    m_editor->SendScintilla(QsciScintillaBase::SCI_DELETERANGE, 0L, end);
    m_editor->SendScintilla(QsciScintillaBase::SCI_SETLINESTATE, 0UL, mark);
    // The engine keeps one range of lines still to be wrapped: left open at
    // the start, it would join the next append at the end and every line
    // between would be wrapped again (over a second for a full pane).  The
    // first line is wrapped now, which closes the range.
    m_editor->SendScintilla(QsciScintillaBase::SCI_ENSUREVISIBLE, 0UL);
    m_editor->setReadOnly(readOnly);
}

bool ManageDebugInfo::gapStep()
{
    const long length = long(m_editor->SendScintilla(QsciScintillaBase::SCI_GETLENGTH));
    if (m_gapAt < 0 || m_gapAt > length)
        m_gapAt = length;
    // The start of the line a step before: a character boundary, and a
    // whole line for the engine to wrap again.
    const long line =
        long(m_editor->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, (unsigned long)qMax(0L, m_gapAt - kGapStepBytes)));
    const long position = long(m_editor->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, (unsigned long)line));
    if (position <= 0) {
        m_gapAt = 0;
        return true;
    }
    // A character put in and taken out again leaves the text as it was and
    // the gap at this position.  Without undo history or change events,
    // nothing else notices.
    const bool readOnly = m_editor->isReadOnly();
    m_editor->setReadOnly(false);
    m_editor->SendScintilla(QsciScintillaBase::SCI_INSERTTEXT, (unsigned long)position, " ");
    m_editor->SendScintilla(QsciScintillaBase::SCI_DELETERANGE, (unsigned long)position, 1L);
    // The line counts as changed; wrapped again now, it does not join the
    // next append's lines in one range to wrap (see trimStep).
    m_editor->SendScintilla(QsciScintillaBase::SCI_ENSUREVISIBLE, (unsigned long)line);
    m_editor->setReadOnly(readOnly);
    m_gapAt = position;
    return false;
}

void ManageDebugInfo::clear()
{
    if (!m_editor)
        return;
    // What waits for its slice goes too: it came before the clear.
    m_waiting.clear();
    m_waitingOffset = 0;
    m_waitingRow = 0;
    m_trimLeft = 0;
    m_gapAt = -1;
    m_editor->clear();
    // The line left keeps its mark through the engine's clear.
    m_editor->SendScintilla(QsciScintillaBase::SCI_SETLINESTATE, 0UL, 0L);
    m_targets.clear();
}

bool ManageDebugInfo::isEmpty() const
{
    if (!m_editor)
        return true;
    for (int i = 0; i < m_waiting.size(); ++i) {
        if (!m_waiting.at(i).text.midRef(i == 0 ? m_waitingOffset : 0).trimmed().isEmpty())
            return false;
    }
    return m_editor->text().simplified().isEmpty();
}

LuaErrorReference ManageDebugInfo::parseErrorReference(const QString& lineText)
{
    LuaErrorReference ref;
    QRegExp withProject(QStringLiteral("\\[string\\s+\"(\\S+)->(\\S+\\.lua)\"\\]:(\\d+)"));
    if (withProject.indexIn(lineText) >= 0) {
        ref.valid = true;
        ref.projectFolder = withProject.cap(1);
        ref.file = withProject.cap(2);
        ref.line = withProject.cap(3).toInt();
        return ref;
    }
    QRegExp bare(QStringLiteral("\\[string\\s+\"(\\S+\\.lua)\"\\]:(\\d+)"));
    if (bare.indexIn(lineText) >= 0) {
        ref.valid = true;
        ref.file = bare.cap(1);
        ref.line = bare.cap(2).toInt();
    }
    return ref;
}
