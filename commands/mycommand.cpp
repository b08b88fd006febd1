#include "commands/mycommand.h"

#include <QImage>
#include <QMouseEvent>
#include <QEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>

#include "device/tvaluecomponent.h"
#include "common/language.h"
#include "ui_mycommand.h"

namespace {

const char* const kIconBase[6] = {"script_function", "command", "ui_command", "dev_pis", "bookmark", "callstack"};
// Width of the collapsed panel while its button column needs no scroll bar.
const int kStripWidth = 30;

} // namespace

MyCommand::MyCommand(QSplitter* splitter, QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::MyCommand)
    , m_splitter(splitter)
{
    ui->setupUi(this);
    setStyleSheet(QStringLiteral("border: none; background-color:rgb(39,40,42);"));
    // The grounds behind the pages and the buttons are filled, so no light
    // default shows where no page or button lies.
    for (QWidget* ground : {static_cast<QWidget*>(this), ui->scrollArea->viewport(), ui->scrollAreaWidgetContents}) {
        QPalette palette = ground->palette();
        palette.setColor(QPalette::Window, QColor(39, 40, 42));
        ground->setPalette(palette);
        ground->setAutoFillBackground(true);
    }
    m_savedSizes = {1, 1};

    setMouseTracking(true);
    for (int page = 1; page <= 4; ++page)
        pageWidget(page)->setMouseTracking(true);
    for (int page = 1; page <= 6; ++page)
        pageButton(page)->setMouseTracking(true);

    for (int page = 1; page <= 6; ++page)
        pageWidget(page)->setStyleSheet(QStringLiteral("border-image:url(:/images/images/command_in_back.png);"
                                                       "border: 1px solid black;"));

    const QSize image = QImage(QStringLiteral(":/images/images/command_select_icon.png")).size();
    const QSize button(qRound(image.width() / 5.0) * 4, qRound(image.height() / 5.0) * 4);
    m_wholeButton = button;
    m_leastButton = QSize(qRound(image.width() * 0.7), qRound(image.height() * 0.7));
    const QSize glyph = QImage(QStringLiteral(":/images/images/command_glyph_icon.png")).size();
    m_glyphButton = QSize(qRound(glyph.width() / 5.0) * 4, qRound(glyph.height() / 5.0) * 4);
    const char* const names[6] = {QT_TR_NOOP("functions"), QT_TR_NOOP("API"),      QT_TR_NOOP("controls"),
                                  QT_TR_NOOP("devices"),   QT_TR_NOOP("bookmarks"), QT_TR_NOOP("call stack")};
    for (int page = 1; page <= 6; ++page) {
        pageButton(page)->setMinimumSize(button);
        pageButton(page)->setMaximumSize(button);
        // Named also where the button shows its glyph alone.
        pageButton(page)->setToolTip(tr(names[page - 1]));
    }
    // The buttons give way only so far that their labels stay readable
    // however low the panel gets (a small screen, a tall output pane); lower
    // still they show their glyphs alone (fitButtonSize), and only below six
    // glyphs does the column scroll, showing the program's own scroll bar
    // beside them, so that the buttons further down are seen to be there.
    // The column (and the collapsed strip) widens by the bar while it
    // shows.
    m_buttonWidth = button.width();
    QScrollArea* column = ui->_button_column;
    column->setFixedWidth(qMax(m_buttonWidth, kStripWidth));
    column->installEventFilter(this);
    column->verticalScrollBar()->setMouseTracking(true);
    connect(column->verticalScrollBar(), &QScrollBar::rangeChanged, this, &MyCommand::fitButtonColumn);
    // The panel itself never scrolls: its contents take the panel's height
    // (a page lower than its least is cut, as before), so the column's own
    // scrolling is measured against the height that shows.
    ui->scrollAreaWidgetContents->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    for (QWidget* ground : {static_cast<QWidget*>(column->viewport()), ui->_button_column_contents}) {
        QPalette palette = ground->palette();
        palette.setColor(QPalette::Window, QColor(39, 40, 42));
        ground->setPalette(palette);
        ground->setAutoFillBackground(true);
    }

    connect(ui->_button_script_function, SIGNAL(clicked()), this, SLOT(selectScriptWidget()));
    connect(ui->_button_recent_command, SIGNAL(clicked()), this, SLOT(selectCommandWidget()));
    connect(ui->_button_ui_control, SIGNAL(clicked()), this, SLOT(selectUiWidget()));
    connect(ui->_button_ips, SIGNAL(clicked()), this, SLOT(selectIpsWidget()));
    connect(ui->_button_bookmark, SIGNAL(clicked()), this, SLOT(selectBookMarkWidget()));
    connect(ui->_button_callstack, SIGNAL(clicked()), this, SLOT(selectCallstackWidget()));

    m_lastKind = 0;
    setCurrentWidget(2);
    for (int i = 0; i < 6; ++i)
        m_open[i] = (i == 1);
}

