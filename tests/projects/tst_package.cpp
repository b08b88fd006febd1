/*
 * Tests ManageProject::zipProject and ZipTools::writeFolderArchive by building real projects in a
 * temporary folder and opening what they write. A package is an 8-byte header followed by a zip
 * archive; its outer entries are manifest.json, bin.qmc (a second zip holding the scripts) and the
 * ui, res and lib folders. The tests check that manifest.json carries the SHA-1 of bin.qmc, that
 * scripts gain the entry prefix and lose carriage returns, and that debug builds add the debugger
 * start script. They also check that a failed, concurrent or killed build leaves neither a
 * half-written package nor temporary folders behind. init and cleanup give each test and each data
 * row a fresh work folder, and cleanup resets the program folder and local IP that some tests
 * change.
 */
#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTextCodec>

#include <lua.hpp>
#include <sys/file.h>
#include <sys/stat.h>

#include "projects/dirfunctions.h"
#include "projects/manageproject.h"
#include "projects/ziptools.h"
#include "base/pooltask.h"
#include "common/seams.h"
#include "tests/common/rowlanguage.h"
#include "tests/common/testmain.h"
#include "tests/common/unprivileged.h"
#include "tests/projects/projectfixture.h"

using Fixture::readBytes;
using Fixture::writeBytes;
using Fixture::zipEntries;

class tst_Package : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void package();
    void entryWithOtherEnding();
    void libFolder_data();
    void libFolder();
    void defaultPathReplacesOldPackage();
    void debugPackage_data();
    void debugPackage();
    void failures_data();
    void failures();
    void linksInsideAndShortTexts();
    void firstFailingFileIsReported();
    void concurrentBuilds();
    void killedBuildLeavesNothingBehind();
    void shippedPrefixesAreLua();
    void archivePacksWhatWasListed_data();
    void archivePacksWhatWasListed();
    void stopInsideALargeFile();

private:
    // A project "Game" with scripts in sub-folders, layouts, pictures.
    ManageProject* makeGame(const QString& work, const QString& name = "Game");
    // Gives lowercase hex, the same form that manifest.json stores in bin_sha1, so the two can be
    // compared directly.
    QByteArray sha1(const QByteArray& bytes) { return QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex(); }
    // Checks header and archive; returns the outer entries.
    QMap<QString, QByteArray> openPackage(const QString& path);
    // Lists the build's temporary folders and .qmr1 files in the project folder, hidden ones
    // included, so that any of them left behind makes the comparison fail.
    QStringList leftovers(const QString& projectPath);

    // Created again in init before every test function and every data row, and deleted in cleanup.
    QTemporaryDir* m_work = nullptr;
    // Owns every project made by makeGame; cleanup deletes them before the work tree is removed.
    QList<ManageProject*> m_projects;
    // Used as res/pic.png, so binary content must come through packing byte for byte.
    QByteArray m_picture;
};

void tst_Package::init()
{
    m_work = new QTemporaryDir;
    m_picture.clear();
    // Fills 70000 bytes with a fixed arithmetic pattern that varies from byte to byte and is the
    // same on every run.
    for (int i = 0; i < 70000; ++i)
        m_picture.append(char((i * 2654435761u) >> 13));
}

void tst_Package::cleanup()
{
    // The projects are deleted before their folders are removed from under them.
    qDeleteAll(m_projects);
    m_projects.clear();
    Fixture::removeTreeByBytes(m_work->path());
    delete m_work;
    m_work = nullptr;
    // The "nolibs" failure row moves the program folder and debugPackage sets a local IP; both are
    // put back so the next test starts from the defaults.
    Seams::setProgramDir(QStringLiteral(TAVRIN_PROGRAM_DIR));
    ManageProject::SetLocalIp(QString());
}

ManageProject* tst_Package::makeGame(const QString& work, const QString& name)
{
    const QString folder = work + "/" + name;
    QDir().mkpath(folder);
    auto* project = new ManageProject;
    m_projects << project;
    // createMyProject writes Game.qmrproj and the qmr folder layout that the files below are
    // written into.
    project->createMyProject(folder + "/" + name + ".qmrproj", true);
    // The carriage return lets package() check that CR LF becomes LF in the packed copy while the
    // source file keeps it.
    writeBytes(folder + "/qmr/src/main.lua", "print('hi')\r\nreturn 1\n");
    writeBytes(folder + "/qmr/src/A/x.lua", "local x = 1\n");
    // A file that is not Lua and sits among the scripts; it is still packed unchanged into
    // bin.qmc.
    writeBytes(folder + "/qmr/src/notes.txt", "not checked, still packed");
    writeBytes(folder + "/qmr/src/" + QString::fromUtf8("中文.lua"), "-- name in UTF-8\n");
    writeBytes(folder + "/qmr/ui/extra.json", "{\"view\":\"div\"}");
    writeBytes(folder + "/qmr/res/pic.png", m_picture);
    // 3000 zero bytes in a nested res folder, so the package must contain the sub-folder entry as
    // well as the file.
    writeBytes(folder + "/qmr/res/sub/data.bin", QByteArray(3000, '\0'));
    return project;
}

