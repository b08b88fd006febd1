#include "capture/mycatchscreen.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QCursor>
#include <QAbstractItemView>
#include <QDebug>
#include <QKeyEvent>
#include <QMoveEvent>
#include <QLayout>
#include <QLabel>
#include <QMetaObject>
#include <QPainter>
#include <QRegularExpression>
#include <QScopedValueRollback>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <algorithm>
#include <climits>
#include <limits>
#include <tuple>

#include "capture/codetest.h"
#include "capture/codetestrunner.h"
#include "capture/findmulticolorresultdlg.h"
#include "capture/mygraphicsview.h"
#include "capture/pictureedit.h"
#include "capture/thresholding.h"
#include "capture/toolwindow.h"
#include "common/desktopwindows.h"
#include "common/mymessagebox.h"
#include "common/seams.h"
#include "common/windowplace.h"

namespace {

QString colourText(const QColor& colour)
{
    return colour.name().replace(QLatin1Char('#'), QStringLiteral("0x"));
}

QIcon swatch(const QColor& colour)
{
    QPixmap pixmap(30, 30);
    pixmap.fill(colour);
    return QIcon(pixmap);
}

void tip(QWidget* parent, const QString& text)
{
    MyMessageBox::information(parent, QObject::tr("tip"), text, QMessageBox::Ok, QMessageBox::NoButton);
}

} // namespace

MyCatchScreen::MyCatchScreen(PictureEdit* pictureEdit, QWidget* parent) : QDialog(parent), pictureEdit(pictureEdit)
{
    ui.setupUi(this);
    // Return answers nothing here, also on a button with the focus: the
    // tool's buttons act on a click.
    DesktopWindows::holdDefaultButton(this, nullptr);
    hide();
    resultDlg = new FindMultiColorResultDlg(this);
    // Turning from the list to another window leaves the tool (event filter).
    resultDlg->installEventFilter(this);
    codeTestRunner = std::make_unique<CodeTestRunner>();
    connect(codeTestRunner.get(), &CodeTestRunner::finished, this, &MyCatchScreen::codeTestFinished);

    ui._combo_format->addItems(getConfigNames());
    // The table's cells that hold two widgets (a header and its check box, a
    // field and its check box or colour) keep the table's gap between them:
    // a row inside a grid whose two spacings differ has none of its own.
    for (int i = 0; i < ui.gridLayout->count(); ++i) {
        if (auto* cell = qobject_cast<QBoxLayout*>(ui.gridLayout->itemAt(i)->layout()))
            cell->setSpacing(ui.gridLayout->horizontalSpacing());
    }

    setMouseTracking(true);
    for (int i = 0; i <= kRows; ++i) {
        checkRects.append(QRect());
        checkStates.append(CheckState());
    }

    connect(ui._button_generate_code, &QPushButton::clicked, this, &MyCatchScreen::GenerateCode);
    ui._line_color->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // The read-out changes on every mouse move: at a fixed size its new
    // texts never make the whole dialog lay itself out again.
    const int line = fontMetrics().height() + 4;
    // Wide enough for any colour: six of the widest hexadecimal digit ("f"
    // is one of the narrowest in most fonts).
    int digit = 0;
    for (const QChar c : QStringLiteral("0123456789abcdef"))
        digit = std::max(digit, fontMetrics().horizontalAdvance(c));
    ui._line_color->setFixedSize(fontMetrics().horizontalAdvance(QStringLiteral("0x")) + 6 * digit + 12, line);
    for (QLabel* channel : {ui._label_r, ui._label_g, ui._label_b})
        channel->setFixedSize(fontMetrics().horizontalAdvance(QStringLiteral("255")) + 12, line);
    ui._label_r->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    for (int row = 1; row <= kRows; ++row) {
        if (row <= 10)
            connect(colourButton(row), &QPushButton::clicked, this, [this, row] { emit selectPointColor(row); });
        connect(clearButton(row), &QToolButton::clicked, this, [this, row] { clearRow(row); });
    }

    auto* copyLeft = new QAction(this);
    copyLeft->setShortcut(QKeySequence(tr("Shift+L")));
    ui._button_copy_left->addAction(copyLeft);
    connect(copyLeft, &QAction::triggered, this, &MyCatchScreen::CopyLeftText);
    ui._button_copy_left->setText(ui._button_copy_left->text() + tr("\nShift+L"));
    auto* copyRight = new QAction(this);
    copyRight->setShortcut(QKeySequence(tr("Shift+R")));
    ui._button_copy_right->addAction(copyRight);
    connect(copyRight, &QAction::triggered, this, &MyCatchScreen::CopyRightText);
    ui._button_copy_right->setText(ui._button_copy_right->text() + tr("\nShift+R"));

    ui.comboBox_v->addItems({tr("top to bottom"), tr("bottom to top")});
    ui.comboBox_h->addItems({tr("left to right"), tr("right to left")});
    ui.comboBox_priority->addItems({tr("Horizontal is preferred"), tr("vertical is preferred")});
    // The boxes show their whole texts: each is as wide as its widest item,
    // and the dialog grows to hold them (below).
    for (QComboBox* box : {ui.comboBox_v, ui.comboBox_h, ui.comboBox_priority}) {
        box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        box->setSizePolicy(QSizePolicy::Fixed, box->sizePolicy().verticalPolicy());
        box->setToolTip(box->currentText());
        connect(box, &QComboBox::currentTextChanged, box, &QComboBox::setToolTip);
    }
    for (QTextEdit* pane : {ui._text_left, ui._text_right})
        pane->setTabStopDistance(4 * pane->fontMetrics().horizontalAdvance(QLatin1Char(' ')));

    ui.checkBox_show_grid->setChecked(true);
    ui._over_view->setMagnifyMode(true);
    ui._over_view->repaint();

    connect(ui._line_coord, &VornLineEdit::location, this, &MyCatchScreen::location);
    connect(ui._line_area, &QLineEdit::textChanged, this, &MyCatchScreen::areaTextChanged);
    for (int row = 1; row <= kRows; ++row) {
        connect(coordinateEdit(row), &QLineEdit::textChanged, this, &MyCatchScreen::colorChanged);
        connect(castEdit(row), &QLineEdit::textChanged, this, &MyCatchScreen::colorChanged);
        connect(useCheck(row), &QCheckBox::stateChanged, this, &MyCatchScreen::colorChanged);
    }

    connect(ui.pushButton_zoom_in, &QPushButton::clicked, this, &MyCatchScreen::OnThresholdingZoomIn);
    connect(ui.pushButton_zoom_out, &QPushButton::clicked, this, &MyCatchScreen::OnThresholdingZoomOut);
    connect(ui.pushButton_save_tif, &QPushButton::clicked, this, &MyCatchScreen::OnThresholdingSaveAsTif);
    rowRefresh = true;
    checkRefresh = true;
    ui.pushButton_zoom_in->hide();
    ui.pushButton_zoom_out->hide();
    ui.pushButton_save_tif->hide();

    // The picked rows and what lies below the magnifier scroll where the
    // screen is lower than they are (a 1024 x 576 screen holds 18 rows and
    // no test buttons); the magnifier and the read-out beside it stay.
    scrollAreas = {scrollItems(ui.verticalLayout, 2), scrollItems(ui.horizontalLayout_11, 1)};

    // The form's least size is smaller than its texts need in the installed
    // fonts: the dialog opens as large as everything needs (nothing
    // scrolls), and never gets narrower than that nor lower than a few rows.
    ensurePolished();
    for (QWidget* child : findChildren<QWidget*>())
        child->ensurePolished();
    for (QScrollArea* area : scrollAreas) {
        // Never sideways: room for the scroll bar is kept beside the fields.
        area->setMinimumWidth(area->widget()->minimumSizeHint().width()
                              + area->verticalScrollBar()->sizeHint().width());
        area->setMinimumHeight(area->widget()->minimumSizeHint().height());
    }
    invalidateLayouts();
    const QSize whole = minimumSize().expandedTo(layout()->minimumSize());
    const int fewRows = 4 * (coordinateEdit(1)->sizeHint().height() + ui.gridLayout->verticalSpacing());
    for (QScrollArea* area : scrollAreas)
        area->setMinimumHeight(qMin(fewRows, area->widget()->minimumSizeHint().height()));
    invalidateLayouts();
    setMinimumSize(QSize(whole.width(), layout()->minimumSize().height()));
    resize(size().expandedTo(whole));
}

