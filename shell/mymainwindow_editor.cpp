// The main window's document operations.  The editor subsystem fills in the
// commands that are placeholders here (find, bookmarks, check and format,
// reload); what the frame itself relies on is here in full: opening a file in
// a tab, the unsaved-documents test, closing with the save question and
// saving a tab.

#include "shell/mymainwindow.h"

#include <Qsci/qscilexer.h>

#include <QAction>
#include <QApplication>
#include <QDebug>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QTabBar>
#include <QTabWidget>
#include <QUrl>
#include <QVariant>
#include <QtConcurrent>

#include "commands/mycommand.h"
#include "device/managedebuginfo.h"
#include "editor/managedocument.h"
#include "editor/refreshctags.h"
#include "editor/searchdialogs_standin.h"
#include "editor/textdocument.h"
#include "editor/textfile.h"
#include "shell/mymessagebox.h"
#include "shell/mytabwidget.h"
#include "shell/mywindowtitle.h"
#include "shell/seams.h"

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

bool MyMainWindow::isSave()
{
    for (int i = 0; i < m_codeWidget->count(); ++i) {
        ManageDocument* doc = GetDocFromTabIndex(i);
        if (doc && doc->isSave())
            return true;
    }
    return false;
}

ManageDocument* MyMainWindow::GetDocFromTabIndex(int index)
{
    if (index < 0 || index >= m_codeWidget->count() || index >= m_documents.size())
        return nullptr;
    const QString path = m_codeWidget->tabToolTip(index);
    if (ManageFile* file = m_documents.value(path))
        return qobject_cast<ManageDocument*>(file);
    if (m_codeWidget->count() == m_documents.size())
        return qobject_cast<ManageDocument*>(m_documents.first());
    return nullptr;
}

