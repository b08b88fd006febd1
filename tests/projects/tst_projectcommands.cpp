// The project commands as a user reaches them in the real window: the
// project list and tree with their menus and dialogs, the export, the work,
// library and screenshot folders, and the backup with its restore offer.
// After every step the disk, the tree, the project file and the open
// documents must agree.

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QThreadPool>
#include <QSettings>
#include <QStandardItemModel>
#include <QTableWidget>
#include <QTranslator>
#include <QTimer>
#include <QTreeView>
#include <QtTest>

#include <memory>

#include "editor/savefile.h"
#include "commands/mycommand.h"
#include "device/managedebuginfo.h"
#include "device/managesocket.h"
#include "editor/managedocument.h"
#include "editor/sqlitetool.h"
#include "editor/textdocument.h"
#include "projects/backupmarks.h"
#include "projects/inputfilename.h"
#include "projects/inputprojectname.h"
#include "projects/manageproject.h"
#include "projects/movedirectory.h"
#include "projects/projecttree.h"
#include "projects/restoremodel.h"
#include "projects/restoreselectdialog.h"
#include "projects/restoretableview.h"
#include "projects/setprojectvalue.h"
#include "projects/workpath.h"
#include "shell/mymainwindow.h"
#include "common/mytabwidget.h"
#include "shell/mytoolbar.h"
#include "shell/mytotalwindow.h"
#include "shell/mywindowtitle.h"
#include "common/seams.h"
#include "tests/common/pipewatch.h"
#include "shell/vornremoveprojectdlg.h"
#include "tests/common/dialogscript.h"
#include "tests/common/rowlanguage.h"
#include "tests/common/testmain.h"
#include "tests/common/poolhold.h"
#include "tests/common/unprivileged.h"
#include "tests/projects/projectfixture.h"

using namespace ProjectTree;

namespace {

// Files and folders below a folder, relative, "/" separated, sorted; folders
// end in "/".  Only the top level with recursive false.
QStringList diskEntries(const QString& root, bool recursive = true)
{
    QStringList entries;
    const QFileInfoList infos = QDir(root).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot);
    for (const QFileInfo& info : infos) {
        if (info.isDir()) {
            if (!recursive)
                continue;
            entries << info.fileName() + "/";
            for (const QString& below : diskEntries(info.absoluteFilePath()))
                entries << info.fileName() + "/" + below;
        } else {
            entries << info.fileName();
        }
    }
    entries.sort();
    return entries;
}

QStringList itemEntries(const QStandardItem* folder)
{
    QStringList entries;
    for (int row = 0; row < folder->rowCount(); ++row) {
        const QStandardItem* child = folder->child(row);
        if (kind(child) == FolderItem) {
            entries << child->text() + "/";
            for (const QString& below : itemEntries(child))
                entries << child->text() + "/" + below;
        } else {
            entries << child->text();
        }
    }
    entries.sort();
    return entries;
}

QStringList projectFileEntries(const QString& projectFile)
{
    QSettings settings(projectFile, QSettings::IniFormat);
    QStringList files;
    const char* arrays[][2] = {{"SOURCE", "SOURCEFILE"}, {"UI", "UIFILE"}, {"RES", "RESFILE"}, {"LIB", "LIBFILE"}};
    for (const auto& array : arrays) {
        const int n = settings.beginReadArray(QLatin1String(array[0]));
        for (int i = 0; i < n; ++i) {
            settings.setArrayIndex(i);
            files << settings.value(QLatin1String(array[1])).toString();
        }
        settings.endArray();
    }
    files.sort();
    return files;
}

// The files of a project that have breakpoint records.
QStringList breakpointFiles(const QString& project)
{
    QStringList files = SQLiteTool::GetInstance()->GetBreakPointData().value(project).keys();
    files.sort();
    return files;
}

void addBreakpoint(const QString& project, const QString& file, const QString& text)
{
    QList<BookMark> records = {BookMark(project, file, 0, text)};
    SQLiteTool::GetInstance()->UpdateBreakPointData(records);
}

// "project/file:line" of bookmark records.
QStringList bookmarkLines(const BookMarkData& data)
{
    QStringList lines;
    for (auto p = data.constBegin(); p != data.constEnd(); ++p)
        for (auto f = p->constBegin(); f != p->constEnd(); ++f)
            for (const BookMark& m : f.value())
                lines << m.projectname + "/" + m.filename + ":" + QString::number(m.line);
    lines.sort();
    return lines;
}

// The same for the line rows of the side panel's bookmark page.
QStringList bookmarkPageLines(QStandardItemModel* model)
{
    QStringList lines;
    for (int p = 0; p < model->rowCount(); ++p)
        for (int f = 0; f < model->item(p)->rowCount(); ++f)
            for (int l = 0; l < model->item(p)->child(f)->rowCount(); ++l)
                lines << model->item(p)->child(f)->child(l)->data(Qt::UserRole + 1).toString();
    lines.sort();
    return lines;
}

QAction* actionWithId(QMenu* menu, int id)
{
    for (QAction* action : menu->actions()) {
        if (action->data().toInt() == id)
            return action;
    }
    return nullptr;
}

} // namespace

class tst_ProjectCommands : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void projectRoad();
    void createOntoFullDisk_data();
    void createOntoFullDisk();
    void failuresSayWhy_data();
    void failuresSayWhy();
    void treeMenu_data();
    void treeMenu();
    void deleteKeepsUnsavedText_data();
    void deleteKeepsUnsavedText();
    void treeChangesWaitForASave_data();
    void treeChangesWaitForASave();
    void listMenuOnEmptySpace();
    void keyboardRoad();
    void currentProjectFollowsTheTree();
    void renameFromListActsOnItsRow();
    void renameReplacesTheTagFile();
    void attributesFromTheProjectItem();
    void attributesOfAManifestThatCannotBeRead_data();
    void attributesOfAManifestThatCannotBeRead();
    void createRefusesTakenNames();
    void loadOverTheClickedFile();
    void loadReadsOnlyRegularFiles_data();
    void loadReadsOnlyRegularFiles();
    void loadLongNames_data();
    void loadLongNames();
    void filesBelongToTheirFolderGroup();
    void previewNameIsKept_data();
    void previewNameIsKept();
    void commandLineProject();
    void exportPackage();
    void exportDialogTitle_data();
    void exportDialogTitle();
    void exportReportsLuaError();
    void folders_data();
    void folders();
    void moveButtonsSayWhatTheyDo_data();
    void moveButtonsSayWhatTheyDo();
    void workFolderMoveTakesOpenDocuments_data();
    void workFolderMoveTakesOpenDocuments();
    void nestedMoveRefused();
    void moveStopsAtALinkOut();
    void backupCopies();
    void backupCopyFollowsItsDocument_data();
    void backupCopyFollowsItsDocument();
    void backupWritesThroughNoLink_data();
    void backupWritesThroughNoLink();
    void namesDifferingInCase_data();
    void namesDifferingInCase();
    void renameNames_data();
    void renameNames();
    void projectFileThatIsNoFile();
    void restoreOffer_data();
    void restoreOffer();
    void keptBackupOutlivesThisRunsCopy();
    void restoreOntoFullDisk_data();
    void restoreOntoFullDisk();

private:
    void makeWindow(bool waitForReport = true);
    // A start that offers the last run's backups, answered by restoring
    // them all; each box after it is answered with OK.
    void startRestoringAll(DialogScript& dialogs, MessageBoxScript& boxes);
    MyMainWindow* main() const { return m_window->mainWindow(); }
    QStandardItemModel* tree() const;
    QStandardItemModel* list() const;
    QTreeView* treeView() const;
    QAbstractItemView* listView() const;
    QStandardItem* treeItem(const QStringList& texts) const;
    void selectListRow(const QString& name);
    void runTree(int id, QStandardItem* item);
    void runList(int id);
    QString makeProject(const QString& name);
    QString createProjectByDialog(const QString& name, bool withUserLib);
    QString output() const { return main()->outputPane()->getScintilla()->text(); }
    void checkConsistent(const QString& projectFolder);
    // The bookmark page and its map hold exactly these bookmarks, and so does
    // the store (or `stored`, where an unsaved document has moved them).
    void checkBookmarks(const QStringList& expected, const QStringList& stored = {"same"});
    void toggleBookmark(const QString& path, int line);
    // The dialogs of "set work path": the work folder becomes work, and the
    // move dialog gets origin and is answered with button.
    static void expectWorkFolderChange(DialogScript& dialogs, const QString& work, const QString& origin,
                                       const char* button);

    MyTotalWindow* m_window = nullptr;
};

void tst_ProjectCommands::init()
{
    Seams::reset();
    MessageBoxScript::installStrict();
    QDir(TestEnv::documents() + "/qmrBackup").removeRecursively();
    QSettings().clear();
    makeWindow();
}

void tst_ProjectCommands::cleanup()
{
    delete m_window;
    m_window = nullptr;
    // A tag rebuild started by a create or rename runs on in the pool after
    // its window has gone; it would write into a folder being removed and
    // keep it alive for the next test, whose project of that name then fails.
    QVERIFY(QThreadPool::globalInstance()->waitForDone(60000));
    for (const char* folder : {"qmrworkspace", "qmrworkspace2", "qmrBackup"}) {
        const QString path = TestEnv::documents() + "/" + folder;
        QVERIFY2(QDir(path).removeRecursively(), qPrintable(path));
    }
    Seams::reset();
    MessageBoxScript::installStrict();
}

void tst_ProjectCommands::startRestoringAll(DialogScript& dialogs, MessageBoxScript& boxes)
{
    dialogs.expect<RestoreSelectDialog>([](RestoreSelectDialog* d) {
        d->findChild<QCheckBox*>("checkBox")->click();
        d->findChild<QPushButton*>("btn_ok")->click();
    });
    boxes.answer(QMessageBox::Ok);
    makeWindow();
}

void tst_ProjectCommands::makeWindow(bool waitForReport)
{
    // The update check must never leave this machine.
    QSettings().setValue(QStringLiteral("WEB/ServiceBase"), QStringLiteral("http://127.0.0.1:9"));
    m_window = new MyTotalWindow(new QTranslator, nullptr);
    m_window->show();
    if (waitForReport)
        QTRY_VERIFY(main()->backupReportHandled());
}

QTreeView* tst_ProjectCommands::treeView() const
{
    return m_window->findChild<QTreeView*>("_project_view");
}

QAbstractItemView* tst_ProjectCommands::listView() const
{
    return m_window->findChild<QAbstractItemView*>("_project_list_view");
}

QStandardItemModel* tst_ProjectCommands::tree() const
{
    return qobject_cast<QStandardItemModel*>(treeView()->model());
}

QStandardItemModel* tst_ProjectCommands::list() const
{
    return qobject_cast<QStandardItemModel*>(listView()->model());
}

QStandardItem* tst_ProjectCommands::treeItem(const QStringList& texts) const
{
    QStandardItem* item = tree()->invisibleRootItem();
    for (const QString& text : texts) {
        QStandardItem* next = nullptr;
        for (int row = 0; row < item->rowCount() && !next; ++row) {
            if (item->child(row)->text() == text)
                next = item->child(row);
        }
        if (!next)
            return nullptr;
        item = next;
    }
    return item;
}

void tst_ProjectCommands::selectListRow(const QString& name)
{
    const QModelIndexList rows = list()->match(list()->index(0, 0), Qt::DisplayRole, name, 1, Qt::MatchExactly);
    QVERIFY2(rows.size() == 1, qPrintable(name));
    listView()->setCurrentIndex(rows.first());
}

void tst_ProjectCommands::runTree(int id, QStandardItem* item)
{
    QVERIFY(item);
    treeView()->setCurrentIndex(item->index());
    main()->manageProjectView(actionWithId(main()->fileMenu(), id));
}

void tst_ProjectCommands::runList(int id)
{
    main()->manageProjectListView(actionWithId(main()->projectListMenu(), id));
}

QString tst_ProjectCommands::makeProject(const QString& name)
{
    const QString file = main()->workPath() + "/" + name + "/" + name + ".qmrproj";
    ManageProject project;
    project.createMyProject(file, true);
    runList(7);  // refresh the list
    return QFileInfo(file).absolutePath();
}

QString tst_ProjectCommands::createProjectByDialog(const QString& name, bool withUserLib)
{
    DialogScript dialogs;
    dialogs.expect<InputProjectName>([&](InputProjectName* d) {
        d->findChild<QLineEdit*>("_line_project_name")->setText(name);
        auto* libs = d->findChild<QListWidget*>("libsList");
        // Only "ruvo" comes checked; a project without libraries has none.
        for (int i = 0; i < libs->count(); ++i) {
            if (!withUserLib)
                libs->item(i)->setCheckState(Qt::Unchecked);
            else if (libs->item(i)->text() == "mylib")
                libs->item(i)->setCheckState(Qt::Checked);
        }
        d->findChild<QPushButton*>("_button_ok")->click();
    });
    main()->createProject();
    [&] { QCOMPARE(dialogs.pending(), 0); QVERIFY2(dialogs.problems().isEmpty(), qPrintable(dialogs.problems().join(";"))); }();
    return main()->workPath() + "/" + name;
}

// Disk, tree, project file and open documents agree.
void tst_ProjectCommands::checkConsistent(const QString& projectFolder)
{
    const QString name = QFileInfo(projectFolder).fileName();
    QStandardItem* top = tree()->item(0);
    QVERIFY(top);
    QCOMPARE(top->text(), name);
    const char* groups[] = {"src", "ui", "res", "lib"};
    QStringList diskFiles;
    for (int row = 0; row < 4; ++row) {
        const QString folder = projectFolder + "/qmr/" + groups[row];
        QStandardItem* group = top->child(row);
        QCOMPARE(group->data(PathRole).toString(), folder);
        QCOMPARE(itemEntries(group), diskEntries(folder, row != 3));
        for (const QString& entry : diskEntries(folder, row != 3)) {
            if (!entry.endsWith('/'))
                diskFiles << folder + "/" + entry;
        }
    }
    diskFiles.sort();
    QCOMPARE(projectFileEntries(projectFolder + "/" + name + ".qmrproj"), diskFiles);
    // Every tab has its document; every document's file is on disk.
    MyTabWidget* tabs = main()->codeWidget();
    QCOMPARE(tabs->count(), main()->documents().size());
    for (int i = 0; i < tabs->count(); ++i) {
        const QString path = tabs->tabToolTip(i);
        QVERIFY2(main()->documents().contains(path), qPrintable(path));
        QCOMPARE(main()->GetDocFromTabIndex(i)->getFileName(), path);
        QVERIFY2(QFileInfo(path).isFile(), qPrintable(path));
        QCOMPARE(tabs->tabText(i).remove('*'), QFileInfo(path).fileName());
    }
}

void tst_ProjectCommands::checkBookmarks(const QStringList& expected, const QStringList& stored)
{
    MyCommand* panel = main()->commandPanel();
    QTRY_VERIFY(panel->bookMarkView() && panel->bookMarkIdle());
    QCoreApplication::processEvents();
    QStringList sortedExpected = expected;
    sortedExpected.sort();
    QCOMPARE(bookmarkPageLines(panel->bookMarkModel()), sortedExpected);
    QCOMPARE(bookmarkLines(panel->bookMarkLoop()->map()), sortedExpected);
    QStringList sortedStored = stored == QStringList{"same"} ? expected : stored;
    sortedStored.sort();
    QCOMPARE(bookmarkLines(SQLiteTool::GetInstance()->GetBookMarkData()), sortedStored);
}

void tst_ProjectCommands::toggleBookmark(const QString& path, int line)
{
    const int tab = main()->GetTabIndexFromToolTip(path);
    QVERIFY2(tab >= 0, qPrintable(path));
    main()->codeWidget()->setCurrentIndex(tab);
    ManageDocument* doc = main()->GetDocFromTabIndex(tab);
    QTRY_VERIFY(doc->bookmarksLoaded());
    doc->getScintilla()->setCursorPosition(line, 0);
    main()->addOrRemoveBookmark();
    // Toggles closer than the panel's interval are posted at its end.
    main()->commandPanel()->flushBookMarkRequests();
}

void tst_ProjectCommands::expectWorkFolderChange(DialogScript& dialogs, const QString& work, const QString& origin,
                                                 const char* button)
{
    dialogs.expect<WorkPath>([work](WorkPath* d) {
        d->findChild<QLineEdit*>("_line_edit_path")->setText(work);
        d->findChild<QPushButton*>("_button_ok")->click();
    });
    dialogs.expect<MoveDirectory>([origin, button](MoveDirectory* d) {
        d->findChild<QLineEdit*>("_line_origin_dir")->setText(origin);
        d->findChild<QPushButton*>(button)->click();
    });
}