QMap<QString, QByteArray> tst_Package::openPackage(const QString& path)
{
    // A package that is none fails the test that opens it, whatever the
    // caller goes on to compare.
    const QByteArray bytes = readBytes(path);
    // The expected header is built with an explicit length of 8 so that its embedded NUL bytes are
    // part of the comparison.
    if (bytes.left(8) != QByteArray("qmr\0" "000\0", 8)) {
        // qFail records the failure at this point; the empty map returned makes every later lookup
        // by the caller come back empty.
        QTest::qFail(qPrintable("no package header in " + path), __FILE__, __LINE__);
        return {};
    }
    bool ok = false;
    const QMap<QString, QByteArray> entries = zipEntries(bytes.mid(8), &ok);
    if (!ok) {
        QTest::qFail(qPrintable("the bytes after the header of " + path + " are no zip archive"), __FILE__,
                     __LINE__);
        return {};
    }
    return entries;
}

QStringList tst_Package::leftovers(const QString& projectPath)
{
    // Both patterns are matched by name only, so folders, plain files and links are all listed
    // alike.
    return QDir(projectPath).entryList({"studio_temp_directory*", "*.qmr1"},
                                       QDir::Dirs | QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

void tst_Package::package()
{
    ManageProject* game = makeGame(m_work->path());
    const QString folder = game->getProjectPath();
    const QString out = m_work->path() + "/out.qmr";
    // Large files take another road through the archive writer than small ones.
    QByteArray big;
    // Appends decimal numbers and commas until the buffer reaches at least 5 * 1024 * 1024 =
    // 5242880 bytes.
    for (int i = 0; big.size() < 5 * 1024 * 1024; ++i)
        big += QByteArray::number(i) + ",";
    QVERIFY(writeBytes(folder + "/qmr/res/big.bin", big));
    QCOMPARE(game->zipProject(out, false), QString());

    const QMap<QString, QByteArray> entries = openPackage(out);
    QCOMPARE(entries.value("res/big.bin"), big);
    QVERIFY(!entries.isEmpty());
    // Folder entries end in a slash; layout.json and style.json come from createMyProject, and
    // extra.json from makeGame.
    for (const QString& name : {"bin.qmc", "manifest.json", "ui/", "ui/layout.json", "ui/style.json",
                                "ui/extra.json", "res/", "res/pic.png", "res/sub/", "res/sub/data.bin"})
        QVERIFY2(entries.contains(name), qPrintable(name));
    // Scripts travel only inside bin.qmc; with an empty lib folder there are no lib entries either
    // (see libFolder).
    for (const QString& name : entries.keys())
        QVERIFY2(!name.startsWith("src") && !name.startsWith("lib"), qPrintable(name));
    QCOMPARE(entries.value("res/pic.png"), m_picture);

    const QJsonObject manifest = QJsonDocument::fromJson(entries.value("manifest.json")).object();
    QCOMPARE(manifest.value("bin_sha1").toString().toLatin1(), sha1(entries.value("bin.qmc")));
    QCOMPARE(manifest.value("main").toString(), QString("main.lua"));
    QCOMPARE(manifest.value("tengine").toInt(), 100);

    bool ok = false;
    const QMap<QString, QByteArray> inner = zipEntries(entries.value("bin.qmc"), &ok);
    QVERIFY(ok);
    // Carriage returns go, the prefix stands right before the first character.
    QCOMPARE(inner.value("main.lua"), (ManageProject::entryPrefix() + ";print('hi')\nreturn 1\n").toUtf8());
    QCOMPARE(inner.value("A/x.lua"), QByteArray("local x = 1\n"));
    QVERIFY(inner.contains("A/"));
    QCOMPARE(inner.value("notes.txt"), QByteArray("not checked, still packed"));
    QVERIFY(inner.contains(QString::fromUtf8("中文.lua")));

    // An independent reader agrees: every entry's CRC and size check out.
    for (const QByteArray& archive : {readBytes(out).mid(8), entries.value("bin.qmc")}) {
        const QString file = m_work->path() + "/check.zip";
        QVERIFY(writeBytes(file, archive));
        QProcess unzip;
        unzip.start("unzip", {"-tq", file});
        QVERIFY(unzip.waitForFinished(20000));
        QVERIFY2(unzip.exitCode() == 0, unzip.readAllStandardOutput().constData());
    }

    // The project itself is untouched and nothing is left behind.
    QCOMPARE(readBytes(folder + "/qmr/src/main.lua"), QByteArray("print('hi')\r\nreturn 1\n"));
    QCOMPARE(leftovers(folder), QStringList());
    // The manifest on disk keeps its empty bin_sha1; the hash is written only into the packed
    // copy.
    QCOMPARE(readBytes(folder + "/qmr/manifest.json"),
             QByteArray(R"({"bin_sha1":"","main":"main.lua","tengine":100,"version":"1.0.0"})"));
}

void tst_Package::entryWithOtherEnding()
{
    // Files that are not text reach the temporary copy as links to the
    // project's own files; rewriting the copy must not reach through.
    ManageProject* game = makeGame(m_work->path());
    const QString start = game->getSourcePath() + "/start.bin";
    QVERIFY(writeBytes(start, "print('start')\n"));
    // The empty path reads the project's own manifest; the edited values are written back with no
    // library entries.
    QVariantMap values = game->getJsonFile(QString());
    values["main"] = "start.bin";
    game->createJsonFile(values, {}, QString());
    const QString out = m_work->path() + "/out.qmr";
    // The entry script gets the prefix even though its ending is not .lua.
    QCOMPARE(game->zipProject(out, false), QString());
    QCOMPARE(zipEntries(openPackage(out).value("bin.qmc")).value("start.bin"),
             (ManageProject::entryPrefix() + ";print('start')\n").toUtf8());
    // The source script and the picture are unchanged after the build, which rewrote the temporary
    // copy.
    QCOMPARE(readBytes(start), QByteArray("print('start')\n"));
    QCOMPARE(readBytes(game->getResPath() + "/pic.png"), m_picture);
}

void tst_Package::libFolder_data()
{
    // Files written under qmr/lib before packing; each is given the content "native".
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<bool>("removeLib");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("empty lib") << QStringList() << false << QStringList();
    QTest::newRow("no lib folder") << QStringList() << true << QStringList();
    // Each library file is packed with its lib/ folder entry, whatever its ending or its letter
    // case.
    QTest::newRow("native library") << QStringList{"x.so"} << false << QStringList{"lib/", "lib/x.so"};
    QTest::newRow("package library") << QStringList{"y.QMR"} << false << QStringList{"lib/", "lib/y.QMR"};
    // A lib folder holding only a sub-folder is packed with both folder entries.
    QTest::newRow("only a sub-folder") << QStringList{"sub/z.so"} << false
                                       << QStringList{"lib/", "lib/sub/", "lib/sub/z.so"};
}

void tst_Package::libFolder()
{
    QFETCH(QStringList, files);
    QFETCH(bool, removeLib);
    QFETCH(QStringList, expected);
    ManageProject* game = makeGame(m_work->path());
    const QString lib = game->getProjectPath() + "/qmr/lib";
    // createMyProject made qmr/lib empty, so rmdir succeeds; without the folder the build must
    // still succeed and pack no lib entries.
    if (removeLib)
        QVERIFY(QDir().rmdir(lib));
    for (const QString& f : files)
        QVERIFY(writeBytes(lib + "/" + f, "native"));
    const QString out = m_work->path() + "/out.qmr";
    QCOMPARE(game->zipProject(out, false), QString());
    const QMap<QString, QByteArray> entries = openPackage(out);
    QVERIFY(entries.contains("manifest.json") && entries.contains("bin.qmc"));
    QStringList libEntries;
    for (const QString& name : entries.keys()) {
        if (name.startsWith("lib"))
            libEntries << name;
    }
    QCOMPARE(libEntries, expected);
    // The build neither creates a missing lib folder nor removes an existing one.
    QVERIFY(QFileInfo(lib).isDir() != removeLib);
}

void tst_Package::defaultPathReplacesOldPackage()
{
    ManageProject* game = makeGame(m_work->path());
    const QString package = game->getProjectPath() + "/Game.qmr";
    QVERIFY(writeBytes(package, QByteArray(100000, 'x')));
    // An empty output path makes the build write Game.qmr in the project folder; the 100000 'x'
    // bytes already there must be replaced by a real package.
    QCOMPARE(game->zipProject(QString(), false), QString());
    QVERIFY(openPackage(package).contains("bin.qmc"));
}

void tst_Package::debugPackage_data()
{
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("main");
    QTest::addColumn<QString>("module");
    // The module column is the entry path with ".lua" removed and its slash kept, as the debug
    // start script requires it.
    QTest::newRow("entry in src") << "192.168.1.5" << "main.lua" << "main";
    QTest::newRow("entry in a sub-folder") << "10.0.0.9" << "game/run.lua" << "game/run";
    // With no IP set, "#ip#" becomes an empty string, so the script starts the debugger with ""
    // and port 8173.
    QTest::newRow("no device yet") << "" << "main.lua" << "main";
}

void tst_Package::debugPackage()
{
    QFETCH(QString, ip);
    QFETCH(QString, main);
    QFETCH(QString, module);
    ManageProject* game = makeGame(m_work->path());
    const QString src = game->getSourcePath();
    QVERIFY(writeBytes(src + "/game/run.lua", "print('run')\n"));
    QVariantMap values = game->getJsonFile(QString());
    values["main"] = main;
    game->createJsonFile(values, {{"libA", "init_a"}}, QString());
    // A static setting shared by every build; cleanup clears it again.
    ManageProject::SetLocalIp(ip);

    const QString out = m_work->path() + "/debug.qmr";
    QCOMPARE(game->zipProject(out, true), QString());
    const QMap<QString, QByteArray> entries = openPackage(out);
    const QJsonObject manifest = QJsonDocument::fromJson(entries.value("manifest.json")).object();
    // In a debug package the manifest starts the debugger script; clib_entries holds the one pair
    // given to createJsonFile above.
    QCOMPARE(manifest.value("main").toString(), QString("vorndebug.lua"));
    QCOMPARE(manifest.value("bin_sha1").toString().toLatin1(), sha1(entries.value("bin.qmc")));
    QCOMPARE(manifest.value("clib_entries").toArray().size(), 1);

    // The template, byte for byte: two lines ended by CR LF.  The start
    // script is written with line feeds only.
    QFile templ(":/vorndebug.lua");
    QVERIFY(templ.open(QIODevice::ReadOnly));
    QCOMPARE(templ.readAll(), QByteArray("require(\"vorndebug.mobdebug\").start(\"#ip#\", 8173)\r\n"
                                         "require(\"#main#\")\r\n"));
    const QMap<QString, QByteArray> inner = zipEntries(entries.value("bin.qmc"));
    // The packed script is the template with the prefix and a semicolon in front, CR LF turned
    // into LF, and #ip# and #main# filled in.
    const QString start = ManageProject::entryPrefix() + ";require(\"vorndebug.mobdebug\").start(\"" + ip
        + "\", 8173)\nrequire(\"" + module + "\")\n";
    QCOMPARE(QString::fromUtf8(inner.value("vorndebug.lua")), start);
    // The debugger library is packed under vorndebug/ together with its sub-folders.
    QVERIFY(inner.contains("vorndebug/"));
    QVERIFY(inner.contains("vorndebug/mobdebug.lua"));
    QVERIFY(inner.contains("vorndebug/wire.lua"));
    QVERIFY(inner.contains("vorndebug/socket/"));
    QVERIFY(inner.contains("vorndebug/socket/http.lua"));
    // The project's own entry script travels as it is.
    QCOMPARE(inner.value("main.lua"), QByteArray("print('hi')\r\nreturn 1\n"));
    QCOMPARE(inner.value("game/run.lua"), QByteArray("print('run')\n"));
    QCOMPARE(leftovers(game->getProjectPath()), QStringList());
    // The project's manifest still names its own entry script.
    QCOMPARE(game->getJsonFile(QString()).value("main").toString(), main);
}

void tst_Package::failures_data()
{
    // Each kind value selects a setup step in failures(); the "main:", "link:", "name:" and
    // "rawname:" kinds carry their argument after the colon.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("debug");
    // Part of the expected error text; %src, %qmr and %project are replaced with real paths before
    // the comparison.
    QTest::addColumn<QString>("message");

    // Both b.lua and A/a.LUA are broken; the error must name the file in the sub-folder, which
    // also shows that the check matches the .lua ending regardless of letter case.
    QTest::newRow("Lua error in a sub-folder") << "lua" << false << "A/a.LUA";
    QTest::newRow("JSON error") << "json" << false << "/qmr/ui/bad.json:";
    // A broken script and a broken layout at once: the error is the Lua one, so scripts are
    // checked first.
    QTest::newRow("Lua errors come before JSON errors") << "both" << false << "A/a.LUA";
    QTest::newRow("entry script outside src") << "main:../../evil.lua" << false << "not inside";
    QTest::newRow("absolute entry script") << "main:/etc/hostname" << false << "not inside";
    QTest::newRow("debug entry outside src") << "main:../x.lua" << true << "not inside";
    // A missing entry script is reported by its full path, in debug builds as well.
    QTest::newRow("entry script missing") << "main:none.lua" << false << "%src/none.lua";
    QTest::newRow("debug entry script missing") << "main:none.lua" << true << "%src/none.lua";
    // The link target is relative to the work folder, which lies outside the project, so each of
    // these links points out of the project.
    QTest::newRow("folder link out of src") << "link:src/ext=outside" << false << "%src/ext";
    QTest::newRow("folder link out of res") << "link:res/assets=outside" << false << "%qmr/res/assets";
    QTest::newRow("entry script links out") << "link:src/main.lua=outside/x.lua" << true << "%src/main.lua";
    QTest::newRow("link to nowhere") << "link:ui/gone.json=Game/none.json" << false << "%qmr/ui/gone.json";
    // A link to itself, to a folder that contains it, or to the project folder each makes
    // following it endless; the error names the link.
    QTest::newRow("link to itself") << "link:src/self.lua=Game/qmr/src/self.lua" << false << "%src/self.lua";
    QTest::newRow("link to the folder above") << "link:src/up=Game/qmr" << false << "%src/up";
    QTest::newRow("debug: link to its own folder") << "link:src/A/back=Game/qmr/src/A" << true << "%src/A/back";
    QTest::newRow("link to the project folder") << "link:res/project=Game" << false << "%qmr/res/project";
    // A script in a single-byte Cyrillic code that the build cannot read as known text.
    QTest::newRow("script of no known text code") << "cyrillic" << false << "%src/ru.lua";
    // Links that stay inside the project are followed, and a script broken behind one is reported
    // as the project name, "->", and the path under the link target.
    QTest::newRow("broken script behind a link inside the project") << "link:src/shared=Game/shared" << false
                                                                     << "Game->shared/util.lua";
    QTest::newRow("debug: broken entry script behind a link")
        << "link:src/main.lua=Game/scripts/main.lua" << true << "Game->main.lua";
    // start.txt holds plain words, so an entry script with any ending is checked as Lua.
    QTest::newRow("entry script fails the second check") << "main:start.txt" << false << "start.txt";
    QTest::newRow("package folder missing") << "nofolder" << false << "save file(";
    // In debug builds, an empty program folder leaves the debugger library missing; the error
    // gives the path and the reason.
    QTest::newRow("debugger library missing")
        << "nolibs" << true << "lualibs/vorndebug) failed\nthe file or its folder does not exist";
    // Name bytes that are not valid UTF-8 are shown as \x escapes; the table doubles each
    // backslash.
    QTest::newRow("script name not UTF-8") << "rawname:file" << false << "%src/A/b\\xFF\\xFE.lua";
    QTest::newRow("debug: resource folder name not UTF-8") << "rawname:folder" << true << "%qmr/res/\\xC3(";
    // Names the phone cannot unpack are refused before anything is sent (a
    // backslash of a name is shown doubled, as on every row).
    QTest::newRow("script name with a backslash") << "name:src/back\\slash.lua" << false
                                                   << "%src/back\\\\slash.lua holds \\ or :";
    QTest::newRow("resource name with a colon") << "name:res/a:b.png" << false << "%qmr/res/a:b.png holds";
    QTest::newRow("debug: folder name with a colon") << "name:res/c:d/e.bin" << true << "%qmr/res/c:d holds";
    QTest::newRow("layout folder with a backslash") << "name:ui/x\\y/page.json" << false << "%qmr/ui/x\\\\y holds";
    // Packed as the defaults, it would start the wrong script or none.
    QTest::newRow("manifest is a pipe") << "manifest:pipe" << false << "%qmr/manifest.json";
    QTest::newRow("manifest of no known set") << "manifest:text" << true << "%qmr/manifest.json";
    // What keeps the build from reading or writing is said with its reason.
    QTest::newRow("manifest this user may not read")
        << "manifest:unreadable" << false << "open file(%qmr/manifest.json) failed\npermission denied";
    QTest::newRow("read-only project folder")
        << "readonly" << false << "cannot create the temporary folder in %project\npermission denied";
}

void tst_Package::failures()
{
    QFETCH(QString, kind);
    QFETCH(bool, debug);
    QFETCH(QString, message);
    // Both rows depend on permission bits, so they go through UNPRIVILEGED_ROW before any setup.
    if (kind == "manifest:unreadable" || kind == "readonly")
        UNPRIVILEGED_ROW();

    ManageProject* game = makeGame(m_work->path());
    // A file outside the project that the outward links below can reach.
    QVERIFY(writeBytes(m_work->path() + "/outside/secret.txt", "secret"));
    const QString folder = game->getProjectPath();
    QString out = m_work->path() + "/out.qmr";
    const QByteArray old("an older package");
    QVERIFY(writeBytes(out, old));

    if (kind == "lua" || kind == "both") {
        QVERIFY(writeBytes(folder + "/qmr/src/b.lua", "local = 2"));
        QVERIFY(writeBytes(folder + "/qmr/src/A/a.LUA", "x = = 1"));
    }
    if (kind == "json" || kind == "both")
        QVERIFY(writeBytes(folder + "/qmr/ui/bad.json", "{\"view\":"));
    if (kind.startsWith("main:")) {
        const QString main = kind.mid(5);
        // Written for every "main:" row; only the "main:start.txt" row points the manifest at it.
        QVERIFY(writeBytes(folder + "/qmr/src/start.txt", "this is no Lua"));
        QVariantMap values = game->getJsonFile(QString());
        values["main"] = main;
        game->createJsonFile(values, {}, QString());
    }
    if (kind.startsWith("link:")) {
        // For "link:src/ext=outside", the link is qmr/src/ext and it points to <work>/outside.
        const QString link = kind.mid(5).section('=', 0, 0);
        const QString target = m_work->path() + "/" + kind.section('=', 1);
        QVERIFY(writeBytes(m_work->path() + "/outside/x.lua", "print('from outside')"));
        // Broken scripts inside the project but outside qmr; the link rows that point here show
        // that links are followed.
        QVERIFY(writeBytes(folder + "/shared/util.lua", "x = = 1"));
        QVERIFY(writeBytes(folder + "/scripts/main.lua", "print(("));
        // Removes whatever is at the link's place first, such as src/main.lua, so that QFile::link
        // can create it.
        QFile::remove(folder + "/qmr/" + link);
        QVERIFY(QFile::link(target, folder + "/qmr/" + link));
    }
    if (kind == "cyrillic") {
        const QString ru = QString::fromUtf8("-- Это русский текст для проверки кодировки файла скрипта\n");
        QVERIFY(writeBytes(folder + "/qmr/src/ru.lua", QTextCodec::codecForName("windows-1251")->fromUnicode(ru)));
    }
    if (kind == "rawname:file")
        QVERIFY(Fixture::writeRawName(folder + "/qmr/src/A", "b\xff\xfe.lua", "x = 1"));
    if (kind == "rawname:folder") {
        // The folder name is passed to mkdir as raw bytes so that it stays outside UTF-8.
        const QByteArray raw = QFile::encodeName(folder) + "/qmr/res/\xc3(";
        QCOMPARE(::mkdir(raw.constData(), 0755), 0);
        QVERIFY(Fixture::writeRawName(folder + "/qmr/res", "\xc3(/data.bin", "data"));
    }
    if (kind.startsWith("name:"))
        QVERIFY(writeBytes(folder + "/qmr/" + kind.mid(5), kind.endsWith(".lua") ? "return 1\n" : "{}"));
    if (kind == "nofolder")
        out = m_work->path() + "/missing/out.qmr";
    const QString manifest = folder + "/qmr/manifest.json";
    if (kind == "manifest:pipe") {
        QVERIFY(QFile::remove(manifest));
        // The manifest is replaced by a named pipe with the same name; the error must name the
        // manifest.
        QCOMPARE(::mkfifo(QFile::encodeName(manifest).constData(), 0600), 0);
    }
    if (kind == "manifest:text")
        QVERIFY(writeBytes(manifest, "{\"main\":\"\xff\xfe.lua\"}"));
    if (kind == "manifest:unreadable")
        QCOMPARE(::chmod(QFile::encodeName(manifest).constData(), 0), 0);
    if (kind == "readonly")
        QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0555), 0);
    // Runs on every exit from this function, including an early QVERIFY return, so that cleanup
    // can still delete the tree.
    const auto writable = qScopeGuard([&] {
        if (kind == "readonly")
            ::chmod(QFile::encodeName(folder).constData(), 0755);
        if (kind == "manifest:unreadable")
            ::chmod(QFile::encodeName(manifest).constData(), 0644);
    });
    // Pointing the program folder at an empty folder removes the debugger library; cleanup
    // restores the real folder.
    QTemporaryDir emptyProgramDir;
    if (kind == "nolibs")
        Seams::setProgramDir(emptyProgramDir.path());

    // %src is replaced first, so a %src inside %qmr text is never turned into a %qmr path.
    message.replace("%src", game->getSourcePath()).replace("%qmr", folder + "/qmr").replace("%project", folder);
    const QString error = game->zipProject(out, debug);
    QVERIFY2(error.contains(message), qPrintable(error));
    // The error must not name the build's temporary folder, which the user never sees.
    QVERIFY2(!error.contains("studio_temp_directory"), qPrintable(error));
    QCOMPARE(leftovers(folder), QStringList());
    if (kind != "nofolder")
        QCOMPARE(readBytes(out), old);
    // No test case creates this folder, so the check holds for every row, not only for "nofolder".
    QCOMPARE(QDir(m_work->path() + "/missing").exists(), false);
    // No failed build falls back to writing a package at the default path.
    QVERIFY(!QFileInfo::exists(folder + "/Game.qmr"));
}