void MyCatchScreen::invalidateLayouts()
{
    // Each layout keeps the sizes it last computed until it is told.
    for (QLayout* each : findChildren<QLayout*>())
        each->invalidate();
    layout()->invalidate();
}

QScrollArea* MyCatchScreen::scrollItems(QBoxLayout* column, int first)
{
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("scrolled"));
    auto* inner = new QVBoxLayout(content);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(column->spacing());
    while (column->count() > first) {
        QLayoutItem* item = column->takeAt(first);
        if (QLayout* layout = item->layout()) {
            inner->addLayout(layout);  // the item is the layout itself
        } else if (QWidget* widget = item->widget()) {
            inner->addWidget(widget);
            delete item;
        } else {
            inner->addItem(item);
        }
    }
    auto* area = new QScrollArea(this);
    area->setWidget(content);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The dialog's own ground shows behind the fields.
    area->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    column->addWidget(area, 1);
    return area;
}

MyCatchScreen::~MyCatchScreen()
{
    codeTestRunner.reset();
}

QLineEdit* MyCatchScreen::coordinateEdit(int row) const
{
    return findChild<QLineEdit*>(QStringLiteral("_line_coord_%1").arg(row));
}

QLineEdit* MyCatchScreen::castEdit(int row) const
{
    return findChild<QLineEdit*>(QStringLiteral("lineEdit_cc_%1").arg(row));
}

QCheckBox* MyCatchScreen::useCheck(int row) const
{
    return findChild<QCheckBox*>(QStringLiteral("_check_%1").arg(row));
}

QPushButton* MyCatchScreen::colourButton(int row) const
{
    return findChild<QPushButton*>(QStringLiteral("_button_color_%1").arg(row));
}

QToolButton* MyCatchScreen::clearButton(int row) const
{
    return findChild<QToolButton*>(QStringLiteral("_tool_%1").arg(row));
}

// ---------------------------------------------------------------------------
// Format names and code generation

QStringList MyCatchScreen::getConfigNames()
{
    return CodeGenerator::configNames();
}

void MyCatchScreen::updateConfig(QSize size)
{
    pictureSize = size;
    const QString previous = ui._combo_format->currentText();
    ui._combo_format->clear();
    ui._combo_format->addItems(getConfigNames());
    const int index = ui._combo_format->findText(previous);
    if (index >= 0)
        ui._combo_format->setCurrentIndex(index);
}