// ---------------------------------------------------------------------------

void tst_ProjectCommands::projectRoad()
{
    QVERIFY(Fixture::writeBytes(main()->libsPath() + "/mylib/helper.lua", "return {}\n"));
    const QString folder = createProjectByDialog("Demo", true);

    // Created with libraries: the tree shows the four groups; the official
    // library's folder comes first, so nothing opens by itself.
    QCOMPARE(m_window->findChild<QLabel*>("_label_project_name")->text(), QStringLiteral("Demo"));
    QVERIFY(!m_window->findChild<QWidget*>("_project_widget")->isHidden());
    QVERIFY(QFileInfo(folder + "/qmr/src/ruvo").isDir());
    QVERIFY(QFileInfo(folder + "/qmr/src/helper.lua").isFile());
    QCOMPARE(treeItem({"Demo", "source files"})->child(0)->text(), QStringLiteral("ruvo"));
    QCOMPARE(main()->codeWidget()->count(), 0);
    QVERIFY(output().contains("create project successful"));
    checkConsistent(folder);

    // "main.lua" opens on a double click.
    QStandardItem* mainItem = treeItem({"Demo", "source files", "main.lua"});
    QVERIFY(mainItem);
    main()->selectFile(mainItem->index());
    QCOMPARE(main()->codeWidget()->tabToolTip(0), folder + "/qmr/src/main.lua");
    checkConsistent(folder);

    // New script and layout files.
    DialogScript dialogs;
    dialogs.expect<InputFileName>([](InputFileName* d) {
        d->findChild<QLineEdit*>("_line_file_name")->setText("util");
        d->findChild<QPushButton*>("_button_ok")->click();
    });
    runTree(CreateFile, treeItem({"Demo", "source files", "main.lua"}));
    dialogs.expect<InputFileName>([](InputFileName* d) {
        d->findChild<QLineEdit*>("_line_file_name")->setText("page");
        d->findChild<QPushButton*>("_button_ok")->click();
    });
    runTree(CreateFile, treeItem({"Demo", "ui files"}));
    QVERIFY(QFileInfo(folder + "/qmr/src/util.lua").isFile());
    QVERIFY(Fixture::readBytes(folder + "/qmr/ui/page.json").contains("scroller"));
    QCOMPARE(main()->codeWidget()->count(), 3);
    QCOMPARE(treeView()->currentIndex().data(PathRole).toString(), folder + "/qmr/ui/page.json");
    checkConsistent(folder);

    // A new folder, appended last under its parent, and files loaded into it.
    dialogs.expect<InputProjectName>([](InputProjectName* d) {
        auto* edit = d->findChild<QLineEdit*>("_line_project_name");
        QCOMPARE(edit->text(), QStringLiteral("newfolder"));
        QCOMPARE(d->findChild<QLabel*>("label_title")->text(), QStringLiteral("input folder name :"));
        edit->setText("helpers");
        d->findChild<QPushButton*>("_button_ok")->click();
    });
    runTree(CreateDir, treeItem({"Demo", "source files"}));
    QStandardItem* src = treeItem({"Demo", "source files"});
    QCOMPARE(src->child(src->rowCount() - 1)->text(), QStringLiteral("helpers"));
    checkConsistent(folder);

    QTemporaryDir outside;
    QVERIFY(Fixture::writeBytes(outside.path() + "/a.lua", "a = 1\n"));
    QVERIFY(Fixture::writeBytes(outside.path() + "/notes.txt", "n"));
    QString filter = "unset";
    Seams::getOpenFileNames = [&](QWidget*, const QString&, const QString&, const QString& f) {
        filter = f;
        return QStringList{outside.path() + "/a.lua", outside.path() + "/notes.txt"};
    };
    runTree(LoadFile, treeItem({"Demo", "source files", "helpers"}));
    QCOMPARE(filter, QString());
    QVERIFY(output().endsWith("load files successfully\n") || output().contains("load files successfully"));
    QCOMPARE(Fixture::readBytes(folder + "/qmr/src/helpers/a.lua"), QByteArray("a = 1\n"));
    QVERIFY(main()->documents().contains(folder + "/qmr/src/helpers/a.lua"));
    checkConsistent(folder);

    // Bookmarks in four saved files of the project.
    SQLiteTool::GetInstance()->DelAllBookMarkData();
    toggleBookmark(folder + "/qmr/src/main.lua", 0);
    toggleBookmark(folder + "/qmr/src/util.lua", 0);
    toggleBookmark(folder + "/qmr/ui/page.json", 1);
    toggleBookmark(folder + "/qmr/src/helpers/a.lua", 0);
    checkBookmarks({"Demo/qmr/src/main.lua:0", "Demo/qmr/src/util.lua:0", "Demo/qmr/ui/page.json:1",
                    "Demo/qmr/src/helpers/a.lua:0"});

    // Loading them again: declined for the first, replaced for the second.
    QVERIFY(Fixture::writeBytes(outside.path() + "/notes.txt", "newer"));
    {
        MessageBoxScript boxes;
        boxes.answer(QMessageBox::No);
        boxes.answer(QMessageBox::Yes);
        boxes.answer(QMessageBox::Yes);  // the open notes.txt changed on disk: reload it
        runTree(LoadFile, treeItem({"Demo", "source files", "helpers"}));
        QVERIFY(boxes.calls().size() >= 2);
        QCOMPARE(boxes.calls().at(0).text, QStringLiteral("exist the same name file! do you want to overwrite it"));
    }
    QCOMPARE(Fixture::readBytes(folder + "/qmr/src/helpers/notes.txt"), QByteArray("newer"));
    checkConsistent(folder);

    // A file loaded into the library group opens nothing.
    QVERIFY(Fixture::writeBytes(outside.path() + "/native.so", "elf"));
    Seams::getOpenFileNames = [&](QWidget*, const QString&, const QString&, const QString& f) {
        filter = f;
        return QStringList{outside.path() + "/native.so"};
    };
    const int tabs = main()->codeWidget()->count();
    runTree(LoadFile, treeItem({"Demo", "lib files"}));
    QCOMPARE(filter, QStringLiteral("Lib File (*.qmr *.so *.dylib)"));
    QCOMPARE(main()->codeWidget()->count(), tabs);
    checkConsistent(folder);

    // Renaming a modified open file that is not the current tab moves its
    // document and tab without a question; the text stays unsaved.
    const int utilTab = main()->GetTabIndexFromToolTip(folder + "/qmr/src/util.lua");
    main()->codeWidget()->setCurrentIndex(utilTab);
    main()->GetDocFromTabIndex(utilTab)->getScintilla()->setText("local unsaved = true\n");
    QVERIFY(main()->GetDocFromTabIndex(utilTab)->isSave());
    main()->codeWidget()->setCurrentIndex(0);
    SQLiteTool::GetInstance()->DelAllBreakPointData();
    addBreakpoint("Demo", "qmr/src/util.lua", "local unsaved = true");
    addBreakpoint("Demo", "qmr/src/helpers/a.lua", "a = 1");
    dialogs.expect<InputFileName>([](InputFileName* d) {
        QCOMPARE(d->windowTitle(), QStringLiteral("rename"));
        d->findChild<QLineEdit*>("_line_file_name")->setText("tools");
        d->findChild<QPushButton*>("_button_ok")->click();
    });
    runTree(Rename, treeItem({"Demo", "source files", "util.lua"}));
    const QString tools = folder + "/qmr/src/tools.lua";
    QVERIFY(QFileInfo(tools).isFile());
    QVERIFY(!QFileInfo::exists(folder + "/qmr/src/util.lua"));
    QVERIFY(main()->documents().contains(tools));
    const int toolsTab = main()->GetTabIndexFromToolTip(tools);
    QCOMPARE(main()->codeWidget()->tabText(toolsTab), QStringLiteral("*tools.lua"));
    QCOMPARE(main()->GetDocFromTabIndex(toolsTab)->getScintilla()->text(), QStringLiteral("local unsaved = true\n"));
    QCOMPARE(treeItem({"Demo", "source files", "tools.lua"})->toolTip(), tools);
    QCOMPARE(breakpointFiles("Demo"), (QStringList{"qmr/src/helpers/a.lua", "qmr/src/tools.lua"}));
    // The new text of the unsaved document carried its bookmark a line down;
    // the store keeps the line of the saved file.
    checkBookmarks({"Demo/qmr/src/main.lua:0", "Demo/qmr/src/tools.lua:1", "Demo/qmr/ui/page.json:1",
                    "Demo/qmr/src/helpers/a.lua:0"},
                   {"Demo/qmr/src/main.lua:0", "Demo/qmr/src/tools.lua:0", "Demo/qmr/ui/page.json:1",
                    "Demo/qmr/src/helpers/a.lua:0"});
    checkConsistent(folder);

    // Renaming a folder moves the open documents below it.
    dialogs.expect<InputProjectName>([](InputProjectName* d) {
        d->findChild<QLineEdit*>("_line_project_name")->setText("support");
        d->findChild<QPushButton*>("_button_ok")->click();
    });
    runTree(Rename, treeItem({"Demo", "source files", "helpers"}));
    QVERIFY(main()->documents().contains(folder + "/qmr/src/support/a.lua"));
    QVERIFY(treeItem({"Demo", "source files", "support", "a.lua"}));
    QCOMPARE(breakpointFiles("Demo"), (QStringList{"qmr/src/support/a.lua", "qmr/src/tools.lua"}));
    checkBookmarks({"Demo/qmr/src/main.lua:0", "Demo/qmr/src/tools.lua:1", "Demo/qmr/ui/page.json:1",
                    "Demo/qmr/src/support/a.lua:0"},
                   {"Demo/qmr/src/main.lua:0", "Demo/qmr/src/tools.lua:0", "Demo/qmr/ui/page.json:1",
                    "Demo/qmr/src/support/a.lua:0"});
    checkConsistent(folder);

    // Removing an open file closes it without asking; removing a folder
    // takes its open documents along.
    {
        MessageBoxScript boxes;
        boxes.answer(QMessageBox::Yes);
        runTree(Remove, treeItem({"Demo", "ui files", "page.json"}));
        boxes.answer(QMessageBox::Yes);
        runTree(Remove, treeItem({"Demo", "source files", "support"}));
        QCOMPARE(boxes.calls().at(0).text, QStringLiteral("Are you sure to delete the file"));
        QCOMPARE(boxes.calls().at(1).text, QStringLiteral("Are you sure to delete the dir"));
    }
    QVERIFY(!QFileInfo::exists(folder + "/qmr/ui/page.json"));
    QVERIFY(!QFileInfo::exists(folder + "/qmr/src/support"));
    QVERIFY(!main()->documents().contains(folder + "/qmr/src/support/a.lua"));
    QVERIFY(output().contains("remove successfully"));
    checkBookmarks({"Demo/qmr/src/main.lua:0", "Demo/qmr/src/tools.lua:1"},
                   {"Demo/qmr/src/main.lua:0", "Demo/qmr/src/tools.lua:0"});
    checkConsistent(folder);

    // The group folders can be neither removed nor renamed.
    runTree(Remove, treeItem({"Demo", "source files"}));
    runTree(Rename, treeItem({"Demo", "ui files"}));
    QVERIFY(QFileInfo(folder + "/qmr/src/main.lua").isFile());
    QVERIFY(QFileInfo(folder + "/qmr/ui").isDir());

    // The project gets a new name from the list: its documents follow.
    main()->goBackProjectList();
    selectListRow("Demo");
    dialogs.expect<InputProjectName>([](InputProjectName* d) {
        QCOMPARE(d->windowTitle(), QStringLiteral("rename"));
        d->findChild<QLineEdit*>("_line_project_name")->setText("Game");
        d->findChild<QPushButton*>("_button_ok")->click();
    });
    runList(6);
    const QString game = main()->workPath() + "/Game";
    QVERIFY(!QFileInfo::exists(folder));
    QVERIFY(main()->projects()->contains(game + "/Game.qmrproj"));
    QVERIFY(!main()->projects()->contains(folder + "/Demo.qmrproj"));
    QVERIFY(main()->documents().contains(game + "/qmr/src/tools.lua"));
    QVERIFY(main()->documents().contains(game + "/qmr/src/main.lua"));
    QCOMPARE(list()->item(0)->text(), QStringLiteral("Game"));
    // Breakpoints of removed files stay in the store; they follow the project.
    QVERIFY(breakpointFiles("Demo").isEmpty());
    QCOMPARE(breakpointFiles("Game"), (QStringList{"qmr/src/support/a.lua", "qmr/src/tools.lua"}));
    checkBookmarks({"Game/qmr/src/main.lua:0", "Game/qmr/src/tools.lua:1"},
                   {"Game/qmr/src/main.lua:0", "Game/qmr/src/tools.lua:0"});
    checkConsistent(game);
    QVERIFY2(dialogs.problems().isEmpty(), qPrintable(dialogs.problems().join(";")));

    // Return with "delete the local files" ticked (the box has the keyboard)
    // answers "no": the project stays, files and all.
    dialogs.expect<VornRemoveProjectDlg>([](VornRemoveProjectDlg* d) {
        auto* box = d->findChild<QCheckBox*>("checkBox_delete");
        QTest::mouseClick(box, Qt::LeftButton);
        QVERIFY(box->isChecked());
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(box));
        QTRY_COMPARE(QGuiApplication::focusWindow(), d->windowHandle());
        QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Return);
    });
    selectListRow("Game");
    runList(3);
    QCOMPARE(dialogs.pending(), 0);
    QVERIFY(QFileInfo(game + "/qmr/src/tools.lua").isFile());
    QCOMPARE(list()->rowCount(), 1);
    QVERIFY(main()->documents().contains(game + "/qmr/src/tools.lua"));
    QVERIFY2(dialogs.problems().isEmpty(), qPrintable(dialogs.problems().join(";")));

    // Removed, keeping the files: the folder stays with its marker and leaves
    // the list, the tree and the documents; "load project" brings it back.
    dialogs.expect<VornRemoveProjectDlg>([](VornRemoveProjectDlg* d) { d->accept(); });
    selectListRow("Game");
    runList(3);
    QVERIFY(QFileInfo(game + "/DM").isFile());
    QVERIFY(QFileInfo(game + "/qmr/src/tools.lua").isFile());
    QCOMPARE(list()->rowCount(), 0);
    QCOMPARE(tree()->rowCount(), 0);
    QVERIFY(main()->projects()->isEmpty());
    QCOMPARE(main()->codeWidget()->count(), 0);
    checkBookmarks({});
    runList(7);
    QCOMPARE(list()->rowCount(), 0);
    main()->loadProject(game);
    QCOMPARE(list()->rowCount(), 1);
    QVERIFY(!QFileInfo::exists(game + "/DM"));

    // Removed with its files.
    dialogs.expect<VornRemoveProjectDlg>([](VornRemoveProjectDlg* d) {
        d->findChild<QCheckBox*>("checkBox_delete")->setChecked(true);
        d->accept();
    });
    selectListRow("Game");
    runList(3);
    QVERIFY(!QFileInfo::exists(game));
    QVERIFY(output().contains("remove project directory success"));
    QCOMPARE(list()->rowCount(), 0);
    QCOMPARE(dialogs.pending(), 0);
    QVERIFY2(dialogs.problems().isEmpty(), qPrintable(dialogs.problems().join(";")));
}

// The project's own files fit on the disk, its library does not: the
// library is taken back, the project stands without it, and the output says
// so once, without a word of success.
void tst_ProjectCommands::createOntoFullDisk_data()
{
    QTest::addColumn<int>("sparePages");  // room left for the new project
    QTest::addColumn<bool>("created");
    // Room for the project's files (a few pages), not for "ruvo" (a dozen).
    QTest::newRow("room for the project, not its library") << 8 << true;
    // Not even the project file, the manifest and the UI templates.
    QTest::newRow("no room at all") << 0 << false;
    QTest::newRow("room for one file") << 1 << false;
}

