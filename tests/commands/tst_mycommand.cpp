// The side panel's frame: which page shows after each button, document kind
// and direct call; the open flags; the splitter sizes kept across a
// collapse; the button icons of each language.

#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QtTest>

#include "commands/mycommand.h"
#include "common/language.h"
#include "tests/common/programstyle.h"
#include "tests/common/testmain.h"

namespace {

// Fixture: a splitter with a plain widget in the editor's place on the left and the panel on the
// right; the splitter owns both and goes with the fixture.
struct Panel {
    QSplitter splitter;
    QWidget* editor = new QWidget;
    MyCommand* panel = nullptr;

    Panel()
    {
        splitter.addWidget(editor);
        // The panel is given the splitter both as its first argument and as its parent, before it
        // is added as the second child.
        panel = new MyCommand(&splitter, &splitter);
        // A 50-pixel minimum width: the tests expect an open panel never below it, and a reopen
        // with no wider width to restore lands exactly on it.
        panel->setMinimumSize(50, 0);
        splitter.addWidget(panel);
        // With collapsing off, the splitter cannot squeeze the panel to zero; the collapsed state
        // is the panel's own 30-pixel strip.
        splitter.setChildrenCollapsible(false);
        // Tall enough for the six buttons: the column does not scroll.
        splitter.resize(1000, 600);
        splitter.show();
        // Sizes are set after show so the 700 to 300 split applies to the real width.
        splitter.setSizes({700, 300});
    }

    // Returns 0 when no page shows, the page number when exactly one shows, and -1 as soon as a
    // second visible page is found.
    int visiblePage() const
    {
        int shown = 0;
        for (int page = 1; page <= 6; ++page) {
            if (panel->pageWidget(page)->isVisible()) {
                if (shown)
                    return -1;   // two at once is a fault
                shown = page;
            }
        }
        return shown;
    }

    // Six characters, page 1 first: "010000" means only page 2 is marked open.
    QString flags() const
    {
        QString out;
        for (int page = 1; page <= 6; ++page)
            out += panel->isPageOpen(page) ? '1' : '0';
        return out;
    }

    // Steps are comma-separated "verb:n" pairs; "click:2,source:1" clicks button 2, then calls
    // setCurrentSource(1). "callstack" takes no number, and an unknown verb does nothing but still
    // lets events run.
    void run(const QString& steps)
    {
        for (const QString& step : steps.split(',', Qt::SkipEmptyParts)) {
            const QString verb = step.section(':', 0, 0);
            const int n = step.section(':', 1, 1).toInt();
            if (verb == "click")
                QTest::mouseClick(panel->pageButton(n), Qt::LeftButton);
            else if (verb == "show")
                panel->setCurrentWidget(n);
            else if (verb == "source")
                panel->setCurrentSource(n);
            else if (verb == "callstack")
                panel->showCallstackWidget();
            // Events run after each step so the panel's resizes and relayouts finish before the
            // next step or check.
            QApplication::processEvents();
        }
    }
};

} // namespace

class tst_MyCommand : public QObject
{
    Q_OBJECT
private slots:
    // Every test starts in language 2, whose icons end in "_en.png"; buttonsAndIcons then sets its
    // own.
    void init() { saveDefaultLanguageVersion(2); }
    void pages_data();
    void pages();
    void collapseKeepsTheWidth();
    void switchingPagesKeepsADraggedWidth();
    void collapsingTwiceOpensAtTheMinimum();
    void lowColumnShowsItsScrollBar_data();
    void lowColumnShowsItsScrollBar();
    void buttonsAndIcons_data();
    void buttonsAndIcons();
};

