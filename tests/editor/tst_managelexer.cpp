// Lexer styles: the styles the installed lexers describe, the style table's
// round trip, the rules of applying a table, the style dialog, and the
// bookmark list's delegate.

#include "tests/common/rowlanguage.h"
#include "tests/common/testmain.h"
#include "tests/common/programstyle.h"

#include <Qsci/qscilexerjavascript.h>

#include <QDoubleSpinBox>
#include <QFontDatabase>
#include <QHeaderView>
#include <QFontComboBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpontaneKeyEvent>
#include <QStandardItemModel>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTreeView>
#include <QWheelEvent>

#include "editor/bookmarkitemdelegate.h"
#include "editor/lualexer.h"
#include "editor/managelexer.h"
#include "editor/setlexerdialog.h"
#include "common/seams.h"

class tst_ManageLexer : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { Seams::reset(); }

    void describedStyles();
    void tableRoundTrip();
    void applyRules();
    void builtInTable();

    void dialogRows();
    void dialogColour_data();
    void dialogColour();
    void dialogKeepsFamilyAndSizeOnly();
    void dialogCancel();
    void dialogShowsEveryColumn();
    void dialogNamesInTheInterfaceLanguage();
    void dialogHeaderPaintsItsGround();
    void dialogWheelScrollsUntilClicked_data();
    void dialogWheelScrollsUntilClicked();
    void dialogSampleFollowsColour();
    void dialogSampleShowsWhole();

    void delegateGeometry_data();
    void delegateGeometry();
    void delegatePassesOtherRows();
};

void tst_ManageLexer::describedStyles()
{
    LuaLexer lua;
    const QMap<QString, StyleUnit> styles = ManageLexer::getStyles(&lua);
    QCOMPARE(styles.keys(),
             (QStringList{"Basic functions", "Character", "Comment", "Coroutines, i/o and system facilities",
                          "Default", "Identifier", "Keyword", "Label", "Line comment", "Literal string", "Number",
                          "Operator", "Preprocessor", "String", "String, table and maths functions",
                          "Unclosed string", "User defined 1", "User defined 2", "User defined 3",
                          "User defined 4"}));
    QCOMPARE(styles.value("Label").getNumber(), 20);
    QCOMPARE(styles.value("User defined 1").getNumber(), 16);
    // Every row of the built-in table names a style the lexers describe.
    QsciLexerJavaScript json;
    const QMap<QString, StyleUnit> jsonStyles = ManageLexer::getStyles(&json);
    const QMap<QString, StyleUnit> table = ManageLexer::readTable(":/lexerColor.txt", "LEXERJSON");
    QCOMPARE(table.size(), 28);
    for (const StyleUnit& row : table)
        QCOMPARE(jsonStyles.value(row.getDescription()).getNumber(), row.getNumber());
    for (const StyleUnit& row : ManageLexer::readTable(":/lexerColor.txt", "LEXERLUA"))
        QCOMPARE(styles.value(row.getDescription()).getNumber(), row.getNumber());
    QVERIFY(ManageLexer::getStyles(nullptr).isEmpty());
}

void tst_ManageLexer::tableRoundTrip()
{
    QTemporaryDir dir;
    const QString file = dir.filePath("styles.txt");
    LuaLexer edited;
    edited.setColor(QColor("#010203"), QsciLexerLua::Keyword);
    edited.setFont(QFont("DejaVu Sans Mono", 15), QsciLexerLua::Comment);
    QVERIFY(ManageLexer::writeTable(file, "LEXERLUA", ManageLexer::getStyles(&edited)));
    // A shorter table written later leaves no rows of the longer one.
    QVERIFY(ManageLexer::writeTable(file, "LEXERJSON", {{"Default", StyleUnit("Default", 0, QFont("A", 9), Qt::red)}}));
    QVERIFY(ManageLexer::writeTable(file, "LEXERJSON", {}));
    QVERIFY(ManageLexer::readTable(file, "LEXERJSON").isEmpty());

    const QMap<QString, StyleUnit> read = ManageLexer::readTable(file, "LEXERLUA");
    QCOMPARE(read.size(), 20);
    // A description with a comma survives the INI quoting.
    QCOMPARE(read.value("String, table and maths functions").getNumber(), 14);
    LuaLexer fresh;
    QsciLexer* target = &fresh;
    ManageLexer::setStyles(target, read);
    for (int style = 0; style < 32; ++style) {
        if (edited.description(style).isEmpty())
            continue;
        QCOMPARE(fresh.color(style), edited.color(style));
        QCOMPARE(fresh.font(style).family(), edited.font(style).family());
        QCOMPARE(fresh.font(style).pointSize(), edited.font(style).pointSize());
    }
    QCOMPARE(fresh.color(QsciLexerLua::Keyword), QColor("#010203"));
}

