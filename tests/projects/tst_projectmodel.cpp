// The project's list and tree items and the operations that keep the disk,
// the folder trees, the project file and the tree items in step.

#include <QSettings>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <sys/stat.h>
#include <cstring>

#include "projects/dirfunctions.h"
#include "projects/manageproject.h"
#include "projects/projecttree.h"
#include "tests/common/rowlanguage.h"
#include "tests/common/testmain.h"
#include "tests/common/unprivileged.h"
#include "base/regularfile.h"
#include "tests/projects/projectfixture.h"

using namespace ProjectTree;

namespace {

// Every file the project file lists, in any group.
QStringList projectFileEntries(const QString& projectFile)
{
    QSettings settings(projectFile, QSettings::IniFormat);
    QStringList files;
    const struct {
        const char* group;
        const char* key;
    } arrays[] = {{"SOURCE", "SOURCEFILE"}, {"UI", "UIFILE"}, {"RES", "RESFILE"}, {"LIB", "LIBFILE"}};
    for (const auto& array : arrays) {
        const int n = settings.beginReadArray(QLatin1String(array.group));
        for (int i = 0; i < n; ++i) {
            settings.setArrayIndex(i);
            files << settings.value(QLatin1String(array.key)).toString();
        }
        settings.endArray();
    }
    files.sort();
    return files;
}

// Texts of an item's rows, in order.
QStringList rowTexts(const QStandardItem* item)
{
    QStringList texts;
    for (int row = 0; row < item->rowCount(); ++row)
        texts << item->child(row)->text();
    return texts;
}

QStandardItem* childNamed(QStandardItem* item, const QString& text)
{
    for (int row = 0; row < item->rowCount(); ++row) {
        if (item->child(row)->text() == text)
            return item->child(row);
    }
    return nullptr;
}

} // namespace

class tst_ProjectModel : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void treeShapeAndRoles();
    void missingFileShowsRed();
    void namesNotUtf8AreShown();
    void addFiles();
    void newFileThroughNoLink_data();
    void newFileThroughNoLink();
    void newFileThatCannotBeMade_data();
    void newFileThatCannotBeMade();
    void removeItems_data();
    void removeItems();
    void removeFailureReadsWhole_data();
    void removeFailureReadsWhole();
    void removeDoesNotFollowLinks();
    void linksOutOfTheProjectAreNotListed();
    void renameItems_data();
    void renameItems();
    void setProjectName();
    void setProjectNameFailures_data();
    void setProjectNameFailures();
    void refreshFindsNewFiles();
    void snapshotOutlivesProject();

private:
    QString makeProject(const QString& name);
    QTemporaryDir* m_work = nullptr;
    ManageProject* m_project = nullptr;
    QStandardItemModel m_tree;
    QStandardItemModel m_list;
};

void tst_ProjectModel::init()
{
    m_work = new QTemporaryDir;
    m_tree.clear();
    m_list.clear();
}

void tst_ProjectModel::cleanup()
{
    delete m_project;
    m_project = nullptr;
    delete m_work;
}

QString tst_ProjectModel::makeProject(const QString& name)
{
    const QString file = m_work->path() + "/" + name + "/" + name + ".qmrproj";
    m_project = new ManageProject;
    m_project->createMyProject(file, true);
    return file;
}

