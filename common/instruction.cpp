/*
 * Builds the help pop-up as a frameless tool-tip window holding three word-wrapped plain-text
 * labels and a copy button. setStringList fills the labels from a record's parts, measures each
 * label at the current width and fixes the widget to the sum of their heights; the description
 * passes through FormatContentText first. copy puts the example, without its heading line, on the
 * clipboard and emits copyCommand with the name and category kept by the last setStringList. The
 * pop-up closes itself as soon as the mouse leaves it.
 */
#include "common/instruction.h"

#include <QApplication>
#include <QClipboard>
#include <QMouseEvent>
#include <QRegularExpression>

#include "ui_instruction.h"

Instruction::Instruction(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::Instruction)
{
    setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint);
    setMouseTracking(true);
    ui->setupUi(this);
    ui->gridLayout->setContentsMargins(0, 0, 0, 0);
    // The pop-up wears the dark ground of the main window, with light text.
    setStyleSheet(QStringLiteral("background-color:#2b2c2f;color:#dddee0"));
    const QString labelStyle = QStringLiteral("background-color:#2b2c2f;color:#dddee0;font:12;"
                                              "border:1px solid #55585e;"
                                              "border-top:transparent;"
                                              "border-left:transparent;"
                                              "border-right:transparent;");
    for (QLabel* label : {ui->_content_lexer, ui->_content_instruction, ui->_content_example}) {
        label->setStyleSheet(labelStyle);
        label->setWordWrap(true);
        label->setMargin(10);
        // The texts are the database's plain text, never markup.
        label->setTextFormat(Qt::PlainText);
    }
    ui->_button_copy->setStyleSheet(QStringLiteral("QPushButton#_button_copy{"
                                                   "background-color:#2b2c2f;color:#dddee0;border:0px;}"
                                                   "QPushButton#_button_copy:hover{"
                                                   "color:#44aeff;}"));
    connect(ui->_button_copy, SIGNAL(clicked()), this, SLOT(copy()));
}

Instruction::~Instruction()
{
    delete ui;
}

QRect Instruction::setStringList(const QString& name, const QString& category, const QStringList& parts)
{
    const QRect current = geometry();
    const int width = current.width();
    if (parts.size() <= 2)
        return current;
    const auto part = [&parts](int i) { return i < parts.size() ? parts.at(i) : QString(); };

    m_name = name;
    m_category = category;

    ui->_content_lexer->setText(QObject::tr("lexer:") + QLatin1Char('\n') + part(1));
    // Each label is measured at the width less 20, which is its 10-pixel margin on either side.
    const int h1 = ui->_content_lexer->heightForWidth(width - 20);

    QString description = part(2);
    // Parameters, when present, go on a new line after the description, so their table is
    // reformatted along with it.
    if (!part(3).isEmpty())
        description += QStringLiteral("\r\n") + part(3);
    ui->_content_instruction->setText(FormatContentText(description));
    const int h2 = ui->_content_instruction->heightForWidth(width - 20);

    ui->_content_example->setText(QObject::tr("example:") + QLatin1Char('\n') + part(4));
    const int h3 = ui->_content_example->heightForWidth(width - 20);

    // Example: a width of 300 with label heights 40, 60 and 35 gives a fixed size of 300 by 165.
    const QSize size(width, h1 + h2 + h3 + 30);
    setFixedSize(size);
    const QRect fitted(current.topLeft(), size);
    setGeometry(fitted);
    return fitted;
}

QString Instruction::FormatContentText(QString text)
{
    // Header row and the row of three centred columns: "first header : ".
    static const QRegularExpression header(QStringLiteral("\\|([^|]+)(?:\\|[^|]+){2}\\|\\s+(?:\\|:-:){3}\\|"));
    // A row's first cell starts a line: "name : ".
    static const QRegularExpression rowStart(QStringLiteral("[\n\r]\\|([^|]+)\\|"));
    // The cell after the name is followed by ", ".
    static const QRegularExpression secondCell(QStringLiteral(":\\s*([^|:]+\\|)"));
    // The steps run in order, because the cell step needs the " : " that the row step writes.
    // Example: a row "|x|int|meaning|" after a line break becomes "x : int|meaning|", then "x :
    // int|, meaning|", then "x : int , meaning " once the pipes turn to spaces. A header "|a|b|c|"
    // with its ":-:" row collapses to "a : ".
    text.replace(header, QStringLiteral("\\1 : "));
    text.replace(rowStart, QStringLiteral("\n\\1 : "));
    text.replace(secondCell, QStringLiteral(": \\1, "));
    text.replace(QLatin1Char('|'), QLatin1Char(' '));
    return text;
}

void Instruction::copy()
{
    // The first line is the translated "example:" heading that setStringList put there, so
    // dropping it leaves only the example text.
    QStringList lines = ui->_content_example->text().split(QLatin1Char('\n'), Qt::KeepEmptyParts);
    if (!lines.isEmpty())
        lines.removeFirst();
    QApplication::clipboard()->setText(lines.join(QLatin1Char('\n')), QClipboard::Clipboard);
    emit copyCommand(m_name, m_category);
}

bool Instruction::event(QEvent* e)
{
    // Leaving the pop-up closes it, and the event counts as handled.
    if (e->type() == QEvent::Leave) {
        close();
        return true;
    }
    return QWidget::event(e);
}

void Instruction::mouseMoveEvent(QMouseEvent* e)
{
    e->ignore();
}
