// The program's own windows under a window manager: a shown window that
// resizes itself or is dragged by the user stays where it really stands,
// also when Qt's idea of its place is out of date.  Each change follows a
// gesture (a press of the mouse or of a key), as a user makes it.  Runs offscreen, where a
// stand-in plays the window system, and on displays with openbox at
// 1280x720 and 1920x1080, where the X server is asked.

#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTranslator>
#include <QWindow>
#include <QtTest>
#include <functional>
#include <memory>

#include "device/connectdevice.h"
#include "device/devicessearcher.h"
#include "device/searchdevicesaction.h"
#include "editor/vornsymbolsearchdialog.h"
#include "shell/mytotalwindow.h"
#include "shell/mywindowtitle.h"
#include "common/seams.h"
#include "common/windowplace.h"
#include "tests/common/manageddisplay.h"
#include "tests/device/quietconnectdialog.h"
#include "tests/common/testmain.h"

namespace {

// Offscreen the window system has a window where the program last asked it
// to be, unless the test moved it since without a word (as a window manager
// does when it places the frame it put a window in).
class StandInWindowSystem : public QObject
{
public:
    void watch(QWidget* window)
    {
        m_places.insert(window, window->geometry());
        window->installEventFilter(this);
    }
    void moveQuietly(const QWidget* window, const QPoint& delta)
    {
        m_places[window].translate(delta);
    }
    QRect geometry(const QWidget* window) const { return m_places.value(window); }
    void clear() { m_places.clear(); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Move || event->type() == QEvent::Resize) {
            auto* window = static_cast<QWidget*>(watched);
            m_places.insert(window, window->geometry());
        }
        return false;
    }

private:
    QHash<const QWidget*, QRect> m_places;
};

using Make = std::function<QWidget*()>;
using Act = std::function<void(QWidget*)>;

} // namespace

Q_DECLARE_METATYPE(Make)
Q_DECLARE_METATYPE(Act)

class tst_WindowPlace : public QObject
{
    Q_OBJECT

private:
    StandInWindowSystem m_system;
    int m_asks = 0;  // questions to the window system through the seam
    QTemporaryDir m_dir;
    QTemporaryFile m_noNeighbours;
    QString m_tags;

    // Where the window system has the shown window (client area).
    QRect real(const QWidget* window) const
    {
        return ManagedDisplay::active() ? ManagedDisplay::serverGeometry(window) : m_system.geometry(window);
    }

    // The window system's own frame round the window (none offscreen).
    static QMargins frameOf(const QWidget* window)
    {
        if (!ManagedDisplay::active() || !window->windowHandle())
            return QMargins();
        return window->windowHandle()->frameMargins();
    }

    // Shown and taken by the window manager (framed).
    void showTaken(QWidget* window)
    {
        m_system.watch(window);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        if (ManagedDisplay::active() && !(window->windowFlags() & Qt::FramelessWindowHint))
            QTRY_VERIFY(!frameOf(window).isNull());
    }

    // The window manager moves the shown window's frame by delta without a
    // word to the window.
    void moveQuietly(QWidget* window, const QPoint& delta)
    {
        const QPoint from = real(window).topLeft();
        if (ManagedDisplay::active()) {
            QTRY_VERIFY(ManagedDisplay::framed(window));
            QVERIFY(ManagedDisplay::moveFrameQuietly(window, delta));
        } else
            m_system.moveQuietly(window, delta);
        QTRY_COMPARE(real(window).topLeft(), from + delta);
    }

