#include "editor/managedocument.h"

#include <Qsci/qscilexer.h>

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QTextCodec>
#include <QTimer>

#include <algorithm>
#include <utility>

#include "editor/lualexer.h"
#include "editor/sqlitetool.h"
#include "common/seams.h"
#include "editor/textfile.h"
#include "base/pooltask.h"
#include "base/regularfile.h"
#include "editor/savefile.h"
#include "editor/savestream.h"

int ManageDocument::sTabWidth = 4;
bool ManageDocument::sIsWrapWord = false;

namespace {

const char kPaper[] = "#1f2022";
const char kCallTipGround[] = "#2b2c2f";
const char kCallTipText[] = "#dddee0";
// The indicator that turns the stop line's text white.
const int kDebugLineText = 2;
// How long a marker loader waits for bookmark changes posted before it.
const int kStoreWaitMs = 3000;
// How often a document whose stored markers could not be read looks whether
// the store has read its file since.
const int kMarksAgainMs = 500;

// The symbol margin holds the breakpoint's dot and the bookmark's flag side
// by side: the engine centres every marker of a line on the same spot, so
// each picture is as wide as the margin with its mark on its own side, and a
// line holding both shows both.
const int kSymbolMarginWidth = 32;

QPixmap placedInMargin(const QString& file, bool right)
{
    const QPixmap mark(file);
    QPixmap placed(kSymbolMarginWidth, qMax(mark.height(), 1));
    placed.fill(Qt::transparent);
    QPainter painter(&placed);
    painter.drawPixmap(right ? kSymbolMarginWidth - mark.width() - 3 : 2, 0, mark);
    return placed;
}

const QPixmap& breakpointPicture()
{
    static const QPixmap picture = placedInMargin(QStringLiteral(":/images/images/debug_breakpoint.png"), false);
    return picture;
}

const QPixmap& bookmarkPicture()
{
    static const QPixmap picture = placedInMargin(QStringLiteral(":/images/images/bookmark_marker.png"), true);
    return picture;
}

// The text without its line end ("\r\n", "\n" or "\r").
QString withoutLineEnd(QString text)
{
    if (text.endsWith(QLatin1String("\r\n")))
        text.chop(2);
    else if (text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char('\r')))
        text.chop(1);
    return text;
}

} // namespace

ManageDocument::ManageDocument(QWidget* parentWidget, const QString& path, QsciLexer* lexer, const QFont& font,
                               const QColor& colour, Instruction* tip, QObject* parent)
    : ManageFile(parentWidget, path, parent)
{
    m_editor = new TextDocument(tip, parentWidget);
    m_editor->setAttribute(Qt::WA_MouseTracking);
    m_tip = tip;
    connect(m_editor, SIGNAL(mousepressed()), this, SLOT(mousePress()));
    connect(m_editor, SIGNAL(marginClicked(int, int, Qt::KeyboardModifiers)), this,
            SLOT(marginClick(int, int, Qt::KeyboardModifiers)));
    connect(m_editor, &QsciScintillaBase::SCN_MODIFIED, this,
            [this](int position, int type, const char*, int, int linesAdded, int, int, int, int, int) {
                textModified(position, type, linesAdded);
            });

    m_lexer = lexer;
    if (lexer) {
        if (qstrcmp(lexer->lexer(), "lua") == 0) {
            if (auto* lua = qobject_cast<LuaLexer*>(lexer))
                lua->SetCustomKeywordMatch(readXml());
        }
        m_editor->setLexer(lexer);
        lexer->setPaper(QColor(kPaper), -1);
    } else {
        m_editor->setPaper(QColor(kPaper));
        m_editor->setColor(QColor("#c0c1c2"));
    }

    m_editor->setStyleSheet(QStringLiteral("border: 0px solid black;"));
    m_editor->horizontalScrollBar()->setStyleSheet(QStringLiteral(
        "border-image:url(:/images/images/horizal_scroll_back_icon.png); border: 1px solid black;"));
    m_editor->verticalScrollBar()->setStyleSheet(QStringLiteral(
        "border-image:url(:/images/images/vertical_scroll_back_icon.png); border: 1px solid black;"));
    m_editor->horizontalScrollBar()->setMouseTracking(true);
    m_editor->verticalScrollBar()->setMouseTracking(true);

    m_path = path;
    reloadLastModifyTime();
    m_font = font;
    m_colour = colour;

    setStyle();
    setFold();
}

