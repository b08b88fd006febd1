// The main window's document operations: the register of open documents and
// their tabs, opening (always through the character-set check), closing with
// the save questions, saving with the bookmark and breakpoint records and the
// backup copy, reloading and outside changes, the edit and bookmark commands,
// the style dialog, and the check and format of the current document.

#include "shell/mymainwindow.h"

#include <Qsci/qscilexer.h>
#include <Qsci/qscilexercpp.h>

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDebug>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDockWidget>
#include <QDropEvent>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTabBar>
#include <QTabWidget>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QUrl>
#include <QVariant>
#include <lua.hpp>

#include "commands/mycommand.h"
#include "common/mytreeview.h"
#include "device/managedebuginfo.h"
#include "base/shownnames.h"
#include "editor/savefile.h"
#include "editor/codecheck.h"
#include "editor/documentopen.h"
#include "editor/managedocument.h"
#include "projects/refreshctags.h"
#include "editor/setlexerdialog.h"
#include "editor/sqlitetool.h"
#include "editor/textdocument.h"
#include "editor/textfile.h"
#include "projects/dirfunctions.h"
#include "common/language.h"
#include "common/mymessagebox.h"
#include "common/mytabwidget.h"
#include "shell/mywindowtitle.h"
#include "common/seams.h"
#include "shell/tabwidthsettingdlg.h"

namespace {

bool endsWithSuffix(const QString& path, const char* suffix)
{
    return path.endsWith(QLatin1String(suffix), Qt::CaseInsensitive);
}

// The tab title: complete base name, a dot and the suffix, on one row.
QString tabTitle(const QString& path)
{
    const QFileInfo info(path);
    return oneLineText(info.completeBaseName() + QLatin1Char('.') + info.suffix());
}

// Whether a document's path names the file: the same text, or another
// spelling of the same file on disk (a folder link, letter case where the
// file system ignores it).  Letter case alone does not make two files one.
bool sameFile(const QString& documentPath, const QString& path)
{
    if (samePath(documentPath, path))
        return true;
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return !canonical.isEmpty() && canonical == QFileInfo(documentPath).canonicalFilePath();
}

// Puts formatted text in place of the editor's as one undo step.  When the
// lines stay the same lines (the Lua formatter only re-indents), the text
// between two marked lines is rewritten in one piece and each changed marked
// line in place, so that bookmarks and breakpoints stay on their lines, also
// through an undo.  Otherwise the text is replaced whole and the markers are
// put back on the same line numbers.
//
// Each change is announced to the widget, whose handling of it grows with
// the document, and an undo replays every change: one change per line made
// formatting a script of thousands of lines, and its undo, take minutes.
// Here there are at most two changes per marked line and one more, and all
// but the last go unannounced (the last tells the widget and the window
// that the text changed).
void replaceFormatted(TextDocument* editor, const QString& before, const QString& after)
{
    const QStringList oldLines = before.split(QLatin1Char('\n'));
    const QStringList newLines = after.split(QLatin1Char('\n'));
    editor->beginUndoAction();
    if (oldLines.size() == newLines.size() && oldLines.size() == editor->lines()) {
        // Line ranges [first, last] to rewrite, in order.
        QList<QPair<int, int>> pieces;
        int first = -1;
        int last = -1;
        const auto closePiece = [&]() {
            if (first >= 0)
                pieces.append({first, last});
            first = last = -1;
        };
        for (int line = 0; line < newLines.size(); ++line) {
            const bool changed = oldLines.at(line) != newLines.at(line);
            if (editor->SendScintilla(QsciScintilla::SCI_MARKERGET, line) != 0) {
                closePiece();
                if (changed)
                    pieces.append({line, line});
            } else if (changed) {
                if (first < 0)
                    first = line;
                last = line;
            }
        }
        closePiece();
        const long eol = editor->SendScintilla(QsciScintilla::SCI_GETEOLMODE);
        const QString lineEnd = eol == QsciScintilla::SC_EOL_CRLF ? QStringLiteral("\r\n")
                                : eol == QsciScintilla::SC_EOL_CR ? QStringLiteral("\r")
                                                                  : QStringLiteral("\n");
        const long mask = editor->SendScintilla(QsciScintilla::SCI_GETMODEVENTMASK);
        for (int i = 0; i < pieces.size(); ++i) {
            const QPair<int, int>& piece = pieces.at(i);
            editor->SendScintilla(QsciScintilla::SCI_SETMODEVENTMASK, i + 1 < pieces.size() ? 0L : mask);
            const long start = editor->SendScintilla(QsciScintilla::SCI_POSITIONFROMLINE, piece.first);
            const long end = editor->SendScintilla(QsciScintilla::SCI_GETLINEENDPOSITION, piece.second);
            const QByteArray bytes = newLines.mid(piece.first, piece.second - piece.first + 1).join(lineEnd).toUtf8();
            editor->SendScintilla(QsciScintilla::SCI_SETTARGETRANGE, start, end);
            editor->SendScintilla(QsciScintilla::SCI_REPLACETARGET, bytes.size(), bytes.constData());
        }
        editor->SendScintilla(QsciScintilla::SCI_SETMODEVENTMASK, mask);
    } else {
        QList<QPair<int, int>> marks;
        for (int marker : {int(ManageDocument::BreakpointMarker), int(ManageDocument::BookmarkMarker)}) {
            for (int line = editor->markerFindNext(0, 1u << marker); line >= 0;
                 line = editor->markerFindNext(line + 1, 1u << marker))
                marks.append({line, marker});
        }
        editor->selectAll(true);
        editor->replaceSelectedText(after);
        for (const auto& mark : qAsConst(marks)) {
            if (mark.first < editor->lines())
                editor->markerAdd(mark.first, mark.second);
        }
    }
    editor->endUndoAction();
}

} // namespace