void tst_ManageLexer::applyRules()
{
    LuaLexer lua;
    const QColor before = lua.color(3);
    QsciLexer* target = &lua;
    // The number decides, not the description.
    ManageLexer::setStyles(target, {{"Comment", StyleUnit("Comment", 5, QFont(), QColor("#111111"))}});
    QCOMPARE(lua.color(5), QColor("#111111"));
    QCOMPARE(lua.color(3), before);
    ManageLexer::setStyles(target, {});
    QCOMPARE(lua.color(5), QColor("#111111"));
    QsciLexer* none = nullptr;
    ManageLexer::setStyles(none, {{"x", StyleUnit("x", 1, QFont(), Qt::red)}});
}

void tst_ManageLexer::builtInTable()
{
    LuaLexer lua;
    QsciLexerJavaScript json;
    ManageLexer::loadStyleTables(&lua, &json);
    QCOMPARE(lua.color(QsciLexerLua::Keyword), QColor("#93c763"));
    QCOMPARE(lua.color(QsciLexerLua::KeywordSet5), QColor("#578cb1"));
    QCOMPARE(json.color(QsciLexerJavaScript::Number), QColor("#ffcd22"));
    // "Consolas" is not here: an installed monospace family stands in.
    QVERIFY(QFontInfo(lua.font(QsciLexerLua::Keyword)).fixedPitch());
    QVERIFY(QFontDatabase().hasFamily(lua.font(QsciLexerLua::Keyword).family()));
    QCOMPARE(lua.font(QsciLexerLua::Keyword).pointSize(), 13);
}

void tst_ManageLexer::dialogRows()
{
    LuaLexer lua;
    QsciLexer* lexer = &lua;
    SetLexerDialog dialog(lexer, nullptr);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("style setting"));
    QTableWidget* table = dialog.table();
    QCOMPARE(table->rowCount(), 20);
    QCOMPARE(table->columnCount(), 5);
    QCOMPARE(table->item(0, 0)->text(), QStringLiteral("Basic functions"));
    QCOMPARE(table->item(0, 0)->data(Qt::UserRole + 1).toInt(), 13);
    QCOMPARE(table->item(0, 1)->background().color(), lua.color(13));
    QVERIFY(qobject_cast<QFontComboBox*>(table->cellWidget(0, 2)));
    QCOMPARE(qobject_cast<QDoubleSpinBox*>(table->cellWidget(0, 3))->value(), lua.font(13).pointSizeF());
    QVERIFY(!(table->item(0, 0)->flags() & Qt::ItemIsEditable));
}

void tst_ManageLexer::dialogColour_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("chosen");  // empty: the picker was cancelled
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("changed");
    QTest::addColumn<bool>("byReturn");  // Return on the current cell instead of a double click
    QTest::newRow("new colour") << 1 << "#abcdef" << true << true << false;
    QTest::newRow("cancelled") << 1 << "" << true << false << false;
    QTest::newRow("same colour") << 1 << "=" << true << false << false;
    QTest::newRow("other column") << 0 << "#abcdef" << false << false << false;
    // Return chooses the colour, as a double click does, and leaves the
    // dialog open.
    QTest::newRow("new colour by Return") << 1 << "#abcdef" << true << true << true;
    QTest::newRow("cancelled by Return") << 1 << "" << true << false << true;
}

