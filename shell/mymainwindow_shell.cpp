// The main window's own part: construction and layout, the signal wiring and
// context menus, the settings, the quit sequence and the destructor, the
// language switch, the help menu and the window's event handlers.

#include "shell/mymainwindow.h"

#include <Qsci/qscilexerjavascript.h>

#include <QAction>
#include <QApplication>
#include <QDebug>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QEvent>
#include <QFileInfo>
#include <QHash>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTabBar>
#include <QTabWidget>
#include <QTextCodec>
#include <QTimer>
#include <QTranslator>
#include <QTreeView>
#include <QVBoxLayout>
#include <mutex>
#include <utility>
#include <lua.hpp>

#include "common/storefiles.h"
#include "base/threadcall.h"
#include "capture/pictureedit.h"
#include "common/instruction.h"
#include "commands/managesql.h"
#include "commands/mycommand.h"
#include "device/connectdevice.h"
#include "device/managedebuginfo.h"
#include "device/vorndebugtoolbar.h"
#include "device/vornvariablemodel.h"
#include "editor/managedocument.h"
#include "editor/lualexer.h"
#include "editor/managelexer.h"
#include "projects/searchalldialog.h"
#include "editor/searchreplacedialog.h"
#include "editor/sqlitetool.h"
#include "editor/textdocument.h"
#include "editor/vornsymbolsearchdialog.h"
#include "online/checkupdateversion.h"
#include "online/feedbackinformation.h"
#include "common/docktitlebar.h"
#include "common/keyboardmenu.h"
#include "common/language.h"
#include "common/mydockwidget.h"
#include "common/mymessagebox.h"
#include "common/mytabwidget.h"
#include "shell/mytoolbar.h"
#include "common/mytreeview.h"
#include "shell/mywindowtitle.h"
#include "common/projectwidget.h"
#include "shell/restart.h"
#include "common/seams.h"
#include "common/settingsstore.h"
#include "common/stylefunctions.h"
#include "common/version.h"
#include "common/weblinks.h"

namespace {

// The interface font: a CJK sans-serif first, then whatever sans-serif is there.
const char kInterfaceFamily[] = "WenQuanYi Micro Hei,Noto Sans CJK SC,DejaVu Sans";

// How long the end of the program waits, in all, for the worker threads.
const int kThreadStopBoundMs = 1000;
// How often the quit's question looks whether the bookmarks and breakpoints
// it waits for are stored.
const int kHeldMarksWatchMs = 200;

// The current row of the view with the keyboard has a frame: where the keys
// act shows also before anything is selected.
const char kTreeStyle[] =
    "QTreeView#%1{background:transparent;border-image:url(:/images/images/tree_back.png);}"
    "QTreeView#%1::item{border:1px solid transparent;color:#b0b2b3;font-size:12px;}"
    "QTreeView#%1::item:selected{background:#0090ff;color:white;}"
    "QTreeView#%1::item:hover{color:white;}"
    "QTreeView#%1::item:focus{border:1px dotted #e3e3e3;}";

QRect availableArea()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1494, 786);
}

QSplitter* makeSplitter(Qt::Orientation orientation, const QString& name, QWidget* parent)
{
    auto* splitter = new QSplitter(orientation, parent);
    splitter->setObjectName(name);
    splitter->setHandleWidth(1);
    splitter->setAttribute(Qt::WA_MouseTracking);
    const bool horizontal = orientation == Qt::Horizontal;
    splitter->setStyleSheet(QStringLiteral(
        "QSplitter::handle{background:qlineargradient(x1:0, y1:0, x2:%1, y2:%2,"
        " stop:0 black, stop:0.5 #1f2022, stop:1.0 #222222);}")
                                .arg(horizontal ? 1 : 0)
                                .arg(horizontal ? 0 : 1));
    return splitter;
}

} // namespace

// ---------------------------------------------------------------------------
// Construction

MyMainWindow::MyMainWindow(QTranslator* translator, MyWindowTitle* title, QWidget* parent, MyToolBar* toolBar)
    : QFrame(parent),
      m_title(title),
      m_toolBar(toolBar),
      m_runScriptAction(new RunScriptAction),
      m_runScriptThread(new MenuActionThread),
      m_debugScriptAction(new DebugScriptAction),
      m_debugThread(new MenuActionThread),
      m_backupAction(new BackupAction),
      m_backupThread(new MenuActionThread)
{
    setAcceptDrops(true);
    resize(1494, 786);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_MouseTracking);
    setObjectName(QStringLiteral("_main_text_edit"));
    setStyleSheet(QStringLiteral("QFrame#_main_text_edit{background:transparent;"
                                 "border-image:url(:/images/images/content_back.png);}"));

    m_font = QFont(QLatin1String(kInterfaceFamily), 10);
    m_color = Qt::white;

    m_lexers.insert(1, new LuaLexer());
    m_keyWords.insert(1, getKeyWords(m_lexers.value(1)));
    m_lexers.insert(2, new QsciLexerJavaScript());
    m_keyWords.insert(2, getKeyWords(m_lexers.value(2)));

    m_language = getDefaultLanguageVersion();
    m_translator = translator;

    m_codec = QTextCodec::codecForName("utf-8");
    if (!m_codec)
        m_codec = QTextCodec::codecForLocale();

    // Every key a menu owns reaches its menu action, also from an editor
    // that has the focus: the editors made from here on leave those keys
    // to the menus.
    QList<QKeySequence> menuKeys;
    for (QAction* action : m_title->allActions())
        menuKeys += action->shortcuts();
    TextDocument::setMenuKeys(menuKeys);

    initDialog();
    listenForRefusedStores();
    readSettings();

    connect(m_runScriptAction, SIGNAL(logMessage(const QString&)), m_debugInfo, SLOT(inputString(const QString&)));
    connect(m_runScriptAction, SIGNAL(logMessages(QStringList)), m_debugInfo, SLOT(inputStrings(QStringList)));

    m_connectDevice = new ConnectDevice(this, m_runScriptAction, m_debugInfo, m_ipAddress, m_ipPort);

    QList<int> sizes = m_mainSplit->sizes();
    if (sizes.size() >= 2 && sizes.at(1) <= 0) {
        sizes.swapItemsAt(0, 1);
        m_mainSplit->setSizes(sizes);
    }
    m_projectListDock->show();
    m_projectWidget->hide();

    for (QSplitter* splitter : {m_mainSplit, m_vertSplit, m_horizSplit}) {
        splitter->setChildrenCollapsible(false);
        splitter->setOpaqueResize(false);
    }

    connectSlot();

    removePreviewLeftovers();
    refreshProjectList();

    QApplication::setFont(QFont(QLatin1String(kInterfaceFamily), 10));

    m_checkUpdate = new CheckUpdateVersion(m_debugInfo, this);
    m_checkUpdate->setModal(true);
    // The backup worker's start-up report may bring the restore question of
    // an abnormal end; an offer of a new version waits until it is answered.
    m_checkUpdate->holdOffer(true);
    m_checkUpdate->initDialog(false);

    m_searchReplace = new SearchReplaceDialog(this);
    m_symbolSearch = new VornSymbolSearchDialog(this, nullptr);
    // Both connect themselves to this window's slots.
    m_searchAll = new SearchAllDialog(&m_projects, this);

    m_title->m_actionWrapWord->setChecked(ManageDocument::sIsWrapWord);

    m_backupAction->mainWindow = this;
    ActionThread::start(m_backupThread, m_backupAction);

    m_stopTimer = new QTimer(this);
    m_stopTimer->setSingleShot(true);
    connect(m_stopTimer, SIGNAL(timeout()), this, SLOT(OnStopTimeout()));
    showRunControls();
}