ManageDocument::~ManageDocument()
{
    // A save under way is given up (unless its file is being put in place
    // already): the file stays as it was.  The window's closes and the quit
    // wait for saves; a document that goes otherwise (its file deleted)
    // must not have its save bring the file back.
    m_stream.reset();
    delete m_editor;
}

void ManageDocument::setSaveState(bool modified)
{
    if (modified) {
        m_fileDiffers = true;
        return;
    }
    m_fileDiffers = false;
    m_editor->setModified(false);
}

bool ManageDocument::isSave() const
{
    return m_fileDiffers || m_editor->isModified();
}

QsciLexer* ManageDocument::lexer() const
{
    return m_editor->lexer();
}

// ---------------------------------------------------------------------------
// Set-up

void ManageDocument::setStyle()
{
    m_editor->setUtf8(true);
    m_editor->setIndentationsUseTabs(true);
    m_editor->setTabIndents(true);
    m_editor->setAutoIndent(true);
    m_editor->setBackspaceUnindents(true);
    m_editor->setTabWidth(sTabWidth);
    m_editor->setIndentationGuides(true);
    m_editor->setIndentationGuidesBackgroundColor(QColor("#797979"));
    m_editor->setCallTipsVisible(3);
    m_editor->setCallTipsStyle(QsciScintilla::CallTipsContext);
    m_editor->setCallTipsPosition(QsciScintilla::CallTipsBelowText);
    m_editor->setCallTipsHighlightColor(Qt::red);
    // The engine's own tip is a white box; it takes the look of the help
    // pop-up and the tool tips instead.
    m_editor->setCallTipsBackgroundColor(QColor(kCallTipGround));
    m_editor->setCallTipsForegroundColor(QColor(kCallTipText));
    m_editor->setIndicatorDrawUnder(true, -1);
    m_editor->indicatorDefine(QsciScintilla::FullBoxIndicator, 1);
    m_editor->setIndicatorForegroundColor(Qt::yellow, 1);
    // The stop line keeps its red; its text turns white on it, since the
    // highlighting colours (purple names, yellow numbers) cannot be read there.
    m_editor->indicatorDefine(QsciScintilla::TextColorIndicator, kDebugLineText);
    m_editor->setIndicatorForegroundColor(Qt::white, kDebugLineText);
    // The lines in sight keep their layouts, the caret's line its own slot.
    // With the engine's default only the caret's line is kept, in the one
    // slot every painted line takes: a short line painted beside a line of
    // megabytes evicts it, and the next key lays the long line out again.
    m_editor->SendScintilla(QsciScintillaBase::SCI_SETLAYOUTCACHE, QsciScintillaBase::SC_CACHE_PAGE);
    m_editor->setCaretLineVisible(true);
    m_editor->setCaretLineBackgroundColor(QColor("#4b4c4e"));
    m_editor->setMarginLineNumbers(0, true);
    const QList<QScreen*> screens = QGuiApplication::screens();
    const qreal dpi = screens.isEmpty() ? 96.0 : screens.first()->logicalDotsPerInch();
    m_editor->setMarginWidth(0, int(dpi / 96.0 * 47));
    m_editor->setMarginsBackgroundColor(QColor(kPaper));
    m_editor->setMarginsForegroundColor(QColor("#a1a3a4"));
    m_editor->setAutoCompletionSource(QsciScintilla::AcsAll);
    m_editor->setAutoCompletionThreshold(1);
    m_editor->setAutoCompletionCaseSensitivity(false);
    if (sIsWrapWord)
        m_editor->setWrapMode(QsciScintilla::WrapWord);
}

