/*
 * Edits two maps, the manifest's keys and values and the native libraries, as two-column tables.
 * fillTable writes each map into its table, with existing keys read-only and each value as text.
 * The add and remove buttons change rows. On "ok", readTable rebuilds each map from its table,
 * using the original map to decide whether a list or object value is kept as it was. The two list
 * parameters are taken and ignored.
 */
#include "projects/setprojectvalue.h"

#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScrollBar>
#include <QTableWidget>

#include "common/stylefunctions.h"
#include "common/desktopwindows.h"
#include "common/viewkeys.h"
#include "ui_setprojectvalue.h"

namespace {

// Lists and objects of the manifest have no plain text form: they are shown
// as compact JSON and kept as they were unless that text is edited.
bool isStructured(const QVariant& value)
{
    const int type = value.userType();
    return type == QMetaType::QVariantList || type == QMetaType::QVariantMap || type == QMetaType::QStringList;
}

QString valueText(const QVariant& value)
{
    // A map becomes JSON object text, for example {"a":1}.
    if (value.userType() == QMetaType::QVariantMap)
        return QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(value.toMap())).toJson(QJsonDocument::Compact));
    // A list or string list goes through toList and becomes a JSON array, so QStringList{"x","y"}
    // shows as ["x","y"]. Any other value uses toString, which is empty for a type with no text
    // form.
    if (isStructured(value))
        return QString::fromUtf8(QJsonDocument(QJsonArray::fromVariantList(value.toList())).toJson(QJsonDocument::Compact));
    return value.toString();
}

void removeCurrentRow(QTableWidget* table)
{
    // currentRow is -1 when no cell is current, and then nothing is removed.
    const int row = table->currentRow();
    if (row >= 0)
        table->removeRow(row);
}

void appendEmptyRow(QTableWidget* table)
{
    const int row = table->rowCount();
    table->insertRow(row);
    // Both cells get items so that readTable does not skip the row. Unlike filled rows, the key
    // cell stays editable. A row whose key is left blank is dropped on save.
    table->setItem(row, 0, new QTableWidgetItem);
    table->setItem(row, 1, new QTableWidgetItem);
}

} // namespace

setProjectValue::setProjectValue(QMap<QString, QVariant> map, QMap<QString, QVariant> clibMap, QStringList unused1,
                                 QStringList unused2, QWidget* parent)
    : QDialog(parent)
    , ui(new Ui_setProjectValue)
    , m_map(map)
    , m_clibMap(clibMap)
{
    Q_UNUSED(unused1);
    Q_UNUSED(unused2);
    ui->setupUi(this);
    setWindowTitle(QObject::tr("project attribute setting"));
    initDialog();
    for (QTableWidget* table : {ui->_table_widget, ui->clib_setting_widget}) {
        // Tab goes on to the table's buttons, also from a cell being edited
        // (the edit is kept); the arrows move between the cells.
        ViewKeys::letTabLeave(table);
        table->horizontalScrollBar()->setStyleSheet(
            QStringLiteral("border-image:url(:/images/images/horizal_scroll_back_icon.png); border: 1px solid black;"));
        table->verticalScrollBar()->setStyleSheet(
            QStringLiteral("border-image:url(:/images/images/vertical_scroll_back_icon.png); border: 1px solid black;"));
    }
    for (QPushButton* button : {ui->_button_add, ui->_button_remove, ui->_button_add_clib, ui->_button_remove_clib,
                                ui->_button_ok, ui->_button_cancel})
        setButtonStyle(button, button->objectName());
    sizeButtonsAlike({ui->_button_ok, ui->_button_cancel});
    connect(ui->_button_ok, &QPushButton::clicked, this, &setProjectValue::saveDialog);
    connect(ui->_button_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->_button_add, &QPushButton::clicked, this, &setProjectValue::addItem);
    connect(ui->_button_remove, &QPushButton::clicked, this, &setProjectValue::removeItem);
    connect(ui->_button_add_clib, &QPushButton::clicked, this, &setProjectValue::addClibItem);
    connect(ui->_button_remove_clib, &QPushButton::clicked, this, &setProjectValue::removeClibItem);
    // Return ends the edit of a cell (the table takes it); once no cell is
    // edited it answers "ok", never "add" or "remove".
    DesktopWindows::holdDefaultButton(this, ui->_button_ok);
}

setProjectValue::~setProjectValue()
{
    delete ui;
}

void setProjectValue::initDialog()
{
    fillTable(ui->_table_widget, m_map, {QObject::tr("key"), QObject::tr("value")});
    fillTable(ui->clib_setting_widget, m_clibMap, {QObject::tr("c lib name"), QObject::tr("lib entry")});
}

void setProjectValue::fillTable(QTableWidget* table, const QMap<QString, QVariant>& map, const QStringList& headers)
{
    // Rows are made up front and then filled in QMap order, which is sorted by key.
    table->setRowCount(map.size());
    table->setColumnCount(2);
    table->setHorizontalHeaderLabels(headers);
    table->horizontalHeader()->setStyleSheet(QStringLiteral("color:#393939"));
    table->verticalHeader()->hide();
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->verticalHeader()->setDefaultSectionSize(30);
    int row = 0;
    for (auto it = map.constBegin(); it != map.constEnd(); ++it, ++row) {
        auto* key = new QTableWidgetItem(it.key());
        // An existing key cannot be renamed; only rows added with "add" take a typed key.
        key->setFlags(key->flags() & ~Qt::ItemIsEditable);
        table->setItem(row, 0, key);
        table->setItem(row, 1, new QTableWidgetItem(valueText(it.value())));
    }
    table->resizeColumnsToContents();
}

QMap<QString, QVariant> setProjectValue::readTable(QTableWidget* table, const QMap<QString, QVariant>& original)
{
    QMap<QString, QVariant> result;
    for (int row = 0; row < table->rowCount(); ++row) {
        const QTableWidgetItem* keyItem = table->item(row, 0);
        const QTableWidgetItem* valueItem = table->item(row, 1);
        if (!keyItem || !valueItem)
            continue;
        // simplified trims the ends and collapses inner runs of whitespace, so "  my  key "
        // becomes "my key". When two rows end up with the same key, the later row wins.
        const QString key = keyItem->text().simplified();
        if (key.isEmpty())
            continue;
        // Values are simplified too, so "a  b" is stored as "a b" and a line break turns into a
        // space.
        const QString value = valueItem->text().simplified();
        const QVariant before = original.value(key);
        // A list or object is kept as its original QVariant only when its text is unchanged. For
        // example, ["x","y"] left alone stays a list, but the same cell edited to ["x"] is stored
        // as the plain string ["x"]. Every other value, such as an original number 5, comes back
        // as the QString "5".
        if (isStructured(before) && value == valueText(before).simplified())
            result.insert(key, before);
        else
            result.insert(key, value);
    }
    return result;
}

void setProjectValue::removeItem()
{
    removeCurrentRow(ui->_table_widget);
}

void setProjectValue::addItem()
{
    appendEmptyRow(ui->_table_widget);
}

void setProjectValue::removeClibItem()
{
    removeCurrentRow(ui->clib_setting_widget);
}

void setProjectValue::addClibItem()
{
    appendEmptyRow(ui->clib_setting_widget);
}

void setProjectValue::saveDialog()
{
    // Each map is passed as the original for its own table before being replaced. Rows removed in
    // the table are missing from the new map.
    m_map = readTable(ui->_table_widget, m_map);
    m_clibMap = readTable(ui->clib_setting_widget, m_clibMap);
    accept();
}
