/*
 * Builds the title bar of the frameless window. makeAction creates each menu action, parents it to
 * this bar and records it in m_actions. The constructor then gives the actions shortcuts, groups
 * them into six menus, lays out the name label, the menu bar and three window buttons, and
 * connects "exit" and the buttons to this bar's signals. The order of these steps matters:
 * SetShortcut and initMenu dereference the action pointers that initAction fills, and initLayout
 * places the menus and buttons that initMenu created. The mouse handlers move the parent widget
 * while the left button is held, and paintEvent draws a bar whose top corners are rounded.
 */
#include "shell/mywindowtitle.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

#include "common/desktopwindows.h"
#include "common/stylefunctions.h"

MyWindowTitle::MyWindowTitle(QWidget* parent)
    : QFrame(parent)
{
    // Besides the frameless flag, the bar keeps whatever flags it already has.
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setMouseTracking(true);
    // The minimum and maximum are both 40 px, so the height is fixed; it matches the 40 px height
    // of the menu container in initLayout.
    setMinimumHeight(40);
    setMaximumHeight(40);
    setStyleSheet(QStringLiteral("background-color:#393939"));
    // initAction must run before SetShortcut and initMenu, which set and group the actions it
    // creates, and initMenu must run before initLayout, which adds the menus and buttons to the
    // layout.
    initAction();
    SetShortcut();
    initMenu();
    initLayout();
    connectSlot();
    setAttribute(Qt::WA_TranslucentBackground);
    m_dragging = false;
}

// The six menus are created without a parent in initMenu, so no Qt parent deletes them. The
// actions they show are children of this bar and are deleted with it.
MyWindowTitle::~MyWindowTitle()
{
    // The menu bar shows the menus but does not own them.
    delete m_menuBookmark;
    delete m_menuFile;
    delete m_menuEdit;
    delete m_menuProject;
    delete m_menuRelease;
    delete m_menuHelp;
}

// The text is passed to tr in the QObject context, the same context that QT_TRANSLATE_NOOP marks
// it with in initAction, so the lookup finds the translation. Appending to m_actions keeps
// creation order for allActions and for the addActions call in initMenu.
QAction* MyWindowTitle::makeAction(const char* text, const char* objectName)
{
    auto* action = new QAction(QObject::tr(text), this);
    action->setObjectName(QLatin1String(objectName));
    m_actions.append(action);
    return action;
}

QList<QAction*> MyWindowTitle::allActions() const
{
    // The list holds every action in the order makeAction created it, including the search,
    // bookmark, wrap-word, tab-width and style actions made last.
    return m_actions;
}