void tst_ProjectCommands::createOntoFullDisk()
{
    QFETCH(int, sparePages);
    QFETCH(bool, created);
    const QString work = main()->workPath();
    SmallDisk disk(work, 128);
    SMALLDISK_OR_SKIP(disk);
    if (sparePages > 0)
        QVERIFY(Fixture::writeBytes(work + "/spare", QByteArray(sparePages * 4096, 's')));
    QVERIFY(disk.fill());
    QFile::remove(work + "/spare");
    MessageBoxScript boxes;
    if (!created)
        boxes.answer(QMessageBox::Ok);
    const QString folder = createProjectByDialog("Demo", true);
    QVERIFY(!output().contains("create project successful"));
    if (created) {
        QVERIFY(QFileInfo(folder + "/qmr/manifest.json").isFile());
        QVERIFY(QFileInfo(folder + "/qmr/ui/layout.json").isFile());
        QVERIFY(!QFileInfo::exists(folder + "/qmr/src/ruvo"));
        const QStringList report = output().split('\n').filter(folder);
        QVERIFY2(report.size() == 1, qPrintable(report.join('\n')));
        QVERIFY2(report.first().contains("the project was created without its libraries: save file(" + folder
                                         + "/qmr/src/ruvo/"),
                 qPrintable(report.first()));
        QVERIFY2(report.first().endsWith(") failed"), qPrintable(report.first()));
        // The reason follows on a row of its own.
        const QStringList rows = output().split('\n');
        const int at = rows.indexOf(report.first());
        QVERIFY2(at >= 0 && at + 1 < rows.size() && rows.at(at + 1).trimmed() == "the disk is full",
                 qPrintable(output()));
        // The project is there, without the library, as the report says.
        QCOMPARE(m_window->findChild<QLabel*>("_label_project_name")->text(), QStringLiteral("Demo"));
        QVERIFY(treeItem({"Demo", "source files", "main.lua"}));
        QVERIFY(!treeItem({"Demo", "source files", "ruvo"}));
    } else {
        // Said once, as not created, naming the file that could not be
        // written; nothing of it stays, on disk or in the list.
        QCOMPARE(boxes.calls().size(), 1);
        const QString text = boxes.calls().at(0).text;
        QVERIFY2(text.startsWith("the project was not created: save file(" + folder + "/"), qPrintable(text));
        QVERIFY2(text.endsWith(") failed\nthe disk is full"), qPrintable(text));
        QVERIFY2(!QFileInfo::exists(folder), qPrintable(folder));
        QVERIFY(list()->match(list()->index(0, 0), Qt::DisplayRole, "Demo", 1, Qt::MatchExactly).isEmpty());
        QVERIFY(output().split('\n').filter(folder).isEmpty());
    }
    QCOMPARE(boxes.unexpected(), 0);
    // Nothing of the window may outlive the disk.
    delete m_window;
    m_window = nullptr;
    QVERIFY(QThreadPool::globalInstance()->waitForDone(60000 * TestEnv::kWaitScale));
}

void tst_ProjectCommands::failuresSayWhy_data()
{
    QTest::addColumn<QString>("command");      // what the user does
    QTest::addColumn<QString>("translation");  // empty: the source texts
    QTest::addColumn<QString>("said");         // in the box or the pane; %path: what it names
    const struct {
        const char* name;
        const char* command;
        const char* source;
        const char* chinese;
        const char* english;
    } rows[] = {
        // A file has the name the user gives the new folder, as it is typed.
        {"a new folder where a file is", "folder", "a file or something else that is no folder has that name",
         "已有同名的文件或其他不是文件夹的项", "A file or something else that is no folder has this name."},
        // ... and the name the user gives a folder renamed.
        {"a folder renamed where a file is", "rename folder",
         "a file or something else that is no folder has that name", "已有同名的文件或其他不是文件夹的项",
         "A file or something else that is no folder has this name."},
        // A link that leads nowhere has the new project's name.
        {"a new project where a link is", "project", "a file or something else that is no folder has that name",
         "已有同名的文件或其他不是文件夹的项", "A file or something else that is no folder has this name."},
        // Hidden entries are never deleted, and their folder stays with them.
        {"a folder keeping a hidden file", "delete",
         "error message:delete dir[%path] failed\nthe folder is not empty",
         "错误信息：删除目录[%path]失败\n文件夹不是空的",
         "Error: Could not delete the folder [%path].\nthe folder is not empty"},
        {"a project folder keeping a hidden file", "remove", "remove project directory failed\nthe folder is not empty",
         "删除工程目录失败\n文件夹不是空的", "Deleting the folder failed.\nthe folder is not empty"},
        // A folder has the name of the new file, as the user types it.
        {"a new file where a folder is", "file", "a folder or something else that is no file has that name",
         "已有同名的文件夹或其他不是文件的项", "A folder or something else that is no file has this name."},
        // A file is loaded into a folder that holds a folder of its name.
        {"a file loaded where a folder is", "load",
         "error message:[%path]is exist\na folder or something else that is no file has that name",
         "错误信息：[%path]已存在\n已有同名的文件夹或其他不是文件的项",
         "Error: [%path] already exists.\nA folder or something else that is no file has this name."},
    };
    for (const auto& row : rows) {
        QTest::newRow(row.name) << row.command << "" << row.source;
        QTest::newRow(qPrintable(QString(row.name) + ", Chinese"))
            << row.command << "tavrin_cn.qm" << QString::fromUtf8(row.chinese);
        QTest::newRow(qPrintable(QString(row.name) + ", English")) << row.command << "tavrin_en.qm" << row.english;
    }
}

// A failure says why, as the system told it, in the user's language: in
// the box where the command answers with one, else in the output pane.
void tst_ProjectCommands::failuresSayWhy()
{
    QFETCH(QString, command);
    QFETCH(QString, translation);
    QFETCH(QString, said);
    const QString work = main()->workPath();
    QString path;
    QString refused;  // the name dialog's reason
    QTemporaryDir elsewhere;
    std::unique_ptr<DialogScript> dialogs(new DialogScript);
    MessageBoxScript boxes;
    // Refused as the name is typed, as a file's name is: the reason under
    // it, OK off.
    const auto typeRefused = [&refused](QDialog* d, const char* field, const QString& name) {
        d->findChild<QLineEdit*>(field)->setText(name);
        if (!d->findChild<QPushButton*>("_button_ok")->isEnabled())
            refused = d->findChild<QLabel*>("_label_tip")->text();
        d->reject();
    };
    if (command == "project") {
        QVERIFY(QFile::link(work + "/gone", work + "/Demo"));
        dialogs->expect<InputProjectName>(
            [&typeRefused](InputProjectName* d) { typeRefused(d, "_line_project_name", "Demo"); });
    } else {
        const QString folder = makeProject("Demo");
        path = folder + "/qmr/src/kept";
        QVERIFY(Fixture::writeBytes(path + "/a.lua", "a = 1\n"));
        QVERIFY(Fixture::writeBytes(path + "/.hidden", "h"));
        QVERIFY(Fixture::writeBytes(folder + "/qmr/src/helpers", "mine"));
        // A folder where the new or loaded file would go.
        QVERIFY(QDir().mkpath(folder + "/qmr/src/clash.lua/inner"));
        selectListRow("Demo");
        main()->selectMyProject(listView()->currentIndex());
        if (command == "file" || command == "load")
            path = folder + "/qmr/src/clash.lua";
        if (command == "file") {
            dialogs->expect<InputFileName>(
                [&typeRefused](InputFileName* d) { typeRefused(d, "_line_file_name", "clash"); });
        } else if (command == "load") {
            QVERIFY(Fixture::writeBytes(elsewhere.filePath("clash.lua"), "x = 1\n"));
            Seams::getOpenFileNames = [&elsewhere](QWidget*, const QString&, const QString&, const QString&) {
                return QStringList{elsewhere.filePath("clash.lua")};
            };
        } else if (command == "folder" || command == "rename folder") {
            dialogs->expect<InputProjectName>(
                [&typeRefused](InputProjectName* d) { typeRefused(d, "_line_project_name", "helpers"); });
        } else if (command == "delete") {
            // Its file is open: it goes with the file, which the deletion
            // takes, though the folder stays.
            main()->selectFile(treeItem({"Demo", "source files", "kept", "a.lua"})->index());
            QVERIFY(main()->documents().contains(path + "/a.lua"));
            boxes.answer(QMessageBox::Yes);
        } else {
            QVERIFY(Fixture::writeBytes(folder + "/.keep/notes", "n"));
            dialogs->expect<VornRemoveProjectDlg>([](VornRemoveProjectDlg* d) {
                d->findChild<QCheckBox*>("checkBox_delete")->setChecked(true);
                d->accept();
            });
        }
    }
    const RowLanguage language(translation);
    QVERIFY(language.loaded());
    if (command == "project") {
        main()->createProject();
    } else if (command == "folder") {
        runTree(CreateDir, treeItem({"Demo", "source files"}));
    } else if (command == "rename folder") {
        runTree(Rename, treeItem({"Demo", "source files", "kept"}));
    } else if (command == "delete") {
        runTree(Remove, treeItem({"Demo", "source files", "kept"}));
    } else if (command == "file") {
        runTree(CreateFile, treeItem({"Demo", "source files"}));
    } else if (command == "load") {
        runTree(LoadFile, treeItem({"Demo", "source files"}));
    } else {
        selectListRow("Demo");
        runList(3);
    }
    if (dialogs) {
        QCOMPARE(dialogs->pending(), 0);
        QVERIFY2(dialogs->problems().isEmpty(), qPrintable(dialogs->problems().join(";")));
    }
    said.replace("%path", path);
    if (command == "file" || command == "folder" || command == "rename folder" || command == "project") {
        QCOMPARE(refused, said);
        QCOMPARE(boxes.calls().size(), 0);
    } else {
        QVERIFY2(output().contains(said), qPrintable(output()));
    }
    // What held the name stays.
    if (command == "project")
        QVERIFY(QFileInfo(work + "/Demo").isSymLink());
    if (command == "folder" || command == "rename folder") {
        QCOMPARE(Fixture::readBytes(work + "/Demo/qmr/src/helpers"), QByteArray("mine"));
        QVERIFY(QFileInfo(path + "/a.lua").isFile());
    }
    if (command == "file" || command == "load") {
        // The folder stays as it was, and no file row or project entry
        // names it; nothing was opened.
        QVERIFY(QFileInfo(path + "/inner").isDir());
        QStandardItem* row = treeItem({"Demo", "source files", "clash.lua"});
        QVERIFY(row);
        QCOMPARE(kind(row), FolderItem);
        QVERIFY(!Fixture::readBytes(work + "/Demo/Demo.qmrproj").contains("clash.lua"));
        QVERIFY(!main()->documents().contains(path));
    }
    if (command == "delete") {
        // The folder is still there, and so is its row, showing what is left.
        QVERIFY(QFileInfo(path + "/.hidden").isFile());
        QVERIFY(!QFileInfo::exists(path + "/a.lua"));
        QStandardItem* kept = treeItem({"Demo", "source files", "kept"});
        QVERIFY(kept);
        QCOMPARE(kept->rowCount(), 0);
        QVERIFY(!main()->documents().contains(path + "/a.lua"));
    }
    QCOMPARE(boxes.unexpected(), 0);
}

void tst_ProjectCommands::treeMenu_data()
{
    QTest::addColumn<QStringList>("item");
    QTest::addColumn<QList<int>>("enabled");
    QTest::addColumn<QString>("gesture");  // "" for the mouse, else the keys on the current row
    QTest::newRow("project item") << QStringList{"Demo"} << QList<int>{14} << "";
    QTest::newRow("src group") << QStringList{"Demo", "source files"} << QList<int>{8, 9, 10, 14} << "";
    QTest::newRow("ui group") << QStringList{"Demo", "ui files"} << QList<int>{8, 9, 10, 14} << "";
    QTest::newRow("res group") << QStringList{"Demo", "res files"} << QList<int>{9, 10, 14} << "";
    QTest::newRow("lib group") << QStringList{"Demo", "lib files"} << QList<int>{10, 14} << "";
    QTest::newRow("src sub-folder") << QStringList{"Demo", "source files", "sub"} << QList<int>{8, 9, 10, 12, 13, 14} << "";
    QTest::newRow("res sub-folder") << QStringList{"Demo", "res files", "pics"} << QList<int>{9, 10, 12, 13, 14} << "";
    QTest::newRow("src file") << QStringList{"Demo", "source files", "main.lua"} << QList<int>{8, 10, 12, 13, 14} << "";
    QTest::newRow("ui file") << QStringList{"Demo", "ui files", "layout.json"} << QList<int>{8, 10, 12, 13, 14} << "";
    QTest::newRow("res file") << QStringList{"Demo", "res files", "pics", "a.png"} << QList<int>{10, 12, 13, 14} << "";
    QTest::newRow("lib file") << QStringList{"Demo", "lib files", "x.so"} << QList<int>{10, 12, 13, 14} << "";
    // The Menu key and Shift+F10 open the menu of the current row, at that
    // row, wherever the pointer rests.
    QTest::newRow("src file, the Menu key") << QStringList{"Demo", "source files", "main.lua"}
                                            << QList<int>{8, 10, 12, 13, 14} << "Menu";
    QTest::newRow("src group, Shift+F10") << QStringList{"Demo", "source files"} << QList<int>{8, 9, 10, 14}
                                          << "Shift+F10";
    QTest::newRow("project item, the Menu key") << QStringList{"Demo"} << QList<int>{14} << "Menu";
    QTest::newRow("res file, the Menu key") << QStringList{"Demo", "res files", "pics", "a.png"}
                                            << QList<int>{10, 12, 13, 14} << "Menu";
    QTest::newRow("lib group, Shift+F10") << QStringList{"Demo", "lib files"} << QList<int>{10, 14} << "Shift+F10";
}

void tst_ProjectCommands::treeMenu()
{
    QFETCH(QStringList, item);
    QFETCH(QList<int>, enabled);
    QFETCH(QString, gesture);
    const QString folder = makeProject("Demo");
    QVERIFY(QDir().mkpath(folder + "/qmr/src/sub"));
    QVERIFY(Fixture::writeBytes(folder + "/qmr/res/pics/a.png", "png"));
    QVERIFY(Fixture::writeBytes(folder + "/qmr/lib/x.so", "so"));
    selectListRow("Demo");
    main()->selectMyProject(listView()->currentIndex());
    treeView()->expandAll();
    QStandardItem* target = treeItem(item);
    QVERIFY(target);
    // The click lands on the item once the expanded tree is laid out.
    const auto clickPoint = [&] { return treeView()->visualRect(target->index()).center(); };
    QTRY_VERIFY(treeView()->viewport()->rect().contains(clickPoint())
                && treeView()->indexAt(clickPoint()) == target->index());

    QList<int> shown;
    QPoint menuAt;
    int menuHeight = 0;
    DialogScript menus;
    menus.expect<QMenu>([&](QMenu* menu) {
        for (QAction* action : menu->actions()) {
            if (action->isEnabled())
                shown << action->data().toInt();
        }
        menuAt = menu->pos();
        menuHeight = menu->height();
        menu->close();
    });
    if (gesture.isEmpty()) {
        main()->showFileMenu(clickPoint());
    } else {
        // The pointer rests beside the tree, over no row.
        QWidget* viewport = treeView()->viewport();
        QCursor::setPos(viewport->mapToGlobal(QPoint(viewport->width() + 300, 10)));
        treeView()->setCurrentIndex(target->index());
        treeView()->setFocus();
        if (gesture == "Menu")
            QTest::keyClick(treeView(), Qt::Key_Menu);
        else
            QTest::keyClick(treeView(), Qt::Key_F10, Qt::ShiftModifier);
        // At the current row: the menu starts over the tree and reaches
        // down to the row (or up to it, where the screen ends below).
        const QRect row = treeView()->visualRect(target->index());
        const QPoint middle = viewport->mapToGlobal(row.center());
        const QRect seen(viewport->mapToGlobal(QPoint(0, 0)), viewport->size());
        QVERIFY2(menuAt.x() >= seen.left() && menuAt.x() <= seen.right(),
                 qPrintable(QStringLiteral("menu at x %1, the tree from %2 to %3").arg(menuAt.x()).arg(seen.left()).arg(seen.right())));
        QVERIFY2(menuAt.y() <= middle.y() && menuAt.y() + menuHeight > middle.y(),
                 qPrintable(QStringLiteral("menu from y %1 to %2, the row's middle at %3")
                                .arg(menuAt.y()).arg(menuAt.y() + menuHeight).arg(middle.y())));
    }
    QCOMPARE(menus.pending(), 0);
    QCOMPARE(shown, enabled);
    QCOMPARE(treeView()->currentIndex(), target->index());

    // Empty space: no menu at all.
    treeView()->collapseAll();
    const QPoint empty(5, treeView()->viewport()->height() - 3);
    QTRY_VERIFY(!treeView()->indexAt(empty).isValid());
    DialogScript none;
    main()->showFileMenu(empty);
    // A menu is run to its end before the call returns, and a script ends
    // an unexpected one as a problem (either script may be the one to see
    // it); one merely shown would be open now.
    QVERIFY2(none.problems().isEmpty(), qPrintable(none.problems().join(";")));
    QVERIFY2(menus.problems().isEmpty(), qPrintable(menus.problems().join(";")));
    QVERIFY(!QApplication::activePopupWidget());
}

