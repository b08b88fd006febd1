#include "editor/textdocument.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QFutureWatcher>
#include <QMouseEvent>
#include <QSet>
#include <QTimer>

#include <Qsci/qsciabstractapis.h>
#include <Qsci/qscicommand.h>
#include <Qsci/qscicommandset.h>
#include <Qsci/qscilexer.h>

#include <algorithm>

#include "common/instruction.h"
#include "editor/linepiece.h"
#include "editor/lualexer.h"
#include "editor/textfile.h"

namespace {

// The window's thread alone makes editors and sets these.
QList<QKeySequence> g_menuKeys;

bool isWordByte(unsigned char c)
{
    return c >= 0x80 || c == '_' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The words of a text as the completion list offers them: runs of letters,
// digits, "_" and bytes of multi-byte characters, at least two long; sorted
// without regard to case.  A text cut out of a longer one (cutStart,
// cutEnd) leaves out the word it may have cut at that end.
QStringList wordsOf(const QByteArray& text, bool cutStart, bool cutEnd)
{
    QSet<QByteArray> unique;
    const char* data = text.constData();
    int size = text.size();
    int from = 0;
    if (cutStart) {
        while (from < size && isWordByte(static_cast<unsigned char>(data[from])))
            ++from;
    }
    if (cutEnd) {
        while (size > from && isWordByte(static_cast<unsigned char>(data[size - 1])))
            --size;
    }
    int start = -1;
    for (int i = from; i <= size; ++i) {
        const bool word = i < size && isWordByte(static_cast<unsigned char>(data[i]));
        if (word && start < 0) {
            start = i;
        } else if (!word && start >= 0) {
            if (i - start > 1 && !(data[start] >= '0' && data[start] <= '9'))
                unique.insert(QByteArray(data + start, i - start));
            start = -1;
        }
    }
    QStringList words;
    words.reserve(unique.size());
    for (const QByteArray& word : qAsConst(unique))
        words.append(QString::fromUtf8(word));
    std::sort(words.begin(), words.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return words;
}

} // namespace

TextDocument::TextDocument(Instruction* tip, QWidget* parent)
    : QsciScintilla(parent), m_tip(tip)
{
    connect(this, SIGNAL(SCN_AUTOCSELECTION(const char*, int, int, int)), this,
            SLOT(onCompletionSelected(const char*, int, int, int)));
    connect(this, SIGNAL(SCN_CHARADDED(int)), this, SLOT(onCharAdded(int)));
    connect(this, SIGNAL(textChanged()), this, SLOT(countEdit()));
    connect(this, SIGNAL(linesChanged()), this, SLOT(updateCompletionMode()));
    leaveMenuKeys();
}

void TextDocument::setMenuKeys(const QList<QKeySequence>& keys)
{
    g_menuKeys = keys;
}

QList<QKeySequence> TextDocument::menuKeys()
{
    return g_menuKeys;
}

void TextDocument::leaveMenuKeys()
{
    // An engine command keeps its other key: Ctrl+Y still redoes, and the
    // window follows the text through its own change signals.
    QSet<int> taken;
    for (const QKeySequence& sequence : qAsConst(g_menuKeys)) {
        if (sequence.count() == 1)
            taken.insert(sequence[0]);
    }
    if (taken.isEmpty())
        return;
    for (QsciCommand* command : standardCommands()->commands()) {
        if (command->key() != 0 && taken.contains(command->key()))
            command->setKey(0);
        if (command->alternateKey() != 0 && taken.contains(command->alternateKey()))
            command->setAlternateKey(0);
    }
}

// ---------------------------------------------------------------------------
// Completion in long documents

void TextDocument::setAutoCompletionSource(AutoCompletionSource source)
{
    m_source = source;
    m_fromIndex = false;
    updateCompletionMode();
}

void TextDocument::updateCompletionMode()
{
    const bool documentWords = m_source == AcsAll || m_source == AcsDocument;
    const bool fromIndex = documentWords
        && (lines() > kIndexFromLines || SendScintilla(SCI_GETLENGTH) > kIndexFromBytes);
    if (fromIndex == m_fromIndex && (fromIndex || QsciScintilla::autoCompletionSource() == m_source))
        return;
    m_fromIndex = fromIndex;
    // In index mode the engine starts no list of its own.
    QsciScintilla::setAutoCompletionSource(fromIndex ? AcsNone : m_source);
    if (fromIndex) {
        if (!m_indexTimer) {
            m_indexTimer = new QTimer(this);
            m_indexTimer->setSingleShot(true);
            connect(m_indexTimer, SIGNAL(timeout()), this, SLOT(rebuildWordIndex()));
        }
        m_indexStale = true;
        m_indexTimer->start(0);
    } else {
        releaseWords();
    }
}

void TextDocument::releaseWords()
{
    if (m_words.isEmpty())
        return;
    // An index of many words takes a while to free: the pool does it.
    QStringList words;
    words.swap(m_words);
    PoolTask<void>::start([words = std::move(words)]() mutable { words.clear(); });
}

void TextDocument::countEdit()
{
    ++m_edits;
    // A change of length alone (a minified script has few lines) can cross
    // the bound too; the index is then built at once, as when the line count
    // crosses it, not put off while typing goes on.
    const bool indexed = m_fromIndex;
    updateCompletionMode();
    if (m_fromIndex && indexed) {
        m_indexStale = true;
        m_indexTimer->start(1000);  // a moment after the last change
    }
}

void TextDocument::rebuildWordIndex()
{
    if (!m_fromIndex || !m_indexStale)
        return;
    if (m_indexWatcher && m_indexWatcher->isRunning()) {
        m_indexTimer->start(200);
        return;
    }
    m_indexStale = false;
    // The task gets its own copy of the text, of a longer one the part
    // around the caret.
    const long length = SendScintilla(SCI_GETLENGTH);
    long from = 0;
    long to = length;
    if (length > kIndexMostBytes) {
        const long caret = SendScintilla(SCI_GETCURRENTPOS);
        from = qBound(0L, caret - kIndexMostBytes / 2, length - kIndexMostBytes);
        to = from + kIndexMostBytes;
    }
    const QByteArray snapshot = bytesBetween(from, to);
    const bool cutStart = from > 0;
    const bool cutEnd = to < length;
    if (!m_indexWatcher) {
        m_indexWatcher = new QFutureWatcher<void>(this);
        connect(m_indexWatcher, SIGNAL(finished()), this, SLOT(takeWordIndex()));
    }
    m_indexTask = PoolTask<QStringList>::start(
        [snapshot, cutStart, cutEnd]() { return wordsOf(snapshot, cutStart, cutEnd); });
    m_indexWatcher->setFuture(m_indexTask.future());
}

void TextDocument::takeWordIndex()
{
    if (!m_fromIndex)
        return;
    releaseWords();
    m_words = m_indexTask.result();
}

void TextDocument::onCharAdded(int ch)
{
    if (!m_fromIndex || autoCompletionThreshold() < 1 || SendScintilla(SCI_AUTOCACTIVE))
        return;
    const bool wordChar = ch >= 0x80 || ch == '_' || QChar(ch).isLetterOrNumber();
    if (!wordChar)
        return;
    const long position = SendScintilla(SCI_GETCURRENTPOS);
    const long start = SendScintilla(SCI_WORDSTARTPOSITION, position, 1L);
    if (position - start <= 0)
        return;
    QByteArray bytes(int(position - start), '\0');
    SendScintilla(SCI_SETTARGETRANGE, start, position);
    SendScintilla(SCI_GETTARGETTEXT, 0UL, bytes.data());
    const QString prefix = QString::fromUtf8(bytes);
    if (prefix.size() < autoCompletionThreshold())
        return;

    const Qt::CaseSensitivity cs = autoCompletionCaseSensitivity() ? Qt::CaseSensitive : Qt::CaseInsensitive;
    QStringList entries;
    if (m_source == AcsAll && lexer() && lexer()->apis())
        lexer()->apis()->updateAutoCompletionList(QStringList{prefix}, entries);
    auto it = std::lower_bound(m_words.cbegin(), m_words.cend(), prefix, [](const QString& word, const QString& p) {
        return word.compare(p, Qt::CaseInsensitive) < 0;
    });
    for (; it != m_words.cend() && entries.size() < 1000 && it->startsWith(prefix, Qt::CaseInsensitive); ++it) {
        if (*it != prefix && it->startsWith(prefix, cs))
            entries.append(*it);
    }
    entries.removeDuplicates();
    if (entries.isEmpty())
        return;
    const char separator = char(SendScintilla(SCI_AUTOCGETSEPARATOR));
    SendScintilla(SCI_AUTOCSETIGNORECASE, cs == Qt::CaseInsensitive);
    SendScintilla(SCI_AUTOCSETORDER, SC_ORDER_PERFORMSORT);
    const QByteArray list = textAsBytes(entries.join(QLatin1Char(separator)));
    SendScintilla(SCI_AUTOCSHOW, bytes.size(), list.constData());
}

// ---------------------------------------------------------------------------
// Finding

bool TextDocument::findFirst(const QString& expr, bool re, bool cs, bool wo, bool wrap, bool forward, int line,
                             int index, bool show, bool posix, bool cxx11)
{
    m_findAllActive = false;
    m_flags = (re ? SCFIND_REGEXP : 0) | (cs ? SCFIND_MATCHCASE : 0) | (wo ? SCFIND_WHOLEWORD : 0)
        | (posix ? SCFIND_POSIX : 0) | (cxx11 ? SCFIND_CXX11REGEX : 0);
    m_baseRegex = re;
    m_baseFind = QsciScintilla::findFirst(expr, re, cs, wo, wrap, forward, line, index, show, posix, cxx11);
    return m_baseFind;
}

bool TextDocument::findFirstInSelection(const QString& expr, bool re, bool cs, bool wo, bool forward, bool show,
                                        bool posix, bool cxx11)
{
    m_findAllActive = false;
    m_flags = (re ? SCFIND_REGEXP : 0) | (cs ? SCFIND_MATCHCASE : 0) | (wo ? SCFIND_WHOLEWORD : 0)
        | (posix ? SCFIND_POSIX : 0) | (cxx11 ? SCFIND_CXX11REGEX : 0);
    m_baseRegex = re;
    m_baseFind = QsciScintilla::findFirstInSelection(expr, re, cs, wo, forward, show, posix, cxx11);
    return m_baseFind;
}

bool TextDocument::findNext()
{
    m_baseFind = QsciScintilla::findNext();
    return m_baseFind;
}

bool TextDocument::findAllFirst(int& line, QString& lineText, const QString& expr, bool re, bool cs, bool wo,
                                bool posix)
{
    m_findAllActive = false;
    m_baseFind = false;
    if (expr.isEmpty())
        return false;
    m_flags = (re ? SCFIND_REGEXP : 0) | (cs ? SCFIND_MATCHCASE : 0) | (wo ? SCFIND_WHOLEWORD : 0)
        | (posix ? SCFIND_POSIX : 0);
    m_findAllExpr = textAsBytes(expr);
    m_findAllStart = 0;
    m_findAllEnd = SendScintilla(SCI_GETLENGTH);
    m_findAllEndFirst = m_findAllEnd;
    m_findAllActive = true;
    return findAllStep(line, lineText);
}

bool TextDocument::findAllNext(int& line, QString& lineText)
{
    if (!m_findAllActive)
        return false;
    return findAllStep(line, lineText);
}

bool TextDocument::findAllStep(int& line, QString& lineText)
{
    SendScintilla(SCI_SETSEARCHFLAGS, m_flags);
    SendScintilla(SCI_SETTARGETRANGE, m_findAllStart, m_findAllEnd);
    const long found = SendScintilla(SCI_SEARCHINTARGET, m_findAllExpr.size(), m_findAllExpr.constData());
    if (found < 0) {
        m_findAllActive = false;
        return false;
    }
    long end = SendScintilla(SCI_GETTARGETEND);
    // An empty match (a pattern like "x*") must not find the same place again.
    if (end == found)
        end = SendScintilla(SCI_POSITIONAFTER, end);
    line = int(SendScintilla(SCI_LINEFROMPOSITION, found));
    lineText = linePieceAround(found, SendScintilla(SCI_GETTARGETEND));
    m_findAllStart = end;
    return true;
}

void TextDocument::SetFindStateFlags(int flags)
{
    m_flags = flags;
}

void TextDocument::replace(const QString& text)
{
    const bool regex = (m_flags & SCFIND_REGEXP) != 0;
    if (m_baseFind && m_baseRegex == regex) {
        // QScintilla's find is in progress: its replace keeps its positions.
        const quint64 before = m_edits;
        QsciScintilla::replace(text);
        if (m_edits != before)
            return;
        m_baseFind = false;  // its find had ended (cancelFind)
    }
    const long start = SendScintilla(SCI_GETSELECTIONSTART);
    const long oldLength = SendScintilla(SCI_GETSELECTIONEND) - start;
    SendScintilla(SCI_TARGETFROMSELECTION);
    const ScintillaBytes bytes = textAsBytes(text);
    const long length = SendScintilla(regex ? SCI_REPLACETARGETRE : SCI_REPLACETARGET, bytes.size(),
                                      ScintillaBytesConstData(bytes));
    SendScintilla(SCI_SETSEL, start, start + length);
    if (m_findAllActive) {
        m_findAllEnd += length - oldLength;
        m_findAllEndFirst += length - oldLength;
        m_findAllStart = start + length;
    }
}

int TextDocument::getCurrentLine() const
{
    return int(SendScintilla(SCI_LINEFROMPOSITION, SendScintilla(SCI_GETCURRENTPOS)));
}

QByteArray TextDocument::bytesBetween(long from, long to) const
{
    if (to <= from)
        return QByteArray();
    // Left unfilled: the engine writes every byte and the closing zero.
    QByteArray bytes(int(to - from) + 1, Qt::Uninitialized);
    SendScintilla(SCI_GETTEXTRANGE, from, to, bytes.data());
    bytes.chop(1);
    return bytes;
}

QByteArray TextDocument::bytes() const
{
    // Not the engine's whole-text message: it copies byte by byte, five
    // times as long as a range (more than a second for 300 MB).
    return bytesBetween(0, SendScintilla(SCI_GETLENGTH));
}

QString TextDocument::decoded(const QByteArray& bytes) const
{
    return isUtf8() ? QString::fromUtf8(bytes) : QString::fromLatin1(bytes);
}

QString TextDocument::lineHead(int line, int chars) const
{
    if (line < 0 || line >= lines() || chars <= 0)
        return QString();
    const long start = SendScintilla(SCI_POSITIONFROMLINE, line);
    const long next = line + 1 < lines() ? SendScintilla(SCI_POSITIONFROMLINE, line + 1) : SendScintilla(SCI_GETLENGTH);
    // No character takes more than four bytes.
    const long to = std::min(next, start + 4L * chars);
    QByteArray bytes = bytesBetween(start, to);
    if (isUtf8())
        bytes = withoutCutSequences(bytes, false, to < next);
    return decoded(bytes).left(chars);
}

bool TextDocument::isBlankLine(int line) const
{
    if (line < 0 || line >= lines())
        return true;
    const long end = SendScintilla(SCI_GETLINEENDPOSITION, line);
    // Blanks and tabs are skipped without looking at the text; the rest is
    // looked at a little at a time, and the first character that is no white
    // space ends the look.
    long at = SendScintilla(SCI_GETLINEINDENTPOSITION, line);
    while (at < end) {
        const long to = std::min(end, at + 256);
        QByteArray bytes = bytesBetween(at, to);
        if (isUtf8())
            bytes = withoutCutSequences(bytes, false, to < end);
        for (const QChar c : decoded(bytes)) {
            if (!c.isSpace())
                return false;
        }
        at += bytes.size();
    }
    return true;
}

QString TextDocument::linePieceAround(long focus, long focusEnd) const
{
    const int line = int(SendScintilla(SCI_LINEFROMPOSITION, focus));
    const long start = SendScintilla(SCI_POSITIONFROMLINE, line);
    const long end = SendScintilla(SCI_GETLINEENDPOSITION, line);
    const long next = line + 1 < lines() ? SendScintilla(SCI_POSITIONFROMLINE, line + 1) : SendScintilla(SCI_GETLENGTH);
    const ByteRange range = linePieceBytes(start, end, focus, focusEnd);
    LineSpan span;
    span.startsEarlier = range.from > start;
    span.goesOn = range.to < end;
    QByteArray bytes = bytesBetween(range.from, range.to);
    long from = range.from;
    if (isUtf8()) {
        const QByteArray whole = withoutCutSequences(bytes, span.startsEarlier, false);
        from += bytes.size() - whole.size();
        bytes = withoutCutSequences(whole, false, span.goesOn);
    }
    const QString text = decoded(bytes);
    span.end = text.size();
    const int focusAt = decoded(bytes.left(int(std::max(0L, focus - from)))).size();
    bool whole = false;
    QString piece = linePiece(text, span, focusAt, &whole);
    if (whole)
        piece += decoded(bytesBetween(end, next));
    return piece;
}

// ---------------------------------------------------------------------------
// Text

void TextDocument::addText(const QString& text)
{
    const bool readOnly = isReadOnly();
    if (readOnly)
        setReadOnly(false);
    const ScintillaBytes bytes = textAsBytes(text);
    SendScintilla(SCI_BEGINUNDOACTION);
    SendScintilla(SCI_ADDTEXT, bytes.size(), ScintillaBytesConstData(bytes));
    SendScintilla(SCI_ENDUNDOACTION);
    if (readOnly)
        setReadOnly(true);
}

QString TextDocument::keywordDetails(const QString& entry) const
{
    const auto* lua = qobject_cast<const LuaLexer*>(lexer());
    if (!lua)
        return entry;
    const std::string answer = lua->GetKeywordDetails(entry.toUtf8().toStdString());
    return QString::fromUtf8(answer.data(), int(answer.size())).trimmed();
}

void TextDocument::onCompletionSelected(const char* selection, int position, int ch, int method)
{
    Q_UNUSED(ch);
    Q_UNUSED(method);
    const QString entry = bytesAsText(selection);
    const QString expansion = keywordDetails(entry);
    if (expansion == entry)
        return;  // the engine inserts the entry itself
    // Take the insertion over: the engine inserts nothing once the list is
    // cancelled inside its own notification.
    SendScintilla(SCI_AUTOCCANCEL);
    insertExpansion(position, expansion);
}

void TextDocument::insertExpansion(long wordStart, const QString& expansion)
{
    long wordEnd = SendScintilla(SCI_GETCURRENTPOS);
    if (SendScintilla(SCI_AUTOCGETDROPRESTOFWORD))
        wordEnd = SendScintilla(SCI_WORDENDPOSITION, wordEnd, 1L);
    if (wordEnd < wordStart)
        return;

    // The snippet's line ends follow the document's.
    QString text = expansion;
    lineFeedsOnly(text);
    const long eolMode = SendScintilla(SCI_GETEOLMODE);
    if (eolMode == SC_EOL_CRLF)
        text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    else if (eolMode == SC_EOL_CR)
        text.replace(QLatin1Char('\n'), QLatin1Char('\r'));

    const ScintillaBytes bytes = textAsBytes(text);
    SendScintilla(SCI_BEGINUNDOACTION);
    SendScintilla(SCI_SETTARGETRANGE, wordStart, wordEnd);
    const long inserted = SendScintilla(SCI_REPLACETARGET, bytes.size(), ScintillaBytesConstData(bytes));
    SendScintilla(SCI_SETEMPTYSELECTION, wordStart + inserted);

    // Every further line of the snippet gets the indentation of the line the
    // word was typed on, as blanks; the caret goes to the second line's.
    const long first = SendScintilla(SCI_LINEFROMPOSITION, wordStart);
    const long last = SendScintilla(SCI_LINEFROMPOSITION, SendScintilla(SCI_GETCURRENTPOS));
    const long indent = SendScintilla(SCI_GETLINEINDENTATION, first);
    const QByteArray blanks(int(qMax(0L, indent)), ' ');
    for (long line = first + 1; line <= last; ++line) {
        const long lineStart = SendScintilla(SCI_POSITIONFROMLINE, line);
        // Inserting leaves an empty selection at the caret.
        SendScintilla(SCI_INSERTTEXT, lineStart, blanks.constData());
        if (line == first + 1)
            SendScintilla(SCI_SETCURRENTPOS, lineStart + blanks.size());  // keeps the anchor
    }
    SendScintilla(SCI_ENDUNDOACTION);
}

// ---------------------------------------------------------------------------
// Keys and mouse

bool TextDocument::focusNextPrevChild(bool next)
{
    if (isReadOnly())
        return QWidget::focusNextPrevChild(next);
    return QsciScintilla::focusNextPrevChild(next);
}

void TextDocument::keyPressEvent(QKeyEvent* e)
{
    if (isReadOnly() && (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
        && (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        e->accept();
        emit activated();
        return;
    }
    // The engine places its completion list and call tips on the screen
    // under the caret and fails outright when there is none (a window moved
    // partly off the desktop): then this key opens neither.
    const long position = SendScintilla(SCI_GETCURRENTPOS);
    const QPoint caret(int(SendScintilla(SCI_POINTXFROMPOSITION, 0UL, position)),
                       int(SendScintilla(SCI_POINTYFROMPOSITION, 0UL, position)));
    const QPoint global = viewport()->mapToGlobal(caret);
    const int ahead = int(SendScintilla(SCI_TEXTHEIGHT, 0UL)) * 4;
    if (QGuiApplication::screenAt(global) && QGuiApplication::screenAt(global + QPoint(ahead, ahead))) {
        QsciScintilla::keyPressEvent(e);
        return;
    }
    const int threshold = autoCompletionThreshold();
    const CallTipsStyle tips = callTipsStyle();
    setAutoCompletionThreshold(-1);
    setCallTipsStyle(CallTipsNone);
    QsciScintilla::keyPressEvent(e);
    setAutoCompletionThreshold(threshold);
    setCallTipsStyle(tips);
}

void TextDocument::releaseMouse()
{
    const long position = SendScintilla(SCI_GETCURRENTPOS);
    // The press's own release went to the modal box: end it here, far from
    // any text, then put the caret back where it was.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(1, 1), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport(), &release);
    QWidget::releaseMouse();
    SendScintilla(SCI_SETEMPTYSELECTION, position);
}

void TextDocument::mousePressEvent(QMouseEvent* e)
{
    QsciScintilla::mousePressEvent(e);
    emit mousepressed();
}

void TextDocument::mouseDoubleClickEvent(QMouseEvent* e)
{
    QsciScintilla::mouseDoubleClickEvent(e);
    emit mouseDoubleClick();
    if (e->button() == Qt::LeftButton)
        emit activated();
}

void TextDocument::mouseMoveEvent(QMouseEvent* e)
{
    QsciScintilla::mouseMoveEvent(e);
    if (m_tip && m_tip->isVisible() && isActiveWindow())
        m_tip->setVisible(false);
}