QVector<CodeGenerator::PointRow> MyCatchScreen::pointRows() const
{
    QVector<CodeGenerator::PointRow> rows;
    for (int row = 1; row <= kRows; ++row) {
        CodeGenerator::PointRow r;
        r.checked = useCheck(row)->isChecked();
        r.coordinate = coordinateEdit(row)->text();
        r.colourCast = castEdit(row)->text();
        rows.append(r);
    }
    return rows;
}

QString MyCatchScreen::getColorList() const
{
    return CodeGenerator::pointList(pointRows());
}

void MyCatchScreen::GenerateCode()
{
    const QImage picture = pictureEdit ? pictureEdit->currentImage() : QImage();
    if (pictureSize.width() < 1 || pictureSize.height() < 1 || picture.isNull()) {
        tip(this, tr("please open a picture first"));
        return;
    }
    ui._text_left->clear();
    ui._text_right->clear();

    CodeGenerator::Request request;
    request.similarity = ui._spin_similarity->value();
    request.format = ui._combo_format->currentText();
    request.points = getColorList();
    if (request.points.isEmpty()) {
        MyMessageBox::information(this, QStringLiteral("tip"), tr("please select the color first"), QMessageBox::Ok,
                                  QMessageBox::NoButton);
        return;
    }
    request.area = CodeGenerator::areaFields(ui._line_area->text(), pictureSize);
    request.picture = picture;
    request.priority = CodeGenerator::priorityExpression(ui.comboBox_h->currentIndex(), ui.comboBox_v->currentIndex(),
                                                         ui.comboBox_priority->currentIndex());
    const CodeGenerator::Result result = CodeGenerator::generate(request);
    if (!result.error.isEmpty()) {
        tip(this, tr("generate code failed! ") + result.error);
        return;
    }
    ui._text_left->setPlainText(result.left);
    ui._text_right->setPlainText(result.right);
}

// ---------------------------------------------------------------------------
// Pixel read-out and point rows

void MyCatchScreen::setPicture(const QPointF& pos, const QImage& patch)
{
    ui._line_coord->setText(QStringLiteral("%1,%2").arg(int(pos.x())).arg(int(pos.y())));
    const QColor colour = patch.width() > 10 && patch.height() > 10 ? QColor(patch.pixel(10, 10)) : QColor(Qt::black);
    ui._line_color->setText(colourText(colour));
    ui._label_r->setText(QString::number(colour.red()));
    ui._label_g->setText(QString::number(colour.green()));
    ui._label_b->setText(QString::number(colour.blue()));
    ui._over_view->setPicture(patch);
}

void MyCatchScreen::updatePoint(const QPointF& pos, const QColor& color, int slot)
{
    if (slot < -1 || slot > kRows || slot == 0)
        return;
    int row = slot;
    if (slot == -1) {
        row = 0;
        for (int r = 1; r <= kRows && row == 0; ++r) {
            if (coordinateEdit(r)->text().isEmpty())
                row = r;
        }
        if (row == 0)
            return;
    }
    QLineEdit* coordinate = coordinateEdit(row);
    QPushButton* button = colourButton(row);
    QCheckBox* check = useCheck(row);
    if (!coordinate || !button || !check)
        return;
    rowRefresh = false;
    coordinate->setText(QStringLiteral("%1,%2,%3").arg(int(pos.x())).arg(int(pos.y())).arg(colourText(color)));
    castEdit(row)->setText(QStringLiteral("0x000000"));
    button->setIcon(swatch(color));
    rowRefresh = true;
    check->setChecked(true);
}

void MyCatchScreen::clearRow(int row)
{
    rowRefresh = false;
    colourButton(row)->setIcon(QIcon());
    coordinateEdit(row)->clear();
    castEdit(row)->clear();
    rowRefresh = true;
    useCheck(row)->setChecked(false);
}

void MyCatchScreen::on__tool_all_clicked()
{
    checkRefresh = false;
    for (int row = 1; row <= kRows; ++row)
        clearRow(row);
    checkRefresh = true;
    if (rowRefresh)
        GetOcrBinaryImage(false);
}

void MyCatchScreen::onDeleSelPoint(bool all)
{
    if (all) {
        on__tool_all_clicked();
        return;
    }
    for (int row = 1; row <= kRows; ++row) {
        if (useCheck(row)->isChecked())
            clearRow(row);
    }
}

void MyCatchScreen::on__check_all_clicked(bool checked)
{
    checkRefresh = false;
    for (int row = 1; row <= kRows; ++row)
        useCheck(row)->setChecked(checked);
    checkRefresh = true;
    if (rowRefresh)
        GetOcrBinaryImage(false);
}

void MyCatchScreen::colorChanged()
{
    if (rowRefresh && checkRefresh)
        GetOcrBinaryImage(false);
}

void MyCatchScreen::OnUpdateSelectPointColor()
{
    if (!pictureEdit || !pictureEdit->GetCurentImage()) {
        tip(this, tr("please open a picture first"));
        return;
    }
    const QImage image = pictureEdit->currentImage();
    for (int row = 1; row <= kRows; ++row) {
        QLineEdit* coordinate = coordinateEdit(row);
        QPushButton* button = colourButton(row);
        if (!coordinate || !button || coordinate->text().isEmpty())
            continue;
        QString text = coordinate->text();
        text.replace(QStringLiteral("，"), QStringLiteral(","));
        const QStringList parts = text.split(QLatin1Char(','), Qt::KeepEmptyParts);
        if (parts.size() < 3)
            continue;
        const int x = parts.at(0).toInt();
        const int y = parts.at(1).toInt();
        QColor colour(Qt::black);
        if (image.rect().contains(x, y))
            colour = QColor(image.pixel(x, y));
        button->setIcon(swatch(colour));
        coordinate->setText(QStringLiteral("%1,%2,%3").arg(x).arg(y).arg(colourText(colour)));
    }
}

