/*
 * Tests the shell's shared widgets: MyTreeView's pop-up placement, its Return signal, its
 * Instruction help pop-up on function entries and plain tool tips elsewhere, MyTabWidget's
 * double-click close request, the passing of mouse moves from several widgets to their parent,
 * ProjectWidget's transparent setup and DockTitleBar's painting. ApiList builds a model, proxy and
 * view chain with one Instruction pop-up handed to the view, and restAt stands in for the mouse
 * resting by sending the view the tool-tip help event. MoveCatcher is the parent that counts the
 * moves reaching it. Each test builds its own widgets, so no state carries over between tests.
 */
#include <QLabel>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTabBar>
#include <QToolTip>
#include <QtTest>

#include "common/instruction.h"
#include "common/docktitlebar.h"
#include "common/mydockwidget.h"
#include "common/mytabwidget.h"
#include "common/mytreeview.h"
#include "common/projectwidget.h"
#include "tests/common/testmain.h"

namespace {

// Counts the mouse moves that reach it from its children.
class MoveCatcher : public QWidget
{
public:
    // Raised once per move event delivered here; the forwarding test expects exactly 1 after a
    // single move sent to a child, so a move that arrives twice would fail it.
    int moves = 0;

protected:
    void mouseMoveEvent(QMouseEvent* e) override
    {
        ++moves;
        // Accepting ends propagation at this widget, which the tests always use as a top-level
        // window.
        e->accept();
    }
};

// An API list: one group with two functions, behind a proxy like the side panel's.
struct ApiList {
    // Declaration order matters: popup must exist before view's initializer takes its address, and
    // members are destroyed in reverse, so the view goes first, before the pop-up, proxy and model
    // it refers to.
    QStandardItemModel model;
    QSortFilterProxyModel proxy;
    Instruction popup{nullptr};
    MyTreeView view{&popup, nullptr};
    // Both items are created with new and belong to the model once appended, so the model deletes
    // them.
    QStandardItem* group = new QStandardItem("screen");
    QStandardItem* function = new QStandardItem("findColor (x, y)");

    ApiList()
    {
        // The category role holds what popup.category() later reports; the next role holds the
        // record split on "$$$$" into the name, lexer, instruction, parameter and example parts.
        function->setData("screen", Qt::UserRole + 1);
        // A record with an empty parameter part: the parts keep their places.
        function->setData("findColor$$$$table findColor(x, y)$$$$returns a point$$$$$$$$local p = 1$$$$", Qt::UserRole + 2);
        group->appendRow(function);
        group->appendRow(new QStandardItem("getColor"));
        model.appendRow(group);
        proxy.setSourceModel(&model);
        // The view sees proxy indexes only, which is why centreOf maps each source item through
        // the proxy.
        view.setModel(&proxy);
        // Without expanding, the two function rows under the group would have no visible rectangle
        // to rest the mouse on.
        view.expandAll();
        view.resize(300, 200);
        view.move(400, 300);
        view.show();
    }

    QPoint centreOf(QStandardItem* item)
    {
        // Centre of the entry's rectangle in viewport coordinates, the space a QHelpEvent position
        // uses.
        return view.visualRect(proxy.mapFromSource(item->index())).center();
    }

    void restAt(const QPoint& viewportPos)
    {
        // Sent synchronously, so the pop-up's visibility can be checked on the very next line
        // without running the event loop.
        QHelpEvent help(QEvent::ToolTip, viewportPos, view.viewport()->mapToGlobal(viewportPos));
        QApplication::sendEvent(view.viewport(), &help);
    }
};

} // namespace

class tst_SharedViews : public QObject
{
    Q_OBJECT
private slots:
    // Each row gives where the window sits and where the mouse is inside it; translateRect must
    // keep the rect's size, put its right edge 11 pixels left of the mouse, and put its bottom at
    // the mouse when the rect fits above, otherwise its top at 1.
    void translateRect_data()
    {
        QTest::addColumn<QPoint>("windowPos");
        QTest::addColumn<QPoint>("mouse");
        QTest::addColumn<bool>("fitsAbove");
        QTest::newRow("room above: bottom at the mouse") << QPoint(300, 400) << QPoint(50, 40) << true;
        QTest::newRow("exactly the height above") << QPoint(300, 20) << QPoint(50, 60) << true;
        // A window at y 0 and a mouse at y 30 give a global y near 30, less than the 80-pixel
        // height, so the rect cannot fit above and is pinned to the top.
        QTest::newRow("near the top of the screen: top at 1") << QPoint(300, 0) << QPoint(50, 30) << false;
    }

    void translateRect()
    {
        QFETCH(QPoint, windowPos);
        QFETCH(QPoint, mouse);
        QFETCH(bool, fitsAbove);
        MyTreeView view(nullptr);
        view.resize(200, 200);
        view.move(windowPos);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const QPoint global = view.mapToGlobal(mouse);
        // The rect's own position (7, 9) plays no part: only its size is checked against the
        // computed edges.
        const QRect moved = view.translateRect(QRect(7, 9, 100, 80), mouse);
        QCOMPARE(moved.size(), QSize(100, 80));
        QCOMPARE(moved.right(), global.x() - 11);
        if (fitsAbove)
            QCOMPARE(moved.bottom(), global.y());
        else
            QCOMPARE(moved.top(), 1);
    }