void tst_ProjectModel::treeShapeAndRoles()
{
    const QString file = makeProject("Demo");
    const QString src = m_project->getSourcePath();
    QVERIFY(Fixture::writeBytes(src + "/b.lua", "b"));
    QVERIFY(Fixture::writeBytes(src + "/util/u.lua", "u"));
    QVERIFY(Fixture::writeBytes(src + "/A.lua", "a"));
    // The lib folder is made again when a project opens without it.
    QVERIFY(QDir(m_work->path() + "/Demo/qmr/lib").removeRecursively());
    QStandardItemModel* tree = &m_tree;
    QStandardItem* top = m_project->openMyProjectModel(tree);
    QVERIFY(top);
    QVERIFY(QFileInfo(m_work->path() + "/Demo/qmr/lib").isDir());

    QCOMPARE(m_tree.rowCount(), 1);
    QCOMPARE(top->text(), QStringLiteral("Demo"));
    QCOMPARE(top->data(PathRole).toString(), m_work->path() + "/Demo/qmr/manifest.json");
    QCOMPARE(top->data(KindRole).toInt(), 1);
    QCOMPARE(top->data(OwnerRole).toString(), file);
    QCOMPARE(rowTexts(top), (QStringList{"source files", "ui files", "res files", "lib files"}));
    for (int row = 0; row < 4; ++row) {
        QCOMPARE(top->child(row)->data(KindRole).toInt(), 2);
        QCOMPARE(top->child(row)->data(OwnerRole).toInt(), row + 1);
        QVERIFY(!(top->child(row)->flags() & Qt::ItemIsEditable));
        QCOMPARE(top->child(row)->sizeHint(), QSize(205, 28));
    }
    // The sub-folder before the group's own files; files in folder order.
    QStandardItem* srcGroup = top->child(0);
    QCOMPARE(rowTexts(srcGroup).first(), QStringLiteral("util"));
    QCOMPARE(srcGroup->child(0)->data(OwnerRole).toInt(), 1);
    QCOMPARE(rowTexts(srcGroup->child(0)), QStringList{"u.lua"});
    QStandardItem* main = childNamed(srcGroup, "main.lua");
    QVERIFY(main);
    QCOMPARE(main->data(KindRole).toInt(), 3);
    QCOMPARE(main->data(PathRole).toString(), src + "/main.lua");
    QCOMPARE(main->toolTip(), src + "/main.lua");
    QCOMPARE(main->data(OwnerRole).toString(), m_project->getProjectPath());
    QCOMPARE(rowTexts(top->child(1)), (QStringList{"layout.json", "style.json"}));
    QCOMPARE(top->child(3)->rowCount(), 0);

    QStandardItemModel* list = &m_list;
    QStandardItem* row = m_project->openMyProjectListModel(list);
    QCOMPARE(m_list.rowCount(), 1);
    QCOMPARE(row->text(), QStringLiteral("Demo"));
    QCOMPARE(row->rowCount(), 0);
    QStandardItemModel* none = nullptr;
    QVERIFY(!m_project->openMyProjectModel(none));
    QVERIFY(!m_project->openMyProjectListModel(none));
}

void tst_ProjectModel::missingFileShowsRed()
{
    makeProject("Demo");
    QStandardItem* present = m_project->createFileItem(m_project->getSourcePath() + "/main.lua");
    QStandardItem* gone = m_project->createFileItem(m_project->getSourcePath() + "/gone.lua");
    QCOMPARE(gone->text(), QStringLiteral("gone.lua"));
    const QImage red = gone->icon().pixmap(50, 50).toImage();
    QCOMPARE(QColor(red.pixel(25, 25)), QColor(Qt::red));
    QVERIFY(QColor(present->icon().pixmap(14, 7).toImage().pixel(0, 0)) != QColor(Qt::red));
    delete present;
    delete gone;
}

// Qt's listings pass over a name that is not UTF-8 without a word; the tree
// shows it (escaped, red, no command acts on it), so the user sees why find
// and the package leave it out and can rename it.
void tst_ProjectModel::namesNotUtf8AreShown()
{
    makeProject("Demo");
    const Fixture::RemoveTreeAtExit removeRaw(m_work->path() + "/Demo");
    QVERIFY(Fixture::writeRawName(m_project->getSourcePath(), "b\xff\xfe.lua", "x = 1"));
    QVERIFY(QDir().mkpath(m_project->getResPath() + "/pics"));
    QCOMPARE(::mkdir((QFile::encodeName(m_project->getResPath()) + "/pics/\xc3(").constData(), 0755), 0);
    QVERIFY(Fixture::writeRawName(m_project->getSourcePath(), ".\xff hidden", "x"));
    QStandardItemModel* tree = &m_tree;
    m_project->openMyProjectModel(tree);

    QStandardItem* src = childNamed(m_tree.item(0), "source files");
    QCOMPARE(rowTexts(src), (QStringList{"main.lua", "b\\xFF\\xFE.lua"}));
    QStandardItem* odd = src->child(1);
    QVERIFY(!odd->data(KindRole).isValid());
    QVERIFY(!odd->data(PathRole).isValid());
    QCOMPARE(odd->flags(), Qt::ItemIsEnabled);
    QCOMPARE(odd->toolTip(), unlistedNameText(m_project->getSourcePath() + "/b\\xFF\\xFE.lua"));
    QCOMPARE(QColor(odd->icon().pixmap(50, 50).toImage().pixel(25, 25)), QColor(Qt::red));
    QStandardItem* pics = childNamed(childNamed(m_tree.item(0), "res files"), "pics");
    QCOMPARE(rowTexts(pics), QStringList{"\\xC3("});
    // Nothing else takes them for files.
    QCOMPARE(m_project->getSrcFiles().getFiles(), QStringList{m_project->getSourcePath() + "/main.lua"});
    QCOMPARE(m_project->getSrcFiles().getUnlisted(), QStringList{m_project->getSourcePath() + "/b\\xFF\\xFE.lua"});
}

