/*
 * Exercises the folder routines of the projects code through QtTest: copying, staging and moving
 * folder trees, deleting them, listing them, and comparing paths. Each slot ending in _data fills
 * a table, and QtTest feeds its rows one at a time to the slot of the same name without the
 * suffix. Every row builds its own tree below a fresh QTemporaryDir. The race tests plant
 * callbacks in Seams (afterFolderListed, afterEntryChecked, afterStagingFolderMade) that change
 * the file system in the middle of an operation. A local Restore guard calls Seams::reset when the
 * test leaves scope, so no callback carries over to the next row. The checks look both at the
 * returned value or error text and at what the target and outside folders hold afterwards.
 */
#include <QBuffer>
#include <QDirIterator>
#include <QTemporaryDir>
#include <QTextCodec>

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <unistd.h>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include "base/regularfile.h"
#include "projects/dirfunctions.h"
#include "projects/restorerecord.h"
#include "projects/ziptools.h"
#include "common/seams.h"
#include "tests/common/testmain.h"
#include "tests/projects/projectfixture.h"

using Fixture::readBytes;
using Fixture::writeBytes;

// QtTest object whose private slots are each run as a test; the moc include at the end of the file
// supplies the meta-object code that Q_OBJECT needs.
class tst_DirFunctions : public QObject
{
    Q_OBJECT

private slots:
    // Slots named X_data are not tests of their own: QtTest calls each one before X and runs X
    // once for every row it adds.
    void copy_data();
    void copy();
    void copyConvertsText();
    void copyKeepsBinariesAndSkipsHidden();
    void copyGuards();
    void copyLinks_data();
    void copyLinks();
    void copyPinsWhatWasChecked_data();
    void copyPinsWhatWasChecked();
    void folderSwappedForALink_data();
    void folderSwappedForALink();
    void stagingFolderSwappedForALink_data();
    void stagingFolderSwappedForALink();
    void noPipeIsWrittenOver_data();
    void noPipeIsWrittenOver();
    void move_data();
    void move();
    void deleteTree_data();
    void deleteTree();
    void listings();
    void pathInside_data();
    void pathInside();
    void namesAsTheFileSystemSees_data();
    void namesAsTheFileSystemSees();
    void longNames_data();
    void longNames();
};

// Source tree of the copy table: a.lua, b.txt, c/d.lua, e.bin (listing order).
static void makeSource(const QString& from)
{
    // The tests rely on writeBytes making missing parent folders, since c/d.lua needs c. Every
    // content ends in -new, so it never equals the target's "old".
    writeBytes(from + "/a.lua", "a-new");
    writeBytes(from + "/b.txt", "b-new");
    writeBytes(from + "/c/d.lua", "d-new");
    writeBytes(from + "/e.bin", "e-new");
}

void tst_DirFunctions::copy_data()
{
    QTest::addColumn<QString>("target");     // relative to the temp root
    QTest::addColumn<QStringList>("existing"); // files already in the target, content "old"
    QTest::addColumn<bool>("cover");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QStringList>("newFiles"); // files with the source's content afterwards
    QTest::addColumn<QStringList>("oldFiles"); // files still "old"
    QTest::addColumn<QStringList>("missing");

    // The whole source listing, used as newFiles in the rows where every file should arrive.
    const QStringList all = {"a.lua", "b.txt", "c/d.lua", "e.bin"};
    QTest::newRow("into a missing folder") << "to" << QStringList() << false << true << all << QStringList()
                                           << QStringList();
    QTest::newRow("parent missing") << "no/to" << QStringList() << false << false << QStringList() << QStringList()
                                    << QStringList{"a.lua"};
    QTest::newRow("stops at a taken name") << "to" << QStringList{"b.txt"} << false << false
                                           << QStringList{"a.lua"} << QStringList{"b.txt"}
                                           << QStringList{"c/d.lua", "e.bin"};
    QTest::newRow("overwrites") << "to" << QStringList{"b.txt", "c/d.lua", "e.bin"} << true << true << all
                                << QStringList() << QStringList();
}

void tst_DirFunctions::copy()
{
    QFETCH(QString, target);
    QFETCH(QStringList, existing);
    QFETCH(bool, cover);
    QFETCH(bool, result);
    QFETCH(QStringList, newFiles);
    QFETCH(QStringList, oldFiles);
    QFETCH(QStringList, missing);

    QTemporaryDir root;
    const QString from = root.path() + "/from";
    const QString to = root.path() + "/" + target;
    makeSource(from);
    // Writing the existing files also makes the target folder, so those rows copy into a folder
    // that is already there.
    for (const QString& f : existing)
        QVERIFY(writeBytes(to + "/" + f, "old"));

    // copyDirectoryFiles returns false at the first refusal; the three loops below then show how
    // far it got.
    QCOMPARE(copyDirectoryFiles(from, to, cover), result);
    for (const QString& f : newFiles)
        QCOMPARE(readBytes(to + "/" + f), readBytes(from + "/" + f));
    for (const QString& f : oldFiles)
        QCOMPARE(readBytes(to + "/" + f), QByteArray("old"));
    for (const QString& f : missing)
        QVERIFY2(!QFileInfo::exists(to + "/" + f), qPrintable(f));
}

// A GBK-encoded text file is read back as UTF-8 after the copy, while the same bytes under a
// non-text name arrive untouched. The capital .TXT extension still counts as text.
void tst_DirFunctions::copyConvertsText()
{
    QTemporaryDir root;
    QString text;
    for (int i = 0; i < 20; ++i)
        text += QString::fromUtf8("这是一个说明文件，用于测试字符集的检测和转换。脚本在手机上运行。\n");
    // Encodes the whole text as GBK; both source files get exactly these bytes, so only the name
    // tells them apart.
    const QByteArray gbk = QTextCodec::codecForName("GBK")->fromUnicode(text);
    QVERIFY(writeBytes(root.path() + "/from/readme.TXT", gbk));
    QVERIFY(writeBytes(root.path() + "/from/data.dat", gbk));

    QVERIFY(copyDirectoryFiles(root.path() + "/from", root.path() + "/to", false));
    QCOMPARE(readBytes(root.path() + "/to/readme.TXT"), text.toUtf8());
    // Only text files are converted.
    QCOMPARE(readBytes(root.path() + "/to/data.dat"), gbk);
}