// What is checked is what is packed: links inside the project are followed
// by the checks as by the copy, and text arrives in UTF-8 whatever the set
// of the file, short ones included.
void tst_Package::linksInsideAndShortTexts()
{
    ManageProject* game = makeGame(m_work->path());
    const QString folder = game->getProjectPath();
    // Scripts and texts stored in GB18030 must be packed as UTF-8.
    QTextCodec* gb = QTextCodec::codecForName("GB18030");
    const QString main = QString::fromUtf8("-- 你好\nprint(\"你好\")\n");
    const QString readme = QString::fromUtf8("重新登录\n");
    QVERIFY(writeBytes(folder + "/qmr/src/main.lua", gb->fromUnicode(main)));
    QVERIFY(writeBytes(folder + "/qmr/res/readme.TXT", gb->fromUnicode(readme)));
    QVERIFY(writeBytes(folder + "/shared/util.lua", "return 'util'\n"));
    // A folder link and a file link, both pointing inside the project; their targets must be
    // packed as though they were plain files.
    QVERIFY(QFile::link(folder + "/shared", folder + "/qmr/src/shared"));
    QVERIFY(QFile::link(folder + "/qmr/res/pic.png", folder + "/qmr/res/same.png"));

    for (bool debug : {false, true}) {
        const QString out = m_work->path() + "/out.qmr";
        QCOMPARE(game->zipProject(out, debug), QString());
        const QMap<QString, QByteArray> entries = openPackage(out);
        const QMap<QString, QByteArray> inner = zipEntries(entries.value("bin.qmc"));
        QCOMPARE(inner.value("shared/util.lua"), QByteArray("return 'util'\n"));
        // The prefix is added only in the normal build; in both builds the GB18030 bytes arrive as
        // UTF-8.
        QCOMPARE(inner.value("main.lua"), ((debug ? QString() : ManageProject::entryPrefix() + ";") + main).toUtf8());
        // A text file in res with an upper-case .TXT ending is converted to UTF-8 too.
        QCOMPARE(entries.value("res/readme.TXT"), readme.toUtf8());
        QCOMPARE(entries.value("res/same.png"), m_picture);
    }
    QCOMPARE(readBytes(folder + "/qmr/src/main.lua"), gb->fromUnicode(main));
    // The link in the project stays a link after both builds.
    QVERIFY(QFileInfo(folder + "/qmr/src/shared").isSymLink());
}