void tst_ProjectModel::addFiles()
{
    const QString file = makeProject("Demo");
    QStandardItemModel* tree = &m_tree;
    QStandardItem* top = m_project->openMyProjectModel(tree);
    QStandardItem* srcGroup = top->child(0);
    QStandardItem* uiGroup = top->child(1);
    const QString src = m_project->getSourcePath();
    const QString ui = m_project->getUiPath();

    QStandardItem* added = nullptr;
    QVERIFY(m_project->addSourceFiles(src + "/tool.lua", srcGroup, added, false).isEmpty());
    QVERIFY(added && QFileInfo(src + "/tool.lua").isFile());
    QCOMPARE(srcGroup->child(srcGroup->rowCount() - 1), added);
    // A second time: refused, nothing appended.
    QStandardItem* again = nullptr;
    const int rows = srcGroup->rowCount();
    QCOMPARE(m_project->addSourceFiles(src + "/tool.lua", srcGroup, again, false),
             QStringLiteral("[%1]is exist").arg(src + "/tool.lua"));
    QVERIFY(!again);
    QCOMPARE(srcGroup->rowCount(), rows);
    // Another case is another path.
    QVERIFY(m_project->addSourceFiles(src + "/TOOL.lua", srcGroup, again, false).isEmpty());

    // A layout file gets the template with the project's name, replacing an
    // unlisted file at that path.
    QVERIFY(Fixture::writeBytes(ui + "/page.json", "old"));
    QVERIFY(m_project->addUiFiles(ui + "/page.json", uiGroup, added, false).isEmpty());
    QFile templ(":/layout.json");
    QVERIFY(templ.open(QIODevice::ReadOnly));
    QCOMPARE(Fixture::readBytes(ui + "/page.json"), templ.readAll().replace("\r", "").replace("%s", "Demo"));

    // Files already on disk are recorded as they are; a listed one gets a
    // second row, not a second entry.
    QVERIFY(Fixture::writeBytes(src + "/copied.lua", "keep"));
    QVERIFY(m_project->addSourceFiles(src + "/copied.lua", srcGroup, added, true).isEmpty());
    QVERIFY(m_project->addSourceFiles(src + "/copied.lua", srcGroup, added, true).isEmpty());
    QCOMPARE(Fixture::readBytes(src + "/copied.lua"), QByteArray("keep"));
    QCOMPARE(m_project->getSrcFiles().getFiles().count(src + "/copied.lua"), 1);

    // The trees compare paths as the file system does: where it tells
    // letter case apart, TOOL.lua is a file with an entry of its own.
    QStringList expected = {src + "/main.lua", src + "/tool.lua", src + "/TOOL.lua", src + "/copied.lua",
                            ui + "/layout.json", ui + "/style.json", ui + "/page.json"};
    expected.sort();
    QCOMPARE(projectFileEntries(file), expected);

    // A null folder item records the file without an item.
    QStandardItem* untouched = reinterpret_cast<QStandardItem*>(0x1);
    QVERIFY(m_project->addResouceFiles(m_project->getResPath() + "/r.txt", nullptr, untouched, false).isEmpty());
    QCOMPARE(untouched, reinterpret_cast<QStandardItem*>(0x1));
    QVERIFY(QFileInfo(m_project->getResPath() + "/r.txt").isFile());
}

void tst_ProjectModel::newFileThroughNoLink_data()
{
    QTest::addColumn<QString>("name");  // the new file, in src or ui
    QTest::addColumn<QString>("there"); // what is at its name: a link to nowhere, to a file, a folder, a pipe
    QTest::newRow("script, link to nowhere") << "src/evil.lua" << "nowhere";
    QTest::newRow("layout, link to nowhere") << "ui/evil.json" << "nowhere";
    QTest::newRow("script, link to a file") << "src/evil.lua" << "file";
    QTest::newRow("layout, link to a file") << "ui/evil.json" << "file";
    QTest::newRow("script, a folder") << "src/clash.lua" << "folder";
    QTest::newRow("layout, a folder") << "ui/clash.json" << "folder";
    QTest::newRow("script, a pipe") << "src/pipe.lua" << "pipe";
}