// ---------------------------------------------------------------------------
// Area

void MyCatchScreen::getSelectArea(const QRect& rect)
{
    if (rect.width() == 0 && rect.height() == 0)
        return;
    ui._line_area->setText(
        QStringLiteral("%1,%2,%3,%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height()));
    ui._line_width->setText(QString::number(rect.width()));
    ui._line_height->setText(QString::number(rect.height()));
}

void MyCatchScreen::areaTextChanged(const QString& text)
{
    QString compact = text.simplified();
    compact.remove(QLatin1Char(' '));
    static const QRegularExpression pattern(QStringLiteral("^(\\d+),(\\d+),(\\d+),(\\d+)$"));
    const QRegularExpressionMatch match = pattern.match(compact);
    if (!match.hasMatch())
        return;
    // Typed numbers may be anything: the area's size is bounded by the
    // picture's before a copy is made.  What lies outside the picture comes
    // as zero (transparent black), so an area beside the picture shows as
    // such instead of leaving the previous area in the preview.
    const auto number = [&](int i) {
        bool ok = false;
        const qint64 value = match.captured(i).toLongLong(&ok);
        return ok ? std::min<qint64>(value, INT_MAX) : qint64(INT_MAX);  // only digits: not ok is too large
    };
    const QSize size = pictureEdit ? pictureEdit->currentImage().size() : QSize();
    const qint64 w = std::min<qint64>(number(3), size.width());
    const qint64 h = std::min<qint64>(number(4), size.height());
    // Starting at most at the picture's edge: the rectangle's far corner
    // stays within int, and an area wholly outside is as empty there.
    const qint64 x = std::min<qint64>(number(1), size.width());
    const qint64 y = std::min<qint64>(number(2), size.height());
    if (w <= 0 || h <= 0 || !pictureEdit) {
        selImage = QImage();
    } else {
        const QRect area{int(x), int(y), int(w), int(h)};
        selImage = pictureEdit->GetSelImage(area);
        const QRect inside = area.intersected(QRect(QPoint(0, 0), size)).translated(-area.topLeft());
        if (inside != selImage.rect() && !selImage.isNull()) {
            // A picture without alpha copies the outside as opaque black.
            selImage = selImage.convertToFormat(QImage::Format_ARGB32);
            QPainter painter(&selImage);
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.setClipRegion(QRegion(selImage.rect()).subtracted(inside));
            painter.fillRect(selImage.rect(), Qt::transparent);
        }
    }
    GetOcrBinaryImage(true);
}

void MyCatchScreen::on__tool_area_clicked()
{
    ui._line_area->clear();
}

void MyCatchScreen::on__button_select_area_clicked()
{
    emit selectArea();
    if (pictureEdit)
        pictureEdit->setFocus(Qt::OtherFocusReason);
}

// ---------------------------------------------------------------------------
// Copy and test

void MyCatchScreen::copyPane(const QString& text)
{
    if (!text.isEmpty())
        QGuiApplication::clipboard()->setText(text);
}

void MyCatchScreen::on__button_copy_left_clicked()
{
    copyPane(ui._text_left->toPlainText());
}

void MyCatchScreen::on__button_copy_right_clicked()
{
    copyPane(ui._text_right->toPlainText());
}

void MyCatchScreen::CopyLeftText()
{
    GenerateCode();
    on__button_copy_left_clicked();
}

void MyCatchScreen::CopyRightText()
{
    GenerateCode();
    on__button_copy_right_clicked();
}

void MyCatchScreen::copyShortcut(Qt::Key key)
{
    if (key == Qt::Key_L)
        CopyLeftText();
    else if (key == Qt::Key_R)
        CopyRightText();
}

void MyCatchScreen::onTestScriptCode(Qt::Key key)
{
    if (key == Qt::Key_L)
        ui.code_test_1->click();
    else if (key == Qt::Key_R)
        ui.code_test_2->click();
}

void MyCatchScreen::onLocationThePoint(int x, int y)
{
    emit location(x, y, true);
}

QVector<MColorPoint> MyCatchScreen::getColorListEx() const
{
    QVector<MColorPoint> points;
    for (int row = 1; row <= kRows; ++row) {
        if (!useCheck(row)->isChecked() || coordinateEdit(row)->text().isEmpty())
            continue;
        QString text = coordinateEdit(row)->text();
        text.replace(QStringLiteral("，"), QStringLiteral(","));
        const QStringList parts = text.split(QLatin1Char(','), Qt::KeepEmptyParts);
        if (parts.size() < 3)
            continue;
        QString colour = parts.at(2).trimmed();
        if (colour.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
            colour.remove(0, 2);
        points.append({QPoint(parts.at(0).toInt(), parts.at(1).toInt()), QColor(QRgb(colour.toUInt(nullptr, 16)))});
    }
    return points;
}

// The code runs in a process of its own (CodeTestRunner); the result list
// fills when it reports.  A test started while one runs replaces it.
void MyCatchScreen::TestCodeHelper(QString code)
{
    if (!pictureEdit || !pictureEdit->GetCurentImage()) {
        tip(this, tr("please open a picture first"));
        return;
    }
    const QVector<MColorPoint> picked = getColorListEx();
    testReference = picked.isEmpty() ? QPoint(-1, -1) : picked.first().pos;
    disconnect(testedViewGone);
    // Points of a picture whose tab is gone would be pinned on the others.
    testedViewGone = connect(pictureEdit->currentView(), &QObject::destroyed, this, &MyCatchScreen::stopCodeTest);
    codeTestRunner->start(code.toUtf8(), pictureEdit->currentImage());
}

void MyCatchScreen::stopCodeTest()
{
    disconnect(testedViewGone);
    if (codeTestRunner)
        codeTestRunner->cancel();
}

void MyCatchScreen::codeTestFinished(const CodeTest::Outcome& outcome)
{
    disconnect(testedViewGone);
    // What the test started and could not end is said with its result.
    const QString notice = outcome.notice.isEmpty() ? QString() : QLatin1Char('\n') + outcome.notice;
    if (!outcome.error.isEmpty()) {
        qCritical().noquote() << "code test failed:" << outcome.error + notice;
        tip(this, tr("The command format is wrong,please check") + QLatin1Char('\n') + outcome.error + notice);
        return;
    }
    resultDlg->SetResultData(outcome.points, testReference, outcome.more);
    showResultList();
    if (!outcome.notice.isEmpty()) {
        qInfo().noquote() << "code test:" << outcome.notice;
        tip(this, outcome.notice);
    }
}

void MyCatchScreen::showResultList()
{
    resultListWasShown = false;
    ToolWindow::setStaysOnTop(resultDlg, windowFlags() & Qt::WindowStaysOnTopHint);
    // A list already open stays where the developer has it.
    if (!resultDlg->isVisible()) {
        const QRect available = Seams::availableGeometry(this);
        // Before its first show the list has no frame yet: take the picker's.
        const QSize frame = frameGeometry().size() - geometry().size();
        const QSize list = resultDlg->testAttribute(Qt::WA_WState_Created)
                                   && resultDlg->frameGeometry().size() != resultDlg->size()
                               ? resultDlg->frameGeometry().size()
                               : resultDlg->size() + frame;
        // The capture window's buttons count as fields too.
        QVector<QRect> fields = fieldRectangles();
        if (pictureEdit && pictureEdit->isVisible()) {
            for (const QWidget* child : pictureEdit->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
                if (!child->isWindow() && child->isVisibleTo(pictureEdit)
                    && child != pictureEdit->form()._tab_widget_pictures)
                    fields.append(QRect(child->mapToGlobal(QPoint(0, 0)), child->size()));
            }
        }
        resultDlg->move(resultListPlace(frameGeometry(), list, available, fields, keepFreeRectangles()));
        listPickerPlace = geometry().topLeft();
    }
    // A test that ends while the tool is minimised shows with the tool.
    if (toolMinimised()) {
        resultListWasShown = true;
        return;
    }
    // The keyboard stays where the developer started the test (the picker,
    // or the picture with Control+L or Control+R).
    ToolWindow::showInactive(resultDlg);
}

bool MyCatchScreen::toolMinimised() const
{
    return isMinimized() || (pictureEdit && pictureEdit->isMinimized());
}

void MyCatchScreen::hideResultListWithTool()
{
    if (!resultDlg || !resultDlg->isVisible())
        return;
    // Hidden, not closed: its point stays pinned for when it comes back.
    resultListWasShown = true;
    resultDlg->hide();
}

void MyCatchScreen::showResultListWithTool()
{
    if (!resultListWasShown || !isVisible() || toolMinimised())
        return;
    // The picker may come back elsewhere (it stands by the capture window).
    resultListFollows();
    resultListWasShown = false;
    // The window manager may have minimised it along with the tool; shown
    // minimised it would take the tool down with it again.
    resultDlg->setWindowState(resultDlg->windowState() & ~Qt::WindowMinimized);
    ToolWindow::setStaysOnTop(resultDlg, windowFlags() & Qt::WindowStaysOnTopHint);
    ToolWindow::showInactive(resultDlg);
}

void MyCatchScreen::resultListFollows()
{
    const QPoint now = geometry().topLeft();
    if (resultDlg && (resultDlg->isVisible() || resultListWasShown) && now != listPickerPlace) {
        // Where the list stands as the window system has it: Qt's idea may
        // be out of date.
        WindowPlace::refresh(resultDlg);
        resultDlg->move(resultDlg->pos() + now - listPickerPlace);
    }
    listPickerPlace = now;
}

void MyCatchScreen::moveEvent(QMoveEvent* event)
{
    QDialog::moveEvent(event);
    resultListFollows();
}

QVector<QRect> MyCatchScreen::keepFreeRectangles() const
{
    QVector<QRect> rects;
    const QPoint origin = mapToGlobal(QPoint(0, 0));
    for (const QWidget* kept : std::initializer_list<const QWidget*>{
             ui._text_left, ui._text_right, ui.code_test_1, ui.code_test_2, ui._button_copy_left,
             ui._button_copy_right}) {
        const QRect shown = shownRect(kept);
        if (kept->isVisibleTo(this) && !shown.isEmpty())
            rects.append(shown.translated(origin));
    }
    if (pictureEdit && pictureEdit->isVisible()) {
        const QWidget* pictures = pictureEdit->form()._tab_widget_pictures;
        rects.append(QRect(pictures->mapToGlobal(QPoint(0, 0)), pictures->size()));
    }
    return rects;
}

QVector<QRect> MyCatchScreen::fieldRectangles() const
{
    // The form's controls are the dialog's direct children and those of the
    // scroll areas' fields (its layouts make no widgets of their own), as
    // far as they are scrolled into sight; the result list is a window of
    // its own.
    QVector<QRect> fields;
    const QPoint origin = mapToGlobal(QPoint(0, 0));
    const auto add = [&](const QWidget* parent) {
        for (const QWidget* child : parent->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (child->isWindow() || !child->isVisibleTo(this) || qobject_cast<const QScrollArea*>(child))
                continue;
            const QRect shown = shownRect(child);
            if (!shown.isEmpty())
                fields.append(shown.translated(origin));
        }
    };
    add(this);
    for (const QScrollArea* area : scrollAreas)
        add(area->widget());
    return fields;
}

QPoint MyCatchScreen::resultListPlace(const QRect& picker, const QSize& list, const QRect& available,
                                      const QVector<QRect>& fields, const QVector<QRect>& keepFree)
{
    const auto covered = [](const QRect& place, const QRect& other) {
        const QRect common = place.intersected(other);
        return qint64(common.width()) * common.height();
    };
    constexpr qint64 kAll = std::numeric_limits<qint64>::max();
    // The area of place that rects cover, counted until it passes limit.
    const auto coveredUpTo = [&](const QRect& place, const QVector<QRect>& rects, qint64 limit) {
        qint64 area = 0;
        for (const QRect& rect : rects) {
            area += covered(place, rect);
            if (area > limit)
                break;
        }
        return area;
    };
    const auto coveredOf = [&](const QRect& place, const QVector<QRect>& rects) {
        return coveredUpTo(place, rects, kAll);
    };
    const int lastX = std::max(available.left(), available.right() - list.width() + 1);
    const int lastY = std::max(available.top(), available.bottom() - list.height() + 1);
    // Level with the picker's bottom, by the code panes and their test
    // buttons (and off the capture window's tab bar).
    const int besideY = qBound(available.top(), picker.bottom() - list.height() + 1, lastY);
    const int besideX = qBound(available.left(), picker.right() - list.width() + 1, lastX);
    const QPoint beside[] = {{picker.right() + 1, besideY},
                             {picker.left() - list.width(), besideY},
                             {besideX, picker.bottom() + 1},
                             {besideX, picker.top() - list.height()}};
    for (const QPoint& at : beside) {
        const QRect place(at, list);
        if (available.contains(place) && coveredOf(place, fields) == 0 && coveredOf(place, keepFree) == 0)
            return at;
    }
    // No room beside it: the place of least harm anywhere on the screen,
    // tried in steps of a few pixels; where each covers a field, the
    // picker's lowest rows (its rows fill from the top).
    const QPoint corner = picker.bottomRight();
    const auto distance = [&](const QRect& place) {
        const qint64 dx = place.right() - corner.x();
        const qint64 dy = place.bottom() - corner.y();
        return dx * dx + dy * dy;
    };
    constexpr int kStep = 8;
    using Harm = std::tuple<qint64, qint64, qint64, qint64>;
    QPoint best(lastX, lastY);
    Harm bestHarm{-1, 0, 0, 0};
    for (int y = available.top();; y = std::min(y + kStep, lastY)) {
        for (int x = available.left();; x = std::min(x + kStep, lastX)) {
            // A measure stops once the place is worse than the best so
            // far: the fields are many.
            const QRect place(QPoint(x, y), list);
            const bool first = std::get<0>(bestHarm) < 0;
            const qint64 onKept = coveredUpTo(place, keepFree, first ? kAll : std::get<0>(bestHarm));
            if (first || onKept <= std::get<0>(bestHarm)) {
                const qint64 onFields = coveredUpTo(
                    place, fields, first || onKept < std::get<0>(bestHarm) ? kAll : std::get<1>(bestHarm));
                const Harm harm{onKept, onFields, covered(place, picker), distance(place)};
                if (first || harm < bestHarm) {
                    best = place.topLeft();
                    bestHarm = harm;
                }
            }
            if (x == lastX)
                break;
        }
        if (y == lastY)
            break;
    }
    if (std::get<0>(bestHarm) == 0 && std::get<1>(bestHarm) == 0)
        return best;
    const QRect rows(QPoint(besideX, besideY), list);
    if (picker.contains(rows) && coveredOf(rows, keepFree) == 0)
        return rows.topLeft();
    return best;
}

void MyCatchScreen::on_code_test_1_clicked()
{
    // The code runs as typed: line comments and long strings keep their
    // meaning.
    TestCodeHelper(ui._text_left->toPlainText());
}

void MyCatchScreen::on_code_test_2_clicked()
{
    TestCodeHelper(ui._text_right->toPlainText());
}

// ---------------------------------------------------------------------------
// Magnifier and thresholding

void MyCatchScreen::setMagnifyLook(bool magnify)
{
    const QString active = QStringLiteral("QPushButton{color:white;background:#0190ff;border-radius:3px;padding:6px;}");
    const QString inactive = QStringLiteral("QPushButton{color:white;background:#111111;border-radius:3px;padding:6px;}");
    ui.btn_magnify->setStyleSheet(magnify ? active : inactive);
    ui.btn_thresholding->setStyleSheet(magnify ? inactive : active);
    ui.checkBox_show_grid->setVisible(magnify);
    ui.label_show_grid->setVisible(magnify);
    ui.pushButton_zoom_in->setVisible(!magnify);
    ui.pushButton_zoom_out->setVisible(!magnify);
    ui.pushButton_save_tif->setVisible(!magnify);
    ui._over_view->setMagnifyMode(magnify);
    ui._over_view->update();
}

void MyCatchScreen::on_btn_magnify_clicked()
{
    setMagnifyLook(true);
}

void MyCatchScreen::on_btn_thresholding_clicked()
{
    setMagnifyLook(false);
}

void MyCatchScreen::on_checkBox_show_grid_clicked(bool checked)
{
    ui._over_view->setShowGrid(checked);
    ui._over_view->repaint();
}

QString MyCatchScreen::GetColorDiff() const
{
    static const QRegularExpression colour(QStringLiteral("0x([a-z|A-Z|0-9]{6})"));
    QString list;
    for (int row = 1; row <= kRows; ++row) {
        const QCheckBox* check = useCheck(row);
        const QLineEdit* coordinate = coordinateEdit(row);
        if (!check || !coordinate || !check->isChecked() || coordinate->text().isEmpty())
            continue;
        const QRegularExpressionMatch match = colour.match(coordinate->text());
        if (!match.hasMatch())
            continue;
        QString token = match.captured(1);
        const QLineEdit* cast = castEdit(row);
        const QRegularExpressionMatch castMatch = cast ? colour.match(cast->text()) : QRegularExpressionMatch();
        if (castMatch.hasMatch())
            token += QLatin1Char('-') + castMatch.captured(1);
        list += token + QLatin1Char('|');
    }
    if (list.endsWith(QLatin1Char('|')))
        list.chop(1);
    return list;
}

void MyCatchScreen::GetOcrBinaryImage(bool force)
{
    if (selImage.isNull())
        return;
    const QString list = GetColorDiff();
    if (list.isEmpty()) {
        ui._over_view->setThresholdingPicture(selImage);
    } else if (list != lastColorDiff || force) {
        QImage copy = selImage.convertToFormat(QImage::Format_ARGB32);
        GetThresholdingImage(copy, list.toLocal8Bit().constData());
        ui._over_view->setThresholdingPicture(copy);
    }
    lastColorDiff = list;
}

void MyCatchScreen::OnThresholdingZoomIn()
{
    ui._over_view->ZoomIn();
}

void MyCatchScreen::OnThresholdingZoomOut()
{
    ui._over_view->ZoomOut();
}

void MyCatchScreen::OnThresholdingSaveAsTif()
{
    ui._over_view->SaveAsTif();
}

// ---------------------------------------------------------------------------
// Drag over the check column

void MyCatchScreen::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    updateCheckRects();
}

const QList<QRect>& MyCatchScreen::checkRectangles() const
{
    updateCheckRects();
    return checkRects;
}

QRect MyCatchScreen::shownRect(const QWidget* widget) const
{
    // Clipped by the scroll areas it lies in: a part scrolled away is not
    // on the screen.
    QRect shown(widget->mapTo(this, QPoint(0, 0)), widget->size());
    for (const QWidget* up = widget->parentWidget(); up && up != this; up = up->parentWidget()) {
        if (const auto* area = qobject_cast<const QAbstractScrollArea*>(up))
            shown &= QRect(area->viewport()->mapTo(this, QPoint(0, 0)), area->viewport()->size());
    }
    return shown;
}

void MyCatchScreen::updateCheckRects() const
{
    // Where the boxes are now: the rows lie in a scroll area, laid out and
    // scrolled apart from the dialog.  A box scrolled away is dragged over
    // nowhere.
    QRect all;
    for (int row = 1; row <= kRows; ++row) {
        QCheckBox* check = useCheck(row);
        const QRect box(check->mapTo(this, QPoint(0, 0)), check->size());
        const QRect shown = shownRect(check);
        checkRects[row] = shown.isEmpty() ? QRect() : box.adjusted(-2, -2, 2, 2) & shown.adjusted(-2, -2, 2, 2);
        all = all.united(checkRects[row]);
    }
    checkRects[0] = all;
}

void MyCatchScreen::mousePressEvent(QMouseEvent* event)
{
    if (event->buttons() == Qt::LeftButton) {
        updateCheckRects();
        pressPos = QPoint(qRound(event->localPos().x()), qRound(event->localPos().y()));
        setCursor(Qt::CrossCursor);
    }
    QDialog::mousePressEvent(event);
}

void MyCatchScreen::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() == Qt::LeftButton) {
        movePos = QPoint(qRound(event->localPos().x()), qRound(event->localPos().y()));
        const QRect drag = QRect(pressPos, movePos).normalized();
        if (drag.intersects(checkRects[0])) {
            for (int row = 1; row <= kRows; ++row) {
                CheckState& state = checkStates[row];
                QCheckBox* check = useCheck(row);
                const bool covers = drag.contains(checkRects[row]);
                if (covers && !state.inside) {
                    state.inside = true;
                    state.wasChecked = check->isChecked();
                    check->setChecked(!state.wasChecked);
                } else if (!covers && state.inside) {
                    state.inside = false;
                    check->setChecked(state.wasChecked);
                }
            }
        }
        setCursor(Qt::CrossCursor);
        update();
    }
    QDialog::mouseMoveEvent(event);
}

