/*
 * Tests the handling of the project work folder: scanning it into a model, creating and opening
 * projects, writing the project file's lists, importing folders, walking directories, editing a
 * DirUnit tree and choosing a local IP. Each test builds a scratch tree in a QTemporaryDir with
 * the Fixture helpers, calls ManageProject, and then checks both the returned error text and what
 * is on disk. Scans put the ManageProject objects they make into m_projects, keyed by project file
 * path. cleanup deletes those objects after every row and restores the network-interface seam that
 * localIp replaces.
 */
#include <QSettings>
#include <QStandardItemModel>
#include <QTemporaryDir>

#include "projects/dirunit.h"
#include "projects/localinterfaces.h"
#include "projects/manageproject.h"
#include "tests/common/pipewatch.h"
#include "tests/common/testmain.h"
#include "tests/projects/projectfixture.h"

// Registering LocalInterface as a metatype lets a QList of it be a QTest data column in
// localIp_data and be read back with QFETCH.
Q_DECLARE_METATYPE(LocalInterface)

using Fixture::makeDirs;
using Fixture::readBytes;
using Fixture::writeBytes;

// The Qt Test runner calls each private slot as a test; a slot ending in _data fills the rows that
// the slot of the same name reads with QFETCH.
class tst_ProjectFolder : public QObject
{
    Q_OBJECT

private slots:
    // Runs after every test function and after every data row, so no row sees projects or fake
    // interfaces left by the one before.
    void cleanup();
    void scan_data();
    void scan();
    void scanAfterRemoval();
    void createProject_data();
    void createProject();
    void projectFileArrays();
    void openMissingProject();
    void import_data();
    void import();
    void importLinks_data();
    void importLinks();
    void searchDir();
    void treeGetters();
    void dirUnitEdits();
    void localIp_data();
    void localIp();

private:
    // Maps each project file path to the ManageProject that refreshWorkPath made for it; this
    // object owns them and frees them in cleanup.
    QMap<QString, ManageProject*> m_projects;
};

void tst_ProjectFolder::cleanup()
{
    // qDeleteAll frees the objects but leaves their pointers in the map, so the clear that follows
    // is needed before the next scan fills it again.
    qDeleteAll(m_projects);
    m_projects.clear();
    // localIp points ProjectSeams::networkInterfaces at a lambda over fake interfaces; resetting
    // it stops later tests from seeing them.
    ProjectSeams::resetNetworkInterfaces();
}

// The four subfolders of a full project; the scan rows show that src, ui and res are required and
// lib is not.
static const QStringList kFull = {"qmr/src", "qmr/ui", "qmr/res", "qmr/lib"};

// Prefixes each relative folder with name: under("A", {"qmr/src"}) gives {"A/qmr/src"}.
static QStringList under(const QString& name, const QStringList& dirs)
{
    QStringList out;
    for (const QString& d : dirs)
        out << name + "/" + d;
    return out;
}

// Each row gives the folders and empty files to make, and the row texts the model must hold
// afterwards, in order.
void tst_ProjectFolder::scan_data()
{
    QTest::addColumn<QStringList>("dirs");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("complete project") << under("A", kFull) << QStringList() << QStringList{"A"};
    QTest::newRow("lib and manifest optional")
        << under("B", {"qmr/src", "qmr/ui", "qmr/res"}) << QStringList() << QStringList{"B"};
    // Without qmr/res the folder is not a project, even though lib is there.
    QTest::newRow("missing res") << under("C", {"qmr/src", "qmr/ui", "qmr/lib"}) << QStringList() << QStringList();
    // A DM entry in the project folder keeps it out of the list, whether it is a file (this row)
    // or a folder (the next row).
    QTest::newRow("DM file") << under("D", kFull) << QStringList{"D/DM"} << QStringList();
    QTest::newRow("DM folder") << under("E", kFull) + QStringList{"E/DM"} << QStringList() << QStringList();
    // A folder whose name starts with a dot is skipped even when its layout is complete.
    QTest::newRow("hidden folder") << under(".H", kFull) << QStringList() << QStringList();
    // A sorts before b because the order ignores case; c has only qmr/src, plain has no qmr, and
    // loose.txt is a file, so none of these three is listed.
    QTest::newRow("order ignores case, plain folders skipped")
        << under("b", kFull) + under("A", kFull) + QStringList{"c/qmr/src", "plain"} << QStringList{"loose.txt"}
        << QStringList{"A", "b"};
    // Both folders are listed as separate rows, Demo before demo.
    QTest::newRow("names that differ only in case are two projects")
        << under("Demo", kFull) + under("demo", kFull) << QStringList() << QStringList{"Demo", "demo"};
}

