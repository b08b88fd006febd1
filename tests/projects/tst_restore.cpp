// Restore after an abnormal end: the scan of the backup folder, the restore
// table (model, delegate, view) and the dialog that puts copies back.  The
// keyboard's road through the dialog runs again on a display with openbox
// (tst_restore_openbox).

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <fcntl.h>
#include <memory>
#include <stdio.h>
#include <thread>

#include "editor/savefile.h"
#include "projects/backupmarks.h"
#include "projects/restoremodel.h"
#include "projects/restoreselectdialog.h"
#include "projects/restoretableview.h"
#include "tests/common/manageddisplay.h"
#include "tests/common/pipewatch.h"
#include "tests/common/rowlanguage.h"
#include "tests/common/storerefusals.h"
#include "tests/common/testmain.h"
#include "tests/projects/projectfixture.h"

namespace {

QStringList column(const RestoreModel* model, int field)
{
    QStringList values;
    for (int row = 0; row < model->rowCount(); ++row) {
        const auto r = model->index(row, 0).data(Qt::UserRole).value<RestoreRecord>();
        values << (field == 1 ? r.backupTime : field == 2 ? r.projectName : r.filePath);
    }
    return values;
}

RestoreRecord record(const QString& time, const QString& project, const QString& file, const QString& group = {})
{
    RestoreRecord r(time, project, file, false);
    r.group = group;
    return r;
}

} // namespace

class tst_Restore : public QObject
{
    Q_OBJECT

private slots:
    void scan();
    void onlyBackupCopiesListed_data();
    void onlyBackupCopiesListed();
    void modelBasics();
    void sorting();
    void viewPadding_data();
    void viewPadding();
    void checkBoxPress_data();
    void checkBoxPress();
    void keyboardRoad_data();
    void keyboardRoad();
    void restore_data();
    void restore();
    void nothingTickedCopiesNothing();
    void pathsFromTheBackupStayInside();
    void linksAtTheTarget_data();
    void linksAtTheTarget();
    void copyReplacedAfterTheScan_data();
    void copyReplacedAfterTheScan();
    void targetFolderSwappedDuringTheWrite();
    void marksRecord_data();
    void marksRecord();
    void marksRecordGoesWithItsCopy();
    void titleShowsWhole_data();
    void titleShowsWhole();
};

void tst_Restore::scan()
{
    // The backup folder lies below a folder named like a project with a qmr
    // folder: only the path below the backup folder counts.
    QTemporaryDir base;
    const QString backup = base.path() + "/Game/qmr/src/qmrBackup";
    QVERIFY(Fixture::writeBytes(backup + "/Game/qmr/src/main.lua", "print(1)"));
    QVERIFY(Fixture::writeBytes(backup + "/Game/qmr/src/scene/start.lua", "x"));
    QVERIFY(Fixture::writeBytes(backup + "/Game/qmr/ui/page.json", "{}"));
    QVERIFY(Fixture::writeBytes(backup + "/Game/qmr/res/notes.txt", "n"));
    QVERIFY(Fixture::writeBytes(backup + "/Game/qmr/src/empty.lua", ""));      // empty: left out
    QVERIFY(Fixture::writeBytes(backup + "/Game/qmr/src/.hidden.lua", "h"));   // hidden: left out
    QVERIFY(Fixture::writeBytes(backup + "/docs/loose.lua", "l"));              // no project: left out
    QVERIFY(Fixture::writeBytes(backup + "/Game/qmr/srcx/odd.lua", "o"));       // no group: left out
    QTemporaryDir outside;
    QVERIFY(Fixture::writeBytes(outside.path() + "/Other/qmr/src/far.lua", "f"));
    QVERIFY(QFile::link(outside.path() + "/Other", backup + "/Other"));         // links: not followed

    QList<RestoreRecord> records;
    scanBackupFolder(backup, records);
    QStringList found;
    for (const RestoreRecord& r : records) {
        found << r.projectName + "|" + r.group + "|" + r.filePath;
        QVERIFY(!r.isChecked);
        QVERIFY(!r.backupTime.isEmpty());
    }
    QCOMPARE(found, (QStringList{"Game|res|notes.txt", "Game|src|main.lua", "Game|src|scene/start.lua",
                                 "Game|ui|page.json"}));
}

// The restore offers only regular backup copies of the project's files:
// where a copy stood, a folder (with a file in it), a link or a pipe is no
// copy, and nothing is listed for it.  A copy whose folder the project lost
// is still offered (its restore says why and keeps it).
void tst_Restore::onlyBackupCopiesListed_data()
{
    QTest::addColumn<QString>("entry");   // below the backup's Demo/qmr/src
    QTest::addColumn<QString>("kind");    // copy, folder, link, pipe
    QTest::addColumn<QString>("listed");  // the row offered, "" for none
    QTest::newRow("a copy of a file") << "t.lua" << "copy" << "t.lua";
    QTest::newRow("a copy in a folder of the project") << "scene/start.lua" << "copy" << "scene/start.lua";
    QTest::newRow("a copy whose folder the project lost") << "gone/x.lua" << "copy" << "gone/x.lua";
    QTest::newRow("a folder where a copy stood") << "t.lua" << "folder" << "";
    QTest::newRow("a link where a copy stood") << "t.lua" << "link" << "";
    QTest::newRow("a pipe where a copy stood") << "t.lua" << "pipe" << "";
}