// With cover true, a binary file is copied byte for byte, while dot-named entries are left out.
// Both a single file and a whole folder of that kind are skipped.
void tst_DirFunctions::copyKeepsBinariesAndSkipsHidden()
{
    QTemporaryDir root;
    // Eight header bytes followed by 4096 bytes computed from the index alone. i = 0 gives a zero
    // byte, so the content holds a NUL and is compared in full.
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    for (int i = 0; i < 4096; ++i)
        png.append(char((i * 7919) & 0xff));
    QVERIFY(writeBytes(root.path() + "/from/icon.png", png));
    QVERIFY(writeBytes(root.path() + "/from/.gitignore", "x"));
    QVERIFY(writeBytes(root.path() + "/from/.git/config", "x"));
    QVERIFY(copyDirectoryFiles(root.path() + "/from", root.path() + "/to", true));
    QCOMPARE(readBytes(root.path() + "/to/icon.png"), png);
    QVERIFY(!QFileInfo::exists(root.path() + "/to/.gitignore"));
    QVERIFY(!QFileInfo::exists(root.path() + "/to/.git"));
}

void tst_DirFunctions::copyGuards()
{
    QTemporaryDir root;
    const QString from = root.path() + "/from";
    QVERIFY(writeBytes(from + "/a.lua", "a"));
    // A link back up the tree must not make the copy endless.
    QVERIFY(QFile::link(from, from + "/loop"));
    // The loop link points at from itself; the copy still returns true and a.lua arrives at the
    // top of the target.
    QVERIFY(copyDirectoryFiles(from, root.path() + "/to", false));
    QCOMPARE(readBytes(root.path() + "/to/a.lua"), QByteArray("a"));
    // Nor may a folder be copied into itself.
    QVERIFY(!copyDirectoryFiles(from, from + "/inner", false));
    // A refused copy into its own subfolder leaves no inner folder behind, not even an empty one.
    QVERIFY(!QFileInfo::exists(from + "/inner"));
}

// A link is followed only while it leads to a place inside the folder being
// copied; one that leads out is never followed and fails the copy.  A link to
// nowhere is not listed, so it is left out.
void tst_DirFunctions::copyLinks_data()
{
    // Each row gives the target of a link named "link" made inside from, as an absolute path below
    // the temp root.
    QTest::addColumn<QString>("target"); // relative to the temp root
    QTest::addColumn<bool>("result");
    QTest::newRow("file inside") << "from/a.lua" << true;
    QTest::newRow("folder inside") << "from/sub" << true;
    QTest::newRow("file outside") << "outside/secret.txt" << false;
    QTest::newRow("folder outside") << "outside" << false;
    // A link to a missing entry inside from is not listed, so the copy passes but to/link is never
    // made.
    QTest::newRow("nowhere") << "from/missing" << true;
}