// A new file is never made through a link at its place: the link's target
// outside the project is neither made nor changed.  Nor is a file listed
// where a folder or anything else that is no file has its name: the user
// is told why, and neither the tree nor the project file lists it.
void tst_ProjectModel::newFileThroughNoLink()
{
    QFETCH(QString, name);
    QFETCH(QString, there);
    makeProject("Demo");
    QStandardItemModel* tree = &m_tree;
    QStandardItem* top = m_project->openMyProjectModel(tree);
    QTemporaryDir outside;
    const QString target = outside.path() + "/victim";
    if (there == "file")
        QVERIFY(Fixture::writeBytes(target, "keep"));
    const QString path = m_project->getProjectPath() + "/qmr/" + name;
    if (there == "folder")
        QVERIFY(QDir().mkpath(path + "/inner"));
    else if (there == "pipe")
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    else
        QVERIFY(QFile::link(target, path));
    const int type = name.startsWith("ui") ? ManageProject::UiType : ManageProject::SrcType;
    QStandardItem* group = top->child(type == ManageProject::UiType ? 1 : 0);
    const int rows = group->rowCount();
    const QStringList entries = projectFileEntries(m_project->getProjectFileName());
    QStandardItem* added = nullptr;
    QCOMPARE(m_project->addNewFile(path, type, group, added),
             QStringLiteral("[%1]is exist\na folder or something else that is no file has that name").arg(path));
    QVERIFY(!added);
    QCOMPARE(group->rowCount(), rows);
    QCOMPARE(projectFileEntries(m_project->getProjectFileName()), entries);
    if (there == "file")
        QCOMPARE(Fixture::readBytes(target), QByteArray("keep"));
    else
        QVERIFY(!QFileInfo::exists(target));
    if (there == "folder")
        QVERIFY(QFileInfo(path + "/inner").isDir());
    if (there != "nowhere")
        return;

    // Nor is a missing project file made through a link at its place.
    const QString projectFile = m_project->getProjectPath() + "/Demo.qmrproj";
    QVERIFY(QFile::remove(projectFile));
    QVERIFY(QFile::link(outside.path() + "/project", projectFile));
    ManageProject::isProject(m_project->getProjectPath());
    QVERIFY(!QFileInfo::exists(outside.path() + "/project"));
}

void tst_ProjectModel::newFileThatCannotBeMade_data()
{
    QTest::addColumn<QString>("name");    // the new file, below qmr
    QTest::addColumn<QString>("reason");  // what the user is told why
    const QString gone = "the file or its folder does not exist";
    QTest::newRow("script, its folder gone") << "src/gone/a.lua" << gone;
    QTest::newRow("layout, its folder gone") << "ui/gone/a.json" << gone;
    // In the program's own words, not the system's.
    QTest::newRow("script, a name of 256 bytes") << "src/" + QString(252, 'a') + ".lua" << "the name is too long";
    QTest::newRow("layout, a name of 256 bytes") << "ui/" + QString(251, 'a') + ".json" << "the name is too long";
}

// A new file that could not be written says so and is not listed: neither
// a row of the tree nor an entry of the project file stands for nothing.
void tst_ProjectModel::newFileThatCannotBeMade()
{
    QFETCH(QString, name);
    QFETCH(QString, reason);
    makeProject("Demo");
    QStandardItemModel* tree = &m_tree;
    QStandardItem* top = m_project->openMyProjectModel(tree);
    const QString path = m_project->getProjectPath() + "/qmr/" + name;
    const int type = name.startsWith("ui") ? ManageProject::UiType : ManageProject::SrcType;
    QStandardItem* group = top->child(type == ManageProject::UiType ? 1 : 0);
    const int rows = group->rowCount();
    const QString file = m_project->getProjectFileName();
    const QStringList entries = projectFileEntries(file);
    QStandardItem* added = nullptr;
    const QString error = m_project->addNewFile(path, type, group, added);
    QCOMPARE(error, "save file(" + path + ") failed\n" + reason);
    QVERIFY(!added);
    QCOMPARE(group->rowCount(), rows);
    QCOMPARE(projectFileEntries(file), entries);
    QVERIFY(!QFileInfo::exists(path));
}

void tst_ProjectModel::removeItems_data()
{
    QTest::addColumn<QString>("path");     // below the project folder
    QTest::addColumn<int>("folderType");   // the folder item's DirType
    QTest::addColumn<bool>("removed");
    QTest::addColumn<QString>("error");    // start of the error text
    QTest::newRow("a file") << "qmr/src/main.lua" << 1 << true << "";
    QTest::newRow("a folder with its files") << "qmr/src/util" << 1 << true << "";
    QTest::newRow("a folder made after the scan") << "qmr/ui/fresh" << 2 << true << "";
    QTest::newRow("unknown type works on res") << "qmr/res/pic.png" << 7 << true << "";
    QTest::newRow("the group folder itself stays") << "qmr/src" << 1 << false << "delete dir[";
    QTest::newRow("outside the group stays") << "qmr/ui/layout.json" << 1 << false << "delete file[";
}