void tst_Restore::onlyBackupCopiesListed()
{
    QFETCH(QString, entry);
    QFETCH(QString, kind);
    QFETCH(QString, listed);
    QTemporaryDir base;
    const QString work = base.path() + "/work";
    const QString backup = base.path() + "/backup";
    QVERIFY(Fixture::writeBytes(work + "/Demo/qmr/src/t.lua", "the project's file"));
    QVERIFY(Fixture::writeBytes(work + "/Demo/qmr/src/scene/start.lua", "start"));
    QVERIFY(Fixture::writeBytes(base.path() + "/outside.lua", "outside"));
    const QString place = backup + "/Demo/qmr/src/" + entry;
    QVERIFY(QDir().mkpath(QFileInfo(place).absolutePath()));
    if (kind == "copy")
        QVERIFY(Fixture::writeBytes(place, "unsaved"));
    else if (kind == "folder")
        QVERIFY(Fixture::writeBytes(place + "/inner.txt", "inner"));
    else if (kind == "link")
        QVERIFY(QFile::link(base.path() + "/outside.lua", place));
    else
        QVERIFY(makePipe(place));

    QList<RestoreRecord> records;
    {
        PipeWatch watch(kind == "pipe" ? place : base.path() + "/no pipe");
        scanBackupFolder(backup, records);
        QVERIFY2(watch.finish(), "the scan waited on the pipe");
    }
    QStringList offered;
    for (const RestoreRecord& record : copiesOfWorkFiles(work, records))
        offered << record.filePath;
    QCOMPARE(offered, listed.isEmpty() ? QStringList() : QStringList{listed});
}

void tst_Restore::modelBasics()
{
    RestoreModel model(nullptr);
    model.add({record("1", "p", "a.lua"), record("3", "p", "b.lua")});
    model.add({record("2", "q", "c.lua")});
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.columnCount(), 4);
    // Newest time text first, across both adds.
    QCOMPARE(column(&model, 1), (QStringList{"3", "2", "1"}));
    const QModelIndex cell = model.index(0, 2);
    QCOMPARE(cell.data(Qt::DisplayRole).toString(), QString());
    QCOMPARE(cell.data(Qt::TextAlignmentRole).toInt(), 129);
    QCOMPARE(cell.data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::white));
    QCOMPARE(model.flags(cell), Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    QCOMPARE(model.headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("project name"));
    QVERIFY(!model.headerData(0, Qt::Horizontal, Qt::DisplayRole).isValid());
    QCOMPARE(model.headerData(1, Qt::Vertical, Qt::TextAlignmentRole).toInt(), 132);

    // Ticks change only through column 0 and the user role.
    QVERIFY(!model.setData(model.index(0, 1), true, Qt::UserRole));
    QVERIFY(!model.setData(model.index(0, 0), true, Qt::EditRole));
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QVERIFY(model.setData(model.index(1, 0), true, Qt::UserRole));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(model.GetSelectedRecords().size(), 1);
    QCOMPARE(model.GetSelectedRecords().first().filePath, QStringLiteral("c.lua"));
    model.selectAll(true);
    QCOMPARE(model.GetSelectedRecords().size(), 3);
    model.selectAll(false);
    QVERIFY(model.GetSelectedRecords().isEmpty());
}

void tst_Restore::sorting()
{
    QList<RestoreRecord> records = {record("t2", "beta", "b.lua"), record("t1", "Alpha", "c.lua"),
                                    record("t3", "gamma", "A.lua")};
    RestoreTableView view(nullptr);
    view.SetPlayerModel(records);
    QHeaderView* header = view.horizontalHeader();
    auto click = [header](int section) {
        const QPoint at(header->sectionViewportPosition(section) + 5, 5);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    };
    view.resize(700, 400);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));

    click(2);
    QCOMPARE(column(view.model(), 2), (QStringList{"Alpha", "beta", "gamma"}));
    click(2);
    QCOMPARE(column(view.model(), 2), (QStringList{"gamma", "beta", "Alpha"}));
    click(3);
    QCOMPARE(column(view.model(), 3), (QStringList{"A.lua", "b.lua", "c.lua"}));
    click(2);
    QCOMPARE(column(view.model(), 2), (QStringList{"Alpha", "beta", "gamma"}));
    // The check-box column has no order: the rows stay.
    const QStringList before = column(view.model(), 2);
    click(0);
    QCOMPARE(column(view.model(), 2), before);
}

void tst_Restore::viewPadding_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("style");
    QTest::newRow("six") << 6 << "QTableView{margin-right: 10}";
    QTest::newRow("seven") << 7 << "QTableView{margin-right: 3}";
}

void tst_Restore::viewPadding()
{
    QFETCH(int, rows);
    QFETCH(QString, style);
    QList<RestoreRecord> records;
    for (int i = 0; i < rows; ++i)
        records << record(QString::number(i), "p", "f.lua");
    RestoreTableView view(nullptr);
    view.SetPlayerModel(records);
    QCOMPARE(view.styleSheet(), style);
}