void tst_ProjectFolder::scan()
{
    QFETCH(QStringList, dirs);
    QFETCH(QStringList, files);
    QFETCH(QStringList, expected);

    QTemporaryDir work;
    makeDirs(work.path(), dirs);
    for (const QString& f : files)
        QVERIFY(writeBytes(work.path() + "/" + f, QByteArray()));

    // refreshWorkPath puts one top-level row into this model for each project it finds.
    QStandardItemModel model;
    ManageProject::refreshWorkPath(work.path(), &model, m_projects);

    QStringList names;
    QList<QStandardItem*> items;
    for (int row = 0; row < model.rowCount(); ++row) {
        QStandardItem* item = model.item(row);
        items << item;
        names << item->text();
        // Each row stores three paths and a flag. For project A in a work folder /w, UserRole+3
        // holds /w/A/A.qmrproj, UserRole+1 holds /w/A/qmr/manifest.json and UserRole+2 holds 1.
        const QString name = item->text();
        const QString projectFile = work.path() + "/" + name + "/" + name + ".qmrproj";
        QCOMPARE(item->data(Qt::UserRole + 3).toString(), projectFile);
        QCOMPARE(item->data(Qt::UserRole + 2).toInt(), 1);
        QCOMPARE(item->data(Qt::UserRole + 1).toString(), work.path() + "/" + name + "/qmr/manifest.json");
        // makeDirs made only folders, so the project file found here was written by the scan
        // itself.
        QVERIFY(QFileInfo(projectFile).isFile());
        QVERIFY(m_projects.contains(projectFile));
        QCOMPARE(m_projects.value(projectFile)->getProjectFileName(), projectFile);
    }
    QCOMPARE(names, expected);
    QCOMPARE(m_projects.size(), expected.size());

    // Folders that are no projects get no project file.
    for (const QString& name : QDir(work.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
        if (!expected.contains(name))
            QVERIFY(!QFileInfo::exists(work.path() + "/" + name + "/" + name + ".qmrproj"));
    }

    // A second scan changes nothing: same rows, same objects.
    const QMap<QString, ManageProject*> before = m_projects;
    ManageProject::refreshWorkPath(work.path(), &model, m_projects);
    // The row items are compared as pointers: the rescan keeps the existing QStandardItems rather
    // than rebuilding the model.
    QCOMPARE(model.rowCount(), items.size());
    for (int row = 0; row < model.rowCount(); ++row)
        QCOMPARE(model.item(row), items.at(row));
    QCOMPARE(m_projects, before);
}

// Removing a project folder from disk must drop both its row and its map entry on the next scan.
void tst_ProjectFolder::scanAfterRemoval()
{
    QTemporaryDir work;
    makeDirs(work.path(), under("A", kFull) + under("B", kFull));
    QStandardItemModel model;
    ManageProject::refreshWorkPath(work.path(), &model, m_projects);
    QCOMPARE(model.rowCount(), 2);

    QVERIFY(QDir(work.path() + "/A").removeRecursively());
    ManageProject::refreshWorkPath(work.path(), &model, m_projects);
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(model.item(0)->text(), QString("B"));
    // Only B's project file path remains as a key, so A's entry went with its folder.
    QCOMPARE(m_projects.keys(), QStringList{work.path() + "/B/B.qmrproj"});

    // A scan with no model still walks the map; B is still on disk, so the count stays at 1.
    ManageProject::refreshWorkPath(work.path(), nullptr, m_projects);
    QCOMPARE(m_projects.size(), 1);
}

// inTheWay is a path below the project folder where a file holding "mine" is written first. error
// is the expected return text, where %folder stands for the project folder and an empty string
// means success.
void tst_ProjectFolder::createProject_data()
{
    QTest::addColumn<bool>("withTemplates");
    QTest::addColumn<QString>("inTheWay");  // a file below the project folder first
    QTest::addColumn<QString>("error");     // %folder: the project folder
    QTest::newRow("with templates") << true << "" << "";
    QTest::newRow("folders only") << false << "" << "";
    // A folder that cannot be made is named, with the reason.
    QTest::newRow("a file where the qmr folder goes")
        << true << "qmr" << "create dir failed (%folder/qmr)\nsomething of that name is already there";
    QTest::newRow("a file where the lib folder goes")
        << false << "qmr/lib" << "create dir failed (%folder/qmr/lib)\nsomething of that name is already there";
}

void tst_ProjectFolder::createProject()
{
    QFETCH(bool, withTemplates);
    QFETCH(QString, inTheWay);
    QFETCH(QString, error);
    QTemporaryDir work;
    const QString folder = work.path() + "/Game";
    QVERIFY(QDir().mkpath(folder));
    if (!inTheWay.isEmpty())
        QVERIFY(writeBytes(folder + "/" + inTheWay, "mine"));
    ManageProject project;
    // replace edits error in place, so the later isEmpty check and the comparison both see the
    // real folder path.
    QCOMPARE(project.createMyProject(folder + "/Game.qmrproj", withTemplates), error.replace("%folder", folder));
    if (!error.isEmpty()) {
        // A failed creation leaves the blocking file and its content untouched.
        QCOMPARE(readBytes(folder + "/" + inTheWay), QByteArray("mine"));
        return;
    }

    for (const QString& d : kFull)
        QVERIFY2(QFileInfo(folder + "/" + d).isDir(), qPrintable(d));
    // The manifest is written in compact JSON in both modes, because this check runs before the
    // two modes part.
    QCOMPARE(readBytes(folder + "/qmr/manifest.json"),
             QByteArray(R"({"bin_sha1":"","main":"main.lua","tengine":100,"version":"1.0.0"})"));
    // The project file lists the new project's files from the start: it
    // is written, and the creation fails when it cannot be.
    QVERIFY(QFileInfo(folder + "/Game.qmrproj").isFile());
    const QByteArray listed = readBytes(folder + "/Game.qmrproj");
    // Both sections are there even when no templates are made, because the project file is written
    // in both cases.
    QVERIFY2(listed.contains("[SOURCE]") && listed.contains("[UI]"), listed.constData());
    // The template files are listed only when they were made: true for the row with templates,
    // false otherwise.
    QCOMPARE(listed.contains(QFile::encodeName(folder + "/qmr/src/main.lua")), withTemplates);
    QCOMPARE(listed.contains(QFile::encodeName(folder + "/qmr/ui/style.json")), withTemplates);
    QCOMPARE(project.getProjectPath(), folder);

    if (!withTemplates) {
        QVERIFY(!QFileInfo::exists(folder + "/qmr/src/main.lua"));
        QCOMPARE(QDir(folder + "/qmr/ui").entryList(QDir::Files), QStringList());
        return;
    }
    QVERIFY(QFileInfo(folder + "/qmr/src/main.lua").isFile());
    // The main.lua template is an empty file.
    QCOMPARE(QFileInfo(folder + "/qmr/src/main.lua").size(), 0);
    QCOMPARE(readBytes(folder + "/qmr/ui/layout.json"),
             QByteArray("{\n    \"view\" : \"scroller\",\n    \"style\" : {\n\n    },\n    \"subviews\" : [\n\n    ]\n}"));
    QCOMPARE(readBytes(folder + "/qmr/ui/style.json"), QByteArray("{\n\n}"));
    // The source tree holds only main.lua, and the UI tree holds layout.json before style.json.
    QCOMPARE(project.getSrcFiles().getFiles(), QStringList{folder + "/qmr/src/main.lua"});
    QCOMPARE(project.getUiFiles().getFiles(),
             (QStringList{folder + "/qmr/ui/layout.json", folder + "/qmr/ui/style.json"}));
}

// Reads the file lists that saveProjectFiles writes into the project file back through QSettings
// arrays, and checks which files each list takes.
void tst_ProjectFolder::projectFileArrays()
{
    QTemporaryDir work;
    const QString folder = work.path() + "/P";
    QDir().mkpath(folder);
    ManageProject project;
    project.createMyProject(folder + "/P.qmrproj", true);
    QVERIFY(writeBytes(folder + "/qmr/src/a/b.lua", "x"));
    QVERIFY(writeBytes(folder + "/qmr/res/r.png", "x"));
    QVERIFY(writeBytes(folder + "/qmr/lib/l.so", "x"));
    // This lib file sits one folder deep; it must not show up in the LIB list below.
    QVERIFY(writeBytes(folder + "/qmr/lib/deep/no.so", "x"));
    // Opening the project again makes it see the files that were written after it was created.
    QCOMPARE(project.openMyProject(folder + "/P.qmrproj"), QString());
    QCOMPARE(project.saveProjectFiles(), QString());

    const QString text = QString::fromUtf8(readBytes(folder + "/P.qmrproj"));

    QSettings ini(folder + "/P.qmrproj", QSettings::IniFormat);
    // beginReadArray returns the array's size; each index is selected and its key read, so the
    // list comes out in index order.
    auto array = [&ini](const QString& group, const QString& key) {
        QStringList out;
        const int n = ini.beginReadArray(group);
        for (int i = 0; i < n; ++i) {
            ini.setArrayIndex(i);
            out << ini.value(key).toString();
        }
        ini.endArray();
        return out;
    };
    // The SOURCE list goes into subfolders (a/b.lua is listed) and puts main.lua first.
    QCOMPARE(array("SOURCE", "SOURCEFILE"), (QStringList{folder + "/qmr/src/main.lua", folder + "/qmr/src/a/b.lua"}));
    // The UI list holds the two templates, layout.json and style.json.
    QCOMPARE(array("UI", "UIFILE").size(), 2);
    QCOMPARE(array("RES", "RESFILE"), QStringList{folder + "/qmr/res/r.png"});
    // Only the top-level lib file is listed; lib/deep/no.so is left out.
    QCOMPARE(array("LIB", "LIBFILE"), QStringList{folder + "/qmr/lib/l.so"});
    // QSettings writes array entries 1-based, so the first source file is stored in the raw text
    // as 1\SOURCEFILE.
    QVERIFY(text.contains("1\\SOURCEFILE="));

    // A rewrite with fewer files leaves no stale entries.
    QVERIFY(QFile::remove(folder + "/qmr/src/a/b.lua"));
    // updateProjectFile rebuilds the lists from disk given only the project file path.
    ManageProject::updateProjectFile(folder + "/P.qmrproj");
    QSettings again(folder + "/P.qmrproj", QSettings::IniFormat);
    // The size drops to 1 and the second entry is gone, so the rewrite replaces the old array
    // instead of writing over part of it.
    QCOMPARE(again.value("SOURCE/size").toInt(), 1);
    QVERIFY(!again.contains("SOURCE/2/SOURCEFILE"));

    // A pipe in the project file's place is neither read (a settings object
    // reads its file before it writes it, and would wait there for good)
    // nor replaced; the refusal names it.
    QVERIFY(QFile::remove(folder + "/P.qmrproj"));
    // makePipe puts a named pipe where the project file was.
    QVERIFY(makePipe(folder + "/P.qmrproj"));
    {
        // finish must return true; its failure message is that the project file was waited on. The
        // error must still name the path.
        PipeWatch watch(folder + "/P.qmrproj");
        const QString error = project.saveProjectFiles();
        QVERIFY2(watch.finish(), "the project file was waited on");
        QVERIFY2(error.contains(folder + "/P.qmrproj"), qPrintable(error));
    }
    // Afterwards no regular file has taken the pipe's place.
    QVERIFY(!QFileInfo(folder + "/P.qmrproj").isFile());
}

// Opening a project file that does not exist fails with a message and leaves the project empty.
void tst_ProjectFolder::openMissingProject()
{
    ManageProject project;
    // The message wraps the path in brackets, with the wording exactly as shown.
    QCOMPARE(project.openMyProject("/nowhere/X/X.qmrproj"), QString("[/nowhere/X/X.qmrproj] is unvalid"));
    QVERIFY(project.getSrcFiles().isEmpty());
    // The ctags path is the project file path without .qmrproj, even when opening fails:
    // /nowhere/X/X.qmrproj gives /nowhere/X/X.
    QCOMPARE(project.getProjectCtagsPath(), QString("/nowhere/X/X"));
    // An empty path fails as well, with empty brackets in the message.
    QCOMPARE(project.saveMyProject(QString()), QString("[] is unvalid"));
}

// present and absent are paths below the work folder, checked after the import. chosen is
// "out:name" or "work:name" and picks the folder to import.
void tst_ProjectFolder::import_data()
{
    QTest::addColumn<QStringList>("outsideDirs");
    QTest::addColumn<QStringList>("outsideFiles");
    QTest::addColumn<QStringList>("workDirs");
    QTest::addColumn<QStringList>("workFiles");
    QTest::addColumn<QString>("chosen"); // "out:..." or "work:..."
    QTest::addColumn<QString>("error");
    QTest::addColumn<QStringList>("present"); // below the work folder afterwards
    QTest::addColumn<QStringList>("absent");

    // These are the exact texts that loadMyProject returns for a folder missing required
    // subfolders and for a name already used in the work folder.
    const QString missing = "some directory is not exists,the project need directory(ui,res,src)";
    const QString exists = "the project is exist in work path";

    // A bare folder with src, ui and res at its top is copied into the work folder under qmr,
    // keeping its subfolders, and gets a project file. No nested qmr/qmr is made.
    QTest::newRow("bare script folder")
        << QStringList{"Demo/src/sub", "Demo/ui", "Demo/res"} << QStringList{"Demo/src/sub/a.lua", "Demo/res/p.png"}
        << QStringList() << QStringList() << "out:Demo" << QString()
        << QStringList{"Demo/Demo.qmrproj", "Demo/qmr/src/sub/a.lua", "Demo/qmr/res/p.png", "Demo/qmr/ui"}
        << QStringList{"Demo/qmr/qmr"};
    // A folder that holds Game.qmrproj is imported as Game, not under its own name. The project
    // file stays at the project's top and is not copied into qmr.
    QTest::newRow("project folder named by its project file")
        << QStringList{"Folder/qmr/src", "Folder/qmr/ui", "Folder/qmr/res"}
        << QStringList{"Folder/Game.qmrproj", "Folder/qmr/src/main.lua", "Folder/qmr/manifest.json"}
        << QStringList() << QStringList() << "out:Folder" << QString()
        << QStringList{"Game/Game.qmrproj", "Game/qmr/src/main.lua", "Game/qmr/manifest.json"}
        << QStringList{"Folder", "Game/qmr/Game.qmrproj"};
    // A qmr layout with no project file counts as missing folders, and nothing is created in the
    // work folder.
    QTest::newRow("project folder without project file")
        << QStringList{"Folder/qmr/src", "Folder/qmr/ui", "Folder/qmr/res"} << QStringList() << QStringList()
        << QStringList() << "out:Folder" << missing << QStringList() << QStringList{"Folder"};
    QTest::newRow("missing ui") << QStringList{"Demo/src", "Demo/res"} << QStringList() << QStringList()
                                << QStringList() << "out:Demo" << missing << QStringList() << QStringList{"Demo"};
    // When the work folder already has Demo, the error is returned and no qmr or src is copied
    // into the existing folder.
    QTest::newRow("name taken") << QStringList{"Demo/src", "Demo/ui", "Demo/res"} << QStringList{"Demo/src/new.lua"}
                                << QStringList{"Demo"} << QStringList() << "out:Demo" << exists << QStringList{"Demo"}
                                << QStringList{"Demo/qmr", "Demo/src"};
    // For a project already in the work folder, importing it deletes its empty DM marker so that
    // it is listed again.
    QTest::newRow("hidden project shown again")
        << QStringList() << QStringList() << QStringList{"H/qmr/src", "H/qmr/ui", "H/qmr/res"}
        << QStringList{"H/DM", "H/H.qmrproj"} << "work:H" << QString() << QStringList{"H/H.qmrproj"}
        << QStringList{"H/DM"};
    // The marker is deleted even though the folder lacks ui and res and the import reports missing
    // folders.
    QTest::newRow("marker removed even when the import fails")
        << QStringList() << QStringList() << QStringList{"H/qmr/src"} << QStringList{"H/DM"} << "work:H" << missing
        << QStringList() << QStringList{"H/DM"};
    // Only the marker as the removal makes it (an empty file) is one: a file
    // of the user's that has the name stays, and so the project stays out of
    // the list.
    // What holds the project's name in the work folder, even a link that
    // leads nowhere, stays; the user is told why nothing was imported.
    QTest::newRow("a link that leads nowhere in the project's place")
        << QStringList{"Demo/src", "Demo/ui", "Demo/res"} << QStringList() << QStringList()
        << QStringList{"Demo->gone"} << "out:Demo"
        << "import the project into the work path failed\ncreate dir failed (%work/Demo)\n"
           "something of that name is already there"
        << QStringList() << QStringList{"gone"};
    // A DM file that holds text is kept as it is, and the import reports that the project already
    // exists.
    QTest::newRow("a file of the user's named like the marker stays")
        << QStringList() << QStringList() << QStringList{"H/qmr/src", "H/qmr/ui", "H/qmr/res"}
        << QStringList{"H/DM=my notes", "H/H.qmrproj"} << "work:H" << exists << QStringList{"H/DM", "H/H.qmrproj"}
        << QStringList();
}

void tst_ProjectFolder::import()
{
    QFETCH(QStringList, outsideDirs);
    QFETCH(QStringList, outsideFiles);
    QFETCH(QStringList, workDirs);
    QFETCH(QStringList, workFiles);
    QFETCH(QString, chosen);
    QFETCH(QString, error);
    QFETCH(QStringList, present);
    QFETCH(QStringList, absent);

    QTemporaryDir root;
    const QString outside = root.path() + "/outside";
    const QString work = root.path() + "/work";
    QDir().mkpath(outside);
    QDir().mkpath(work);
    makeDirs(outside, outsideDirs);
    for (const QString& f : outsideFiles)
        QVERIFY(writeBytes(outside + "/" + f, "-- " + f.toUtf8()));
    makeDirs(work, workDirs);
    // "path=text": a file holding text; "path->target": a link; otherwise an
    // empty file.
    for (const QString& f : workFiles) {
        if (f.contains("->"))
            QVERIFY(QFile::link(f.section("->", 1), work + "/" + f.section("->", 0, 0)));
        else
            QVERIFY(writeBytes(work + "/" + f.section('=', 0, 0), f.section('=', 1).toUtf8()));
    }

    // The prefix picks the base folder and the rest is the name: "out:Demo" becomes outside +
    // "/Demo".
    QString folder = (chosen.startsWith("out:") ? outside : work) + "/" + chosen.mid(chosen.indexOf(':') + 1);
    // The %work placeholder is filled with the real work path before the return text is compared.
    QCOMPARE(ManageProject::loadMyProject(folder, work), error.replace("%work", work));
    for (const QString& f : workFiles) {
        // Each link must still point where it did; symLinkTarget gives an absolute path, so it is
        // compared with work + "/" + target.
        if (f.contains("->"))
            QCOMPARE(QFileInfo(work + "/" + f.section("->", 0, 0)).symLinkTarget(), work + "/" + f.section("->", 1));
    }
    for (const QString& p : present)
        QVERIFY2(QFileInfo::exists(work + "/" + p), qPrintable(p));
    for (const QString& f : workFiles) {
        // Files written with text that are still expected to be present must hold the same text,
        // such as H/DM holding "my notes".
        if (f.contains('=') && present.contains(f.section('=', 0, 0)))
            QCOMPARE(readBytes(work + "/" + f.section('=', 0, 0)), f.section('=', 1).toUtf8());
    }
    for (const QString& p : absent)
        QVERIFY2(!QFileInfo::exists(work + "/" + p), qPrintable(p));
    // After a successful import, a scan of the work folder finds exactly one project.
    if (error.isEmpty()) {
        QStandardItemModel model;
        ManageProject::refreshWorkPath(work, &model, m_projects);
        QCOMPARE(model.rowCount(), 1);
    }
}

// A link inside the chosen project folder is followed; one that leads out of
// it is named and nothing is imported.
void tst_ProjectFolder::importLinks_data()
{
    // Each row puts a link at a path below the chosen folder, pointing at a target given relative
    // to the temporary root. imported tells whether the import must succeed.
    QTest::addColumn<QString>("link");   // below the chosen folder
    QTest::addColumn<QString>("target"); // relative to the temp root
    QTest::addColumn<bool>("imported");
    QTest::newRow("folder out of the project") << "qmr/res/assets" << "outside" << false;
    QTest::newRow("file out of the project") << "qmr/src/secret.lua" << "outside/secret.txt" << false;
    QTest::newRow("folder elsewhere in the project") << "qmr/res/docs" << "Folder/docs" << true;
    QTest::newRow("file elsewhere in the project") << "qmr/src/notes.txt" << "Folder/docs/notes.txt" << true;
    // A link whose target is its own path resolves to nothing and is refused.
    QTest::newRow("file that is a link to itself") << "qmr/src/self.lua" << "Folder/qmr/src/self.lua" << false;
    // Links to a folder above the link, to the link's own folder, or to the project folder itself
    // are refused like links that lead outside.
    QTest::newRow("folder above") << "qmr/src/up" << "Folder/qmr" << false;
    QTest::newRow("its own folder") << "qmr/src/back" << "Folder/qmr/src" << false;
    QTest::newRow("the project folder") << "qmr/res/project" << "Folder" << false;
}

void tst_ProjectFolder::importLinks()
{
    QFETCH(QString, link);
    QFETCH(QString, target);
    QFETCH(bool, imported);
    QTemporaryDir root;
    const QString chosen = root.path() + "/Folder";
    const QString work = root.path() + "/work";
    QDir().mkpath(work);
    makeDirs(chosen, {"qmr/src", "qmr/ui", "qmr/res"});
    // The empty Game.qmrproj makes the project import as Game, so the copies are looked for under
    // work/Game.
    QVERIFY(writeBytes(chosen + "/Game.qmrproj", QByteArray()));
    QVERIFY(writeBytes(chosen + "/qmr/src/main.lua", "print(1)"));
    QVERIFY(writeBytes(chosen + "/docs/notes.txt", "inside"));
    QVERIFY(writeBytes(root.path() + "/outside/secret.txt", "secret"));
    QVERIFY(QFile::link(root.path() + "/" + target, chosen + "/" + link));

    QString folder = chosen;
    const QString error = ManageProject::loadMyProject(folder, work);
    if (imported) {
        QCOMPARE(error, QString());
        QVERIFY(QFileInfo::exists(work + "/Game/qmr/src/main.lua"));
        const QString copied = work + "/Game/" + link;
        // What the link pointed to is copied as a real file or folder, not as a link.
        QVERIFY(!QFileInfo(copied).isSymLink());
        // For a folder link the check reads notes.txt inside the copied folder; for a file link it
        // reads the copy itself. Either way the content is "inside".
        QCOMPARE(readBytes(QFileInfo(copied).isDir() ? copied + "/notes.txt" : copied), QByteArray("inside"));
    } else {
        QVERIFY2(error.contains(chosen + "/" + link), qPrintable(error));
        // A refused import leaves the work folder empty, with nothing half copied.
        QCOMPARE(QDir(work).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    }
}

void tst_ProjectFolder::searchDir()
{
    QTemporaryDir dir;
    for (const QString& f : {"b.lua", "A.lua", ".hidden.lua", "sub/c.lua", "Sub2/d.lua"})
        QVERIFY(writeBytes(dir.path() + "/" + f, "x"));
    // The loop link points back at the folder that holds it.
    QVERIFY(QFile::link(dir.path(), dir.path() + "/loop"));

    // A non-recursive search lists only the top files, ordered without regard to case (A.lua
    // before b.lua). It leaves out .hidden.lua and has no children.
    const DirUnit flat = ManageProject::searchDir(dir.path(), false);
    QCOMPARE(flat.path, dir.path());
    QCOMPARE(flat.files, (QStringList{dir.path() + "/A.lua", dir.path() + "/b.lua"}));
    QVERIFY(flat.children.isEmpty());

    // A link back to the folder itself is not followed round and round.
    const DirUnit deep = ManageProject::searchDir(dir.path(), true);
    // A deep search lists a folder's own files before those of its subfolders. sub comes before
    // Sub2, and the loop link adds nothing.
    QCOMPARE(deep.getFiles(), (QStringList{dir.path() + "/A.lua", dir.path() + "/b.lua", dir.path() + "/sub/c.lua",
                                           dir.path() + "/Sub2/d.lua"}));

    // A folder that does not exist gives an empty unit that still carries the path it was asked
    // for.
    const DirUnit none = ManageProject::searchDir(dir.path() + "/missing", true);
    QCOMPARE(none.path, dir.path() + "/missing");
    QVERIFY(none.isEmpty());
}

void tst_ProjectFolder::treeGetters()
{
    QTemporaryDir work;
    const QString folder = work.path() + "/P";
    QDir().mkpath(folder);
    ManageProject project;
    // The project is created without templates, so qmr/src starts empty.
    project.createMyProject(folder + "/P.qmrproj", false);
    QVERIFY(project.getSrcFiles().isEmpty());

    QVERIFY(writeBytes(folder + "/qmr/src/one.lua", "x"));
    // The first getter call found no files. This one reads the disk again, so an empty tree is not
    // kept.
    QCOMPARE(project.getSrcFiles().getFiles(), QStringList{folder + "/qmr/src/one.lua"});
    // Once filled the tree is kept, whatever the disk says.
    QVERIFY(writeBytes(folder + "/qmr/src/two.lua", "x"));
    QCOMPARE(project.getSrcFiles().getFiles(), QStringList{folder + "/qmr/src/one.lua"});

    QVERIFY(writeBytes(folder + "/qmr/lib/top.so", "x"));
    QVERIFY(writeBytes(folder + "/qmr/lib/sub/deep.so", "x"));
    // The lib tree lists only top-level files; sub/deep.so is not listed. The getter's name is
    // used as it stands.
    QCOMPARE(project.getLibFiels().getFiles(), QStringList{folder + "/qmr/lib/top.so"});
    // The res and ui paths are the qmr subfolders of the project folder.
    QCOMPARE(project.getResPath(), folder + "/qmr/res");
    QCOMPARE(project.getUiPath(), folder + "/qmr/ui");
}

void tst_ProjectFolder::dirUnitEdits()
{
    QTemporaryDir dir;
    const QString root = dir.path();
    for (const QString& f : {"a", "b", "sub/c", "sub/deeper/d"})
        QVERIFY(writeBytes(root + "/" + f, "x"));
    // The tree is built by hand to match the files on disk, from the innermost node up; each
    // DirUnit takes its path, its children and its files.
    DirUnit grand(root + "/sub/deeper", {}, {root + "/sub/deeper/d"});
    DirUnit child(root + "/sub", {grand}, {root + "/sub/c"});
    DirUnit node(root, {child}, {root + "/a", root + "/b"});
    // getFiles lists a node's own files first and then those of each child, depth-first: a, b,
    // sub/c, sub/deeper/d.
    QCOMPARE(node.getFiles(), (QStringList{root + "/a", root + "/b", root + "/sub/c", root + "/sub/deeper/d"}));

    // push_back puts the file into the child whose path is the file's folder, here sub.
    node.push_back(root + "/sub/e");
    node.push_back(root + "/sub/./e"); // the same path again
    // The path with "/./" was taken as the same file, so e appears only once.
    QCOMPARE(node.children.at(0).files, (QStringList{root + "/sub/c", root + "/sub/e"}));
    // Where the file system tells the names apart, sub/E is a file of its
    // own: it is added, and it goes alone.
    node.push_back(root + "/sub/E");
    QCOMPARE(node.children.at(0).files, (QStringList{root + "/sub/c", root + "/sub/e", root + "/sub/E"}));
    // With true as the second argument, removeOne takes the single file sub/E out of sub's list
    // and leaves e.
    QVERIFY(node.removeOne(root + "/sub/E", true, false));
    QCOMPARE(node.children.at(0).files, (QStringList{root + "/sub/c", root + "/sub/e"}));
    // No node exists for new, so a child with path root/new is appended after sub.
    node.push_back(root + "/new/f");
    QCOMPARE(node.children.size(), 2);
    QCOMPARE(node.children.at(1).path, root + "/new");

    // Passing true renames the file on disk, and the new path takes the old entry's place at the
    // head of the list.
    QVERIFY(node.rename(root + "/a", root + "/a2", true));
    QVERIFY(QFileInfo::exists(root + "/a2"));
    QCOMPARE(node.files.first(), root + "/a2");

    // With true as the third argument the file is deleted from disk too.
    QVERIFY(node.removeOne(root + "/sub/deeper/d", true, true));
    QVERIFY(!QFileInfo::exists(root + "/sub/deeper/d"));
    // false as the second argument removes the folder itself; sub is deleted from disk and its
    // node, with deeper inside it, leaves the tree.
    QVERIFY(node.removeOne(root + "/sub", false, true));
    QVERIFY(!QFileInfo::exists(root + "/sub"));
    QCOMPARE(node.children.size(), 1);
    // The folder's node is gone, so a file of that folder is new again.
    node.push_back(root + "/sub/c");
    QCOMPARE(node.children.size(), 2);
    // A path that is in no node gives false.
    QVERIFY(!node.removeOne(root + "/nothing", true, true));
}

void tst_ProjectFolder::localIp_data()
{
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QList<LocalInterface>>("interfaces");
    QTest::addColumn<QString>("expected");

    // lan makes an interface that is up, running, and able to broadcast and multicast, with the
    // given hardware address and addresses.
    auto lan = [](const QString& hw, const QStringList& addresses) {
        LocalInterface i;
        i.up = i.running = i.canBroadcast = i.canMulticast = true;
        i.hardwareAddress = hw;
        for (const QString& a : addresses)
            i.addresses << QHostAddress(a);
        return i;
    };
    LocalInterface down = lan("aa:bb:cc:00:00:01", {"10.1.1.1"});
    down.running = false;
    LocalInterface loop = lan("00:00:00:00:00:00", {"127.0.0.1"});
    loop.loopback = true;

    QTest::newRow("phone address kept") << "192.168.1.5" << QList<LocalInterface>{lan("aa", {"10.0.0.1"})}
                                        << "192.168.1.5";
    QTest::newRow("no qualifying interface") << "127.0.0.1" << QList<LocalInterface>{down, loop} << "127.0.0.1";
    // Both interfaces qualify and the later one's IPv4 address wins; its fe80::1 entry is passed
    // over.
    QTest::newRow("last qualifying wins")
        << "127.0.0.1" << QList<LocalInterface>{lan("aa:01", {"10.0.0.1"}), lan("aa:02", {"fe80::1", "10.0.0.2"})}
        << "10.0.0.2";
    QTest::newRow("virtual adapters skipped")
        << "127.0.0.1"
        << QList<LocalInterface>{lan("aa:01", {"10.0.0.1"}), lan("00:50:56:C0:00:08", {"10.9.9.8"}),
                                 lan("00:50:56:C0:00:01", {"10.9.9.1"})}
        << "10.0.0.1";
    // The loopback entry of aa:01 and the only entry of aa:02, which is IPv6, are skipped, leaving
    // 10.0.0.7.
    QTest::newRow("IPv6 only and loopback entries skipped")
        << "127.0.0.1" << QList<LocalInterface>{lan("aa:01", {"127.0.0.1", "10.0.0.7"}), lan("aa:02", {"::1"})}
        << "10.0.0.7";
}

void tst_ProjectFolder::localIp()
{
    QFETCH(QString, ip);
    QFETCH(QList<LocalInterface>, interfaces);
    QFETCH(QString, expected);
    // The lambda holds its own copy of the row's list, so the seam still works after this
    // function's locals are gone; cleanup resets it.
    ProjectSeams::networkInterfaces = [interfaces]() { return interfaces; };
    // SetLocalIp applies the choice, and getLocalIp returns what it settled on.
    ManageProject::SetLocalIp(ip);
    QCOMPARE(ManageProject::getLocalIp(), expected);
}

// The moc output is included below because the Q_OBJECT class is declared in this .cpp file.
TAVRIN_TEST_MAIN(tst_ProjectFolder)
#include "tst_projectfolder.moc"
