/*
 * Tests how ManageProject writes and reads a project's manifest.json. init gives each test
 * function a fresh temporary folder with P/qmr and a project pointed at P/P.qmrproj, and cleanup
 * drops both again. createJsonFile writes the member map plus the library map, which becomes the
 * clib_entries array, as compact JSON with sorted keys. getJsonFile reads the members back without
 * clib_entries, and getClibSetting reads that array on its own. With no folder name the file is
 * P/qmr/manifest.json, and with "temp" it is P/temp/manifest.json.
 */
#include <QJsonDocument>
#include <QTemporaryDir>

#include "projects/manageproject.h"
#include "tests/common/testmain.h"
#include "tests/projects/projectfixture.h"

using Fixture::readBytes;
using Fixture::writeBytes;

class tst_Manifest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void write_data();
    void write();
    void read_data();
    void read();
    void readBackWhatWasWritten();
    void otherFolder();

private:
    // Raw pointer deleted by hand in init and cleanup, so each test function gets a new, empty
    // folder.
    QTemporaryDir* m_dir = nullptr;
    std::unique_ptr<ManageProject> m_project;
    QString manifest() const { return m_dir->path() + "/P/qmr/manifest.json"; }
};

void tst_Manifest::init()
{
    // Also removes a folder whose cleanup did not run; the first time m_dir is null and the delete
    // does nothing.
    delete m_dir;
    m_dir = new QTemporaryDir;
    QDir().mkpath(m_dir->path() + "/P/qmr");
    m_project.reset(new ManageProject);
    m_project->saveMyProject(m_dir->path() + "/P/P.qmrproj"); // sets the paths only
}

void tst_Manifest::cleanup()
{
    m_project.reset();
    delete m_dir;
    m_dir = nullptr;
}

// The members a manifest has when none can be read; tengine is an int here, and read checks that
// type in the no-file case.
static QVariantMap defaults()
{
    return {{"main", "main.lua"}, {"bin_sha1", ""}, {"version", "1.0.0"}, {"tengine", 100}};
}

void tst_Manifest::write_data()
{
    QTest::addColumn<QVariantMap>("map");
    QTest::addColumn<QVariantMap>("libs");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("new project, 65 bytes")
        << defaults() << QVariantMap()
        << QByteArray(R"({"bin_sha1":"","main":"main.lua","tengine":100,"version":"1.0.0"})");
    // clib_entries objects are sorted by library name rather than by export, and each object's own
    // keys are sorted too.
    QTest::newRow("native libraries sorted by name")
        << defaults() << QVariantMap{{"libB", "luaopen_b"}, {"libA", "init_a"}}
        << QByteArray(R"({"bin_sha1":"","clib_entries":[{"export":"init_a","name":"libA"},)"
                      R"({"export":"luaopen_b","name":"libB"}],"main":"main.lua","tengine":100,"version":"1.0.0"})");
    QVariantMap saved = defaults();
    saved["tengine"] = "100";
    saved["Zkey"] = "upper case sorts first";
    // Values keep their type, so the string "100" stays quoted, and Zkey sorts ahead of the
    // lowercase keys.
    QTest::newRow("attribute dialog strings")
        << saved << QVariantMap()
        << QByteArray(R"({"Zkey":"upper case sorts first","bin_sha1":"","main":"main.lua","tengine":"100","version":"1.0.0"})");
    QVariantMap unicode = defaults();
    unicode["main"] = QString::fromUtf8("启动/主.lua");
    unicode["version"] = QString::fromUtf8("版本\"1\"\n");
    // Non-ASCII text is written as raw UTF-8, while the quotes and the newline are escaped.
    QTest::newRow("non-ASCII and escapes")
        << unicode << QVariantMap()
        << QByteArray(R"({"bin_sha1":"","main":")") + QString::fromUtf8("启动/主.lua").toUtf8()
               + QByteArray(R"(","tengine":100,"version":")") + QString::fromUtf8("版本").toUtf8()
               + QByteArray(R"(\"1\"\n"})");
    QVariantMap replaced = defaults();
    replaced["clib_entries"] = "stale";
    // A clib_entries member already in the map is replaced by the library list.
    QTest::newRow("library list replaces a stale key")
        << replaced << QVariantMap{{"x", "y"}}
        << QByteArray(R"({"bin_sha1":"","clib_entries":[{"export":"y","name":"x"}],"main":"main.lua","tengine":100,"version":"1.0.0"})");
}