QStringList MyMainWindow::getKeyWords(QsciLexer* lexer)
{
    QStringList words;
    if (!lexer)
        return words;
    for (int set = 1; set <= 4; ++set) {
        const char* list = lexer->keywords(set);
        if (list)
            words += QString::fromLatin1(list).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    }
    return words;
}

// ---------------------------------------------------------------------------
// The register

bool MyMainWindow::isSave()
{
    for (int i = m_codeWidget->count() - 1; i >= 0; --i) {
        ManageDocument* doc = GetDocFromTabIndex(i);
        if (doc && doc->isSave())
            return true;
    }
    return false;
}

ManageDocument* MyMainWindow::GetDocFromTabIndex(int index)
{
    if (index < 0 || index >= m_documents.size() || index >= m_codeWidget->count())
        return nullptr;
    return qobject_cast<ManageDocument*>(m_documents.value(m_codeWidget->tabToolTip(index)));
}

int MyMainWindow::GetTabIndexFromToolTip(const QString& path)
{
    // The tab of exactly this path first; another spelling only names the
    // same file where the file system ignores letter case (`Case.lua` and
    // `case.lua` are two documents where it does not).
    for (int i = 0; i < m_codeWidget->count(); ++i) {
        if (m_codeWidget->tabToolTip(i) == path)
            return i;
    }
    for (int i = 0; i < m_codeWidget->count(); ++i) {
        if (samePath(m_codeWidget->tabToolTip(i), path))
            return i;
    }
    return -1;
}

QsciScintilla* MyMainWindow::getCurrentDocument()
{
    if (m_documents.isEmpty() || m_codeWidget->currentIndex() < 0)
        return nullptr;
    ManageDocument* doc = GetDocFromTabIndex(m_codeWidget->currentIndex());
    return doc ? doc->getScintilla() : nullptr;
}

QWidget* MyMainWindow::keyboardHome()
{
    if (QWidget* editor = getCurrentDocument())
        return editor;
    for (QWidget* view : std::initializer_list<QWidget*>{m_projectView, m_projectListView}) {
        if (view && view->isVisible())
            return view;
    }
    return nullptr;
}

ManageDocument* MyMainWindow::documentOfEditor(QObject* editor)
{
    for (ManageFile* file : qAsConst(m_documents)) {
        auto* doc = qobject_cast<ManageDocument*>(file);
        if (doc && doc->getScintilla() == editor)
            return doc;
    }
    return nullptr;
}

bool MyMainWindow::addFileWidget(const QString& path, bool checkCharset)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile())
        return false;

    // A file has one tab: two editors of one file would overwrite each other.
    const int tabs = qMin(m_codeWidget->count(), m_documents.size());
    for (int i = 0; i < tabs; ++i) {
        ManageDocument* doc = GetDocFromTabIndex(i);
        if (doc && sameFile(doc->getFileName(), path)) {
            m_codeWidget->setCurrentIndex(i);
            return true;
        }
    }

    const QString suffix = info.suffix().toLower();
    if (suffix == QLatin1String("jpg") || suffix == QLatin1String("bmp") || suffix == QLatin1String("png")) {
        Seams::openUrl(QUrl::fromLocalFile(path));
        return false;
    }
    QsciLexer* lexer = nullptr;
    if (suffix == QLatin1String("json"))
        lexer = m_lexers.value(2);
    else if (suffix == QLatin1String("lua"))
        lexer = m_lexers.value(1);

    // A text in UTF-8 comes as the editor's own bytes: a large file is not
    // decoded only to be encoded again.
    const DocumentText loaded = readDocumentText(path, this, checkCharset, kMaxDocumentBytes, TextForm::EditorBytes);
    if (!loaded.error.isEmpty()) {
        MyMessageBox::information(this, QObject::tr("tip"), loaded.error, QMessageBox::Ok, QMessageBox::NoButton);
        return false;
    }

    auto* doc = new ManageDocument(m_codeWidget, path, lexer, m_font, m_color, m_tipWidget, nullptr);
    doc->setFileCodec(loaded.codec);
    doc->setReadStamp(loaded.stamp);
    TextDocument* editor = doc->getScintilla();
    // Loaded before any connection: opening does not mark it modified, and
    // the loading is no step the user can undo.
    if (loaded.inUtf8 && editor->isUtf8())
        editor->SendScintilla(QsciScintilla::SCI_SETTEXT, loaded.utf8.constData());
    else
        editor->setText(loaded.inUtf8 ? QString::fromUtf8(loaded.utf8) : loaded.text);
    editor->SendScintilla(QsciScintilla::SCI_EMPTYUNDOBUFFER);
    doc->setSaveState(false);
    connect(editor, SIGNAL(textChanged()), this, SLOT(modifyDocument()));
    connect(editor, &QsciScintilla::modificationChanged, this, [this, doc](bool) { followSavedState(doc); });
    connect(editor, SIGNAL(linesChanged()), this, SLOT(onDocLinesChanged()));
    connect(doc, SIGNAL(changedOutside()), this, SLOT(changeDocument()));
    connect(doc, SIGNAL(updateBreakpoint(bool, QString, int)), this, SLOT(OnAddOrRemoveBreakpoint(bool, QString, int)));
    connect(doc, &ManageDocument::saveEnded, this, [this, doc](const QString& error) { documentSaveEnded(doc, error); });
    connect(doc, &ManageDocument::storedMarksMoved, this, [this, doc](int marker) { storedMarksMoved(doc, marker); });

    m_documents.insert(path, doc);
    const int index = m_codeWidget->addTab(editor, tabTitle(path));
    m_codeWidget->setTabToolTip(index, path);
    m_codeWidget->setCurrentIndex(index);
    if (m_debugReadOnly)
        editor->setReadOnly(true);
    // Toggles still held back by the panel's interval go first, so that the
    // markers read from the store include them.
    m_command->flushBookMarkRequests();
    doc->ShowBookMark();
    doc->ShowBreakPoint();
    // The tab became current before its tool tip named it.
    if (index == m_codeWidget->currentIndex())
        changeDocument(index);
    return true;
}

