#pragma once
// The frame under the title bar and the tool bar: project views, editor tabs,
// command panel, output and search-result panes, debug area, the long-lived
// dialogs and the background workers with their threads.  One class whose
// slots belong to several subsystems; each subsystem's part lives in its own
// source file (mymainwindow_<subsystem>.cpp).

#include <QColor>
#include <QDir>
#include <QElapsedTimer>
#include <QFont>
#include <QFrame>
#include <QList>
#include <QMap>
#include <QModelIndex>
#include <QPalette>
#include <QPointer>
#include <QSharedPointer>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>

#include "device/debugscriptaction.h"
#include "device/runcontrolstate.h"
#include "editor/rowtarget.h"
#include "device/runscriptaction.h"
#include "projects/backupaction.h"
#include "projects/restorerecord.h"
#include "common/actionthread.h"

struct ApiIndex;
class CheckUpdateVersion;
class ConnectDevice;
class FunctionLister;
class Instruction;
class ManageDebugInfo;
class ManageDocument;
class ManageFile;
class ManageProject;
class MyCommand;
class MyDockWidget;
class MyFilterProxyModel;
class MyTabWidget;
class MyToolBar;
class MyTreeView;
class MyWindowTitle;
class PictureEdit;
class ProjectWidget;
class QAction;
class QGridLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QsciLexer;
class QsciScintilla;
class QSplitter;
class QStandardItem;
class QStandardItemModel;
class QTabWidget;
class QTextCodec;
class QTimer;
class QTranslator;
class QTreeView;
class SearchAllDialog;
class SearchReplaceDialog;
class TextDocument;
class TValueComponent;
class VornSymbolSearchDialog;
class VornVariableModel;
class vornDebugToolBar;
struct lua_State;
template <typename T>
class QFutureWatcher;

class MyMainWindow : public QFrame, public BackupWindow, public DebugScriptWindow
{
    Q_OBJECT
public:
    MyMainWindow(QTranslator* translator, MyWindowTitle* title, QWidget* parent, MyToolBar* toolBar);
    ~MyMainWindow() override;

    // --- construction and layout
    void initDialog();
    void initProjectView();
    void initProjectListView();
    void initDebugWidget();
    // The look and behaviour of the output and search-result panes' editors.
    static void setUpPane(TextDocument* edit);
    void initProjectMenu();
    void connectSlot();
    QPalette getTreePalette() const;

    // --- settings
    void readSettings();
    void writeSettings(bool onlyConnection);

    // --- quit
    // False when the last OnQuit stopped because a document could not be
    // saved or its save question was cancelled.
    bool quitCompleted() const { return m_quitCompleted; }
    // Ends a running code test of the capture tool without a word of it:
    // quitting does this first, so no outcome of the test comes over the
    // questions of the quit.
    void endCodeTest();