void tst_Restore::checkBoxPress_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("x");  // within the cell
    QTest::addColumn<int>("y");
    QTest::addColumn<bool>("ticked");
    QTest::newRow("on the box") << 0 << 15 << 40 << true;
    QTest::newRow("elsewhere in the check-box cell") << 0 << 35 << 60 << true;
    QTest::newRow("in the 10 px above the content") << 0 << 15 << 5 << false;
    QTest::newRow("another column") << 2 << 20 << 40 << false;
}

void tst_Restore::checkBoxPress()
{
    QFETCH(int, column);
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(bool, ticked);
    QList<RestoreRecord> records = {record("t", "p", "f.lua")};
    RestoreTableView view(nullptr);
    view.SetPlayerModel(records);
    view.resize(700, 300);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const QRect cell = view.visualRect(view.model()->index(0, column));
    QTest::mousePress(view.viewport(), Qt::LeftButton, {}, cell.topLeft() + QPoint(x, y));
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, cell.topLeft() + QPoint(x, y));
    QCOMPARE(view.GetSelectedRecords().size(), ticked ? 1 : 0);
}

void tst_Restore::keyboardRoad_data()
{
    // Keys typed from the start, where the dialog put the keyboard; rows
    // a.lua, b.lua, c.lua in that order.
    QTest::addColumn<QString>("keys");
    QTest::addColumn<int>("result");  // -1: still open
    QTest::addColumn<QStringList>("restored");
    const int open = -1;
    const int ok = QDialog::Accepted;
    const int cancel = QDialog::Rejected;
    QTest::newRow("Return answers nothing") << "Return" << open << QStringList();
    QTest::newRow("Escape answers nothing") << "Escape Return" << open << QStringList();
    QTest::newRow("Space ticks the first row, Tab to ok") << "Space Tab Tab Tab Return" << ok
                                                           << QStringList{"a.lua"};
    QTest::newRow("Space on other rows, from any cell") << "Down Space Down Right Right Space Tab Tab Tab Return"
                                                        << ok << QStringList{"b.lua", "c.lua"};
    QTest::newRow("Space again unticks") << "Space Space Tab Tab Tab Return" << ok << QStringList();
    QTest::newRow("Space on select all") << "Tab Space Tab Tab Return" << ok
                                         << QStringList{"a.lua", "b.lua", "c.lua"};
    QTest::newRow("select all, back in the table, one unticked")
        << "Tab Space Backtab Down Space Tab Tab Tab Return" << ok << QStringList{"a.lua", "c.lua"};
    QTest::newRow("Return on select all answers nothing") << "Space Tab Return" << open << QStringList();
    QTest::newRow("Tab to cancel") << "Space Tab Tab Return" << cancel << QStringList();
    QTest::newRow("on to ok and back to cancel") << "Space Tab Tab Tab Backtab Return" << cancel << QStringList();
}

// With the keyboard alone the copies are ticked, restored or given up, and
// no single key gives an answer by itself.
void tst_Restore::keyboardRoad()
{
    QFETCH(QString, keys);
    QFETCH(int, result);
    QFETCH(QStringList, restored);
    QTemporaryDir work, backup;
    QList<RestoreRecord> records;
    const QStringList files{"a.lua", "b.lua", "c.lua"};
    for (int i = 0; i < files.size(); ++i) {
        const QString file = files.at(i);
        QVERIFY(Fixture::writeBytes(work.path() + "/Demo/qmr/src/" + file, "saved"));
        QVERIFY(Fixture::writeBytes(backup.path() + "/Demo/qmr/src/" + file, "backup"));
        records << record(QString("10:0%1").arg(3 - i), "Demo", file, "src");
    }
    RestoreSelectDialog dialog(work.path(), backup.path(), records, nullptr);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const QMap<QString, Qt::Key> named{{"Return", Qt::Key_Return}, {"Escape", Qt::Key_Escape},
                                       {"Space", Qt::Key_Space},   {"Tab", Qt::Key_Tab},
                                       {"Backtab", Qt::Key_Backtab}, {"Down", Qt::Key_Down},
                                       {"Right", Qt::Key_Right}};
    for (const QString& name : keys.split(' ')) {
        QVERIFY2(named.contains(name), qPrintable(name));
        QVERIFY2(dialog.isVisible(), qPrintable("answered before " + name));
        QTRY_COMPARE(QGuiApplication::focusWindow(), dialog.windowHandle());
        QTest::keyClick(QGuiApplication::focusWindow(), named.value(name),
                        name == "Backtab" ? Qt::ShiftModifier : Qt::NoModifier);
    }
    QCOMPARE(dialog.isVisible() ? -1 : dialog.result(), result);
    QStringList put;
    for (const RestoreRecord& r : dialog.restoredRecords())
        put << r.filePath;
    QCOMPARE(put, restored);
    for (const QString& file : files)
        QCOMPARE(Fixture::readBytes(work.path() + "/Demo/qmr/src/" + file),
                 QByteArray(restored.contains(file) ? "backup" : "saved"));
}