void tst_Package::firstFailingFileIsReported()
{
    ManageProject* game = makeGame(m_work->path());
    const QString src = game->getSourcePath();
    QVERIFY(writeBytes(src + "/b.lua", "local = 1"));
    QVERIFY(writeBytes(src + "/A/x.lua", "x = = 1"));
    // The check runs on a Lua state owned here, which is closed right after the call.
    lua_State* state = luaL_newstate();
    const QString error = game->chechAllLuaCode(QDir(src), state);
    lua_close(state);
    QVERIFY2(error.contains("A/x.lua"), qPrintable(error));
}

void tst_Package::concurrentBuilds()
{
    ManageProject* game = makeGame(m_work->path());
    ManageProject* other = makeGame(m_work->path(), "Other");
    const QString a = m_work->path() + "/a.qmr", b = m_work->path() + "/b.qmr", c = m_work->path() + "/c.qmr";
    // Three builds run at the same time: the same project in a normal and a debug build, and a
    // second project; each lambda captures by reference and finishes before the function leaves.
    const auto first = PoolTask<QString>::start([&]() { return game->zipProject(a, false); });
    const auto second = PoolTask<QString>::start([&]() { return game->zipProject(b, true); });
    const auto third = PoolTask<QString>::start([&]() { return other->zipProject(c, false); });
    QCOMPARE(first.result(), QString());
    QCOMPARE(second.result(), QString());
    QCOMPARE(third.result(), QString());
    for (const QString& path : {a, b, c}) {
        const QMap<QString, QByteArray> entries = openPackage(path);
        const QJsonObject manifest = QJsonDocument::fromJson(entries.value("manifest.json")).object();
        QCOMPARE(manifest.value("bin_sha1").toString().toLatin1(), sha1(entries.value("bin.qmc")));
    }
    // Only the debug build (b) holds the debugger start script, so the two builds of Game did not
    // mix their copies.
    QVERIFY(zipEntries(openPackage(b).value("bin.qmc")).contains("vorndebug.lua"));
    QVERIFY(!zipEntries(openPackage(a).value("bin.qmc")).contains("vorndebug.lua"));
    QCOMPARE(leftovers(game->getProjectPath()), QStringList());
}