void ManageDocument::setFold()
{
    m_editor->setMarginType(1, QsciScintilla::SymbolMargin);
    m_editor->setMarginOptions(QsciScintilla::MoSublineSelect);
    m_editor->setMarginMarkerMask(1, 3);
    m_editor->setMarginSensitivity(1, true);
    m_editor->setFolding(QsciScintilla::BoxedTreeFoldStyle, 2);
    // The fold margin is dark like the others (the engine's default is a
    // light checkerboard).
    m_editor->setFoldMarginColors(QColor(kPaper), QColor(kPaper));
    m_editor->setMarkerForegroundColor(Qt::white, -1);
    m_editor->setMarkerBackgroundColor(QColor("#a1a3a4"), -1);
    // The fold markers are the engine's own (the calls above reach only the
    // program's markers): their box is filled with the foreground colour,
    // their sign and lines drawn with the background one.  A dark box with
    // a grey sign, like the margin, instead of the editor's white default.
    for (int marker = QsciScintillaBase::SC_MARKNUM_FOLDEREND; marker <= QsciScintillaBase::SC_MARKNUM_FOLDEROPEN; ++marker) {
        m_editor->SendScintilla(QsciScintillaBase::SCI_MARKERSETFORE, marker, QColor(kPaper));
        m_editor->SendScintilla(QsciScintillaBase::SCI_MARKERSETBACK, marker, QColor("#a1a3a4"));
    }
    m_editor->markerDefine(bookmarkPicture(), BookmarkMarker);
    m_editor->markerDefine(breakpointPicture(), BreakpointMarker);
    m_editor->setMarginWidth(1, kSymbolMarginWidth);
    // In no margin's mask: the marked line gets the marker's background.
    m_editor->markerDefine(char(22), DebugLineMarker);
    m_editor->setMarkerForegroundColor(Qt::white, DebugLineMarker);
    m_editor->setMarkerBackgroundColor(Qt::red, DebugLineMarker);
}

void ManageDocument::SetWrapWord(bool wrap)
{
    sIsWrapWord = wrap;
    m_editor->setWrapMode(wrap ? QsciScintilla::WrapWord : QsciScintilla::WrapNone);
}

void ManageDocument::SetTabWidth(int width)
{
    sTabWidth = width;
    m_editor->setTabWidth(width);
}

// ---------------------------------------------------------------------------
// Comments and folding

void ManageDocument::setComment(QString prefix)
{
    int lineFrom = -1, indexFrom = -1, lineTo = -1, indexTo = -1;
    m_editor->getSelection(&lineFrom, &indexFrom, &lineTo, &indexTo);
    int caretLine = 0, caretIndex = 0;
    m_editor->getCursorPosition(&caretLine, &caretIndex);
    if (lineFrom < 0 || !m_editor->hasSelectedText()) {
        lineFrom = caretLine;
        lineTo = caretLine;
    }

    // The whole lines, without the last one's line end.
    const long start = m_editor->SendScintilla(QsciScintilla::SCI_POSITIONFROMLINE, lineFrom);
    const long end = m_editor->SendScintilla(QsciScintilla::SCI_GETLINEENDPOSITION, lineTo);
    m_editor->SendScintilla(QsciScintilla::SCI_SETSEL, start, end);

    const int step = prefix.size();
    QString result;
    int shift = 0;
    if (lineFrom == lineTo) {
        QString text = m_editor->selectedText();
        if (text.simplified().startsWith(prefix)) {
            text.remove(text.indexOf(prefix), step);
            shift = -step;
        } else {
            text.prepend(prefix);
            shift = step;
        }
        result = text;
    } else {
        QStringList lines;
        for (int line = lineFrom; line <= lineTo; ++line)
            lines.append(m_editor->text(line));
        bool commenting = false;
        for (const QString& line : qAsConst(lines)) {
            const QString simple = line.simplified();
            if (!simple.isEmpty() && !simple.startsWith(prefix)) {
                commenting = true;
                break;
            }
        }
        for (QString& line : lines) {
            if (commenting) {
                if (!line.simplified().isEmpty())
                    line.prepend(prefix);
            } else {
                const int at = line.indexOf(prefix);
                if (at >= 0)
                    line.remove(at, step);
            }
        }
        result = withoutLineEnd(lines.join(QString()));
        shift = commenting ? step : -step;
    }
    if (caretIndex != 0)
        caretIndex = qMax(0, caretIndex + shift);

    m_editor->SetFindStateFlags(0);
    m_editor->replace(result);
    m_editor->setCursorPosition(caretLine, caretIndex);
}