void tst_Restore::restore_data()
{
    QTest::addColumn<QString>("group");     // carried by the record ("" : inferred)
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("target");    // below the project folder
    QTest::addColumn<bool>("projectExists");
    QTest::addColumn<bool>("held");         // the work file held text before
    QTest::addColumn<bool>("restored");
    QTest::newRow("json without group goes to ui") << "" << "page.json" << "qmr/ui/page.json" << true << true << true;
    QTest::newRow("lua without group goes to src") << "" << "a/b.lua" << "qmr/src/a/b.lua" << true << true << true;
    QTest::newRow("json kept in src goes back to src")
        << "src" << "data.json" << "qmr/src/data.json" << true << true << true;
    QTest::newRow("res file") << "res" << "notes.txt" << "qmr/res/notes.txt" << true << true << true;
    QTest::newRow("a file not there any more") << "src" << "gone.lua" << "qmr/src/gone.lua" << true << false << true;
    QTest::newRow("missing project: nothing made, copy kept")
        << "src" << "main.lua" << "qmr/src/main.lua" << false << false << false;
    QTest::newRow("missing folder below src is not made")
        << "src" << "new/x.lua" << "qmr/src/new/x.lua" << true << false << false;
}

// A restore writes the backup over the work file; what the file held (saved
// since the backup was made, or written by another program) is kept as a
// copy of the program's own and named in the pane, never lost.
void tst_Restore::restore()
{
    QFETCH(QString, group);
    QFETCH(QString, file);
    QFETCH(QString, target);
    QFETCH(bool, projectExists);
    QFETCH(bool, held);
    QFETCH(bool, restored);
    QTemporaryDir work, backup;
    // Copies other restores kept are not this row's.
    const QString keptFolder = SaveFile::keptCopyFolder();
    QDir(keptFolder).removeRecursively();
    const auto clean = qScopeGuard([&] { QDir(keptFolder).removeRecursively(); });
    const RestoreRecord r = record("t", "Demo", file, group);
    const QString work_file = work.path() + "/Demo/" + target;
    if (projectExists) {
        for (const char* sub : {"qmr/src/a", "qmr/ui", "qmr/res"})
            QVERIFY(QDir().mkpath(work.path() + "/Demo/" + sub));
        if (held)
            QVERIFY(Fixture::writeBytes(work_file, "old text"));
    }
    QVERIFY(Fixture::writeBytes(backup.path() + "/Demo/" + target, "restored text"));
    QCOMPARE(r.backupFile(backup.path()), backup.path() + "/Demo/" + target);

    StoreRefusals told;
    QList<RestoreRecord> records = {r};
    RestoreSelectDialog dialog(work.path(), backup.path(), records, nullptr);
    dialog.findChild<QCheckBox*>("checkBox")->click();  // select all
    dialog.findChild<QPushButton*>("btn_ok")->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.failedRecords().size(), restored ? 0 : 1);
    QCOMPARE(dialog.failureTexts().size(), restored ? 0 : 1);
    if (restored)
        QCOMPARE(Fixture::readBytes(work_file), QByteArray("restored text"));
    else
        QVERIFY(!QFileInfo::exists(work_file));
    // No temporary file is left beside the target.
    if (projectExists && QFileInfo(QFileInfo(work_file).absolutePath()).isDir()) {
        const QStringList left = QDir(QFileInfo(work_file).absolutePath()).entryList(QDir::Files);
        QCOMPARE(left, QStringList{QFileInfo(work_file).fileName()});
    }
    // The copy stays in the backup folder: the caller decides.
    QVERIFY(QFileInfo(backup.path() + "/Demo/" + target).isFile());
    // What the file held, kept and named once; nothing kept of no file.
    const QStringList kept = SaveFile::keptCopies();
    QCOMPARE(kept.size(), held ? 1 : 0);
    if (held) {
        QCOMPARE(Fixture::readBytes(kept.at(0)), QByteArray("old text"));
        QCOMPARE(told.told().filter(kept.at(0)).size(), 1);
        QVERIFY2(told.told().filter(kept.at(0)).at(0).contains(work_file), qPrintable(told.told().join('\n')));
        QCOMPARE(SaveFile::keptCopy(kept.at(0)).state, SaveFile::KeptCopy::State::Retired);
    }
}

void tst_Restore::nothingTickedCopiesNothing()
{
    QTemporaryDir work, backup;
    QVERIFY(Fixture::writeBytes(work.path() + "/Demo/qmr/src/main.lua", "mine"));
    QVERIFY(Fixture::writeBytes(backup.path() + "/Demo/qmr/src/main.lua", "backup"));
    QList<RestoreRecord> records = {record("t", "Demo", "main.lua", "src")};
    RestoreSelectDialog dialog(work.path(), backup.path(), records, nullptr);
    auto* all = dialog.findChild<QCheckBox*>("checkBox");
    all->click();
    all->click();  // ticked and unticked again: every row unticked
    dialog.findChild<QPushButton*>("btn_ok")->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(Fixture::readBytes(work.path() + "/Demo/qmr/src/main.lua"), QByteArray("mine"));

    // Cancel copies nothing either.
    RestoreSelectDialog second(work.path(), backup.path(), records, nullptr);
    second.selectAll(true);
    second.findChild<QPushButton*>("btn_cannel")->click();
    QCOMPARE(second.result(), int(QDialog::Rejected));
    QCOMPARE(Fixture::readBytes(work.path() + "/Demo/qmr/src/main.lua"), QByteArray("mine"));
}