void MyWindowTitle::initAction()
{
    // Each action gets a translatable text and a fixed object name. Every action that SetShortcut,
    // initMenu and connectSlot use must be created here first.
    m_actionNewFile = makeAction(QT_TRANSLATE_NOOP("QObject", "create file"), "_action_new_file");
    m_actionNewProject = makeAction(QT_TRANSLATE_NOOP("QObject", "create project"), "_action_new_project");
    m_actionSaveProject = makeAction(QT_TRANSLATE_NOOP("QObject", "save project"), "_action_save_project");
    m_actionLoadProject = makeAction(QT_TRANSLATE_NOOP("QObject", "load project"), "_action_load_project");
    m_actionCloseCurrentPage = makeAction(QT_TRANSLATE_NOOP("QObject", "close current page"), "_action_close_current_page");
    m_actionSetWorkPath = makeAction(QT_TRANSLATE_NOOP("QObject", "set work path"), "_action_set_work_path");
    m_actionExit = makeAction(QT_TRANSLATE_NOOP("QObject", "exit"), "_action_exit");
    m_actionSaveFile = makeAction(QT_TRANSLATE_NOOP("QObject", "save file"), "_action_save_file");
    m_actionCut = makeAction(QT_TRANSLATE_NOOP("QObject", "cut"), "_action_cut");
    m_actionCopy = makeAction(QT_TRANSLATE_NOOP("QObject", "copy"), "_action_copy");
    m_actionPaste = makeAction(QT_TRANSLATE_NOOP("QObject", "paste"), "_action_paste");
    m_actionSelectAll = makeAction(QT_TRANSLATE_NOOP("QObject", "select all"), "_action_select_all");
    m_actionUndo = makeAction(QT_TRANSLATE_NOOP("QObject", "undo"), "_action_undo");
    m_actionRedo = makeAction(QT_TRANSLATE_NOOP("QObject", "redo"), "_action_redo");
    m_actionComment = makeAction(QT_TRANSLATE_NOOP("QObject", "comment"), "_action_comment");
    m_actionFold = makeAction(QT_TRANSLATE_NOOP("QObject", "fold"), "_action_fold");
    m_actionPreviewUi = makeAction(QT_TRANSLATE_NOOP("QObject", "preview ui"), "_action_preview_ui");
    m_actionRun = makeAction(QT_TRANSLATE_NOOP("QObject", "run"), "_action_run");
    m_actionStop = makeAction(QT_TRANSLATE_NOOP("QObject", "stop running"), "_action_stop");
    m_actionConnectDevice = makeAction(QT_TRANSLATE_NOOP("QObject", "connect to device"), "_action_connect_device");
    m_actionDisconnectDevice = makeAction(QT_TRANSLATE_NOOP("QObject", "disconnect to device"), "_action_disconnect_device");
    m_actionCatchScreen = makeAction(QT_TRANSLATE_NOOP("QObject", "catch screen"), "_action_catch_screen");
    m_actionCheckCode = makeAction(QT_TRANSLATE_NOOP("QObject", "code check"), "_action_check_code");
    m_actionSortCode = makeAction(QT_TRANSLATE_NOOP("QObject", "code sort"), "_action_sort_code");
    m_actionExportScript = makeAction(QT_TRANSLATE_NOOP("QObject", "export script"), "_action_export_script");
    m_actionDevelopPlat = makeAction(QT_TRANSLATE_NOOP("QObject", "develop plat"), "_action_develop_plat");
    m_actionAssist = makeAction(QT_TRANSLATE_NOOP("QObject", "assist document"), "_action_assist");
    m_actionAbout = makeAction(QT_TRANSLATE_NOOP("QObject", "about"), "_action_about");
    m_actionDownload = makeAction(QT_TRANSLATE_NOOP("QObject", "down load app"), "_action_download");
    m_actionFeedBack = makeAction(QT_TRANSLATE_NOOP("QObject", "user feedback"), "_action_feed_back");
    m_actionUpdate = makeAction(QT_TRANSLATE_NOOP("QObject", "check and update"), "_action_update");
    m_actionLanguage = makeAction(QT_TRANSLATE_NOOP("QObject", "Language setttings"), "_action_language");
    m_actionSearch = makeAction(QT_TRANSLATE_NOOP("QObject", "find"), "_action_search");
    m_actionSearchAll = makeAction(QT_TRANSLATE_NOOP("QObject", "search all"), "_action_search_all");
    m_actionReplace = makeAction(QT_TRANSLATE_NOOP("QObject", "replace"), "_action_replace");
    m_actionSearchSymbol = makeAction(QT_TRANSLATE_NOOP("QObject", "find symbol"), "_action_search_symbol");
    m_actionAddRemoveBookmark = makeAction(QT_TRANSLATE_NOOP("QObject", "add or removebookmark"), "_action_add_remove_bookmark");
    m_actionFindLastBookmark = makeAction(QT_TRANSLATE_NOOP("QObject", "find previous bookmark"), "_action_find_last_bookmark");
    m_actionFindNextBookmark = makeAction(QT_TRANSLATE_NOOP("QObject", "find next bookmark"), "_action_find_next_bookmark");
    m_actionFindNextBookmarkInFile = makeAction(QT_TRANSLATE_NOOP("QObject", "find next bookmark in file"), "_action_find_next_bookmark_in_file");
    m_actionWrapWord = makeAction(QT_TRANSLATE_NOOP("QObject", "wrapword"), "_action_wrapword");
    m_actionTabWidth = makeAction(QT_TRANSLATE_NOOP("QObject", "set tab width"), "_action_tabwidth");
    m_actionStyleSetting = makeAction(QT_TRANSLATE_NOOP("QObject", "style setting"), "_action_style_setting");

    // Undo, redo, stop and disconnect start disabled. The main window enables them when they
    // apply.
    m_actionUndo->setEnabled(false);
    m_actionRedo->setEnabled(false);
    m_actionStop->setEnabled(false);
    m_actionDisconnectDevice->setEnabled(false);
    // Wrap word is the only checkable action, and it starts checked.
    m_actionWrapWord->setCheckable(true);
    m_actionWrapWord->setChecked(true);
}

