// The project attribute dialog, round trip through "manifest.json": read the
// two maps, show them, edit the tables, accept, write the manifest again.

#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include "projects/manageproject.h"
#include "projects/setprojectvalue.h"
#include "tests/common/testmain.h"
#include "tests/projects/projectfixture.h"

namespace {

using Rows = QList<QPair<QString, QString>>;

// Reads each row's key (column 0) and value (column 1) as text, in row order; every row must hold
// an item in both columns.
Rows tableRows(QTableWidget* table)
{
    Rows rows;
    for (int row = 0; row < table->rowCount(); ++row)
        rows.append({table->item(row, 0)->text(), table->item(row, 1)->text()});
    return rows;
}

// Overwrites the texts of a row that already exists, as a user's edit would; new rows come from
// the dialog's add buttons.
void setRow(QTableWidget* table, int row, const QString& key, const QString& value)
{
    table->item(row, 0)->setText(key);
    table->item(row, 1)->setText(value);
}

// Returns the first row whose key text matches exactly, or -1 when no row has that key.
int rowOf(QTableWidget* table, const QString& key)
{
    for (int row = 0; row < table->rowCount(); ++row) {
        if (table->item(row, 0)->text() == key)
            return row;
    }
    return -1;
}

} // namespace

// init builds a fresh project and dialog for each test and cleanup deletes them, so no test sees
// another test's edits or manifest.
class tst_ProjectAttributes : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void shownSortedAndKeysLocked();
    void roundTrip();
    void cancelChangesNothing();
    void removeWithoutCurrentRow();
    void okAsWideAsCancel();

private:
    void openDialog();
    // Raw bytes, so a test can check that the file on disk did not change at all.
    QByteArray manifest() const { return Fixture::readBytes(m_project->getProjectPath() + "/qmr/manifest.json"); }

    QTemporaryDir* m_work = nullptr;
    ManageProject* m_project = nullptr;
    setProjectValue* m_dialog = nullptr;
    // Both table pointers point into m_dialog and are found again each time openDialog replaces
    // it.
    QTableWidget* m_values = nullptr;
    QTableWidget* m_clibs = nullptr;
};

void tst_ProjectAttributes::init()
{
    m_work = new QTemporaryDir;
    m_project = new ManageProject;
    m_project->createMyProject(m_work->path() + "/Demo/Demo.qmrproj", false);
    // Known content replaces the new project's manifest: an upper-case key, a number, a boolean, a
    // list and one native library entry, so sorting, conversion to text and the second table are
    // all exercised.
    QVERIFY(Fixture::writeBytes(m_project->getProjectPath() + "/qmr/manifest.json",
                                "{\"main\":\"main.lua\",\"bin_sha1\":\"\",\"version\":\"1.0.0\",\"tengine\":100,"
                                "\"Zed\":true,\"list\":[1,\"two\"],"
                                "\"clib_entries\":[{\"name\":\"libx\",\"export\":\"luaopen_x\"}]}"));
    openDialog();
}

void tst_ProjectAttributes::cleanup()
{
    // The dialog goes first because the tables point into it; deleting the temporary directory
    // last removes the project folder from disk.
    delete m_dialog;
    m_dialog = nullptr;
    delete m_project;
    delete m_work;
}

void tst_ProjectAttributes::openDialog()
{
    // Deleting the old dialog first lets roundTrip call this again and get a dialog read from the
    // manifest as last written.
    delete m_dialog;
    m_dialog = new setProjectValue(m_project->getJsonFile(QString()), m_project->getClibSetting(QString()),
                                   QStringList(), QStringList(), nullptr);
    m_values = m_dialog->findChild<QTableWidget*>("_table_widget");
    m_clibs = m_dialog->findChild<QTableWidget*>("clib_setting_widget");
    // A failure here only returns from this helper; the test that called it goes on running.
    QVERIFY(m_values && m_clibs);
}

void tst_ProjectAttributes::shownSortedAndKeysLocked()
{
    QCOMPARE(m_dialog->windowTitle(), QStringLiteral("project attribute setting"));
    // Key order: code units, upper case first.
    const Rows rows = tableRows(m_values);
    QStringList keys;
    for (const auto& row : rows)
        keys << row.first;
    // 'Z' is 0x5A and 'b' is 0x62, so "Zed" comes before every lower-case key.
    QCOMPARE(keys, (QStringList{"Zed", "bin_sha1", "list", "main", "tengine", "version"}));
    QCOMPARE(rows.at(rowOf(m_values, "tengine")).second, QStringLiteral("100"));
    QCOMPARE(rows.at(rowOf(m_values, "Zed")).second, QStringLiteral("true"));
    // The list is shown as compact JSON text.
    QCOMPARE(rows.at(rowOf(m_values, "list")).second, QStringLiteral("[1,\"two\"]"));
    QCOMPARE(tableRows(m_clibs), (Rows{{"libx", "luaopen_x"}}));
    QVERIFY(!(m_values->item(0, 0)->flags() & Qt::ItemIsEditable));
    QVERIFY(m_values->item(0, 1)->flags() & Qt::ItemIsEditable);
    QCOMPARE(m_values->horizontalHeaderItem(0)->text(), QStringLiteral("key"));
    QCOMPARE(m_clibs->horizontalHeaderItem(1)->text(), QStringLiteral("lib entry"));
}