void MyMainWindow::initDialog()
{
    m_layout = new QGridLayout(this);
    m_layout->setObjectName(QStringLiteral("layout"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);

    m_mainSplit = makeSplitter(Qt::Horizontal, QStringLiteral("_main_split"), this);
    m_vertSplit = makeSplitter(Qt::Vertical, QStringLiteral("_vert_split"), m_mainSplit);
    m_horizSplit = makeSplitter(Qt::Horizontal, QStringLiteral("_horiz_split"), m_vertSplit);
    // The splitter paints the ground of the editor area: beside the editor's
    // tabs nothing else paints, and the translucent window would show black
    // there once a document is open.
    m_horizSplit->setStyleSheet(m_horizSplit->styleSheet() + QStringLiteral("QSplitter{background:#27282a;}"));

    m_projectWidget = new ProjectWidget(m_mainSplit);
    m_projectWidget->setObjectName(QStringLiteral("_project_widget"));
    m_projectWidget->setStyleSheet(QStringLiteral("border: 0px;"));
    initProjectView();
    m_projectWidget->setMinimumSize(120, 0);
    m_mainSplit->insertWidget(0, m_projectWidget);

    m_projectListDock = new MyDockWidget(m_mainSplit);
    m_projectListDock->setObjectName(QStringLiteral("_project_list_dock_widget"));
    m_projectListDock->setFeatures(QDockWidget::NoDockWidgetFeatures);
    m_projectListDock->setWindowFlags(m_projectListDock->windowFlags() | Qt::FramelessWindowHint);
    m_projectListDock->setAttribute(Qt::WA_MouseTracking);
    m_projectListDock->setAttribute(Qt::WA_TranslucentBackground);
    m_projectListDock->setAllowedAreas(Qt::AllDockWidgetAreas);
    auto* listTitle = new DockTitleBar(QObject::tr("project list"), m_projectListDock);
    listTitle->setColor(QColor("#333333"), 40, QColor(255, 255, 255, 100));
    listTitle->setMinimumHeight(40);
    listTitle->setMaximumHeight(40);
    m_projectListDock->setTitleBarWidget(listTitle);
    m_projectListDock->setMinimumSize(120, 0);
    m_mainSplit->insertWidget(1, m_projectListDock);

    m_projectListWidget = new ProjectWidget(nullptr);
    m_projectListWidget->setObjectName(QStringLiteral("_project_list_widget"));
    m_projectListWidget->setStyleSheet(QStringLiteral("border-top: 0px solid black;"));
    m_projectListDock->setWidget(m_projectListWidget);
    initProjectListView();

    m_codeWidget = new MyTabWidget(m_horizSplit);
    m_codeWidget->setObjectName(QStringLiteral("_code_widget"));
    m_codeWidget->setMovable(true);
    m_codeWidget->setTabsClosable(true);
    m_codeWidget->tabBar()->setContextMenuPolicy(Qt::CustomContextMenu);
    m_codeWidget->tabBar()->setFixedHeight(30);
    m_codeWidget->setMinimumSize(200, 10);
    m_codeWidget->setAttribute(Qt::WA_MouseTracking);
    m_horizSplit->addWidget(m_codeWidget);

    m_command = new MyCommand(m_horizSplit, m_horizSplit);
    m_command->setObjectName(QStringLiteral("_command_tab_widget"));
    m_command->setMinimumSize(50, 0);
    m_horizSplit->addWidget(m_command);
    // The editor takes what the window gains; the side panel keeps its width.
    m_horizSplit->setStretchFactor(0, 1);
    m_horizSplit->setStretchFactor(1, 0);

    m_tipWidget = new Instruction(nullptr);
    m_tipWidget->setObjectName(QStringLiteral("_tip_widget"));
    m_tipWidget->hide();

    initCommandView();
    initRecentCommandView();
    initUICommandView();
    m_command->initIPsView();
    connect(m_command, SIGNAL(connectDev(QString)), this, SLOT(OnConnectDev(QString)));
    connect(m_command, SIGNAL(gotoBookMark(QString, int)), this, SLOT(OnGotoBookMark(QString, int)));
    connect(m_command, SIGNAL(deleteBookMark(QString, QString, int)), this, SLOT(OnDeleteBookMark(QString, QString, int)));
    initBoolMarkView();
    m_command->initCallStackView();

    m_vertSplit->addWidget(m_horizSplit);
    m_debugWidget = new ProjectWidget(nullptr);
    m_debugWidget->setObjectName(QStringLiteral("_debug_widget"));
    m_debugWidget->setAttribute(Qt::WA_MouseTracking);
    m_vertSplit->addWidget(m_debugWidget);
    m_mainSplit->insertWidget(2, m_vertSplit);

    initDebugWidget();
    m_debugInfo->inputString(QObject::tr("welcome to vorn assist"));

    m_mainSplit->setStretchFactor(0, 0);
    m_mainSplit->setStretchFactor(1, 20);
    m_mainSplit->setStretchFactor(2, 80);

    m_layout->addWidget(m_mainSplit, 0, 0);
    setLayout(m_layout);
}

QPalette MyMainWindow::getTreePalette() const
{
    QPalette palette;
    palette.setBrush(QPalette::All, QPalette::AlternateBase, QBrush(QColor("#2c2d31")));
    return palette;
}

void MyMainWindow::initProjectView()
{
    m_projectHeader = new QWidget(m_projectWidget);
    m_projectHeader->setAttribute(Qt::WA_MouseTracking);
    m_projectHeader->setStyleSheet(QStringLiteral("background:#333333;height:30px;"));
    auto* container = new ProjectWidget(m_projectWidget);
    container->setAttribute(Qt::WA_MouseTracking);

    m_projectView = new MyTreeView(container);
    m_projectView->setObjectName(QStringLiteral("_project_view"));
    m_projectView->setStyleSheet(QString::fromLatin1(kTreeStyle).arg(QStringLiteral("_project_view")));
    m_projectView->setAttribute(Qt::WA_MouseTracking);
    m_projectView->setPalette(getTreePalette());
    m_projectView->setAlternatingRowColors(true);
    m_projectView->setHeaderHidden(true);
    m_projectModel = new QStandardItemModel(this);
    m_projectView->setModel(m_projectModel);
    m_projectView->setContextMenuPolicy(Qt::CustomContextMenu);
    m_projectView->setRootIsDecorated(false);
    m_projectView->setExpandsOnDoubleClick(false);
    // A pane of 200 pixels keeps room for the names of files five folders
    // deep; deeper or longer ones scroll sideways, whole.
    m_projectView->setIndentation(14);
    m_projectView->keepNamesWhole();

    m_goBackButton = new QPushButton(m_projectHeader);
    m_goBackButton->setObjectName(QStringLiteral("_button_goback"));
    m_goBackButton->setStyleSheet(QStringLiteral("image:url(:/images/images/goback_icon.png);border:0px;height:30px;"));
    m_goBackButton->setMaximumWidth(40);
    m_projectTitle = new QLabel(m_projectHeader);
    m_projectTitle->setObjectName(QStringLiteral("_label_project_name"));
    m_projectTitle->setStyleSheet(QStringLiteral("color:#b0b2b3;border:0px;height:30px;"));

    auto* containerLayout = new QVBoxLayout(container);
    containerLayout->setContentsMargins(0, 0, 0, 0);
    containerLayout->setSpacing(0);
    containerLayout->addWidget(m_projectView);
    auto* headerLayout = new QHBoxLayout(m_projectHeader);
    headerLayout->setContentsMargins(1, 1, 1, 1);
    headerLayout->setSpacing(10);
    headerLayout->addWidget(m_goBackButton);
    headerLayout->addWidget(m_projectTitle);
    auto* areaLayout = new QVBoxLayout(m_projectWidget);
    areaLayout->setContentsMargins(0, 0, 0, 0);
    areaLayout->setSpacing(0);
    areaLayout->addWidget(m_projectHeader);
    areaLayout->addWidget(container);

    initProjectMenu();
}

void MyMainWindow::initProjectListView()
{
    m_projectListView = new MyTreeView(m_projectListWidget);
    m_projectListView->setObjectName(QStringLiteral("_project_list_view"));
    m_projectListView->setStyleSheet(QString::fromLatin1(kTreeStyle).arg(QStringLiteral("_project_list_view")));
    m_projectListView->setPalette(getTreePalette());
    m_projectListView->setAlternatingRowColors(true);
    m_projectListView->setAttribute(Qt::WA_MouseTracking);
    m_projectListView->setHeaderHidden(true);
    m_projectListModel = new QStandardItemModel(this);
    m_projectListView->setModel(m_projectListModel);
    m_projectListView->setContextMenuPolicy(Qt::CustomContextMenu);
    m_projectListView->keepNamesWhole();
    auto* layout = new QVBoxLayout(m_projectListWidget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_projectListView);
}

void MyMainWindow::setUpPane(TextDocument* edit)
{
    edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    edit->verticalScrollBar()->setStyleSheet(QStringLiteral("border: 1px solid black;"));
    edit->verticalScrollBar()->setMouseTracking(true);
    edit->setMarginsBackgroundColor(QColor("#1f2022"));
    edit->setWrapMode(QsciScintilla::WrapWord);
    edit->setContextMenuPolicy(Qt::CustomContextMenu);
    edit->setAttribute(Qt::WA_TranslucentBackground);
    edit->setAttribute(Qt::WA_MouseTracking);
    edit->setStyleSheet(QStringLiteral("background:transparent;border:0px;"));
}

void MyMainWindow::initDebugWidget()
{
    m_debugTabs = new QTabWidget(m_debugWidget);
    m_debugTabs->setObjectName(QStringLiteral("_debug_dock_widget"));
    m_debugTabs->setStyleSheet(QStringLiteral("QTabBar::tab {max-width: 100px; min-width: 80px}"));
    m_debugTabs->setMinimumSize(100, 100);
    m_debugTabs->setAttribute(Qt::WA_TranslucentBackground);
    m_debugTabs->setAttribute(Qt::WA_MouseTracking);

    m_debugToolBar = new vornDebugToolBar(m_debugWidget);

    m_debugEdit = new TextDocument(m_tipWidget, m_debugTabs);
    setUpPane(m_debugEdit);
    m_debugTabs->addTab(m_debugEdit, QObject::tr("debug information"));
    m_searchEdit = new TextDocument(m_tipWidget, m_debugTabs);
    setUpPane(m_searchEdit);
    m_searchEdit->setFont(QFont(QLatin1String(kInterfaceFamily), 8));
    m_debugTabs->addTab(m_searchEdit, QObject::tr("search result"));

    m_variableDock = new MyDockWidget(nullptr);
    m_variableDock->setObjectName(QStringLiteral("_variable_dock_widget"));
    m_variableDock->setFeatures(QDockWidget::NoDockWidgetFeatures);
    auto* variableTitle = new DockTitleBar(QObject::tr("variable"), m_variableDock);
    variableTitle->setColor(QColor("#27282a"), 30, QColor(255, 255, 255, 100));
    variableTitle->setMinimumHeight(30);
    variableTitle->setMaximumHeight(30);
    m_variableDock->setTitleBarWidget(variableTitle);
    m_variableDock->setAllowedAreas(Qt::AllDockWidgetAreas);
    m_variableDock->setMinimumSize(100, 100);
    m_variableDock->setAttribute(Qt::WA_TranslucentBackground);
    m_variableDock->setAttribute(Qt::WA_MouseTracking);

    m_variableView = new QTreeView(m_variableDock);
    m_variableView->setObjectName(QStringLiteral("_variable_view"));
    m_variableView->setStyleSheet(QStringLiteral(
        "QTreeView#_variable_view{background:rgb(31,32,34);}"
        "QTreeView#_variable_view::item{color:#b0b2b3;height:28px;font-size:11px;"
        "border:0px;border-bottom:1px solid black;}"
        "QTreeView#_variable_view::item:selected{background:#0090ff;color:white;}"
        "QTreeView#_variable_view::item:hover{color:white;}"));
    m_variableView->horizontalScrollBar()->setStyleSheet(
        QStringLiteral("border-image:url(:/images/images/horizal_scroll_back_icon.png);border:1px solid black;"));
    m_variableView->verticalScrollBar()->setStyleSheet(
        QStringLiteral("border-image:url(:/images/images/vertical_scroll_back_icon.png);border:1px solid black;"));
    m_variableView->horizontalScrollBar()->setMouseTracking(true);
    m_variableView->verticalScrollBar()->setMouseTracking(true);
    m_variableView->setHeaderHidden(true);
    m_variableModel = new VornVariableModel(nullptr);
    m_variableView->setModel(m_variableModel);
    m_variableDock->setWidget(m_variableView);

    m_debugSplit = new QSplitter(Qt::Horizontal, m_debugWidget);
    m_debugSplit->setObjectName(QStringLiteral("_horiz_split"));
    m_debugSplit->setHandleWidth(1);
    m_debugSplit->setAttribute(Qt::WA_MouseTracking);
    // The splitter paints the ground of the debug area: beside the output
    // pane's tabs nothing else paints (the widgets above it are
    // translucent), and the translucent window would show black there.
    m_debugSplit->setStyleSheet(
        QStringLiteral("QSplitter{background:#27282a;}QSplitter::handle{background:rgb(121,121,121);}"));
    m_debugSplit->setChildrenCollapsible(false);
    m_debugSplit->setOpaqueResize(false);
    m_debugSplit->addWidget(m_debugTabs);
    m_debugSplit->addWidget(m_variableDock);

    auto* layout = new QVBoxLayout(m_debugWidget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_debugToolBar);
    layout->addWidget(m_debugSplit);

    m_debugInfo = new ManageDebugInfo(m_debugEdit, nullptr);
    // A line of the program's own (a check's or a format's result, a run's
    // or a debug session's step) is not written behind the find results:
    // its tab comes to the front.  The phone script's log lines come in
    // batches and leave the tabs as the user chose them.
    connect(m_debugInfo, &ManageDebugInfo::lineWritten, this,
            [this]() { m_debugTabs->setCurrentWidget(m_debugEdit); });
    m_debugInfo->inputString(QObject::tr("start ide studio"));

    m_debugMenu = new QMenu(m_debugEdit);
    m_debugMenu->setObjectName(QStringLiteral("_debug_menu"));
    setMenuStyle(m_debugMenu, QStringLiteral("_debug_menu"));
    addMenuEntry(m_debugMenu, QT_TRANSLATE_NOOP("QObject", "clear list"), 1);
    addMenuEntry(m_debugMenu, QT_TRANSLATE_NOOP("QObject", "copy"), 2);
    addMenuEntry(m_debugMenu, QT_TRANSLATE_NOOP("QObject", "save"), 3);
    // A double click or Return on an error line opens its file.
    connect(m_debugEdit, SIGNAL(activated()), this, SLOT(OnDebugEditMouseDoubleClick()));

    m_searchInfo = new ManageDebugInfo(m_searchEdit, nullptr);
    m_searchMenu = new QMenu(m_searchEdit);
    m_searchMenu->setObjectName(QStringLiteral("_search_menu"));
    setMenuStyle(m_searchMenu, QStringLiteral("_search_menu"));
    addMenuEntry(m_searchMenu, QT_TRANSLATE_NOOP("QObject", "clear list"), 1);
    addMenuEntry(m_searchMenu, QT_TRANSLATE_NOOP("QObject", "copy"), 2);
    connect(m_searchEdit, SIGNAL(activated()), this, SLOT(OnSerchResultMouseDoubleClick()));
}

QAction* MyMainWindow::addMenuEntry(QMenu* menu, const char* text, int id)
{
    QAction* action = menu->addAction(QObject::tr(text));
    action->setData(id);
    return action;
}

void MyMainWindow::initProjectMenu()
{
    m_projectListMenu = new QMenu();
    m_projectListMenu->setObjectName(QStringLiteral("_project_list_menu"));
    setMenuStyle(m_projectListMenu, QStringLiteral("_project_list_menu"));
    addMenuEntry(m_projectListMenu, QT_TRANSLATE_NOOP("QObject", "create project"), 1);
    addMenuEntry(m_projectListMenu, QT_TRANSLATE_NOOP("QObject", "load project"), 2);
    addMenuEntry(m_projectListMenu, QT_TRANSLATE_NOOP("QObject", "remove project"), 3);
    addMenuEntry(m_projectListMenu, QT_TRANSLATE_NOOP("QObject", "export project"), 5);
    addMenuEntry(m_projectListMenu, QT_TRANSLATE_NOOP("QObject", "rename project"), 6);
    addMenuEntry(m_projectListMenu, QT_TRANSLATE_NOOP("QObject", "action_refresh_project_list"), 7);

    m_fileMenu = new QMenu();
    m_fileMenu->setObjectName(QStringLiteral("_file_menu"));
    setMenuStyle(m_fileMenu, QStringLiteral("_file_menu"));
    addMenuEntry(m_fileMenu, QT_TRANSLATE_NOOP("QObject", "create file"), 8);
    addMenuEntry(m_fileMenu, QT_TRANSLATE_NOOP("QObject", "create dir"), 9);
    addMenuEntry(m_fileMenu, QT_TRANSLATE_NOOP("QObject", "load file"), 10);
    addMenuEntry(m_fileMenu, QT_TRANSLATE_NOOP("QObject", "remove the file"), 12);
    addMenuEntry(m_fileMenu, QT_TRANSLATE_NOOP("QObject", "rename the file"), 13);
    addMenuEntry(m_fileMenu, QT_TRANSLATE_NOOP("QObject", "refresh project"), 14);

    m_documentMenu = new QMenu();
    m_documentMenu->setObjectName(QStringLiteral("_document_menu"));
    setMenuStyle(m_documentMenu, QStringLiteral("_document_menu"));
    addMenuEntry(m_documentMenu, QT_TRANSLATE_NOOP("QObject", "close document"), 15);
    addMenuEntry(m_documentMenu, QT_TRANSLATE_NOOP("QObject", "close other document"), 16);
    addMenuEntry(m_documentMenu, QT_TRANSLATE_NOOP("QObject", "close all document"), 17);
    addMenuEntry(m_documentMenu, QT_TRANSLATE_NOOP("QObject", "open local directory"), 18);
}

// ---------------------------------------------------------------------------
// Wiring

void MyMainWindow::connectSlot()
{
    registerActionType();
    registerRestoreRecord();

    MyWindowTitle* t = m_title;
    connect(t->m_actionNewFile, SIGNAL(triggered()), this, SLOT(newFile()));
    connect(t->m_actionNewProject, SIGNAL(triggered()), this, SLOT(createProject()));
    connect(t->m_actionSaveFile, SIGNAL(triggered()), this, SLOT(saveFile()));
    connect(t->m_actionSaveProject, SIGNAL(triggered()), this, SLOT(saveProject()));
    connect(t->m_actionLoadProject, SIGNAL(triggered()), this, SLOT(loadProject()));
    connect(t->m_actionCloseCurrentPage, SIGNAL(triggered()), this, SLOT(closeCurrentPage()));
    connect(t->m_actionSetWorkPath, SIGNAL(triggered()), this, SLOT(setWorkPath()));
    connect(t->m_actionCut, SIGNAL(triggered()), this, SLOT(cut()));
    connect(t->m_actionCopy, SIGNAL(triggered()), this, SLOT(copy()));
    connect(t->m_actionPaste, SIGNAL(triggered()), this, SLOT(paste()));
    connect(t->m_actionSelectAll, SIGNAL(triggered()), this, SLOT(selectAll()));
    connect(t->m_actionUndo, SIGNAL(triggered()), this, SLOT(undo()));
    connect(t->m_actionRedo, SIGNAL(triggered()), this, SLOT(redo()));
    // Undo and redo are offered also for the field they would act on, whose
    // history changes without a word to the window.
    connect(t->m_menuEdit, &QMenu::aboutToShow, this, &MyMainWindow::updateUndoRedoButton);
    connect(t->m_actionComment, SIGNAL(triggered()), this, SLOT(comment()));
    connect(t->m_actionFold, SIGNAL(triggered()), this, SLOT(fold()));
    connect(t->m_actionSearch, SIGNAL(triggered()), this, SLOT(search()));
    connect(t->m_actionSearchAll, SIGNAL(triggered()), this, SLOT(searchAll()));
    connect(t->m_actionReplace, SIGNAL(triggered()), this, SLOT(replace()));
    connect(t->m_actionSearchSymbol, SIGNAL(triggered()), this, SLOT(searchSymbol()));
    connect(t->m_actionAddRemoveBookmark, SIGNAL(triggered()), this, SLOT(addOrRemoveBookmark()));
    connect(t->m_actionFindLastBookmark, SIGNAL(triggered()), this, SLOT(findLastBookmark()));
    connect(t->m_actionFindNextBookmark, SIGNAL(triggered()), this, SLOT(findNextBookmark()));
    connect(t->m_actionFindNextBookmarkInFile, SIGNAL(triggered()), this, SLOT(findNextBookmarkInFile()));
    connect(t->m_actionWrapWord, SIGNAL(triggered(bool)), this, SLOT(setWrapWord(bool)));
    connect(t->m_actionTabWidth, SIGNAL(triggered()), this, SLOT(setTabWidth()));
    connect(t->m_actionStyleSetting, SIGNAL(triggered()), this, SLOT(setFont()));
    connect(t->m_actionPreviewUi, SIGNAL(triggered()), this, SLOT(PreviewUi()));
    connect(t->m_actionRun, SIGNAL(triggered()), this, SLOT(run()));
    connect(t->m_actionStop, SIGNAL(triggered()), this, SLOT(stop()));
    connect(t->m_actionConnectDevice, SIGNAL(triggered()), this, SLOT(addDeviceIp()));
    connect(t->m_actionDisconnectDevice, SIGNAL(triggered()), this, SLOT(addDeviceIp()));
    connect(t->m_actionCatchScreen, SIGNAL(triggered()), this, SLOT(catchScreen()));
    connect(t->m_actionCheckCode, SIGNAL(triggered()), this, SLOT(checkCode()));
    connect(t->m_actionSortCode, SIGNAL(triggered()), this, SLOT(sortCode()));
    connect(t->m_actionExportScript, SIGNAL(triggered()), this, SLOT(exportScript()));
    connect(t->m_actionDevelopPlat, SIGNAL(triggered()), this, SLOT(developPlat()));
    connect(t->m_actionAssist, SIGNAL(triggered()), this, SLOT(assist()));
    connect(t->m_actionDownload, SIGNAL(triggered()), this, SLOT(downApp()));
    connect(t->m_actionFeedBack, SIGNAL(triggered()), this, SLOT(feedBack()));
    connect(t->m_actionUpdate, SIGNAL(triggered()), this, SLOT(checkToUpdate()));
    connect(t->m_actionLanguage, SIGNAL(triggered()), this, SLOT(changeLanguage()));
    connect(t->m_actionAbout, SIGNAL(triggered()), this, SLOT(about()));

    MyToolBar* b = m_toolBar;
    connect(b->m_buttonRun, SIGNAL(clicked()), this, SLOT(run()));
    connect(b->m_buttonDebug, SIGNAL(clicked()), this, SLOT(debug()));
    connect(b->m_buttonCheck, SIGNAL(clicked()), this, SLOT(checkCode()));
    connect(b->m_buttonSortCode, SIGNAL(clicked()), this, SLOT(sortCode()));
    connect(b->m_buttonPreviewUi, SIGNAL(clicked()), this, SLOT(PreviewUi()));
    connect(b->m_buttonAddDevice, SIGNAL(clicked()), this, SLOT(addDeviceIp()));
    connect(b->m_buttonCatchScreen, SIGNAL(clicked()), this, SLOT(catchScreen()));

    connect(m_codeWidget, SIGNAL(currentChanged(int)), this, SLOT(changeDocument(int)));
    connect(m_codeWidget, SIGNAL(tabCloseRequested(int)), this, SLOT(closeDocument(int)));
    connect(m_codeWidget->tabBar(), SIGNAL(customContextMenuRequested(const QPoint&)), this,
            SLOT(showDocumentTitleMenu(const QPoint&)));
    // The platform's activation (a double click, or Return) opens a row.
    connect(m_projectListView, SIGNAL(activated(const QModelIndex&)), this, SLOT(selectMyProject(const QModelIndex&)));
    connect(m_projectListView, SIGNAL(customContextMenuRequested(const QPoint&)), this, SLOT(showProjectMenu(const QPoint&)));
    connect(m_projectView, SIGNAL(activated(const QModelIndex&)), this, SLOT(selectFile(const QModelIndex&)));
    connect(m_projectView, SIGNAL(customContextMenuRequested(const QPoint&)), this, SLOT(showFileMenu(const QPoint&)));
    connect(m_goBackButton, SIGNAL(clicked()), this, SLOT(goBackProjectList()));
    if (m_commandFilter)
        connect(m_commandFilter, SIGNAL(textChanged(const QString&)), this, SLOT(filterCommand(const QString&)));
    if (m_recentCommandFilter)
        connect(m_recentCommandFilter, SIGNAL(textChanged(const QString&)), this, SLOT(filterRecentCommand(const QString&)));
    if (m_uiCommandFilter)
        connect(m_uiCommandFilter, SIGNAL(textChanged(const QString&)), this, SLOT(filterUiCommand(const QString&)));
    if (m_commandView) {
        connect(m_commandView, SIGNAL(clicked(const QModelIndex&)), this, SLOT(gotoScriptCommand(const QModelIndex&)));
        connect(m_commandView, SIGNAL(enterPress()), this, SLOT(enterScriptCommand()));
    }
    if (m_recentCommandView) {
        connect(m_recentCommandView, SIGNAL(doubleClicked(const QModelIndex&)), this, SLOT(insertRecentCommand(const QModelIndex&)));
        connect(m_recentCommandView, SIGNAL(clicked(const QModelIndex&)), this, SLOT(expandItem(const QModelIndex&)));
        connect(m_recentCommandView, SIGNAL(enterPress()), this, SLOT(enterRecentCommand()));
    }
    if (m_uiCommandView) {
        connect(m_uiCommandView, SIGNAL(doubleClicked(const QModelIndex&)), this, SLOT(insertUiCommand(const QModelIndex&)));
        connect(m_uiCommandView, SIGNAL(enterPress()), this, SLOT(enterUiCommand()));
    }
    connect(m_command, SIGNAL(reLoadFileFunctions()), this, SLOT(reLoadCurrentFileKeys()));
    connect(m_tipWidget, SIGNAL(copyCommand(const QString&, const QString&)), this,
            SLOT(copyCommand(const QString&, const QString&)));
    connect(m_debugInfo->getScintilla(), SIGNAL(customContextMenuRequested(const QPoint&)), this,
            SLOT(showDebugMenu(const QPoint&)));
    connect(m_searchInfo->getScintilla(), SIGNAL(customContextMenuRequested(const QPoint&)), this,
            SLOT(showSearchMenu(const QPoint&)));
    // The Menu key and Shift+F10 open these menus where the keys act: the
    // current row, the caret, the current tab.
    KeyboardMenu::aimAtCurrentRow(m_projectListView);
    KeyboardMenu::aimAtCurrentRow(m_projectView);
    KeyboardMenu::aimAtCurrentTab(m_codeWidget->tabBar());
    for (QsciScintilla* pane : {m_debugInfo->getScintilla(), m_searchInfo->getScintilla()}) {
        KeyboardMenu::aim(pane, [pane]() {
            pane->ensureCursorVisible();
            const long caret = pane->SendScintilla(QsciScintilla::SCI_GETCURRENTPOS);
            const int x = int(pane->SendScintilla(QsciScintilla::SCI_POINTXFROMPOSITION, 0UL, caret));
            const int y = int(pane->SendScintilla(QsciScintilla::SCI_POINTYFROMPOSITION, 0UL, caret));
            const int height = int(pane->SendScintilla(QsciScintilla::SCI_TEXTHEIGHT, 0UL));
            return QPoint(x, y + height / 2);
        });
    }

    connect(m_projectListMenu, SIGNAL(triggered(QAction*)), this, SLOT(manageProjectListView(QAction*)));
    connect(m_fileMenu, SIGNAL(triggered(QAction*)), this, SLOT(manageProjectView(QAction*)));
    connect(m_documentMenu, SIGNAL(triggered(QAction*)), this, SLOT(manageDocumentMenuView(QAction*)));
    connect(m_debugMenu, SIGNAL(triggered(QAction*)), this, SLOT(manageDebugMenu(QAction*)));
    connect(m_searchMenu, SIGNAL(triggered(QAction*)), this, SLOT(manageSearchMenu(QAction*)));

    // Device-link worker.
    connect(m_runScriptAction, SIGNAL(connected(bool)), this, SLOT(isConnected(bool)));
    connect(m_runScriptAction, SIGNAL(stopRunning(int)), this, SLOT(acceptSignal(int)));
    connect(m_runScriptAction, SIGNAL(changeDeviceName(const QString&, const QString&)), this,
            SLOT(setDeviceName(const QString&, const QString&)));
    connect(m_runScriptAction, SIGNAL(sockError()), this, SLOT(readDataError()));
    connect(m_runScriptAction, SIGNAL(startAction(ActionType, QString)), this, SLOT(startAction(ActionType, QString)),
            Qt::QueuedConnection);
    connect(m_runScriptAction, SIGNAL(finishAction(ActionType, QString)), this, SLOT(finishAction(ActionType, QString)),
            Qt::QueuedConnection);
    connect(m_runScriptAction, SIGNAL(doingAction(ActionType, QString)), this, SLOT(doingAction(ActionType, QString)),
            Qt::QueuedConnection);
    // The window never waits for the link: every command is queued, and the
    // worker reads Stop()'s flag between the steps of a long upload.
    connect(this, &MyMainWindow::disConnectLink, m_runScriptAction, &RunScriptAction::OnDisConnectLink,
            Qt::QueuedConnection);
    connect(this, &MyMainWindow::stopRun, m_runScriptAction, &RunScriptAction::OnStopRun, Qt::QueuedConnection);
    connect(this, &MyMainWindow::jobAsked, m_runScriptAction, &RunScriptAction::OnJobAsked, Qt::QueuedConnection);
    connect(this, &MyMainWindow::runScript, m_runScriptAction, &RunScriptAction::OnRunScript, Qt::QueuedConnection);

    // Debugger worker, debug tool bar, call stack and variables.
    connectDebugger();

    // Worker threads.
    connect(m_runScriptThread, SIGNAL(started()), m_runScriptAction, SLOT(DoAction()));
    connect(m_runScriptThread, SIGNAL(finished()), m_runScriptAction, SLOT(OnFinish()));
    // A link thread that ended without reporting the loss (it was ended
    // while its phone was answering) leaves no device behind.
    connect(m_runScriptThread, &QThread::finished, this, [this] {
        if (m_runState.linked() && !m_quitting)
            isConnected(false);
        afterLinkThreadEnd();
    });
    // After the dialog's own queued connection to the worker: the request is
    // posted before the thread is started for it.
    connect(m_connectDevice, &ConnectDevice::connectSocket, this, &MyMainWindow::ensureLinkThread);
    connect(m_backupThread, SIGNAL(started()), m_backupAction, SLOT(DoAction()));
    connect(m_backupThread, SIGNAL(finished()), m_backupAction, SLOT(OnFinish()));

    // The window's own signals.
    connect(this, SIGNAL(saveFileResult(QString)), this, SLOT(OnSaveFileResult(QString)));
    connect(this, SIGNAL(updateTabName(int)), this, SLOT(OnUpdateTabName(int)));
    connect(this, SIGNAL(finishZipProject(QString, QString)), this, SLOT(OnFinishZipProject(QString, QString)));

    connect(m_connectDevice, SIGNAL(addIp(QString)), m_command, SLOT(onAddIp(QString)));
    connect(m_backupAction, &BackupAction::RestoreTheBackup, this,
            [this]() {
                const BackupStartReport report = m_backupAction->takeStartReport();
                OnRestoreTheBackup(report.records, report.folder);
            },
            Qt::BlockingQueuedConnection);
}

// ---------------------------------------------------------------------------
// Settings

void MyMainWindow::readSettings()
{
    QWidget* top = parentWidget() ? parentWidget() : this;
    CheckedSettings settings;

    settings.beginGroup(QStringLiteral("DEFAULT"));
    m_font = QFont(settings.value(QStringLiteral("FontName")).toString(), settings.value(QStringLiteral("FontSize")).toInt());
    m_color = QColor(settings.value(QStringLiteral("Color")).toString());
    ManageDocument::sIsWrapWord = settings.value(QStringLiteral("WrapWord"), false).toBool();
    ManageDocument::sTabWidth = settings.value(QStringLiteral("TabWidth"), 4).toInt();
    settings.endGroup();

    settings.beginGroup(QStringLiteral("TOTAL"));
    const QByteArray geometry = settings.value(QStringLiteral("GeometryTotal")).toByteArray();
    if (!geometry.isEmpty())
        top->restoreGeometry(geometry);
    const QRect area = availableArea();
    double w = top->width();
    double h = top->height();
    if (area.width() < w)
        w = 0.8 * area.width();
    if (area.height() < h)
        h = 0.8 * area.height();
    QRect placed(0, 0, int(w), int(h));
    placed.moveCenter(area.center());
    top->setGeometry(placed);

    const struct {
        const char* key;
        QSplitter* splitter;
        QList<int> sizes;
    } splitters[] = {
        {"GeometryContent", m_mainSplit, {0, int(0.2 * w), int(0.8 * w)}},
        {"GeometryVertical", m_vertSplit, {int(0.8 * h), int(0.2 * h)}},
        // The side panel's share is the one a resize gives it (a quarter of
        // the window), so that its rows have room on every screen.
        {"GeometryHorizon", m_horizSplit, {int(0.55 * w), int(0.25 * w)}},
    };
    for (const auto& entry : splitters) {
        const QByteArray state = settings.value(QLatin1String(entry.key)).toByteArray();
        if (!state.isEmpty())
            entry.splitter->restoreState(state);
        else
            entry.splitter->setSizes(entry.sizes);
    }
    m_ipAddress = settings.value(QStringLiteral("CONNECTIPADDRESS"), QStringLiteral("0.0.0.0")).toString().simplified();
    m_ipPort = settings.value(QStringLiteral("CONNECTIPPORT"), 12121).toInt();
    settings.endGroup();

    settings.beginGroup(QStringLiteral("FILEPATH"));
    m_lastFileName = settings.value(QStringLiteral("LastFileName")).toString();
    m_lastProjectName = settings.value(QStringLiteral("LastProjectName")).toString();
    m_lastFileSuffix = settings.value(QStringLiteral("LastFileSuffix")).toString();
    m_workPath = settings.value(QStringLiteral("WorkPath")).toString();
    m_libsPath = settings.value(QStringLiteral("LibsPath")).toString();
    m_screenshotsPath = settings.value(QStringLiteral("ScreenshotsPath")).toString();
    m_lastOpenDir = settings.value(QStringLiteral("LastOpenDir")).toString();
    settings.endGroup();
    m_workPath = SettingsStore::resolveFolder(SettingsStore::Folder::Work, m_workPath);
    m_libsPath = SettingsStore::resolveFolder(SettingsStore::Folder::Libs, m_libsPath);
    m_screenshotsPath = SettingsStore::resolveFolder(SettingsStore::Folder::Screenshots, m_screenshotsPath);
    applyScreenshotsPath();
    if (m_lastOpenDir.isEmpty())
        m_lastOpenDir = m_workPath;

    m_lastOpenFiles.clear();
    const QList<int> entries = SettingsStore::beginReadPresentArray(settings, QStringLiteral("LASTOPENFILES"));
    for (const int i : entries) {
        settings.setArrayIndex(i);
        m_lastOpenFiles.append(settings.value(QStringLiteral("FILENAME")).toString());
    }
    settings.endArray();

    ManageLexer::loadStyleTables(m_lexers.value(1), m_lexers.value(2));
}

void MyMainWindow::writeSettings(bool onlyConnection)
{
    CheckedSettings settings(CheckedSettings::ForWriting);
    if (onlyConnection) {
        settings.beginGroup(QStringLiteral("TOTAL"));
        settings.setValue(QStringLiteral("CONNECTIPADDRESS"), m_ipAddress);
        settings.setValue(QStringLiteral("CONNECTIPPORT"), m_ipPort);
        settings.endGroup();
        return;
    }

    settings.beginGroup(QStringLiteral("DEFAULT"));
    settings.setValue(QStringLiteral("FontName"), m_font.family());
    settings.setValue(QStringLiteral("FontSize"), m_font.pointSize());
    settings.setValue(QStringLiteral("Color"), m_color.name());
    settings.setValue(QStringLiteral("LanguageVersion"), m_language);
    settings.setValue(QStringLiteral("WrapWord"), ManageDocument::sIsWrapWord);
    settings.setValue(QStringLiteral("TabWidth"), ManageDocument::sTabWidth);
    settings.endGroup();

    settings.beginGroup(QStringLiteral("TOTAL"));
    QWidget* top = parentWidget() ? parentWidget() : this;
    settings.setValue(QStringLiteral("GeometryTotal"), top->saveGeometry());
    // The stored main layout always opens on the project list; the live
    // sizes are put back once the state is taken.
    const QList<int> live = m_mainSplit->sizes();
    QList<int> stored = live;
    if (stored.size() >= 2 && stored.at(0) > 0)
        stored.swapItemsAt(0, 1);
    m_mainSplit->setSizes(stored);
    settings.setValue(QStringLiteral("GeometryContent"), m_mainSplit->saveState());
    m_mainSplit->setSizes(live);
    settings.setValue(QStringLiteral("GeometryVertical"), m_vertSplit->saveState());
    settings.setValue(QStringLiteral("GeometryHorizon"), m_horizSplit->saveState());
    settings.setValue(QStringLiteral("CONNECTIPADDRESS"), m_ipAddress);
    settings.setValue(QStringLiteral("CONNECTIPPORT"), m_ipPort);
    settings.endGroup();

    if (m_pictureEdit) {
        settings.beginGroup(QStringLiteral("GEOMETRY"));
        settings.setValue(QStringLiteral("PictureEdit"), m_pictureEdit->saveGeometry());
        settings.endGroup();
    }

    settings.beginGroup(QStringLiteral("FILEPATH"));
    settings.setValue(QStringLiteral("LastFileName"), m_lastFileName);
    settings.setValue(QStringLiteral("LastProjectName"), m_lastProjectName);
    settings.setValue(QStringLiteral("LastFileSuffix"), m_lastFileSuffix);
    settings.setValue(QStringLiteral("WorkPath"), m_workPath);
    settings.setValue(QStringLiteral("LibsPath"), m_libsPath);
    settings.setValue(QStringLiteral("ScreenshotsPath"), m_screenshotsPath);
    settings.setValue(QStringLiteral("LastOpenDir"), m_lastOpenDir);
    settings.endGroup();

    // Written over, the array would keep the entries of a longer list
    // beyond its new size.
    settings.remove(QStringLiteral("LASTOPENFILES"));
    settings.beginWriteArray(QStringLiteral("LASTOPENFILES"), m_lastOpenFiles.size());
    for (int i = 0; i < m_lastOpenFiles.size(); ++i) {
        settings.setArrayIndex(i);
        settings.setValue(QStringLiteral("FILENAME"), m_lastOpenFiles.at(i));
    }
    settings.endArray();

    ManageLexer::saveStyleTables(m_lexers.value(1), m_lexers.value(2));
}

void MyMainWindow::listenForRefusedStores()
{
    // A store refused while the program runs is named in the output pane,
    // once; the report may come from any thread.  News (a copy kept, and
    // where) is no error and is not shown as one.
    const auto toPane = [pane = QPointer<ManageDebugInfo>(m_debugInfo)](const QString& prefix) {
        return [pane, prefix](const QString& text) {
            ThreadCall::post(qApp, [pane, text = prefix + text]() {
                if (pane)
                    pane->inputString(text);
            });
        };
    };
    setRefusedStoreListener(toPane(QStringLiteral("error:")), toPane(QString()));
}

// ---------------------------------------------------------------------------
// Quit, destructor and restart

namespace {

// What the stores could not take during the quit's writes, from any thread.
class QuitReports
{
public:
    void add(const QString& text)
    {
        std::lock_guard<std::mutex> locker(m_lock);
        m_texts << text;
    }
    QStringList take()
    {
        std::lock_guard<std::mutex> locker(m_lock);
        return std::exchange(m_texts, QStringList());
    }

private:
    std::mutex m_lock;
    QStringList m_texts;
};

} // namespace

bool MyMainWindow::waitForHeldMarks(bool* givenUp)
{
    *givenUp = false;
    SQLiteTool* store = SQLiteTool::GetInstance();
    // What the documents' close posted reaches the bookmark thread, which
    // takes it on at once (a write that meets the held file waits in the
    // store, not in the thread).  The window paints meanwhile.
    m_command->flushBookMarkRequests();
    const int pollMs = Seams::interval(QStringLiteral("MyMainWindow.heldMarksWatch"), kHeldMarksWatchMs);
    {
        QEventLoop loop;
        QTimer poll;
        QDeadlineTimer bound(kThreadStopBoundMs);
        connect(&poll, &QTimer::timeout, &loop, [&]() {
            if (m_command->bookMarkJobsTaken() || bound.hasExpired())
                loop.quit();
        });
        poll.start(qMin(pollMs, 20));
        if (!m_command->bookMarkJobsTaken())
            loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    if (store->heldWriteCount() == 0)
        return true;
    // Each box says what waits and closes by itself once it is stored
    // (NoButton then).
    const auto ask = [&](const QString& text, QMessageBox::StandardButtons buttons,
                         QMessageBox::StandardButton defaultButton) {
        MessageBoxHandle handle;
        bool stored = false;
        QTimer watch;
        connect(&watch, &QTimer::timeout, this, [&]() {
            if (store->heldWriteCount() == 0) {
                stored = true;
                handle.withdraw();
            }
        });
        watch.start(pollMs);
        const QMessageBox::StandardButton answer =
            MyMessageBox::information(this, QObject::tr("tip"), text, buttons, defaultButton, &handle);
        watch.stop();
        // An answer that came as they were stored is late: the box said the
        // program ends then.
        return stored || store->heldWriteCount() == 0 ? QMessageBox::NoButton : answer;
    };
    QMessageBox::StandardButton answer =
        ask(QObject::tr("%1 changes of bookmarks and breakpoints wait for the bookmark database %2, which another "
                        "program holds; the program ends as soon as they are stored.\n"
                        "Give them up and quit now? (No waits, Cancel goes back to the program.)")
                .arg(store->heldWriteCount())
                .arg(store->databaseFile()),
            QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::No);
    // No: the box that waits says so and stays until they are stored, or
    // until the user gives them up or goes back.  Return answers nothing
    // there: waiting is what it does.
    if (answer == QMessageBox::No)
        answer = ask(QObject::tr("Waiting for the bookmark database %2, which another program holds: %1 changes of "
                                 "bookmarks and breakpoints are stored as soon as it is free, and the program then "
                                 "ends.\nGive them up and quit now? (Cancel goes back to the program.)")
                         .arg(store->heldWriteCount())
                         .arg(store->databaseFile()),
                     QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::NoButton);
    if (answer == QMessageBox::Yes)
        *givenUp = true;
    // Cancel, or the box closed (Escape, the frame's close).
    return answer == QMessageBox::Yes || answer == QMessageBox::NoButton;
}

bool MyMainWindow::OnQuit()
{
    m_quitCompleted = false;
    m_closingForQuit = true;

    // Close the documents first: a cancelled or failed save stops the quit
    // before anything else has been taken down (a code test, the workers,
    // the capture tool and the link all go on as they were).
    const int current = m_codeWidget->currentIndex();
    ManageDocument* front = GetDocFromTabIndex(current);
    const QString frontPath = front ? front->getFileName() : QString();
    QStringList files;
    // One entry per file, however many spellings of its path have tabs.
    QHash<QString, QString> recorded;
    QString currentFile;
    for (int index = m_codeWidget->count() - 1; index >= 0; --index) {
        if (ManageDocument* doc = GetDocFromTabIndex(index)) {
            const QString path = doc->getFileName();
            const QString canonical = QFileInfo(path).canonicalFilePath();
            const QString file = canonical.isEmpty() ? QDir::cleanPath(path) : canonical;
            if (!recorded.contains(file)) {
                recorded.insert(file, path);
                files.append(path);
            }
            if (index == current)
                currentFile = recorded.value(file);
        }
        if (closeDocument(index, true)) {
            qInfo() << "quit stopped: a document was kept open";
            m_closingForQuit = false;
            // The documents after it, which this quit closed already, open
            // again in their places, and the one in front is in front again.
            const bool deferred = std::exchange(m_lastFilesDeferred, false);
            QTimer::singleShot(0, this, [this, files, frontPath, deferred]() {
                if (deferred)
                    openLastFiles();
                for (int i = files.size() - 1; i >= 0; --i)
                    addFileWidget(files.at(i), true);
                if (!frontPath.isEmpty())
                    addFileWidget(frontPath, true);
                if (QWidget* editor = getCurrentDocument())
                    editor->setFocus(Qt::OtherFocusReason);
            });
            return false;
        }
    }
    // Bookmarks and breakpoints that wait for a database another program
    // holds are waited for, as a save is; only the user gives them up, and
    // a cancel keeps the program running as it was.
    bool giveUpHeld = false;
    if (!files.isEmpty())
        files.append(currentFile.isEmpty() ? files.last() : currentFile);
    if (!waitForHeldMarks(&giveUpHeld)) {
        qInfo() << "quit stopped: bookmarks and breakpoints wait for the bookmark database";
        m_closingForQuit = false;
        // The documents this quit closed open again as they were, so that
        // the program goes on as before and the next quit records them.
        // Files of the last run whose opening the quit held back come too.
        const bool deferred = std::exchange(m_lastFilesDeferred, false);
        QTimer::singleShot(0, this, [this, files, deferred]() {
            if (deferred)
                openLastFiles();
            openFileList(files);
            // The keyboard goes back to the document in front, as before.
            if (QWidget* editor = getCurrentDocument())
                editor->setFocus(Qt::OtherFocusReason);
        });
        return false;
    }
    // The quit goes ahead.
    m_closingForQuit = false;
    m_quitting = true;
    endCodeTest();
    m_lastOpenFiles = files;

    // The output pane goes with the window: what a store cannot take from
    // the quit's writes (the settings, the style table, the last bookmarks,
    // a backup copy) is said in a box while the window still shows.
    const auto told = std::make_shared<QuitReports>();
    setRefusedStoreListener([told](const QString& text) { told->add(text); });
    m_command->stopBookMarkLoop();
    m_command->waitForBookMarkLoop();
    // Bookmarks and breakpoints the user chose not to wait for get a last
    // try; what does not get in is said in the box, and its copy on disk
    // goes.  Without that answer nothing is given up: a change that came to
    // wait after the question (the holder took the file again, a job the
    // bookmark thread still had) stays on disk for the next start.
    SQLiteTool* store = SQLiteTool::GetInstance();
    if (giveUpHeld) {
        qInfo() << "the user gave up the bookmarks and breakpoints that wait for the bookmark database";
        store->finishHeldWrites();
    } else if (const int left = store->heldWriteCount()) {
        told->add(QObject::tr("%1 changes of bookmarks and breakpoints still wait: another program holds the "
                              "bookmark database %2; they are kept and stored at the next start")
                      .arg(left)
                      .arg(store->databaseFile()));
    }
    writeSettings(false);
    if (m_pictureEdit && m_pictureEdit->isVisible())
        m_pictureEdit->close();

    // The backup folder goes only once its writer has stopped, and only when
    // what it held from an abnormal end has been offered.
    if (ActionThread::stop(m_backupThread, m_backupAction, kThreadStopBoundMs) && m_backupReportHandled) {
        ClearBackupFile();
        // What stays was kept by a failed restore, not left by a crash.
        if (!m_keptBackups.isEmpty())
            markOrderlyEnd(m_backupAction->backupPath);
    }
    listenForRefusedStores();
    const QStringList notWritten = told->take();
    if (!notWritten.isEmpty())
        MyMessageBox::information(this, QObject::tr("tip"), notWritten.join(QLatin1Char('\n')), QMessageBox::Ok,
                                  QMessageBox::NoButton);
    m_quitCompleted = true;
    return true;
}

MyMainWindow::~MyMainWindow()
{
    m_quitting = true;
    setRefusedStoreListener(nullptr);
    // The process waits for the pool's tasks before it ends: the API list's
    // load, whatever the database beside the program holds, stops now.
    m_apiStop->store(true);
    // A debug session goes with the program, and so does its debugger's
    // connection: the phone's client would let the script run on (also
    // one standing at a line), so the phone is told to stop it.
    if (m_runState.debug() != RunControlState::Debug::None)
        endDebugSession(true);

    // End every worker thread before anything a worker might reach is
    // destroyed.  A thread that does not end within the bound is left to the
    // end of the process, with its worker, instead of being destroyed while
    // it runs.
    QDeadlineTimer deadline(kThreadStopBoundMs);
    const struct {
        MenuActionThread* thread;
        ActionThread::Action* worker;
    } workers[] = {{m_debugThread, m_debugScriptAction},
                   {m_backupThread, m_backupAction},
                   {m_runScriptThread, m_runScriptAction}};
    bool ended[3];
    for (int i = 0; i < 3; ++i) {
        const int remaining = int(qMax<qint64>(50, deadline.remainingTime()));
        // Also for a thread that no longer runs: its clean-up after the event
        // loop may still be under way, and only the stop knows its real end.
        ended[i] = ActionThread::stop(workers[i].thread, workers[i].worker, remaining);
    }
    // A backup worker left running must not reach this window any more.
    m_backupAction->mainWindow = nullptr;

    if (m_luaState)
        lua_close(m_luaState);
    delete m_pictureEdit;
    qDeleteAll(m_projects);
    m_projects.clear();
    delete m_tipWidget;
    qDeleteAll(m_documents);
    m_documents.clear();
    finishCallTips();
    qDeleteAll(m_lexers);
    m_lexers.clear();
    delete m_debugInfo;
    delete m_searchInfo;
    delete m_variableModel;
    delete m_projectListMenu;
    delete m_fileMenu;
    delete m_documentMenu;
    delete m_checkUpdate;
    delete m_searchReplace;
    delete m_searchAll;
    delete m_symbolSearch;
    delete m_connectDevice;
    delete m_mainSplit;
    m_lastOpenFiles.clear();
    delete m_translator;
    delete m_stopTimer;

    if (ended[0]) {
        delete m_debugScriptAction;
        delete m_debugThread;
    }
    if (ended[1]) {
        delete m_backupAction;
        delete m_backupThread;
    }
    // A debugger worker left running may still hand a package to the link
    // worker, which then stays too.
    if (ended[2] && ended[0]) {
        delete m_runScriptAction;
        delete m_runScriptThread;
    }
}

void MyMainWindow::changeLanguage()
{
    changeLanguageVersion(m_language == 1 ? 2 : 1);
}

void MyMainWindow::changeLanguageVersion(int version)
{
    if (version == m_language)
        return;
    m_language = version;
    saveDefaultLanguageVersion(version);
    const auto answer = MyMessageBox::information(
        this, QObject::tr("tip"), QObject::tr("the settings works only when it starts again,do you want to do this"),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
    if (answer != QMessageBox::Yes)
        return;
    // A refused close keeps this copy running; the language chosen stays
    // stored for the next start.
    restartThroughClose();
}

bool MyMainWindow::restartThroughClose()
{
    // An ordinary close: the unsaved documents are asked about first, and a
    // cancelled or failed save keeps the window open.  The closed window
    // ends the event loop as any quit does; main() starts the new copy once
    // this window and every worker are gone.
    Restart::request();
    if (!window()->close()) {
        Restart::cancel();
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Help and release menus

void MyMainWindow::developPlat()
{
    m_debugInfo->openWebPage(WebLinks::pageUrl(WebLinks::DevelopPlat, m_language));
}

void MyMainWindow::assist()
{
    m_debugInfo->openWebPage(WebLinks::pageUrl(WebLinks::Assist, m_language));
}

void MyMainWindow::downApp()
{
    m_debugInfo->openWebPage(WebLinks::pageUrl(WebLinks::DownloadApp, m_language));
}

void MyMainWindow::about()
{
    MyMessageBox::information(this, QObject::tr("tip"),
                              QObject::tr("current version:") + QLatin1String(kProgramVersion), QMessageBox::Ok,
                              QMessageBox::NoButton);
}

void MyMainWindow::feedBack()
{
    FeedBackInformation dialog(m_debugInfo, this);
    dialog.exec();
}

void MyMainWindow::checkToUpdate()
{
    m_checkUpdate->initDialog(true);
}

// ---------------------------------------------------------------------------
// Window events

bool MyMainWindow::event(QEvent* e)
{
    if (e->type() == QEvent::WindowActivate) {
        if (m_tipWidget && m_tipWidget->isVisible())
            m_tipWidget->close();
        return true;
    }
    return QWidget::event(e);
}

void MyMainWindow::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton) {
        const QPoint p = e->pos();
        if (width() - p.x() < 4 || p.x() < 4 || height() - p.y() <= 3) {
            e->ignore();
            return;
        }
    }
    e->accept();
}

void MyMainWindow::mouseMoveEvent(QMouseEvent* e)
{
    e->ignore();
}

void MyMainWindow::resizeEvent(QResizeEvent* e)
{
    QList<int> sizes = m_mainSplit ? m_mainSplit->sizes() : QList<int>();
    if (sizes.size() == 3) {
        const bool balanced = qAbs(sizes[0] - sizes[1]) <= 4 && qAbs(sizes[0] - sizes[2]) <= 4 && sizes[2] > 5;
        if (!balanced) {
            if (sizes[0] != 0)
                sizes[0] = 200;
            else
                sizes[1] = 200;
            sizes[2] = width() - 200;
            m_mainSplit->setSizes(sizes);
            // The side panel gets a share of the window, not a fixed width,
            // so that its bookmark rows and call tips have room on every
            // screen (the share it gets at the first start).
            QList<int> horiz = m_horizSplit->sizes();
            if (horiz.size() == 2 && horiz[0] != horiz[1]) {
                horiz[1] = int(0.25 * width());
                m_horizSplit->setSizes(horiz);
            }
        }
    }
    QWidget::resizeEvent(e);
}