void tst_MyCommand::pages_data()
{
    QTest::addColumn<QString>("steps");
    QTest::addColumn<int>("page");          // visible page, 0 collapsed
    QTest::addColumn<QString>("flags");     // open flags of pages 1 to 6
    QTest::addColumn<int>("current");       // currentWidget()
    QTest::addColumn<int>("reloads");       // reLoadFileFunctions emitted

    // The panel starts with page 2 visible, marked open and current, and no reload.
    QTest::newRow("start") << "" << 2 << "010000" << 2 << 0;
    QTest::newRow("button of the open page collapses") << "click:2" << 0 << "000000" << 0 << 0;
    QTest::newRow("and opens it again") << "click:2,click:2" << 2 << "010000" << 2 << 0;
    QTest::newRow("another button switches") << "click:4" << 4 << "000100" << 4 << 0;
    QTest::newRow("page 1 lists the functions") << "click:1" << 1 << "100000" << 1 << 1;
    // Pages 5 and 6 show and are marked open, but currentWidget() reports 0 for them.
    QTest::newRow("bookmarks are not reported") << "click:5" << 5 << "000010" << 0 << 0;
    QTest::newRow("call stack is not reported") << "click:6" << 6 << "000001" << 0 << 0;
    QTest::newRow("7 does nothing") << "show:7" << 2 << "010000" << 2 << 0;
    QTest::newRow("-1 does nothing") << "show:-1" << 2 << "010000" << 2 << 0;
    // setCurrentWidget shows a page without touching the flags, so page 2 stays marked while page
    // 3 shows.
    QTest::newRow("direct call leaves the flags") << "show:3" << 3 << "010000" << 3 << 0;
    QTest::newRow("layout opens the snippets") << "source:2" << 3 << "001000" << 3 << 0;
    QTest::newRow("layout opens them when collapsed") << "click:2,source:2" << 3 << "001000" << 3 << 0;
    QTest::newRow("first script shows the API list") << "source:1" << 2 << "010000" << 2 << 0;
    // Reload counts add up: clicking button 1 emits once, and the first script keeps page 1 and
    // emits again, giving 2.
    QTest::newRow("first script keeps page 1") << "click:1,source:1" << 1 << "100000" << 1 << 2;
    QTest::newRow("next script keeps the API list") << "source:1,source:1" << 2 << "010000" << 2 << 0;
    // A script loaded while bookmarks are open, or while collapsed, moves to page 1 and emits one
    // reload.
    QTest::newRow("next script from bookmarks lists functions") << "source:1,click:5,source:1" << 1 << "100000" << 1 << 1;
    QTest::newRow("next script opens a collapsed panel") << "source:1,click:2,source:1" << 1 << "100000" << 1 << 1;
    QTest::newRow("script after layout shows the API list") << "source:2,source:1" << 2 << "010000" << 2 << 0;
    QTest::newRow("script after layout keeps page 1") << "source:2,click:1,source:1" << 1 << "100000" << 1 << 2;
    QTest::newRow("unknown kind does nothing") << "click:5,source:3" << 5 << "000010" << 0 << 0;
    QTest::newRow("call stack shown") << "callstack" << 6 << "000001" << 0 << 0;
    QTest::newRow("call stack shown twice stays") << "callstack,callstack" << 6 << "000001" << 0 << 0;
    // After a collapse by setCurrentWidget(0), showing the call stack leaves the panel collapsed
    // with no page marked.
    QTest::newRow("call stack after a collapse of it") << "click:6,show:0,callstack" << 0 << "000000" << 0 << 0;
}

void tst_MyCommand::pages()
{
    QFETCH(QString, steps);
    QFETCH(int, page);
    QFETCH(QString, flags);
    QFETCH(int, current);
    QFETCH(int, reloads);
    Panel p;
    QVERIFY(QTest::qWaitForWindowExposed(&p.splitter));
    // The spy starts after construction, so only reloads caused by the steps are counted.
    QSignalSpy reload(p.panel, &MyCommand::reLoadFileFunctions);
    p.run(steps);
    QCOMPARE(p.visiblePage(), page);
    QCOMPARE(p.flags(), flags);
    QCOMPARE(p.panel->currentWidget(), current);
    QCOMPARE(reload.count(), reloads);
    // Collapsed means the 30-pixel strip; open means at least the 50-pixel minimum.
    if (page == 0)
        QCOMPARE(p.panel->width(), 30);
    else
        QVERIFY(p.panel->width() >= 50);
}