void tst_ProjectAttributes::roundTrip()
{
    // Values are trimmed and stored as strings; a blank key drops its row, a
    // key with an empty value stays; the lower of two equal keys wins;
    // removed rows leave the manifest.
    setRow(m_values, rowOf(m_values, "version"), "version", "  1.0.1  ");
    // The remove button acts on the current row, so the "main" row is made current first.
    m_values->setCurrentCell(rowOf(m_values, "main"), 1);
    m_dialog->findChild<QPushButton*>("_button_remove")->click();
    QPushButton* add = m_dialog->findChild<QPushButton*>("_button_add");
    for (int i = 0; i < 4; ++i)
        add->click();
    // The added rows come after the existing ones: 6 rows, minus "main", is 5; plus 4 is 9, so the
    // first new row is 5.
    const int first = m_values->rowCount() - 4;
    setRow(m_values, first, "  two  words ", "x");
    setRow(m_values, first + 1, "   ", "dropped");
    setRow(m_values, first + 2, "empty", "");
    setRow(m_values, first + 3, "two words", "last");
    // Every native library removed: the manifest loses "clib_entries".
    m_clibs->setCurrentCell(0, 0);
    m_dialog->findChild<QPushButton*>("_button_remove_clib")->click();
    QCOMPARE(m_clibs->rowCount(), 0);
    m_dialog->findChild<QPushButton*>("_button_ok")->click();
    QCOMPARE(m_dialog->result(), int(QDialog::Accepted));
    // The dialog only hands back its maps; the manifest is written here, as the dialog's caller
    // would write it.
    m_project->createJsonFile(m_dialog->getVariantMap(), m_dialog->getClibSettingMap(), QString());

    const QVariantMap written = m_project->getJsonFile(QString());
    QVERIFY(!written.contains("main"));
    QCOMPARE(written.value("version"), QVariant("1.0.1"));
    QCOMPARE(written.value("tengine"), QVariant("100"));
    QCOMPARE(written.value("Zed"), QVariant("true"));
    QCOMPARE(written.value("two words"), QVariant("last"));
    QCOMPARE(written.value("empty"), QVariant(""));
    // A list is kept as it was when its text was not edited.
    QCOMPARE(written.value("list").toList(), (QVariantList{1, "two"}));
    // 7 keys: the five original keys left after removing "main", plus "empty" and one "two words";
    // the row with a blank key adds none.
    QCOMPARE(written.size(), 7);
    QVERIFY(!manifest().contains("clib_entries"));

    // And back into a new dialog: the same rows.
    openDialog();
    // The second dialog is built from the manifest just written.
    QCOMPARE(rowOf(m_values, "two words") >= 0, true);
    QCOMPARE(m_clibs->rowCount(), 0);

    // Adding a native library writes it again.
    m_dialog->findChild<QPushButton*>("_button_add_clib")->click();
    // The value has spaces around it; it comes back trimmed as "luaopen_y".
    setRow(m_clibs, 0, "liby", " luaopen_y ");
    m_dialog->findChild<QPushButton*>("_button_ok")->click();
    m_project->createJsonFile(m_dialog->getVariantMap(), m_dialog->getClibSettingMap(), QString());
    QCOMPARE(m_project->getClibSetting(QString()), (QVariantMap{{"liby", "luaopen_y"}}));
}

void tst_ProjectAttributes::cancelChangesNothing()
{
    const QByteArray before = manifest();
    // Row 0 holds "Zed", by the sort order checked above.
    setRow(m_values, 0, "Zed", "changed");
    m_dialog->findChild<QPushButton*>("_button_cancel")->click();
    QCOMPARE(m_dialog->result(), int(QDialog::Rejected));
    // After a cancel the dialog's map still equals the manifest on disk, so the edit is not handed
    // out.
    QCOMPARE(m_dialog->getVariantMap(), m_project->getJsonFile(QString()));
    QCOMPARE(manifest(), before);
}

void tst_ProjectAttributes::removeWithoutCurrentRow()
{
    const int rows = m_values->rowCount();
    // (-1, -1) leaves no current cell, and a remove with nothing current must keep every row.
    m_values->setCurrentCell(-1, -1);
    m_dialog->findChild<QPushButton*>("_button_remove")->click();
    QCOMPARE(m_values->rowCount(), rows);
}

void tst_ProjectAttributes::okAsWideAsCancel()
{
    // Widths are only final once the dialog is shown and laid out.
    m_dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_dialog));
    auto* ok = m_dialog->findChild<QPushButton*>("_button_ok");
    auto* cancel = m_dialog->findChild<QPushButton*>("_button_cancel");
    QCOMPARE(ok->width(), cancel->width());
    // The OK button is at least as wide as its size hint, so its text is not cut.
    QVERIFY(ok->width() >= ok->sizeHint().width());
}

TAVRIN_TEST_MAIN(tst_ProjectAttributes)
#include "tst_projectattributes.moc"