void MyMainWindow::closeUnvalidFile(const QString& path)
{
    if (!m_documents.contains(path))
        return;
    const int index = GetTabIndexFromToolTip(path);
    if (index >= 0)
        m_codeWidget->removeTab(index);
    discardDocument(path);
}

void MyMainWindow::RemoveDocFromTabToolTip(QString path)
{
    if (m_documents.contains(path))
        discardDocument(path);
}

void MyMainWindow::discardDocument(const QString& key)
{
    ManageFile* doc = m_documents.take(key);
    if (!doc)
        return;
    // Whatever text the document held is given up: a restore must not bring
    // it back over the file.
    removeBackupCopy(doc->getFileName());
    delete doc;
}

int MyMainWindow::maybeSave(int index)
{
    ManageDocument* doc = GetDocFromTabIndex(index);
    // A save under way (Ctrl+S just before) ends first: the question is
    // asked only of what it left unsaved.
    waitForSave(doc);
    if (!doc || !doc->isSave())
        return 0;
    const auto answer = MyMessageBox::information(
        this, QObject::tr("tip"),
        withName(QObject::tr("Do you want to save the modified file("), doc->getFileName(), QStringLiteral(")?")),
        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
    if (answer == QMessageBox::Cancel)
        return 2;
    if (answer == QMessageBox::Yes) {
        saveFileIndex(index);
        return 1;
    }
    return 0;
}

bool MyMainWindow::closeDocument(int index, bool is_force)
{
    // Whether forced (the quit) or not, no answer loses text: Cancel keeps
    // the tab, and so does a save that failed (the quit then stops).
    Q_UNUSED(is_force);
    if (index < 0 || index >= m_documents.size())
        return false;
    ManageDocument* doc = GetDocFromTabIndex(index);
    if (!doc)
        return false;
    const int answer = maybeSave(index);
    if (answer == 2)
        return true;
    if (answer == 1 && doc->isSave())
        return true;
    const QString key = m_codeWidget->tabToolTip(index);
    m_codeWidget->removeTab(index);
    discardDocument(key);
    return false;
}

void MyMainWindow::closeCurrentPage()
{
    const int index = m_codeWidget->currentIndex();
    if (index < 0)
        return;
    ManageDocument* doc = GetDocFromTabIndex(index);
    waitForSave(doc);
    if (doc && doc->isSave()) {
        const auto answer = MyMessageBox::information(
            this, QObject::tr("save modify"), withName(QObject::tr("do you want to save to "), doc->getFileName()),
            QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
        if (answer == QMessageBox::Cancel)
            return;
        if (answer == QMessageBox::Yes && !saveFileIndex(index))
            return;  // the text stays in its tab
    }
    const QString key = m_codeWidget->tabToolTip(index);
    m_codeWidget->removeTab(index);
    discardDocument(key);
}

void MyMainWindow::updateTabName(int index, bool modified)
{
    if (index < 0 || index >= m_codeWidget->count())
        return;
    QString title = m_codeWidget->tabText(index);
    const bool marked = title.startsWith(QLatin1Char('*'));
    if (modified && !marked)
        title = QStringLiteral("*%1").arg(title);
    else if (!modified && marked)
        title.remove(0, 1);
    else
        return;
    m_codeWidget->setTabText(index, title);
}

void MyMainWindow::OnUpdateTabName(int index)
{
    updateTabName(index, false);
}

void MyMainWindow::openLastFiles()
{
    if (m_lastOpenFiles.isEmpty())
        return;
    openFileList(m_lastOpenFiles);
    m_debugInfo->inputString(QObject::tr("the last file is open now"));
}

void MyMainWindow::openFileList(const QStringList& files)
{
    if (files.isEmpty())
        return;
    const QString last = files.last();
    const int first = files.indexOf(last);
    for (int i = files.size() - 2; i >= 0; --i)
        addFileWidget(files.at(i), true);
    const int current = m_codeWidget->count() - 1 - first;
    if (current < m_codeWidget->count()) {
        if (current >= 0)
            m_codeWidget->setCurrentIndex(current);
        if (endsWithSuffix(last, ".lua"))
            m_command->setCurrentWidget(2);
        else if (endsWithSuffix(last, ".json"))
            m_command->setCurrentWidget(3);
        else
            m_command->setCurrentWidget(0);
    }
}

void MyMainWindow::onJumpTopSymbol(QString file, int line, int index)
{
    const QFileInfo info(file);
    if (!info.exists() || !info.isFile())
        return;
    int found = -1;
    const int tabs = qMin(m_codeWidget->count(), m_documents.size());
    for (int i = 0; i < tabs && found < 0; ++i) {
        ManageDocument* doc = GetDocFromTabIndex(i);
        if (doc && sameFile(doc->getFileName(), file))
            found = i;
    }
    if (found >= 0) {
        m_codeWidget->setCurrentIndex(found);
        ManageDocument* doc = GetDocFromTabIndex(found);
        if (doc && doc->changedSinceAsked())
            askReloadChanged(found);
    } else if (!addFileWidget(file, true)) {
        // Not opened (a box said why): the caret of another tab stays.
        return;
    }
    m_command->setCurrentSource(1);
    ManageDocument* doc = GetDocFromTabIndex(m_codeWidget->currentIndex());
    if (!doc || line < 0)
        return;
    TextDocument* editor = doc->getScintilla();
    editor->setFocus(Qt::OtherFocusReason);
    // The caret stays on the line asked for: an index beyond its end means
    // its end, not a place on a later line.
    line = qMin(line, qMax(0, editor->lines() - 1));
    const long lineEnd = editor->SendScintilla(QsciScintilla::SCI_GETLINEENDPOSITION, line);
    int endLine = 0;
    int endIndex = 0;
    editor->lineIndexFromPosition(int(lineEnd), &endLine, &endIndex);
    // The line comes to the middle of the view.
    editor->SendScintilla(QsciScintilla::SCI_SETYCARETPOLICY, QsciScintilla::CARET_STRICT | QsciScintilla::CARET_JUMPS, 0L);
    editor->setCursorPosition(line, qMin(qMax(0, index), endIndex));
    editor->SendScintilla(QsciScintilla::SCI_SETYCARETPOLICY, QsciScintilla::CARET_EVEN | QsciScintilla::CARET_JUMPS, 0L);
}

// ---------------------------------------------------------------------------
// The document menu, drag and drop

void MyMainWindow::showDocumentTitleMenu(const QPoint& pos)
{
    m_documentMenu->setProperty("POS_X", pos.x());
    m_documentMenu->setProperty("POS_Y", pos.y());
    m_documentMenu->exec(m_codeWidget->tabBar()->mapToGlobal(pos));
}

void MyMainWindow::manageDocumentMenuView(QAction* action)
{
    if (!action)
        return;
    const QPoint pos(m_documentMenu->property("POS_X").toInt(), m_documentMenu->property("POS_Y").toInt());
    const int clicked = m_codeWidget->tabBar()->tabAt(pos);
    ManageDocument* doc = GetDocFromTabIndex(clicked);
    if (clicked < 0 || !doc)
        return;
    const QString name = doc->getFileName();
    switch (action->data().toInt()) {
    case 15:
        closeDocument(clicked, false);
        break;
    case 16:
    case 17: {
        // A cancelled question keeps its tab; the walk goes on after it.
        const bool others = action->data().toInt() == 16;
        int i = 0;
        while (i < m_codeWidget->count()) {
            ManageDocument* tab = GetDocFromTabIndex(i);
            if (!tab || (others && tab->getFileName() == name) || closeDocument(i, false))
                ++i;  // kept; a closed tab's place is taken by the next one
        }
        break;
    }
    case 18:
        Seams::openUrl(QUrl::fromLocalFile(QFileInfo(name).absolutePath()));
        break;
    default:
        break;
    }
}

void MyMainWindow::dragEnterEvent(QDragEnterEvent* e)
{
    if (e->mimeData()->hasFormat(QStringLiteral("text/uri-list")))
        e->acceptProposedAction();
}

void MyMainWindow::dropEvent(QDropEvent* e)
{
    const QList<QUrl> urls = e->mimeData()->urls();
    if (urls.isEmpty())
        return;
    const QString path = urls.first().toLocalFile();
    if (path.isEmpty() || !addFileWidget(path, true))
        return;
    // The dropped file takes the keys.
    if (ManageDocument* doc = GetDocFromTabIndex(m_codeWidget->currentIndex()))
        doc->getScintilla()->setFocus(Qt::OtherFocusReason);
}

// ---------------------------------------------------------------------------
// Saving, reloading, outside changes

bool MyMainWindow::beginSave(int index)
{
    ManageDocument* doc = GetDocFromTabIndex(index);
    if (index < 0 || !doc || index >= m_documents.size())
        return false;
    if (!doc->isSave()) {
        emit updateTabName(index);
        return false;
    }
    // A file another program (or another copy) changed since it was read or
    // last saved here is not overwritten without asking; the safe answer
    // keeps it, and the edit stays in the editor.
    QString kept;
    if (doc->changedOnDisk()) {
        doc->getScintilla()->releaseMouse();
        const auto answer = MyMessageBox::information(
            this, QObject::tr("tip"),
            QObject::tr("the file(%1) was changed on disk after it was opened or last saved, do you want to "
                        "overwrite it")
                .arg(doc->getFileName()),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer != QMessageBox::Yes) {
            m_debugInfo->inputString(
                QObject::tr("the file(%1) is not saved, the file on disk is kept").arg(doc->getFileName()));
            return false;
        }
        // What the other program wrote is kept before the save replaces it,
        // and named once it has.
        const QString notKept = SaveFile::keepBeforeWritingOver(doc->getFileName(), kept);
        if (!notKept.isEmpty()) {
            OnSaveFileResult(notKept);
            return false;
        }
    }
    if (!doc->startSave(m_codec)) {
        SaveFile::writtenOver(kept, doc->getFileName(), false);
        return false;
    }
    if (!kept.isEmpty()) {
        auto once = std::make_shared<QMetaObject::Connection>();
        *once = connect(doc, &ManageDocument::saveEnded, this,
                        [once, kept, path = doc->getFileName()](const QString& error) {
                            disconnect(*once);
                            SaveFile::writtenOver(kept, path, error.isEmpty());
                        });
    }
    return true;
}

void MyMainWindow::waitForSave(ManageDocument* doc)
{
    if (!doc || !doc->saving())
        return;
    // Its end comes through the event loop: the window paints meanwhile,
    // and what the user types waits for the loop after this one.
    QEventLoop loop;
    connect(doc, &ManageDocument::saveEnded, &loop, &QEventLoop::quit);
    connect(doc, &QObject::destroyed, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

void MyMainWindow::waitForSaves()
{
    // By tab, each looked up again: a wait runs the event loop.
    for (int index = m_codeWidget->count() - 1; index >= 0; --index)
        waitForSave(GetDocFromTabIndex(qMin(index, m_codeWidget->count() - 1)));
}

bool MyMainWindow::saveFileIndex(int index)
{
    QPointer<ManageDocument> doc = GetDocFromTabIndex(index);
    if (!doc)
        return false;
    // A save under way ends first: what it wrote decides what is left.
    waitForSave(doc);
    if (!doc || !beginSave(GetTabIndexFromToolTip(doc->getFileName())))
        return false;
    waitForSave(doc);
    return doc && !doc->saving() && doc->lastSaveError().isEmpty() && !doc->isSave();
}

bool MyMainWindow::startSaveIndex(int index)
{
    ManageDocument* doc = GetDocFromTabIndex(index);
    if (!doc)
        return false;
    if (doc->saving()) {
        // Saved again once this save has ended, if the text changed since.
        doc->setProperty("saveAgain", true);
        return false;
    }
    return beginSave(index);
}

void MyMainWindow::documentSaveEnded(ManageDocument* doc, const QString& error)
{
    const int index = GetTabIndexFromToolTip(doc->getFileName());
    emit saveFileResult(error);
    if (error.isEmpty()) {
        // The records follow the saved file: its bookmarks as the editor has
        // them now (the side panel's bookmark thread writes them), and its
        // breakpoints.
        m_command->updateBookMark(doc, true, true);
        SQLiteTool::GetInstance()->FreshBreakPointData(doc);
        // The backup copy of the saved buffer is no longer needed, unless
        // the text changed while it was written.
        if (!doc->isSave())
            removeBackupCopy(doc->getFileName());
    }
    // The "*" goes only where nothing was typed while the text was written.
    if (index >= 0 && error.isEmpty() && !doc->isSave())
        emit updateTabName(index);
    if (doc->property("saveAgain").toBool()) {
        doc->setProperty("saveAgain", false);
        if (error.isEmpty() && doc->isSave() && index >= 0)
            startSaveIndex(index);
    }
}

void MyMainWindow::storedMarksMoved(ManageDocument* doc, int marker)
{
    // Marks read after the text was edited went where the edits took their
    // lines.  A file without unsaved changes is what the editor shows: its
    // marks are stored now, as its save would; otherwise its next save
    // stores them.  The side panel follows the editor either way.
    if (marker == ManageDocument::BookmarkMarker)
        m_command->updateBookMark(doc, true, !doc->isSave());
    else if (marker == ManageDocument::BreakpointMarker && !doc->isSave())
        SQLiteTool::GetInstance()->FreshBreakPointData(doc);
}

void MyMainWindow::saveFile()
{
    const int index = m_codeWidget->currentIndex();
    ManageDocument* doc = GetDocFromTabIndex(index);
    if (!doc || !startSaveIndex(index))
        return;
    // The tags follow the saved file, once it is on disk.
    auto once = std::make_shared<QMetaObject::Connection>();
    *once = connect(doc, &ManageDocument::saveEnded, this, [this, once](const QString& error) {
        disconnect(*once);
        if (!error.isEmpty())
            return;
        if (ManageProject* project = getCurrentProject(false))
            RefreshCtagsFilee(project);
    });
}

void MyMainWindow::OnSaveFileResult(QString tip)
{
    if (tip.isEmpty())
        return;
    // The pane says why, as the box does (it is read after the box is gone).
    m_debugInfo->inputString(QStringLiteral("error:") + tip);
    MyMessageBox::information(this, QObject::tr("tip"), tip, QMessageBox::Ok, QMessageBox::NoButton);
}

void MyMainWindow::changeDocument(int index)
{
    // The quit closes the tabs one by one and asks about each document
    // itself: a tab that becomes current meanwhile is not asked about twice.
    if (m_quitting || m_closingForQuit)
        return;
    if (index == -1)
        index = m_codeWidget->currentIndex();
    if (index < 0)
        return;
    ManageDocument* doc = GetDocFromTabIndex(index);
    if (!doc) {
        const QString title = m_codeWidget->tabText(index);
        if (title.isEmpty())
            return;
        updateUndoRedoButton();
        if (endsWithSuffix(title, ".lua"))
            m_command->setCurrentSource(1);
        else if (endsWithSuffix(title, ".json"))
            m_command->setCurrentSource(2);
        return;
    }
    const QString path = doc->getFileName();
    const QFileInfo info(path);
    if (info.exists()) {
        if (doc->changedSinceAsked())
            askReloadChanged(index);
    } else {
        doc->getScintilla()->releaseMouse();
        const auto answer = MyMessageBox::information(
            this, QObject::tr("tip"), QObject::tr("the file is removed outside,do you want to save it"),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
        if (answer != QMessageBox::Yes) {
            closeDocument(index, false);
            return;
        }
        doc->setSaveState(true);
        startSaveIndex(index);
    }
    updateUndoRedoButton();
    if (endsWithSuffix(path, ".lua"))
        m_command->setCurrentSource(1);
    else if (endsWithSuffix(path, ".json"))
        m_command->setCurrentSource(2);
}

void MyMainWindow::askReloadChanged(int index)
{
    ManageDocument* doc = GetDocFromTabIndex(index);
    if (!doc)
        return;
    doc->getScintilla()->releaseMouse();
    // A reload throws away what the tab holds unsaved: Return keeps it.
    const auto answer = MyMessageBox::information(
        this, QObject::tr("tip"), QObject::tr("the file is modified outside,do you want to reload it"),
        QMessageBox::Yes | QMessageBox::No, doc->isSave() ? QMessageBox::No : QMessageBox::Yes);
    if (answer == QMessageBox::Yes) {
        m_codeWidget->setCurrentIndex(index);
        reLoadCurrentFile();
    } else {
        // The buffer stays, unsaved; asked again only after the next change
        // on disk.  The save still asks before it writes over the file.
        doc->setSaveState(true);
        updateTabName(index, true);
        doc->changeOnDiskSeen();
    }
}

void MyMainWindow::reLoadCurrentFile()
{
    const int index = m_codeWidget->currentIndex();
    ManageDocument* doc = GetDocFromTabIndex(index);
    if (index < 0 || index >= m_documents.size() || !doc)
        return;
    const DocumentText loaded = readDocumentText(doc->getFileName(), this, true);
    if (!loaded.error.isEmpty()) {
        MyMessageBox::information(this, QObject::tr("tip"), loaded.error, QMessageBox::Ok, QMessageBox::NoButton);
        return;
    }
    TextDocument* editor = doc->getScintilla();
    // Text the tab held unsaved is kept before the file's takes its place,
    // and named: Yes to the reload loses none of it.
    QString kept;
    if (doc->isSave()) {
        const QString notKept = SaveFile::keepTextBeforeReplacing(doc->getFileName(), editor->text().toUtf8(), kept);
        if (!notKept.isEmpty()) {
            m_debugInfo->inputString(QStringLiteral("error:") + notKept);
            MyMessageBox::information(this, QObject::tr("tip"), notKept, QMessageBox::Ok, QMessageBox::NoButton);
            return;
        }
    }
    int line = 0;
    int column = 0;
    editor->getCursorPosition(&line, &column);
    editor->setText(loaded.text);
    SaveFile::writtenOver(kept, doc->getFileName(), true,
                          QObject::tr("the unsaved text of %1 that the reload replaced is kept in %2")
                              .arg(doc->getFileName()));
    editor->setCursorPosition(line, column);
    doc->setFileCodec(loaded.codec);
    doc->setReadStamp(loaded.stamp);
    doc->setSaveState(false);
    updateTabName(index, false);
    // The text on disk won over the buffer's.
    removeBackupCopy(doc->getFileName());
    // The new text took the markers with it; the stored ones come back, to
    // the page too.
    m_command->revertBookMarks(doc);
    doc->ShowBookMark();
    doc->ShowBreakPoint();
}

void MyMainWindow::modifyDocument()
{
    ManageDocument* doc = documentOfEditor(sender());
    if (!doc)
        doc = GetDocFromTabIndex(m_codeWidget->currentIndex());
    if (!doc)
        return;
    // The "*" follows the engine's saved state (followSavedState).
    updateUndoRedoButton();
    if (m_command->currentWidget() == 1)
        scheduleFunctionListReload();
    m_command->throttleBookMark(doc, false, false);
    // Breakpoints on lines left blank go once the change is complete: a
    // replacement deletes before it inserts, and the line it rewrites is
    // blank only in between.
    if (!m_breakpointCheck.contains(doc)) {
        m_breakpointCheck.append(doc);
        if (m_breakpointCheck.size() == 1)
            QTimer::singleShot(0, this, [this]() {
                const QList<QPointer<ManageDocument>> docs = m_breakpointCheck;
                m_breakpointCheck.clear();
                for (const QPointer<ManageDocument>& pending : docs) {
                    if (pending)
                        pending->checkInvalidBreakPoint();
                }
            });
    }
}

void MyMainWindow::followSavedState(ManageDocument* doc)
{
    // Whichever way the text went (typing, the menus' undo and redo, the
    // engine's own keys, a format or a replace all undone).
    const bool unsaved = doc->isSave();
    updateTabName(m_codeWidget->indexOf(doc->getWidget()), unsaved);
    // Back at the saved text, a copy of the text it left is no longer the
    // document's: a restore must not bring it back.
    if (!unsaved)
        removeBackupCopy(doc->getFileName());
}

void MyMainWindow::updateUndoRedoButton()
{
    // Offered for the current document, whose keys reach the menu's
    // actions only while they are enabled, and for the widget the commands
    // would act on now (a field's own history).
    const int index = m_codeWidget->currentIndex();
    ManageDocument* doc = index < m_documents.size() ? GetDocFromTabIndex(index) : nullptr;
    bool undo = false;
    bool redo = false;
    editHistory(doc ? doc->getScintilla() : nullptr, &undo, &redo);
    bool fieldUndo = false;
    bool fieldRedo = false;
    editHistory(editTarget(), &fieldUndo, &fieldRedo);
    m_title->m_actionUndo->setEnabled(undo || fieldUndo);
    m_title->m_actionRedo->setEnabled(redo || fieldRedo);
}

void MyMainWindow::undo()
{
    // The text's way back to its saved state takes the "*" with it
    // (followSavedState).
    editWhereTheFocusIs(EditCommand::Undo);
}

void MyMainWindow::redo()
{
    editWhereTheFocusIs(EditCommand::Redo);
}

// ---------------------------------------------------------------------------
// Edit commands: they act where the keyboard is

namespace {

using EditCommand = MyMainWindow::EditCommand;

bool changesText(EditCommand command)
{
    return command != EditCommand::Copy && command != EditCommand::SelectAll;
}

// A line edit, a text edit and a plain text edit name their commands alike.
template <typename Edit>
void runOn(Edit* edit, EditCommand command)
{
    if (changesText(command) && edit->isReadOnly())
        return;
    switch (command) {
    case EditCommand::Cut: edit->cut(); break;
    case EditCommand::Copy: edit->copy(); break;
    case EditCommand::Paste: edit->paste(); break;
    case EditCommand::SelectAll: edit->selectAll(); break;
    case EditCommand::Undo: edit->undo(); break;
    case EditCommand::Redo: edit->redo(); break;
    }
}

// The text field of a widget that edits text through one (an editable
// combo box, a spin box), or the widget itself.
QWidget* textField(QWidget* widget)
{
    if (auto* combo = qobject_cast<QComboBox*>(widget))
        return combo->lineEdit();
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(widget))
        return spin->findChild<QLineEdit*>();
    return widget;
}

} // namespace

bool MyMainWindow::runEditCommand(QWidget* widget, EditCommand command)
{
    if (auto* editor = qobject_cast<QsciScintilla*>(widget)) {
        // A read-only pane (the output and search panes, a document while
        // debugging) is copied from and selected, never changed.
        if (changesText(command) && editor->isReadOnly())
            return true;
        switch (command) {
        case EditCommand::Cut: editor->cut(); break;
        case EditCommand::Copy: editor->copy(); break;
        case EditCommand::Paste: editor->paste(); break;
        case EditCommand::SelectAll: editor->selectAll(true); break;
        case EditCommand::Undo: editor->undo(); break;
        case EditCommand::Redo: editor->redo(); break;
        }
        return true;
    }
    widget = textField(widget);
    if (auto* line = qobject_cast<QLineEdit*>(widget))
        runOn(line, command);
    else if (auto* text = qobject_cast<QTextEdit*>(widget))
        runOn(text, command);
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(widget))
        runOn(plain, command);
    else
        return false;
    return true;
}

void MyMainWindow::editHistory(QWidget* widget, bool* undo, bool* redo)
{
    *undo = false;
    *redo = false;
    if (auto* editor = qobject_cast<QsciScintilla*>(widget)) {
        if (!editor->isReadOnly()) {
            *undo = editor->isUndoAvailable();
            *redo = editor->isRedoAvailable();
        }
        return;
    }
    widget = textField(widget);
    if (auto* line = qobject_cast<QLineEdit*>(widget)) {
        if (!line->isReadOnly()) {
            *undo = line->isUndoAvailable();
            *redo = line->isRedoAvailable();
        }
    } else if (auto* text = qobject_cast<QTextEdit*>(widget)) {
        if (!text->isReadOnly()) {
            *undo = text->document()->isUndoAvailable();
            *redo = text->document()->isRedoAvailable();
        }
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(widget)) {
        if (!plain->isReadOnly()) {
            *undo = plain->document()->isUndoAvailable();
            *redo = plain->document()->isRedoAvailable();
        }
    }
}

QWidget* MyMainWindow::editTarget() const
{
    // The widget with the focus, where it lies in this window (a floating
    // dock of it included); elsewhere (a button of the title bar or the
    // tool bar took it with a click, a menu is open) the widget of this
    // window that had it last.
    QWidget* focus = QApplication::focusWidget();
    for (QWidget* w = focus; w; w = w->parentWidget()) {
        if (w == this)
            return focus;
        if (w->isWindow() && !qobject_cast<QDockWidget*>(w))
            break;
    }
    return focusWidget();
}

void MyMainWindow::editWhereTheFocusIs(EditCommand command)
{
    // Where the keyboard is in no widget of the window, the current
    // document; a widget that edits no text (the project tree, a button)
    // takes none of the commands.
    QWidget* target = editTarget();
    if (!target)
        target = getCurrentDocument();
    if (!target || !runEditCommand(target, command))
        return;
    if (command == EditCommand::Undo || command == EditCommand::Redo)
        updateUndoRedoButton();
}

void MyMainWindow::cut()
{
    editWhereTheFocusIs(EditCommand::Cut);
}

void MyMainWindow::copy()
{
    editWhereTheFocusIs(EditCommand::Copy);
}

void MyMainWindow::paste()
{
    editWhereTheFocusIs(EditCommand::Paste);
}

void MyMainWindow::selectAll()
{
    editWhereTheFocusIs(EditCommand::SelectAll);
}

void MyMainWindow::comment()
{
    ManageDocument* doc = GetDocFromTabIndex(m_codeWidget->currentIndex());
    if (!doc)
        return;
    const QString path = doc->getFileName();
    if (endsWithSuffix(path, ".lua"))
        doc->setComment(QStringLiteral("--"));
    else if (!endsWithSuffix(path, ".json"))
        doc->setComment(QStringLiteral("//"));
}

void MyMainWindow::fold()
{
    ManageDocument* doc = GetDocFromTabIndex(m_codeWidget->currentIndex());
    if (!doc)
        return;
    if (endsWithSuffix(doc->getFileName(), ".lua"))
        doc->fold();
    else
        m_debugInfo->inputString(tr("Only support the Lua files"));
}

void MyMainWindow::setWrapWord(bool checked)
{
    // The setting changes through the open editors; with none open nothing
    // changes, and the menu goes on showing the setting.
    const int tabs = qMin(m_codeWidget->count(), m_documents.size());
    for (int i = 0; i < tabs; ++i) {
        if (ManageDocument* doc = GetDocFromTabIndex(i))
            doc->SetWrapWord(checked);
    }
    m_title->m_actionWrapWord->setChecked(ManageDocument::sIsWrapWord);
}

void MyMainWindow::setTabWidth()
{
    TabWidthSettingDlg dialog(ManageDocument::sTabWidth, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const int width = dialog.GetTabWidth();
    if (width <= 0)
        return;
    for (ManageFile* file : qAsConst(m_documents)) {
        if (auto* doc = qobject_cast<ManageDocument*>(file))
            doc->SetTabWidth(width);
    }
}

void MyMainWindow::setFont()
{
    const int index = m_codeWidget->currentIndex();
    if (index < 0 || index >= m_documents.size())
        return;
    ManageDocument* doc = GetDocFromTabIndex(index);
    if (!doc)
        return;
    QsciLexer* lexer = doc->lexer();
    if (lexer) {
        // "ok" restyles the shared lexer, so every document of the kind.
        SetLexerDialog dialog(lexer, this);
        dialog.exec();
        return;
    }
    // A document without a lexer: its font and text colour are the
    // "Default" style of a lexer made for the dialog.
    TextDocument* editor = doc->getScintilla();
    QsciLexerCPP plain;
    plain.setDefaultFont(editor->font());
    plain.setDefaultColor(editor->color());
    plain.setFont(editor->font(), -1);
    plain.setColor(editor->color(), -1);
    QsciLexer* edited = &plain;
    SetLexerDialog dialog(edited, this);
    if (dialog.exec() == QDialog::Accepted) {
        editor->setFont(plain.font(QsciLexerCPP::Default));
        editor->setColor(plain.color(QsciLexerCPP::Default));
    }
}

// ---------------------------------------------------------------------------
// Bookmarks

void MyMainWindow::addOrRemoveBookmark()
{
    ManageDocument* doc = GetDocFromTabIndex(m_codeWidget->currentIndex());
    if (!doc)
        return;
    TextDocument* editor = doc->getScintilla();
    const int line = qMax(0, editor->getCurrentLine());
    const bool removed = editor->markersAtLine(line) & (1u << ManageDocument::BookmarkMarker);
    doc->addOrRemoveBookmark();
    // A file without unsaved changes has its bookmarks stored with the
    // request: no save will come to write them.
    m_command->throttleBookMark(doc, true, !doc->isSave(), removed ? line : -1);
}

void MyMainWindow::findLastBookmark()
{
    stepBookmark(false);
}

void MyMainWindow::findNextBookmark()
{
    stepBookmark(true);
}

void MyMainWindow::stepBookmark(bool forward)
{
    ManageDocument* doc = GetDocFromTabIndex(m_codeWidget->currentIndex());
    if (!doc)
        return;
    if ((forward ? doc->findNextBookmark(true) : doc->findLastBookmark(true)) >= 0)
        return;
    const QString relative = forward ? m_command->GetNextFile(doc->getFileName())
                                     : m_command->GetPreviousFile(doc->getFileName());
    if (relative.isEmpty())
        return;
    // A file that cannot be opened leaves the caret where it was.
    if (!addFileWidget(m_workPath + QLatin1Char('/') + relative, true))
        return;
    ManageDocument* target = GetDocFromTabIndex(m_codeWidget->currentIndex());
    if (!target)
        return;
    TextDocument* editor = target->getScintilla();
    editor->setCursorPosition(forward ? 0 : editor->lines(), 0);
    QPointer<ManageDocument> guard(target);
    auto finish = [guard, forward]() {
        if (!guard)
            return;
        if (forward)
            guard->findNextBookmark(false);
        else
            guard->findLastBookmark(false);
    };
    if (target->bookmarksLoaded()) {
        finish();
        return;
    }
    // A file opened just now: its stored bookmarks are still loading.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(target, &ManageDocument::bookmarksShown, this, [connection, finish]() {
        QObject::disconnect(*connection);
        finish();
    });
}

void MyMainWindow::findNextBookmarkInFile()
{
    if (ManageDocument* doc = GetDocFromTabIndex(m_codeWidget->currentIndex()))
        doc->findNextBookmarkInFile();
}

void MyMainWindow::OnGotoBookMark(QString fileName, int line)
{
    // onJumpTopSymbol keeps the caret on the line when it is shorter.
    onJumpTopSymbol(m_workPath + QLatin1Char('/') + fileName, line, 9);
}

void MyMainWindow::OnDeleteBookMark(QString projectName, QString fileName, int line)
{
    const QString path = m_workPath + QLatin1Char('/') + projectName + QLatin1Char('/') + fileName;
    if (auto* doc = qobject_cast<ManageDocument*>(m_documents.value(path))) {
        doc->removeBookmark(line);
        m_command->updateBookMark(doc, true, !doc->isSave(), line);
        return;
    }
    m_command->DeleteOneBookMarkData(projectName, fileName, line);
}

// ---------------------------------------------------------------------------
// Check and format

void MyMainWindow::checkCode()
{
    if (m_documents.isEmpty())
        return;
    ManageDocument* doc = GetDocFromTabIndex(m_codeWidget->currentIndex());
    if (!doc)
        return;
    const QString path = doc->getFileName();
    if ((endsWithSuffix(path, ".lua") || endsWithSuffix(path, ".json"))
        && doc->getScintilla()->SendScintilla(QsciScintilla::SCI_GETLENGTH) > kMostCheckedBytes) {
        m_debugInfo->inputString(QStringLiteral("error:")
                                 + QObject::tr("the file(%1) is larger than %2 MB, it is not checked here; its "
                                               "package build checks it")
                                       .arg(path)
                                       .arg(kMostCheckedBytes >> 20));
        return;
    }
    QString text = doc->getScintilla()->text();
    // The rows of the message's line numbers are the editor's.
    lineFeedsOnly(text);
    QString result;
    if (endsWithSuffix(path, ".lua")) {
        if (!m_luaState) {
            m_luaState = luaL_newstate();
            luaL_openlibs(m_luaState);
        }
        result = checkLuaCode(path, m_luaState, text);
    } else if (endsWithSuffix(path, ".json")) {
        result = checkJsonCode(path, text);
    } else {
        MyMessageBox::information(this, QObject::tr("tip"), QObject::tr("the file is not supported!"),
                                  QMessageBox::Ok, QMessageBox::NoButton);
        return;
    }
    if (result.isEmpty())
        result = QObject::tr("no error");
    m_debugInfo->inputString(result.remove(QLatin1Char('\n')));
}

void MyMainWindow::sortCode()
{
    if (m_documents.isEmpty())
        return;
    ManageDocument* doc = GetDocFromTabIndex(m_codeWidget->currentIndex());
    if (!doc)
        return;
    TextDocument* editor = doc->getScintilla();
    const QString path = doc->getFileName();
    if ((endsWithSuffix(path, ".lua") || endsWithSuffix(path, ".json"))
        && editor->SendScintilla(QsciScintilla::SCI_GETLENGTH) > kMostFormattedBytes) {
        m_debugInfo->inputString(QStringLiteral("error:")
                                 + QObject::tr("the file(%1) is larger than %2 MB, it is not formatted")
                                       .arg(path)
                                       .arg(kMostFormattedBytes >> 20));
        return;
    }
    QString text = editor->text();
    lineFeedsOnly(text);
    int line = 0;
    int column = 0;
    editor->getCursorPosition(&line, &column);
    QString out;
    QString error;
    if (endsWithSuffix(path, ".lua")) {
        if (!m_luaState) {
            m_luaState = luaL_newstate();
            luaL_openlibs(m_luaState);
        }
        error = checkLuaCode(path, m_luaState, text);
        if (error.isEmpty())
            error = sortLuaCode(text, out);
    } else if (endsWithSuffix(path, ".json")) {
        error = sortJsonCode(text, out);
    } else {
        MyMessageBox::information(this, QObject::tr("tip"), QObject::tr("the file is not supported!"),
                                  QMessageBox::Ok, QMessageBox::NoButton);
        return;
    }
    if (!error.isEmpty()) {
        m_debugInfo->inputString(error.remove(QLatin1Char('\n')));
        return;
    }
    if (out == text)
        return;  // already in form: the document stays unmodified
    replaceFormatted(editor, text, out);
    editor->setCursorPosition(line, column);
}