void tst_MyCommand::collapseKeepsTheWidth()
{
    Panel p;
    QVERIFY(QTest::qWaitForWindowExposed(&p.splitter));
    const QList<int> open = p.splitter.sizes();
    p.run("click:2");
    QCOMPARE(p.splitter.sizes().at(1), 30);
    // From open sizes a and b, a collapse gives the panel 30 and the editor a + b - 30, and saves
    // a and b for the reopen.
    QCOMPARE(p.splitter.sizes().at(0) + 30, open.at(0) + open.at(1));   // the editor gains the width
    QCOMPARE(p.panel->savedSizes(), open);
    p.run("click:2");
    QCOMPARE(p.splitter.sizes(), open);
}

void tst_MyCommand::switchingPagesKeepsADraggedWidth()
{
    Panel p;
    QVERIFY(QTest::qWaitForWindowExposed(&p.splitter));
    // A split the user could have dragged to; moving between two open pages must leave it alone.
    p.splitter.setSizes({500, 500});
    const QList<int> dragged = p.splitter.sizes();
    p.run("click:4");
    QCOMPARE(p.splitter.sizes(), dragged);
}

void tst_MyCommand::collapsingTwiceOpensAtTheMinimum()
{
    Panel p;
    QVERIFY(QTest::qWaitForWindowExposed(&p.splitter));
    p.run("show:0,click:2");   // page 2's flag was still set: a second collapse
    QCOMPARE(p.visiblePage(), 0);
    // The second collapse saves the strip's 30 as the panel's width, so the reopen has nothing
    // wider to restore and falls to the 50-pixel minimum.
    QCOMPARE(p.panel->savedSizes().at(1), 30);
    p.run("click:2");
    QCOMPARE(p.visiblePage(), 2);
    QCOMPARE(p.panel->width(), 50);
}

void tst_MyCommand::buttonsAndIcons_data()
{
    QTest::addColumn<int>("language");
    QTest::newRow("Chinese") << 1;
    QTest::newRow("English") << 2;
}

void tst_MyCommand::buttonsAndIcons()
{
    QFETCH(int, language);
    saveDefaultLanguageVersion(language);
    Panel p;
    QVERIFY(QTest::qWaitForWindowExposed(&p.splitter));
    p.run("click:3");
    // Artwork base names of pages 1 to 6 in button order. Page 3, opened just above, uses the
    // selected variant: its file is "ui_command_select_icon_en.png" in language 2 and
    // "ui_command_select_icon.png" in language 1.
    const char* const bases[6] = {"script_function", "command", "ui_command", "dev_pis", "bookmark", "callstack"};
    for (int page = 1; page <= 6; ++page) {
        QPushButton* button = p.panel->pageButton(page);
        // Four fifths of the artwork, rounded as the panel does.
        const QSize art = QImage(":/images/images/command_select_icon.png").size();
        // For artwork 47 wide, 47 / 5 = 9.4 rounds to 9 and the button is 36 wide; rounding before
        // multiplying keeps each side a multiple of 4.
        QCOMPARE(button->size(), QSize(qRound(art.width() / 5.0) * 4, qRound(art.height() / 5.0) * 4));
        // The icon alone marks each button; no text is set.
        QVERIFY(button->text().isEmpty());
        const QString file = QString(bases[page - 1]) + (page == 3 ? "_select_icon" : "_icon")
                             + (language == 2 ? "_en.png" : ".png");
        QCOMPARE(button->styleSheet(), "image:url(:/images/images/" + file + ")");
        // The named file must exist among the resources, or the style sheet would point at
        // nothing.
        QVERIFY2(!QImage(":/images/images/" + file).isNull(), qPrintable(file));
    }
}

