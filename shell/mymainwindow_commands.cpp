// The main window's side-panel pages that live in the window: the API list
// with its call tips, the UI-control snippets and the script-function tree,
// each a search box over a filtered tree; the insertion of examples and
// snippets into the current editor.

#include "shell/mymainwindow.h"

#include <QApplication>
#include <QClipboard>
#include <QDomDocument>
#include <QFile>
#include <QFrame>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QStandardItemModel>
#include <QTimer>
#include <QVBoxLayout>

#include <Qsci/qsciapis.h>
#include <Qsci/qscilexer.h>

#include "commands/apiindex.h"
#include "editor/calltiplist.h"
#include "common/instruction.h"
#include "commands/mycommand.h"
#include "commands/myfilterproxymodel.h"
#include "commands/mylineedit.h"
#include "commands/panelstyle.h"
#include "device/managedebuginfo.h"
#include "editor/codecheck.h"
#include "editor/functionlister.h"
#include "editor/lualexer.h"
#include "editor/managedocument.h"
#include "editor/managelua.h"
#include "editor/textdocument.h"
#include "editor/uicommandparser.h"
#include "common/mytabwidget.h"
#include "common/mytreeview.h"
#include "base/pooltask.h"
#include "common/seams.h"

namespace {

struct CommandPage {
    MyTreeView* tree = nullptr;
    MyFilterProxyModel* proxy = nullptr;
    MyLineEdit* box = nullptr;
};

// The layout shared by pages 1 to 3: a search box, a separator line and the
// tree, over a filter model of `model`; the filter model belongs to `owner`.
CommandPage buildCommandPage(QWidget* page, const QString& treeName, Instruction* popup, bool apiPage,
                             QStandardItemModel* model, QObject* owner)
{
    CommandPage built;
    built.tree = popup ? new MyTreeView(popup, page) : new MyTreeView(page);
    built.tree->setObjectName(treeName);
    const QString selector = QStringLiteral("QTreeView#") + treeName;
    const QString itemRule = apiPage ? QStringLiteral("{color:#b0b2b3;height:28px;font:11px;") : QStringLiteral("{color:#b0b2b3;");
    built.tree->setStyleSheet(selector + QStringLiteral("::item") + itemRule
                              + QStringLiteral("border:1px solid black;border-left-color:transparent;"
                                               "border-right-color:transparent;border-top-color:transparent;}")
                              + selector + QStringLiteral("::item:selected{background:#0090ff;color:white;}")
                              + selector + QStringLiteral("::item:hover{color:white;}"));
    setPanelScrollBars(built.tree, true);
    built.tree->setHeaderHidden(true);
    if (!apiPage)
        built.tree->setExpandsOnDoubleClick(false);

    built.proxy = new MyFilterProxyModel();
    built.proxy->setParent(owner);
    built.proxy->setFilterType(false);
    built.proxy->setFilterCaseSensitivity(Qt::CaseInsensitive);
    built.proxy->setSourceModel(model);
    built.tree->setModel(built.proxy);

    built.box = new MyLineEdit(built.tree, page, popup);
    built.box->setMinimumHeight(27);
    built.box->setMaximumHeight(27);
    built.box->setMouseTracking(true);
    // A dark field on the panel's dark ground, with light text; its border
    // turns blue while it has the keyboard.
    built.box->setStyleSheet(QStringLiteral("QLineEdit{border-image:none;background-color:#1f2022;color:#dddee0;"
                                            "border:1px solid #55585e;border-radius:2px;"
                                            "selection-background-color:#0090ff;"
                                            "margin-left:4px;margin-bottom:5px;margin-right:4px;}"
                                            "QLineEdit:focus{border-color:#0090ff;}"));
    built.box->setPlaceholderText(QObject::tr("search..."));

    auto* line = new QFrame(apiPage ? page : nullptr);
    line->setObjectName(QStringLiteral("split_line"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setLineWidth(1);
    line->setMaximumHeight(1);
    line->setMouseTracking(true);
    line->setStyleSheet(QStringLiteral("border-image:url(:/images/images/command_back_line.png);margin-top:20px;"));

    auto* boxRow = new QHBoxLayout();
    boxRow->setContentsMargins(0, 0, 0, 0);
    boxRow->setSpacing(0);
    boxRow->addWidget(built.box);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 5, 0, 0);
    column->setSpacing(0);
    column->addLayout(boxRow);
    column->addWidget(line);
    column->addWidget(built.tree);
    built.tree->setMouseTracking(true);
    return built;
}

// Whether `index` of the tab widget is an open document's tab.
bool isEditorTab(int index, int documents)
{
    return index >= 0 && index < documents;
}

// The rows of the script-function page: one per function, and where the
// list stops before the text's end a last row that says from which line on
// nothing is listed (it leads nowhere: its line is -1).
void showFunctionRows(QStandardItemModel* model, const QList<FunctionUnit>& functions, int stoppedAt)
{
    QList<FunctionUnit> rows = functions;
    if (stoppedAt >= 0) {
        FunctionUnit note;
        note.name = QObject::tr("functions from line %1 on are not listed").arg(stoppedAt + 1);
        rows.append(note);
    }
    // An edit that changes no definition leaves the rows, with the selection
    // and the scroll position, as they are.
    if (model->rowCount() == rows.size()) {
        bool same = true;
        for (int row = 0; same && row < rows.size(); ++row) {
            const QStandardItem* item = model->item(row);
            same = item->text() == rows.at(row).name && item->data(Qt::UserRole + 1).toInt() == rows.at(row).line;
        }
        if (same)
            return;
    }
    QList<QStandardItem*> items;
    items.reserve(rows.size());
    for (const FunctionUnit& function : qAsConst(rows)) {
        QStandardItem* item = makePanelListItem(function.name);
        item->setData(function.line, Qt::UserRole + 1);
        items.append(item);
    }
    if (stoppedAt >= 0) {
        items.last()->setToolTip(QObject::tr("the list holds the functions of the first %1 MB of the text, at most %2 of them")
                                     .arg(FunctionLister::kMostBytes >> 20)
                                     .arg(FunctionLister::kMostFunctions));
    }
    model->clear();
    // One insertion for all rows: row by row, the filter and the view above
    // the model take time with the square of the rows.
    if (!items.isEmpty())
        model->invisibleRootItem()->appendRows(items);
}

} // namespace

// ---------------------------------------------------------------------------
// Pages

void MyMainWindow::initCommandView()
{
    m_commandModel = new QStandardItemModel(this);
    const CommandPage page = buildCommandPage(m_command->getScript(), QStringLiteral("_command_view"), nullptr, false,
                                              m_commandModel, this);
    m_commandView = page.tree;
    m_commandProxy = page.proxy;
    m_commandFilter = page.box;

    // The rows follow the worker's answer, when it is of the current tab's
    // document still.
    m_functionLister = new FunctionLister(this);
    connect(m_functionLister, &FunctionLister::listed, this,
            [this](TextDocument* editor, const QList<FunctionUnit>& functions, int stoppedAt) {
                if (m_quitting || m_closingForQuit)
                    return;
                const int index = m_codeWidget->currentIndex();
                ManageDocument* doc = isEditorTab(index, m_documents.size()) ? GetDocFromTabIndex(index) : nullptr;
                if (doc && doc->getScintilla() == editor)
                    showFunctionRows(m_commandModel, functions, stoppedAt);
            });
}

void MyMainWindow::initRecentCommandView()
{
    m_recentCommandModel = new QStandardItemModel(this);
    const CommandPage page = buildCommandPage(m_command->getCommand(), QStringLiteral("_command_recent_view"), m_tipWidget,
                                              true, m_recentCommandModel, this);
    m_recentCommandView = page.tree;
    m_recentCommandProxy = page.proxy;
    m_recentCommandFilter = page.box;

    // The database is read and the call tips are made once, on a worker; the
    // list and the lexer's call-tip list are filled when the index is ready.
    const QStringList words = getLuaAPIs(m_lexers.value(1));
    const QString path = ManageSql::defaultPath();
    const QString table = apiTableName(m_language);
    const std::shared_ptr<const std::atomic<bool>> stop = m_apiStop;
    const auto load = PoolTask<ApiIndex>::start([path, table, words, stop]() {
        return loadApiIndex(path, table, words, stop);
    });
    m_apiWatcher = new QFutureWatcher<void>(this);
    connect(m_apiWatcher, &QFutureWatcherBase::finished, this, [this, load]() {
        m_apiIndex = QSharedPointer<ApiIndex>::create(load.result());
        initConfigRecentCommand(m_recentCommandModel);
    });
    m_apiWatcher->setFuture(load.future());
}

void MyMainWindow::finishCallTips()
{
    if (auto* apis = qobject_cast<CallTipList*>(m_lexers.value(1) ? m_lexers.value(1)->apis() : nullptr))
        apis->finishPreparation(5000);
}

bool MyMainWindow::apiListReady() const
{
    return !m_apiIndex.isNull();
}

void MyMainWindow::initConfigRecentCommand(QStandardItemModel*& model)
{
    if (!m_apiIndex || !m_apiIndex->loaded || !model)
        return;
    QsciLexer* lexer = m_lexers.value(1);
    CallTipList* apis = nullptr;
    if (lexer) {
        // Only this kind of list can finish its preparation before the lexer
        // goes; a list of another kind stays unused with the lexer.
        apis = qobject_cast<CallTipList*>(lexer->apis());
        if (!apis)
            apis = new CallTipList(lexer);
        apis->clear();
    }

    fillApiList(*m_apiIndex, model);

    if (apis) {
        addCallTips(*m_apiIndex, apis, lexer->autoCompletionWordSeparators().value(0));
        // The abbreviations stay in the list (accepting one expands it).
        for (const QString& word : LuaLexer::abbreviations())
            apis->add(word);
        apis->prepareList();
        lexer->setAPIs(apis);
    }
}

QStringList MyMainWindow::getLuaAPIs(QsciLexer* lexer)
{
    QStringList words;
    if (!lexer)
        return words;
    for (int set = 2; set <= 4; ++set) {
        const char* text = lexer->keywords(set);
        if (text && *text)
            words += QString::fromUtf8(text).split(QLatin1Char(' '), Qt::KeepEmptyParts);
    }
    return words;
}

void MyMainWindow::initUICommandView()
{
    m_uiCommandModel = new QStandardItemModel(this);
    initUiCommand(m_uiCommandModel);
    const CommandPage page = buildCommandPage(m_command->getUiControlWidget(), QStringLiteral("_ui_command_view"), nullptr,
                                              false, m_uiCommandModel, this);
    m_uiCommandView = page.tree;
    m_uiCommandProxy = page.proxy;
    m_uiCommandFilter = page.box;
}

void MyMainWindow::initUiCommand(QStandardItemModel*& model)
{
    QFile file(QStringLiteral(":/UICommands.xml"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    QDomDocument document;
    if (!document.setContent(&file, false))
        return;
    file.close();
    const QDomElement root = document.documentElement();
    if (root.tagName() != QLatin1String("UICommands"))
        return;
    model->clear();
    for (QDomElement entry = root.firstChildElement(QStringLiteral("UICommand")); !entry.isNull();
         entry = entry.nextSiblingElement()) {
        const QDomElement name = entry.firstChildElement(QStringLiteral("name"));
        const QDomElement detail = entry.firstChildElement(QStringLiteral("detail"));
        if (name.isNull() || detail.isNull())
            continue;
        QStandardItem* item = makePanelListItem(name.text().trimmed());
        item->setData(detail.text().trimmed(), Qt::UserRole + 1);
        model->appendRow(item);
    }
}

void MyMainWindow::initBoolMarkView()
{
    m_command->initBookMarkView();
}

// ---------------------------------------------------------------------------
// Search boxes

namespace {

void applyFilter(MyTreeView* tree, MyFilterProxyModel* proxy, Instruction* popup, const QString& text, bool firstChild)
{
    if (!proxy || !tree)
        return;
    if (popup && popup->isVisible())
        popup->hide();
    proxy->setFilterFixedString(text);
    if (text.isEmpty()) {
        tree->collapseAll();
        return;
    }
    tree->expandAll();
    if (proxy->rowCount() == 0)
        return;
    const QModelIndex first = proxy->index(0, 0);
    if (!firstChild) {
        tree->setCurrentIndex(first);
        return;
    }
    if (proxy->rowCount(first) > 0)
        tree->setCurrentIndex(proxy->index(0, 0, first));
}

} // namespace

void MyMainWindow::filterCommand(const QString& text)
{
    applyFilter(m_commandView, m_commandProxy, m_tipWidget, text, false);
}

void MyMainWindow::filterRecentCommand(const QString& text)
{
    applyFilter(m_recentCommandView, m_recentCommandProxy, m_tipWidget, text, true);
}

void MyMainWindow::filterUiCommand(const QString& text)
{
    applyFilter(m_uiCommandView, m_uiCommandProxy, m_tipWidget, text, false);
}

// ---------------------------------------------------------------------------
// Inserting into the current editor

namespace {

// While a debug run holds the documents read-only their text must stay as
// the debugger maps it; nothing is inserted then.
bool refuseReadOnly(QsciScintilla* editor, ManageDebugInfo* output)
{
    if (!editor->isReadOnly())
        return false;
    output->inputString(QObject::tr("the document is read-only while debugging, nothing is inserted"));
    return true;
}

} // namespace

void MyMainWindow::insertRecentCommand(const QModelIndex& index)
{
    if (!index.isValid() || !isEditorTab(m_codeWidget->currentIndex(), m_documents.size()))
        return;
    const QModelIndex source = m_recentCommandProxy->mapToSource(index);
    QStandardItem* item = m_recentCommandModel->itemFromIndex(source);
    if (!item || item->hasChildren())
        return;
    const QStringList parts = item->data(Qt::UserRole + 2).toString().split(QStringLiteral("$$$$"), Qt::KeepEmptyParts);
    const QString category = item->data(Qt::UserRole + 1).toString();
    const QString name = item->text().section(QLatin1Char(' '), 0, 0);
    m_tipWidget->setStringList(name, category, parts);
    m_tipWidget->copy();
}

void MyMainWindow::copyCommand(const QString& command, const QString& block)
{
    Q_UNUSED(command);
    Q_UNUSED(block);
    if (m_codeWidget->currentIndex() != -1) {
        if (ManageDocument* doc = GetDocFromTabIndex(m_codeWidget->currentIndex())) {
            QsciScintilla* editor = doc->getScintilla();
            if (!refuseReadOnly(editor, m_debugInfo))
                editor->insert(QApplication::clipboard()->text(QClipboard::Clipboard));
        }
    }
    if (m_recentCommandView && m_recentCommandView->getInstruction())
        m_recentCommandView->getInstruction()->hide();
}

void MyMainWindow::enterRecentCommand()
{
    if (!isEditorTab(m_codeWidget->currentIndex(), m_documents.size()))
        return;
    const QModelIndex current = m_recentCommandView->currentIndex();
    if (current.isValid())
        insertRecentCommand(current);
}

void MyMainWindow::expandItem(const QModelIndex& index)
{
    if (m_recentCommandView && index.isValid())
        m_recentCommandView->setExpanded(index, !m_recentCommandView->isExpanded(index));
}

void MyMainWindow::insertUiCommand(const QModelIndex& index)
{
    if (!index.isValid() || !isEditorTab(m_codeWidget->currentIndex(), m_documents.size()))
        return;
    const QString snippet = index.data(Qt::UserRole + 1).toString();
    const QString name = index.data(Qt::DisplayRole).toString();
    if (snippet.isEmpty())
        return;
    ManageDocument* doc = GetDocFromTabIndex(m_codeWidget->currentIndex());
    if (!doc)
        return;
    TextDocument* editor = doc->getScintilla();
    if (refuseReadOnly(editor, m_debugInfo))
        return;
    // Shaping reads the layout's whole structure in this thread.
    if (editor->SendScintilla(QsciScintilla::SCI_GETLENGTH) > kMostFormattedBytes) {
        m_debugInfo->inputString(QStringLiteral("error:")
                                 + QObject::tr("the file(%1) is larger than %2 MB, no UI control is inserted into it")
                                       .arg(doc->getFileName())
                                       .arg(kMostFormattedBytes >> 20));
        return;
    }
    uiCommandParser parser;
    QString shaped = parser.AppendComma(editor, snippet);
    shaped = parser.HandleInLinearLayout(editor, shaped);
    shaped = parser.ModifyControlId(editor, shaped, name);
    shaped = parser.AlignCommand(editor, shaped);
    editor->addText(shaped);
    editor->ensureCursorVisible();
}

void MyMainWindow::enterUiCommand()
{
    const QModelIndex current = m_uiCommandView->currentIndex();
    if (current.isValid())
        insertUiCommand(current);
}

// ---------------------------------------------------------------------------
// The script-function page

void MyMainWindow::reLoadCurrentFileKeys()
{
    if (m_functionListTimer)
        m_functionListTimer->stop();
    // Documents closing at the end change the current tab; the list is of no
    // use any more, and the help pop-up may be gone already.
    if (m_quitting || m_closingForQuit)
        return;
    const int index = m_codeWidget->currentIndex();
    if (!isEditorTab(index, m_documents.size()))
        return;
    ManageDocument* doc = GetDocFromTabIndex(index);
    if (!doc)
        return;
    if (m_tipWidget && m_tipWidget->isVisible())
        m_tipWidget->hide();
    // This runs after each change while the page is shown: the text is
    // scanned on a worker, the rows follow its answer.
    m_functionLister->list(doc->getScintilla());
}

void MyMainWindow::scheduleFunctionListReload()
{
    // While the page follows typing, the list is made again at most every
    // 200 ms, and always after the last keystroke.
    if (!m_functionListTimer) {
        m_functionListTimer = new QTimer(this);
        m_functionListTimer->setSingleShot(true);
        connect(m_functionListTimer, &QTimer::timeout, this, [this]() {
            if (m_command->currentWidget() == 1)
                reLoadCurrentFileKeys();
        });
    }
    if (!m_functionListTimer->isActive())
        m_functionListTimer->start(Seams::interval(QStringLiteral("MyMainWindow.functionList"), 200));
}

void MyMainWindow::gotoScriptCommand(const QModelIndex& index)
{
    const int tab = m_codeWidget->currentIndex();
    if (!index.isValid() || !isEditorTab(tab, m_documents.size()))
        return;
    const int line = index.data(Qt::UserRole + 1).toInt();
    ManageDocument* doc = GetDocFromTabIndex(tab);
    if (line < 0 || !doc)
        return;
    TextDocument* editor = doc->getScintilla();
    editor->setFocus(Qt::OtherFocusReason);
    // A strict policy without slop brings the caret's line to the middle; the
    // editor then keeps the even policy it had.
    editor->SendScintilla(QsciScintillaBase::SCI_SETYCARETPOLICY, 20, long(0));
    editor->setCursorPosition(line, 9);
    editor->SendScintilla(QsciScintillaBase::SCI_SETYCARETPOLICY, 24, long(0));
}

void MyMainWindow::enterScriptCommand()
{
    if (!isEditorTab(m_codeWidget->currentIndex(), m_documents.size()))
        return;
    const QModelIndex current = m_commandView->currentIndex();
    if (current.isValid())
        gotoScriptCommand(current);
}

void MyMainWindow::onDocLinesChanged()
{
    ManageDocument* doc = documentOfEditor(sender());
    if (!doc)
        doc = GetDocFromTabIndex(m_codeWidget->currentIndex());
    if (doc)
        m_command->throttleBookMark(doc, false, false);
}