void tst_Restore::pathsFromTheBackupStayInside()
{
    QTemporaryDir base;
    const QString work = base.path() + "/work";
    const QString backup = base.path() + "/backup";
    QVERIFY(Fixture::writeBytes(backup + "/Demo/qmr/src/x.lua", "x"));
    QVERIFY(QDir().mkpath(work + "/Demo/qmr/src"));
    QVERIFY(QDir().mkpath(base.path() + "/evil"));
    const RestoreRecord cases[] = {record("t", "..", "evil/x.lua", "src"), record("t", "Demo", "../../../evil/x.lua", "src"),
                                   record("t", "Demo", "/etc/x.lua", "src"), record("t", "Demo", "x.lua", "../src")};
    for (const RestoreRecord& r : cases) {
        QVERIFY2(!restoreBackupCopy(work, backup, r).isEmpty(), qPrintable(r.projectName + " " + r.filePath));
    }
    QVERIFY(QDir(base.path() + "/evil").entryList(QDir::Files).isEmpty());
    QVERIFY(restoreBackupCopy(work, backup, record("t", "Demo", "x.lua", "src")).isEmpty());

    // A folder of the project that links out of it is not written through;
    // one that links to another place of the same project is.
    QVERIFY(Fixture::writeBytes(backup + "/Demo/qmr/src/out/y.lua", "y"));
    QVERIFY(Fixture::writeBytes(backup + "/Demo/qmr/src/in/z.lua", "z"));
    QVERIFY(QFile::link(base.path() + "/evil", work + "/Demo/qmr/src/out"));
    QVERIFY(QDir().mkpath(work + "/Demo/qmr/res/shared"));
    QVERIFY(QFile::link(work + "/Demo/qmr/res/shared", work + "/Demo/qmr/src/in"));
    QVERIFY(!restoreBackupCopy(work, backup, record("t", "Demo", "out/y.lua", "src")).isEmpty());
    QVERIFY(QDir(base.path() + "/evil").entryList(QDir::Files).isEmpty());
    QVERIFY(restoreBackupCopy(work, backup, record("t", "Demo", "in/z.lua", "src")).isEmpty());
    QCOMPARE(Fixture::readBytes(work + "/Demo/qmr/res/shared/z.lua"), QByteArray("z"));
}

void tst_Restore::linksAtTheTarget_data()
{
    // Paths are below a temporary base folder.  A link is "path>target"; a
    // target beginning with "/" lies below the base, any other is written
    // into the link as it is (relative to the link's folder).
    QTest::addColumn<QString>("work");      // the work folder as the window knows it
    QTest::addColumn<QString>("project");   // where the project's real folder lies
    QTest::addColumn<QStringList>("links");
    QTest::addColumn<QString>("landing");   // where the backup's text goes; empty: refused
    const QString a = QStringLiteral("work/Demo/qmr/src/a.lua");
    QTest::newRow("file links out of the work folder")
        << "work" << "work/Demo" << QStringList{a + ">/outside/victim.lua"} << "";
    QTest::newRow("file links into another project")
        << "work" << "work/Demo" << QStringList{a + ">/work/Other/qmr/src/b.lua"} << "";
    QTest::newRow("chain of links that ends outside")
        << "work" << "work/Demo" << QStringList{"work/Demo/qmr/src/b.lua>/outside/victim.lua", a + ">b.lua"} << "";
    QTest::newRow("link to nothing outside")
        << "work" << "work/Demo" << QStringList{a + ">/outside/missing.lua"} << "";
    QTest::newRow("link to nothing inside the project")
        << "work" << "work/Demo" << QStringList{a + ">gone.lua"} << "";
    QTest::newRow("link to a file of the same project")
        << "work" << "work/Demo" << QStringList{a + ">../res/shared.lua"} << "work/Demo/qmr/res/shared.lua";
    QTest::newRow("project folder is a link the user made")
        << "work" << "elsewhere/Demo" << QStringList{"work/Demo>/elsewhere/Demo"} << "elsewhere/Demo/qmr/src/a.lua";
    QTest::newRow("work folder reached through a link")
        << "worklink" << "work/Demo" << QStringList{"worklink>/work"} << "work/Demo/qmr/src/a.lua";
    QTest::newRow("linked project, file links out of it")
        << "work" << "elsewhere/Demo"
        << QStringList{"work/Demo>/elsewhere/Demo", "elsewhere/Demo/qmr/src/a.lua>/outside/victim.lua"} << "";
    QTest::newRow("linked project, file links back into the work folder")
        << "work" << "elsewhere/Demo"
        << QStringList{"work/Demo>/elsewhere/Demo", "elsewhere/Demo/qmr/src/a.lua>/work/Other/qmr/src/b.lua"} << "";
}