void ManageDocument::fold()
{
    // The editor's own fold-all looks at the first fold only: with that one
    // open and a later one closed it would close the rest too.
    m_editor->recolor();  // fold levels of text not yet shown
    const int lines = int(m_editor->SendScintilla(QsciScintilla::SCI_GETLINECOUNT));
    QList<int> headers;
    bool anyCollapsed = false;
    for (int line = 0; line < lines; ++line) {
        const long level = m_editor->SendScintilla(QsciScintilla::SCI_GETFOLDLEVEL, line);
        if (!(level & QsciScintilla::SC_FOLDLEVELHEADERFLAG))
            continue;
        headers.append(line);
        if (!m_editor->SendScintilla(QsciScintilla::SCI_GETFOLDEXPANDED, line))
            anyCollapsed = true;
    }
    if (!anyCollapsed) {
        m_editor->foldAll(false);  // every fold is open: close the top level
        return;
    }
    for (int line : qAsConst(headers))
        m_editor->SendScintilla(QsciScintilla::SCI_SETFOLDEXPANDED, line, 1L);
    if (lines > 0)
        m_editor->SendScintilla(QsciScintilla::SCI_SHOWLINES, 0L, long(lines - 1));
}

// ---------------------------------------------------------------------------
// Saving and the file's time

namespace {

// The editor's bytes from from to to, as the engine holds them, added to
// into: copied on each side of the gap of its buffer (a range across the gap
// would move it, a copy of up to the whole text).
void append(QByteArray& into, const char* bytes, long size)
{
    into.append(bytes, int(size));
}

void append(std::vector<char>& into, const char* bytes, long size)
{
    into.insert(into.end(), bytes, bytes + size);
}

template <class Bytes>
void appendEditorBytes(TextDocument* editor, long from, long to, Bytes& into)
{
    const long gap = editor->SendScintilla(QsciScintillaBase::SCI_GETGAPPOSITION);
    while (from < to) {
        const long stop = from < gap && gap < to ? gap : to;
        const char* at = reinterpret_cast<const char*>(
            editor->SendScintilla(QsciScintillaBase::SCI_GETRANGEPOINTER, static_cast<unsigned long>(from), stop - from));
        append(into, at, stop - from);
        from = stop;
    }
}

void saidInUtf8(const QString& path, QTextCodec* was)
{
    qInfo().noquote() << QStringLiteral("save %1 in UTF-8: its text no longer fits %2")
                             .arg(path, QString::fromLatin1(was->name()));
}

} // namespace

QString ManageDocument::save(QTextCodec* codec)
{
    const long length = m_editor->SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
    QByteArray bytes;
    bytes.reserve(int(length));
    appendEditorBytes(m_editor, 0, length, bytes);
    const SaveStream::Outcome outcome = SaveStream::writeWhole(m_path, bytes, codec, m_fileCodec);
    if (outcome.changedToUtf8) {
        saidInUtf8(m_path, m_fileCodec);
        m_fileCodec = nullptr;
    }
    // A failed save changed nothing on disk: what the document knows of its
    // file stays, so that a change made outside before is still seen.
    if (outcome.error.isEmpty())
        setReadStamp(outcome.written);
    else
        followPutBack(outcome.putBackBefore, outcome.putBackAfter);
    return outcome.error;
}

bool ManageDocument::startSave(QTextCodec* codec)
{
    if (m_saving)
        return false;
    m_saving = true;
    ++m_saveNumber;
    m_stream = std::make_unique<SaveStream>(m_path, codec, m_fileCodec);
    QTextCodec* fileCodec = m_fileCodec;
    auto* watcher = new QFutureWatcher<void>(this);
    connect(watcher, &QFutureWatcher<void>::finished, this, [this, watcher, fileCodec]() {
        watcher->deleteLater();
        saveWritten(fileCodec);
    });
    watcher->setFuture(m_stream->task().future());
    sendTextPiece();
    return true;
}

void ManageDocument::textModified(int position, int type, int linesAdded)
{
    if (!(type & (QsciScintillaBase::SC_MOD_INSERTTEXT | QsciScintillaBase::SC_MOD_DELETETEXT)))
        return;
    // What lies before the change is still the text's: the pieces from the
    // change on are handed over again.
    if (m_stream)
        m_stream->changedAt(position);
    // Stored marks still to be read land where the edits since took their
    // lines.  Called after the change: the text before the position is as
    // it was, so the position's line is the one the change began on.
    if (m_marksRead[BreakpointMarker] && m_marksRead[BookmarkMarker])
        return;
    if ((type & QsciScintillaBase::SC_MOD_DELETETEXT) && m_editor->SendScintilla(QsciScintillaBase::SCI_GETLENGTH) == 0) {
        m_moves.cleared();
        return;
    }
    if (linesAdded == 0)
        return;
    const int line = int(m_editor->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, long(position)));
    if (linesAdded > 0) {
        const long start = m_editor->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, long(line));
        m_moves.inserted(line, start == position, linesAdded);
    } else {
        m_moves.removed(line, -linesAdded);
    }
}