MyCommand::~MyCommand()
{
    endBookMarkLoop();
    // The rows go before the tree they name.
    clearCallStackView();
    delete m_stack;
    m_stack = nullptr;
    delete ui;
}

QWidget* MyCommand::pageWidget(int page) const
{
    switch (page) {
    case 1: return ui->_widget_script;
    case 2: return ui->_widget_command;
    case 3: return ui->_widget_ui_control;
    case 4: return ui->_widget_ips;
    case 5: return ui->_widget_ui_bookmark;
    case 6: return ui->_widget_ui_callstack;
    default: return nullptr;
    }
}

QPushButton* MyCommand::pageButton(int page) const
{
    switch (page) {
    case 1: return ui->_button_script_function;
    case 2: return ui->_button_recent_command;
    case 3: return ui->_button_ui_control;
    case 4: return ui->_button_ips;
    case 5: return ui->_button_bookmark;
    case 6: return ui->_button_callstack;
    default: return nullptr;
    }
}

QSize MyCommand::minimumSizeHint() const
{
    // However low the editor area is dragged, the column shows at least one
    // whole button; it scrolls to the others.
    const QMargins outer = ui->horizontalLayout_2->contentsMargins();
    const QMargins inner = ui->horizontalLayout_3->contentsMargins();
    const int height = pageButton(1)->minimumHeight() + outer.top() + outer.bottom() + inner.top() + inner.bottom()
                       + 2 * ui->scrollArea->frameWidth() + 2 * ui->_button_column->frameWidth();
    return QWidget::minimumSizeHint().expandedTo(QSize(0, height));
}

QWidget* MyCommand::getScript() const { return ui->_widget_script; }
QWidget* MyCommand::getCommand() const { return ui->_widget_command; }
QWidget* MyCommand::getUiControlWidget() const { return ui->_widget_ui_control; }

void MyCommand::refreshButtonIcons()
{
    const bool english = getDefaultLanguageVersion() != 1;
    for (int page = 1; page <= 6; ++page) {
        const bool selected = page == m_selectedPage;
        QString file = QLatin1String(kIconBase[page - 1]);
        if (m_glyphTabs)
            file += selected ? QStringLiteral("_glyph_select_icon.png") : QStringLiteral("_glyph_icon.png");
        else
            file += (selected ? QStringLiteral("_select_icon") : QStringLiteral("_icon"))
                    + (english ? QStringLiteral("_en.png") : QStringLiteral(".png"));
        const QString sheet = QStringLiteral("image:url(:/images/images/") + file + QLatin1Char(')');
        if (pageButton(page)->styleSheet() != sheet)
            pageButton(page)->setStyleSheet(sheet);
    }
}

int MyCommand::stripWidth() const
{
    return qMax(kStripWidth, ui->_button_column->width());
}

void MyCommand::applyStripWidth(QList<int> sizes)
{
    // The strip's width first: with the open panel's minimum of 50 still in
    // force the splitter would keep 50 for it and leave a gap.
    const int strip = stripWidth();
    setMaximumWidth(strip);
    setMinimumWidth(strip);
    if (sizes.size() >= 2) {
        sizes[0] = sizes.at(0) + sizes.at(1) - strip;
        sizes[1] = strip;
        m_splitter->setSizes(sizes);
    }
}

bool MyCommand::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui->_button_column && event->type() == QEvent::Resize)
        fitButtonSize();
    return QWidget::eventFilter(watched, event);
}

void MyCommand::fitButtonSize()
{
    QScrollArea* column = ui->_button_column;
    const int room = column->height() - 2 * column->frameWidth();
    // Smaller only so far that the labels stay readable; where six
    // labelled buttons cannot show, the glyphs alone do, so that no page's
    // button is out of sight (a page the debugger opens among them).
    const bool glyphs = room / 6 < m_leastButton.height();
    const int height = qMin(room / 6, m_wholeButton.height());
    const QSize size = glyphs ? m_glyphButton
                              : QSize(qRound(m_wholeButton.width() * double(height) / m_wholeButton.height()), height);
    if (glyphs != m_glyphTabs) {
        m_glyphTabs = glyphs;
        refreshButtonIcons();
    }
    if (pageButton(1)->minimumSize() == size && pageButton(1)->maximumSize() == size)
        return;
    for (int page = 1; page <= 6; ++page) {
        pageButton(page)->setMinimumSize(size);
        pageButton(page)->setMaximumSize(size);
    }
    m_buttonWidth = size.width();
    fitButtonColumn();
}