void MyWindowTitle::SetShortcut()
{
    // Qt::CTRL + Qt::Key_N adds a modifier and a key into one key code. For example, Ctrl+Shift+N
    // combines two modifiers with the key. Save project, set work path and the release and help
    // actions get no shortcut.
    m_actionNewFile->setShortcut(QKeySequence(Qt::CTRL + Qt::Key_N));
    m_actionNewProject->setShortcut(QKeySequence(Qt::CTRL + Qt::SHIFT + Qt::Key_N));
    m_actionSaveFile->setShortcut(QKeySequence(Qt::CTRL + Qt::Key_S));
    m_actionLoadProject->setShortcut(QKeySequence(Qt::CTRL + Qt::Key_O));
    m_actionCloseCurrentPage->setShortcut(QKeySequence(Qt::CTRL + Qt::Key_W));
    m_actionExit->setShortcut(QKeySequence(Qt::CTRL + Qt::Key_Q));
    m_actionCut->setShortcut(QKeySequence(Qt::CTRL + Qt::Key_X));
    m_actionCopy->setShortcut(QKeySequence(Qt::CTRL + Qt::Key_C));
    m_actionPaste->setShortcut(QKeySequence(Qt::CTRL + Qt::Key_V));
    m_actionSelectAll->setShortcut(QKeySequence(Qt::CTRL + Qt::Key_A));
    m_actionUndo->setShortcut(QKeySequence(Qt::CTRL + Qt::Key_Z));
    m_actionRedo->setShortcut(QKeySequence(Qt::CTRL + Qt::SHIFT + Qt::Key_Z));
    m_actionComment->setShortcut(QKeySequence(Qt::CTRL + Qt::Key_Slash));
    m_actionFold->setShortcut(QKeySequence(Qt::CTRL + Qt::Key_M));
    m_actionSearch->setShortcut(QKeySequence(Qt::CTRL + Qt::Key_F));
    m_actionSearchAll->setShortcut(QKeySequence(Qt::CTRL + Qt::SHIFT + Qt::Key_F));
    m_actionReplace->setShortcut(QKeySequence(Qt::CTRL + Qt::ALT + Qt::Key_F));
    m_actionSearchSymbol->setShortcut(QKeySequence(Qt::CTRL + Qt::Key_B));
    // The bookmark keys form one family: Ctrl+F2 toggles a bookmark, Shift+F2 goes back, and F2
    // goes forward.
    m_actionAddRemoveBookmark->setShortcut(QKeySequence(Qt::CTRL + Qt::Key_F2));
    m_actionFindLastBookmark->setShortcut(QKeySequence(Qt::SHIFT + Qt::Key_F2));
    m_actionFindNextBookmark->setShortcut(QKeySequence(Qt::Key_F2));
    m_actionFindNextBookmarkInFile->setShortcut(QKeySequence(Qt::Key_F3));
    m_actionPreviewUi->setShortcut(QKeySequence(Qt::Key_F4));
    m_actionRun->setShortcut(QKeySequence(Qt::Key_F5));
    m_actionStop->setShortcut(QKeySequence(Qt::SHIFT + Qt::Key_F5));
    m_actionCatchScreen->setShortcut(QKeySequence(Qt::Key_F6));
    m_actionCheckCode->setShortcut(QKeySequence(Qt::Key_F7));
    m_actionSortCode->setShortcut(QKeySequence(Qt::Key_F8));
}

QPushButton* MyWindowTitle::createButton(QMenu* menu, const QString& objectName)
{
    // The button is parented to this bar. A null menu gives a plain click button, and a non-null
    // menu makes it open that menu when pressed.
    auto* button = new QPushButton(this);
    button->setObjectName(objectName);
    if (menu)
        button->setMenu(menu);
    button->setFlat(true);
    // With default and autoDefault off, pressing Enter inside the window never presses this
    // button.
    button->setDefault(false);
    button->setAutoDefault(false);
    button->setMaximumSize(70, 20);
    button->setMouseTracking(true);
    return button;
}