void tst_ProjectModel::removeItems()
{
    QFETCH(QString, path);
    QFETCH(int, folderType);
    QFETCH(bool, removed);
    QFETCH(QString, error);
    const QString file = makeProject("Demo");
    const QString root = m_project->getProjectPath();
    QVERIFY(Fixture::writeBytes(root + "/qmr/src/util/u.lua", "u"));
    QVERIFY(Fixture::writeBytes(root + "/qmr/res/pic.png", "p"));
    QStandardItemModel* tree = &m_tree;
    m_project->openMyProjectModel(tree);
    QVERIFY(QDir().mkpath(root + "/qmr/ui/fresh"));

    const QString target = root + "/" + path;
    auto* folderItem = new QStandardItem;
    folderItem->setData(folderType, OwnerRole);
    // The row of another file whose path differs only in letter case comes
    // first; where the file system tells them apart, it stays.
    auto* other = new QStandardItem("other");
    other->setData(target.toUpper(), PathRole);
    folderItem->appendRow(other);
    auto* row = new QStandardItem("row");
    row->setData(target, PathRole);
    folderItem->appendRow(row);
    const QString result = m_project->removeItem(target, true, folderItem);
    QCOMPARE(result.isEmpty(), removed);
    QVERIFY2(error.isEmpty() ? result.isEmpty() : result.startsWith(error), qPrintable(result));
    QCOMPARE(QFileInfo::exists(target), !removed);
    // The row goes with its entry (one that stays keeps its row), and the
    // project file is written.
    QCOMPARE(folderItem->rowCount(), removed ? 1 : 2);
    QCOMPARE(folderItem->child(0), other);
    QVERIFY(!projectFileEntries(file).contains(root + "/qmr/src/util/u.lua") || path != "qmr/src/util");
    QVERIFY(QFileInfo(m_project->getSourcePath()).isDir());
    delete folderItem;
}

void tst_ProjectModel::removeFailureReadsWhole_data()
{
    QTest::addColumn<QString>("translation");
    QTest::addColumn<QString>("target");  // below the project folder
    QTest::addColumn<QString>("lead");
    QTest::addColumn<QString>("tail");
    QTest::addColumn<QString>("reason");  // the line after, in the row's language; empty: none
    QTest::newRow("source texts") << QString() << "qmr/src" << "delete dir[" << "] failed" << "";
    QTest::newRow("Chinese") << "tavrin_cn.qm" << "qmr/src" << "删除目录[" << "]失败" << "";
    QTest::newRow("English") << "tavrin_en.qm" << "qmr/src" << "Could not delete the folder [" << "]." << "";
    // What the system said keeps the folder or file is said after it.
    // Hidden entries are never deleted: their folder stays with them.
    QTest::newRow("a folder keeping a hidden file, source texts")
        << QString() << "qmr/src/kept" << "delete dir[" << "] failed" << "the folder is not empty";
    QTest::newRow("a folder keeping a hidden file, Chinese")
        << "tavrin_cn.qm" << "qmr/src/kept" << "删除目录[" << "]失败" << "文件夹不是空的";
    QTest::newRow("a folder keeping a hidden file, English")
        << "tavrin_en.qm" << "qmr/src/kept" << "Could not delete the folder [" << "]." << "the folder is not empty";
    QTest::newRow("a file in a read-only folder, Chinese")
        << "tavrin_cn.qm" << "qmr/src/ro/a.lua" << "删除文件[" << "]失败" << "没有权限";
    QTest::newRow("a file in a read-only folder, English")
        << "tavrin_en.qm" << "qmr/src/ro/a.lua" << "Could not delete the file [" << "]." << "permission denied";
}