void ManageDocument::sendTextPiece()
{
    if (!m_stream || m_stream->allSent())
        return;
    const long length = m_editor->SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
    const SaveStream::Step step = m_stream->sendNext(length, [this](long from, long to, std::vector<char>& into) {
        appendEditorBytes(m_editor, from, to, into);
    });
    const auto again = [this, save = m_saveNumber]() {
        // Only for the save it was meant for.
        if (save == m_saveNumber)
            sendTextPiece();
    };
    switch (step) {
    case SaveStream::Step::Sent:
        QTimer::singleShot(0, this, again);
        return;
    case SaveStream::Step::Busy:
        // The writer is behind: a buffer comes free within a write of a
        // piece.
        QTimer::singleShot(1, Qt::PreciseTimer, this, again);
        return;
    case SaveStream::Step::Done:
        // The text as it is now is what is written: an edit from here on
        // stays unsaved.
        m_editsTaken = m_editor->edits();
        return;
    }
}

void ManageDocument::saveWritten(QTextCodec* fileCodec)
{
    const SaveStream::Outcome outcome = m_stream->task().result();
    m_stream.reset();
    m_saving = false;
    m_lastSaveError = outcome.error;
    if (outcome.error.isEmpty()) {
        if (outcome.changedToUtf8 && m_fileCodec == fileCodec) {
            saidInUtf8(m_path, fileCodec);
            m_fileCodec = nullptr;
        }
        setReadStamp(outcome.written);
        // Typed while the save ran: that stays unsaved.
        if (m_editor->edits() == m_editsTaken)
            setSaveState(false);
        else
            m_fileDiffers = true;
    } else {
        followPutBack(outcome.putBackBefore, outcome.putBackAfter);
    }
    emit saveEnded(outcome.error);
}

QString ManageDocument::SaveFile(const QString& path, QTextCodec* codec)
{
    return writeFile(path, m_editor->text(), codec);
}

void ManageDocument::reloadLastModifyTime()
{
    setReadStamp(FileStamp::ofPath(m_path));
}

void ManageDocument::changeOnDiskSeen()
{
    m_seen = FileStamp::ofPath(m_path);
}

void ManageDocument::followPutBack(const FileStamp& before, const FileStamp& after)
{
    // A write into the file itself that failed put the old content back:
    // the file the document knew holds what it held under a new time, no
    // change from outside.  A file that had changed before stays changed.
    if (after.exists && before == m_stamp)
        setReadStamp(after);
}

void ManageDocument::setReadStamp(const FileStamp& stamp)
{
    m_stamp = stamp;
    m_seen = stamp;
}

bool ManageDocument::changedSinceAsked() const
{
    return FileStamp::ofPath(m_path) != m_seen;
}

bool ManageDocument::changedOnDisk() const
{
    // A file that is gone holds no change that a save would overwrite.
    const FileStamp now = FileStamp::ofPath(m_path);
    return now.exists && now != m_stamp;
}

void ManageDocument::mousePress()
{
    if (changedSinceAsked())
        emit changedOutside();
}

// ---------------------------------------------------------------------------
// Store keys

bool ManageDocument::storeKey(const QString& path, bool scriptsOnly, QString& project, QString& file)
{
    // The folder must be a whole path segment: qmr/srcold is not qmr/src.
    static const QRegularExpression any(QStringLiteral("/([^/]+)/qmr/(src|ui)/"));
    static const QRegularExpression scripts(QStringLiteral("/([^/]+)/qmr/src/"));
    const QRegularExpressionMatch match = (scriptsOnly ? scripts : any).match(path);
    if (!match.hasMatch())
        return false;
    project = match.captured(1);
    file = path.mid(match.capturedEnd(1) + 1);
    return true;
}

bool ManageDocument::getNameData(QString& project, QString& file) const
{
    return storeKey(m_path, false, project, file);
}

QString ManageDocument::breakpointFile(const QString& path)
{
    QString project;
    QString file;
    if (storeKey(path, true, project, file))
        return file.mid(int(qstrlen("qmr/src/")));
    const int at = path.lastIndexOf(QLatin1String("/src/"));
    return at >= 0 ? path.mid(at + 5) : QFileInfo(path).fileName();
}