// A build killed in the middle leaves its working copy; the next build
// removes it, and nothing else of that name: not a user's folder, not a
// folder behind a link, not the copy of a build still running elsewhere.
void tst_Package::killedBuildLeavesNothingBehind()
{
    ManageProject* game = makeGame(m_work->path());
    const QString folder = game->getProjectPath();
    const QString out = m_work->path() + "/out.qmr";

    QProcess child;
    child.setProcessEnvironment(TestEnv::childEnvironment(TestEnv::home()));
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QStringLiteral(PACKAGECHILD_PATH), {game->getProjectFileName(), out});
    QVERIFY(child.waitForStarted(10000));
    QVERIFY(child.waitForFinished(90000));
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    const QStringList killed = leftovers(folder);
    QVERIFY2(!killed.isEmpty(), "the killed build left no copy to sweep");

    // Names like ours that are not ours.
    const QByteArray mark("tavrin package build\n");
    QVERIFY(writeBytes(folder + "/studio_temp_directory-mine/notes.txt", "the user's"));
    QVERIFY(writeBytes(folder + "/studio_temp_directory-other.lock", "not a mark of ours\n"));
    QVERIFY(writeBytes(folder + "/studio_temp_directory-other/keep.txt", "keep"));
    QVERIFY(writeBytes(m_work->path() + "/outside/keep.txt", "outside"));
    // A link with a correctly marked lock; removing it must not reach the files of the outside
    // folder it points to.
    QVERIFY(QFile::link(m_work->path() + "/outside", folder + "/studio_temp_directory-link"));
    QVERIFY(writeBytes(folder + "/studio_temp_directory-link.lock", mark));
    // A build of another process still at work holds its mark locked.
    QVERIFY(writeBytes(folder + "/studio_temp_directory-live/src/main.lua", "print(1)"));
    QVERIFY(writeBytes(folder + "/studio_temp_directory-live.lock", mark));
    QFile live(folder + "/studio_temp_directory-live.lock");
    QVERIFY(live.open(QIODevice::ReadOnly));
    // Holding an exclusive lock on the marked lock file makes this copy look like the copy of a
    // build still running; 0 means the lock was taken.
    QCOMPARE(::flock(live.handle(), LOCK_EX | LOCK_NB), 0);

    // Taken after the decoys are made, so the expected list is this one minus only what the killed
    // build left.
    const QStringList others = leftovers(folder);
    QCOMPARE(game->zipProject(out, false), QString());
    QVERIFY(openPackage(out).contains("bin.qmc"));
    QStringList expected = others;
    for (const QString& name : killed)
        expected.removeAll(name);
    QCOMPARE(leftovers(folder), expected);
    QCOMPARE(readBytes(folder + "/studio_temp_directory-mine/notes.txt"), QByteArray("the user's"));
    QCOMPARE(readBytes(folder + "/studio_temp_directory-other/keep.txt"), QByteArray("keep"));
    QCOMPARE(readBytes(m_work->path() + "/outside/keep.txt"), QByteArray("outside"));
    QCOMPARE(readBytes(folder + "/studio_temp_directory-live/src/main.lua"), QByteArray("print(1)"));

    // Once that build has ended (its lock is gone), its copy goes too.
    live.close();
    QCOMPARE(game->zipProject(out, false), QString());
    expected.removeAll("studio_temp_directory-live");
    expected.removeAll("studio_temp_directory-live.lock");
    QCOMPARE(leftovers(folder), expected);
}

