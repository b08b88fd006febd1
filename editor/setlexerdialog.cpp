#include "editor/setlexerdialog.h"

#include <Qsci/qscilexer.h>

#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QFontComboBox>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>

#include "editor/managelexer.h"
#include "common/seams.h"
#include "common/stylefunctions.h"
#include "common/desktopwindows.h"
#include "common/viewkeys.h"

namespace {

// Where a row keeps its style's description, the key it is saved under.
const int kDescriptionRole = Qt::UserRole + 2;

const int kColourColumn = 1;
const int kFamilyColumn = 2;
const int kSizeColumn = 3;
const int kSampleColumn = 4;

} // namespace

QString SetLexerDialog::shownStyleName(const QString& description)
{
    return QCoreApplication::translate("LexerStyle", description.toUtf8().constData());
}

SetLexerDialog::SetLexerDialog(QsciLexer*& lexer, QWidget* parent)
    : QDialog(parent), m_lexer(lexer)
{
    ui.setupUi(this);
    setWindowTitle(QObject::tr("style setting"));
    updateDialog();
    ui._table_widget->horizontalScrollBar()->setStyleSheet(QStringLiteral(
        "border-image:url(:/images/images/horizal_scroll_back_icon.png); border: 1px solid black;"));
    ui._table_widget->verticalScrollBar()->setStyleSheet(QStringLiteral(
        "border-image:url(:/images/images/vertical_scroll_back_icon.png); border: 1px solid black;"));
    setButtonStyle(ui._button_ok, QStringLiteral("_button_ok"));
    setButtonStyle(ui._button_cancel, QStringLiteral("_button_cancel"));
    sizeButtonsAlike({ui._button_ok, ui._button_cancel});
    fitTableWidth();
    // One Tab reaches "ok" however many styles there are: the font and
    // size boxes are entered from their cell (F2 or Return), and Tab leaves
    // the table from them too.
    ViewKeys::letTabLeave(ui._table_widget);
    connect(ui._table_widget, SIGNAL(cellDoubleClicked(int, int)), this, SLOT(setColor(int, int)));
    ui._table_widget->installEventFilter(this);
    connect(ui._button_ok, SIGNAL(clicked()), this, SLOT(saveDialog()));
    connect(ui._button_cancel, SIGNAL(clicked()), this, SLOT(reject()));
    DesktopWindows::holdDefaultButton(this, ui._button_ok);
}

void SetLexerDialog::updateDialog()
{
    QTableWidget* table = ui._table_widget;
    table->clear();
    if (!m_lexer)
        return;
    const QMap<QString, StyleUnit> styles = ManageLexer::getStyles(m_lexer);
    table->setRowCount(styles.size());
    table->setColumnCount(5);
    table->setHorizontalHeaderLabels({QObject::tr("label"), QObject::tr("color"), QObject::tr("font"),
                                      QObject::tr("font size"), QObject::tr("font style")});
    // The headers paint their whole ground, also where no section lies (the
    // dialog is wider than its columns): the style's light default would
    // show there.
    table->horizontalHeader()->setStyleSheet(QStringLiteral("color:#393939;background-color:#3d414a;"));
    table->verticalHeader()->setStyleSheet(QStringLiteral("color:#393939;background-color:#3d414a;"));
    int row = 0;
    for (auto it = styles.cbegin(); it != styles.cend(); ++it, ++row) {
        const StyleUnit& unit = it.value();
        if (unit.getDescription().isEmpty())
            continue;
        // The description is the style's key in the style table; the row
        // shows it in the interface language.
        auto* label = new QTableWidgetItem(shownStyleName(unit.getDescription()));
        label->setFlags(label->flags() & ~Qt::ItemIsEditable);
        label->setData(Qt::UserRole + 1, unit.getNumber());
        label->setData(kDescriptionRole, unit.getDescription());
        table->setItem(row, 0, label);

        auto* colour = new QTableWidgetItem();
        colour->setFlags(colour->flags() & ~Qt::ItemIsEditable);
        colour->setBackground(QBrush(unit.getColor()));
        table->setItem(row, kColourColumn, colour);

        auto* family = new QFontComboBox(table);
        family->setCurrentFont(unit.getFont());
        table->setCellWidget(row, kFamilyColumn, family);

        auto* size = new QDoubleSpinBox(table);
        size->setRange(0.0000001, 99999999);
        size->setValue(unit.getFont().pointSizeF());
        table->setCellWidget(row, kSizeColumn, size);

        auto* sample = new QTableWidgetItem();
        sample->setFlags(sample->flags() & ~Qt::ItemIsEditable);
        table->setItem(row, kSampleColumn, sample);
        updateSample(row);

        // The sample follows every edit of the row, so it shows what "ok"
        // will apply (the table is never sorted: rows keep their places).
        connect(family, &QFontComboBox::currentFontChanged, this, [this, row] { updateSample(row); });
        connect(size, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, [this, row] { updateSample(row); });
    }
    table->resizeColumnsToContents();
}