void MyCommand::fitButtonColumn()
{
    QScrollArea* column = ui->_button_column;
    QScrollBar* bar = column->verticalScrollBar();
    const int width = qMax(m_buttonWidth + (bar->maximum() > 0 ? bar->sizeHint().width() : 0), kStripWidth);
    if (column->minimumWidth() == width && column->maximumWidth() == width)
        return;
    column->setFixedWidth(width);
    if (m_collapsed)
        applyStripWidth(m_splitter->sizes());
}

bool MyCommand::anyPageVisible() const
{
    for (int page = 1; page <= 6; ++page) {
        if (pageWidget(page)->isVisible())
            return true;
    }
    return false;
}

void MyCommand::setCurrentWidget(int page)
{
    if (page < 0 || page > 6)
        return;
    m_selectedPage = page;
    if (page == 0) {
        m_savedSizes = m_splitter->sizes();
        m_collapsed = true;
        applyStripWidth(m_savedSizes);
        for (int p = 1; p <= 6; ++p)
            pageWidget(p)->hide();
        refreshButtonIcons();
        return;
    }

    m_collapsed = false;
    setMaximumWidth(9999);
    setMinimumWidth(50);
    if (!anyPageVisible())
        m_splitter->setSizes(m_savedSizes);
    if (page == 1)
        emit reLoadFileFunctions();
    for (int p = 1; p <= 6; ++p) {
        if (p != page)
            pageWidget(p)->hide();
    }
    pageWidget(page)->show();
    refreshButtonIcons();
    // Where the column scrolls, the shown page's button comes into sight.
    ui->_button_column->ensureWidgetVisible(pageButton(page), 0, 0);
}

int MyCommand::currentWidget() const
{
    for (int page = 1; page <= 4; ++page) {
        if (pageWidget(page)->isVisible())
            return page;
    }
    return 0;
}

void MyCommand::togglePage(int page)
{
    if (m_open[page - 1]) {
        setCurrentWidget(0);
        m_open[page - 1] = false;
        return;
    }
    for (int i = 0; i < 6; ++i)
        m_open[i] = false;
    setCurrentWidget(page);
    m_open[page - 1] = true;
}

void MyCommand::selectScriptWidget() { togglePage(1); }
void MyCommand::selectCommandWidget() { togglePage(2); }
void MyCommand::selectUiWidget() { togglePage(3); }
void MyCommand::selectIpsWidget() { togglePage(4); }
void MyCommand::selectBookMarkWidget() { togglePage(5); }
void MyCommand::selectCallstackWidget() { togglePage(6); }

void MyCommand::showCallstackWidget()
{
    if (pageWidget(6)->isVisible())
        return;
    if (m_pageBeforeStack < 0) {
        m_pageBeforeStack = 0;
        for (int page = 1; page <= 5; ++page) {
            if (m_open[page - 1])
                m_pageBeforeStack = page;
        }
    }
    togglePage(6);
}

void MyCommand::leaveCallstackWidget()
{
    const int before = m_pageBeforeStack;
    m_pageBeforeStack = -1;
    if (before < 0 || !m_open[5])
        return;
    if (before == 0)
        togglePage(6);  // closes it
    else
        togglePage(before);
}

void MyCommand::setCurrentSource(int kind)
{
    int open = 0;
    if (kind == 2) {
        m_lastKind = 2;
        setCurrentWidget(3);
        open = 3;
    } else if (kind == 1) {
        if (m_lastKind != 1) {
            m_lastKind = 1;
            if (pageWidget(1)->isVisible()) {
                setCurrentWidget(1);
                open = 1;
            } else {
                setCurrentWidget(2);
                open = 2;
            }
        } else if (pageWidget(2)->isVisible()) {
            open = 2;
        } else {
            setCurrentWidget(1);
            open = 1;
        }
    } else {
        return;
    }
    for (int i = 0; i < 6; ++i)
        m_open[i] = (i == open - 1);
}

void MyCommand::mouseMoveEvent(QMouseEvent* e)
{
    e->ignore();
}