void tst_Manifest::write()
{
    QFETCH(QVariantMap, map);
    QFETCH(QVariantMap, libs);
    QFETCH(QByteArray, expected);
    m_project->createJsonFile(map, libs, QString());
    QCOMPARE(readBytes(manifest()), expected);
}

void tst_Manifest::read_data()
{
    QTest::addColumn<QByteArray>("text"); // null: no file
    QTest::addColumn<QVariantMap>("members");
    QTest::addColumn<QVariantMap>("libs");

    QTest::newRow("missing file gives defaults") << QByteArray() << defaults() << QVariantMap();
    QTest::newRow("empty file gives defaults") << QByteArray("") << defaults() << QVariantMap();
    // A missing, empty or unparsable file gives the defaults, while a valid document that is empty
    // or is not an object gives an empty map.
    QTest::newRow("broken text gives defaults") << QByteArray("{") << defaults() << QVariantMap();
    QTest::newRow("empty object is no defaults") << QByteArray("{}") << QVariantMap() << QVariantMap();
    QTest::newRow("not an object") << QByteArray("5") << QVariantMap() << QVariantMap();
    QTest::newRow("pretty-printed")
        << QByteArray("{\r\n  \"main\" : \"a.lua\",\n\t\"tengine\": 7 \n}\n")
        << QVariantMap{{"main", "a.lua"}, {"tengine", 7.0}} << QVariantMap();
    // Text after the first object is ignored rather than making the whole file count as broken.
    QTest::newRow("first of several objects")
        << QByteArray(R"({"main":"first.lua"},{"main":"second.lua"})") << QVariantMap{{"main", "first.lua"}}
        << QVariantMap();
    // A later entry with the same name replaces the earlier export, and an entry without an export
    // maps to an empty string.
    QTest::newRow("libraries read apart, later name wins")
        << QByteArray(R"({"main":"m.lua","clib_entries":[{"name":"x","export":"one"},{"name":"y"},{"name":"x","export":"two"}]})")
        << QVariantMap{{"main", "m.lua"}} << QVariantMap{{"x", "two"}, {"y", ""}};
    QTest::newRow("no-break space read as space")
        << QByteArray("{\"version\":\"1\xC2\xA0" "0\"}") << QVariantMap{{"version", "1 0"}} << QVariantMap();
}

void tst_Manifest::read()
{
    QFETCH(QByteArray, text);
    QFETCH(QVariantMap, members);
    QFETCH(QVariantMap, libs);
    // A null text writes no file at all, unlike the empty row, which writes a zero-byte file.
    if (!text.isNull())
        QVERIFY(writeBytes(manifest(), text));
    const QVariantMap read = m_project->getJsonFile(QString());
    QCOMPARE(read, members);
    QCOMPARE(m_project->getClibSetting(QString()), libs);
    if (text.isNull())
        QCOMPARE(read.value("tengine").userType(), int(QMetaType::Int));
}

void tst_Manifest::readBackWhatWasWritten()
{
    const QByteArray original =
        R"({"Extra":[1,2.5,true,null],"bin_sha1":"abc","clib_entries":[{"export":"e1","name":"a"},{"export":"e2","name":"b"}],"main":"main.lua","tengine":"100","version":"2.0"})";
    QVERIFY(writeBytes(manifest(), original));
    const QVariantMap members = m_project->getJsonFile(QString());
    QVERIFY(!members.contains("clib_entries"));
    m_project->createJsonFile(members, m_project->getClibSetting(QString()), QString());
    QCOMPARE(readBytes(manifest()), original);
}

void tst_Manifest::otherFolder()
{
    QDir().mkpath(m_dir->path() + "/P/temp");
    // "temp" is taken relative to the project folder P, not to P/qmr.
    m_project->createJsonFile(defaults(), QVariantMap(), "temp");
    QVERIFY(QFileInfo::exists(m_dir->path() + "/P/temp/manifest.json"));
    QVERIFY(!QFileInfo::exists(manifest()));
    QCOMPARE(m_project->getJsonFile("temp"), defaults());
}

TAVRIN_TEST_MAIN(tst_Manifest)
#include "tst_manifest.moc"