// A panel too low for six labelled buttons shows their glyphs alone, all
// six without scrolling; one lower than even those scrolls them: the column
// then shows the program's own scroll bar beside the buttons, whole, open or
// collapsed, and the collapsed strip widens by the bar.
void tst_MyCommand::lowColumnShowsItsScrollBar_data()
{
    QTest::addColumn<bool>("collapsed");
    QTest::newRow("open") << false;
    QTest::newRow("collapsed") << true;
}

void tst_MyCommand::lowColumnShowsItsScrollBar()
{
    QFETCH(bool, collapsed);
    // The program's style must be in force so the column's bar has the style's width, measured
    // here from a fresh vertical bar.
    ProgramStyle style;
    QVERIFY(style.applied());
    QScrollBar reference(Qt::Vertical);
    const int styleWidth = reference.sizeHint().width();
    Panel p;
    QVERIFY(QTest::qWaitForWindowExposed(&p.splitter));
    QScrollArea* column = nullptr;
    // Walks up from button 1 to its nearest scroll-area ancestor, the button column; the loop ends
    // there or at the top.
    for (QWidget* w = p.panel->pageButton(1)->parentWidget(); w && !column; w = w->parentWidget())
        column = qobject_cast<QScrollArea*>(w);
    QVERIFY(column);
    if (collapsed)
        p.run("click:2");
    // At 600 pixels high, open or collapsed, the strip is 30 pixels and the column has no bar.
    QCOMPARE(p.panel->stripWidth(), 30);
    QVERIFY(!column->verticalScrollBar()->isVisible());

    QScrollBar* bar = column->verticalScrollBar();
    p.splitter.resize(1000, 300);
    // At 300 pixels the buttons switch to glyph style sheets once the resize is handled, which
    // QTRY waits for.
    QTRY_VERIFY(p.panel->pageButton(1)->styleSheet().contains("_glyph_"));
    QTRY_VERIFY(column->viewport()->height() >= 6 * p.panel->pageButton(6)->height());
    QVERIFY(!bar->isVisible());
    for (int page = 1; page <= 6; ++page) {
        QPushButton* b = p.panel->pageButton(page);
        // mapTo gives the button's corner in viewport coordinates; the whole button rectangle must
        // lie inside the viewport, so none is cut.
        QVERIFY(column->viewport()->rect().contains(QRect(b->mapTo(column->viewport(), QPoint(0, 0)), b->size())));
    }

    p.splitter.resize(1000, 120);
    QTRY_VERIFY(bar->isVisible());
    QCOMPARE(bar->width(), styleWidth);
    const int button = p.panel->pageButton(1)->width();
    // The strip widens by exactly the bar: a 24-pixel button and a 12-pixel bar give a 36-pixel
    // strip.
    QCOMPARE(p.panel->stripWidth(), button + styleWidth);
    QTRY_COMPARE(column->viewport()->width(), button);
    if (collapsed)
        QTRY_COMPARE(p.splitter.sizes().at(1), button + styleWidth);
    // Each button can be scrolled to and shows whole.
    for (int page = 1; page <= 6; ++page) {
        QPushButton* b = p.panel->pageButton(page);
        // Zero margins scroll just far enough to bring the button in.
        column->ensureWidgetVisible(b, 0, 0);
        QTRY_VERIFY(column->viewport()->rect().contains(QRect(b->mapTo(column->viewport(), QPoint(0, 0)), b->size())));
    }

    // Tall again: no bar, labelled buttons, and the strip is 30 pixels again.
    p.splitter.resize(1000, 600);
    QTRY_VERIFY(!bar->isVisible());
    QTRY_VERIFY(!p.panel->pageButton(1)->styleSheet().contains("_glyph_"));
    // Back at 600 the strip returns to 30, and a collapsed panel's share with it.
    QTRY_COMPARE(p.panel->stripWidth(), 30);
    if (collapsed)
        QTRY_COMPARE(p.splitter.sizes().at(1), 30);
}

TAVRIN_TEST_MAIN(tst_MyCommand)
#include "tst_mycommand.moc"