QString ManageDocument::recordContent(const QString& lineText)
{
    QString content = lineText.left(kRecordContentChars);
    content.remove(QLatin1Char('\r'));
    content.remove(QLatin1Char('\n'));
    return content.trimmed();
}

// ---------------------------------------------------------------------------
// Markers

QList<BookMark> ManageDocument::markerRecords(Marker marker, bool scriptsOnly, bool skipBlank) const
{
    QList<BookMark> records;
    QString project;
    QString file;
    if (!storeKey(m_path, scriptsOnly, project, file))
        return records;
    const unsigned mask = 1u << marker;
    for (int line = m_editor->markerFindNext(0, mask); line >= 0; line = m_editor->markerFindNext(line + 1, mask)) {
        // Only the record's few characters are read of the line, which may
        // be megabytes long.
        if (skipBlank && m_editor->isBlankLine(line))
            continue;
        records.append(BookMark(project, file, line, recordContent(m_editor->lineHead(line, kRecordContentChars))));
    }
    return records;
}

QList<BookMark> ManageDocument::getBookmark() const
{
    return markerRecords(BookmarkMarker, false, false);
}

QList<BookMark> ManageDocument::getBreakPoint() const
{
    return markerRecords(BreakpointMarker, true, true);
}

void ManageDocument::addOrRemoveBookmark()
{
    int line = m_editor->getCurrentLine();
    if (line < 0)
        line = 0;
    if (m_editor->markersAtLine(line) & (1u << BookmarkMarker))
        m_editor->markerDelete(line, BookmarkMarker);
    else
        m_editor->markerAdd(line, BookmarkMarker);
}

void ManageDocument::removeBookmark(int line)
{
    if (m_editor->markersAtLine(line) & (1u << BookmarkMarker))
        m_editor->markerDelete(line, BookmarkMarker);
}

int ManageDocument::findLastBookmark(bool fromLineAbove)
{
    const int from = m_editor->getCurrentLine() - (fromLineAbove ? 1 : 0);
    if (from < 0)
        return -1;
    const int line = m_editor->markerFindPrevious(from, 1u << BookmarkMarker);
    if (line >= 0)
        m_editor->setCursorPosition(line, 0);
    return line;
}

int ManageDocument::findNextBookmark(bool fromLineBelow)
{
    const int from = m_editor->getCurrentLine() + (fromLineBelow ? 1 : 0);
    const int line = m_editor->markerFindNext(from, 1u << BookmarkMarker);
    if (line >= 0)
        m_editor->setCursorPosition(line, 0);
    return line;
}

void ManageDocument::findNextBookmarkInFile()
{
    int line = m_editor->markerFindNext(m_editor->getCurrentLine() + 1, 1u << BookmarkMarker);
    if (line < 0)
        line = m_editor->markerFindNext(0, 1u << BookmarkMarker);
    if (line >= 0)
        m_editor->setCursorPosition(line, 0);
}

void ManageDocument::addOrRemoveBreakpoint(int line)
{
    if (line < 0 || line >= m_editor->lines())
        return;
    const bool present = m_editor->markersAtLine(line) & (1u << BreakpointMarker);
    if (!present) {
        QString project;
        QString file;
        if (m_editor->isBlankLine(line) || !storeKey(m_path, true, project, file))
            return;
        m_editor->markerAdd(line, BreakpointMarker);
        emit updateBreakpoint(true, breakpointFile(m_path), line + 1);
    } else {
        m_editor->markerDelete(line, BreakpointMarker);
        emit updateBreakpoint(false, breakpointFile(m_path), line + 1);
    }
    // The one line toggled off: what a document that could not read its
    // stored breakpoints takes away.
    SQLiteTool::GetInstance()->FreshBreakPointData(this, present ? line : -1);
}

void ManageDocument::checkInvalidBreakPoint()
{
    const unsigned mask = 1u << BreakpointMarker;
    QList<int> blank;
    for (int line = m_editor->markerFindNext(0, mask); line >= 0; line = m_editor->markerFindNext(line + 1, mask)) {
        if (m_editor->isBlankLine(line))
            blank.append(line);
    }
    QString project;
    QString file;
    if (blank.isEmpty() || !storeKey(m_path, true, project, file))
        return;
    for (int line : qAsConst(blank))
        m_editor->markerDelete(line, BreakpointMarker);
    SQLiteTool::GetInstance()->FreshBreakPointData(this);
}

void ManageDocument::RemoveAllBreakpoints()
{
    m_editor->markerDeleteAll(BreakpointMarker);
}