void SetLexerDialog::fitTableWidth()
{
    // The dialog grows (within the screen) until every column shows without
    // scrolling sideways; its form width is the least it takes.
    QTableWidget* table = ui._table_widget;
    int columns = 0;
    for (int column = 0; column < table->columnCount(); ++column)
        columns += table->columnWidth(column);
    const QMargins margins = layout() ? layout()->contentsMargins() : QMargins();
    const int wanted = columns + table->verticalHeader()->sizeHint().width() + 2 * table->frameWidth()
                       + table->verticalScrollBar()->sizeHint().width() + margins.left() + margins.right()
                       + 4;  // the headers' own edges
    int room = wanted;
    if (const QScreen* screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen())
        room = qMin(wanted, screen->availableGeometry().width());
    if (room > width())
        resize(room, height());
}

bool SetLexerDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui._table_widget && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const QModelIndex current = ui._table_widget->currentIndex();
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && current.isValid()
            && current.column() == kColourColumn) {
            setColor(current.row(), current.column());
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void SetLexerDialog::setColor(int row, int column)
{
    if (column != 1)
        return;
    QTableWidgetItem* cell = ui._table_widget->item(row, column);
    if (!cell)
        return;
    const QColor current = cell->background().color();
    const QColor chosen = Seams::getColor(current, this, QObject::tr("select color"));
    if (chosen.isValid() && chosen != current) {
        cell->setBackground(QBrush(chosen));
        updateSample(row);
    }
    cell->setSelected(false);
}

void SetLexerDialog::saveDialog()
{
    QTableWidget* table = ui._table_widget;
    QMap<QString, StyleUnit> styles;
    for (int row = 0; row < table->rowCount(); ++row) {
        const QTableWidgetItem* label = table->item(row, 0);
        const QString description = label ? label->data(kDescriptionRole).toString() : QString();
        if (description.isEmpty())
            continue;
        styles.insert(description,
                      StyleUnit(description, label->data(Qt::UserRole + 1).toInt(), rowFont(row), rowColour(row)));
    }
    ManageLexer::setStyles(m_lexer, styles);
    accept();
}

QFont SetLexerDialog::rowFont(int row) const
{
    const QTableWidget* table = ui._table_widget;
    const auto* family = qobject_cast<QFontComboBox*>(table->cellWidget(row, kFamilyColumn));
    const auto* size = qobject_cast<QDoubleSpinBox*>(table->cellWidget(row, kSizeColumn));
    // Only family and size are carried over.
    QFont font(family ? family->currentFont().family() : QString());
    if (size)
        font.setPointSizeF(size->value());
    return font;
}

QColor SetLexerDialog::rowColour(int row) const
{
    const QTableWidgetItem* colour = ui._table_widget->item(row, kColourColumn);
    return colour ? colour->background().color() : QColor();
}

void SetLexerDialog::updateSample(int row)
{
    QTableWidgetItem* sample = ui._table_widget->item(row, kSampleColumn);
    if (!sample)
        return;
    const QFont font = rowFont(row);
    sample->setText(font.family());
    sample->setFont(font);
    sample->setForeground(QBrush(rowColour(row)));
    // A larger font shows whole: its cell grows with it (the table is fitted
    // once when it is filled).
    QTableWidget* table = ui._table_widget;
    if (table->item(row, 0) && table->columnWidth(kSampleColumn) > 0) {
        table->resizeColumnToContents(kSampleColumn);
        table->resizeRowToContents(row);
    }
}