    // --- documents (editor)
    bool isSave();
    ManageDocument* GetDocFromTabIndex(int index);
    int GetTabIndexFromToolTip(const QString& path);
    QsciScintilla* getCurrentDocument();
    // Where the keyboard goes when the user worked nowhere that can take it:
    // the document in front, else the project tree, else the project list
    // (the one shown).
    QWidget* keyboardHome();
    // Selects the tab of path (compared without regard to case) or opens the
    // file in a new one; every file is read through the character-set check
    // (with checkCharset the user is offered the conversion to UTF-8).  True
    // when the file is shown in a tab.
    bool addFileWidget(const QString& path, bool checkCharset = true);
    void closeUnvalidFile(const QString& path);
    void RemoveDocFromTabToolTip(QString path);
    // 0 nothing to do or No, 1 Yes (a save was tried), 2 Cancel.
    int maybeSave(int index);
    void openLastFiles();
    // Opens the files of a list as the quit records them (from the last tab
    // to the first, then the current one again), the current one in front.
    void openFileList(const QStringList& files);
    // Saves the tab's document and waits for the save's end (the window
    // keeps painting meanwhile; keys and clicks wait): true when it was
    // written.  For the callers that go on with the file on disk.
    bool saveFileIndex(int index);
    // Starts saving the tab's document and returns at once; the save's end
    // does the rest (documentSaveEnded).  False when none was started.
    bool startSaveIndex(int index);
    // Returns once the document's save under way (if any) has ended.
    void waitForSave(ManageDocument* doc);
    // The same for every open document: what they then hold unsaved is
    // what the user typed since, and no save puts a file back where it
    // stood after a rename, a move or a deletion that follows.
    void waitForSaves();
    void reLoadCurrentFile();
    // The tab's file changed on disk: asks, then reloads it (the tab made
    // current) or keeps the buffer marked unsaved until the next change.
    void askReloadChanged(int index);
    void updateTabName(int index, bool modified);
    void updateUndoRedoButton();
    // Cut, copy, paste, select all, undo and redo act on the editing widget
    // with the keyboard focus (editTarget): a document's editor, the output
    // or search pane, a search field, a line edit; a read-only one is only
    // copied from and selected.
    enum class EditCommand { Cut, Copy, Paste, SelectAll, Undo, Redo };
    void editWhereTheFocusIs(EditCommand command);
    // The widget the edit commands act on: the one with the focus in this
    // window, or the one of this window that had it last; null where none
    // of the window's widgets had it.
    QWidget* editTarget() const;
    // Runs command on widget when it edits text (false otherwise); whether
    // it has something to undo or redo.
    static bool runEditCommand(QWidget* widget, EditCommand command);
    static void editHistory(QWidget* widget, bool* undo, bool* redo);
    static QStringList getKeyWords(QsciLexer* lexer);

    // --- projects and backup
    ManageProject* getCurrentProject(bool showMessage);
    void saveProjectModifiedFiles(ManageProject* project);
    // Builds the UI-preview project from the current one; on success
    // replaces project by it (the caller owns it) and returns true.
    bool CreateTempProjiect(ManageProject*& project);
    void saveDebugProjectFiles(const QString& projectFile) override;
    BackupBatch takeBackupCopies(QString folder) override;
    // Takes the copies and writes them at once, in this thread.
    void BackupModifiedFiles(QString folder);
    void GetBackupInfo(QDir dir, QList<RestoreRecord>& records);
    void ClearBackupFile();
    // Copies file into the folder of item (a file item stands for its
    // folder); the new tree item, or null when nothing was added.
    QStandardItem* loadFile(const QString& file, ManageProject* project, QStandardItem* item);

    // --- command panel views
    void initCommandView();
    void initRecentCommandView();
    void initUICommandView();
    void initBoolMarkView();
    void initConfigRecentCommand(QStandardItemModel*& model);
    void initUiCommand(QStandardItemModel*& model);
    static QStringList getLuaAPIs(QsciLexer* lexer);
    // The API list and the Lua call tips have been filled from the database.
    bool apiListReady() const;
    // Lets a running preparation of the call tips end before the lexers go.
    void finishCallTips();

