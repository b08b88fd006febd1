// The debug tool bar: which buttons each debug status enables, and that a
// click on each button emits its command.

#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include "device/vorndebugtoolbar.h"
#include "tests/common/testmain.h"

using Buttons = QList<bool>;  // continue, stop, over, into, out, delete all

namespace {
// Builds the list from button(0) up to ButtonCount-1, so entry i is button(i)'s enabled flag; the
// rows below are written in that index order.
Buttons states(const vornDebugToolBar& bar)
{
    Buttons b;
    for (int i = 0; i < vornDebugToolBar::ButtonCount; ++i)
        b << bar.button(i)->isEnabled();
    return b;
}
} // namespace

class tst_DebugToolBar : public QObject
{
    Q_OBJECT
private slots:
    // Each row starts from a new bar, passes its status list to OnUpdateDebugStatus in order, then
    // expects the enabled flags in button order.
    void status_data()
    {
        QTest::addColumn<QList<int>>("statuses");
        QTest::addColumn<Buttons>("enabled");
        QTest::newRow("at start") << QList<int>() << Buttons{true, false, false, false, false, true};
        QTest::newRow("started") << QList<int>{0} << Buttons{false, true, false, false, false, true};
        QTest::newRow("running") << QList<int>{0, 1} << Buttons{false, true, false, false, false, true};
        QTest::newRow("suspended") << QList<int>{0, 1, 2} << Buttons{true, true, true, true, true, true};
        QTest::newRow("stopped") << QList<int>{0, 1, 2, 3} << Buttons{true, false, false, false, false, true};
        // A failed session is over: nothing is left to stop or step.
        QTest::newRow("failed while suspended") << QList<int>{0, 1, 2, 4} << Buttons{true, false, false, false, false, true};
        QTest::newRow("failed while running") << QList<int>{0, 1, 4} << Buttons{true, false, false, false, false, true};
        QTest::newRow("failed while starting") << QList<int>{0, 4} << Buttons{true, false, false, false, false, true};
        // 7 and -1 appear in no other row, and the expected flags equal the "started" row, so
        // after 0 these values leave every button as it was.
        QTest::newRow("unknown status leaves the buttons") << QList<int>{0, 7, -1} << Buttons{false, true, false, false, false, true};
        // No 0 comes first here, yet the flags equal the "running" row: the last status decides,
        // not the path taken to it.
        QTest::newRow("running again after a stop") << QList<int>{2, 1} << Buttons{false, true, false, false, false, true};
    }
    void status()
    {
        QFETCH(QList<int>, statuses);
        QFETCH(Buttons, enabled);
        vornDebugToolBar bar(nullptr);
        for (int s : statuses)
            bar.OnUpdateDebugStatus(s);
        QCOMPARE(states(bar), enabled);
    }

    // A disabled button shows its picture faintly: it must not look like a
    // button that can be pressed.
    void disabledButtonsLookDisabled()
    {
        vornDebugToolBar bar(nullptr);
        // Resizing and showing give the buttons a laid-out size before they are rendered.
        bar.resize(400, 40);
        bar.show();
        // The strongest colour of the button's middle (its symbol), drawn on
        // black.
        auto strongest = [](QPushButton* b) {
            // Filled with black, so a transparent pixel counts as 0 and only the painted symbol
            // can raise the maximum.
            QImage picture(b->size(), QImage::Format_ARGB32);
            picture.fill(Qt::black);
            b->render(&picture);
            int best = 0;
            // Samples x 16..33 and y 8..23, which needs each button to be at least 34 by 24
            // pixels.
            for (int y = 8; y < 24; ++y)
                for (int x = 16; x < 34; ++x) {
                    const QColor c = picture.pixelColor(x, y);
                    best = qMax(best, qMax(c.red(), qMax(c.green(), c.blue())));
                }
            return best;
        };
        for (int i = 0; i < vornDebugToolBar::ButtonCount; ++i) {
            QPushButton* b = bar.button(i);
            b->setEnabled(true);
            const int enabled = strongest(b);
            b->setEnabled(false);
            const int disabled = strongest(b);
            QVERIFY2(enabled > 120, qPrintable(b->objectName()));
            // Integer arithmetic: an enabled value of 200 gives 200*2/3 = 133, so the disabled
            // symbol must stay at 132 or below.
            QVERIFY2(disabled < enabled * 2 / 3, qPrintable(QString("%1: %2 against %3").arg(b->objectName()).arg(disabled).arg(enabled)));
        }
    }

    void clicksEmitTheirCommands()
    {
        vornDebugToolBar bar(nullptr);
        // In the "suspended" row above every button is enabled, so each click below lands on an
        // enabled button.
        bar.OnUpdateDebugStatus(2);
        // signals_, names and button(i) are parallel: index i pairs one signal, one object name
        // and one button.
        const char* signals_[] = {SIGNAL(debugContinue()), SIGNAL(debugStop()), SIGNAL(debugOver()),
                                  SIGNAL(debugStep()),     SIGNAL(debugOut()),  SIGNAL(delAllBreakPoints())};
        const char* names[] = {"btnContinue", "btnStop", "btnOver", "btnStep", "btnOut", "btnDelAllBreakPoints"};
        for (int i = 0; i < vornDebugToolBar::ButtonCount; ++i) {
            // A new spy for each button, so a count of 1 means this click alone emitted the
            // signal.
            QSignalSpy spy(&bar, signals_[i]);
            QPushButton* b = bar.findChild<QPushButton*>(names[i]);
            QVERIFY(b);
            QCOMPARE(b, bar.button(i));
            QVERIFY(!b->toolTip().isEmpty());
            QTest::mouseClick(b, Qt::LeftButton);
            QCOMPARE(spy.count(), 1);
        }
    }
};

TAVRIN_TEST_MAIN(tst_DebugToolBar)
#include "tst_debugtoolbar.moc"