// The failure is told in one language: the part after the path is
// translated along with the part before it, and so is the reason.
void tst_ProjectModel::removeFailureReadsWhole()
{
    QFETCH(QString, translation);
    QFETCH(QString, target);
    QFETCH(QString, lead);
    QFETCH(QString, tail);
    QFETCH(QString, reason);
    const bool readOnly = target.contains("/ro/");
    if (readOnly)
        UNPRIVILEGED_ROW();
    makeProject("Demo");
    const QString path = m_project->getProjectPath() + "/" + target;
    QVERIFY(Fixture::writeBytes(m_project->getSourcePath() + "/kept/.hidden", "h"));
    QVERIFY(Fixture::writeBytes(m_project->getSourcePath() + "/kept/a.lua", "a"));
    QVERIFY(Fixture::writeBytes(m_project->getSourcePath() + "/ro/a.lua", "a"));
    QStandardItemModel* tree = &m_tree;
    QStandardItem* top = m_project->openMyProjectModel(tree);
    const QByteArray ro = QFile::encodeName(m_project->getSourcePath() + "/ro");
    QCOMPARE(::chmod(ro.constData(), 0555), 0);
    const auto writable = qScopeGuard([&ro] { ::chmod(ro.constData(), 0755); });
    RowLanguage language(translation);
    QVERIFY(language.loaded());
    const QString result = m_project->removeItem(path, true, top->child(0));
    language.release();
    QCOMPARE(result, lead + path + tail + (reason.isEmpty() ? QString() : "\n" + reason));
    QVERIFY(QFileInfo::exists(path));
    // What is still there keeps its row; a folder's shows what is left in
    // it, and the project lists what is there.
    const auto rowOf = [](QStandardItem* item, const QString& path, const auto& self) -> QStandardItem* {
        if (item->data(PathRole).toString() == path)
            return item;
        for (int row = 0; row < item->rowCount(); ++row) {
            if (QStandardItem* found = self(item->child(row), path, self))
                return found;
        }
        return nullptr;
    };
    QStandardItem* kept = rowOf(top, path, rowOf);
    QVERIFY(kept);
    const QString keptFile = m_project->getSourcePath() + "/kept/a.lua";
    const bool keptGone = !QFileInfo::exists(keptFile);
    QCOMPARE(keptGone, target == "qmr/src/kept");
    QCOMPARE(m_project->getSrcFiles().getFiles().contains(keptFile), !keptGone);
    QCOMPARE(rowOf(top, keptFile, rowOf) != nullptr, !keptGone);
    QVERIFY(rowOf(top, m_project->getSourcePath() + "/ro/a.lua", rowOf));
}

void tst_ProjectModel::removeDoesNotFollowLinks()
{
    makeProject("Demo");
    QTemporaryDir outside;
    QVERIFY(Fixture::writeBytes(outside.path() + "/precious.txt", "keep"));
    const QString folder = m_project->getResPath() + "/linked";
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(QFile::link(outside.path(), folder + "/out"));
    QVERIFY(QFile::link(outside.path() + "/precious.txt", folder + "/file-link"));
    QStandardItemModel* tree = &m_tree;
    QStandardItem* top = m_project->openMyProjectModel(tree);
    QVERIFY(m_project->removeItem(folder, true, top->child(2)).isEmpty());
    QVERIFY(!QFileInfo::exists(folder));
    QCOMPARE(Fixture::readBytes(outside.path() + "/precious.txt"), QByteArray("keep"));

    // A tree made while a folder was real still names files below it after
    // the folder became a link out of the project: they are not reached.
    const QString inner = m_project->getSourcePath() + "/inner";
    QVERIFY(Fixture::writeBytes(inner + "/precious.txt", "mine"));
    top = m_project->openMyProjectModel(tree);
    QVERIFY(QDir(inner).removeRecursively());
    QVERIFY(QFile::link(outside.path(), inner));
    QVERIFY(!m_project->removeItem(inner + "/precious.txt", true, top->child(0)->child(0)).isEmpty());
    QVERIFY(!m_project->renameItem(inner + "/precious.txt", inner + "/moved.txt", ManageProject::SrcType, true));
    QCOMPARE(Fixture::readBytes(outside.path() + "/precious.txt"), QByteArray("keep"));
}