    // Read access for the parts of the program that work beside the window.
    QString workPath() const { return m_workPath; }
    QString libsPath() const { return m_libsPath; }
    QString screenshotsPath() const { return m_screenshotsPath; }
    QTextCodec* codec() const { return m_codec; }
    ManageDebugInfo* outputPane() const { return m_debugInfo; }
    ManageDebugInfo* searchPane() const { return m_searchInfo; }
    MyTabWidget* codeWidget() const { return m_codeWidget; }
    MyCommand* commandPanel() const { return m_command; }
    QMap<QString, ManageProject*>* projects() { return &m_projects; }
    QMap<QString, ManageFile*>& documents() { return m_documents; }
    QStringList lastOpenFiles() const { return m_lastOpenFiles; }
    QMenu* debugMenu() const { return m_debugMenu; }
    QMenu* searchMenu() const { return m_searchMenu; }
    QMenu* projectListMenu() const { return m_projectListMenu; }
    QMenu* fileMenu() const { return m_fileMenu; }
    QMenu* documentMenu() const { return m_documentMenu; }
    vornDebugToolBar* debugToolBar() const { return m_debugToolBar; }
    bool isLinked() const { return m_runState.linked(); }
    bool isDebugging() const { return m_runState.debug() == RunControlState::Debug::On; }
    bool isScriptRunning() const { return m_runState.running(); }
    bool isPreviewRunning() const { return m_runState.previewing(); }
    // The job on its way to the phone (LocalRun: none).
    ActionType pendingJob() const { return m_runState.job(); }
    // A job waits behind a stop whose pause is over: only the phone's answer
    // (or the stop time-out) lets it go.
    bool waitsOnlyForStopAnswer() const { return m_stopPause && m_stopPauseOver && m_stopAnswerAwaited; }
    // A stop went to the phone and neither its answer nor the stop
    // time-out has come.
    bool awaitsStopAnswer() const { return m_stopUnanswered; }
    ConnectDevice* connectDialog() const { return m_connectDevice; }
    bool backupReportHandled() const { return m_backupReportHandled; }
    int languageVersion() const { return m_language; }
    QString deviceAddress() const { return m_ipAddress; }
    int devicePort() const { return m_ipPort; }
    QFont editorFont() const { return m_font; }
    QColor editorColor() const { return m_color; }
    QsciLexer* lexer(int kind) const { return m_lexers.value(kind); }
    MenuActionThread* runScriptThread() { return m_runScriptThread; }
    MenuActionThread* debugThread() { return m_debugThread; }
    DebugScriptAction* debugScriptAction() { return m_debugScriptAction; }
    MenuActionThread* backupThread() { return m_backupThread; }
    RunScriptAction* runScriptAction() { return m_runScriptAction; }
    BackupAction* backupAction() { return m_backupAction; }

signals:
    void saveFileResult(QString tip);
    void updateTabName(int index);
    void disConnectLink(bool quitThread);
    void stopRun();
    // A debug session's package is on its way (the link hears it in order
    // with the stops).
    void jobAsked();
    void runScript(RunRequest request);
    void debugScript();
    void debugContinue();
    void delAllBreakPoints();
    void finishZipProject(QString tip, QString fileName);
    void updateDebugStatus(int status);
    void debugStop();
    void updateBreakpoint(bool on, QString file, int line);

public slots:
    // shell
    bool OnQuit();
    // The quit's wait for bookmarks and breakpoints that wait for a held
    // database: false when the user went back to the program; *givenUp when
    // the user chose to give them up.
    bool waitForHeldMarks(bool* givenUp);
    void developPlat();
    void assist();
    void downApp();
    void feedBack();
    void checkToUpdate();
    void changeLanguage();
    void changeLanguageVersion(int version);
    void about();

    // projects
    void createProject();
    void saveProject();
    void loadProject(QString file_name = QString());
    void selectMyProject(const QModelIndex& index);
    void goBackProjectList();
    void showProjectMenu(const QPoint& pos);
    void manageProjectListView(QAction* action);
    void newFile(ManageProject* project = nullptr, QStandardItem* parent_item = nullptr);
    void selectFile(const QModelIndex& index);
    void showFileMenu(const QPoint& pos);
    void manageProjectView(QAction* action);
    void exportScript();
    void OnFinishZipProject(QString tip, QString fileName);
    void setWorkPath();
    void OnRestoreTheBackup(QList<RestoreRecord> records, QString folder);

    // editor
    void OnSaveFileResult(QString tip);
    void OnUpdateTabName(int index);
    void closeCurrentPage();
    void saveFile();
    void cut();
    void copy();
    void paste();
    void selectAll();
    void undo();
    void redo();
    void comment();
    void fold();
    void search();
    void searchAll();
    void replace();
    void searchSymbol();
    void addOrRemoveBookmark();
    void findLastBookmark();
    void findNextBookmark();
    void findNextBookmarkInFile();
    void setWrapWord(bool checked);
    void setTabWidth();
    void checkCode();
    void sortCode();
    void changeDocument(int index = -1);
    void modifyDocument();
    bool closeDocument(int index = -1, bool is_force = false);
    void showDocumentTitleMenu(const QPoint& pos);
    void manageDocumentMenuView(QAction* action);
    void onJumpTopSymbol(QString file, int line, int index = 9);
    void OnGotoBookMark(QString fileName, int line);
    void OnDeleteBookMark(QString projectName, QString fileName, int line);
    void OnSerchResultMouseDoubleClick();
    // A batch of find results; each row leads to targets.at(row).
    void OnFinishSearch(QStringList lines, bool clear, QVector<RowTarget> targets = {});
    void setFont();