int MyMainWindow::GetTabIndexFromToolTip(const QString& path)
{
    for (int i = 0; i < m_codeWidget->count(); ++i) {
        if (m_codeWidget->tabToolTip(i).compare(path, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

bool MyMainWindow::addFileWidget(const QString& path, bool checkCharset)
{
    Q_UNUSED(checkCharset);
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile())
        return false;
    const QString suffix = info.suffix().toLower();
    if (suffix == QLatin1String("jpg") || suffix == QLatin1String("bmp") || suffix == QLatin1String("png")) {
        Seams::openUrl(QUrl::fromLocalFile(path));
        return false;
    }
    const int existing = GetTabIndexFromToolTip(path);
    if (existing >= 0 && m_documents.contains(m_codeWidget->tabToolTip(existing))) {
        m_codeWidget->setCurrentIndex(existing);
        return true;
    }
    QString text;
    const QString error = readFile(path, text, m_codec);
    if (!error.isEmpty()) {
        m_debugInfo->inputString(QStringLiteral("error:") + error);
        return false;
    }
    QsciLexer* lexer = nullptr;
    if (suffix == QLatin1String("lua"))
        lexer = m_lexers.value(1);
    else if (suffix == QLatin1String("json"))
        lexer = m_lexers.value(2);
    auto* doc = new ManageDocument(m_codeWidget, path, lexer, m_font, m_color, m_tipWidget, nullptr);
    doc->getScintilla()->setText(text);
    doc->setSaveState(false);
    m_documents.insert(path, doc);
    const int index = m_codeWidget->addTab(doc->getWidget(), info.fileName());
    m_codeWidget->setTabToolTip(index, path);
    connect(doc->getScintilla(), SIGNAL(textChanged()), this, SLOT(modifyDocument()));
    connect(doc->getScintilla(), SIGNAL(linesChanged()), this, SLOT(onDocLinesChanged()));
    connect(doc, SIGNAL(changedOutside()), this, SLOT(changeDocument()));
    connect(doc, SIGNAL(updateBreakpoint(bool, QString, int)), this, SLOT(OnAddOrRemoveBreakpoint(bool, QString, int)));
    m_codeWidget->setCurrentIndex(index);
    return true;
}

void MyMainWindow::closeUnvalidFile(const QString& path)
{
    if (!m_documents.contains(path))
        return;
    const int index = GetTabIndexFromToolTip(path);
    if (index >= 0)
        m_codeWidget->removeTab(index);
    delete m_documents.take(path);
}

void MyMainWindow::openLastFiles()
{
    if (m_lastOpenFiles.isEmpty())
        return;
    QString current;
    for (const QString& path : qAsConst(m_lastOpenFiles)) {
        if (addFileWidget(path, true))
            current = path;
    }
    if (current.isEmpty())
        return;
    const int index = GetTabIndexFromToolTip(current);
    if (index >= 0)
        m_codeWidget->setCurrentIndex(index);
    if (current.endsWith(QLatin1String(".lua")))
        m_command->setCurrentSource(1);
    else if (current.endsWith(QLatin1String(".json")))
        m_command->setCurrentSource(2);
    m_debugInfo->inputString(QObject::tr("the last file is open now"));
}

bool MyMainWindow::saveFileIndex(int index)
{
    ManageDocument* doc = GetDocFromTabIndex(index);
    if (!doc)
        return false;
    if (!doc->isSave()) {
        updateTabName(index, false);
        return false;
    }
    const QString error = doc->save(m_codec);
    emit saveFileResult(error);
    if (!error.isEmpty())
        return false;
    // The unsaved flag clears only once the text is on disk.
    doc->setSaveState(false);
    updateTabName(index, false);
    return true;
}

void MyMainWindow::updateTabName(int index, bool modified)
{
    ManageDocument* doc = GetDocFromTabIndex(index);
    if (!doc)
        return;
    const QString name = QFileInfo(doc->getFileName()).fileName();
    m_codeWidget->setTabText(index, modified ? QStringLiteral("*") + name : name);
}

void MyMainWindow::updateUndoRedoButton()
{
    ManageDocument* doc = GetDocFromTabIndex(m_codeWidget->currentIndex());
    m_title->m_actionUndo->setEnabled(doc && doc->getScintilla()->isUndoAvailable());
    m_title->m_actionRedo->setEnabled(doc && doc->getScintilla()->isRedoAvailable());
}

bool MyMainWindow::closeDocument(int index, bool is_force)
{
    Q_UNUSED(is_force);
    if (index < 0 || index >= m_codeWidget->count())
        return false;
    ManageDocument* doc = GetDocFromTabIndex(index);
    if (!doc)
        return false;
    if (doc->isSave()) {
        const auto answer = MyMessageBox::information(
            this, QObject::tr("tip"),
            QObject::tr("Do you want to save the modified file(") + doc->getFileName() + QStringLiteral(")?"),
            QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
        // Cancel keeps the tab, also during the quit, which then stops.
        if (answer == QMessageBox::Cancel)
            return true;
        if (answer == QMessageBox::Yes && !saveFileIndex(index))
            return true;  // a failed save keeps the text in its tab
    }
    m_codeWidget->removeTab(index);
    m_documents.remove(m_documents.key(doc));
    delete doc;
    return false;
}

void MyMainWindow::OnSaveFileResult(QString tip)
{
    if (tip.isEmpty())
        return;
    MyMessageBox::information(this, QObject::tr("tip"), tip, QMessageBox::Ok, QMessageBox::NoButton);
    m_debugInfo->inputString(QObject::tr("save file failed"));
}

void MyMainWindow::OnUpdateTabName(int index)
{
    updateTabName(index, false);
}

void MyMainWindow::closeCurrentPage()
{
    closeDocument(m_codeWidget->currentIndex());
}

void MyMainWindow::saveFile()
{
    if (saveFileIndex(m_codeWidget->currentIndex())) {
        if (ManageProject* project = getCurrentProject(false))
            RefreshCtagsFilee(project);
    }
}

void MyMainWindow::cut()
{
    if (ManageDocument* doc = GetDocFromTabIndex(m_codeWidget->currentIndex()))
        doc->getScintilla()->cut();
}

void MyMainWindow::copy()
{
    if (auto* focused = qobject_cast<QsciScintilla*>(QApplication::focusWidget())) {
        focused->copy();
        return;
    }
    if (ManageDocument* doc = GetDocFromTabIndex(m_codeWidget->currentIndex()))
        doc->getScintilla()->copy();
}

void MyMainWindow::paste()
{
    if (ManageDocument* doc = GetDocFromTabIndex(m_codeWidget->currentIndex()))
        doc->getScintilla()->paste();
}

void MyMainWindow::selectAll()
{
    if (ManageDocument* doc = GetDocFromTabIndex(m_codeWidget->currentIndex()))
        doc->getScintilla()->selectAll();
}

void MyMainWindow::undo()
{
    if (ManageDocument* doc = GetDocFromTabIndex(m_codeWidget->currentIndex()))
        doc->getScintilla()->undo();
    updateUndoRedoButton();
}

void MyMainWindow::redo()
{
    if (ManageDocument* doc = GetDocFromTabIndex(m_codeWidget->currentIndex()))
        doc->getScintilla()->redo();
    updateUndoRedoButton();
}

void MyMainWindow::comment() {}
void MyMainWindow::fold() {}
void MyMainWindow::search() {}
void MyMainWindow::searchAll() {}
void MyMainWindow::replace() {}
void MyMainWindow::searchSymbol() {}
void MyMainWindow::addOrRemoveBookmark() {}
void MyMainWindow::findLastBookmark() {}
void MyMainWindow::findNextBookmark() {}
void MyMainWindow::findNextBookmarkInFile() {}
void MyMainWindow::checkCode() {}
void MyMainWindow::sortCode() {}

void MyMainWindow::setWrapWord(bool checked)
{
    for (ManageFile* file : qAsConst(m_documents)) {
        if (auto* doc = qobject_cast<ManageDocument*>(file))
            doc->SetWrapWord(checked);
    }
}

void MyMainWindow::setTabWidth() {}

void MyMainWindow::changeDocument(int index)
{
    Q_UNUSED(index);
    updateUndoRedoButton();
}

void MyMainWindow::modifyDocument()
{
    const int index = m_codeWidget->currentIndex();
    ManageDocument* doc = GetDocFromTabIndex(index);
    if (!doc)
        return;
    doc->setSaveState(true);
    updateTabName(index, true);
    updateUndoRedoButton();
}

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
    const int index = m_codeWidget->tabBar()->tabAt(pos);
    switch (action->data().toInt()) {
    case 15:
        closeDocument(index);
        break;
    case 16:
        for (int i = m_codeWidget->count() - 1; i >= 0; --i) {
            if (i != index)
                closeDocument(i);
        }
        break;
    case 17:
        for (int i = m_codeWidget->count() - 1; i >= 0; --i)
            closeDocument(i);
        break;
    case 18:
        if (ManageDocument* doc = GetDocFromTabIndex(index))
            Seams::openUrl(QUrl::fromLocalFile(QFileInfo(doc->getFileName()).absolutePath()));
        break;
    default:
        break;
    }
}

void MyMainWindow::onJumpTopSymbol(QString file, int line, int index)
{
    Q_UNUSED(index);
    if (!addFileWidget(file, true))
        return;
    if (ManageDocument* doc = GetDocFromTabIndex(m_codeWidget->currentIndex())) {
        doc->getScintilla()->setCursorPosition(qMax(0, line), 0);
        doc->getScintilla()->ensureLineVisible(qMax(0, line));
    }
}

void MyMainWindow::OnGotoBookMark(QString fileName, int line)
{
    onJumpTopSymbol(m_workPath + QLatin1Char('/') + fileName, line);
}

void MyMainWindow::OnDeleteBookMark(QString projectName, QString fileName, int line)
{
    Q_UNUSED(projectName);
    Q_UNUSED(fileName);
    Q_UNUSED(line);
}

void MyMainWindow::OnSerchResultMouseDoubleClick() {}

void MyMainWindow::OnFinishSearch(QStringList lines, bool clear)
{
    if (clear) {
        m_searchInfo->clear();
        m_debugTabs->setCurrentWidget(m_searchEdit);
    }
    m_searchInfo->inputStrings(lines, false);
}

void MyMainWindow::dragEnterEvent(QDragEnterEvent* e)
{
    if (e->mimeData()->hasUrls())
        e->acceptProposedAction();
}

void MyMainWindow::dropEvent(QDropEvent* e)
{
    for (const QUrl& url : e->mimeData()->urls()) {
        if (url.isLocalFile())
            addFileWidget(url.toLocalFile(), true);
    }
}