void MyWindowTitle::initMenu()
{
    m_menuFile = new QMenu(QObject::tr("file"));
    m_menuEdit = new QMenu(QObject::tr("edit"));
    m_menuBookmark = new QMenu(QObject::tr("bookmark"));
    m_menuProject = new QMenu(QObject::tr("project"));
    m_menuRelease = new QMenu(QObject::tr("release"));
    m_menuHelp = new QMenu(QObject::tr("help"));
    // The bookmark menu is left out of this list, so it gets neither an object name nor
    // setMenuStyle. It appears only as a submenu of Edit.
    const QList<QPair<QMenu*, const char*>> named = {
        {m_menuFile, "_menu_file"}, {m_menuEdit, "_menu_edit"}, {m_menuProject, "_menu_project"},
        {m_menuRelease, "_menu_release"}, {m_menuHelp, "_menu_help"}};
    for (const auto& entry : named) {
        entry.first->setObjectName(QLatin1String(entry.second));
        setMenuStyle(entry.first, QLatin1String(entry.second));
    }

    m_buttonMin = createButton(nullptr, QStringLiteral("_button_min"));
    m_buttonMax = createButton(nullptr, QStringLiteral("_button_max"));
    m_buttonClose = createButton(nullptr, QStringLiteral("_button_close"));
    for (QPushButton* b : {m_buttonMin, m_buttonMax, m_buttonClose}) {
        // The 20 px cap narrows the window buttons from createButton's 70 px maximum.
        b->setMaximumSize(20, 20);
        // The window's own buttons are for the mouse, as a window manager's
        // are: in the Tab chain a stray Space would close the window.
        DesktopWindows::titleBarButton(b);
    }
    m_buttonMin->setStyleSheet(QStringLiteral("image:url(:/images/images/min_window_icon.jpg);border:None"));
    m_buttonMax->setStyleSheet(QStringLiteral("image:url(:/images/images/max_window_icon.png);border:None"));
    m_buttonClose->setStyleSheet(QStringLiteral("image:url(:/images/images/close_window_icon.png);border:None"));

    m_menuFile->addActions({m_actionNewFile, m_actionNewProject, m_actionSaveFile, m_actionSaveProject,
                            m_actionLoadProject, m_actionCloseCurrentPage, m_actionSetWorkPath, m_actionExit});
    m_menuEdit->addActions({m_actionCut, m_actionCopy, m_actionPaste, m_actionSelectAll, m_actionUndo,
                            m_actionRedo, m_actionComment, m_actionFold});
    m_menuEdit->addSeparator();
    m_menuEdit->addActions({m_actionSearch, m_actionSearchAll, m_actionReplace, m_actionSearchSymbol});
    // Because items are added in order, the bookmark submenu sits after the search actions and
    // before wrap word, tab width and style setting.
    m_menuEdit->addMenu(m_menuBookmark);
    m_menuBookmark->addActions({m_actionAddRemoveBookmark, m_actionFindLastBookmark, m_actionFindNextBookmark,
                                m_actionFindNextBookmarkInFile});
    m_menuEdit->addActions({m_actionWrapWord, m_actionTabWidth, m_actionStyleSetting});
    m_menuProject->addActions({m_actionPreviewUi, m_actionRun, m_actionStop, m_actionConnectDevice,
                               m_actionDisconnectDevice, m_actionCatchScreen, m_actionCheckCode, m_actionSortCode});
    m_menuRelease->addActions({m_actionExportScript, m_actionDevelopPlat});
    m_menuHelp->addActions({m_actionAssist, m_actionDownload, m_actionFeedBack, m_actionUpdate, m_actionLanguage,
                            m_actionAbout});

    // The menus are not children of the bar, so their shortcuts would only
    // work while a menu is open: the bar carries every action as well.
    addActions(m_actions);
}