void tst_ProjectModel::linksOutOfTheProjectAreNotListed()
{
    const QString file = makeProject("Demo");
    const QString src = m_project->getSourcePath();
    const QString res = m_project->getResPath();
    QTemporaryDir outside;
    QVERIFY(Fixture::writeBytes(outside.path() + "/secret.lua", "secret = 1"));
    QVERIFY(Fixture::writeBytes(outside.path() + "/deep/d.lua", "d = 1"));
    QVERIFY(Fixture::writeBytes(res + "/pics/a.lua", "a = 1"));
    // Out of the project: a folder, a file, a link that leads nowhere, and
    // the lib group folder itself.
    QVERIFY(QFile::link(outside.path(), src + "/ext"));
    QVERIFY(QFile::link(outside.path() + "/secret.lua", src + "/leak.lua"));
    QVERIFY(QFile::link(outside.path() + "/none.lua", src + "/dangling.lua"));
    QVERIFY(QDir(m_work->path() + "/Demo/qmr/lib").removeRecursively());
    QVERIFY(QFile::link(outside.path(), m_work->path() + "/Demo/qmr/lib"));
    // Inside the project: followed.
    QVERIFY(QFile::link("../res/pics", src + "/shared"));
    QVERIFY(QFile::link("../res/pics/a.lua", src + "/alias.lua"));

    const QStringList expectedSrc = {src + "/alias.lua", src + "/main.lua", src + "/shared/a.lua"};
    QStandardItemModel* tree = &m_tree;
    QStandardItem* top = m_project->openMyProjectModel(tree);
    QVERIFY(top);
    QCOMPARE(rowTexts(top->child(0)), (QStringList{"shared", "alias.lua", "main.lua"}));
    QCOMPARE(top->child(3)->rowCount(), 0);
    QCOMPARE(m_project->getSrcFiles().getFiles(), expectedSrc);
    m_project->refreshProject(tree);
    QCOMPARE(rowTexts(m_tree.item(0)->child(0)), (QStringList{"shared", "alias.lua", "main.lua"}));
    for (const QString& listed : projectFileEntries(file))
        QVERIFY2(!listed.contains("ext") && !listed.contains("leak") && !listed.contains("/lib/"), qPrintable(listed));

    // A project opened from its file, and the file rewritten from the disk.
    ManageProject reopened;
    QVERIFY(reopened.openMyProject(file).isEmpty());
    QCOMPARE(reopened.getSrcFiles().getFiles(), expectedSrc);
    QVERIFY(reopened.getLibFiels().getFiles().isEmpty());
    ManageProject::updateProjectFile(file);
    QVERIFY(!projectFileEntries(file).contains(src + "/leak.lua"));
    QVERIFY(projectFileEntries(file).contains(src + "/alias.lua"));
}

void tst_ProjectModel::renameItems_data()
{
    QTest::addColumn<QString>("from");  // below the project folder
    QTest::addColumn<QString>("to");
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("isFile");
    QTest::addColumn<bool>("renamed");
    QTest::addColumn<int>("error");  // the system's reason given, 0: none
    QTest::newRow("a file") << "qmr/src/main.lua" << "qmr/src/start.lua" << 1 << true << true << 0;
    QTest::newRow("a folder moves what is below it") << "qmr/src/util" << "qmr/src/tools" << 1 << false << true << 0;
    QTest::newRow("onto an existing file") << "qmr/src/main.lua" << "qmr/src/util/u.lua" << 1 << true << false
                                           << int(EEXIST);
    QTest::newRow("the group folder keeps its name") << "qmr/src" << "qmr/code" << 1 << false << false << 0;
    QTest::newRow("out of its group") << "qmr/src/main.lua" << "qmr/ui/main.lua" << 1 << true << false << 0;
    QTest::newRow("no such group") << "qmr/src/main.lua" << "qmr/src/x.lua" << 9 << true << false << 0;
    // A name of fewer characters than the dialogs allow can be too long in
    // bytes for the file system.
    const QString tooLong = QString(90, QChar(0x4e2d));
    QTest::newRow("a file name too long for the file system")
        << "qmr/src/main.lua" << "qmr/src/" + tooLong + ".lua" << 1 << true << false << int(ENAMETOOLONG);
    QTest::newRow("a folder name too long for the file system")
        << "qmr/src/util" << "qmr/src/" + tooLong << 1 << false << false << int(ENAMETOOLONG);
}

void tst_ProjectModel::renameItems()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(int, type);
    QFETCH(bool, isFile);
    QFETCH(bool, renamed);
    QFETCH(int, error);
    const QString file = makeProject("Demo");
    const QString root = m_project->getProjectPath();
    QVERIFY(Fixture::writeBytes(root + "/qmr/src/util/u.lua", "u"));
    QStandardItemModel* tree = &m_tree;
    m_project->openMyProjectModel(tree);

    QString why;
    QCOMPARE(m_project->renameItem(root + "/" + from, root + "/" + to, type, isFile, &why), renamed);
    QCOMPARE(why, error ? systemErrorText(error) : QString());
    QCOMPARE(QFileInfo::exists(root + "/" + from), !renamed);
    // The project file lists exactly what is on disk.
    QStringList onDisk = m_project->getSrcFiles().getFiles() + m_project->getUiFiles().getFiles();
    onDisk.sort();
    QCOMPARE(projectFileEntries(file), onDisk);
    for (const QString& listed : onDisk)
        QVERIFY2(QFileInfo(listed).isFile(), qPrintable(listed));
    if (!renamed)
        QVERIFY(QFileInfo(root + "/qmr/src/main.lua").isFile());
}