// A restore writes only where the file's real path lies inside the real path
// of its project; what a link at the target points to outside is never
// touched, and the link stays a link.
void tst_Restore::linksAtTheTarget()
{
    QFETCH(QString, work);
    QFETCH(QString, project);
    QFETCH(QStringList, links);
    QFETCH(QString, landing);
    QTemporaryDir base;
    const QString root = base.path() + '/';
    QVERIFY(Fixture::writeBytes(root + "outside/victim.lua", "outside text"));
    QVERIFY(Fixture::writeBytes(root + "work/Other/qmr/src/b.lua", "other text"));
    Fixture::makeDirs(root + project, {"qmr/src", "qmr/ui", "qmr/res"});
    QVERIFY(Fixture::writeBytes(root + project + "/qmr/res/shared.lua", "shared text"));
    for (const QString& link : links) {
        const QString path = link.section('>', 0, 0);
        const QString target = link.section('>', 1);
        QVERIFY(QDir().mkpath(QFileInfo(root + path).absolutePath()));
        QVERIFY2(QFile::link(target.startsWith('/') ? base.path() + target : target, root + path), qPrintable(link));
    }
    const QString backup = root + "backup";
    QVERIFY(Fixture::writeBytes(backup + "/Demo/qmr/src/a.lua", "restored text"));
    const QString linkAtTarget = root + project + "/qmr/src/a.lua";
    const bool targetWasLink = QFileInfo(linkAtTarget).isSymLink();

    const QString error = restoreBackupCopy(root + work, backup, record("t", "Demo", "a.lua", "src"));
    QCOMPARE(error.isEmpty(), !landing.isEmpty());
    if (!landing.isEmpty())
        QCOMPARE(Fixture::readBytes(root + landing), QByteArray("restored text"));
    else
        QVERIFY2(error.contains("a.lua"), qPrintable(error));
    QCOMPARE(Fixture::readBytes(root + "outside/victim.lua"), QByteArray("outside text"));
    QCOMPARE(Fixture::readBytes(root + "work/Other/qmr/src/b.lua"), QByteArray("other text"));
    QVERIFY(!QFileInfo::exists(root + "outside/missing.lua"));
    QVERIFY(!QFileInfo::exists(root + project + "/qmr/src/gone.lua"));
    QCOMPARE(QFileInfo(linkAtTarget).isSymLink(), targetWasLink);
    if (landing != "work/Demo/qmr/res/shared.lua")
        QCOMPARE(Fixture::readBytes(root + project + "/qmr/res/shared.lua"), QByteArray("shared text"));
    // The copy stays for the caller, whatever came of it.
    QCOMPARE(Fixture::readBytes(backup + "/Demo/qmr/src/a.lua"), QByteArray("restored text"));
}

// The copy offered by the scan is replaced before it is restored (the
// dialog stays open as long as the user likes): a link, at the copy's place
// or on its way, is not followed, a pipe is not read, and what they lead to
// never reaches the project.
void tst_Restore::copyReplacedAfterTheScan_data()
{
    QTest::addColumn<QString>("replaced");  // below the backup folder
    QTest::addColumn<QString>("by");        // "pipe", or a link to this place below the base
    QTest::newRow("the copy, by a link to a secret") << "Demo/qmr/src/a.lua" << "outside/secret.lua";
    QTest::newRow("its folder, by a link") << "Demo/qmr/src" << "outside";
    QTest::newRow("its project's folder, by a link") << "Demo" << "outside/Demo";
    QTest::newRow("the copy, by a pipe") << "Demo/qmr/src/a.lua" << "pipe";
}

void tst_Restore::copyReplacedAfterTheScan()
{
    QFETCH(QString, replaced);
    QFETCH(QString, by);
    QTemporaryDir base;
    const QString work = base.path() + "/work";
    const QString backup = base.path() + "/backup";
    QVERIFY(Fixture::writeBytes(work + "/Demo/qmr/src/a.lua", "work text"));
    QVERIFY(Fixture::writeBytes(backup + "/Demo/qmr/src/a.lua", "backup text"));
    // What the links lead to, readable by nobody else.
    for (const QString& secret : {"outside/secret.lua", "outside/a.lua", "outside/Demo/qmr/src/a.lua"}) {
        QVERIFY(Fixture::writeBytes(base.path() + "/" + secret, "secret"));
        QVERIFY(QFile::setPermissions(base.path() + "/" + secret, QFile::ReadOwner | QFile::WriteOwner));
    }
    QList<RestoreRecord> records;
    scanBackupFolder(backup, records);
    QCOMPARE(records.size(), 1);

    const QString place = backup + "/" + replaced;
    QVERIFY(QFileInfo(place).isDir() ? QDir(place).removeRecursively() : QFile::remove(place));
    std::unique_ptr<PipeWatch> watch;
    if (by == "pipe") {
        QVERIFY(makePipe(place));
        watch.reset(new PipeWatch(place));
    } else {
        QVERIFY(QFile::link(base.path() + "/" + by, place));
    }
    const QString error = restoreBackupCopy(work, backup, records.first());
    if (watch)
        QVERIFY2(watch->finish(), "the restore waited on the pipe");
    QVERIFY2(error.contains(backup + "/Demo/qmr/src/a.lua"), qPrintable(error));
    QCOMPARE(Fixture::readBytes(work + "/Demo/qmr/src/a.lua"), QByteArray("work text"));
    QCOMPARE(QDir(work + "/Demo/qmr/src").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"a.lua"});
}

// The target's folder is swapped for a link out of the project and back,
// again and again, while copies are restored into it: whatever moment the
// swap hits, nothing is written through the link.
void tst_Restore::targetFolderSwappedDuringTheWrite()
{
    QTemporaryDir base;
    const QString work = base.path() + "/work";
    const QString backup = base.path() + "/backup";
    const QString outside = base.path() + "/outside";
    QVERIFY(QDir().mkpath(outside));
    QVERIFY(Fixture::writeBytes(work + "/Demo/qmr/src/a.lua", "work text"));
    QVERIFY(Fixture::writeBytes(backup + "/Demo/qmr/src/a.lua", "backup text"));
    const QString src = work + "/Demo/qmr/src";
    const QString swap = work + "/Demo/qmr/swap";
    QVERIFY(QFile::link(outside, swap));

    std::atomic<bool> stop{false};
    std::atomic<int> swaps{0};
    std::thread swapper([&] {
        const QByteArray a = QFile::encodeName(src);
        const QByteArray b = QFile::encodeName(swap);
        while (!stop) {
            if (::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_EXCHANGE) == 0)
                ++swaps;
        }
    });
    const RestoreRecord copy = record("t", "Demo", "a.lua", "src");
    for (int i = 0; i < 300; ++i)
        restoreBackupCopy(work, backup, copy);
    stop = true;
    swapper.join();
    QVERIFY(swaps > 0);
    QCOMPARE(QDir(outside).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             QStringList());
}

