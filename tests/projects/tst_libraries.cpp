/*
 * Tests the bundled Lua library archive and the import of official and user libraries into a
 * project's qmr/src scripts. Each test builds its own temporary project, then calls
 * ManageProject::InsertLibs, tavrin::JlCompress::entryList or ZipTools::extractEntries. It checks
 * the files on disk, the project's source list and its .qmrproj text. The failure tests compare a
 * snapshot of the scripts folder taken before and after the call, so a failed import must leave
 * every file, folder and link as it found them. The last two tests compile each shipped module
 * with the Lua C API and run the ruvo library in a separate Lua interpreter, checking the JSON it
 * prints.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include <lua.hpp>
#include <quazip/quazipnewinfo.h>

#include "projects/manageproject.h"
#include "projects/ziptools.h"
#include "tests/common/fulldisk.h"
#include "tests/common/testmain.h"
#include "tests/projects/projectfixture.h"

using Fixture::readBytes;
using Fixture::writeBytes;

// Qt Test object whose private slots run as test functions; each slot ending in _data supplies the
// rows for the slot of the same name without that suffix.
class tst_Libraries : public QObject
{
    Q_OBJECT

private slots:
    void shippedArchive();
    void entryList_data();
    void entryList();
    void insertOfficial_data();
    void insertOfficial();
    void insertUser();
    void unsafeArchive_data();
    void unsafeArchive();
    void linkAtAnEntryPath_data();
    void linkAtAnEntryPath();
    void userLibraryThroughAFolderLink_data();
    void userLibraryThroughAFolderLink();
    void importOntoFullDisk_data();
    void importOntoFullDisk();
    void archiveModulesCompile();
    void ruvoBuildsLayouts();

private:
    QString makeProject(const QTemporaryDir& dir, ManageProject& project);
};

// Qt resource path of the archive of official libraries; the leading colon makes Qt read it from
// the compiled-in resources rather than from disk.
static const QString kArchive = ":/script/lua.zip";

// Every entry below folder, hidden ones included: relative path -> content
// ("<folder>" for folders, "-> target" for links).
static QMap<QString, QByteArray> snapshot(const QString& folder)
{
    QMap<QString, QByteArray> entries;
    // Hidden and System widen the listing, so dot files and special entries left behind by an
    // import also appear in the comparison.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo entry(it.next());
        const QString name = QDir(folder).relativeFilePath(entry.filePath());
        // Links are checked first because isDir and reading follow them; without this a link to a
        // folder would be recorded as a folder and a link to a file as that file's bytes.
        if (entry.isSymLink())
            entries.insert(name, "-> " + QFile::encodeName(entry.symLinkTarget()));
        else if (entry.isDir())
            entries.insert(name, "<folder>");
        else
            entries.insert(name, readBytes(entry.filePath()));
    }
    return entries;
}
// Component scripts of ruvo/comp in the order the archive lists them; several tests build their
// expected lists from this, so a new component has to be added here.
static const QStringList kComp = {"button.lua", "cell.lua", "checkbox.lua", "checkbox_list.lua", "dropdown.lua",
                                  "grid_select.lua", "progress.lua", "radio.lua", "tab_bar.lua", "tab_page.lua"};

void tst_Libraries::shippedArchive()
{
    // The comparison is order sensitive and includes the folder entries, which end in a slash, so
    // renaming, adding or reordering an archive entry fails this test.
    QStringList expected = {"lpeg/", "lpeg/re.lua", "socket/"};
    for (const char* f : {"ftp", "headers", "http", "ltn12", "mbox", "mime", "smtp", "socket", "tp", "url"})
        expected << QString("socket/%1.lua").arg(f);
    expected << "ssl/" << "ssl/https.lua" << "ssl/ssl.lua" << "ruvo/" << "ruvo/comp/";
    for (const QString& f : kComp)
        expected << "ruvo/comp/" + f;
    expected << "ruvo/utils.lua" << "ruvo/ruvo.lua";
    QFile archive(kArchive);
    QVERIFY(archive.open(QIODevice::ReadOnly));
    QCOMPARE(Fixture::zipNames(archive.readAll()), expected);
}

// strip drops the trailing slash of folder entries, as the two root rows show; a non-recursive
// listing of ruvo gives its comp/ folder but not the files inside it.
void tst_Libraries::entryList_data()
{
    QTest::addColumn<QString>("archive");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("recursive");
    QTest::addColumn<bool>("strip");
    QTest::addColumn<QStringList>("expected");

    QStringList ruvo = {"ruvo/comp/"};
    QStringList ruvoStripped = {"ruvo/comp"};
    for (const QString& f : kComp) {
        ruvo << "ruvo/comp/" + f;
        ruvoStripped << "ruvo/comp/" + f;
    }
    ruvo << "ruvo/utils.lua" << "ruvo/ruvo.lua";
    ruvoStripped << "ruvo/utils.lua" << "ruvo/ruvo.lua";

    QTest::newRow("root, stripped") << kArchive << "" << false << true << QStringList{"lpeg", "socket", "ssl", "ruvo"};
    QTest::newRow("root") << kArchive << "" << false << false << QStringList{"lpeg/", "socket/", "ssl/", "ruvo/"};
    QTest::newRow("library, recursive") << kArchive << "ruvo" << true << false << ruvo;
    QTest::newRow("library, recursive, stripped") << kArchive << "ruvo" << true << true << ruvoStripped;
    // A trailing slash on the folder argument gives the same result as none, and the folder's own
    // entry is never part of the listing.
    QTest::newRow("folder name with slash") << kArchive << "ssl/" << true << false
                                            << QStringList{"ssl/https.lua", "ssl/ssl.lua"};
    QTest::newRow("sub-folder, flat") << kArchive << "ruvo" << false << false
                                      << QStringList{"ruvo/comp/", "ruvo/utils.lua", "ruvo/ruvo.lua"};
    // A missing folder and a missing archive both yield an empty list, the same result an empty
    // folder would give.
    QTest::newRow("missing folder") << kArchive << "nothere" << true << false << QStringList();
    QTest::newRow("missing archive") << "/no/such/archive.zip" << "" << true << false << QStringList();
}

void tst_Libraries::entryList()
{
    QFETCH(QString, archive);
    QFETCH(QString, folder);
    QFETCH(bool, recursive);
    QFETCH(bool, strip);
    QFETCH(QStringList, expected);
    QCOMPARE(tavrin::JlCompress::entryList(archive, folder, recursive, strip), expected);
}

// Creates dir/P, asks the project to create P/P.qmrproj there and returns dir/P; tests build their
// script paths from it as folder + /qmr/src.
QString tst_Libraries::makeProject(const QTemporaryDir& dir, ManageProject& project)
{
    const QString folder = dir.path() + "/P";
    QDir().mkpath(folder);
    project.createMyProject(folder + "/P.qmrproj", true);
    return folder;
}

void tst_Libraries::insertOfficial_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("files"); // below qmr/src
    QStringList ruvo = {"ruvo/ruvo.lua", "ruvo/utils.lua"};
    for (const QString& f : kComp)
        ruvo << "ruvo/comp/" + f;
    QTest::newRow("ssl") << QStringList{"ssl"} << QStringList{"ssl/https.lua", "ssl/ssl.lua"};
    QTest::newRow("ruvo") << QStringList{"ruvo"} << ruvo;
    // An unknown library name is skipped without an error, while the known one in the same call is
    // still inserted.
    QTest::newRow("two, one unknown") << QStringList{"nothere", "lpeg"} << QStringList{"lpeg/re.lua"};
}

void tst_Libraries::insertOfficial()
{
    QFETCH(QStringList, names);
    QFETCH(QStringList, files);
    QTemporaryDir dir;
    ManageProject project;
    const QString folder = makeProject(dir, project);
    // An empty string means success; a failure comes back as a message that names the offending
    // path, which later tests check for.
    QCOMPARE(project.InsertLibs(names, {}), QString());

    const QStringList tree = project.getSrcFiles().getFiles();
    const QString projectFile = QString::fromUtf8(readBytes(folder + "/P.qmrproj"));
    // Each inserted file must be non-empty on disk, listed in the project's source tree and
    // written by its absolute path into the project file's text.
    for (const QString& f : files) {
        const QString path = folder + "/qmr/src/" + f;
        QVERIFY2(QFileInfo(path).size() > 0, qPrintable(f));
        QVERIFY2(tree.contains(path), qPrintable(f));
        QVERIFY2(projectFile.contains(path), qPrintable(f));
    }
    // Inserting libraries keeps the entry script main.lua that the new project started with.
    QVERIFY(tree.contains(folder + "/qmr/src/main.lua"));
}

// A user library is copied by its contents: the files of mylib land directly in qmr/src rather
// than in a mylib folder, and other/main.lua overwrites the project's entry script.
void tst_Libraries::insertUser()
{
    QTemporaryDir dir;
    ManageProject project;
    const QString folder = makeProject(dir, project);
    const QString libs = dir.path() + "/qmrLibs";
    QVERIFY(writeBytes(libs + "/mylib/a.lua", "return 'a'"));
    QVERIFY(writeBytes(libs + "/mylib/sub/b.lua", "return 'b'"));
    QVERIFY(writeBytes(libs + "/other/main.lua", "-- replaces the entry script"));
    // libs/gone does not exist, yet the call still reports success.
    QCOMPARE(project.InsertLibs({}, {libs + "/mylib", libs + "/gone", libs + "/other"}), QString());

    QCOMPARE(readBytes(folder + "/qmr/src/a.lua"), QByteArray("return 'a'"));
    QCOMPARE(readBytes(folder + "/qmr/src/sub/b.lua"), QByteArray("return 'b'"));
    QCOMPARE(readBytes(folder + "/qmr/src/main.lua"), QByteArray("-- replaces the entry script"));
    QVERIFY(!QFileInfo::exists(folder + "/qmr/src/mylib"));
    // The source list holds the three paths in sorted order, and SOURCE/size in the project file
    // counts exactly those three.
    QCOMPARE(project.getSrcFiles().getFiles(),
             (QStringList{folder + "/qmr/src/a.lua", folder + "/qmr/src/main.lua", folder + "/qmr/src/sub/b.lua"}));
    // Nothing of the way the files were put in place is left over.
    QCOMPARE(QDir(folder + "/qmr/src").entryList(QDir::Hidden | QDir::AllEntries | QDir::NoDotAndDotDot),
             (QStringList{"a.lua", "main.lua", "sub"}));
    QSettings ini(folder + "/P.qmrproj", QSettings::IniFormat);
    QCOMPARE(ini.value("SOURCE/size").toInt(), 3);

    // A library whose link leads out of it is named, what the link leads to
    // is not copied, and the failed import leaves the scripts as they were.
    QTemporaryDir outside;
    QVERIFY(writeBytes(outside.path() + "/secret.lua", "secret"));
    QVERIFY(writeBytes(libs + "/linked/c.lua", "return 'c'"));
    QVERIFY(writeBytes(libs + "/linked/main.lua", "-- replaced once more"));
    // zz links to a whole folder outside the library; the snapshot comparison below shows that
    // neither it nor the valid c.lua and main.lua reached the scripts.
    QVERIFY(QFile::link(outside.path(), libs + "/linked/zz"));
    const QMap<QString, QByteArray> before = snapshot(folder + "/qmr/src");
    const QString error = project.InsertLibs({}, {libs + "/linked"});
    QVERIFY2(error.contains(libs + "/linked/zz"), qPrintable(error));
    QCOMPARE(snapshot(folder + "/qmr/src"), before);
}

void tst_Libraries::unsafeArchive_data()
{
    // Each name resolves outside the target folder: parent steps, an absolute or drive path,
    // backslash separators, or a path through the link that the test places in the target.
    QTest::addColumn<QString>("badName");
    QTest::newRow("parent folder") << "evil/../../outside.lua";
    QTest::newRow("leading dot-dot") << "../outside.lua";
    QTest::newRow("absolute") << "/tmp/outside.lua";
    QTest::newRow("drive") << "C:/outside.lua";
    QTest::newRow("backslashes") << "evil\\..\\..\\outside.lua";
    QTest::newRow("through a link") << "link/outside.lua";
}

void tst_Libraries::unsafeArchive()
{
    QFETCH(QString, badName);
    QTemporaryDir dir;
    const QString archive = dir.path() + "/slip.zip";
    const QString target = dir.path() + "/project/qmr/src";
    const QString outside = dir.path() + "/elsewhere";
    QVERIFY(QDir().mkpath(target));
    QVERIFY(QDir().mkpath(outside));
    // target/link leads to the folder elsewhere, so the through-a-link row would put a file there
    // if extraction followed it.
    QVERIFY(QFile::link(outside, target + "/link"));
    {
        QuaZip zip(archive);
        QVERIFY(zip.open(QuaZip::mdCreate));
        // The valid entry comes first, so the check that evil/ok.lua does not exist afterwards
        // shows that one bad name stops the whole extraction, earlier entries included.
        for (const QString& name : {QString("evil/ok.lua"), badName}) {
            QuaZipFile file(&zip);
            QVERIFY(file.open(QIODevice::WriteOnly, QuaZipNewInfo(name)));
            file.write("print('x')");
            file.close();
        }
        zip.close();
    }
    const QStringList names = {"evil/ok.lua", badName};
    // A non-empty return value is the error message.
    QVERIFY(!ZipTools::extractEntries(archive, names, target).isEmpty());
    QVERIFY(!QFileInfo::exists(target + "/evil/ok.lua"));
    // None of the places the bad names lead to may have gained a file.
    QCOMPARE(QDir(outside).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    QVERIFY(!QFileInfo::exists(dir.path() + "/project/outside.lua"));
    QVERIFY(!QFileInfo::exists(dir.path() + "/outside.lua"));
}

// A link already lying where an entry goes is never written through, be
// its target outside the project or inside it.
void tst_Libraries::linkAtAnEntryPath_data()
{
    QTest::addColumn<QString>("target"); // relative to the temp root
    QTest::newRow("file outside") << "outside.lua";
    // A link to the project's own main.lua must not be written through either, so the entry script
    // keeps its content.
    QTest::newRow("file inside the project") << "P/qmr/src/main.lua";
    // A dangling link: extraction must not create the file it points to.
    QTest::newRow("nowhere") << "missing.lua";
}

void tst_Libraries::linkAtAnEntryPath()
{
    QFETCH(QString, target);
    QTemporaryDir dir;
    ManageProject project;
    const QString folder = makeProject(dir, project);
    const QString linked = dir.path() + "/" + target;
    // Writes the link target unless the row wants a dangling link; the project's main.lua already
    // exists and is left as the project made it.
    if (!QFileInfo::exists(linked) && !target.startsWith("missing"))
        QVERIFY(writeBytes(linked, "-- kept as it is"));
    const QByteArray before = readBytes(linked);
    QVERIFY(QDir().mkpath(folder + "/qmr/src/ssl"));
    // Places the link exactly where the archive's ssl/ssl.lua entry would be written.
    QVERIFY(QFile::link(linked, folder + "/qmr/src/ssl/ssl.lua"));

    const QString error = project.InsertLibs({"ssl"}, {});
    // The error names the link, the target keeps its bytes and existence, and the link itself is
    // still in place.
    QVERIFY2(error.contains(folder + "/qmr/src/ssl/ssl.lua"), qPrintable(error));
    QCOMPARE(readBytes(linked), before);
    QCOMPARE(QFileInfo::exists(linked), !target.startsWith("missing"));
    QVERIFY(QFileInfo(folder + "/qmr/src/ssl/ssl.lua").isSymLink());
    // The library's other file went back out with the failed extraction.
    QVERIFY(!QFileInfo::exists(folder + "/qmr/src/ssl/https.lua"));
}

// A folder of a user library lands where a link lies in the project's
// scripts: the link is followed only while it stays inside them.
void tst_Libraries::userLibraryThroughAFolderLink_data()
{
    QTest::addColumn<QString>("target"); // of the link src/ssl, relative to the temp root
    QTest::addColumn<bool>("followed");
    // Only a link into qmr/src itself is followed; a target elsewhere in P is refused just like
    // one outside the project.
    QTest::newRow("out of the project") << "outside" << false;
    QTest::newRow("elsewhere in the project") << "P/shared" << false;
    QTest::newRow("inside the scripts") << "P/qmr/src/real" << true;
}

void tst_Libraries::userLibraryThroughAFolderLink()
{
    QFETCH(QString, target);
    QFETCH(bool, followed);
    QTemporaryDir dir;
    ManageProject project;
    const QString folder = makeProject(dir, project);
    const QString linked = dir.path() + "/" + target;
    QVERIFY(QDir().mkpath(linked));
    // src/ssl becomes a link to the row's folder, and the library's ssl/x.lua would be written
    // through it.
    QVERIFY(QFile::link(linked, folder + "/qmr/src/ssl"));
    const QString lib = dir.path() + "/qmrLibs/mylib";
    QVERIFY(writeBytes(lib + "/a.lua", "return 'a'"));
    QVERIFY(writeBytes(lib + "/ssl/x.lua", "return 'x'"));
    const QMap<QString, QByteArray> before = snapshot(folder + "/qmr/src");

    const QString error = project.InsertLibs({}, {lib});
    // When followed, x.lua lands in the link's target and a.lua lands beside the link in the
    // scripts.
    if (followed) {
        QCOMPARE(error, QString());
        QCOMPARE(readBytes(linked + "/x.lua"), QByteArray("return 'x'"));
        QCOMPARE(readBytes(folder + "/qmr/src/a.lua"), QByteArray("return 'a'"));
        return;
    }
    // When refused, the error names the link, its target stays empty and the scripts are
    // unchanged, a.lua included.
    QVERIFY2(error.contains(folder + "/qmr/src/ssl"), qPrintable(error));
    QCOMPARE(QDir(linked).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    QCOMPARE(snapshot(folder + "/qmr/src"), before);
}

// The disk runs full in the middle of an import: every file it replaced has
// its old content again, every file and folder it made is gone, and nothing
// of its work is left over.
void tst_Libraries::importOntoFullDisk_data()
{
    QTest::addColumn<QStringList>("official");
    QTest::addColumn<QStringList>("user");     // files of the user library, in listing order
    QTest::addColumn<QStringList>("existing"); // below src before the import
    QTest::addColumn<QStringList>("room");     // the new files there is room for
    QTest::addColumn<QString>("stopsAt");      // the file the disk runs full at
    // lpeg/re.lua and ssl/https.lua fit but ssl/ssl.lua does not; both ssl files already hold old
    // content that must come back.
    QTest::newRow("official libraries") << QStringList{"lpeg", "ssl"} << QStringList()
                                        << QStringList{"ssl/https.lua", "ssl/ssl.lua"}
                                        << QStringList{"lpeg/re.lua", "ssl/https.lua"} << "ssl/ssl.lua";
    // a.lua and c.lua exist beforehand; a.lua and b.lua fit and c.lua fails, so old a.lua must
    // return and the new b.lua must vanish.
    QTest::newRow("user library") << QStringList() << QStringList{"a.lua", "b.lua", "c.lua"}
                                  << QStringList{"a.lua", "c.lua"} << QStringList{"a.lua", "b.lua"} << "c.lua";
    // The user library's main.lua replaces the project's entry script after the official ssl files
    // are in, and the failure at z.lua must undo both libraries.
    QTest::newRow("official library, then a user library")
        << QStringList{"ssl"} << QStringList{"main.lua", "z.lua"} << QStringList()
        << QStringList{"ssl/https.lua", "ssl/ssl.lua", "main.lua"} << "z.lua";
}

void tst_Libraries::importOntoFullDisk()
{
    QFETCH(QStringList, official);
    QFETCH(QStringList, user);
    QFETCH(QStringList, existing);
    QFETCH(QStringList, room);
    QFETCH(QString, stopsAt);
    QTemporaryDir dir;
    SmallDisk disk(dir.path() + "/disk", 256);
    SMALLDISK_OR_SKIP(disk);

    // The project lives on the small disk so its writes hit the limit, while the user library
    // stays outside it in dir/qmrLibs.
    const QString folder = dir.path() + "/disk/P";
    QVERIFY(QDir().mkpath(folder));
    ManageProject project;
    project.createMyProject(folder + "/P.qmrproj", true);
    const QString src = folder + "/qmr/src";
    for (const QString& f : existing)
        QVERIFY(writeBytes(src + "/" + f, "-- old " + f.toUtf8()));
    const QString lib = dir.path() + "/qmrLibs/mylib";
    // Maps each path below src that the import will write to its bytes: archive entries under
    // their archive names, user files under their names in the library.
    QMap<QString, QByteArray> incoming = Fixture::zipEntries(readBytes(kArchive));
    for (const QString& f : user) {
        QVERIFY(writeBytes(lib + "/" + f, "-- new " + f.toUtf8() + "\n"));
        incoming.insert(f, readBytes(lib + "/" + f));
    }
    // Room for exactly the named files, a page each started.
    qint64 pages = 0;
    for (const QString& f : room) {
        QVERIFY2(incoming.contains(f), qPrintable(f));
        // Whole pages are counted per file: 1 to 4096 bytes reserve one page, and 4097 bytes
        // reserve (4097 + 4095) / 4096 = 2.
        pages += (incoming.value(f).size() + 4095) / 4096;
    }
    // spare holds that room while fill takes the rest of the disk; removing spare then frees just
    // the room the named files need.
    QVERIFY(writeBytes(dir.path() + "/disk/spare", QByteArray(int(pages * 4096), 's')));
    QVERIFY(disk.fill());
    QVERIFY(QFile::remove(dir.path() + "/disk/spare"));
    const QMap<QString, QByteArray> before = snapshot(src);

    // The user library is passed only for rows that list user files.
    const QString error = project.InsertLibs(official, user.isEmpty() ? QStringList() : QStringList{lib});
    // The error names the file at which the disk ran full, and the snapshot shows every change was
    // undone.
    QVERIFY2(error.contains(src + "/" + stopsAt), qPrintable(error));
    QCOMPARE(snapshot(src), before);
}

void tst_Libraries::archiveModulesCompile()
{
    QTemporaryDir dir;
    // Extracts every entry, listed recursively with folder slashes kept, into a fresh folder.
    QCOMPARE(ZipTools::extractEntries(kArchive, tavrin::JlCompress::entryList(kArchive, "", true, false), dir.path()),
             QString());
    int files = 0;
    QDirIterator it(dir.path(), {"*.lua"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QByteArray code = readBytes(it.next());
        // A fresh Lua state for each file; luaL_loadbuffer only compiles the chunk, so a syntax
        // error fails with Lua's message while no module code runs.
        lua_State* state = luaL_newstate();
        const int rc = luaL_loadbuffer(state, code.constData(), size_t(code.size()), "module");
        // The message is read off the stack before lua_close frees the state and the string with
        // it.
        const QString message = rc == LUA_OK ? QString() : QString::fromUtf8(lua_tostring(state, -1));
        lua_close(state);
        QVERIFY2(rc == LUA_OK, qPrintable(it.filePath() + ": " + message));
        ++files;
    }
    // 25 is lpeg/re.lua, ten socket scripts, two ssl scripts, ten ruvo components, utils.lua and
    // ruvo.lua.
    QCOMPARE(files, 25);
}

void tst_Libraries::ruvoBuildsLayouts()
{
    QTemporaryDir dir;
    ManageProject project;
    const QString folder = makeProject(dir, project);
    QCOMPARE(project.InsertLibs({"ruvo"}, {}), QString());
    const QString src = folder + "/qmr/src";
    // The script takes the scripts folder as its argument and sets package.path so that both
    // 'ruvo' and 'ruvo.ruvo' resolve. It builds one node per component, asserts lookup, a failing
    // grid_select with zero columns and component identity, then prints the encoded layout.
    const QByteArray script = R"LUA(
local src = ...
package.path = src .. "/?.lua;" .. src .. "/?/?.lua"
local ruvo = require("ruvo")
assert(ruvo == require("ruvo.ruvo"), "one module under both names")
local u = ruvo.utils
local nodes = {
  ruvo.button{ id = "ok", text = "OK" },
  ruvo.cell{ id = "c", title = "Speed", detail = "fast", arrow = true },
  ruvo.checkbox{ id = "agree", text = "I agree", checked = true },
  ruvo.checkbox_list{ id = "opts", items = { "a", "b" }, checked = { b = true } },
  ruvo.dropdown{ id = "mode", options = { "easy", "hard" }, selected = 2 },
  ruvo.grid_select{ id = "g", items = { "1", "2", "3" }, columns = 2, selected = { [2] = true } },
  ruvo.progress{ id = "p", value = 30, max = 100, width = 600 },
  ruvo.radio{ id = "size", items = { "S", "M" }, selected = 2, horizontal = true },
  ruvo.tab_bar{ id = "tabs", titles = { "A", "B" }, selected = 1 },
  ruvo.tab_page{ id = "tp", pages = { { title = "A", subviews = { u.text("inside") } } } },
}
assert(u.find(ruvo.layout(nodes), "mode").selected == 2)
assert(not pcall(ruvo.grid_select, { columns = 0 }))
for _, name in ipairs(ruvo.components) do
  assert(require("ruvo.comp." .. name) == ruvo[name], name)
end
io.write(ruvo.encode(ruvo.layout(nodes)))
)LUA";
    QVERIFY(writeBytes(dir.path() + "/check.lua", script));
    QProcess lua;
    // The interpreter path comes from the LUA53_INTERPRETER definition; a failed assert makes it
    // exit non-zero with the message on stderr.
    lua.start(QStringLiteral(LUA53_INTERPRETER), {dir.path() + "/check.lua", src});
    // Gives up after 20000 ms, so a hanging script fails the test rather than blocking it.
    QVERIFY(lua.waitForFinished(20000));
    QVERIFY2(lua.exitCode() == 0, lua.readAllStandardError().constData());

    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(lua.readAllStandardOutput(), &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    const QJsonObject root = doc.object();
    // The root is a scroller holding the ten component nodes in the order the script listed them.
    QCOMPARE(root.value("view").toString(), QString("scroller"));
    QVERIFY(root.value("style").isObject());
    const QJsonArray subviews = root.value("subviews").toArray();
    QCOMPARE(subviews.size(), 10);
    // Every node, however deep, is a view with a style; containers hold arrays.
    std::function<void(const QJsonObject&)> check = [&](const QJsonObject& node) {
        QVERIFY(!node.value("view").toString().isEmpty());
        QVERIFY(node.value("style").isObject());
        if (node.contains("subviews")) {
            QVERIFY(node.value("subviews").isArray());
            for (const QJsonValue& child : node.value("subviews").toArray())
                check(child.toObject());
        }
    };
    for (const QJsonValue& node : subviews)
        check(node.toObject());
    // The button keeps its id and carries its text as the value of its first child.
    QCOMPARE(subviews.at(0).toObject().value("id").toString(), QString("ok"));
    QCOMPARE(subviews.at(0).toObject().value("subviews").toArray().at(0).toObject().value("value").toString(),
             QString("OK"));
    // subviews[6] is the progress node; the expected 180 equals 30 of 100 of the width 600 given
    // to it.
    QCOMPARE(subviews.at(6).toObject().value("subviews").toArray().at(0).toObject().value("style").toObject()
                 .value("width").toInt(), 180);
}

TAVRIN_TEST_MAIN_PRIVATE_MOUNTS(tst_Libraries)
#include "tst_libraries.moc"
