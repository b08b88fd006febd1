// The main window's find commands: find and replace in the current document,
// find in project with its result pane, and the symbol search.

#include "shell/mymainwindow.h"

#include <Qsci/qsciscintilla.h>

#include <QFileInfo>
#include <QTabWidget>

#include "device/managedebuginfo.h"
#include "projects/searchalldialog.h"
#include "editor/findinproject.h"
#include "editor/searchreplacedialog.h"
#include "editor/textdocument.h"
#include "editor/vornsymbolsearchdialog.h"
#include "projects/dirfunctions.h"
#include "projects/manageproject.h"
#include "common/mytabwidget.h"
#include "base/shownnames.h"

namespace {

void showFindDialog(SearchReplaceDialog* dialog, MyMainWindow* window, bool replaceMode)
{
    dialog->setType([window]() { return window->getCurrentDocument(); }, replaceMode);
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

} // namespace

void MyMainWindow::search()
{
    if (m_codeWidget->currentIndex() >= 0 && !m_documents.isEmpty())
        showFindDialog(m_searchReplace, this, false);
}

void MyMainWindow::replace()
{
    if (m_codeWidget->currentIndex() >= 0 && !m_documents.isEmpty())
        showFindDialog(m_searchReplace, this, true);
}

void MyMainWindow::searchAll()
{
    // Projects loaded since the last time are offered too.
    m_searchAll->refreshProjects();
    if (ManageProject* project = getCurrentProject(false))
        m_searchAll->SetCurrentProjectName(QFileInfo(project->getProjectFileName()).completeBaseName());
    m_searchAll->exec();
}

void MyMainWindow::OnFinishSearch(QStringList lines, bool clear, QVector<RowTarget> targets)
{
    if (clear) {
        m_searchInfo->clear();
        m_debugTabs->setCurrentWidget(m_searchEdit);
    }
    m_searchInfo->inputRows(lines, targets, false);
}

void MyMainWindow::OnSerchResultMouseDoubleClick()
{
    QsciScintilla* pane = m_searchInfo->getScintilla();
    if (!pane)
        return;
    int line = 0;
    int index = 0;
    pane->getCursorPosition(&line, &index);
    // The row leads to the file it was found in: its text shows the name
    // escaped and is never read back.
    const RowTarget target = m_searchInfo->rowTarget(line);
    if (!target.leadsSomewhere())
        return;
    const QString shown = oneLineText(target.file);
    if (!QFileInfo(target.file).isFile()) {
        m_debugInfo->inputString(QStringLiteral("error:")
                                 + QObject::tr("the file(%1) is not there any more, it is not opened").arg(shown));
        return;
    }
    // Only a script of a loaded project is opened from here.
    bool inside = false;
    for (ManageProject* project : qAsConst(m_projects)) {
        if (project && (isPathInside(target.file, project->getSourcePath())
                        || isPathInside(target.file, project->getUiPath()))) {
            inside = true;
            break;
        }
    }
    if (!inside) {
        m_debugInfo->inputString(QStringLiteral("error:")
                                 + QObject::tr("the file(%1) is in no loaded project, it is not opened").arg(shown));
        return;
    }
    onJumpTopSymbol(target.file, target.line, 0);
}

void MyMainWindow::searchSymbol()
{
    ManageProject* project = getCurrentProject(true);
    if (!project)
        return;
    QsciScintilla* editor = getCurrentDocument();
    const QString selected = editor ? editor->selectedText() : QString();
    if (editor)
        editor->clearFocus();
    m_symbolSearch->SetData(project->getProjectCtagsPath(), selected);
    // Over the editor area, near its top.
    const QPoint top = m_codeWidget->mapToGlobal(QPoint((m_codeWidget->width() - m_symbolSearch->width()) / 2, 40));
    m_symbolSearch->move(top);
    m_symbolSearch->show();
    m_symbolSearch->raise();
    m_symbolSearch->activateWindow();
}