void MyCatchScreen::mouseReleaseEvent(QMouseEvent* event)
{
    setCursor(Qt::ArrowCursor);
    for (CheckState& state : checkStates)
        state = CheckState();
    pressPos = QPoint(-1, -1);
    movePos = QPoint(-1, -1);
    update();
    QDialog::mouseReleaseEvent(event);
}

void MyCatchScreen::paintEvent(QPaintEvent* event)
{
    QDialog::paintEvent(event);
    if (pressPos == QPoint(-1, -1) || movePos == QPoint(-1, -1))
        return;
    QPainter painter(this);
    painter.setPen(QPen(Qt::red, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRect(pressPos, movePos).normalized());
}

// ---------------------------------------------------------------------------
// Keys, visibility and activation

void MyCatchScreen::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const bool digit = key >= Qt::Key_0 && key <= Qt::Key_9;
    if (pictureEdit) {
        // Over the picture also where the picker's frame lies below it.
        const bool outside = !geometry().contains(QCursor::pos()) || pictureEdit->pointerOverPicture();
        if (outside || digit) {
            pictureEdit->acceptKeyPressEvent(event);
        } else if ((modifiers == Qt::ControlModifier && (key == Qt::Key_L || key == Qt::Key_R))
                   || (modifiers == Qt::ShiftModifier && key == Qt::Key_Delete)
                   || (modifiers == (Qt::ControlModifier | Qt::ShiftModifier) && key == Qt::Key_Delete)
                   || key == Qt::Key_F5) {
            pictureEdit->acceptKeyPressEvent(event);
        }
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        return;
    QDialog::keyPressEvent(event);
}

void MyCatchScreen::keyReleaseEvent(QKeyEvent* event)
{
    // The view holds Control as pressed until a key is released; the
    // release of a Control that reached it through the picker comes here.
    if (pictureEdit)
        pictureEdit->acceptKeyReleaseEvent(event);
    QDialog::keyReleaseEvent(event);
}

void MyCatchScreen::closeEvent(QCloseEvent* event)
{
    emit closeDialog();
    QDialog::closeEvent(event);
}

void MyCatchScreen::setVisible(bool visible)
{
    // Hidden while the window manager had it minimised along with the
    // capture window, it would come back minimised and take that window
    // down with it again.
    if (visible && !changingFlags && isHidden() && isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    QDialog::setVisible(visible);
    if (changingFlags) {
        if (!visible)
            emit closeDialog();
        return;
    }
    if (visible) {
        showResultListWithTool();
        return;
    }
    // The tool goes away (closed, Escape, its button, the capture window
    // closed or minimised): so does its test, and the result list leaves
    // the screen with it, to come back when the picker does.
    stopCodeTest();
    hideResultListWithTool();
    emit closeDialog();
}

bool MyCatchScreen::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::WindowDeactivate:
        // The result list is part of the tool: turning to it leaves nothing.
        if (isVisible() && pictureEdit && !pictureEdit->isActiveWindow() && !pictureEdit->isMinimized()
            && QApplication::activeWindow() != resultDlg) {
            showAsNormal();
            pictureEdit->raiseOwnWindow();
        }
        break;
    case QEvent::WindowActivate:
        if (resultDlg && resultDlg->isVisible())
            resultDlg->raise();
        break;
    case QEvent::Hide:
    case QEvent::Show:
        // Minimised and restored, alone or with the capture window: the
        // result list goes and comes with it.  A hidden picker hears of its
        // window's state changes too; they concern no list.
        if (event->spontaneous() && isVisible()) {
            if (event->type() == QEvent::Hide)
                hideResultListWithTool();
            else
                showResultListWithTool();
        }
        break;
    default:
        break;
    }
    return QDialog::event(event);
}