void MyWindowTitle::initLayout()
{
    // Items appear left to right: a fixed 20 px gap, the name label, the menus, an expanding gap,
    // then the buttons.
    m_layout = new QHBoxLayout(this);
    m_layout->setObjectName(QStringLiteral("menu_layout"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->addItem(new QSpacerItem(20, 10, QSizePolicy::Fixed, QSizePolicy::Minimum));

    auto* title = new QLabel(QObject::tr("application name") + QLatin1Char(' ') + QStringLiteral(TAVRIN_VERSION), this);
    title->setObjectName(QStringLiteral("label_title"));
    title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    title->setStyleSheet(QStringLiteral("color:#a1a3a4;font:13"));
    title->setMouseTracking(true);
    m_layout->addWidget(title);

    // The 7 px spacer above the container moves the menu bar down inside the 40 px bar.
    auto* menuBox = new QVBoxLayout;
    menuBox->addItem(new QSpacerItem(385, 7, QSizePolicy::Fixed, QSizePolicy::Minimum));
    auto* container = new QWidget(this);
    container->setStyleSheet(QStringLiteral("padding: 0px;"));
    auto* containerLayout = new QHBoxLayout(container);
    auto* menuBar = new QMenuBar(container);
    // The menu bar is placed as the container layout's menu bar, at its top, rather than as an
    // ordinary item.
    containerLayout->setMenuBar(menuBar);
    menuBar->addMenu(m_menuFile);
    menuBar->addMenu(m_menuEdit);
    menuBar->addMenu(m_menuProject);
    menuBar->addMenu(m_menuRelease);
    menuBar->addMenu(m_menuHelp);
    menuBar->setStyleSheet(QStringLiteral(
        "QMenuBar{font:13px;background-color:#393939;}"
        "QMenuBar::item{spacing:13;padding:3px 25px;background:transparent;border-radius:4px;}"
        "QMenuBar::item:selected{background:#5d5d5d;}"
        "QMenuBar::item:pressed{background:#202224;}"));
    // 385 px holds the five menus in the narrow fonts they were laid out for;
    // wider fonts get the room they need, so "help" never drops off the bar.
    container->setFixedSize(qMax(385, menuBar->sizeHint().width() + 4), 40);
    menuBox->addWidget(container);
    m_layout->addLayout(menuBox);

    // The expanding spacer absorbs the spare width, which keeps the window buttons pressed against
    // the right edge.
    m_layout->addItem(new QSpacerItem(20, 10, QSizePolicy::Expanding, QSizePolicy::Minimum));
    auto* buttons = new QHBoxLayout;
    // The 14 px right margin and the 14 px spacing keep the three buttons apart from each other
    // and from the window edge.
    buttons->setContentsMargins(0, 0, 14, 0);
    buttons->setSpacing(14);
    buttons->addWidget(m_buttonMin);
    buttons->addWidget(m_buttonMax);
    buttons->addWidget(m_buttonClose);
    m_layout->addLayout(buttons);
}

void MyWindowTitle::connectSlot()
{
    // Both the exit action and the close button emit closeWindow through closeW, so they close the
    // window the same way. The string-based SIGNAL/SLOT connections are checked only at run time.
    connect(m_actionExit, SIGNAL(triggered()), this, SLOT(closeW()));
    connect(m_buttonClose, SIGNAL(clicked()), this, SLOT(closeW()));
    connect(m_buttonMin, SIGNAL(clicked()), this, SLOT(minW()));
    connect(m_buttonMax, SIGNAL(clicked()), this, SLOT(maxW()));
}

void MyWindowTitle::mousePressEvent(QMouseEvent* e)
{
    const QPoint p = e->pos();
    // A drag starts only on a left press at least 4 px inside the top, left and right edges. For
    // example, with width 1000 a press at x = 997 gives 1000 - 997 = 3, which is less than 4, so
    // no drag starts and the outer strip is left to the window's edge handling.
    if (e->button() == Qt::LeftButton && p.y() >= 4 && p.x() >= 4 && width() - p.x() >= 4) {
        m_lastPos = e->globalPos();
        m_dragging = true;
    }
    // Ignoring the event passes it on to the parent as well, even when a drag has started here.
    e->ignore();
}

void MyWindowTitle::mouseMoveEvent(QMouseEvent* e)
{
    if (m_dragging) {
        m_currentPos = e->globalPos();
        if (QWidget* top = parentWidget())
            top->move(top->pos() + (m_currentPos - m_lastPos));
        // Updating m_lastPos makes each step add only its own movement.
        m_lastPos = m_currentPos;
    }
    e->ignore();
}

void MyWindowTitle::mouseReleaseEvent(QMouseEvent* e)
{
    // Only a left release ends the drag; releasing another button leaves it running.
    if (e->button() == Qt::LeftButton)
        m_dragging = false;
    e->ignore();
}

void MyWindowTitle::paintEvent(QPaintEvent* e)
{
    Q_UNUSED(e);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor("#393939"), 0));
    painter.setBrush(QColor("#393939"));
    // The rounded rectangle with radius 5 fills the whole bar, so all four corners start out
    // rounded.
    painter.drawRoundedRect(QRectF(0, 0, width(), height()), 5, 5);
    // Filling the two bottom corners with squares in the same colour makes them square again,
    // which leaves only the top corners rounded where the bar meets the top of the window.
    painter.fillRect(QRect(QPoint(0, height() - 5), QPoint(5, height())), QColor("#393939"));
    painter.fillRect(QRect(QPoint(width() - 5, height() - 5), QPoint(width(), height())), QColor("#393939"));
}