void tst_ProjectModel::setProjectName()
{
    const QString oldFile = makeProject("Demo");
    QStandardItemModel* tree = &m_tree;
    QStandardItemModel* list = &m_list;
    m_project->openMyProjectListModel(list);
    m_project->openMyProjectModel(tree);

    QVERIFY(m_project->setProjectName("Game", list, tree));
    const QString newFile = m_work->path() + "/Game/Game.qmrproj";
    QVERIFY(!QFileInfo::exists(m_work->path() + "/Demo"));
    QVERIFY(QFileInfo(newFile).isFile());
    QCOMPARE(m_project->getProjectFileName(), newFile);
    QCOMPARE(m_project->getProjectPath(), m_work->path() + "/Game");
    QCOMPARE(m_list.item(0)->text(), QStringLiteral("Game"));
    QCOMPARE(m_list.item(0)->data(OwnerRole).toString(), newFile);
    QCOMPARE(m_list.item(0)->data(PathRole).toString(), m_work->path() + "/Game/qmr/manifest.json");
    QCOMPARE(m_tree.item(0)->text(), QStringLiteral("Game"));
    QCOMPARE(m_tree.item(0)->child(0)->child(0)->data(PathRole).toString(), m_work->path() + "/Game/qmr/src/main.lua");
    QVERIFY(projectFileEntries(newFile).contains(m_work->path() + "/Game/qmr/src/main.lua"));
    Q_UNUSED(oldFile);
}

void tst_ProjectModel::setProjectNameFailures_data()
{
    QTest::addColumn<QString>("obstacle");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("error");  // the system's reason given, 0: none
    QTest::newRow("the new folder exists") << "folder" << "Game" << int(EEXIST);
    QTest::newRow("the project file is gone") << "file" << "Game" << int(ENOENT);
    QTest::newRow("a name too long for the file system") << "" << QString(90, QChar(0x4e2d)) << int(ENAMETOOLONG);
}

void tst_ProjectModel::setProjectNameFailures()
{
    QFETCH(QString, obstacle);
    QFETCH(QString, name);
    QFETCH(int, error);
    const QString file = makeProject("Demo");
    QStandardItemModel* tree = &m_tree;
    QStandardItemModel* list = &m_list;
    m_project->openMyProjectListModel(list);
    m_project->openMyProjectModel(tree);
    if (obstacle == "folder")
        QVERIFY(QDir(m_work->path()).mkdir("Game"));
    else if (obstacle == "file")
        QVERIFY(QFile::remove(file));

    QString why;
    QVERIFY(!m_project->setProjectName(name, list, tree, &why));
    QCOMPARE(why, error ? systemErrorText(error) : QString());
    // Nothing moved: the folder keeps its old name, and so do the project,
    // the row and the tree.
    QVERIFY(QFileInfo(m_work->path() + "/Demo/qmr/src/main.lua").isFile());
    QCOMPARE(m_project->getProjectFileName(), file);
    QCOMPARE(m_list.item(0)->text(), QStringLiteral("Demo"));
    QCOMPARE(m_tree.item(0)->text(), QStringLiteral("Demo"));
}

void tst_ProjectModel::refreshFindsNewFiles()
{
    const QString file = makeProject("Demo");
    QStandardItemModel* tree = &m_tree;
    m_project->openMyProjectModel(tree);
    QVERIFY(Fixture::writeBytes(m_project->getResPath() + "/late.txt", "x"));
    QVERIFY(QDir(m_work->path() + "/Demo/qmr/lib").removeRecursively());
    m_project->refreshProject(tree);
    QCOMPARE(m_tree.rowCount(), 1);
    QCOMPARE(rowTexts(m_tree.item(0)->child(2)), QStringList{"late.txt"});
    QVERIFY(projectFileEntries(file).contains(m_project->getResPath() + "/late.txt"));
    // Refreshing never makes the lib folder.
    QVERIFY(!QFileInfo::exists(m_work->path() + "/Demo/qmr/lib"));
}

void tst_ProjectModel::snapshotOutlivesProject()
{
    makeProject("Demo");
    std::shared_ptr<ManageProject> copy = m_project->snapshot();
    const QString path = m_project->getProjectPath();
    delete m_project;
    m_project = nullptr;
    QCOMPARE(copy->getProjectPath(), path);
    QCOMPARE(copy->getJsonFile(QString()).value("main").toString(), QStringLiteral("main.lua"));
}

TAVRIN_TEST_MAIN(tst_ProjectModel)
#include "tst_projectmodel.moc"