    // device link, run control and debugger
    void run();
    void debug();
    void stop();
    void PreviewUi();
    void addDeviceIp();
    void acceptSignal(int type);
    void setDeviceName(const QString& device_name, const QString& app_version);
    void isConnected(bool is_connected);
    void readDataError();
    void startAction(ActionType type, QString msg);
    void finishAction(ActionType type, QString msg);
    void doingAction(ActionType type, QString msg);
    void OnConnectDev(QString entry);
    void OnContinueDebugScript();
    void OnStopDebugScript();
    void OnDelAllBreakPoints();
    void OnUpdateDebugStatus(int status);
    void OnUpdateVariableInfo(QString file, int line, TValueComponent* component, bool highlight);
    void OnAddOrRemoveBreakpoint(bool bIsAdd, QString file, int line);
    void SetDebuggingModle(bool on);
    void OnDebugEditMouseDoubleClick();
    void showDebugMenu(const QPoint& pos);
    void showSearchMenu(const QPoint& pos);
    void manageDebugMenu(QAction* action);
    void manageSearchMenu(QAction* action);
    void OnStopTimeout();

    // capture
    void catchScreen();

    // command panel
    void filterCommand(const QString& text);
    void filterRecentCommand(const QString& text);
    void filterUiCommand(const QString& text);
    void gotoScriptCommand(const QModelIndex& index);
    void enterScriptCommand();
    void insertRecentCommand(const QModelIndex& index);
    void expandItem(const QModelIndex& index);
    void enterRecentCommand();
    void insertUiCommand(const QModelIndex& index);
    void enterUiCommand();
    void copyCommand(const QString& command, const QString& block);
    void reLoadCurrentFileKeys();
    void onDocLinesChanged();

protected:
    bool event(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dropEvent(QDropEvent* e) override;

public:
    using QFrame::setFont;

private:
    // command panel: the function list follows typing at most every 200 ms.
    void scheduleFunctionListReload();
    void stepBookmark(bool forward);
    ManageDocument* documentOfEditor(QObject* editor);

    // Asks every running worker thread to end and waits, bounded, while the
    // GUI thread still serves their pending blocking calls.
    void stopWorkerThreads(const QList<MenuActionThread*>& threads, int boundMs);
    void connectDebugger();
    // Whether the file lies in the script folder of the project being
    // debugged.
    bool isDebuggedProjectFile(const QString& path) const;
    void removePreviewLeftovers();
    void refreshProjectList();
    // Project commands (mymainwindow_projects.cpp).
    ManageProject* projectFor(const QString& projectFile);
    ManageProject* listRowProject();
    void showProjectTree();
    void startTagRefresh(ManageProject* project);
    void removeProject();
    void renameProject(ManageProject* project);
    void exportProject(ManageProject* project);
    void createDir(ManageProject* project, QStandardItem* item);
    void loadFiles(ManageProject* project, QStandardItem* item);
    void removeTreeItem(ManageProject* project, QStandardItem* item);
    void renameTreeFile(ManageProject* project, QStandardItem* item);
    void renameTreeFolder(ManageProject* project, QStandardItem* item);
    void moveDocument(const QString& oldPath, const QString& newPath);
    void moveDocumentsBelow(const QString& oldFolder, const QString& newFolder);
    // After a folder of workFolder went to newFolder (a rename, a move of
    // the work folder's content): the open documents below it, and the
    // bookmarks and breakpoints of a project folder that changed its name,
    // follow.
    void followFolderMove(const QString& oldFolder, const QString& newFolder, const QString& workFolder);
    void closeDocumentsBelow(const QString& folder);
    // An open document of the file at path, or of a file below the folder
    // at path, holds text not saved.
    bool holdsUnsavedText(const QString& path, bool folder) const;
    bool changeWorkFolder(const QString& path);
    // Moves a folder's content for the folder settings and says how it went;
    // what went is followed (followFolderMove; the records only with the
    // work folder the content lay in).
    void reportMove(const QString& origin, const QString& target, const QString& workFolder = QString());
    void applyScreenshotsPath();
    // Shows the run control's state on every control it governs; called
    // after each change of m_runState.
    void showRunControls();
    void showRunTip(const QString& text);
    void startJob(ActionType type, ManageProject* project);
    // Sends the stop of what runs on the phone; timed: the stop time-out
    // frees the buttons when the phone does not answer.  False when nothing
    // runs, or may still run after a stop the phone did not confirm.
    bool sendStop(bool timed);
    // A job's package goes to the phone after the stops sent so far.
    void jobAskedFor();
    // A stop went to the phone: its answer is awaited for the stop time-out,
    // which says that none came.  freesRun: the time-out also frees the run
    // and preview buttons, as the answer would (the run button's stop); a
    // debug run's stop has ended its session already.
    void awaitStopAnswer(bool freesRun);
    // The link is about to go (the user disconnects or connects another
    // phone): what runs on the phone for this window is told to stop first,
    // a debug run's package too.
    void stopBeforeTheLinkGoes();
    // The job of type is taken now and goes once the phone has answered the
    // stop of what runs (or the stop has timed out), and not before a short
    // pause.
    void startAfterStop(ActionType type, const std::function<void()>& next);
    void stopAnswered();
    void continueAfterStop();
    // A job waiting for a stop's answer is given up: the link went, or the
    // user stopped it (stopped), and the pane says which.
    void cancelAfterStop(bool stopped = false);
    // Stop pressed for the run or preview on its way: one that waits for
    // the stop of what ran before never goes; one whose package is being
    // built is given up between its files; one that went out all the same
    // is stopped on the phone once the link reports it (finishAction).
    // False when no such job can be stopped.
    bool stopJob();
    // Stop pressed while exports are under way: their builds end between
    // files, and nothing is written.  False when none can be stopped.
    bool stopExports();
    // The end of a debug session, whatever ended it: everything the session
    // took comes back.  stopPhone: the session broke or the program goes,
    // and the phone may run what is left of the debug run (its client lets
    // the script go on without the debugger): it is told to stop, unless
    // the user has told it already.
    void endDebugSession(bool stopPhone);
    void endLinkThread();
    // Starts the link's thread for a request just posted to its worker,
    // unless it runs.
    void ensureLinkThread();
    void afterLinkThreadEnd();
    // Restarts the program through the ordinary close of the window (with
    // its questions about unsaved documents); false when the close was
    // refused and this copy keeps running.
    bool restartThroughClose();
    QAction* addMenuEntry(QMenu* menu, const char* text, int id);

    MyWindowTitle* m_title;
    MyToolBar* m_toolBar;

    // Workers and their threads.  They are on the heap so that a thread that
    // does not end within its bound can be left to the end of the process
    // instead of being destroyed while it runs.
    RunScriptAction* m_runScriptAction;
    MenuActionThread* m_runScriptThread;
    DebugScriptAction* m_debugScriptAction;
    MenuActionThread* m_debugThread;
    BackupAction* m_backupAction;
    MenuActionThread* m_backupThread;

    // The API list, read once off the GUI thread.
    QFutureWatcher<void>* m_apiWatcher = nullptr;
    // Set on the way out: the load of the API list ends at once.
    std::shared_ptr<std::atomic<bool>> m_apiStop = std::make_shared<std::atomic<bool>>(false);
    // The stop of the exports under way: each export holds the one that was
    // current when it started; a stop sets it and puts a new one in place.
    std::shared_ptr<std::atomic<bool>> m_exportStop = std::make_shared<std::atomic<bool>>(false);
    QSharedPointer<ApiIndex> m_apiIndex;
    QMap<int, QsciLexer*> m_lexers;
    QMap<int, QStringList> m_keyWords;
    QMap<QString, ManageProject*> m_projects;
    QMap<QString, ManageFile*> m_documents;
    QTextCodec* m_codec = nullptr;
    QFont m_font;
    QColor m_color;
    int m_language = 0;
    QTranslator* m_translator = nullptr;

    QString m_ipAddress;
    int m_ipPort = 12121;
    QString m_workPath;
    QString m_libsPath;
    QString m_screenshotsPath;
    QString m_lastFileName;
    QString m_lastProjectName;
    QString m_lastFileSuffix;
    QString m_lastOpenDir;
    QStringList m_lastOpenFiles;

    lua_State* m_luaState = nullptr;
    QList<QPointer<ManageDocument>> m_breakpointCheck;
    PictureEdit* m_pictureEdit = nullptr;
    ConnectDevice* m_connectDevice = nullptr;
    CheckUpdateVersion* m_checkUpdate = nullptr;
    SearchReplaceDialog* m_searchReplace = nullptr;
    VornSymbolSearchDialog* m_symbolSearch = nullptr;
    SearchAllDialog* m_searchAll = nullptr;
    QTimer* m_stopTimer = nullptr;
    // A stop went to the phone and its answer has not come; the stop
    // time-out then says so (and frees the run's buttons when asked to).
    bool m_stopUnanswered = false;
    bool m_stopFreesRun = false;
    // The stops that time-out waits for were all sent before the last job
    // was asked for: the phone's confirmation of such a stop answers them.
    bool m_jobSinceStop = false;
    // The run control's state (link, job, what runs, debug session,
    // exports) and the look last shown for it.
    RunControlState m_runState;
    RunControlState::Look m_runLook;
    bool m_runLookShown = false;
    // The user asked for a connect (the connect dialog, a saved device) whose
    // phone has not said its name yet: that link is told "connect success".
    bool m_connectAsked = false;
    // The documents are read-only for a debug session, from its start to
    // its end.
    bool m_debugReadOnly = false;
    QString m_debugProjectFile;  // the project of the current debug session
    // A run or preview waits for the phone to end the job it stopped: for
    // the pause to be over and the phone's answer to the stop (or its
    // time-out); m_afterStop goes then.  Each wait has its own round, so a
    // pause of a wait given up ends no later one.
    bool m_stopPause = false;
    bool m_stopPauseOver = false;
    bool m_stopAnswerAwaited = false;
    int m_stopPauseRound = 0;
    ActionType m_stopPauseJob = LocalRun;
    std::function<void()> m_afterStop;
    // The restart question about unreadable phone data has been asked for
    // the current connection, or is open now.
    bool m_badDataAsked = false;
    bool m_badDataQuestionOpen = false;
    // How often the window looks whether an ending link thread has ended.
    static constexpr int kLinkThreadPollMs = 5;
    // Names a store refused while the window runs in its output pane.
    void listenForRefusedStores();
    bool m_quitCompleted = false;
    // The quit is decided: every document is closed, the window goes.
    bool m_quitting = false;
    // The quit closes the documents one by one; a question may still stop
    // it, so nothing else is taken down meanwhile.
    bool m_closingForQuit = false;
    // The backup's start report came while the quit closed the documents:
    // the last session's files open once the quit is stopped.
    bool m_lastFilesDeferred = false;
    // The backup worker's start report was handled: the backups of an
    // abnormal end have been offered and may go.
    bool m_backupReportHandled = false;
    // Backups whose restore failed: they stay in the backup folder, to be
    // offered again at the next start.
    QStringList m_keptBackups;
    // Copies given up while the backup worker writes (saved, discarded, moved).
    std::shared_ptr<BackupLedger> m_backupLedger = std::make_shared<BackupLedger>();
    // Removes the backup copy of a file, or the copies of every file below a
    // folder, once its text no longer needs one (saved, discarded, reloaded
    // from disk, deleted).
    void removeBackupCopy(const QString& path);
    // The kept copy at copy (a backup the start could not restore) goes to
    // the program's kept copies, named once, before this run's backup of
    // document takes its place; false (said once) when it cannot.
    bool retireKeptBackup(const QString& copy, const QString& document);
    // A document's text left its saved state or came back to it (typed,
    // undone, redone, by the menus or the engine's own keys): the tab's "*"
    // follows, and back at the saved text the backup copy goes.
    void followSavedState(ManageDocument* doc);
    // The checks and the question before a save; true when one started.
    bool beginSave(int index);
    // What follows a save's end: the records, the backup copy, the tab's
    // name, the reason of a failure.
    void documentSaveEnded(ManageDocument* doc, const QString& error);
    // A document's stored marks were read late and moved with its edits.
    void storedMarksMoved(ManageDocument* doc, int marker);
    // Puts the marks recorded with the restored copies into the store.
    void applyRestoredMarks(const QList<RestoreRecord>& restored, const QString& folder);
    // Takes the backup copy of a document whose file went from oldPath to
    // newPath along to the copy's new place.
    void moveBackupCopy(const QString& oldPath, const QString& newPath);
    // Takes a document out of the register and deletes it, its text given up.
    void discardDocument(const QString& key);
    QElapsedTimer m_lastRun;
    // When the run, preview or debug button last started its job: the
    // second press of a double click meets the button that now reads
    // "stop", and stops nothing.
    QElapsedTimer m_jobPressed;
    bool pressedTooSoon();

    // layout
    QGridLayout* m_layout = nullptr;
    QSplitter* m_mainSplit = nullptr;
    QSplitter* m_vertSplit = nullptr;
    QSplitter* m_horizSplit = nullptr;
    QSplitter* m_debugSplit = nullptr;
    ProjectWidget* m_projectWidget = nullptr;
    MyTreeView* m_projectView = nullptr;
    QStandardItemModel* m_projectModel = nullptr;
    QPushButton* m_goBackButton = nullptr;
    QWidget* m_projectHeader = nullptr;
    QLabel* m_projectTitle = nullptr;
    MyDockWidget* m_projectListDock = nullptr;
    ProjectWidget* m_projectListWidget = nullptr;
    MyTreeView* m_projectListView = nullptr;
    QStandardItemModel* m_projectListModel = nullptr;
    MyTabWidget* m_codeWidget = nullptr;
    MyCommand* m_command = nullptr;
    Instruction* m_tipWidget = nullptr;
    ProjectWidget* m_debugWidget = nullptr;
    QTabWidget* m_debugTabs = nullptr;
    vornDebugToolBar* m_debugToolBar = nullptr;
    TextDocument* m_debugEdit = nullptr;
    TextDocument* m_searchEdit = nullptr;
    MyDockWidget* m_variableDock = nullptr;
    QTreeView* m_variableView = nullptr;
    VornVariableModel* m_variableModel = nullptr;
    ManageDebugInfo* m_debugInfo = nullptr;
    ManageDebugInfo* m_searchInfo = nullptr;
    QMenu* m_debugMenu = nullptr;
    QMenu* m_searchMenu = nullptr;
    QMenu* m_projectListMenu = nullptr;
    QMenu* m_fileMenu = nullptr;
    QMenu* m_documentMenu = nullptr;

    // command panel views
    MyTreeView* m_commandView = nullptr;
    QLineEdit* m_commandFilter = nullptr;
    QStandardItemModel* m_commandModel = nullptr;
    MyFilterProxyModel* m_commandProxy = nullptr;
    MyTreeView* m_recentCommandView = nullptr;
    QLineEdit* m_recentCommandFilter = nullptr;
    QStandardItemModel* m_recentCommandModel = nullptr;
    MyFilterProxyModel* m_recentCommandProxy = nullptr;
    MyTreeView* m_uiCommandView = nullptr;
    QLineEdit* m_uiCommandFilter = nullptr;
    QStandardItemModel* m_uiCommandModel = nullptr;
    MyFilterProxyModel* m_uiCommandProxy = nullptr;
    QTimer* m_functionListTimer = nullptr;
    FunctionLister* m_functionLister = nullptr;
};