void tst_ProjectCommands::deleteKeepsUnsavedText_data()
{
    QTest::addColumn<bool>("folder");  // the file's folder is deleted, else the file
    QTest::addColumn<bool>("edited");
    QTest::addColumn<int>("defaultButton");
    QTest::newRow("the file, nothing unsaved: yes as named") << false << false << int(QMessageBox::Yes);
    QTest::newRow("the file, an unsaved edit: no") << false << true << int(QMessageBox::No);
    QTest::newRow("its folder, nothing unsaved: yes as named") << true << false << int(QMessageBox::Yes);
    QTest::newRow("its folder, an unsaved edit below: no") << true << true << int(QMessageBox::No);
}

// Deleting a file or folder closes its tabs without a word: where one holds
// unsaved text, Return (the default button) keeps all of it.
void tst_ProjectCommands::deleteKeepsUnsavedText()
{
    QFETCH(bool, folder);
    QFETCH(bool, edited);
    QFETCH(int, defaultButton);
    const QString projectFolder = makeProject("Demo");
    const QString file = projectFolder + "/qmr/src/util/a.lua";
    QVERIFY(Fixture::writeBytes(file, "return {}\n"));
    selectListRow("Demo");
    main()->selectMyProject(listView()->currentIndex());
    QVERIFY(main()->addFileWidget(file));
    const int tabs = main()->codeWidget()->count();
    if (edited)
        main()->GetDocFromTabIndex(main()->codeWidget()->currentIndex())->getScintilla()->insertAt("-- unsaved\n", 0, 0);
    MessageBoxScript boxes;
    boxes.answer(QMessageBox::StandardButton(defaultButton));  // what Return gives
    runTree(Remove, folder ? treeItem({"Demo", "source files", "util"})
                           : treeItem({"Demo", "source files", "util", "a.lua"}));
    QCOMPARE(boxes.calls().size(), 1);
    QCOMPARE(int(boxes.calls().first().defaultButton), defaultButton);
    const bool kept = defaultButton == QMessageBox::No;
    QCOMPARE(QFileInfo::exists(file), kept);
    QCOMPARE(main()->documents().contains(file), kept);
    QCOMPARE(main()->codeWidget()->count(), kept ? tabs : tabs - 1);
    QCOMPARE(boxes.unexpected(), 0);
}

// Ctrl+S and at once a deletion or a rename in the tree: the save ends
// first, so its end puts no file back at the old name, and the rename asks
// nothing of a text that is saved by then.
void tst_ProjectCommands::treeChangesWaitForASave_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("the file deleted") << "delete file";
    QTest::newRow("its folder deleted") << "delete folder";
    QTest::newRow("the file renamed") << "rename file";
    QTest::newRow("its folder renamed") << "rename folder";
}

void tst_ProjectCommands::treeChangesWaitForASave()
{
    QFETCH(QString, change);
    const QString projectFolder = makeProject("Demo");
    const QString file = projectFolder + "/qmr/src/util/a.lua";
    QVERIFY(Fixture::writeBytes(file, "return {}\n"));
    selectListRow("Demo");
    main()->selectMyProject(listView()->currentIndex());
    QVERIFY(main()->addFileWidget(file));
    ManageDocument* doc = main()->GetDocFromTabIndex(main()->codeWidget()->currentIndex());
    QTRY_VERIFY(doc->bookmarksLoaded());
    doc->getScintilla()->setText("return 2\n");
    MessageBoxScript boxes;
    DialogScript dialogs;
    // How much of the change had shown when the save ended: nothing.
    int shownAtTheSaveEnd = -1;
    connect(doc, &ManageDocument::saveEnded, this,
            [&]() { shownAtTheSaveEnd = boxes.calls().size() + (change.startsWith("rename") ? 1 - dialogs.pending() : 0); });

    PoolHold hold;
    QTRY_VERIFY(hold.holding());
    main()->saveFile();
    QVERIFY(doc->saving());
    // Let go once the change has begun.
    QTimer::singleShot(0, [&hold]() { hold.release(); });
    QString now = file;
    if (change.startsWith("delete")) {
        boxes.answer(QMessageBox::Yes);
        QCOMPARE(dialogs.pending(), 0);
        runTree(Remove, change == "delete file" ? treeItem({"Demo", "source files", "util", "a.lua"})
                                                : treeItem({"Demo", "source files", "util"}));
        now.clear();
    } else if (change == "rename file") {
        dialogs.expect<InputFileName>([](InputFileName* d) {
            d->findChild<QLineEdit*>("_line_file_name")->setText("b");
            d->findChild<QPushButton*>("_button_ok")->click();
        });
        runTree(Rename, treeItem({"Demo", "source files", "util", "a.lua"}));
        now = projectFolder + "/qmr/src/util/b.lua";
    } else {
        dialogs.expect<InputProjectName>([](InputProjectName* d) {
            d->findChild<QLineEdit*>("_line_project_name")->setText("tools");
            d->findChild<QPushButton*>("_button_ok")->click();
        });
        runTree(Rename, treeItem({"Demo", "source files", "util"}));
        now = projectFolder + "/qmr/src/tools/a.lua";
    }
    hold.release();
    QVERIFY(QThreadPool::globalInstance()->waitForDone(60000));
    QCoreApplication::processEvents();
    QCOMPARE(shownAtTheSaveEnd, 0);
    QCOMPARE(QFileInfo::exists(file), now == file);
    if (!now.isEmpty())
        QCOMPARE(Fixture::readBytes(now), QByteArray("return 2\n"));
    QStringList left = QDir(projectFolder + "/qmr/src").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    left.sort();
    const QString expected = change == "rename folder" ? "tools" : "util";
    QVERIFY2(left.contains(expected) || change == "delete folder", qPrintable(left.join(',')));
    QCOMPARE(left.contains("util"), change != "delete folder" && change != "rename folder");
    QCOMPARE(boxes.calls().size(), change.startsWith("delete") ? 1 : 0);
    QCOMPARE(boxes.unexpected(), 0);
    QCOMPARE(dialogs.pending(), 0);
}

void tst_ProjectCommands::listMenuOnEmptySpace()
{
    makeProject("Demo");
    const auto empty = [this] { return QPoint(5, listView()->viewport()->height() - 3); };
    const auto onRow = [this] { return listView()->visualRect(list()->index(0, 0)).center(); };
    // The clicks land where meant once the refreshed list is laid out.
    QTRY_VERIFY(!listView()->indexAt(empty()).isValid() && listView()->indexAt(onRow()) == list()->index(0, 0));
    QList<int> enabled;
    DialogScript menus;
    menus.expect<QMenu>([&](QMenu* menu) {
        for (QAction* action : menu->actions()) {
            if (action->isEnabled())
                enabled << action->data().toInt();
        }
        menu->close();
    });
    main()->showProjectMenu(empty());
    QCOMPARE(enabled, (QList<int>{1, 2}));
    menus.expect<QMenu>([&](QMenu* menu) {
        enabled.clear();
        for (QAction* action : menu->actions()) {
            if (action->isEnabled())
                enabled << action->data().toInt();
        }
        menu->close();
    });
    main()->showProjectMenu(onRow());
    QCOMPARE(enabled, (QList<int>{1, 2, 3, 5, 6, 7}));

    // The keys ask about the current row, or the empty space without one.
    for (const bool onCurrent : {true, false}) {
        menus.expect<QMenu>([&](QMenu* menu) {
            enabled.clear();
            for (QAction* action : menu->actions()) {
                if (action->isEnabled())
                    enabled << action->data().toInt();
            }
            menu->close();
        });
        listView()->setCurrentIndex(onCurrent ? list()->index(0, 0) : QModelIndex());
        QTest::keyClick(listView(), Qt::Key_Menu);
        QCOMPARE(menus.pending(), 0);
        QCOMPARE(enabled, onCurrent ? (QList<int>{1, 2, 3, 5, 6, 7}) : (QList<int>{1, 2}));
    }
}

// A user of the keyboard alone: Return opens a project from the list and a
// file from the tree, a file opened or made takes the keys (the next letters
// are its text, not a search among the tree's rows), and the tree's menu is
// reached by the Menu key.
void tst_ProjectCommands::keyboardRoad()
{
    const QString folder = makeProject("Demo");
    QVERIFY(Fixture::writeBytes(folder + "/qmr/src/mover.lua", "-- m\n"));
    runList(7);
    QVERIFY(QTest::qWaitForWindowActive(m_window));

    selectListRow("Demo");
    listView()->setFocus();
    QTest::keyClick(listView(), Qt::Key_Return);
    QCOMPARE(m_window->findChild<QLabel*>("_label_project_name")->text(), QStringLiteral("Demo"));
    QTRY_VERIFY(treeView()->hasFocus());

    treeView()->expandAll();
    QStandardItem* mainItem = treeItem({"Demo", "source files", "main.lua"});
    QVERIFY(mainItem);
    treeView()->setCurrentIndex(mainItem->index());
    QTest::keyClick(treeView(), Qt::Key_Return);
    QCOMPARE(main()->codeWidget()->count(), 1);
    TextDocument* editor = main()->GetDocFromTabIndex(0)->getScintilla();
    QCOMPARE(main()->GetDocFromTabIndex(0)->getFileName(), folder + "/qmr/src/main.lua");
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(editor));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_M);
    QVERIFY2(editor->text().startsWith("m"), qPrintable(editor->text()));
    QCOMPARE(treeView()->currentIndex(), mainItem->index());

    // Enter too, on a file already open: its tab comes back with the keys.
    treeView()->setFocus();
    QTest::keyClick(treeView(), Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(main()->codeWidget()->count(), 1);
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(editor));

    // A new file from the Menu key on the group: the menu's first entry,
    // "create file", then a name and Return.
    treeView()->setFocus();
    treeView()->setCurrentIndex(treeItem({"Demo", "source files"})->index());
    DialogScript dialogs;
    dialogs.expect<QMenu>([](QMenu* menu) {
        QTest::keyClick(menu, Qt::Key_Down);
        QCOMPARE(menu->activeAction()->data().toInt(), int(CreateFile));
        // Return once the script has let go of the menu: the entry's dialog
        // is the script's next window.
        QTimer::singleShot(0, menu, [menu] { QTest::keyClick(menu, Qt::Key_Return); });
    });
    dialogs.expect<InputFileName>([](InputFileName* d) {
        auto* name = d->findChild<QLineEdit*>("_line_file_name");
        name->setText("util");
        QTest::keyClick(name, Qt::Key_Return);
    });
    QTest::keyClick(treeView(), Qt::Key_Menu);
    QCOMPARE(dialogs.pending(), 0);
    QVERIFY2(dialogs.problems().isEmpty(), qPrintable(dialogs.problems().join(";")));
    const QString util = folder + "/qmr/src/util.lua";
    QVERIFY(QFileInfo(util).isFile());
    const int tab = main()->GetTabIndexFromToolTip(util);
    QVERIFY(tab >= 0);
    TextDocument* made = main()->GetDocFromTabIndex(tab)->getScintilla();
    // The window gets the keyboard back from the closed dialog (a window
    // manager gives it; offscreen it is asked for) with the new file's
    // editor as its focus.
    QCOMPARE(m_window->focusWidget(), static_cast<QWidget*>(made));
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(made));
    // "m" would select "mover.lua" in the tree.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_M);
    QVERIFY2(made->text().startsWith("m"), qPrintable(made->text()));
    QCOMPARE(treeView()->currentIndex().data(PathRole).toString(), util);
}

void tst_ProjectCommands::currentProjectFollowsTheTree()
{
    makeProject("Alpha");
    makeProject("Beta");
    // Nothing chosen: the tip, and a rescan.
    {
        MessageBoxScript boxes;
        boxes.answer(QMessageBox::Ok);
        QVERIFY(!main()->getCurrentProject(true));
        QCOMPARE(boxes.calls().size(), 1);
        QCOMPARE(boxes.calls().at(0).text, QStringLiteral("please select the valid project"));
        QVERIFY(!main()->getCurrentProject(false));
    }
    selectListRow("Alpha");
    main()->selectMyProject(listView()->currentIndex());
    treeView()->setCurrentIndex(treeItem({"Alpha", "source files", "main.lua"})->index());
    main()->goBackProjectList();
    selectListRow("Beta");
    // The tree's item wins while it has one.
    QCOMPARE(QFileInfo(main()->getCurrentProject(false)->getProjectPath()).fileName(), QStringLiteral("Alpha"));
    main()->selectMyProject(listView()->currentIndex());
    QCOMPARE(m_window->findChild<QLabel*>("_label_project_name")->text(), QStringLiteral("Beta"));
    QCOMPARE(tree()->item(0)->text(), QStringLiteral("Beta"));
}

void tst_ProjectCommands::renameFromListActsOnItsRow()
{
    makeProject("Alpha");
    makeProject("Beta");
    selectListRow("Alpha");
    main()->selectMyProject(listView()->currentIndex());
    treeView()->setCurrentIndex(treeItem({"Alpha", "source files"})->index());
    main()->goBackProjectList();
    selectListRow("Beta");
    DialogScript dialogs;
    dialogs.expect<InputProjectName>([](InputProjectName* d) {
        // "Alpha" is taken.
        QCOMPARE(d->isRight("alpha"), QStringLiteral("the the same folder name"));
        d->findChild<QLineEdit*>("_line_project_name")->setText("Gamma");
        d->findChild<QPushButton*>("_button_ok")->click();
    });
    runList(6);
    QVERIFY(QFileInfo(main()->workPath() + "/Gamma/Gamma.qmrproj").isFile());
    QVERIFY(QFileInfo(main()->workPath() + "/Alpha/Alpha.qmrproj").isFile());
}

// The tag file is named after the project: after a rename no file of the
// old name is left in the folder, and the new one is built.
void tst_ProjectCommands::renameReplacesTheTagFile()
{
    const QString folder = makeProject("Beta");
    QVERIFY(TestEnv::writeFile(folder + "/Beta", "!_TAG_FILE_FORMAT\t2\t/extended format/\n"));
    selectListRow("Beta");
    DialogScript dialogs;
    dialogs.expect<InputProjectName>([](InputProjectName* d) {
        d->findChild<QLineEdit*>("_line_project_name")->setText("Gamma");
        d->findChild<QPushButton*>("_button_ok")->click();
    });
    runList(6);
    const QString renamed = main()->workPath() + "/Gamma";
    QVERIFY(QFileInfo(renamed + "/Gamma.qmrproj").isFile());
    QVERIFY(!QFileInfo::exists(renamed + "/Beta"));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(renamed + "/Gamma").isFile(), 30000);
    QVERIFY(Fixture::readBytes(renamed + "/Gamma").startsWith("!_TAG_"));

    // A file of the old name that ctags did not write stays.
    QVERIFY(TestEnv::writeFile(renamed + "/Gamma", "my notes\n"));
    selectListRow("Gamma");
    dialogs.expect<InputProjectName>([](InputProjectName* d) {
        d->findChild<QLineEdit*>("_line_project_name")->setText("Delta");
        d->findChild<QPushButton*>("_button_ok")->click();
    });
    runList(6);
    QCOMPARE(Fixture::readBytes(main()->workPath() + "/Delta/Gamma"), QByteArray("my notes\n"));
}

void tst_ProjectCommands::attributesFromTheProjectItem()
{
    const QString folder = makeProject("Demo");
    selectListRow("Demo");
    main()->selectMyProject(listView()->currentIndex());
    QStandardItem* top = treeItem({"Demo"});
    treeView()->setCurrentIndex(top->index());
    DialogScript dialogs;
    dialogs.expect<setProjectValue>([](setProjectValue* d) {
        auto* table = d->findChild<QTableWidget*>("_table_widget");
        for (int row = 0; row < table->rowCount(); ++row) {
            if (table->item(row, 0)->text() == "version")
                table->item(row, 1)->setText("2.0.0");
        }
        d->findChild<QPushButton*>("_button_ok")->click();
    });
    main()->selectFile(top->index());
    QCOMPARE(dialogs.pending(), 0);
    QVERIFY(Fixture::readBytes(folder + "/qmr/manifest.json").contains("\"version\":\"2.0.0\""));
    QCOMPARE(main()->codeWidget()->count(), 0);
}

void tst_ProjectCommands::attributesOfAManifestThatCannotBeRead_data()
{
    QTest::addColumn<QString>("manifest");  // what stands at its place
    QTest::newRow("a pipe") << "pipe";
    QTest::newRow("a folder") << "folder";
    QTest::newRow("text of no known set") << "text";
    QTest::newRow("a file this user may not read") << "unreadable";
}

