#include "editor/uicommandparser.h"

#include <Qsci/qsciscintilla.h>

#include <QRegularExpression>
#include <QSet>

#include <limits>

#include "editor/textdocument.h"

namespace {

using Sci = QsciScintillaBase;

// The editor is addressed by byte positions throughout: a line's "index" in
// characters and its length in bytes do not mix on lines with non-ASCII text.
struct Caret {
    long line = 0;
    long column = 0;  // bytes from the line's start
};

long lineStart(QsciScintilla* e, long line)
{
    return e->SendScintilla(Sci::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
}

long lineEndWithBreak(QsciScintilla* e, long line)
{
    const long lines = e->SendScintilla(Sci::SCI_GETLINECOUNT);
    if (line + 1 < lines)
        return lineStart(e, line + 1);
    return e->SendScintilla(Sci::SCI_GETLENGTH);
}

QByteArray bytesBetween(QsciScintilla* e, long from, long to)
{
    if (to <= from)
        return QByteArray();
    QByteArray bytes(static_cast<int>(to - from) + 1, '\0');
    e->SendScintilla(Sci::SCI_GETTEXTRANGE, from, to, bytes.data());
    bytes.chop(1);
    return bytes;
}

QString textBetween(QsciScintilla* e, long from, long to)
{
    const QByteArray bytes = bytesBetween(e, from, to);
    return e->isUtf8() ? QString::fromUtf8(bytes) : QString::fromLatin1(bytes);
}

QString lineText(QsciScintilla* e, long line)
{
    return textBetween(e, lineStart(e, line), lineEndWithBreak(e, line));
}

Caret caret(QsciScintilla* e)
{
    const long pos = e->SendScintilla(Sci::SCI_GETCURRENTPOS);
    Caret c;
    c.line = e->SendScintilla(Sci::SCI_LINEFROMPOSITION, static_cast<unsigned long>(pos));
    c.column = pos - lineStart(e, c.line);
    return c;
}

long position(QsciScintilla* e, const Caret& c)
{
    return lineStart(e, c.line) + c.column;
}

void moveCaret(QsciScintilla* e, const Caret& c)
{
    e->SendScintilla(Sci::SCI_GOTOPOS, static_cast<unsigned long>(position(e, c)));
}

// Breaks the line at the caret; the editor's automatic indentation applies.
void newLine(QsciScintilla* e)
{
    e->SendScintilla(Sci::SCI_NEWLINE);
}

int indentation(QsciScintilla* e, long line)
{
    return static_cast<int>(e->SendScintilla(Sci::SCI_GETLINEINDENTATION, static_cast<unsigned long>(line)));
}

QString blanks(int count)
{
    return QString(qMax(0, count), QLatin1Char(' '));
}

// Inserts at the caret as one undo step, also into a read-only editor; the
// caret ends after the text.
void addTextAtCaret(QsciScintilla* e, const QString& text)
{
    if (text.isEmpty())
        return;
    if (auto* document = qobject_cast<TextDocument*>(e)) {
        document->addText(text);
        return;
    }
    const long pos = e->SendScintilla(Sci::SCI_GETCURRENTPOS);
    e->insert(text);
    const QByteArray bytes = e->isUtf8() ? text.toUtf8() : text.toLatin1();
    e->SendScintilla(Sci::SCI_GOTOPOS, static_cast<unsigned long>(pos + bytes.size()));
}

// The fold levels come from the lexer, which styles lazily (while painting);
// the edits above must be reflected before the structure is read.
void ensureFoldLevels(QsciScintilla* e)
{
    e->SendScintilla(Sci::SCI_COLOURISE, 0UL, -1L);
}

long foldParent(QsciScintilla* e, long line)
{
    return e->SendScintilla(Sci::SCI_GETFOLDPARENT, static_cast<unsigned long>(line));
}

long lastChild(QsciScintilla* e, long line)
{
    return e->SendScintilla(Sci::SCI_GETLASTCHILD, static_cast<unsigned long>(line), -1L);
}

} // namespace

uiCommandParser::uiCommandParser() = default;
uiCommandParser::~uiCommandParser() = default;

QString uiCommandParser::AppendComma(QsciScintilla* editor, QString snippet)
{
    if (!editor)
        return snippet;
    Caret at = caret(editor);

    // A line of its own: break before the caret when text stands there.
    const QString before = textBetween(editor, lineStart(editor, at.line), position(editor, at)).trimmed();
    moveCaret(editor, at);
    if (!before.isEmpty()) {
        newLine(editor);
        if (before.endsWith(QLatin1Char('[')))
            addTextAtCaret(editor, blanks(indentation(editor, at.line)));
        editor->ensureCursorVisible();
        at = caret(editor);
    }

    // ... and after it when text follows.
    const QString after = textBetween(editor, position(editor, at), lineEndWithBreak(editor, at.line)).trimmed();
    moveCaret(editor, at);
    bool needsComma = false;
    if (!after.isEmpty()) {
        newLine(editor);
        moveCaret(editor, at);
        if (after.startsWith(QLatin1Char(']')))
            addTextAtCaret(editor, blanks(indentation(editor, at.line)));
        needsComma = after.startsWith(QLatin1Char('{'));
        at = caret(editor);
        editor->ensureCursorVisible();
    }

    ensureFoldLevels(editor);
    const long parent = foldParent(editor, at.line + 1);
    if (parent == -1)
        return snippet;

    // The previous sibling object gets its comma unless one follows it.
    static const QRegularExpression braceThenComma(QStringLiteral("\\}(?=\\s*,)"));
    for (long i = at.line; i > parent; --i) {
        const QByteArray bytes = bytesBetween(editor, lineStart(editor, i), lineEndWithBreak(editor, i));
        const int brace = bytes.indexOf('}');
        if (brace < 0)
            continue;
        const QString between = textBetween(editor, lineStart(editor, i), lineStart(editor, at.line));
        if (!between.contains(braceThenComma)) {
            const long comma = lineStart(editor, i) + brace + 1;
            editor->SendScintilla(Sci::SCI_INSERTTEXT, static_cast<unsigned long>(comma), ",");
        }
        moveCaret(editor, at);
        break;
    }

    // A value after the caret in the same block needs a comma after the snippet.
    const long last = lastChild(editor, parent);
    for (long j = at.line + 1; j < last; ++j) {
        const QString text = lineText(editor, j).trimmed();
        if (text.isEmpty() || text.startsWith(QLatin1Char(']')))
            continue;
        needsComma = true;
        break;
    }
    if (needsComma)
        snippet += QLatin1Char(',');
    return snippet;
}

QString uiCommandParser::HandleInLinearLayout(QsciScintilla* editor, QString snippet)
{
    if (!editor)
        return snippet;
    const Caret at = caret(editor);
    ensureFoldLevels(editor);
    const long block = foldParent(editor, at.line + 1);
    if (block == -1)
        return snippet;
    const long outer = foldParent(editor, block);
    if (outer == -1)
        return snippet;
    const long outerEnd = lastChild(editor, outer);
    const long blockEnd = lastChild(editor, block);

    static const QRegularExpression linear(
        QStringLiteral("\"\\s*type\\s*\"\\s*:\\s*\"\\s*LinearLayout\\s*\""));
    bool isLinear = false;
    for (long i = block - 1; i > outer && !isLinear; --i)
        isLinear = lineText(editor, i).contains(linear);
    for (long i = blockEnd; i < outerEnd && !isLinear; ++i)
        isLinear = lineText(editor, i).contains(linear);
    if (!isLinear)
        return snippet;

    const QString close = QStringLiteral("%s}");
    const int closeAt = snippet.lastIndexOf(close);
    if (closeAt < 0)
        return snippet;
    // The width becomes the last property, so the property before it needs a
    // comma at its end: after its value, whether that is a string, a number,
    // a literal or a closing bracket.
    int end = closeAt - 1;
    while (end >= 0 && snippet.at(end).isSpace())
        --end;
    const QChar lastChar = end >= 0 ? snippet.at(end) : QChar();
    const bool emptyObject = lastChar == QLatin1Char('{') || lastChar == QLatin1Char('[');
    int insertAt = closeAt;
    if (end >= 0 && lastChar != QLatin1Char(',') && !emptyObject) {
        snippet.insert(end + 1, QLatin1Char(','));
        ++insertAt;
    }
    snippet.insert(insertAt, QStringLiteral("\t%s\"width\" : 100\n"));
    return snippet;
}

QString uiCommandParser::ModifyControlId(QsciScintilla* editor, QString snippet, QString name)
{
    if (!editor)
        return snippet;
    QString kind;
    if (name.contains(QLatin1String("RadioGroup")))
        kind = QStringLiteral("RadioGroup");
    else if (name.contains(QLatin1String("Edit")))
        kind = QStringLiteral("Edit");
    else if (name.contains(QLatin1String("CheckBoxGroup")))
        kind = QStringLiteral("CheckBoxGroup");
    else if (name.contains(QLatin1String("ComboBox")))
        kind = QStringLiteral("ComboBox");
    else if (name.contains(QLatin1String("LinearLayout ")))
        kind = QStringLiteral("Group");
    if (!snippet.contains(QLatin1String("%d")))
        return snippet;
    const int id = FindValidId(editor->text(), kind);
    snippet.replace(QLatin1String("%d"), QString::number(id));
    return snippet;
}

QString uiCommandParser::AlignCommand(QsciScintilla* editor, QString snippet)
{
    if (!editor)
        return snippet;
    const QString indent = blanks(indentation(editor, caret(editor).line));
    snippet.replace(QLatin1String("%s"), indent);
    return snippet;
}

int uiCommandParser::FindValidId(QString text, QString kind)
{
    const QRegularExpression id(QStringLiteral("\"\\s*id\\s*\"\\s*:\\s*\"\\s*") + kind
                                + QStringLiteral("(\\d+)\\s*\""));
    // The number given is an int nobody uses.  An id at or past the largest
    // int (typed by hand, or from elsewhere) has no int after it and is not
    // counted; the number given is then below it.  When the one after the
    // largest counted id is taken as well (the largest int itself), the
    // smallest number nobody uses is given instead.
    const qulonglong top = qulonglong(std::numeric_limits<int>::max());
    int largest = 0;
    QSet<int> taken;
    QRegularExpressionMatchIterator it = id.globalMatch(text);
    while (it.hasNext()) {
        bool ok = false;
        const qulonglong n = it.next().captured(1).toULongLong(&ok);
        if (!ok || n > top)
            continue;
        taken.insert(int(n));
        if (n < top)
            largest = qMax(largest, int(n));
    }
    if (!taken.contains(largest + 1))
        return largest + 1;
    int unused = 1;
    while (taken.contains(unused))
        ++unused;
    return unused;
}