bool MyCatchScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == resultDlg && event->type() == QEvent::WindowDeactivate && isVisible() && pictureEdit) {
        // From the result list to a window that is not the tool's: the tool
        // has been left, as when the picker itself loses the focus.
        const QWidget* active = QApplication::activeWindow();
        if (active != this && active != pictureEdit && !pictureEdit->isMinimized()) {
            showAsNormal();
            pictureEdit->raiseOwnWindow();
        }
    }
    return QDialog::eventFilter(watched, event);
}

bool MyCatchScreen::setStaysOnTop(bool onTop)
{
    bool changed = false;
    // Changing the flags hides the window; only a real change is worth it.
    if (bool(windowFlags() & Qt::WindowStaysOnTopHint) != onTop) {
        // Hiding may call back in here (a deactivation): the mark holds
        // until the outer change is done, showing again included.
        const QScopedValueRollback<bool> mark(changingFlags, true);
        // A picker the developer has closed, or is closing (the window
        // that gets the keyboard as it goes asks for this), stays closed:
        // only its flag changes, for when it is shown again.
        const bool shown = isVisible() && !isHidden();
        setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
        if (shown)
            ToolWindow::showInactive(this);
        changed = true;
    }
    // The result list goes along, open or not: it never stays above a
    // window the developer turned to, nor falls below the picker.
    if (resultDlg)
        ToolWindow::setStaysOnTop(resultDlg, onTop);
    return changed;
}

void MyCatchScreen::showOnTop()
{
    setStaysOnTop(true);
}

void MyCatchScreen::showAsNormal()
{
    QWidget* active = QApplication::activeWindow();
    if (!setStaysOnTop(false))
        return;
    if (active && QLatin1String(active->metaObject()->className()) == QLatin1String("MyTotalWindow")) {
        active->activateWindow();
        active->raise();
    }
}