void tst_Restore::marksRecord_data()
{
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("spoil");       // what happens to copy or record after both were written
    QTest::addColumn<QList<int>>("written");  // bookmark lines recorded (breakpoints: the same plus 1)
    QTest::addColumn<bool>("read");
    QTest::addColumn<QList<int>>("bookmarks");
    QTest::addColumn<QList<int>>("breakpoints");
    const QList<int> none;
    QTest::newRow("script") << "src" << "" << QList<int>{3, 0} << true << QList<int>{0, 3} << QList<int>{1, 4};
    QTest::newRow("no marks: the file has none") << "src" << "" << none << true << none << none;
    QTest::newRow("lines past the copy's end are left out")
        << "src" << "" << QList<int>{2, 5, 40} << true << QList<int>{2, 5} << QList<int>{3};
    QTest::newRow("layout file keeps no breakpoints") << "ui" << "" << QList<int>{1} << true << QList<int>{1} << none;
    // The document could not read what was stored: the record says its
    // lists are only what it set since (a restore adds them).
    QTest::newRow("marks of a document that had not read the stored ones")
        << "src" << "not read" << QList<int>{1} << true << QList<int>{1} << QList<int>{2};
    QTest::newRow("resource file keeps no marks") << "res" << "" << QList<int>{1} << false << none << none;
    QTest::newRow("backup made without a record") << "src" << "remove record" << QList<int>{1} << false << none
                                                  << none;
    QTest::newRow("copy written again after the record") << "src" << "change copy" << QList<int>{1} << false << none
                                                         << none;
    QTest::newRow("record that is no record") << "src" << "garble record" << QList<int>{1} << false << none << none;
    QTest::newRow("record cut short") << "src" << "cut record" << QList<int>{1} << false << none << none;
    QTest::newRow("record is a link") << "src" << "link record" << QList<int>{1} << false << none << none;
}

// The marks recorded with a backup copy come back keyed for the file the
// copy restores, only while record and copy belong together.
void tst_Restore::marksRecord()
{
    QFETCH(QString, group);
    QFETCH(QString, spoil);
    QFETCH(QList<int>, written);
    QFETCH(bool, read);
    QFETCH(QList<int>, bookmarks);
    QFETCH(QList<int>, breakpoints);
    QTemporaryDir base;
    const QString copy = base.path() + "/backup/Demo/qmr/" + group + "/a.lua";
    const QString workFile = base.path() + "/work/Demo/qmr/" + group + "/a.lua";
    // Six lines: 0 to 5.
    QVERIFY(Fixture::writeBytes(copy, "l0\nl1\nl2\nl3\nl4\nl5"));
    QList<BookMark> marks;
    QList<BookMark> points;
    for (int line : written) {
        marks << BookMark("Old", "qmr/src/old.lua", line, QStringLiteral("  text %1  ").arg(line));
        points << BookMark("Old", "qmr/src/old.lua", line + 1, QStringLiteral("point %1").arg(line + 1));
    }
    const bool whole = spoil != "not read";
    QVERIFY(Fixture::writeBytes(backupMarksPath(copy),
                                backupMarksRecord(Fixture::readBytes(copy), marks, points, whole, whole)));
    const QString record = backupMarksPath(copy);
    QCOMPARE(QFileInfo(record).fileName(), QStringLiteral(".a.lua.marks"));
    if (spoil == "remove record")
        QVERIFY(QFile::remove(record));
    else if (spoil == "change copy")
        QVERIFY(Fixture::writeBytes(copy, "l0\nl1\nl2\nl3\nl4\nl5\n"));
    else if (spoil == "garble record")
        QVERIFY(Fixture::writeBytes(record, "\x01\x02 not a record"));
    else if (spoil == "cut record")
        QVERIFY(Fixture::writeBytes(record, Fixture::readBytes(record).left(40)));
    else if (spoil == "link record") {
        const QByteArray bytes = Fixture::readBytes(record);
        QVERIFY(Fixture::writeBytes(base.path() + "/elsewhere.marks", bytes));
        QVERIFY(QFile::remove(record));
        QVERIFY(QFile::link(base.path() + "/elsewhere.marks", record));
    }

    BackupMarks found;
    QCOMPARE(readBackupMarks(copy, workFile, found), read);
    QList<int> bookmarkLines;
    for (const BookMark& mark : found.bookmarks) {
        bookmarkLines << mark.line;
        // Keyed for the restored file, whatever the record said.
        QCOMPARE(mark.projectname, QStringLiteral("Demo"));
        QCOMPARE(mark.filename, "qmr/" + group + "/a.lua");
        QCOMPARE(mark.content, QStringLiteral("text %1").arg(mark.line));
    }
    QList<int> breakpointLines;
    for (const BookMark& point : found.breakpoints) {
        breakpointLines << point.line;
        QCOMPARE(point.filename, QStringLiteral("qmr/src/a.lua"));
    }
    QCOMPARE(bookmarkLines, bookmarks);
    QCOMPARE(breakpointLines, breakpoints);
    QCOMPARE(found.bookmarksRead, whole);
    QCOMPARE(found.breakpointsRead, whole);
    if (read) {
        QCOMPARE(found.bookmarkProject, QStringLiteral("Demo"));
        QCOMPARE(found.bookmarkFile, "qmr/" + group + "/a.lua");
        QCOMPARE(found.hasBreakpoints, group == "src");
    }
}