void tst_Package::shippedPrefixesAreLua()
{
    // Empty until a translation is loaded, so the prefix comes from the translation files.
    QCOMPARE(ManageProject::entryPrefix(), QString()); // no translation loaded
    for (const char* lang : {"cn", "en"}) {
        RowLanguage language(QStringLiteral("tavrin_%1.qm").arg(QLatin1String(lang)));
        QVERIFY(language.loaded());
        // Each shipped prefix must be a single line, so that the entry script's lines keep their
        // numbers, and must be Lua that runs with ";return 42" after it and returns 42.
        const QString prefix = ManageProject::entryPrefix();
        // The translation is released before the Lua checks, so a failed check cannot leave it
        // loaded.
        language.release();
        QVERIFY2(!prefix.isEmpty(), lang);
        QVERIFY(!prefix.contains('\n'));
        lua_State* state = luaL_newstate();
        const QByteArray chunk = (prefix + ";return 42").toUtf8();
        QCOMPARE(luaL_loadstring(state, chunk.constData()), LUA_OK);
        QCOMPARE(lua_pcall(state, 0, 1, 0), LUA_OK);
        QCOMPARE(lua_tointeger(state, -1), lua_Integer(42));
        lua_close(state);
    }
}

// The archive of a package's copy holds what the copy holds: a link put in
// the place of a file or folder after the folder was listed (or found there
// at the listing: the copy makes none) does not bring a file from outside
// into it, for small files deflated beside the writer and large ones streamed.
void tst_Package::archivePacksWhatWasListed_data()
{
    QTest::addColumn<QString>("swapped"); // below src: replaced by a link out once src is listed
    QTest::addColumn<bool>("listed");     // the link is there already when src is listed
    QTest::newRow("nothing changed") << "" << false;
    QTest::newRow("small file swapped for a link") << "small.bin" << false;
    QTest::newRow("large file swapped for a link") << "large.bin" << false;
    QTest::newRow("folder swapped for a link") << "sub" << false;
    QTest::newRow("a link there when listed") << "small.bin" << true;
}