void tst_ManageLexer::dialogColour()
{
    QFETCH(int, column);
    QFETCH(QString, chosen);
    QFETCH(bool, asked);
    QFETCH(bool, changed);
    QFETCH(bool, byReturn);
    LuaLexer lua;
    QsciLexer* lexer = &lua;
    SetLexerDialog dialog(lexer, nullptr);
    QTableWidget* table = dialog.table();
    const QColor before = table->item(2, 1)->background().color();
    bool wasAsked = false;
    Seams::getColor = [&](const QColor& initial, QWidget*, const QString& title) {
        wasAsked = true;
        [&] { QCOMPARE(initial, before); QCOMPARE(title, QStringLiteral("select color")); }();
        return chosen == "=" ? initial : QColor(chosen);
    };
    table->item(2, 1)->setSelected(true);
    if (byReturn) {
        table->setCurrentCell(2, column, QItemSelectionModel::NoUpdate);
        QTest::keyClick(table, Qt::Key_Return);
        QCOMPARE(dialog.result(), 0);
    } else {
        emit table->cellDoubleClicked(2, column);
    }
    QCOMPARE(wasAsked, asked);
    QCOMPARE(table->item(2, 1)->background().color() != before, changed);
    if (asked)
        QVERIFY(!table->item(2, 1)->isSelected());
    dialog.findChild<QPushButton*>("_button_ok")->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(lua.color(table->item(2, 0)->data(Qt::UserRole + 1).toInt()) != before, changed);
}

void tst_ManageLexer::dialogKeepsFamilyAndSizeOnly()
{
    LuaLexer lua;
    QFont bold("DejaVu Sans Mono", 11);
    bold.setBold(true);
    lua.setFont(bold, QsciLexerLua::Keyword);
    QsciLexer* lexer = &lua;
    SetLexerDialog dialog(lexer, nullptr);
    dialog.findChild<QPushButton*>("_button_ok")->click();
    QVERIFY(!lua.font(QsciLexerLua::Keyword).bold());
    QCOMPARE(lua.font(QsciLexerLua::Keyword).pointSize(), 11);
}

void tst_ManageLexer::dialogCancel()
{
    LuaLexer lua;
    QsciLexer* lexer = &lua;
    const QColor before = lua.color(5);
    SetLexerDialog dialog(lexer, nullptr);
    Seams::getColor = [](const QColor&, QWidget*, const QString&) { return QColor("#abcdef"); };
    for (int row = 0; row < dialog.table()->rowCount(); ++row)
        emit dialog.table()->cellDoubleClicked(row, 1);
    dialog.findChild<QPushButton*>("_button_cancel")->click();
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QCOMPARE(lua.color(5), before);
}

void tst_ManageLexer::delegateGeometry_data()
{
    QTest::addColumn<int>("dx");  // from the row's right edge
    QTest::addColumn<int>("dy");  // from the icon square's top
    QTest::addColumn<bool>("deletes");
    QTest::newRow("right - 15") << -15 << 2 << false;
    QTest::newRow("right - 14") << -14 << 2 << true;
    QTest::newRow("right - 3") << -3 << 11 << true;
    QTest::newRow("right - 2") << -2 << 2 << false;
    QTest::newRow("right") << 0 << 2 << false;
    QTest::newRow("above the square") << -8 << -1 << false;
    QTest::newRow("below the square") << -8 << 12 << false;
}