// A copy's marks record is removed, kept and moved together with its copy.
void tst_Restore::marksRecordGoesWithItsCopy()
{
    QTemporaryDir backup;
    const QString root = backup.path();
    const QStringList copies = {root + "/Demo/qmr/src/kept.lua", root + "/Demo/qmr/src/gone.lua",
                                root + "/Demo/qmr/src/moved.lua"};
    for (const QString& copy : copies) {
        QVERIFY(Fixture::writeBytes(copy, "text\n"));
        const QList<BookMark> marks{BookMark("Demo", "qmr/src/x.lua", 0, "text")};
        QVERIFY(Fixture::writeBytes(backupMarksPath(copy), backupMarksRecord(Fixture::readBytes(copy), marks, {})));
    }
    QVERIFY(moveBackupCopyFile(root, copies.at(2), root + "/Demo/qmr/src/new.lua"));
    QVERIFY(!QFileInfo::exists(backupMarksPath(copies.at(2))));
    BackupMarks marks;
    QVERIFY(readBackupMarks(root + "/Demo/qmr/src/new.lua", "/w/Demo/qmr/src/new.lua", marks));
    QCOMPARE(marks.bookmarks.size(), 1);

    removeBackupCopies(root, copies.at(1), {});
    QVERIFY(!QFileInfo::exists(copies.at(1)));
    QVERIFY(!QFileInfo::exists(backupMarksPath(copies.at(1))));
    // A record that comes after its copy was removed (the worker records a
    // large copy's marks a while after the copy) goes with the next removal.
    QVERIFY(Fixture::writeBytes(copies.at(1), "text\n"));
    QVERIFY(Fixture::writeBytes(backupMarksPath(copies.at(1)),
                                backupMarksRecord("text\n", {BookMark("Demo", "qmr/src/x.lua", 0, "text")}, {})));
    QVERIFY(QFile::remove(copies.at(1)));
    removeBackupCopies(root, copies.at(1), {});
    QVERIFY(!QFileInfo::exists(backupMarksPath(copies.at(1))));

    removeBackupCopies(root, root, {QDir::cleanPath(copies.at(0))});
    QVERIFY(QFileInfo::exists(copies.at(0)));
    QVERIFY(QFileInfo::exists(backupMarksPath(copies.at(0))));
    QVERIFY(!QFileInfo::exists(root + "/Demo/qmr/src/new.lua"));
    QVERIFY(!QFileInfo::exists(backupMarksPath(root + "/Demo/qmr/src/new.lua")));
    // The scan offers copies, never their records.
    QList<RestoreRecord> records;
    scanBackupFolder(root, records);
    QCOMPARE(records.size(), 1);
    QCOMPARE(records.first().filePath, QStringLiteral("kept.lua"));

    // A copy that became a pipe after its record was written is not read to
    // check the record against it.
    QVERIFY(QFile::remove(copies.at(0)));
    QVERIFY(makePipe(copies.at(0)));
    PipeWatch watch(copies.at(0));
    QVERIFY(!readBackupMarks(copies.at(0), "/w/Demo/qmr/src/kept.lua", marks));
    QVERIFY2(watch.finish(), "the record's check waited on the pipe");
}

void tst_Restore::titleShowsWhole_data()
{
    QTest::addColumn<QString>("translation");
    QTest::newRow("source texts") << QString();
    QTest::newRow("Chinese") << "tavrin_cn.qm";
    QTest::newRow("English") << "tavrin_en.qm";
}

// The title stands centred in a narrow label of the form; in every language
// its whole text shows, still centred.
void tst_Restore::titleShowsWhole()
{
    QFETCH(QString, translation);
    RowLanguage language(translation);
    QVERIFY(language.loaded());
    QTemporaryDir work, backup;
    QList<RestoreRecord> records;
    RestoreSelectDialog dialog(work.path(), backup.path(), records, nullptr);
    language.release();
    auto* title = dialog.findChild<QLabel*>("label_title");
    QVERIFY(title);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const int text = title->fontMetrics().horizontalAdvance(title->text());
    QVERIFY2(title->contentsRect().width() >= text,
             qPrintable(QString("%1: %2 for %3").arg(title->text()).arg(title->width()).arg(text)));
    // The form centres it at x 295 of its title bar.
    QVERIFY2(qAbs(title->x() + title->width() / 2 - 295) <= 1, qPrintable(QString::number(title->x())));
}

TAVRIN_TEST_MAIN_WITH(tst_Restore, ManagedDisplay::startIfAsked())
#include "tst_restore.moc"