// Shown as the defaults, an unreadable manifest would be written over with
// them: the user is told why instead, and the disk stays as it is.
void tst_ProjectCommands::attributesOfAManifestThatCannotBeRead()
{
    QFETCH(QString, manifest);
    if (manifest == "unreadable")
        UNPRIVILEGED_ROW();
    const QString folder = makeProject("Demo");
    const QString path = folder + "/qmr/manifest.json";
    if (manifest == "unreadable")
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0), 0);
    else
        QVERIFY(QFile::remove(path));
    const auto readable = qScopeGuard([&] {
        if (manifest == "unreadable")
            ::chmod(QFile::encodeName(path).constData(), 0644);
    });
    if (manifest == "pipe")
        QVERIFY(makePipe(path));
    else if (manifest == "folder")
        QVERIFY(QDir().mkpath(path));
    else if (manifest == "text")
        QVERIFY(Fixture::writeBytes(path, "{\"version\":\"\xff\xfe\"}"));
    selectListRow("Demo");
    main()->selectMyProject(listView()->currentIndex());
    QStandardItem* top = treeItem({"Demo"});
    treeView()->setCurrentIndex(top->index());
    DialogScript dialogs;
    MessageBoxScript boxes;
    boxes.answer(QMessageBox::Ok);
    {
        PipeWatch watch(path);
        main()->selectFile(top->index());
        QVERIFY2(watch.finish(), "the manifest was waited on");
    }
    QVERIFY2(dialogs.problems().isEmpty(), qPrintable(dialogs.problems().join(";")));
    QCOMPARE(boxes.calls().size(), 1);
    QVERIFY2(boxes.calls().at(0).text.contains(path), qPrintable(boxes.calls().at(0).text));
    // The box says why, where the system said.
    if (manifest == "unreadable")
        QCOMPARE(boxes.calls().at(0).text, "open file(" + path + ") failed\npermission denied");
    struct stat info;
    QVERIFY(::lstat(QFile::encodeName(path).constData(), &info) == 0);
    if (manifest == "pipe")
        QVERIFY(S_ISFIFO(info.st_mode));
    else if (manifest == "folder")
        QVERIFY(S_ISDIR(info.st_mode));
    else if (manifest == "text")
        QCOMPARE(Fixture::readBytes(path), QByteArray("{\"version\":\"\xff\xfe\"}"));
    else
        QCOMPARE(info.st_mode & 07777, mode_t(0));
}

void tst_ProjectCommands::createRefusesTakenNames()
{
    // A folder without a project takes the name; the dialog lets it pass,
    // the command refuses it and makes nothing.
    QVERIFY(QDir().mkpath(main()->workPath() + "/Plain"));
    MessageBoxScript boxes;
    boxes.answer(QMessageBox::Ok);
    createProjectByDialog("Plain", false);
    QCOMPARE(boxes.calls().size(), 1);
    QCOMPARE(boxes.calls().at(0).text, QStringLiteral("the project file is exist"));
    QVERIFY(QDir(main()->workPath() + "/Plain").entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());

    // Without a library, the new project opens its main.lua.
    const QString folder = createProjectByDialog("Fresh", false);
    QCOMPARE(main()->codeWidget()->count(), 1);
    QCOMPARE(main()->codeWidget()->tabToolTip(0), folder + "/qmr/src/main.lua");
    checkConsistent(folder);
}

// A script made among the layouts (or a layout among the scripts) is kept
// with its folder's group: listed there in the project file, and removed and
// renamed there.
void tst_ProjectCommands::loadOverTheClickedFile()
{
    // Loaded through the menu of a file, one of the chosen files replaces
    // that very file: its row goes, the files after it still land in its
    // folder.
    const QString folder = makeProject("Demo");
    selectListRow("Demo");
    main()->selectMyProject(listView()->currentIndex());
    QTemporaryDir outside;
    QVERIFY(Fixture::writeBytes(outside.path() + "/main.lua", "replaced = 1\n"));
    QVERIFY(Fixture::writeBytes(outside.path() + "/after.lua", "after = 1\n"));
    Seams::getOpenFileNames = [&](QWidget*, const QString&, const QString&, const QString&) {
        return QStringList{outside.path() + "/main.lua", outside.path() + "/after.lua"};
    };
    // What the file held before stays, as a copy named in the pane.
    const QString keptFolder = SaveFile::keptCopyFolder();
    QDir(keptFolder).removeRecursively();
    const auto clean = qScopeGuard([&] { QDir(keptFolder).removeRecursively(); });
    const QByteArray before = Fixture::readBytes(folder + "/qmr/src/main.lua");
    MessageBoxScript boxes;
    boxes.answer(QMessageBox::Yes);
    runTree(LoadFile, treeItem({"Demo", "source files", "main.lua"}));
    QCOMPARE(boxes.calls().size(), 1);
    QCOMPARE(boxes.calls().at(0).text, QStringLiteral("exist the same name file! do you want to overwrite it"));
    QCOMPARE(Fixture::readBytes(folder + "/qmr/src/main.lua"), QByteArray("replaced = 1\n"));
    QCOMPARE(Fixture::readBytes(folder + "/qmr/src/after.lua"), QByteArray("after = 1\n"));
    QVERIFY(output().contains("load files successfully"));
    const QStringList kept = SaveFile::keptCopies();
    QCOMPARE(kept.size(), 1);
    QCOMPARE(Fixture::readBytes(kept.at(0)), before);
    QTRY_VERIFY2(output().contains("] what " + folder + "/qmr/src/main.lua held before it was written over is kept in "
                                   + kept.at(0) + "\n"),
                 qPrintable(output()));
    checkConsistent(folder);
}

// Import Files reads a chosen file only when it is a regular file, opened
// without waiting: a pipe would hold the window for good, a device send
// without end.  The refusal names the file, and nothing is made.
void tst_ProjectCommands::loadReadsOnlyRegularFiles_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("a named pipe") << "pipe";
    QTest::newRow("a link to a device") << "device link";
    QTest::newRow("a folder") << "folder";
}

void tst_ProjectCommands::loadReadsOnlyRegularFiles()
{
    QFETCH(QString, kind);
    const QString folder = makeProject("Demo");
    selectListRow("Demo");
    main()->selectMyProject(listView()->currentIndex());
    QTemporaryDir outside;
    const QString chosen = outside.path() + "/chosen.lua";
    if (kind == "pipe")
        QVERIFY(makePipe(chosen));
    else if (kind == "device link")
        QVERIFY(QFile::link("/dev/zero", chosen));
    else
        QVERIFY(QDir().mkpath(chosen));
    Seams::getOpenFileNames = [&](QWidget*, const QString&, const QString&, const QString&) {
        return QStringList{chosen};
    };
    {
        std::unique_ptr<PipeWatch> watch(kind == "pipe" ? new PipeWatch(chosen) : nullptr);
        runTree(LoadFile, treeItem({"Demo", "source files"}));
        QVERIFY2(!watch || watch->finish(), "the import waited on the pipe");
    }
    QVERIFY2(output().contains("the file (" + chosen + ") is not a regular file"), qPrintable(output()));
    QVERIFY(output().contains("load files failed"));
    const QFileInfo made(folder + "/qmr/src/chosen.lua");
    QVERIFY(!made.exists() && !made.isSymLink());
    QCOMPARE(QDir(folder + "/qmr/src").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"main.lua"});
}

// Names up to the file system's 255 bytes are imported, also over a file of
// the same name, and nothing of the way is left beside them.
void tst_ProjectCommands::loadLongNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("241 bytes") << QString(79, QChar(0x4E2D)) + ".png";
    QTest::newRow("250 bytes") << QString(82, QChar(0x4E2D)) + ".png";
}

void tst_ProjectCommands::loadLongNames()
{
    QFETCH(QString, name);
    const QString folder = makeProject("Demo");
    selectListRow("Demo");
    main()->selectMyProject(listView()->currentIndex());
    QTemporaryDir outside;
    QVERIFY(Fixture::writeBytes(outside.path() + "/" + name, "first"));
    Seams::getOpenFileNames = [&](QWidget*, const QString&, const QString&, const QString&) {
        return QStringList{outside.path() + "/" + name};
    };
    const QString target = folder + "/qmr/res/" + name;
    runTree(LoadFile, treeItem({"Demo", "res files"}));
    QVERIFY2(output().contains("load files successfully"), qPrintable(output()));
    QCOMPARE(Fixture::readBytes(target), QByteArray("first"));

    QVERIFY(Fixture::writeBytes(outside.path() + "/" + name, "second"));
    {
        MessageBoxScript boxes;
        boxes.answer(QMessageBox::Yes);
        runTree(LoadFile, treeItem({"Demo", "res files"}));
        QCOMPARE(boxes.calls().size(), 1);
    }
    QCOMPARE(Fixture::readBytes(target), QByteArray("second"));
    QCOMPARE(QDir(folder + "/qmr/res").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{name});
    QVERIFY(treeItem({"Demo", "res files", name}));
    checkConsistent(folder);
}

void tst_ProjectCommands::filesBelongToTheirFolderGroup()
{
    const QString folder = makeProject("Demo");
    selectListRow("Demo");
    main()->selectMyProject(listView()->currentIndex());
    DialogScript dialogs;
    auto create = [&](const QString& name, const QString& suffix) {
        dialogs.expect<InputFileName>([=](InputFileName* d) {
            d->findChild<QLineEdit*>("_line_file_name")->setText(name);
            d->findChild<QComboBox*>("_combo_suffix")->setCurrentText(suffix);
            d->findChild<QPushButton*>("_button_ok")->click();
        });
    };
    create("ui_script", ".lua");
    runTree(CreateFile, treeItem({"Demo", "ui files"}));
    create("src_layout", ".json");
    runTree(CreateFile, treeItem({"Demo", "source files"}));
    QCOMPARE(dialogs.pending(), 0);
    const QString script = folder + "/qmr/ui/ui_script.lua";
    const QString layout = folder + "/qmr/src/src_layout.json";
    QCOMPARE(Fixture::readBytes(script), QByteArray());
    QVERIFY(Fixture::readBytes(layout).contains("scroller"));

    QSettings settings(folder + "/Demo.qmrproj", QSettings::IniFormat);
    auto group = [&](const char* array, const char* key) {
        QStringList files;
        const int n = settings.beginReadArray(QLatin1String(array));
        for (int i = 0; i < n; ++i) {
            settings.setArrayIndex(i);
            files << settings.value(QLatin1String(key)).toString();
        }
        settings.endArray();
        return files;
    };
    settings.sync();
    QVERIFY(group("UI", "UIFILE").contains(script));
    QVERIFY(!group("SOURCE", "SOURCEFILE").contains(script));
    QVERIFY(group("SOURCE", "SOURCEFILE").contains(layout));
    QCOMPARE(main()->projects()->value(folder + "/Demo.qmrproj")->getUiFiles().getFiles().count(script), 1);

    dialogs.expect<InputFileName>([](InputFileName* d) {
        d->findChild<QLineEdit*>("_line_file_name")->setText("renamed");
        d->findChild<QPushButton*>("_button_ok")->click();
    });
    runTree(Rename, treeItem({"Demo", "ui files", "ui_script.lua"}));
    const QString renamed = folder + "/qmr/ui/renamed.lua";
    QVERIFY(QFileInfo(renamed).isFile());
    {
        MessageBoxScript boxes;
        boxes.answer(QMessageBox::Yes);
        boxes.answer(QMessageBox::Yes);
        runTree(Remove, treeItem({"Demo", "ui files", "renamed.lua"}));
        runTree(Remove, treeItem({"Demo", "source files", "src_layout.json"}));
    }
    QVERIFY(!QFileInfo::exists(renamed));
    QVERIFY(!QFileInfo::exists(layout));
    QVERIFY(output().contains("remove successfully"));
    QVERIFY2(!output().contains("delete file["), qPrintable(output()));
    checkConsistent(folder);
}

void tst_ProjectCommands::previewNameIsKept_data()
{
    QTest::addColumn<QString>("command");      // create, rename, load
    QTest::addColumn<QString>("translation");  // empty: the source texts
    QTest::addColumn<QString>("said");
    const struct {
        const char* language;
        const char* translation;
        const char* said;
    } languages[] = {
        {"source texts", "", "the name tempProject is kept for the project of the UI preview"},
        {"Chinese", "tavrin_cn.qm", "名称 tempProject 保留给界面预览的工程使用"},
        {"English", "tavrin_en.qm", "The name tempProject is kept for the UI preview's project."},
    };
    for (const char* command : {"create", "rename", "load"}) {
        for (const auto& l : languages) {
            QTest::addRow("%s, %s", command, l.language)
                << command << l.translation << QString::fromUtf8(l.said);
        }
    }
}

// The UI preview's folder name is refused for a project with that reason,
// not as the name of a project that is not there; nothing is made.
void tst_ProjectCommands::previewNameIsKept()
{
    QFETCH(QString, command);
    QFETCH(QString, translation);
    QFETCH(QString, said);
    QTemporaryDir outside;
    if (command == "rename")
        makeProject("Alpha");
    if (command == "load") {
        ManageProject project;
        QVERIFY(project.createMyProject(outside.path() + "/tempProject/tempProject.qmrproj", true).isEmpty());
    }
    const RowLanguage language(translation);
    QVERIFY(language.loaded());
    DialogScript dialogs;
    MessageBoxScript boxes;
    QStringList reasons;
    const auto ask = [&reasons](InputProjectName* d) {
        for (const char* name : {"tempProject", "TEMPPROJECT"})
            reasons << d->isRight(name);
        d->reject();
    };
    if (command == "create") {
        dialogs.expect<InputProjectName>(ask);
        main()->createProject();
    } else if (command == "rename") {
        selectListRow("Alpha");
        dialogs.expect<InputProjectName>(ask);
        runList(6);
    } else {
        boxes.answer(QMessageBox::Ok);
        m_window->loadProject(outside.path() + "/tempProject");
        for (const MessageBoxCall& call : boxes.calls())
            reasons << call.text;
    }
    QCOMPARE(dialogs.pending(), 0);
    QCOMPARE(reasons, (command == "load" ? QStringList{said} : QStringList{said, said}));
    QVERIFY(!QFileInfo::exists(main()->workPath() + "/tempProject"));
}

void tst_ProjectCommands::commandLineProject()
{
    QTemporaryDir outside;
    ManageProject project;
    project.createMyProject(outside.path() + "/Imported/Imported.qmrproj", true);
    // The folder named on the command line is imported without a question.
    m_window->loadProject(outside.path() + "/Imported");
    QVERIFY(QFileInfo(main()->workPath() + "/Imported/qmr/src/main.lua").isFile());
    QCOMPARE(list()->rowCount(), 1);
    QCOMPARE(list()->item(0)->text(), QStringLiteral("Imported"));

    // A project that already lies in the work folder is opened, without a
    // message and without a second copy.
    const QString inWork = makeProject("Here");
    MessageBoxScript boxes;
    m_window->loadProject(inWork);
    QVERIFY2(boxes.calls().isEmpty(), qPrintable(boxes.calls().value(0).text));
    QCOMPARE(list()->rowCount(), 2);
    QCOMPARE(tree()->item(0)->text(), QStringLiteral("Here"));
    QCOMPARE(listView()->currentIndex().data().toString(), QStringLiteral("Here"));
    QVERIFY(!m_window->findChild<QWidget*>("_project_widget")->isHidden());
    QCOMPARE(QDir(main()->workPath()).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
             (QStringList{"Here", "Imported"}));
}

