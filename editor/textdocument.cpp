#include "editor/textdocument.h"

#include <QApplication>
#include <QMouseEvent>

#include "commands/instruction.h"
#include "editor/lualexer.h"

TextDocument::TextDocument(Instruction* tip, QWidget* parent)
    : QsciScintilla(parent), m_tip(tip)
{
    connect(this, SIGNAL(SCN_AUTOCSELECTION(const char*, int, int, int)), this,
            SLOT(onCompletionSelected(const char*, int, int, int)));
    connect(this, SIGNAL(textChanged()), this, SLOT(countEdit()));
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
    lineText = text(line);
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
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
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
// Mouse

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
}

void TextDocument::mouseMoveEvent(QMouseEvent* e)
{
    QsciScintilla::mouseMoveEvent(e);
    if (m_tip && m_tip->isVisible() && isActiveWindow())
        m_tip->setVisible(false);
}