    void returnEmitsButKeypadEnterDoesNot()
    {
        QStandardItemModel model;
        model.appendRow(new QStandardItem("a"));
        model.appendRow(new QStandardItem("b"));
        MyTreeView view(nullptr);
        view.setModel(&model);
        view.setCurrentIndex(model.index(0, 0));
        QSignalSpy enter(&view, &MyTreeView::enterPress);
        QSignalSpy activated(&view, &QAbstractItemView::activated);

        QTest::keyClick(&view, Qt::Key_Return);
        QCOMPARE(enter.count(), 1);
        QCOMPARE(activated.count(), 1);   // the tree's own handling still runs

        // Keypad Enter still activates the current entry but does not raise enterPress, so only
        // Return counts as the tree's enter.
        QTest::keyClick(&view, Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(enter.count(), 1);
        QCOMPARE(activated.count(), 2);

        // Moving the current entry with the arrow keys must not raise enterPress either.
        QTest::keyClick(&view, Qt::Key_Down);
        QCOMPARE(view.currentIndex(), model.index(1, 0));
        QCOMPARE(enter.count(), 1);
    }

    void popupOnFunctionEntriesOnly()
    {
        ApiList list;
        QVERIFY(QTest::qWaitForWindowExposed(&list.view));
        QVERIFY(!list.popup.isVisible());

        const QPoint at = list.centreOf(list.function);
        list.restAt(at);
        QVERIFY(list.popup.isVisible());
        QCOMPARE(list.popup.name(), QString("findColor"));   // the text before the first blank
        QCOMPARE(list.popup.category(), QString("screen"));
        const auto label = [&list](const char* name) { return list.popup.findChild<QLabel*>(name)->text(); };
        // The lexer and example labels carry a heading line before their text; the instruction
        // label shows its text alone.
        QCOMPARE(label("_content_lexer"), QString("lexer:\ntable findColor(x, y)"));
        QCOMPARE(label("_content_instruction"), QString("returns a point"));
        QCOMPARE(label("_content_example"), QString("example:\nlocal p = 1"));
        // translateRect works in the view's coordinates, so the viewport point is mapped into the
        // view before comparing geometries.
        const QPoint viewPos = list.view.viewport()->mapTo(&list.view, at);
        QCOMPARE(list.popup.geometry(),
                 list.view.translateRect(QRect(QPoint(), list.popup.size()), viewPos));
        // Equal minimum and maximum sizes mean the pop-up is shown at a fixed size.
        QCOMPARE(list.popup.minimumSize(), list.popup.maximumSize());

        // A group entry closes it and shows nothing.
        list.restAt(list.centreOf(list.group));
        QVERIFY(!list.popup.isVisible());

        // Empty space below the entries too.
        list.restAt(list.centreOf(list.function));
        QVERIFY(list.popup.isVisible());
        list.restAt(QPoint(100, 190));
        QVERIFY(!list.popup.isVisible());
    }

    void popupStaysWhileTheMouseIsOnIt()
    {
        ApiList list;
        QVERIFY(QTest::qWaitForWindowExposed(&list.view));
        list.restAt(list.centreOf(list.function));
        QVERIFY(list.popup.isVisible());

        QCursor::setPos(list.popup.geometry().center());
        // On platforms where the cursor cannot be moved, the rest of the test would prove nothing,
        // so it is skipped.
        if (QCursor::pos() != list.popup.geometry().center())
            QSKIP("this platform cannot place the mouse cursor");
        // A Leave on the viewport while the cursor is over the pop-up keeps the pop-up open.
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(list.view.viewport(), &leave);
        QVERIFY(list.popup.isVisible());

        // With the cursor far from the pop-up, the same Leave hides it.
        QCursor::setPos(QPoint(5, 5));
        QApplication::sendEvent(list.view.viewport(), &leave);
        QVERIFY(!list.popup.isVisible());
    }

    // A view without a help pop-up (the project tree) shows no pop-up of its
    // own for a resting mouse, but the entry's usual tool tip.
    void viewWithoutPopupShowsTheToolTip()
    {
        QStandardItemModel model;
        auto* leaf = new QStandardItem("leaf");
        leaf->setToolTip("/work/Game/qmr/src/leaf.lua");
        model.appendRow(leaf);
        MyTreeView view(nullptr);
        view.setModel(&model);
        view.resize(300, 200);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const QPoint at = view.visualRect(model.index(0, 0)).center();
        QHelpEvent help(QEvent::ToolTip, at, view.viewport()->mapToGlobal(at));
        QApplication::sendEvent(view.viewport(), &help);
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), QString("/work/Game/qmr/src/leaf.lua"));
        // No Instruction window of any kind may be visible for a view that was given no pop-up.
        for (QWidget* top : QApplication::topLevelWidgets())
            QVERIFY(!qobject_cast<Instruction*>(top) || !top->isVisible());
        QToolTip::hideText();
    }

    void doubleClickOnTabRequestsClose()
    {
        MyTabWidget tabs(nullptr);
        for (const char* t : {"main.lua", "ui.json", "util.lua"})
            tabs.addTab(new QWidget, t);
        tabs.resize(600, 300);
        tabs.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tabs));
        // Three tabs in 600 pixels must still report scroll buttons, a setting of MyTabWidget
        // itself.
        QVERIFY(tabs.usesScrollButtons());
        QSignalSpy close(&tabs, &QTabWidget::tabCloseRequested);

        // A double click on tab 1 raises tabCloseRequested with index 1.
        QTest::mouseDClick(tabs.tabBar(), Qt::LeftButton, Qt::NoModifier, tabs.tabBar()->tabRect(1).center());
        QCOMPARE(close.count(), 1);
        QCOMPARE(close.first().first().toInt(), 1);

        // Beside the tabs the bar reports -1: nothing is requested.
        emit tabs.tabBar()->tabBarDoubleClicked(-1);
        QCOMPARE(close.count(), 1);
        QCOMPARE(tabs.count(), 3);   // closing is the handler's business
    }

    void mouseMovesTravelToTheParent_data()
    {
        QTest::addColumn<QString>("kind");
        for (const char* k : {"tree", "tabs", "project", "title", "dock"})
            QTest::newRow(k) << QString(k);
    }

    void mouseMovesTravelToTheParent()
    {
        QFETCH(QString, kind);
        MoveCatcher parent;
        parent.setMouseTracking(true);   // as the top-level window has it
        parent.resize(400, 300);
        QWidget* child = nullptr;
        QWidget* target = nullptr;
        // A tree view gets its mouse events on its viewport, so the move is sent there rather than
        // to the tree itself.
        if (kind == "tree") { auto* t = new MyTreeView(&parent); child = t; target = t->viewport(); }
        if (kind == "tabs") child = new MyTabWidget(&parent);
        if (kind == "project") child = new ProjectWidget(&parent);
        if (kind == "title") child = new DockTitleBar("t", &parent);
        if (kind == "dock") child = new MyDockWidget(&parent);
        if (!target)
            target = child;
        // Qt hands moves without a button only to widgets that track the mouse.
        child->setMouseTracking(true);
        child->setGeometry(10, 10, 200, 150);
        parent.show();
        QVERIFY(QTest::qWaitForWindowExposed(&parent));
        // The position (20, 20) is local to the target, and its global counterpart is derived from
        // the same target.
        QMouseEvent move(QEvent::MouseMove, QPointF(20, 20), target->mapToGlobal(QPoint(20, 20)),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(target, &move);
        QCOMPARE(parent.moves, 1);
    }

    void projectWidgetIsTransparent()
    {
        ProjectWidget w(nullptr);
        QVERIFY(w.windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(w.testAttribute(Qt::WA_TranslucentBackground));
        QVERIFY(w.hasMouseTracking());
        QCOMPARE(w.styleSheet(), QString("background:transparent; border: none;"));
    }

    void dockTitleBarPaintsOnlyOnceColoured()
    {
        DockTitleBar bar("project list", nullptr);
        bar.resize(300, 40);
        // Before setColor the hint is invalid and nothing is painted: the sampled pixel keeps the
        // image's transparent fill.
        QCOMPARE(bar.minimumSizeHint(), QSize(-1, -1));
        QImage plain(bar.size(), QImage::Format_ARGB32);
        plain.fill(Qt::transparent);
        bar.render(&plain, QPoint(), QRegion(), QWidget::RenderFlags());
        QCOMPARE(plain.pixelColor(150, 20).alpha(), 0);

        const QColor ground("#333333");
        bar.setColor(ground, 40, QColor(255, 255, 255, 100));
        QVERIFY(bar.minimumSizeHint().isValid());
        QCOMPARE(bar.sizeHint(), bar.minimumSizeHint());

        QImage image(bar.size(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        bar.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
        // The bottom-right pixel of the 300 by 40 bar has the ground colour, so the background
        // covers the whole bar.
        QCOMPARE(image.pixelColor(299, 39), ground);
        // The title lies in the top 29 rows, starting 16 pixels from the left.
        QRect text;
        // The bounding box of every pixel that differs from the ground colour is taken as the
        // title's extent.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y) != ground)
                    text |= QRect(x, y, 1, 1);
        QVERIFY(!text.isEmpty());
        QVERIFY2(text.left() >= 16 && text.left() <= 18, qPrintable(QString::number(text.left())));
        QVERIFY(text.bottom() < 29);
        // The title's vertical centre lies within 2 pixels of row 14.
        QVERIFY2(qAbs(text.center().y() - 14) <= 2, qPrintable(QString::number(text.center().y())));
    }
};

TAVRIN_TEST_MAIN(tst_SharedViews)
#include "tst_sharedviews.moc"