void tst_ProjectCommands::exportPackage()
{
    const QString folder = makeProject("Demo");
    QVERIFY(Fixture::writeBytes(folder + "/qmr/src/main.lua", "print('hello')\n"));
    selectListRow("Demo");
    QTemporaryDir target;
    QString proposed;
    Seams::getSaveFileName = [&](QWidget*, const QString&, const QString& dir, const QString& filter) {
        proposed = dir;
        Q_UNUSED(filter);
        return target.path() + "/out.qmr";
    };
    // An older package there, which the chooser asked to replace, is kept.
    const QString keptFolder = SaveFile::keptCopyFolder();
    QDir(keptFolder).removeRecursively();
    const auto clean = qScopeGuard([&] { QDir(keptFolder).removeRecursively(); });
    QVERIFY(Fixture::writeBytes(target.path() + "/out.qmr", "an older package"));
    QSignalSpy finished(main(), &MyMainWindow::finishZipProject);
    main()->exportScript();
    QCOMPARE(proposed, main()->workPath() + "/Demo.qmr");
    MyWindowTitle* title = m_window->titleBar();
    MyToolBar* bar = m_window->toolBar();
    const QList<bool> whileExporting = {title->m_actionRun->isEnabled(), bar->m_buttonRun->isEnabled(),
                                        title->m_actionPreviewUi->isEnabled(), bar->m_buttonPreviewUi->isEnabled(),
                                        title->m_actionStop->isEnabled(), title->m_actionExportScript->isEnabled()};
    // "stop running" stops the export meanwhile.
    QCOMPARE(whileExporting, (QList<bool>{false, false, false, false, true, false}));
    QVERIFY(finished.wait(20000));
    QTRY_VERIFY(title->m_actionExportScript->isEnabled());
    QVERIFY(title->m_actionRun->isEnabled() && bar->m_buttonRun->isEnabled() && title->m_actionPreviewUi->isEnabled()
            && bar->m_buttonPreviewUi->isEnabled());
    // The export gives back what it took, and no more: nothing runs, so
    // there is nothing to stop.
    QVERIFY(!title->m_actionStop->isEnabled());
    QVERIFY(output().contains("export script success, the file name is:" + target.path() + "/out.qmr"));
    const QStringList kept = SaveFile::keptCopies();
    QCOMPARE(kept.size(), 1);
    QCOMPARE(Fixture::readBytes(kept.at(0)), QByteArray("an older package"));
    QTRY_VERIFY2(output().contains("] what " + target.path() + "/out.qmr held before it was written over is kept in "
                                   + kept.at(0) + "\n"),
                 qPrintable(output()));

    const QByteArray package = Fixture::readBytes(target.path() + "/out.qmr");
    QVERIFY(package.size() > 8);
    bool ok = false;
    const QMap<QString, QByteArray> entries = Fixture::zipEntries(package.mid(8), &ok);
    QVERIFY(ok);
    QVERIFY(entries.contains("bin.qmc"));
    QVERIFY(entries.contains("manifest.json"));
    const QMap<QString, QByteArray> scripts = Fixture::zipEntries(entries.value("bin.qmc"), &ok);
    QVERIFY(ok);
    QVERIFY(scripts.value("main.lua").contains("print('hello')"));

    // The next export proposes the folder of the last one.
    Seams::getSaveFileName = [&](QWidget*, const QString&, const QString& dir, const QString&) {
        proposed = dir;
        return QString();
    };
    main()->exportScript();
    QCOMPARE(proposed, target.path() + "/Demo.qmr");
    QVERIFY(title->m_actionExportScript->isEnabled());
}

void tst_ProjectCommands::exportDialogTitle_data()
{
    QTest::addColumn<QString>("translation");
    QTest::addColumn<QString>("title");
    // The dialog asks for the file the package goes to, not for a folder.
    QTest::newRow("source text") << QString() << "choose the file to save the script in";
    QTest::newRow("Chinese") << "tavrin_cn.qm" << QString::fromUtf8("选择保存脚本的文件");
    QTest::newRow("English") << "tavrin_en.qm" << "Choose the File to Save the Script In";
}

void tst_ProjectCommands::exportDialogTitle()
{
    QFETCH(QString, translation);
    QFETCH(QString, title);
    makeProject("Titled");
    selectListRow("Titled");
    RowLanguage language(translation);
    QVERIFY(language.loaded());
    QString asked;
    QString filter;
    Seams::getSaveFileName = [&](QWidget*, const QString& caption, const QString&, const QString& filters) {
        asked = caption;
        filter = filters;
        return QString();
    };
    main()->exportScript();
    language.release();
    QCOMPARE(asked, title);
    QCOMPARE(filter, QStringLiteral("QMR(*.qmr)"));
}

void tst_ProjectCommands::exportReportsLuaError()
{
    const QString folder = makeProject("Broken");
    QVERIFY(Fixture::writeBytes(folder + "/qmr/src/main.lua", "if then end\n"));
    selectListRow("Broken");
    QTemporaryDir target;
    Seams::getSaveFileName = [&](QWidget*, const QString&, const QString&, const QString&) {
        return target.path() + "/broken.qmr";
    };
    MessageBoxScript boxes;
    boxes.answer(QMessageBox::Ok);
    QSignalSpy finished(main(), &MyMainWindow::finishZipProject);
    runList(5);
    QVERIFY(finished.wait(20000));
    QTRY_COMPARE(boxes.calls().size(), 1);
    QVERIFY(boxes.calls().at(0).text.startsWith("export script failed:"));
    QVERIFY(boxes.calls().at(0).text.contains("main.lua"));
    QVERIFY(m_window->titleBar()->m_actionRun->isEnabled());
    QVERIFY(!QFileInfo::exists(target.path() + "/broken.qmr"));
}

void tst_ProjectCommands::folders_data()
{
    QTest::addColumn<QString>("change");  // which field: work, libs, shot, none
    QTest::addColumn<QString>("move");    // yes, no, cancel, or "" when no move is offered
    QTest::addColumn<bool>("settingsWritten");
    QTest::newRow("ok without a change") << "none" << "" << false;
    QTest::newRow("work folder, content moved") << "work" << "yes" << true;
    QTest::newRow("work folder, not moved") << "work" << "no" << true;
    QTest::newRow("work folder, move cancelled") << "work" << "cancel" << false;
    QTest::newRow("libraries folder, not moved") << "libs" << "no" << true;
    QTest::newRow("libraries folder, moved") << "libs" << "yes" << true;
    QTest::newRow("screenshots folder") << "shot" << "" << true;
}

void tst_ProjectCommands::moveButtonsSayWhatTheyDo_data()
{
    QTest::addColumn<QString>("translation");
    QTest::addColumn<QStringList>("texts");  // yes, no, cancel
    QTest::newRow("English") << "tavrin_en.qm" << QStringList{"Move", "Don't Move", "Cancel"};
    QTest::newRow("Chinese") << "tavrin_cn.qm" << QStringList{QString::fromUtf8("移动"), QString::fromUtf8("不移动"),
                                                             QString::fromUtf8("取消")};
}

// "no" declines the move and deletes every bookmark and breakpoint: each
// button of the question after a new work folder says what it does, in
// both languages, and shows its text whole.
void tst_ProjectCommands::moveButtonsSayWhatTheyDo()
{
    QFETCH(QString, translation);
    QFETCH(QStringList, texts);
    RowLanguage language(translation);
    QVERIFY(language.loaded());
    MoveDirectory dialog(QDir::homePath(), nullptr);
    language.release();
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QStringList shown;
    for (const char* name : {"_button_yes", "_button_no", "_button_cancel"}) {
        auto* button = dialog.findChild<QPushButton*>(QLatin1String(name));
        QVERIFY(button);
        shown << button->text();
        QVERIFY2(button->width() >= button->fontMetrics().horizontalAdvance(button->text()), name);
    }
    QCOMPARE(shown, texts);
}

void tst_ProjectCommands::folders()
{
    QFETCH(QString, change);
    QFETCH(QString, move);
    QFETCH(bool, settingsWritten);
    const QString oldWork = main()->workPath();
    const QString oldLibs = main()->libsPath();
    makeProject("Demo");
    QVERIFY(Fixture::writeBytes(oldLibs + "/mylib/m.lua", "m"));
    QTemporaryDir base;
    const QString fresh = base.path() + "/fresh";
    QVERIFY(QDir().mkpath(fresh));
    QSettings().remove("FILEPATH");

    DialogScript dialogs;
    dialogs.expect<WorkPath>([&](WorkPath* d) {
        const char* field = change == "work"   ? "_line_edit_path"
                            : change == "libs" ? "_line_edit_path_libs"
                                               : "_line_edit_path_screenshot";
        if (change != "none")
            d->findChild<QLineEdit*>(field)->setText(fresh);
        d->findChild<QPushButton*>("_button_ok")->click();
    });
    if (!move.isEmpty()) {
        dialogs.expect<MoveDirectory>([&](MoveDirectory* d) {
            QCOMPARE(d->findChild<QLineEdit*>("_line_new_dir")->text(), fresh);
            d->findChild<QLineEdit*>("_line_origin_dir")->setText(change == "work" ? oldWork : oldLibs);
            const char* button = move == "yes" ? "_button_yes" : move == "no" ? "_button_no" : "_button_cancel";
            d->findChild<QPushButton*>(button)->click();
        });
    }
    main()->setWorkPath();
    QCOMPARE(dialogs.pending(), 0);
    QVERIFY2(dialogs.problems().isEmpty(), qPrintable(dialogs.problems().join(";")));
    QCOMPARE(QSettings().contains("FILEPATH/WorkPath"), settingsWritten);

    if (change == "work" && move != "cancel") {
        QCOMPARE(main()->workPath(), fresh);
        QCOMPARE(QSettings().value("FILEPATH/WorkPath").toString(), fresh);
        QVERIFY(output().contains("set work path successfully"));
        QCOMPARE(tree()->rowCount(), 0);
        if (move == "yes") {
            QVERIFY(output().contains("move directory successfully"));
            QVERIFY(!QFileInfo::exists(oldWork));
            QCOMPARE(list()->rowCount(), 1);
            QCOMPARE(list()->item(0)->data(OwnerRole).toString(), fresh + "/Demo/Demo.qmrproj");
            QCOMPARE(main()->projects()->keys(), QStringList{fresh + "/Demo/Demo.qmrproj"});
        } else {
            QVERIFY(QFileInfo(oldWork + "/Demo/Demo.qmrproj").isFile());
            QCOMPARE(list()->rowCount(), 0);
        }
    } else {
        QCOMPARE(main()->workPath(), oldWork);
        QCOMPARE(list()->rowCount(), 1);
    }
    if (change == "libs") {
        QCOMPARE(main()->libsPath(), fresh);
        QCOMPARE(QFileInfo::exists(fresh + "/mylib/m.lua"), move == "yes");
        QCOMPARE(QFileInfo::exists(oldLibs), move != "yes");
    } else {
        QCOMPARE(main()->libsPath(), oldLibs);
    }
    if (change == "shot") {
        QCOMPARE(main()->screenshotsPath(), fresh);
        QCOMPARE(ManageSocket::screenshotPath(), fresh);
    }
}

void tst_ProjectCommands::workFolderMoveTakesOpenDocuments_data()
{
    QTest::addColumn<QString>("move");  // the button of the move dialog
    QTest::newRow("content moved") << "yes";
    QTest::newRow("not moved") << "no";
    QTest::newRow("move cancelled") << "cancel";
}

// An open document with unsaved text, a bookmark and a breakpoint, while the
// work folder changes: its tab goes where its file went, so it saves, is
// backed up and keeps its records; a cancelled move changes nothing.
void tst_ProjectCommands::workFolderMoveTakesOpenDocuments()
{
    QFETCH(QString, move);
    const QString oldWork = main()->workPath();
    const QString folder = makeProject("Demo");
    const QString oldFile = folder + "/qmr/src/main.lua";
    QVERIFY(Fixture::writeBytes(oldFile, "print('a')\nprint('b')\n"));
    SQLiteTool::GetInstance()->DelAllBookMarkData();
    SQLiteTool::GetInstance()->DelAllBreakPointData();
    QVERIFY(main()->addFileWidget(oldFile));
    toggleBookmark(oldFile, 0);
    ManageDocument* doc = main()->GetDocFromTabIndex(main()->GetTabIndexFromToolTip(oldFile));
    doc->addOrRemoveBreakpoint(1);
    doc->getScintilla()->append("print('unsaved')\n");
    QVERIFY(doc->isSave());
    checkBookmarks({"Demo/qmr/src/main.lua:0"});
    QCOMPARE(breakpointFiles("Demo"), QStringList{"qmr/src/main.lua"});

    QTemporaryDir base;
    const QString fresh = base.path() + "/fresh";
    QVERIFY(QDir().mkpath(fresh));
    DialogScript dialogs;
    expectWorkFolderChange(dialogs, fresh, oldWork,
                           move == "yes" ? "_button_yes" : move == "no" ? "_button_no" : "_button_cancel");
    MessageBoxScript boxes;
    main()->setWorkPath();
    QCOMPARE(dialogs.pending(), 0);
    QVERIFY2(dialogs.problems().isEmpty(), qPrintable(dialogs.problems().join(";")));

    const bool moved = move == "yes";
    const QString work = move == "cancel" ? oldWork : fresh;
    QCOMPARE(main()->workPath(), work);
    const QString file = (moved ? fresh + "/Demo" : folder) + "/qmr/src/main.lua";
    QVERIFY(QFileInfo(file).isFile());
    QCOMPARE(QFileInfo::exists(oldFile), !moved);
    const int tab = main()->GetTabIndexFromToolTip(file);
    QVERIFY2(tab >= 0, qPrintable(main()->codeWidget()->tabToolTip(0)));
    QCOMPARE(main()->codeWidget()->count(), 1);
    QCOMPARE(main()->GetDocFromTabIndex(tab), doc);
    QCOMPARE(doc->getFileName(), file);
    QVERIFY(main()->documents().contains(file));
    QCOMPARE(main()->codeWidget()->tabText(tab), QStringLiteral("*main.lua"));
    QVERIFY(doc->isSave());
    if (move == "no") {
        // Declining the move drops every record of the old folder's projects.
        checkBookmarks({});
        QVERIFY(breakpointFiles("Demo").isEmpty());
    } else {
        checkBookmarks({"Demo/qmr/src/main.lua:0"});
        QCOMPARE(breakpointFiles("Demo"), QStringList{"qmr/src/main.lua"});
    }

    // A click into the editor finds the file as it was left: no question.
    main()->changeDocument(tab);
    QCOMPARE(boxes.calls().size(), 0);

    // The backup takes the unsaved text when the file lies in the work folder.
    QTemporaryDir backups;
    main()->BackupModifiedFiles(backups.path());
    const QString copy = backups.path() + "/Demo/qmr/src/main.lua";
    QCOMPARE(QFileInfo::exists(copy), moved || move == "cancel");
    if (QFileInfo::exists(copy))
        QCOMPARE(Fixture::readBytes(copy), QByteArray("print('a')\nprint('b')\nprint('unsaved')\n"));

    // Saving writes the file where the tab now points, with its records.
    QVERIFY(main()->saveFileIndex(tab));
    QCOMPARE(Fixture::readBytes(file), QByteArray("print('a')\nprint('b')\nprint('unsaved')\n"));
    QCOMPARE(boxes.calls().size(), 0);
    if (move != "no") {
        checkBookmarks({"Demo/qmr/src/main.lua:0"});
        QCOMPARE(breakpointFiles("Demo"), QStringList{"qmr/src/main.lua"});
    }
    QCOMPARE(boxes.unexpected(), 0);
}

void tst_ProjectCommands::nestedMoveRefused()
{
    const QString oldWork = main()->workPath();
    const QString inside = oldWork + "/inner";
    QVERIFY(QDir().mkpath(inside));
    DialogScript dialogs;
    dialogs.expect<WorkPath>([&](WorkPath* d) {
        // A path that does not exist is refused first.
        d->findChild<QLineEdit*>("_line_edit_path")->setText(oldWork + "/none");
        MessageBoxScript boxes;
        boxes.answer(QMessageBox::Ok);
        d->findChild<QPushButton*>("_button_ok")->click();
        QCOMPARE(boxes.calls().size(), 1);
        QCOMPARE(boxes.calls().at(0).text, QStringLiteral("the path %1 is not exists!").arg(oldWork + "/none"));
        QVERIFY(d->result() != QDialog::Accepted);
        d->findChild<QLineEdit*>("_line_edit_path")->setText(inside);
        d->findChild<QPushButton*>("_button_ok")->click();
    });
    dialogs.expect<MoveDirectory>([&](MoveDirectory* d) {
        MessageBoxScript boxes;
        boxes.answer(QMessageBox::Ok);
        boxes.answer(QMessageBox::Ok);
        d->findChild<QLineEdit*>("_line_origin_dir")->setText(oldWork);
        d->findChild<QPushButton*>("_button_yes")->click();
        d->findChild<QLineEdit*>("_line_origin_dir")->setText(inside + "/");
        d->findChild<QPushButton*>("_button_yes")->click();
        QCOMPARE(boxes.calls().size(), 2);
        QCOMPARE(boxes.calls().at(0).text,
                 QStringLiteral("the two directories must not be the same or lie inside each other"));
        QVERIFY(d->result() != QDialog::Accepted);
        d->findChild<QPushButton*>("_button_cancel")->click();
    });
    main()->setWorkPath();
    QCOMPARE(dialogs.pending(), 0);
    QCOMPARE(main()->workPath(), oldWork);
    QVERIFY(QFileInfo(inside).isDir());
}