void tst_Package::archivePacksWhatWasListed()
{
    QFETCH(QString, swapped);
    QFETCH(bool, listed);
    QTemporaryDir root;
    const QString src = root.path() + "/src";
    // The secret content is put in files outside src; the checks at the end look for these bytes
    // in every packed entry.
    const QByteArray secret("SECRET-KEY-0123456789");
    QVERIFY(writeBytes(root.path() + "/outside/sub/c.lua", secret));
    QVERIFY(writeBytes(root.path() + "/outside/id_rsa", secret));
    // Readable only by its owner, like a private key file.
    QVERIFY(QFile::setPermissions(root.path() + "/outside/id_rsa", QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    // large.bin is 4 * 1024 * 1024 + 1 = 4194305 bytes, while small.bin is 300 bytes.
    const QMap<QString, QByteArray> content{{"small.bin", QByteArray(300, 's')},
                                            {"large.bin", QByteArray(4 * 1024 * 1024 + 1, 'l')},
                                            {"sub/c.lua", "print('c')\n"}};
    for (auto it = content.begin(); it != content.end(); ++it)
        QVERIFY(writeBytes(src + "/" + it.key(), it.value()));

    const QString path = src + "/" + swapped;
    // "sub" is replaced by the outside folder and the two files by the outside file; with an empty
    // swapped value, swap is never called.
    const QString outside = root.path() + (swapped == "sub" ? "/outside/sub" : "/outside/id_rsa");
    const auto swap = [&] {
        if (QFileInfo(path).isDir())
            QDir(path).removeRecursively();
        else
            QFile::remove(path);
        return QFile::link(outside, path);
    };
    if (listed)
        QVERIFY(swap());
    // Its destructor resets every seam when the function ends, including an early return from a
    // failed check.
    struct Restore {
        ~Restore() { Seams::reset(); }
    } restore;
    bool changed = false;
    // Called after each folder is listed; the swap happens once, only for src itself (the path is
    // compared after cleanPath), and only in rows where the link is not already there.
    Seams::afterFolderListed = [&](const QString& folder) {
        if (!swapped.isEmpty() && !listed && !changed && QDir::cleanPath(folder) == src)
            changed = swap();
    };

    const QString archive = root.path() + "/bin.qmc";
    const QString error = ZipTools::writeFolderArchive(src, archive);
    // The hook fired exactly for the rows that swap after listing.
    QCOMPARE(changed, !swapped.isEmpty() && !listed);
    if (swapped.isEmpty()) {
        QCOMPARE(error, QString());
        bool ok = false;
        const QMap<QString, QByteArray> entries = zipEntries(readBytes(archive), &ok);
        QVERIFY(ok);
        for (auto it = content.begin(); it != content.end(); ++it)
            QCOMPARE(entries.value(it.key()), it.value());
    } else {
        // A swapped row must fail and leave no archive at all, not a partial one.
        QVERIFY(!error.isEmpty());
        QVERIFY(!QFileInfo::exists(archive));
    }
    // Runs for every row: whatever archive was written holds no entry that contains the outside
    // bytes.
    const QMap<QString, QByteArray> packed = zipEntries(readBytes(archive));
    for (auto it = packed.begin(); it != packed.end(); ++it)
        QVERIFY2(!it.value().contains(secret), qPrintable(it.key()));
}

// A stop is heard between the pieces of a file too large to deflate in one
// go, not only once it is in; the archive it was to replace stays.
void tst_Package::stopInsideALargeFile()
{
    QTemporaryDir root;
    const QString src = root.path() + "/src";
    // 32 MiB in one file, enough to be written in several pieces.
    QVERIFY(writeBytes(src + "/large.bin", QByteArray(32 * 1024 * 1024, 'l')));
    const QString archive = root.path() + "/bin.qmc";
    QVERIFY(writeBytes(archive, "earlier"));
    int asked = 0;
    // Asked before the file and then between its pieces: the third ask
    // comes inside it.
    const QString error = ZipTools::writeFolderArchive(src, archive, [&asked] { return ++asked >= 3; });
    // The error is the same text the package build gives for a stop.
    QCOMPARE(error, packageStoppedText());
    QCOMPARE(readBytes(archive), QByteArray("earlier"));
}

TAVRIN_TEST_MAIN(tst_Package)
#include "tst_package.moc"
