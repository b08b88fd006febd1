// The main window's command-panel slots and views.  The views and their
// filters exist so the panel's wiring is complete; filling them is the
// command panel's work.

#include "shell/mymainwindow.h"

#include <QLineEdit>

#include "commands/instruction.h"
#include "commands/mycommand.h"
#include "editor/managedocument.h"
#include "editor/textdocument.h"
#include "shell/mytabwidget.h"
#include "shell/mytreeview.h"

namespace {

MyTreeView* makeCommandTree(const QString& name, Instruction* tip, QWidget* parent)
{
    auto* view = tip ? new MyTreeView(tip, parent) : new MyTreeView(parent);
    view->setObjectName(name);
    view->setHeaderHidden(true);
    view->hide();
    return view;
}

QLineEdit* makeFilter(QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->hide();
    return edit;
}

} // namespace

void MyMainWindow::initCommandView()
{
    m_commandView = makeCommandTree(QStringLiteral("_command_view"), nullptr, m_command);
    m_commandFilter = makeFilter(m_command);
}

void MyMainWindow::initRecentCommandView()
{
    m_recentCommandView = makeCommandTree(QStringLiteral("_command_recent_view"), m_tipWidget, m_command);
    m_recentCommandFilter = makeFilter(m_command);
}

void MyMainWindow::initUICommandView()
{
    m_uiCommandView = makeCommandTree(QStringLiteral("_ui_command_view"), nullptr, m_command);
    m_uiCommandFilter = makeFilter(m_command);
}

void MyMainWindow::initBoolMarkView()
{
    m_bookmarkView = makeCommandTree(QStringLiteral("_bookmark_view"), nullptr, m_command);
}

void MyMainWindow::filterCommand(const QString& text) { Q_UNUSED(text); }
void MyMainWindow::filterRecentCommand(const QString& text) { Q_UNUSED(text); }
void MyMainWindow::filterUiCommand(const QString& text) { Q_UNUSED(text); }
void MyMainWindow::gotoScriptCommand(const QModelIndex& index) { Q_UNUSED(index); }
void MyMainWindow::enterScriptCommand() {}
void MyMainWindow::insertRecentCommand(const QModelIndex& index) { Q_UNUSED(index); }

void MyMainWindow::expandItem(const QModelIndex& index)
{
    if (m_recentCommandView && index.isValid())
        m_recentCommandView->setExpanded(index, !m_recentCommandView->isExpanded(index));
}

void MyMainWindow::enterRecentCommand() {}
void MyMainWindow::insertUiCommand(const QModelIndex& index) { Q_UNUSED(index); }
void MyMainWindow::enterUiCommand() {}

void MyMainWindow::copyCommand(const QString& command, const QString& block)
{
    Q_UNUSED(command);
    Q_UNUSED(block);
    if (ManageDocument* doc = GetDocFromTabIndex(m_codeWidget->currentIndex()))
        doc->getScintilla()->paste();
    m_tipWidget->hide();
}

void MyMainWindow::reLoadCurrentFileKeys() {}
void MyMainWindow::onDocLinesChanged()
{
    ManageDocument* doc = documentOfEditor(sender());
    if (!doc)
        doc = GetDocFromTabIndex(m_codeWidget->currentIndex());
    if (doc)
        requestBookmarkRefresh(doc, false, false);
}