void ManageDocument::HighlightDebuggingLine(int line)
{
    m_editor->markerDeleteAll(DebugLineMarker);
    m_editor->SendScintilla(QsciScintilla::SCI_SETINDICATORCURRENT, kDebugLineText);
    m_editor->SendScintilla(QsciScintilla::SCI_INDICATORCLEARRANGE, 0L,
                            m_editor->SendScintilla(QsciScintilla::SCI_GETLENGTH));
    if (line >= 0) {
        m_editor->markerAdd(line, DebugLineMarker);
        const long start = m_editor->SendScintilla(QsciScintilla::SCI_POSITIONFROMLINE, line);
        const long end = m_editor->SendScintilla(QsciScintilla::SCI_GETLINEENDPOSITION, line);
        if (start >= 0 && end > start)
            m_editor->SendScintilla(QsciScintilla::SCI_INDICATORFILLRANGE, start, end - start);
    }
    // The caret line's background would cover the stop line's red.
    m_editor->setCaretLineVisible(line < 0);
}

void ManageDocument::marginClick(int margin, int line, Qt::KeyboardModifiers modifiers)
{
    Q_UNUSED(modifiers);
    if (margin == 1)
        addOrRemoveBreakpoint(line);
}

// ---------------------------------------------------------------------------
// Loading the stored markers

void ManageDocument::ShowBookMark()
{
    m_bookmarksLoaded = false;
    m_unreadTold = false;
    markersFollowFrom(BookmarkMarker);
    startMarkerLoad(BookmarkMarker);
}

void ManageDocument::ShowBreakPoint()
{
    markersFollowFrom(BreakpointMarker);
    startMarkerLoad(BreakpointMarker);
}

void ManageDocument::markersFollowFrom(Marker marker)
{
    // The text was read (opened or loaded again) just now: the store counts
    // its lines as this text does.
    if (m_marksRead[BreakpointMarker] && m_marksRead[BookmarkMarker])
        m_moves.clear();
    m_movesFrom[marker] = m_moves.moment();
    m_linesRead[marker] = m_editor->lines();
    m_writtenUnread[marker].clear();
}

bool ManageDocument::marksRead(Marker marker) const
{
    return marker == BookmarkMarker || marker == BreakpointMarker ? m_marksRead[marker] : false;
}

void ManageDocument::startMarkerLoad(Marker marker)
{
    // Until the stored markers are on the editor, what the document has is
    // not all the file has: its writes add, they replace nothing.
    m_marksRead[marker] = false;
    // The task gets values only; its answer goes with the document, so a
    // document closed meanwhile gets none.
    const QString path = m_path;
    SQLiteTool* store = SQLiteTool::GetInstance();
    // Bookmark changes posted before now (a toggle just before the file was
    // closed and opened again) are still on their way to the store: the
    // task reads after them.
    const quint64 changes = marker == BookmarkMarker ? store->bookmarkChangesAnnounced() : 0;
    // A read that cannot be done now is done again in the store's next
    // round of reads.
    const quint64 round = store->readRound();
    struct Loaded {
        QList<BookMark> records;
        bool read = true;
    };
    const auto load = PoolTask<Loaded>::start([path, marker, store, changes]() {
        Loaded loaded;
        QString project;
        QString file;
        if (storeKey(path, false, project, file)) {
            if (!store->waitForBookmarkChanges(changes, kStoreWaitMs))
                qDebug() << "bookmark markers read before earlier changes reached the store";
            const MarkTable table = marker == BookmarkMarker ? MarkTable::Bookmarks : MarkTable::Breakpoints;
            const BookMarkData stored = store->readMarks(table, &loaded.read);
            loaded.records = stored.value(project).value(file);
        }
        return loaded;
    });
    auto* watcher = new QFutureWatcher<void>(this);
    connect(watcher, &QFutureWatcher<void>::finished, this, [this, watcher, marker, load, round]() {
        watcher->deleteLater();
        const Loaded loaded = load.result();
        if (!loaded.read) {
            m_readLate[marker] = true;
            applyStoredMarkers(marker, {});
            loadMarkersAgain(marker, round);
            return;
        }
        const Placed placed = applyStoredMarkers(marker, loaded.records);
        const bool late = m_readLate[marker];
        m_readLate[marker] = false;
        m_marksRead[marker] = true;
        m_writtenUnread[marker].clear();
        if (m_marksRead[BreakpointMarker] && m_marksRead[BookmarkMarker])
            m_moves.clear();
        if (late && marker == BreakpointMarker)
            sendLateBreakpoints(placed.stored);
        if (placed.moved)
            emit storedMarksMoved(marker);
    });
    watcher->setFuture(load.future());
}