void tst_ProjectCommands::moveStopsAtALinkOut()
{
    const QString oldWork = main()->workPath();
    const QString folder = makeProject("Demo");
    QTemporaryDir outside;
    QVERIFY(Fixture::writeBytes(outside.path() + "/big.bin", "outside"));
    const QString link = folder + "/qmr/res/ext";
    QVERIFY(QFile::link(outside.path(), link));
    QTemporaryDir base;
    const QString fresh = base.path() + "/fresh";
    QVERIFY(QDir().mkpath(fresh));

    DialogScript dialogs;
    expectWorkFolderChange(dialogs, fresh, oldWork, "_button_yes");
    MessageBoxScript boxes;
    boxes.answer(QMessageBox::Ok);
    main()->setWorkPath();
    QCOMPARE(dialogs.pending(), 0);
    // The user is told which link stopped the move and that nothing moved.
    QCOMPARE(boxes.calls().size(), 1);
    QVERIFY2(boxes.calls().at(0).text.contains(link), qPrintable(boxes.calls().at(0).text));
    QVERIFY(boxes.calls().at(0).text.contains(oldWork));
    QVERIFY(output().contains("failed to move directory"));
    QVERIFY(output().contains(link));
    QVERIFY(QFileInfo(folder + "/Demo.qmrproj").isFile());
    QVERIFY(QFileInfo(folder + "/qmr/src/main.lua").isFile());
    QVERIFY(QFileInfo(link).isSymLink());
    QVERIFY(QDir(fresh).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    QCOMPARE(Fixture::readBytes(outside.path() + "/big.bin"), QByteArray("outside"));
}

void tst_ProjectCommands::backupCopies()
{
    const QString folder = makeProject("Demo");
    // A sibling folder whose name begins with the work folder's.
    const QString sibling = main()->workPath() + "2/x.lua";
    QVERIFY(Fixture::writeBytes(sibling, "s"));
    const QString kept = folder + "/qmr/src/kept.lua";
    QVERIFY(Fixture::writeBytes(kept, "k"));
    // The work folder's name in capitals is another folder here: its files
    // must not take the copies of the work folder's.
    const QString work = main()->workPath();
    const QString twin = work.left(work.lastIndexOf('/')) + "/" + QFileInfo(work).fileName().toUpper()
                         + "/Demo/qmr/src/main.lua";
    QVERIFY(Fixture::writeBytes(twin, "t"));
    for (const QString& path : {folder + "/qmr/src/main.lua", sibling, kept, twin})
        QVERIFY(main()->addFileWidget(path));
    for (int i : {0, 1, 3}) {
        main()->codeWidget()->setCurrentIndex(i);
        main()->GetDocFromTabIndex(i)->getScintilla()->setText(QStringLiteral("changed %1\n").arg(i));
    }
    QTemporaryDir backup;
    main()->BackupModifiedFiles(backup.path());
    QCOMPARE(diskEntries(backup.path()), (QStringList{"Demo/", "Demo/qmr/", "Demo/qmr/src/", "Demo/qmr/src/main.lua"}));
    QCOMPARE(Fixture::readBytes(backup.path() + "/Demo/qmr/src/main.lua"), QByteArray("changed 0\n"));
    // The document keeps its own file, flag and time.
    QCOMPARE(Fixture::readBytes(folder + "/qmr/src/main.lua"), QByteArray());
    QVERIFY(main()->GetDocFromTabIndex(0)->isSave());
}

void tst_ProjectCommands::backupCopyFollowsItsDocument_data()
{
    QTest::addColumn<QString>("road");
    QTest::addColumn<bool>("otherKept");  // the copy of Util/a.lua stays
    QTest::newRow("saved") << "saved" << true;
    QTest::newRow("closed without saving") << "close No" << true;
    QTest::newRow("closed by the close command without saving") << "close current No" << true;
    QTest::newRow("reloaded from disk") << "reload" << true;
    QTest::newRow("file deleted in the tree") << "delete file" << true;
    QTest::newRow("folder deleted in the tree") << "delete folder" << true;
    QTest::newRow("project deleted with its files") << "delete project" << false;
    QTest::newRow("project removed, files kept") << "remove project" << false;
    QTest::newRow("file renamed in the tree") << "rename file" << true;
    QTest::newRow("folder renamed in the tree") << "rename folder" << true;
}

void tst_ProjectCommands::backupCopyFollowsItsDocument()
{
    QFETCH(QString, road);
    QFETCH(bool, otherKept);
    // Two unsaved documents whose folders differ only in letter case, each
    // with its backup copy.
    const QString folder = makeProject("Demo");
    const QString file = folder + "/qmr/src/util/a.lua";
    const QString other = folder + "/qmr/src/Util/a.lua";
    QVERIFY(Fixture::writeBytes(file, "on disk\n"));
    QVERIFY(Fixture::writeBytes(other, "other on disk\n"));
    selectListRow("Demo");
    main()->selectMyProject(listView()->currentIndex());
    for (const QString& path : {file, other}) {
        QVERIFY(main()->addFileWidget(path));
        qobject_cast<ManageDocument*>(main()->documents().value(path))->getScintilla()->setText("unsaved\n");
    }
    const QString backup = main()->backupAction()->backupPath;
    main()->BackupModifiedFiles(backup);
    const QString copy = backup + "/Demo/qmr/src/util/a.lua";
    const QString otherCopy = backup + "/Demo/qmr/src/Util/a.lua";
    QCOMPARE(Fixture::readBytes(copy), QByteArray("unsaved\n"));
    QCOMPARE(Fixture::readBytes(otherCopy), QByteArray("unsaved\n"));
    // Each copy has its marks beside it, and they go where the copy goes.
    QVERIFY(QFileInfo(backupMarksPath(copy)).isFile());
    QVERIFY(QFileInfo(backupMarksPath(otherCopy)).isFile());

    const int tab = main()->GetTabIndexFromToolTip(file);
    main()->codeWidget()->setCurrentIndex(tab);
    DialogScript dialogs;
    MessageBoxScript boxes;
    if (road == "saved") {
        QVERIFY(main()->saveFileIndex(tab));
    } else if (road == "close No") {
        boxes.answer(QMessageBox::No);
        QVERIFY(!main()->closeDocument(tab));
    } else if (road == "close current No") {
        boxes.answer(QMessageBox::No);
        main()->closeCurrentPage();
    } else if (road == "reload") {
        QVERIFY(Fixture::writeBytes(file, "changed on disk\n"));
        QFile touched(file);
        QVERIFY(touched.open(QIODevice::Append));
        QVERIFY(touched.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime));
        touched.close();
        boxes.answer(QMessageBox::Yes);
        emit main()->GetDocFromTabIndex(tab)->getScintilla()->mousepressed();
        QCOMPARE(main()->GetDocFromTabIndex(tab)->getScintilla()->text(), QStringLiteral("changed on disk\n"));
    } else if (road == "delete file") {
        boxes.answer(QMessageBox::Yes);
        runTree(Remove, treeItem({"Demo", "source files", "util", "a.lua"}));
    } else if (road == "delete folder") {
        boxes.answer(QMessageBox::Yes);
        runTree(Remove, treeItem({"Demo", "source files", "util"}));
    } else if (road == "rename file") {
        boxes.answer(QMessageBox::No);  // not saved first
        dialogs.expect<InputFileName>([](InputFileName* d) {
            d->findChild<QLineEdit*>("_line_file_name")->setText("b");
            d->findChild<QPushButton*>("_button_ok")->click();
        });
        runTree(Rename, treeItem({"Demo", "source files", "util", "a.lua"}));
        QCOMPARE(dialogs.pending(), 0);
    } else if (road == "rename folder") {
        dialogs.expect<InputProjectName>([](InputProjectName* d) {
            d->findChild<QLineEdit*>("_line_project_name")->setText("tools");
            d->findChild<QPushButton*>("_button_ok")->click();
        });
        runTree(Rename, treeItem({"Demo", "source files", "util"}));
        QCOMPARE(dialogs.pending(), 0);
    } else {
        dialogs.expect<VornRemoveProjectDlg>([&](VornRemoveProjectDlg* d) {
            d->findChild<QCheckBox*>("checkBox_delete")->setChecked(road == "delete project");
            d->accept();
        });
        main()->goBackProjectList();
        selectListRow("Demo");
        runList(3);
        QCOMPARE(dialogs.pending(), 0);
    }
    QCOMPARE(boxes.unexpected(), 0);
    QVERIFY2(!QFileInfo::exists(copy), qPrintable(road));
    QCOMPARE(QFileInfo::exists(otherCopy), otherKept);
    QVERIFY(!QFileInfo::exists(backupMarksPath(copy)));
    QCOMPARE(QFileInfo::exists(backupMarksPath(otherCopy)), otherKept);
    // A renamed document keeps its unsaved text, and its copy goes along:
    // left under the old name it would bring that name back at a restore.
    if (road.startsWith("rename")) {
        const QString below = road == "rename file" ? "/qmr/src/util/b.lua" : "/qmr/src/tools/a.lua";
        QVERIFY(main()->documents().contains(folder + below));
        QVERIFY(main()->documents().value(folder + below)->isSave());
        QCOMPARE(Fixture::readBytes(backup + "/Demo" + below), QByteArray("unsaved\n"));
        BackupMarks marks;
        QVERIFY(readBackupMarks(backup + "/Demo" + below, folder + below, marks));
    }
    // The other document keeps its text and its tab.
    if (otherKept) {
        QVERIFY(main()->documents().contains(other));
        QVERIFY(main()->documents().value(other)->isSave());
    }

    // Its copy is written again when it holds unsaved text once more.
    if (main()->documents().contains(file)) {
        qobject_cast<ManageDocument*>(main()->documents().value(file))->getScintilla()->setText("again\n");
        main()->BackupModifiedFiles(backup);
        QCOMPARE(Fixture::readBytes(copy), QByteArray("again\n"));
    }
}

void tst_ProjectCommands::backupWritesThroughNoLink_data()
{
    QTest::addColumn<QString>("link");  // below the backup folder, to the outside folder or the file in it
    QTest::addColumn<bool>("copied");   // the copy is written, in the link's place
    QTest::newRow("link at the copy's place") << "Demo/qmr/src/main.lua" << true;
    QTest::newRow("link at the marks record's place") << "Demo/qmr/src/.main.lua.marks" << true;
    QTest::newRow("project folder links out") << "Demo" << false;
    QTest::newRow("group folder links out") << "Demo/qmr/src" << false;
}

// Whatever lies in the backup folder, the unsaved text is written only into
// it, never through a link to another place.
void tst_ProjectCommands::backupWritesThroughNoLink()
{
    QFETCH(QString, link);
    QFETCH(bool, copied);
    const QString file = makeProject("Demo") + "/qmr/src/main.lua";
    QVERIFY(main()->addFileWidget(file));
    main()->GetDocFromTabIndex(0)->getScintilla()->setText("unsaved\n");
    QTemporaryDir backup, outside;
    QVERIFY(Fixture::writeBytes(outside.path() + "/victim.lua", "outside"));
    const QString at = backup.path() + "/" + link;
    QVERIFY(QDir().mkpath(QFileInfo(at).absolutePath()));
    QVERIFY(QFile::link(link.endsWith("Demo") || link.endsWith("src") ? outside.path() : outside.path() + "/victim.lua",
                        at));

    main()->BackupModifiedFiles(backup.path());
    QCOMPARE(diskEntries(outside.path()), QStringList{"victim.lua"});
    QCOMPARE(Fixture::readBytes(outside.path() + "/victim.lua"), QByteArray("outside"));
    const QString copy = backup.path() + "/Demo/qmr/src/main.lua";
    QCOMPARE(Fixture::readBytes(copy), copied ? QByteArray("unsaved\n") : QByteArray());
    if (copied) {
        QVERIFY(!QFileInfo(copy).isSymLink());
        QVERIFY(!QFileInfo(backupMarksPath(copy)).isSymLink());
        BackupMarks marks;
        QVERIFY(readBackupMarks(copy, file, marks));
    }
}

// Case.lua and case.lua are two files where the file system tells them
// apart: each has its own tab, tree row, project-file entry and bookmarks,
// and acting on one leaves the other, with its unsaved text, alone.
void tst_ProjectCommands::namesDifferingInCase_data()
{
    QTest::addColumn<QString>("road");
    QTest::addColumn<QString>("kept");       // edited, never acted on
    QTest::addColumn<QString>("other");      // acted on
    QTest::addColumn<bool>("keptOpensFirst");
    QTest::newRow("delete case.lua, Case.lua opened first") << "delete" << "Case.lua" << "case.lua" << true;
    QTest::newRow("delete case.lua, Case.lua opened second") << "delete" << "Case.lua" << "case.lua" << false;
    QTest::newRow("delete Case.lua, case.lua opened first") << "delete" << "case.lua" << "Case.lua" << true;
    QTest::newRow("rename case.lua, Case.lua opened first") << "rename" << "Case.lua" << "case.lua" << true;
    QTest::newRow("rename Case.lua, case.lua opened second") << "rename" << "case.lua" << "Case.lua" << false;
    QTest::newRow("close case.lua's tab, Case.lua opened first") << "close" << "Case.lua" << "case.lua" << true;
}

void tst_ProjectCommands::namesDifferingInCase()
{
    QFETCH(QString, road);
    QFETCH(QString, kept);
    QFETCH(QString, other);
    QFETCH(bool, keptOpensFirst);
    // No bookmarks of an earlier project of this name, before any document
    // reads its own.
    main()->commandPanel()->DeleteProjectMarkView("Demo");
    checkBookmarks({});
    const QString folder = makeProject("Demo");
    const QString keptPath = folder + "/qmr/src/" + kept;
    const QString otherPath = folder + "/qmr/src/" + other;
    QVERIFY(Fixture::writeBytes(keptPath, "kept = 1\n"));
    QVERIFY(Fixture::writeBytes(otherPath, "other = 1\n"));
    selectListRow("Demo");
    main()->selectMyProject(listView()->currentIndex());
    runTree(Refresh, treeItem({"Demo"}));
    checkConsistent(folder);

    // The first opens as a reopened or found file does, by its exact path;
    // the second from its row in the tree, which must not take the first's
    // tab for its own.
    const QString first = keptOpensFirst ? kept : other;
    const QString second = keptOpensFirst ? other : kept;
    QVERIFY(main()->addFileWidget(folder + "/qmr/src/" + first));
    main()->selectFile(treeItem({"Demo", "source files", second})->index());
    QCOMPARE(main()->codeWidget()->count(), 2);
    QCOMPARE(main()->codeWidget()->tabToolTip(main()->codeWidget()->currentIndex()), folder + "/qmr/src/" + second);
    checkConsistent(folder);

    toggleBookmark(keptPath, 0);
    toggleBookmark(otherPath, 0);
    const QString keptMark = "Demo/qmr/src/" + kept + ":0";
    checkBookmarks({keptMark, "Demo/qmr/src/" + other + ":0"});
    auto* keptDoc = qobject_cast<ManageDocument*>(main()->documents().value(keptPath));
    QVERIFY(keptDoc);
    keptDoc->getScintilla()->append("-- unsaved\n");
    QVERIFY(keptDoc->isSave());

    DialogScript dialogs;
    MessageBoxScript boxes;
    QString otherNow;  // where the other file is afterwards, empty when gone
    if (road == "delete") {
        boxes.answer(QMessageBox::Yes);
        runTree(Remove, treeItem({"Demo", "source files", other}));
        QVERIFY(!QFileInfo::exists(otherPath));
    } else if (road == "rename") {
        dialogs.expect<InputFileName>([](InputFileName* d) {
            d->findChild<QLineEdit*>("_line_file_name")->setText("moved");
            d->findChild<QPushButton*>("_button_ok")->click();
        });
        runTree(Rename, treeItem({"Demo", "source files", other}));
        QCOMPARE(dialogs.pending(), 0);
        otherNow = folder + "/qmr/src/moved.lua";
        QCOMPARE(Fixture::readBytes(otherNow), QByteArray("other = 1\n"));
    } else {
        QVERIFY(!main()->closeDocument(main()->GetTabIndexFromToolTip(otherPath)));  // closed
        otherNow = otherPath;
    }
    QCOMPARE(boxes.unexpected(), 0);

    // The kept file: its tab, its unsaved text, its row, its bookmark.
    QCOMPARE(Fixture::readBytes(keptPath), QByteArray("kept = 1\n"));
    const int keptTab = main()->GetTabIndexFromToolTip(keptPath);
    QVERIFY(keptTab >= 0);
    QCOMPARE(main()->GetDocFromTabIndex(keptTab), keptDoc);
    QCOMPARE(keptDoc->getScintilla()->text(), QStringLiteral("kept = 1\n-- unsaved\n"));
    QVERIFY(treeItem({"Demo", "source files", kept}));
    QStringList marks{keptMark};
    if (road == "rename")
        marks << "Demo/qmr/src/moved.lua:0";
    else if (road == "close")
        marks << "Demo/qmr/src/" + other + ":0";
    checkBookmarks(marks);
    // The other file: its tab follows it (renamed) or is gone.
    const bool otherOpen = road == "rename";
    QCOMPARE(main()->codeWidget()->count(), otherOpen ? 2 : 1);
    QCOMPARE(main()->documents().contains(otherPath), false);
    if (otherOpen)
        QVERIFY(main()->GetTabIndexFromToolTip(otherNow) >= 0);
    QCOMPARE(treeItem({"Demo", "source files", other}) != nullptr, road == "close");
    checkConsistent(folder);

    // The quit still asks about the edit, by the kept file's name.
    boxes.clear();
    boxes.answer(QMessageBox::Yes);     // close although unsaved
    boxes.answer(QMessageBox::Cancel);  // the document's own question
    QVERIFY(!m_window->close());
    QCOMPARE(boxes.calls().size(), 2);
    QCOMPARE(boxes.calls().at(1).text, "Do you want to save the modified file(" + keptPath + ")?");
    QVERIFY(keptDoc->isSave());
    QCOMPARE(boxes.unexpected(), 0);
}