void tst_ManageLexer::delegateGeometry()
{
    QFETCH(int, dx);
    QFETCH(int, dy);
    QFETCH(bool, deletes);
    QStandardItemModel model;
    auto* project = new QStandardItem("p");
    auto* file = new QStandardItem("qmr/src/a.lua");
    auto* line = new QStandardItem("3: x = 1");
    project->appendRow(file);
    file->appendRow(line);
    model.appendRow(project);
    BookmarkItemdelegate delegate(nullptr);
    QSignalSpy spy(&delegate, SIGNAL(deleteItem(const QModelIndex&)));
    QStyleOptionViewItem option;
    option.rect = QRect(10, 20, 200, 28);
    const QRect square = BookmarkItemdelegate::iconRect(option.rect);
    QCOMPARE(square, QRect(option.rect.right() - 14, 20 + (47 - 20 - 11) / 2, 12, 12));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(option.rect.right() + dx, square.top() + dy), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    const bool handled = delegate.editorEvent(&press, &model, option, line->index());
    QCOMPARE(handled, deletes);
    QCOMPARE(spy.count(), deletes ? 1 : 0);
    if (deletes)
        QCOMPARE(spy.first().first().value<QModelIndex>(), line->index());
}

void tst_ManageLexer::delegatePassesOtherRows()
{
    QStandardItemModel model;
    auto* project = new QStandardItem("p");
    project->appendRow(new QStandardItem("f"));
    model.appendRow(project);
    BookmarkItemdelegate delegate(nullptr);
    QSignalSpy spy(&delegate, SIGNAL(deleteItem(const QModelIndex&)));
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 200, 28);
    const QRect square = BookmarkItemdelegate::iconRect(option.rect);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(square.center()), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QVERIFY(!delegate.editorEvent(&press, &model, option, project->index()));
    QMouseEvent doubleClick(QEvent::MouseButtonDblClick, QPointF(20, 10), Qt::LeftButton, Qt::LeftButton,
                            Qt::NoModifier);
    QVERIFY(!delegate.editorEvent(&doubleClick, &model, option, project->child(0)->index()));
    QCOMPARE(spy.count(), 0);

    // Painting a line row draws the icon; a view with the delegate shows it.
    QTreeView view;
    view.setModel(&model);
    view.setItemDelegate(&delegate);
    view.expandAll();
    view.resize(240, 120);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const QRect row = view.visualRect(project->child(0)->index());
    const QImage shot = view.viewport()->grab().toImage();
    const QRect icon = BookmarkItemdelegate::iconRect(row);
    bool drawn = false;
    for (int x = icon.left(); x <= icon.right() && !drawn; ++x)
        drawn = shot.pixelColor(x, icon.center().y()) != shot.pixelColor(row.right() - 1, row.top() + 1);
    QVERIFY(drawn);
    view.setItemDelegate(nullptr);
}

// In the installed fonts the columns are wider than the form: the dialog
// grows so that no column needs scrolling sideways, and "ok" is as wide as
// "cancel".
void tst_ManageLexer::dialogShowsEveryColumn()
{
    LuaLexer lua;
    QsciLexerJavaScript json;
    ManageLexer::loadStyleTables(&lua, &json);
    for (QsciLexer* lexer : {static_cast<QsciLexer*>(&lua), static_cast<QsciLexer*>(&json)}) {
        SetLexerDialog dialog(lexer, nullptr);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // Every column shows, or the dialog is as wide as the screen lets it.
        const int screen = dialog.screen()->availableGeometry().width();
        QTRY_VERIFY2(dialog.table()->horizontalScrollBar()->maximum() == 0 || dialog.width() == screen,
                     qPrintable(QString("%1 wide, columns %2").arg(dialog.width())
                                    .arg(dialog.table()->horizontalHeader()->length())));
        QVERIFY(dialog.width() >= 703);
        QCOMPARE(dialog.findChild<QPushButton*>("_button_ok")->width(),
                 dialog.findChild<QPushButton*>("_button_cancel")->width());
    }
}