void tst_DirFunctions::copyLinks()
{
    QFETCH(QString, target);
    QFETCH(bool, result);
    QTemporaryDir root;
    const QString from = root.path() + "/from";
    QVERIFY(writeBytes(from + "/a.lua", "a"));
    QVERIFY(writeBytes(from + "/sub/b.lua", "b"));
    QVERIFY(writeBytes(root.path() + "/outside/secret.txt", "secret"));
    QVERIFY(QFile::link(root.path() + "/" + target, from + "/link"));

    // cover is true here, so a refusal comes from the link itself and never from a name that is
    // already taken.
    QCOMPARE(copyDirectoryFiles(from, root.path() + "/to", true), result);
    const QString copied = root.path() + "/to/link";
    // A link is never copied as a link: it is either replaced by what it leads to or absent.
    QVERIFY(!QFileInfo(copied).isSymLink());
    // Content is expected only when the copy passed and the link's target exists. The dangling row
    // and the two outside rows fall to the else branch, where no to/link may exist.
    if (result && QFileInfo::exists(root.path() + "/" + target)) {
        QVERIFY(QFileInfo::exists(copied));
        // A followed folder link brings sub's b.lua, and a file link brings a.lua's content, so
        // the expected bytes depend on which kind was copied.
        const QString inner = QFileInfo(copied).isDir() ? copied + "/b.lua" : copied;
        QCOMPARE(readBytes(inner), QFileInfo(copied).isDir() ? QByteArray("b") : QByteArray("a"));
    } else {
        QVERIFY(!QFileInfo::exists(copied));
    }
    // Sweeps every file under to, so the outside secret.txt appears nowhere, not even under
    // another name. A failed copy may leave no to at all, and then the loop simply finds nothing.
    QDirIterator it(root.path() + "/to", QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        QVERIFY2(readBytes(it.next()) != "secret", qPrintable(it.filePath()));
}

// What the listing found is what gets copied: a file swapped for a link (or a
// pipe) after the folder was listed, and a checked link whose target is
// swapped or which is pointed elsewhere, never bring a file from outside into
// the copy, whether the file is converted as text, copied or hard-linked.
// The source folder "from" holds a.lua, b.bin, a-link.bin (a link to
// z/real.bin) and z/real.bin; the change happens when "from" itself has just
// been listed, or, for the link's changes, once the link has been checked.
void tst_DirFunctions::copyPinsWhatWasChecked_data()
{
    // project runs copyProjectFiles and stage runs stageDirectoryFiles over the same tree, so each
    // race is tried on both roads.
    QTest::addColumn<QString>("via");     // project: copyProjectFiles, stage: stageDirectoryFiles
    QTest::addColumn<QString>("name");    // the entry looked at, below from
    // none, file-to-secret, file-to-pipe, link-to-secret (before its check), link-retargeted and
    // target-to-secret (after its check)
    QTest::addColumn<QString>("race");
    QTest::addColumn<bool>("overOld");    // the target already holds an older copy
    QTest::addColumn<QString>("message"); // empty: copied; else "file" or "link" names name

    QTest::newRow("text copied") << "project" << "a.lua" << "none" << false << "";
    QTest::newRow("binary copied") << "project" << "b.bin" << "none" << false << "";
    QTest::newRow("binary hard-linked") << "stage" << "b.bin" << "none" << false << "";
    QTest::newRow("link inside followed") << "project" << "a-link.bin" << "none" << false << "";
    QTest::newRow("link inside staged") << "stage" << "a-link.bin" << "none" << false << "";
    // file-to-secret swaps a.lua for a link to the outside file just after from is listed. The
    // copy must refuse with the not-a-regular-file message for a.lua.
    QTest::newRow("text swapped for a link") << "project" << "a.lua" << "file-to-secret" << false << "file";
    QTest::newRow("text swapped, staged in UTF-8") << "stage" << "a.lua" << "file-to-secret" << false << "file";
    QTest::newRow("binary swapped, copied") << "project" << "b.bin" << "file-to-secret" << false << "file";
    QTest::newRow("binary swapped, over an old copy") << "project" << "b.bin" << "file-to-secret" << true
                                                      << "file";
    QTest::newRow("binary swapped, hard-linked") << "stage" << "b.bin" << "file-to-secret" << false << "file";
    // A file swapped for a pipe is passed over with no error and no target, rather than refused.
    QTest::newRow("binary swapped for a pipe") << "stage" << "b.bin" << "file-to-pipe" << false << "";
    // Pointed out before its check, the link is refused as any link out.
    QTest::newRow("link pointed out") << "project" << "a-link.bin" << "link-to-secret" << false << "link";
    // Pointed out after its check, what the check found is copied.
    QTest::newRow("checked link pointed out") << "project" << "a-link.bin" << "link-retargeted" << false << "";
    QTest::newRow("checked link pointed out, staged") << "stage" << "a-link.bin" << "link-retargeted" << false
                                                      << "";
    // target-to-secret swaps z/real.bin, not the link, after the link was checked. The error still
    // names a-link.bin, as a link that leads out.
    QTest::newRow("checked link's target swapped") << "project" << "a-link.bin" << "target-to-secret" << false
                                                   << "link";
    QTest::newRow("checked link's target swapped, staged") << "stage" << "a-link.bin" << "target-to-secret"
                                                           << false << "link";
}

void tst_DirFunctions::copyPinsWhatWasChecked()
{
    QFETCH(QString, via);
    QFETCH(QString, name);
    QFETCH(QString, race);
    QFETCH(bool, overOld);
    QFETCH(QString, message);

    QTemporaryDir root;
    const QString from = root.path() + "/from";
    const QString to = root.path() + "/to";
    // The outside file's bytes; the final sweep fails if they turn up anywhere below to.
    const QByteArray secret("SECRET-KEY-0123456789");
    const QString secretPath = root.path() + "/outside/id_rsa";
    QVERIFY(writeBytes(secretPath, secret));
    // Leaves the outside file readable only by its owner. The test process created it and is that
    // owner, so the permissions alone do not keep a copy from reading it.
    QVERIFY(QFile::setPermissions(secretPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    QByteArray binary("\x89PNG\r\n\x1a\n", 8);
    for (int i = 0; i < 300; ++i)
        binary.append(char((i * 7919) & 0xff));
    // z/real.bin holds binary plus "real", so reading the link's target can be told apart from
    // reading b.bin.
    const QMap<QString, QByteArray> content{
        {"a.lua", "print('a')\n"}, {"b.bin", binary}, {"z/real.bin", binary + "real"}};
    for (auto it = content.begin(); it != content.end(); ++it)
        QVERIFY(writeBytes(from + "/" + it.key(), it.value()));
    // a-link.bin is an absolute link to z/real.bin inside from, so it is followed when nothing
    // changes.
    QVERIFY(QFile::link(from + "/z/real.bin", from + "/a-link.bin"));
    // An older copy at the target lets the over-an-old-copy row show that a refusal leaves it as
    // it was.
    if (overOld)
        QVERIFY(writeBytes(to + "/" + name, "old"));

    // Runs Seams::reset on every exit from the test, including an early return from a failed
    // QVERIFY, so the callbacks set below never reach other rows.
    struct Restore {
        ~Restore() { Seams::reset(); }
    } restore;
    // What gets replaced: z/real.bin for target-to-secret, otherwise the row's own entry. For
    // link-retargeted, that entry is the link a-link.bin itself.
    const QString swapped = name == "a-link.bin" && race == "target-to-secret" ? from + "/z/real.bin"
                                                                              : from + "/" + name;
    bool changed = false;
    // Removes the entry and puts a fifo or a link to the outside file at its name. changed is true
    // only if both steps worked.
    const auto change = [&] {
        changed = QFile::remove(swapped);
        if (race == "file-to-pipe")
            changed = changed && ::mkfifo(QFile::encodeName(swapped).constData(), 0600) == 0;
        else
            changed = changed && QFile::link(secretPath, swapped);
    };
    // link-retargeted and target-to-secret change after afterEntryChecked reports the entry; the
    // other races change once from has been listed.
    const bool afterCheck = race == "link-retargeted" || race == "target-to-secret";
    Seams::afterFolderListed = [&](const QString& folder) {
        // cleanPath lets a differently spelled path to from still match. Other listed folders,
        // such as from/z, are ignored.
        if (race != "none" && !afterCheck && QDir::cleanPath(folder) == from)
            change();
    };
    Seams::afterEntryChecked = [&](const QString& entry) {
        // Fires only on the checked entry's full path, so checks of other entries leave the tree
        // alone.
        if (afterCheck && entry == from + "/" + name)
            change();
    };

    // Both functions take the source, the target and a third path (here from again), and return an
    // empty string on success or an error text.
    const QString error = via == "stage" ? stageDirectoryFiles(from, to, from) : copyProjectFiles(from, to, from);
    // Proves the race really happened in each race row and never in the none rows, so a pass
    // cannot come from an untouched tree.
    QCOMPARE(changed, race != "none");

    const QString source = from + "/" + name;
    const QString target = to + "/" + name;
    if (message.isEmpty()) {
        QCOMPARE(error, QString());
        // A pipe in b.bin's place leaves nothing at the target, neither a file nor a link.
        if (race == "file-to-pipe") {
            QVERIFY(!QFileInfo::exists(target) && !QFileInfo(target).isSymLink());
        } else {
            // A followed link must bring what z/real.bin held when it was checked; any other entry
            // brings its own content.
            const QByteArray expected = name == "a-link.bin" ? content.value("z/real.bin") : content.value(name);
            QCOMPARE(readBytes(target), expected);
            QVERIFY(!QFileInfo(target).isSymLink());
        }
        if (via == "stage" && name == "b.bin" && race == "none") {
            // Resources are hard-linked: the staged file is the project's.
            struct stat a, b;
            QCOMPARE(::stat(QFile::encodeName(source).constData(), &a), 0);
            QCOMPARE(::stat(QFile::encodeName(target).constData(), &b), 0);
            // Equal inode numbers mean both names lead to the same file; both lie under the one
            // temp root.
            QCOMPARE(b.st_ino, a.st_ino);
        }
    } else {
        // The error must equal the message for the source path exactly: notRegularFileText for a
        // swapped file, and linkOutsideText for a link that leads out.
        QCOMPARE(error, message == "file" ? notRegularFileText(source) : linkOutsideText(source));
        // A refused write over an old copy keeps "old"; otherwise nothing at all, not even a link,
        // may sit at the target.
        if (overOld) {
            QCOMPARE(readBytes(target), QByteArray("old"));
        } else {
            QVERIFY(!QFileInfo::exists(target));
            QVERIFY(!QFileInfo(target).isSymLink());
        }
    }
    // Hidden and System widen the sweep to every kind of entry under to; none may be a link or
    // hold the outside bytes.
    QDirIterator it(to, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        QVERIFY2(!QFileInfo(file).isSymLink(), qPrintable(file));
        QVERIFY2(!readBytes(file).contains(secret), qPrintable(file));
    }
}

// A sub-folder swapped for a link to a folder outside after its parent was
// listed (and the sub-folder checked) brings nothing from outside into the
// copy, the package's stage, a project copy or an archive: each refuses.
void tst_DirFunctions::folderSwappedForALink_data()
{
    // copy, stage and project swap sub once it has been checked; archive swaps it once from has
    // been listed.
    QTest::addColumn<QString>("road");  // copy, stage, project, archive
    QTest::newRow("folder copy") << "copy";
    QTest::newRow("package stage") << "stage";
    QTest::newRow("project copy") << "project";
    QTest::newRow("archive") << "archive";
}

void tst_DirFunctions::folderSwappedForALink()
{
    QFETCH(QString, road);
    QTemporaryDir root;
    const QString from = root.path() + "/from";
    const QString to = root.path() + "/to";
    const QString outside = root.path() + "/outside";
    const QByteArray secret("SECRET-KEY-0123456789");
    QVERIFY(writeBytes(outside + "/id_rsa.lua", secret));
    QVERIFY(writeBytes(outside + "/deeper/key.bin", secret));
    QVERIFY(writeBytes(from + "/a.lua", "print('a')\n"));
    QVERIFY(writeBytes(from + "/sub/b.lua", "print('b')\n"));

    struct Restore {
        ~Restore() { Seams::reset(); }
    } restore;
    bool swapped = false;
    // swap runs at most once. The first call removes from/sub with its content and links that name
    // to outside; swapped reports whether both steps worked.
    const auto swap = [&] {
        if (swapped)
            return;
        swapped = QDir(from + "/sub").removeRecursively() && QFile::link(outside, from + "/sub");
    };
    // The copies check each entry before they take it; the archive lists a
    // folder and then takes its entries.
    Seams::afterEntryChecked = [&](const QString& entry) {
        if (entry == from + "/sub")
            swap();
    };
    Seams::afterFolderListed = [&](const QString& folder) {
        // Only the archive road swaps on listing; the copies swap in afterEntryChecked once sub
        // has been checked.
        if (road == "archive" && QDir::cleanPath(folder) == from)
            swap();
    };

    bool ok = false;
    QByteArray archive;
    if (road == "copy") {
        ok = copyDirectoryFiles(from, to, true);
    } else if (road == "stage") {
        // stageDirectoryFiles and copyProjectFiles report failure as a non-empty error text.
        ok = stageDirectoryFiles(from, to, from).isEmpty();
    } else if (road == "project") {
        const QString error = copyProjectFiles(from, to, from);
        ok = error.isEmpty();
        // The project copy's error must name the swapped folder.
        if (!ok)
            QVERIFY2(error.contains(from + "/sub"), qPrintable(error));
    } else {
        // The archive is written into memory, so its bytes can be searched for the outside
        // content.
        QBuffer buffer(&archive);
        QVERIFY(buffer.open(QIODevice::ReadWrite));
        ok = ZipTools::writeFolderArchive(from, &buffer).isEmpty();
    }
    // The swap must have happened, and every road must report failure.
    QVERIFY(swapped);
    QVERIFY(!ok);
    // Neither to nor the archive may hold the outside bytes, and outside's own file must be left
    // as it was.
    QDirIterator it(to, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        QVERIFY2(!readBytes(file).contains(secret), qPrintable(file));
    }
    QVERIFY(!archive.contains(secret));
    QCOMPARE(readBytes(outside + "/id_rsa.lua"), secret);
}

// A staged write keeps its staging folder by descriptor: a link put at the
// staging folder's name once it is made sends nothing to where it points,
// whichever road writes (import of a file, a project copy over an older
// file, a restore from the backup, extraction of an archive); the write is
// refused and the file it was to replace stays as it was.
void tst_DirFunctions::stagingFolderSwappedForALink_data()
{
    QTest::addColumn<QString>("road");
    QTest::newRow("import a file") << "import";
    QTest::newRow("project copy over a file") << "project";
    QTest::newRow("restore a backup") << "restore";
    QTest::newRow("extract an archive") << "extract";
}

void tst_DirFunctions::stagingFolderSwappedForALink()
{
    QFETCH(QString, road);
    QTemporaryDir root;
    // dest lies at work/P/qmr/src/a.lua and starts as "old"; every road tries to write new text
    // there.
    const QString project = root.path() + "/work/P";
    const QString src = project + "/qmr/src";
    const QString dest = src + "/a.lua";
    const QString outside = root.path() + "/outside";
    const QString aside = root.path() + "/aside";
    QVERIFY(writeBytes(dest, "old"));
    // outside starts with two empty folders, new and old. At the end they must be its only
    // entries, so anything written through the link, even inside them, shows up in the listing.
    QVERIFY(QDir().mkpath(outside + "/new"));
    QVERIFY(QDir().mkpath(outside + "/old"));
    const QByteArray text("print('new text')\n");

    struct Restore {
        ~Restore() { Seams::reset(); }
    } restore;
    QString linked;
    // Runs each time a staging folder is made; once linked is set, later calls return at once, so
    // only the first staging folder is swapped.
    Seams::afterStagingFolderMade = [&](const QString& staging) {
        if (!linked.isEmpty())
            return;
        // The real staging folder is moved aside whole (with its locked
        // mark), and a link takes its name.
        if (QDir().rename(staging, aside) && QFile::link(outside, staging))
            linked = staging;
    };

    QString error;
    if (road == "import") {
        QVERIFY(writeBytes(root.path() + "/pick/a.lua", text));
        // Imports pick/a.lua onto dest within project P.
        error = importFile(root.path() + "/pick/a.lua", dest, project);
    } else if (road == "project") {
        QVERIFY(writeBytes(root.path() + "/lib/a.lua", text));
        // Copies the lib folder into src, where a.lua already exists, so the copy must write over
        // it.
        error = copyProjectFiles(root.path() + "/lib", src, root.path() + "/lib");
    } else if (road == "restore") {
        QVERIFY(writeBytes(root.path() + "/backup/P/qmr/src/a.lua", text));
        // The backup copy lies at backup/P/qmr/src/a.lua, matching dest's place below work; the
        // record names P, a.lua and the group src.
        RestoreRecord record(QString(), "P", "a.lua", true);
        record.group = "src";
        error = restoreBackupCopy(root.path() + "/work", root.path() + "/backup", record);
    } else {
        // Builds a zip holding the single entry a.lua with the new text, then extracts just that
        // entry into src.
        const QString archive = root.path() + "/lib.zip";
        QuaZip zip(archive);
        QVERIFY(zip.open(QuaZip::mdCreate));
        QuaZipFile file(&zip);
        QVERIFY(file.open(QIODevice::WriteOnly, QuaZipNewInfo("a.lua")));
        file.write(text);
        file.close();
        zip.close();
        error = ZipTools::extractEntries(archive, {"a.lua"}, src);
    }
    // The hook must have fired, the write must be refused, and dest must still hold "old".
    QVERIFY(!linked.isEmpty());
    QVERIFY(!error.isEmpty());
    QCOMPARE(readBytes(dest), QByteArray("old"));
    QDirIterator it(outside, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    QStringList found;
    while (it.hasNext())
        found << QDir(outside).relativeFilePath(it.next());
    found.sort();
    QCOMPARE(found, QStringList({"new", "old"}));
}

// A named pipe or a socket where a staged write's file goes is no file for a
// regular one to take the place of, whichever road writes: the write is
// refused with that reason, as a save is, and the pipe stays.
void tst_DirFunctions::noPipeIsWrittenOver_data()
{
    QTest::addColumn<QString>("road");
    QTest::addColumn<QString>("kind");
    // Eight rows: each of the four roads, against a named pipe and against a socket.
    for (const char* road : {"import", "project", "restore", "extract"}) {
        QTest::addRow("%s over a named pipe", road) << road << "pipe";
        QTest::addRow("%s over a socket", road) << road << "socket";
    }
}

void tst_DirFunctions::noPipeIsWrittenOver()
{
    QFETCH(QString, road);
    QFETCH(QString, kind);
    QTemporaryDir root;
    const QString project = root.path() + "/work/P";
    const QString src = project + "/qmr/src";
    const QString dest = src + "/a.lua";
    QVERIFY(QDir().mkpath(src));
    const QByteArray encoded = QFile::encodeName(dest);
    if (kind == "pipe") {
        QCOMPARE(::mkfifo(encoded.constData(), 0644), 0);
    } else {
        // Binding a Unix socket at dest leaves a socket entry there. Closing the descriptor does
        // not remove it, so the entry stays for the roads to meet.
        const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
        QVERIFY(listener >= 0);
        // address is zero-filled, and the strict size check below leaves at least one zero byte
        // after the copied path, so sun_path stays terminated.
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        QVERIFY(size_t(encoded.size()) < sizeof address.sun_path);
        std::memcpy(address.sun_path, encoded.constData(), size_t(encoded.size()));
        QCOMPARE(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(listener);
    }
    const QByteArray text("print('new text')\n");

    QString error;
    if (road == "import") {
        QVERIFY(writeBytes(root.path() + "/pick/a.lua", text));
        error = importFile(root.path() + "/pick/a.lua", dest, project);
    } else if (road == "project") {
        QVERIFY(writeBytes(root.path() + "/lib/a.lua", text));
        error = copyProjectFiles(root.path() + "/lib", src, root.path() + "/lib");
    } else if (road == "restore") {
        QVERIFY(writeBytes(root.path() + "/backup/P/qmr/src/a.lua", text));
        RestoreRecord record(QString(), "P", "a.lua", true);
        record.group = "src";
        error = restoreBackupCopy(root.path() + "/work", root.path() + "/backup", record);
    } else {
        const QString archive = root.path() + "/lib.zip";
        QuaZip zip(archive);
        QVERIFY(zip.open(QuaZip::mdCreate));
        QuaZipFile file(&zip);
        QVERIFY(file.open(QIODevice::WriteOnly, QuaZipNewInfo("a.lua")));
        file.write(text);
        file.close();
        zip.close();
        error = ZipTools::extractEntries(archive, {"a.lua"}, src);
    }
    // Only the end of the error is fixed; what comes before it is not checked.
    QVERIFY2(error.endsWith("it is not a regular file (a pipe, a device or a socket), it is not written over"),
             qPrintable(error));
    struct stat info;
    // lstat looks at the entry itself, so the pipe or socket must still be there with its kind
    // unchanged.
    QCOMPARE(::lstat(encoded.constData(), &info), 0);
    QVERIFY(kind == "pipe" ? S_ISFIFO(info.st_mode) : S_ISSOCK(info.st_mode));
    // src holds nothing but a.lua, so no staged file was left beside it.
    QCOMPARE(QDir(src).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             QStringList{"a.lua"});
}

// A folder's content moved into another: all or nothing.
void tst_DirFunctions::move_data()
{
    // Each row plants one spoiler before the move; named is the path below the temp root that the
    // error must contain.
    QTest::addColumn<QString>("spoiler");  // what stops it: none, outside-link, dangling-link, taken
    QTest::addColumn<QString>("named");    // text the error must hold (below the temp root)
    QTest::newRow("moved") << "none" << "";
    QTest::newRow("a link in a project leads out") << "outside-link" << "from/Demo/qmr/res/ext";
    QTest::newRow("a link leads nowhere") << "dangling-link" << "from/Demo/qmr/src/gone.lua";
    QTest::newRow("a name is taken in the new folder") << "taken" << "to/Demo/qmr/src/main.lua";
    QTest::newRow("hidden entries stay behind") << "hidden" << "from";
    // The error must show the raw bytes in escaped form, exactly as this row's text holds them.
    QTest::newRow("a name is not UTF-8") << "bad-name" << "from/Demo/qmr/src/a/bad\\xFF\\xFE.lua";
    // The self, up, back and project links all lead to places inside from, yet each still stops
    // the move and is named in the error.
    QTest::newRow("a link leads to itself") << "self-link" << "from/Demo/qmr/src/self.lua";
    QTest::newRow("a link leads to the folder above") << "up-link" << "from/Demo/qmr/src/up";
    QTest::newRow("a link leads to its own folder") << "back-link" << "from/Demo/qmr/src/a/back";
    QTest::newRow("a link leads to the project folder") << "project-link" << "from/Demo/qmr/res/project";
}

void tst_DirFunctions::move()
{
    QFETCH(QString, spoiler);
    QFETCH(QString, named);
    QTemporaryDir root;
    const Fixture::RemoveTreeAtExit removeRawNames(root.path());
    const QString from = root.path() + "/from";
    const QString to = root.path() + "/to";
    // Two projects, Demo and Other, each with files whose content is their own relative path, so
    // any moved file shows where it came from.
    for (const QString& f : {"Demo/qmr/src/main.lua", "Demo/qmr/src/a/b.lua", "Demo/qmr/ui/layout.json",
                             "Other/qmr/src/main.lua"})
        QVERIFY(writeBytes(from + "/" + f, f.toUtf8()));
    QVERIFY(writeBytes(root.path() + "/outside/secret.txt", "secret"));
    // A link inside the moved folder is followed.
    QVERIFY(QFile::link(from + "/Other/qmr/src", from + "/Demo/qmr/src/other"));
    QVERIFY(QDir().mkpath(to));
    // mine.txt is already in to and must survive whether the move succeeds or not.
    QVERIFY(writeBytes(to + "/mine.txt", "mine"));
    // res is made empty so that rows have a place to put their links.
    QVERIFY(QDir().mkpath(from + "/Demo/qmr/res"));
    if (spoiler == "outside-link")
        QVERIFY(QFile::link(root.path() + "/outside", from + "/Demo/qmr/res/ext"));
    if (spoiler == "dangling-link")
        QVERIFY(QFile::link(root.path() + "/none.lua", from + "/Demo/qmr/src/gone.lua"));
    if (spoiler == "taken")
        QVERIFY(writeBytes(to + "/Demo/qmr/src/main.lua", "theirs"));
    if (spoiler == "hidden")
        QVERIFY(writeBytes(from + "/Demo/.git/config", "history"));
    if (spoiler == "bad-name")
        QVERIFY(Fixture::writeRawName(from + "/Demo/qmr/src/a", "bad\xff\xfe.lua", "x = 1"));
    // Relative link targets are read from the link's own folder: self.lua names the link itself,
    // .. from src is qmr, ../a from a is a, and ../.. from res is Demo.
    if (spoiler == "self-link")
        QVERIFY(QFile::link("self.lua", from + "/Demo/qmr/src/self.lua"));
    if (spoiler == "up-link")
        QVERIFY(QFile::link("..", from + "/Demo/qmr/src/up"));
    if (spoiler == "back-link")
        QVERIFY(QFile::link("../a", from + "/Demo/qmr/src/a/back"));
    if (spoiler == "project-link")
        QVERIFY(QFile::link("../..", from + "/Demo/qmr/res/project"));
    // Lists every entry below from, sorted. Without the FollowSymlinks flag, QDirIterator lists
    // links but does not enter them, so the looping links cannot make it endless.
    auto listing = [&from]() {
        QStringList entries;
        QDirIterator it(from, QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext())
            entries << it.next();
        entries.sort();
        return entries;
    };
    // Taken before the move, to prove that a refused move left from exactly as it was.
    const QStringList before = listing();

    // Returns an empty string on success; otherwise an error text naming the entry that stopped
    // it.
    const QString error = moveDirectoryContents(from, to);
    // A full move removes from itself, carries the followed link's content across and keeps
    // mine.txt.
    if (spoiler == "none") {
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY(!QFileInfo::exists(from));
        QCOMPARE(readBytes(to + "/Demo/qmr/src/a/b.lua"), QByteArray("Demo/qmr/src/a/b.lua"));
        QCOMPARE(readBytes(to + "/Demo/qmr/src/other/main.lua"), QByteArray("Other/qmr/src/main.lua"));
        QCOMPARE(readBytes(to + "/mine.txt"), QByteArray("mine"));
        return;
    }
    // Every failing row must name its path, below the temp root, in the error.
    QVERIFY2(error.contains(root.path() + "/" + named), qPrintable(error));
    if (spoiler == "hidden") {
        // Copied and removed but for what is hidden, which is not lost.
        QCOMPARE(readBytes(to + "/Demo/qmr/src/a/b.lua"), QByteArray("Demo/qmr/src/a/b.lua"));
        QCOMPARE(readBytes(from + "/Demo/.git/config"), QByteArray("history"));
        QVERIFY(!QFileInfo::exists(from + "/Demo/qmr"));
        return;
    }
    // The origin is whole; the new folder holds only what it held before.
    QCOMPARE(listing(), before);
    QCOMPARE(readBytes(from + "/Demo/qmr/src/main.lua"), QByteArray("Demo/qmr/src/main.lua"));
    // to holds only mine.txt, or, for the taken row, also the Demo folder made before the move.
    QStringList left = QDir(to).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    QCOMPARE(left, spoiler == "taken" ? (QStringList{"Demo", "mine.txt"}) : QStringList{"mine.txt"});
    // The taken row's Demo tree holds only the file that was already there, still "theirs".
    if (spoiler == "taken") {
        QCOMPARE(readBytes(to + "/Demo/qmr/src/main.lua"), QByteArray("theirs"));
        QCOMPARE(QDir(to + "/Demo/qmr/src").entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList{"main.lua"});
        QCOMPARE(QDir(to + "/Demo/qmr").entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"src"});
    }
    // Whatever happens, the outside file that a link pointed to is left alone.
    QCOMPARE(readBytes(root.path() + "/outside/secret.txt"), QByteArray("secret"));
}

// Rows pair DeleteDirectory (viaRecycle false) and DeleteToRecycle (true) with a kind of path. An
// empty path fails either way, and a missing path counts as done. The hidden row fails yet still
// removes what it can. The link rows remove the link, not the outside folder it leads to.
void tst_DirFunctions::deleteTree_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("viaRecycle");
    QTest::addColumn<bool>("result");
    QTest::addColumn<bool>("gone");

    QTest::newRow("empty path") << "empty" << false << false << false;
    QTest::newRow("empty path, recycle") << "empty" << true << false << false;
    QTest::newRow("missing folder") << "missing" << false << true << true;
    QTest::newRow("missing path, recycle") << "missing" << true << true << true;
    QTest::newRow("tree") << "tree" << false << true << true;
    QTest::newRow("tree, recycle") << "tree" << true << true << true;
    QTest::newRow("hidden file stays") << "hidden" << false << false << false;
    QTest::newRow("file, recycle") << "file" << true << true << true;
    QTest::newRow("tree holding a link to an outside folder") << "innerlink" << false << true << true;
    QTest::newRow("link to an outside folder, recycle") << "link" << true << true << true;
    QTest::newRow("link to an outside folder") << "link" << false << true << true;
}

void tst_DirFunctions::deleteTree()
{
    QFETCH(QString, kind);
    QFETCH(bool, viaRecycle);
    QFETCH(bool, result);
    QFETCH(bool, gone);

    QTemporaryDir root;
    const QString outside = root.path() + "/outside";
    QVERIFY(writeBytes(outside + "/keep.txt", "keep"));
    QString path = root.path() + "/victim";
    // An empty path: there is nothing to check afterwards, so the existence check below is
    // skipped.
    if (kind == "empty") {
        path.clear();
    } else if (kind == "tree" || kind == "hidden" || kind == "innerlink") {
        QVERIFY(writeBytes(path + "/a.lua", "a"));
        QVERIFY(writeBytes(path + "/sub/b.lua", "b"));
        if (kind == "hidden")
            QVERIFY(writeBytes(path + "/sub/.hidden", "h"));
        if (kind == "innerlink")
            QVERIFY(QFile::link(outside, path + "/sub/out"));
    } else if (kind == "file") {
        QVERIFY(writeBytes(path, "f"));
    } else if (kind == "link") {
        // victim itself is a link to outside, not a folder.
        QVERIFY(QFile::link(outside, path));
    }

    QCOMPARE(viaRecycle ? DeleteToRecycle(path) : DeleteDirectory(path), result);
    if (!path.isEmpty())
        QCOMPARE(!QFileInfo::exists(path) && !QFileInfo(path).isSymLink(), gone);
    // The failed delete of the hidden tree still removed a.lua and left only what is hidden.
    if (kind == "hidden") {
        QVERIFY(!QFileInfo::exists(path + "/a.lua"));
        QVERIFY(QFileInfo::exists(path + "/sub/.hidden"));
    }
    // What a link points to lies outside the tree and survives.
    QCOMPARE(readBytes(outside + "/keep.txt"), QByteArray("keep"));
}

void tst_DirFunctions::listings()
{
    QTemporaryDir root;
    QVERIFY(QDir().mkpath(root.path() + "/b"));
    QVERIFY(QDir().mkpath(root.path() + "/A"));
    QVERIFY(QDir().mkpath(root.path() + "/.hidden"));
    QVERIFY(writeBytes(root.path() + "/b.lua", "x"));
    QVERIFY(writeBytes(root.path() + "/A.json", "x"));
    // getSubDirs gives bare names, including . and .., and leaves out .hidden; getFiles gives full
    // paths.
    QCOMPARE(getSubDirs(root.path()), (QStringList{".", "..", "A", "b"}));
    QCOMPARE(getFiles(root.path()), (QStringList{root.path() + "/A.json", root.path() + "/b.lua"}));
    // A missing folder gives empty lists for both.
    QCOMPARE(getSubDirs(root.path() + "/none"), QStringList());
    QCOMPARE(getFiles(root.path() + "/none"), QStringList());

    // A link is listed as what it leads to; what is neither a folder nor a
    // regular file (a pipe, a link that leads nowhere) is not listed.
    QVERIFY(QFile::link(root.path() + "/A", root.path() + "/c"));
    QVERIFY(QFile::link(root.path() + "/b.lua", root.path() + "/C.lua"));
    QVERIFY(QFile::link(root.path() + "/none", root.path() + "/d.lua"));
    QCOMPARE(::mkfifo(QFile::encodeName(root.path() + "/e.lua").constData(), 0600), 0);
    QCOMPARE(getSubDirs(root.path()), (QStringList{".", "..", "A", "b", "c"}));
    // C.lua comes after b.lua, which byte order would not give, so this listing is ordered without
    // regard to letter case.
    QCOMPARE(getFiles(root.path()),
             (QStringList{root.path() + "/A.json", root.path() + "/b.lua", root.path() + "/C.lua"}));
    // shownEntries fills shown and marks links; only c and C.lua are reported as links, in that
    // order.
    QVector<ShownEntry> shown;
    QVERIFY(shownEntries(root.path(), shown));
    QStringList links;
    for (const ShownEntry& entry : shown) {
        if (entry.isLink)
            links << entry.name;
    }
    QCOMPARE(links, (QStringList{"c", "C.lua"}));
    // shown still holds the previous listing here, so an empty result shows that a failing call
    // clears it.
    QVERIFY(!shownEntries(root.path() + "/none", shown));
    QVERIFY(shown.isEmpty());
}

// A path counts as inside only below whole segments of folder, so /work2/x is not in /work.
// /work/a/../../etc reduces to /etc and lies outside. The same folder counts only with allowSame,
// however it is spelled: /work against /work/ is false without it, and /work/. against /work is
// true with it.
void tst_DirFunctions::pathInside_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("allowSame");
    QTest::addColumn<bool>("inside");
    QTest::newRow("child") << "/work/x" << "/work" << false << true;
    QTest::newRow("folder with slash") << "/work/x/y" << "/work/" << false << true;
    QTest::newRow("segment prefix only") << "/work2/x" << "/work" << false << false;
    QTest::newRow("dot-dot out") << "/work/a/../../etc" << "/work" << false << false;
    QTest::newRow("same, not allowed") << "/work" << "/work/" << false << false;
    QTest::newRow("same, allowed") << "/work/." << "/work" << true << true;
}

void tst_DirFunctions::pathInside()
{
    QFETCH(QString, path);
    QFETCH(QString, folder);
    QFETCH(bool, allowSame);
    QFETCH(bool, inside);
    QCOMPARE(isPathInside(path, folder, allowSame), inside);
}

// The test folders lie on a file system that tells letter case apart (as
// every Linux one here does): names that differ only in case are other
// places, also when one of them is missing or a hard link joins them.
void tst_DirFunctions::namesAsTheFileSystemSees_data()
{
    QTest::addColumn<bool>("ignoresCase");   // the file system pretends to ignore letter case
    QTest::addColumn<QStringList>("files");  // made below the temporary folder
    QTest::addColumn<QStringList>("links");  // hard links: name, then its target
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("same");
    QTest::addColumn<bool>("inside");  // a inside b, segments as named
    QTest::newRow("one path") << false << QStringList{"src/a.lua"} << QStringList() << "src/a.lua" << "src/a.lua"
                              << true << false;
    QTest::newRow("one path, spelled with dots") << false << QStringList{"src/a.lua"} << QStringList()
                                                 << "src/./x/../a.lua" << "src/a.lua" << true << false;
    QTest::newRow("two files that differ in case") << false << QStringList{"src/Case.lua", "src/case.lua"}
                                                   << QStringList() << "src/Case.lua" << "src/case.lua" << false
                                                   << false;
    QTest::newRow("the other spelling missing") << false << QStringList{"src/Case.lua"} << QStringList()
                                                << "src/case.lua" << "src/Case.lua" << false << false;
    QTest::newRow("both missing") << false << QStringList{"src/x"} << QStringList() << "src/Gone.lua"
                                  << "src/gone.lua" << false << false;
    // cASE.LUA is a hard link to Case.lua, the same file under a name in other case, and it is
    // still not the same path.
    QTest::newRow("a hard link of the other spelling") << false << QStringList{"src/Case.lua"}
                                                       << QStringList{"src/cASE.LUA", "src/Case.lua"}
                                                       << "src/Case.lua" << "src/cASE.LUA" << false << false;
    QTest::newRow("below the folder") << false << QStringList{"src/util/a.lua"} << QStringList() << "src/util/a.lua"
                                      << "src/util" << false << true;
    // Util and util both exist, so src/Util/a.lua is not below src/util.
    QTest::newRow("below a folder that differs in case") << false << QStringList{"src/util/a.lua", "src/Util/a.lua"}
                                                         << QStringList() << "src/Util/a.lua" << "src/util" << false
                                                         << false;
    // Where case is ignored, any spelling names the one stored.
    QTest::newRow("ignored: stored in small letters, asked in capitals")
        << true << QStringList{"src/main.lua"} << QStringList() << "src/MAIN.LUA" << "src/main.lua" << true << false;
    QTest::newRow("ignored: stored in capitals, as on a FAT stick")
        << true << QStringList{"src/README.TXT"} << QStringList() << "src/readme.txt" << "src/README.TXT" << true
        << false;
    QTest::newRow("ignored: stored mixed, asked both other ways")
        << true << QStringList{"src/Main.lua"} << QStringList() << "src/MAIN.LUA" << "src/main.lua" << true << false;
    // Where case is ignored, two missing names that differ only in case still compare as the same
    // path.
    QTest::newRow("ignored: both missing, the folder answers")
        << true << QStringList{"src/x"} << QStringList() << "src/Gone.lua" << "src/gone.lua" << true << false;
    QTest::newRow("ignored: below the folder spelled otherwise")
        << true << QStringList{"src/util/a.lua"} << QStringList() << "src/UTIL/a.lua" << "src/util" << false << true;
}

void tst_DirFunctions::namesAsTheFileSystemSees()
{
    QFETCH(bool, ignoresCase);
    QFETCH(QStringList, files);
    QFETCH(QStringList, links);
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, same);
    QFETCH(bool, inside);
    QTemporaryDir root;
    for (const QString& file : files)
        QVERIFY(writeBytes(root.filePath(file), file.toUtf8()));
    // links holds pairs: at i the new name, at i + 1 the existing file. ::link takes the existing
    // file first.
    for (int i = 0; i + 1 < links.size(); i += 2)
        QCOMPARE(::link(QFile::encodeName(root.filePath(links.at(i + 1))).constData(),
                        QFile::encodeName(root.filePath(links.at(i))).constData()), 0);
    struct Restore {
        ~Restore() { Seams::reset(); }
    } restore;
    // Set only after the files are made; Restore resets the seams when the test ends.
    if (ignoresCase)
        Fixture::pretendLetterCaseIgnored();
    // Both a and b must report the row's case behaviour.
    QCOMPARE(ignoresLetterCase(root.filePath(a)), ignoresCase);
    QCOMPARE(ignoresLetterCase(root.filePath(b)), ignoresCase);
    // samePath is checked in both orders, so its answer must not depend on which spelling comes
    // first.
    QCOMPARE(samePath(root.filePath(a), root.filePath(b)), same);
    QCOMPARE(samePath(root.filePath(b), root.filePath(a)), same);
    // isPathInsideAsNamed asks whether a lies below b, segment by segment as the names are given.
    QCOMPARE(isPathInsideAsNamed(root.filePath(a), root.filePath(b)), inside);
}

// Names up to the file system's 255 bytes are copied over others and moved
// (79 Chinese characters are 237 bytes), and nothing of the way is left.
void tst_DirFunctions::longNames_data()
{
    QTest::addColumn<QString>("name");
    // U+4E2D takes three UTF-8 bytes, so 79 × 3 = 237, and .lua brings the name to 241 bytes.
    QTest::newRow("79 Chinese characters") << QString(79, QChar(0x4E2D)) + ".lua";
    // 251 x's plus .bin make 255 bytes, the whole limit.
    QTest::newRow("255 bytes") << QString(251, 'x') + ".bin";
}

void tst_DirFunctions::longNames()
{
    QFETCH(QString, name);
    QTemporaryDir root;
    const QString from = root.path() + "/from";
    QVERIFY(writeBytes(from + "/sub/" + name, "new"));
    // The target already holds an old file with the same long name, so the copy must write over
    // it.
    QVERIFY(writeBytes(root.path() + "/over/sub/" + name, "old"));
    QVERIFY(copyDirectoryFiles(from, root.path() + "/over", true));
    QCOMPARE(readBytes(root.path() + "/over/sub/" + name), QByteArray("new"));
    // Hidden entries are listed too, so no temporary file may remain beside the long name.
    QCOMPARE(QDir(root.path() + "/over/sub").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{name});

    // moved does not exist yet; the move must make it, and afterwards from must be gone.
    QCOMPARE(moveDirectoryContents(from, root.path() + "/moved"), QString());
    QCOMPARE(readBytes(root.path() + "/moved/sub/" + name), QByteArray("new"));
    QCOMPARE(QDir(root.path() + "/moved/sub").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{name});
    QVERIFY(!QFileInfo::exists(from));
}

TAVRIN_TEST_MAIN(tst_DirFunctions)
#include "tst_dirfunctions.moc"