    // A mouse event as the window system reports it: at a point of the
    // screen, wherever Qt believes the window is.
    void mouse(QWidget* target, QEvent::Type type, const QPoint& global, Qt::MouseButton button,
               Qt::MouseButtons buttons) const
    {
        QWidget* window = target->window();
        const QPoint local = global - real(window).topLeft() - target->mapTo(window, QPoint(0, 0));
        QMouseEvent event(type, local, global, button, buttons, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    }

    // Presses at `local` of `target` and drags the pointer by `by`.
    void drag(QWidget* target, const QPoint& local, const QPoint& by) const
    {
        const QPoint start = real(target->window()).topLeft() + target->mapTo(target->window(), local);
        mouse(target, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
        mouse(target, QEvent::MouseMove, start + by / 2, Qt::NoButton, Qt::LeftButton);
        mouse(target, QEvent::MouseMove, start + by, Qt::NoButton, Qt::LeftButton);
        mouse(target, QEvent::MouseButtonRelease, start + by, Qt::LeftButton, Qt::NoButton);
    }

    // The connect dialog, its searches confined to a closed loopback port.
    ConnectDevice* connectDialog() { return quietConnectDialog(m_noNeighbours.fileName()); }

    static MyTotalWindow* mainWindow()
    {
        // The update check must never leave this machine.
        QSettings().setValue(QStringLiteral("WEB/ServiceBase"), QStringLiteral("http://127.0.0.1:9"));
        return new MyTotalWindow(new QTranslator, nullptr);
    }

private slots:
    void initTestCase()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
        QVERIFY(m_dir.isValid());
        QVERIFY(m_noNeighbours.open());
        Seams::setInterval(QStringLiteral("DevicesSearcher.finish"), 300);
        Seams::setInterval(QStringLiteral("DevicesSearcher.resend"), 50);
        Seams::windowGeometry = [this](const QWidget* window) {
            ++m_asks;
            return ManagedDisplay::active() ? ManagedDisplay::serverGeometry(window) : m_system.geometry(window);
        };
        // Two definitions for the symbol search to list.
        const QString src = m_dir.filePath(QStringLiteral("game/qmr/src"));
        QVERIFY(TestEnv::writeFile(src + "/main.lua", "function ok()\nend\nfunction okay()\nend\n"));
        m_tags = m_dir.filePath(QStringLiteral("game/game.tags"));
        const QByteArray file = QFile::encodeName(src) + "/main.lua";
        QVERIFY(TestEnv::writeFile(m_tags, "!_TAG_FILE_FORMAT\t2\t/extended format/\n"
                                           "!_TAG_FILE_SORTED\t1\t/sorted/\n"
                                           "ok\t" + file + "\t1;\"\tf\n"
                                           "okay\t" + file + "\t3;\"\tf\n"));
    }

    void cleanup()
    {
        m_system.clear();
    }

    void keepsItsPlace_data()
    {
        QTest::addColumn<Make>("make");
        QTest::addColumn<Act>("act");
        QTest::addColumn<QPoint>("shift");
        QTest::addColumn<bool>("resizes");
        QTest::newRow("connect dialog: its manual page")
            << Make([this] { return connectDialog(); })
            << Act([](QWidget* w) {
                   QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("btn_search_cancel")), Qt::LeftButton);
               })
            << QPoint() << true;
        QTest::newRow("connect dialog: dragged by its top band")
            << Make([this] { return connectDialog(); })
            << Act([this](QWidget* w) { drag(w, QPoint(100, 15), QPoint(30, 18)); }) << QPoint(30, 18) << false;
        QTest::newRow("symbol search: its list grows") << Make([] {
            return new VornSymbolSearchDialog(nullptr, nullptr);
        }) << Act([this](QWidget* w) {
            static_cast<VornSymbolSearchDialog*>(w)->SetData(m_tags, QString());
            QTest::keyClicks(w->findChild<QLineEdit*>(QStringLiteral("symbolLineEdit")), QStringLiteral("ok"));
        }) << QPoint() << true;
        QTest::newRow("main window: dragged by its title bar")
            << Make([] { return mainWindow(); })
            << Act([this](QWidget* w) {
                   auto* title = w->findChild<MyWindowTitle*>();
                   drag(title, QPoint(title->width() - 260, 20), QPoint(-40, 25));
               })
            << QPoint(-40, 25) << false;
        QTest::newRow("main window: its right edge dragged")
            << Make([] { return mainWindow(); })
            << Act([this](QWidget* w) {
                   const QPoint edge(w->width() - 2, w->height() / 2);
                   // The pointer comes to the edge, then drags it.
                   mouse(w, QEvent::MouseMove, real(w).topLeft() + edge, Qt::NoButton, Qt::NoButton);
                   drag(w, edge, QPoint(30, 0));
               })
            << QPoint() << true;
    }

    // Typing asks the window system nothing: the place is asked about at
    // the first press after the window was shown, activated or moved, and
    // not again until it can have changed.
    void asksOnlyWhenThePlaceCanHaveChanged()
    {
        QWidget window;
        auto* edit = new QLineEdit(&window);
        window.resize(300, 80);
        showTaken(&window);
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        edit->setFocus();
        m_asks = 0;
        for (int i = 0; i < 20; ++i)
            QTest::keyClick(edit, Qt::Key_A);
        QTRY_COMPARE(edit->text().size(), 20);
        QVERIFY2(m_asks >= 1 && m_asks <= 2, qPrintable(QString::number(m_asks)));
        // Moved since: the next press asks again, the ones after it not.
        const QPoint to = window.pos() + QPoint(20, 10);
        window.move(to);
        QTRY_COMPARE(window.pos(), to);
        const int before = m_asks;
        for (int i = 0; i < 20; ++i)
            QTest::keyClick(edit, Qt::Key_B);
        QVERIFY2(m_asks >= before + 1 && m_asks <= before + 2, qPrintable(QString::number(m_asks - before)));
    }

    void keepsItsPlace()
    {
        QFETCH(Make, make);
        QFETCH(Act, act);
        QFETCH(QPoint, shift);
        QFETCH(bool, resizes);
        std::unique_ptr<QWidget> window(make());
        showTaken(window.get());
        // Qt's idea of the place is now 37,23 off.
        moveQuietly(window.get(), QPoint(37, 23));
        const QRect before = real(window.get());
        act(window.get());
        QTRY_COMPARE(real(window.get()).topLeft(), before.topLeft() + shift);
        if (resizes)
            QTRY_VERIFY(real(window.get()).size() != before.size());
        else
            QCOMPARE(real(window.get()).size(), before.size());
        // Where Qt believes it is, it is.
        QTRY_COMPARE(window->geometry(), real(window.get()));
    }
};

TAVRIN_TEST_MAIN_WITH(tst_WindowPlace, ManagedDisplay::startIfAsked(&argc, &argv))
#include "tst_windowplace.moc"