void ManageDocument::loadMarkersAgain(Marker marker, quint64 round)
{
    // The store was held: "could not be read" is no "none".  The store
    // reads again by itself; once one of its reads got through, so does
    // this document's.
    if (!std::exchange(m_unreadTold, true))
        SQLiteTool::GetInstance()->marksNotRead(m_path);
    auto* timer = new QTimer(this);
    timer->setInterval(Seams::interval(QStringLiteral("SQLiteTool.readRound"), kMarksAgainMs));
    connect(timer, &QTimer::timeout, this, [this, timer, marker, round]() {
        if (SQLiteTool::GetInstance()->readRound() == round)
            return;
        timer->deleteLater();
        timer->stop();
        startMarkerLoad(marker);
    });
    timer->start();
}

ManageDocument::Placed ManageDocument::applyStoredMarkers(Marker marker, const QList<BookMark>& stored)
{
    // Each stored line goes where the edits since the text was read took
    // it, as a marker set at the open would have gone.  A record this
    // document wrote meanwhile is a mark of its own: the editor has it
    // already, where the edits since moved it (or not, when the user took
    // it away).  A line the document wrote on that holds another text was
    // stored before: the write kept it.
    const int from = m_movesFrom[marker];
    const QHash<int, QStringList>& own = m_writtenUnread[marker];
    const bool edited = m_moves.movedSince(from) || !own.isEmpty();
    const int count = m_editor->lines();
    const unsigned mask = 1u << marker;
    Placed placed;
    for (const BookMark& record : stored) {
        const int line = record.line;
        if (line < 0 || line >= m_linesRead[marker])
            continue;
        placed.stored.append(line);
        const auto mine = own.constFind(line);
        if (mine != own.constEnd() && mine->contains(record.content.simplified()))
            continue;
        const int now = m_moves.follow(line, from);
        if (now >= 0 && now < count && !(m_editor->markersAtLine(now) & mask))
            m_editor->markerAdd(now, marker);
    }
    if (marker == BookmarkMarker) {
        m_bookmarksLoaded = true;
        emit bookmarksShown();
    }
    std::sort(placed.stored.begin(), placed.stored.end());
    placed.stored.erase(std::unique(placed.stored.begin(), placed.stored.end()), placed.stored.end());
    // The store is to follow when it no longer has the lines the editor has.
    placed.moved = edited && placed.stored != markedLines(marker);
    return placed;
}

QList<int> ManageDocument::markedLines(Marker marker) const
{
    const unsigned mask = 1u << marker;
    QList<int> lines;
    for (int line = m_editor->markerFindNext(0, mask); line >= 0; line = m_editor->markerFindNext(line + 1, mask))
        lines.append(line);
    return lines;
}

void ManageDocument::sendLateBreakpoints(const QList<int>& stored)
{
    // A debug session that started while the store was held runs without
    // the stored breakpoints, or has the lines the store had, which the
    // edits since may have moved: it gets the ones marked now, and loses
    // the stored lines no longer marked.  (Without a session nobody
    // listens; a session has a breakpoint at most once.)
    QString project;
    QString key;
    if (!storeKey(m_path, true, project, key))
        return;
    const QString file = breakpointFile(m_path);
    const QList<int> marked = markedLines(BreakpointMarker);
    for (int line : stored) {
        if (!std::binary_search(marked.begin(), marked.end(), line))
            emit updateBreakpoint(false, file, line + 1);
    }
    for (int line : marked)
        emit updateBreakpoint(true, file, line + 1);
}

QList<BookMark> ManageDocument::marksToStore(Marker marker)
{
    if (marker != BookmarkMarker && marker != BreakpointMarker)
        return {};
    const QList<BookMark> records = marker == BookmarkMarker ? getBookmark() : getBreakPoint();
    if (!m_marksRead[marker]) {
        for (const BookMark& record : records) {
            QStringList& contents = m_writtenUnread[marker][record.line];
            const QString content = record.content.simplified();
            if (!contents.contains(content))
                contents.append(content);
        }
    }
    return records;
}