// A new name as the file system compares names: a rename that changes only
// the letter case is one like any other where case counts, and refused where
// it does not; a name that begins with a dot would hide the entry.
void tst_ProjectCommands::renameNames_data()
{
    QTest::addColumn<QString>("what");  // "file", "folder" or "project"
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("ignoresCase");  // the file system pretends to ignore letter case
    QTest::addColumn<QString>("reason");    // the dialog's; empty: renamed

    QTest::newRow("file, letter case only") << "file" << "Case.lua" << "case" << false << "";
    QTest::newRow("file, letter case only, case ignored")
        << "file" << "Case.lua" << "case" << true << "Renaming is case-insensitive";
    QTest::newRow("file to a hidden name") << "file" << "Case.lua" << ".case" << false
                                           << "file name cannot start with a dot";
    QTest::newRow("folder, letter case only") << "folder" << "util" << "Util" << false << "";
    QTest::newRow("folder, letter case only, case ignored")
        << "folder" << "util" << "Util" << true << "Renaming is case-insensitive";
    QTest::newRow("folder to a hidden name") << "folder" << "util" << ".util" << false
                                             << "the name cannot start with a dot";
    QTest::newRow("project, letter case only") << "project" << "Demo" << "DEMO" << false << "";
    QTest::newRow("project, letter case only, case ignored")
        << "project" << "Demo" << "DEMO" << true << "Renaming is case-insensitive";
    QTest::newRow("project to a hidden name") << "project" << "Demo" << ".Demo" << false
                                              << "the name cannot start with a dot";
}

void tst_ProjectCommands::renameNames()
{
    QFETCH(QString, what);
    QFETCH(QString, from);
    QFETCH(QString, typed);
    QFETCH(bool, ignoresCase);
    QFETCH(QString, reason);
    const QString folder = makeProject("Demo");
    QVERIFY(Fixture::writeBytes(folder + "/qmr/src/Case.lua", "case = 1\n"));
    QVERIFY(Fixture::writeBytes(folder + "/qmr/src/util/u.lua", "u = 1\n"));
    selectListRow("Demo");
    main()->selectMyProject(listView()->currentIndex());
    runTree(Refresh, treeItem({"Demo"}));
    QVERIFY(main()->addFileWidget(folder + "/qmr/src/Case.lua"));
    if (ignoresCase)
        Fixture::pretendLetterCaseIgnored();

    const auto answer = [typed, reason](QDialog* d, QLineEdit* field, auto check) {
        field->setText(typed);
        QCOMPARE(check(typed), reason);
        auto* ok = d->findChild<QPushButton*>("_button_ok");
        QCOMPARE(ok->isEnabled(), reason.isEmpty());
        if (ok->isEnabled())
            ok->click();
        else
            d->reject();
    };
    DialogScript dialogs;
    QString old;
    QString renamed;
    if (what == "file") {
        dialogs.expect<InputFileName>([&](InputFileName* d) {
            answer(d, d->findChild<QLineEdit*>("_line_file_name"), [d](const QString& t) { return d->isRight(t); });
        });
        runTree(Rename, treeItem({"Demo", "source files", from}));
        old = folder + "/qmr/src/" + from;
        renamed = folder + "/qmr/src/" + typed + ".lua";
    } else if (what == "folder") {
        dialogs.expect<InputProjectName>([&](InputProjectName* d) {
            answer(d, d->findChild<QLineEdit*>("_line_project_name"), [d](const QString& t) { return d->isRight(t); });
        });
        runTree(Rename, treeItem({"Demo", "source files", from}));
        old = folder + "/qmr/src/" + from;
        renamed = folder + "/qmr/src/" + typed;
    } else {
        dialogs.expect<InputProjectName>([&](InputProjectName* d) {
            answer(d, d->findChild<QLineEdit*>("_line_project_name"), [d](const QString& t) { return d->isRight(t); });
        });
        main()->goBackProjectList();
        selectListRow("Demo");
        runList(6);
        old = folder;
        renamed = main()->workPath() + "/" + typed;
    }
    QCOMPARE(dialogs.pending(), 0);
    QVERIFY2(dialogs.problems().isEmpty(), qPrintable(dialogs.problems().join(";")));
    Seams::reset();

    // The disk, the listing and the open document agree on the one name.
    const QStringList names = QDir(QFileInfo(old).absolutePath()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries
                                                                            | QDir::Hidden);
    const QString now = reason.isEmpty() ? renamed : old;
    QVERIFY2(names.contains(QFileInfo(now).fileName()), qPrintable(names.join(",")));
    QVERIFY2(!names.contains(QFileInfo(reason.isEmpty() ? old : renamed).fileName()), qPrintable(names.join(",")));
    const QString script = what == "file" ? now : what == "folder" ? folder + "/qmr/src/Case.lua"
                                                                   : now + "/qmr/src/Case.lua";
    QCOMPARE(Fixture::readBytes(script), QByteArray("case = 1\n"));
    QVERIFY(main()->GetTabIndexFromToolTip(script) >= 0);
    if (what != "project")
        QVERIFY(treeItem({"Demo", "source files", QFileInfo(now).fileName()}));
    else
        QCOMPARE(tree()->item(0)->text(), QFileInfo(now).fileName());
}

// A folder in the project file's place: the project cannot be opened, and
// the window says so instead of showing an empty tree without a name.
void tst_ProjectCommands::projectFileThatIsNoFile()
{
    const QString folder = makeProject("Demo");
    makeProject("Other");
    selectListRow("Other");
    main()->selectMyProject(listView()->currentIndex());
    QCOMPARE(m_window->findChild<QLabel*>("_label_project_name")->text(), QStringLiteral("Other"));
    main()->goBackProjectList();
    QVERIFY(QFile::remove(folder + "/Demo.qmrproj"));
    QVERIFY(QDir().mkdir(folder + "/Demo.qmrproj"));
    runList(7);
    selectListRow("Demo");
    MessageBoxScript boxes;
    boxes.answer(QMessageBox::Ok);
    main()->selectMyProject(listView()->currentIndex());
    QCOMPARE(boxes.calls().size(), 1);
    QCOMPARE(boxes.calls().at(0).text, "the project file (" + folder + "/Demo.qmrproj) is not a regular file, the project "
                                       "cannot be opened");
    // The list stays, and the tree was not made of nothing.
    QVERIFY(!listView()->isHidden());
    QCOMPARE(tree()->item(0)->text(), QStringLiteral("Other"));
}

void tst_ProjectCommands::restoreOffer_data()
{
    QTest::addColumn<QString>("answer");  // ok or cancel
    QTest::newRow("restored") << "ok";
    QTest::newRow("declined") << "cancel";
}

void tst_ProjectCommands::restoreOffer()
{
    QFETCH(QString, answer);
    const QString folder = makeProject("Demo");
    delete m_window;
    m_window = nullptr;
    // An abnormal end left three copies; the project of one is gone.
    const QString backup = TestEnv::documents() + "/qmrBackup";
    QVERIFY(Fixture::writeBytes(backup + "/Demo/qmr/src/main.lua", "restored main\n"));
    QVERIFY(Fixture::writeBytes(backup + "/Demo/qmr/ui/layout.json", "{\"restored\":1}"));
    QVERIFY(Fixture::writeBytes(backup + "/Gone/qmr/src/lost.lua", "keep me\n"));
    QSettings().setValue("FILEPATH/WorkPath", QFileInfo(folder).absolutePath());

    DialogScript dialogs;
    int rows = 0;
    QString heading;
    const QString abnormalEnd = QStringLiteral("Check to abnormal last time out, please choose the file need to recover");
    dialogs.expect<RestoreSelectDialog>([&](RestoreSelectDialog* d) {
        rows = d->view()->model()->rowCount();
        heading = d->findChild<QLabel*>("label_tip")->text();
        if (answer == "ok") {
            d->findChild<QCheckBox*>("checkBox")->click();
            d->findChild<QPushButton*>("btn_ok")->click();
        } else {
            d->findChild<QPushButton*>("btn_cannel")->click();
        }
    });
    MessageBoxScript boxes;
    boxes.answer(QMessageBox::Ok);
    makeWindow();
    QCOMPARE(dialogs.pending(), 0);
    QCOMPARE(rows, 3);
    QCOMPARE(heading, abnormalEnd);
    // The pane says what the answer did.
    QVERIFY2(output().contains(answer == "ok" ? "Backups of the last run: 2 restored, 0 given up, 1 kept for the "
                                                "next start."
                                              : "Backups of the last run: 0 restored, 3 given up."),
             qPrintable(output()));
    if (answer == "ok") {
        QCOMPARE(Fixture::readBytes(folder + "/qmr/src/main.lua"), QByteArray("restored main\n"));
        QCOMPARE(Fixture::readBytes(folder + "/qmr/ui/layout.json"), QByteArray("{\"restored\":1}"));
        // The copy that could not go back is kept, and the user is told.
        QCOMPARE(boxes.calls().size(), 1);
        QVERIFY(boxes.calls().at(0).text.contains("lost.lua"));
        QCOMPARE(diskEntries(backup), (QStringList{"Gone/", "Gone/qmr/", "Gone/qmr/src/", "Gone/qmr/src/lost.lua"}));
    } else {
        QVERIFY(boxes.calls().isEmpty());
        QCOMPARE(Fixture::readBytes(folder + "/qmr/src/main.lua"), QByteArray());
        QTRY_VERIFY(QFileInfo(backup).isDir());
        QVERIFY(diskEntries(backup).isEmpty());
    }
    // An orderly quit keeps what was not restored, for the next start.
    QVERIFY(m_window->close());
    delete m_window;
    m_window = nullptr;
    QCOMPARE(QFileInfo::exists(backup + "/Gone/qmr/src/lost.lua"), answer == "ok");
    if (answer == "ok") {
        // Offered again, and said to be kept: the quit was in order.
        dialogs.expect<RestoreSelectDialog>([&](RestoreSelectDialog* d) {
            rows = d->view()->model()->rowCount();
            heading = d->findChild<QLabel*>("label_tip")->text();
            d->findChild<QPushButton*>("btn_cannel")->click();
        });
        makeWindow();
        QCOMPARE(rows, 1);
        QVERIFY2(heading.startsWith("These backups could not be restored last time"), qPrintable(heading));
        QVERIFY2(output().contains("Backups of the last run: 0 restored, 1 given up."), qPrintable(output()));
        // This run's quit is in order too, with nothing kept: the next start
        // offers nothing.
        QVERIFY(m_window->close());
        delete m_window;
        m_window = nullptr;
        QVERIFY(!QFileInfo::exists(backup + "/Gone/qmr/src/lost.lua"));
    }
    QVERIFY2(dialogs.problems().isEmpty(), qPrintable(dialogs.problems().join(";")));
}

// A backup the start could not restore is kept for the next start; when
// this run backs up its file (the project back, the file edited), the kept
// text is not written over: it goes to the program's kept copies, named in
// the pane once, and this run's copy takes its place as any other.
void tst_ProjectCommands::keptBackupOutlivesThisRunsCopy()
{
    makeProject("Demo");
    delete m_window;
    m_window = nullptr;
    const QString backup = TestEnv::documents() + "/qmrBackup";
    QVERIFY(Fixture::writeBytes(backup + "/Gone/qmr/src/lost.lua", "keep me\n"));
    const QString keptFolder = SaveFile::keptCopyFolder();
    QDir(keptFolder).removeRecursively();
    const auto clean = qScopeGuard([&] { QDir(keptFolder).removeRecursively(); });
    DialogScript dialogs;
    MessageBoxScript boxes;
    startRestoringAll(dialogs, boxes);
    QCOMPARE(dialogs.pending(), 0);
    QVERIFY2(output().contains("1 kept for the next start"), qPrintable(output()));
    QCOMPARE(Fixture::readBytes(backup + "/Gone/qmr/src/lost.lua"), QByteArray("keep me\n"));

    // The project comes back, and its file is edited and backed up.
    const QString gone = makeProject("Gone");
    QVERIFY(Fixture::writeBytes(gone + "/qmr/src/lost.lua", "on disk\n"));
    QVERIFY(main()->addFileWidget(gone + "/qmr/src/lost.lua"));
    main()->GetDocFromTabIndex(main()->GetTabIndexFromToolTip(gone + "/qmr/src/lost.lua"))
        ->getScintilla()
        ->setText("edited in this run\n");
    main()->BackupModifiedFiles(main()->backupAction()->backupPath);
    QCOMPARE(Fixture::readBytes(backup + "/Gone/qmr/src/lost.lua"), QByteArray("edited in this run\n"));
    const QStringList kept = SaveFile::keptCopies();
    QCOMPARE(kept.size(), 1);
    QCOMPARE(Fixture::readBytes(kept.at(0)), QByteArray("keep me\n"));
    QTRY_COMPARE(output().count(kept.at(0)), 1);
    // Named once: the next backup has nothing more to keep.
    main()->BackupModifiedFiles(main()->backupAction()->backupPath);
    QCOMPARE(SaveFile::keptCopies(), kept);
    QCOMPARE(output().count(kept.at(0)), 1);
    QVERIFY2(dialogs.problems().isEmpty(), qPrintable(dialogs.problems().join(";")));
}

void tst_ProjectCommands::restoreOntoFullDisk_data()
{
    QTest::addColumn<int>("size");
    // Below and above the save file's 16 KiB write buffer.
    QTest::newRow("small copy") << 2000;
    QTest::newRow("large copy") << 100000;
}

void tst_ProjectCommands::restoreOntoFullDisk()
{
    QFETCH(int, size);
    const QString work = main()->workPath();
    SmallDisk disk(work + "/Demo/qmr/src");
    SMALLDISK_OR_SKIP(disk);
    const QString folder = makeProject("Demo");
    const QString file = folder + "/qmr/src/main.lua";
    QVERIFY(Fixture::writeBytes(file, "saved = 1\n"));
    delete m_window;
    m_window = nullptr;
    const QString backup = TestEnv::documents() + "/qmrBackup";
    QByteArray copy;
    while (copy.size() < size)
        copy += "print(" + QByteArray::number(copy.size()) + ")\n";
    QVERIFY(Fixture::writeBytes(backup + "/Demo/qmr/src/main.lua", copy));
    QSettings().setValue("FILEPATH/WorkPath", work);
    QVERIFY(disk.fill());

    DialogScript dialogs;
    MessageBoxScript boxes;
    startRestoringAll(dialogs, boxes);
    QCOMPARE(dialogs.pending(), 0);
    // The user is told; the saved file and the copy are both kept.
    QCOMPARE(boxes.calls().size(), 1);
    QVERIFY(boxes.calls().at(0).text.contains(file));
    QCOMPARE(Fixture::readBytes(file), QByteArray("saved = 1\n"));
    QCOMPARE(Fixture::readBytes(backup + "/Demo/qmr/src/main.lua"), copy);
    QVERIFY(m_window->close());
    delete m_window;
    m_window = nullptr;
    QCOMPARE(Fixture::readBytes(backup + "/Demo/qmr/src/main.lua"), copy);
    QVERIFY2(dialogs.problems().isEmpty(), qPrintable(dialogs.problems().join(";")));
}

TAVRIN_TEST_MAIN_PRIVATE_MOUNTS(tst_ProjectCommands)
#include "tst_projectcommands.moc"