// The rows show the styles' names in the interface language; the lexer's
// descriptions stay the keys the styles are saved under.
void tst_ManageLexer::dialogNamesInTheInterfaceLanguage()
{
    const RowLanguage language(QStringLiteral("tavrin_cn.qm"));
    QVERIFY(language.loaded());

    LuaLexer lua;
    QsciLexerJavaScript json;
    for (QsciLexer* lexer : {static_cast<QsciLexer*>(&lua), static_cast<QsciLexer*>(&json)}) {
        const QStringList descriptions = ManageLexer::getStyles(lexer).keys();
        SetLexerDialog dialog(lexer, nullptr);
        QTableWidget* table = dialog.table();
        QCOMPARE(table->rowCount(), descriptions.size());
        for (int row = 0; row < table->rowCount(); ++row) {
            const QString shown = table->item(row, 0)->text();
            bool chinese = false;
            for (const QChar c : shown)
                chinese = chinese || c.unicode() >= 0x2e80;
            QVERIFY2(chinese, qPrintable(QString("%1: %2").arg(descriptions.at(row), shown)));
        }
    }

    // A colour changed in the row shown as "关键字" reaches the style the key
    // "Keyword" names, and the keys stay English.
    QsciLexer* lexer = &lua;
    SetLexerDialog dialog(lexer, nullptr);
    QTableWidget* table = dialog.table();
    const QList<QTableWidgetItem*> rows = table->findItems(QStringLiteral("关键字"), Qt::MatchExactly);
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first()->data(Qt::UserRole + 1).toInt(), int(QsciLexerLua::Keyword));
    table->item(rows.first()->row(), 1)->setBackground(QColor("#123456"));
    dialog.findChild<QPushButton*>("_button_ok")->click();
    QCOMPARE(lua.color(QsciLexerLua::Keyword), QColor("#123456"));
    QVERIFY(ManageLexer::getStyles(&lua).contains(QStringLiteral("Keyword")));
}

// The dialog is wider than its columns: beyond the last section the header
// shows the dark ground of its sections, not the style's light default.
void tst_ManageLexer::dialogHeaderPaintsItsGround()
{
    ProgramStyle style;
    QVERIFY(style.applied());
    LuaLexer lua;
    QsciLexer* lexer = &lua;
    SetLexerDialog dialog(lexer, nullptr);
    QHeaderView* header = dialog.table()->horizontalHeader();
    dialog.resize(header->length() + dialog.table()->verticalHeader()->width() + 120, dialog.height());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTRY_VERIFY(header->length() + 20 < header->viewport()->width());
    const QImage shot = header->grab().toImage();
    const int y = shot.height() / 2;
    for (int x = header->length() + 1; x < header->viewport()->width(); ++x)
        QVERIFY2(QColor(shot.pixel(x, y)).lightness() < 100,
                 qPrintable(QString("x %1: %2").arg(x).arg(QColor(shot.pixel(x, y)).name())));
}

