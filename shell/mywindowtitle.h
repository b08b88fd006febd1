/*
 * Declares the title bar. The action and menu pointers are public so the window that owns the bar
 * can connect them and change their states. The window buttons and "exit" reach that window
 * through three signals, which the minW, maxW and closeW slots re-emit. The drag state and the
 * list of actions are private, and they are filled only by the bar's own handlers and by
 * makeAction.
 */
#pragma once
// The title bar of the frameless top-level window: the program's name and
// version, the menu bar with every menu action of the main window, the window
// buttons, and moving the window by dragging the bar.  Apart from "exit" it
// acts on none of its actions: the main window connects them and changes
// their states.

#include <QFrame>
#include <QList>
#include <QPoint>

class QAction;
class QHBoxLayout;
class QMenu;
class QPushButton;

class MyWindowTitle : public QFrame
{
    Q_OBJECT
public:
    explicit MyWindowTitle(QWidget* parent);
    ~MyWindowTitle() override;

    // The constructor already runs these five steps in this order, and each depends on the fields
    // the steps before it fill. A further call would create actions and menus again.
    void initAction();
    void SetShortcut();
    void initMenu();
    void initLayout();
    void connectSlot();
    // The button is parented to this bar, and a null menu gives a plain button.
    QPushButton* createButton(QMenu* menu, const QString& objectName);

    // Every menu action, in the order they were created.
    QList<QAction*> allActions() const;

    QHBoxLayout* m_layout = nullptr;

    // These stay null until initAction runs, and they are owned by this bar as their Qt parent.
    QAction* m_actionNewFile = nullptr;
    QAction* m_actionNewProject = nullptr;
    QAction* m_actionSaveProject = nullptr;
    QAction* m_actionLoadProject = nullptr;
    QAction* m_actionCloseCurrentPage = nullptr;
    QAction* m_actionSetWorkPath = nullptr;
    QAction* m_actionExit = nullptr;
    QAction* m_actionSaveFile = nullptr;
    QAction* m_actionCut = nullptr;
    QAction* m_actionCopy = nullptr;
    QAction* m_actionPaste = nullptr;
    QAction* m_actionSelectAll = nullptr;
    QAction* m_actionUndo = nullptr;
    QAction* m_actionRedo = nullptr;
    QAction* m_actionComment = nullptr;
    QAction* m_actionFold = nullptr;
    QAction* m_actionPreviewUi = nullptr;
    QAction* m_actionRun = nullptr;
    QAction* m_actionStop = nullptr;
    QAction* m_actionConnectDevice = nullptr;
    QAction* m_actionDisconnectDevice = nullptr;
    QAction* m_actionCatchScreen = nullptr;
    QAction* m_actionCheckCode = nullptr;
    QAction* m_actionSortCode = nullptr;
    QAction* m_actionExportScript = nullptr;
    QAction* m_actionDevelopPlat = nullptr;
    QAction* m_actionAssist = nullptr;
    QAction* m_actionAbout = nullptr;
    QAction* m_actionDownload = nullptr;
    QAction* m_actionFeedBack = nullptr;
    QAction* m_actionUpdate = nullptr;
    QAction* m_actionLanguage = nullptr;

    // The menus have no Qt parent; this bar's destructor deletes them. m_menuBookmark sits inside
    // m_menuEdit, not on the menu bar.
    QMenu* m_menuFile = nullptr;
    QMenu* m_menuEdit = nullptr;
    QMenu* m_menuBookmark = nullptr;
    QMenu* m_menuProject = nullptr;
    QMenu* m_menuRelease = nullptr;
    QMenu* m_menuHelp = nullptr;

    QPushButton* m_buttonMin = nullptr;
    QPushButton* m_buttonMax = nullptr;
    QPushButton* m_buttonClose = nullptr;

    QAction* m_actionSearch = nullptr;
    QAction* m_actionSearchAll = nullptr;
    QAction* m_actionReplace = nullptr;
    QAction* m_actionSearchSymbol = nullptr;
    QAction* m_actionAddRemoveBookmark = nullptr;
    QAction* m_actionFindLastBookmark = nullptr;
    QAction* m_actionFindNextBookmark = nullptr;
    QAction* m_actionFindNextBookmarkInFile = nullptr;
    QAction* m_actionWrapWord = nullptr;
    QAction* m_actionTabWidth = nullptr;
    QAction* m_actionStyleSetting = nullptr;

signals:
    void minWindow();
    void maxWindow();
    void closeWindow();

public slots:
    // Each slot only re-emits a signal, so the top window can connect to the bar without reaching
    // its buttons.
    void minW() { emit minWindow(); }
    void maxW() { emit maxWindow(); }
    void closeW() { emit closeWindow(); }

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    QAction* makeAction(const char* text, const char* objectName);

    // The global cursor position at the previous drag step; each move adds the difference from it.
    QPoint m_lastPos;
    QPoint m_currentPos;
    // Set by a left press away from the outer 4 px and cleared by a left release.
    bool m_dragging = false;
    // Filled by makeAction in creation order and returned by allActions.
    QList<QAction*> m_actions;
};