namespace {

// One notch of the wheel over the middle of a widget, delivered as the
// window system delivers it: to the widget under the pointer, passed on to
// its parents when it does not take it.
void turnWheel(QWidget* widget, int notches)
{
    QWidget* under = widget->childAt(widget->rect().center());
    QWidget* target = under ? under : widget;
    const QPoint local = target->mapFrom(widget, widget->rect().center());
    QWheelEvent wheel(QPointF(local), QPointF(target->mapToGlobal(local)), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    // Only a wheel from the window system is passed on to the parents.
    QSpontaneKeyEvent::setSpontaneous(&wheel);
    qApp->notify(target, &wheel);
}

// What a family or size cell shows, as text.
QString cellValue(QWidget* cell)
{
    if (const auto* family = qobject_cast<QFontComboBox*>(cell))
        return family->currentFont().family();
    return QString::number(qobject_cast<QDoubleSpinBox*>(cell)->value());
}

} // namespace

// Turning the wheel over the table scrolls it, also over a font or size
// cell; only a cell the user has clicked into takes the wheel, and then the
// sample column shows the change that "ok" applies.
void tst_ManageLexer::dialogWheelScrollsUntilClicked_data()
{
    QTest::addColumn<int>("column");
    QTest::newRow("font") << 2;
    QTest::newRow("font size") << 3;
}

void tst_ManageLexer::dialogWheelScrollsUntilClicked()
{
    QFETCH(int, column);
    LuaLexer lua;
    QsciLexerJavaScript json;
    ManageLexer::loadStyleTables(&lua, &json);
    QsciLexer* lexer = &lua;
    SetLexerDialog dialog(lexer, nullptr);
    dialog.resize(dialog.width(), 320);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    QTableWidget* table = dialog.table();
    QScrollBar* bar = table->verticalScrollBar();
    QTRY_VERIFY(bar->maximum() > 0);
    QCOMPARE(bar->value(), 0);

    const int row = 4;  // still in sight after one notch down
    QWidget* cell = table->cellWidget(row, column);
    const QString before = cellValue(cell);
    const int style = table->item(row, 0)->data(Qt::UserRole + 1).toInt();
    const QFont styleFont = lua.font(style);
    const int otherStyle = table->item(row + 1, 0)->data(Qt::UserRole + 1).toInt();
    const QFont otherFont = lua.font(otherStyle);
    turnWheel(cell, -1);
    QVERIFY(bar->value() > 0);
    QCOMPARE(cellValue(cell), before);
    QVERIFY(!cell->hasFocus());
    const int scrolled = bar->value();

    // Clicked into, the cell takes the wheel and the table stays.
    cell->setFocus(Qt::MouseFocusReason);
    QTRY_VERIFY(cell->hasFocus());
    turnWheel(cell, -1);
    QVERIFY(cellValue(cell) != before);
    QCOMPARE(bar->value(), scrolled);
    const QFont sample = table->item(row, 4)->font();
    QCOMPARE(table->item(row, 4)->text(), sample.family());
    if (column == 2)
        QCOMPARE(sample.family(), cellValue(cell));
    else
        QCOMPARE(sample.pointSizeF(), qobject_cast<QDoubleSpinBox*>(cell)->value());

    dialog.findChild<QPushButton*>("_button_ok")->click();
    QCOMPARE(lua.font(style).family(), sample.family());
    QCOMPARE(lua.font(style).pointSizeF(), sample.pointSizeF());
    QVERIFY(lua.font(style).family() != styleFont.family() || lua.font(style).pointSizeF() != styleFont.pointSizeF());
    // A row the wheel only passed over keeps its style.
    QCOMPARE(lua.font(otherStyle).family(), otherFont.family());
    QCOMPARE(lua.font(otherStyle).pointSizeF(), otherFont.pointSizeF());
}

// A colour chosen for a row shows in its sample at once.
void tst_ManageLexer::dialogSampleFollowsColour()
{
    LuaLexer lua;
    QsciLexer* lexer = &lua;
    SetLexerDialog dialog(lexer, nullptr);
    QTableWidget* table = dialog.table();
    QCOMPARE(table->item(3, 4)->foreground().color(), table->item(3, 1)->background().color());
    Seams::getColor = [](const QColor&, QWidget*, const QString&) { return QColor("#abcdef"); };
    emit table->cellDoubleClicked(3, 1);
    QCOMPARE(table->item(3, 4)->foreground().color(), QColor("#abcdef"));
}

// A larger size shows its sample whole: the cell grows with it.
void tst_ManageLexer::dialogSampleShowsWhole()
{
    LuaLexer lua;
    QsciLexer* lexer = &lua;
    SetLexerDialog dialog(lexer, nullptr);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTableWidget* table = dialog.table();
    const int row = 3;
    qobject_cast<QDoubleSpinBox*>(table->cellWidget(row, 3))->setValue(15);
    const QTableWidgetItem* sample = table->item(row, 4);
    const QFontMetrics metrics(sample->font());
    QVERIFY(table->columnWidth(4) >= metrics.horizontalAdvance(sample->text()));
    QVERIFY(table->rowHeight(row) >= metrics.height());
}

TAVRIN_TEST_MAIN(tst_ManageLexer)
#include "tst_managelexer.moc"
