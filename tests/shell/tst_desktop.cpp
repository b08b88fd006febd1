// The program's windows as an ordinary desktop shows them: a dialog of one
// size says so to the window manager, a window that paints its own shadow
// shows no black rim where nothing composes translucent windows, and
// quitting ends a running code test before it asks anything.  Runs
// offscreen, where the test pretends either kind of desktop, and on a
// display with openbox and no compositing manager, where the window
// manager and the X server's own picture are asked.

#include <QAction>
#include <QScrollArea>
#include <QWheelEvent>
#include <QAbstractSpinBox>
#include <QScrollBar>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFrame>
#include <QListView>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QScreen>
#include <QTableWidget>
#include <QSettings>
#include <QTcpServer>
#include <QTemporaryFile>
#include <QTranslator>
#include <QWindow>
#include <QtTest>
#include <functional>
#include <memory>

#include "capture/codetestrunner.h"
#include "capture/findmulticolorresultdlg.h"
#include "capture/mycatchscreen.h"
#include "capture/mywaitstate.h"
#include "capture/pictureedit.h"
#include "device/connectdevice.h"
#include "device/devicessearcher.h"
#include "device/searchdevicesaction.h"
#include <Qsci/qsciscintilla.h>

#include "editor/lualexer.h"
#include "editor/managedocument.h"
#include "editor/setlexerdialog.h"
#include "projects/searchalldialog.h"
#include "editor/searchreplacedialog.h"
#include "editor/vornsymbolsearchdialog.h"
#include "online/checkupdateversion.h"
#include "online/feedbackinformation.h"
#include "projects/inputfilename.h"
#include "projects/inputprojectname.h"
#include "projects/movedirectory.h"
#include "projects/restoreselectdialog.h"
#include "projects/setprojectvalue.h"
#include "projects/workpath.h"
#include "common/basedialog.h"
#include "common/desktopwindows.h"
#include "common/focuskeeper.h"
#include "shell/mymainwindow.h"
#include "common/mymessagebox.h"
#include "shell/mytotalwindow.h"
#include "common/seams.h"
#include "shell/tabwidthsettingdlg.h"
#include "shell/vornremoveprojectdlg.h"
#include "tests/common/dialogscript.h"
#include "tests/common/manageddisplay.h"
#include "tests/common/programstyle.h"
#include "tests/device/quietconnectdialog.h"
#include "tests/common/rowlanguage.h"
#include "tests/common/testmain.h"

namespace {

constexpr int kStillOpen = 99;
// In a list of keys: a notch of the wheel where the keyboard is, a click
// there.
constexpr int kWheel = -1;
constexpr int kClick = -2;

using Make = std::function<QWidget*()>;

// The title bar's colour, which an edge without a shadow takes.
const QRgb kEdge = qRgb(0x39, 0x39, 0x39);

// The picture the X server shows; null offscreen.
QImage screenPicture()
{
    if (!ManagedDisplay::active())
        return QImage();
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
}

// The picture the X server shows once windows of earlier rows are gone from
// it: the window manager takes their frames away in its own time, and a
// frame still there would stand for "the screen behind".
QImage settledScreenPicture()
{
    if (!ManagedDisplay::active())
        return QImage();
    QImage last = screenPicture();
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 10000 * TestEnv::kWaitScale) {
        QTest::qWait(150);
        const QImage now = screenPicture();
        if (now == last)
            return now;
        last = now;
    }
    return last;
}

MyTotalWindow* mainWindow()
{
    // The update check must never leave this machine.
    QSettings().setValue(QStringLiteral("WEB/ServiceBase"), QStringLiteral("http://127.0.0.1:9"));
    return new MyTotalWindow(new QTranslator, nullptr);
}

// What a user does in a dialog before pressing Return.
using Prepare = std::function<void(QDialog*)>;

// A key typed where the keyboard is: into the window the window manager
// (or, offscreen, the platform) gave it, and there to the focused widget.
void typeKey(QDialog* dialog, Qt::Key key)
{
    QTRY_COMPARE(QGuiApplication::focusWindow(), dialog->windowHandle());
    QTest::keyClick(QGuiApplication::focusWindow(), key);
}

// The widget named `name` has the keyboard (for an editable combo box, its
// text field).
bool hasTheKeyboard(QDialog* dialog, const char* name)
{
    QWidget* focus = QApplication::focusWidget();
    auto* widget = dialog->findChild<QWidget*>(QLatin1String(name));
    return widget && focus && (focus == widget || focus->focusProxy() == widget || widget->focusProxy() == focus);
}

// Tab (or Shift+Tab) until the widget named `name` has the keyboard, as a
// user does.
void tabTo(QDialog* dialog, const char* name, Qt::Key key = Qt::Key_Tab)
{
    for (int i = 0; i < 12 && !hasTheKeyboard(dialog, name); ++i) {
        QTRY_COMPARE(QGuiApplication::focusWindow(), dialog->windowHandle());
        QTest::keyClick(QGuiApplication::focusWindow(), key,
                        key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
    }
    QVERIFY2(hasTheKeyboard(dialog, name), name);
}

// The names of the dialog's own push buttons that are its default now.
QStringList defaultButtons(QDialog* dialog)
{
    QStringList names;
    for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
        if (button->window() == dialog && button->isDefault())
            names << button->objectName();
    }
    return names;
}

void clickOn(QDialog* dialog, const char* name)
{
    auto* widget = dialog->findChild<QWidget*>(QLatin1String(name));
    QVERIFY2(widget, name);
    QTest::mouseClick(widget, Qt::LeftButton);
}

void typeInto(QDialog* dialog, const char* name, const QString& text)
{
    auto* edit = dialog->findChild<QLineEdit*>(QLatin1String(name));
    QVERIFY2(edit, name);
    edit->setFocus(Qt::TabFocusReason);
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

// One notch of the wheel over the middle of `widget` (negative: towards the
// user), as the window system delivers it: to the window, which hands it to
// the widget under the pointer and, untaken, to its parents.
void turnWheelOver(QWidget* widget, int notches)
{
    QWidget* window = widget->window();
    const QPoint at = widget->mapTo(window, widget->rect().center());
    QWheelEvent wheel(QPointF(at), QPointF(window->mapToGlobal(at)), QPoint(), QPoint(0, 120 * notches),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    // (sendEvent would deliver it as the program's own.)
    QSpontaneKeyEvent::setSpontaneous(&wheel);
    qApp->notify(window->windowHandle(), &wheel);
}

// What a combo box or number box shows.
QString valueOf(QWidget* box)
{
    if (auto* combo = qobject_cast<QComboBox*>(box))
        return combo->currentText();
    if (auto* number = qobject_cast<QAbstractSpinBox*>(box))
        return number->text();
    return QString();
}

// Counts the close events a window hears (the window manager's close
// request among them).
class CloseWatch : public QObject
{
public:
    CloseWatch(QWidget* window, int* count)
        : QObject(window)
        , m_count(count)
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Close)
            ++*m_count;
        return false;
    }

private:
    int* m_count;
};

// Qt's own message box, should one come: recorded and closed with No, so
// that a test fails instead of waiting for a user.
class QtBoxWatch : public QObject
{
public:
    QtBoxWatch()
    {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            seen << box->text();
            box->done(QMessageBox::No);
        });
        m_timer.start(10);
    }
    QStringList seen;

private:
    QTimer m_timer;
};

// Presses Return where the keyboard is, once the program's box is up (from
// inside the loop of whatever opens it).
void returnOnTheBoxSoon(bool* pressed)
{
    auto* watch = new QTimer(qApp);
    QObject::connect(watch, &QTimer::timeout, watch, [watch, pressed] {
        auto* box = qobject_cast<MyMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        watch->stop();
        watch->deleteLater();
        typeKey(box, Qt::Key_Return);
        *pressed = true;
    });
    watch->start(10);
}

// The colours of a button where no label reaches: its left edge all the
// way down and its face above the label, at the same places whatever its
// size.
QList<QColor> faceOf(QPushButton* button)
{
    const QImage picture = button->grab().toImage();
    const int w = picture.width();
    const int h = picture.height();
    QList<QColor> colours;
    for (int k = 1; k < 8; ++k) {
        for (const int x : {0, 1})
            colours << picture.pixelColor(x, h * k / 8);
    }
    for (const int x : {w / 4, w / 2, w * 3 / 4})
        colours << picture.pixelColor(x, h / 8);
    return colours;
}

bool looksAlike(const QList<QColor>& a, const QList<QColor>& b)
{
    for (int i = 0; i < a.size() && i < b.size(); ++i) {
        const QColor& x = a.at(i);
        const QColor& y = b.at(i);
        if (qAbs(x.red() - y.red()) > 16 || qAbs(x.green() - y.green()) > 16 || qAbs(x.blue() - y.blue()) > 16
            || qAbs(x.alpha() - y.alpha()) > 16)
            return false;
    }
    return a.size() == b.size();
}

// The push buttons a user sees and can press in the dialog, its own title
// bar's left out.
QList<QPushButton*> answerButtons(QDialog* dialog)
{
    QList<QPushButton*> buttons;
    for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
        if (button->window() == dialog && button->isVisible() && button->isEnabled()
            && button->focusPolicy() != Qt::NoFocus && button->objectName() != QLatin1String("pushButton_close"))
            buttons << button;
    }
    return buttons;
}

} // namespace

Q_DECLARE_METATYPE(Make)
Q_DECLARE_METATYPE(Prepare)
// Opens a window, has it checked while it is open, and closes it.
using Open = std::function<void(const std::function<void(QWidget*)>&)>;
Q_DECLARE_METATYPE(Open)
Q_DECLARE_METATYPE(std::function<void()>)

class tst_Desktop : public QObject
{
    Q_OBJECT

private:
    QTemporaryFile m_noNeighbours;
    QsciScintilla m_editor;  // where a search takes its word from
    QMap<QString, ManageProject*> m_noProjects;

    static void showExposed(QWidget* window)
    {
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
    }

    // The dialog's window manager (openbox) offers no resizing and no
    // maximising; a dialog with a frame has a title and a close button,
    // nothing else (a minimised modal box would leave the program blocked
    // with nothing to click).  Offscreen, the window says it has one size
    // and asks for no other button.
    static void saysItHasOneSize(QWidget* window)
    {
        QCOMPARE(window->minimumSize(), window->maximumSize());
        QCOMPARE(window->size(), window->minimumSize());
        const Qt::WindowFlags flags = window->windowFlags();
        const bool framed = !(flags & Qt::FramelessWindowHint);
        QVERIFY(!(flags & (Qt::WindowMinMaxButtonsHint | Qt::WindowContextHelpButtonHint)));
        if (framed) {
            QVERIFY(flags & Qt::WindowTitleHint);
            QVERIFY(flags & Qt::WindowCloseButtonHint);
        }
        if (!ManagedDisplay::active())
            return;
        QTRY_VERIFY(!ManagedDisplay::allowedActions(window).isEmpty());
        const QStringList actions = ManagedDisplay::allowedActions(window);
        const QStringList refused{"_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_MAXIMIZE_HORZ",
                                  "_NET_WM_ACTION_MAXIMIZE_VERT", "_NET_WM_ACTION_MINIMIZE"};
        if (framed) {
            QVERIFY2(actions.contains(QLatin1String("_NET_WM_ACTION_CLOSE")), qPrintable(actions.join(' ')));
            QVERIFY2(actions.contains(QLatin1String("_NET_WM_ACTION_MOVE")), qPrintable(actions.join(' ')));
        }
        for (const QString& action : refused)
            QVERIFY2(!actions.contains(action), qPrintable(actions.join(' ')));
    }

    ConnectDevice* connectDialog() { return quietConnectDialog(m_noNeighbours.fileName()); }

private slots:
    void initTestCase()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
        QVERIFY(m_noNeighbours.open());
        Seams::setInterval(QStringLiteral("DevicesSearcher.finish"), 300);
        Seams::setInterval(QStringLiteral("DevicesSearcher.resend"), 50);
    }

    void cleanup()
    {
        Seams::compositing = DesktopWindows::serverCompositing;
        MessageBoxScript::installStrict();
    }

    void oneSizeSaysSo_data()
    {
        QTest::addColumn<Make>("make");
        QTest::newRow("tab width") << Make([] { return new TabWidthSettingDlg(4, nullptr); });
        QTest::newRow("remove project") << Make([] { return new VornRemoveProjectDlg(nullptr); });
        QTest::newRow("update check") << Make([] { return new CheckUpdateVersion(nullptr, nullptr); });
        QTest::newRow("file name") << Make([] {
            return new InputFileName(QStringLiteral(".lua"), QString(), {}, nullptr, false);
        });
        QTest::newRow("project name") << Make([] {
            return new InputProjectName(QString(), {}, false, nullptr, QString(), QString(), false);
        });
        QTest::newRow("move folder") << Make([] { return new MoveDirectory(QDir::homePath(), nullptr); });
        QTest::newRow("work folders") << Make([] {
            return new WorkPath(QDir::homePath(), QDir::homePath(), QDir::homePath(), nullptr);
        });
        QTest::newRow("find in projects") << Make([this] { return new SearchAllDialog(&m_noProjects, nullptr); });
        QTest::newRow("screenshot wait") << Make([] { return new MyWaitState(nullptr); });
        QTest::newRow("find and replace") << Make([] {
            auto* dialog = new SearchReplaceDialog(nullptr);
            dialog->setType(std::function<QsciScintilla*()>(), true);
            return dialog;
        });
        // Frameless: the window manager offers what their hints name from
        // its keys and its window menu.
        QTest::newRow("restore") << Make([] {
            QList<RestoreRecord> records{RestoreRecord(QStringLiteral("1/1/24 10:00"), QStringLiteral("demo"),
                                                       QStringLiteral("main.lua"), true)};
            return new RestoreSelectDialog(QDir::homePath(), QDir::homePath(), records, nullptr);
        });
        QTest::newRow("connect") << Make([this] { return connectDialog(); });
        QTest::newRow("symbol search") << Make([] { return new VornSymbolSearchDialog(nullptr, nullptr); });
    }

    void oneSizeSaysSo()
    {
        QFETCH(Make, make);
        std::unique_ptr<QWidget> dialog(make());
        showExposed(dialog.get());
        saysItHasOneSize(dialog.get());
    }

    // A dialog the user may resize still offers no minimise and no
    // maximise (a minimised modal dialog leaves the program blocked with
    // nothing to click): a title, a close button, and a border to resize it
    // by.  The program's windows that are dialogs and Qt's file chooser.

    void resizableOffersNoMinimiseOrMaximise_data()
    {
        QTest::addColumn<Open>("open");
        const auto shown = [](Make make) {
            return Open([make](const std::function<void(QWidget*)>& check) {
                std::unique_ptr<QWidget> window(make());
                showExposed(window.get());
                check(window.get());
            });
        };
        QTest::newRow("style setting") << shown([] {
            static LuaLexer lua;
            static QsciLexer* lexer = &lua;
            return new SetLexerDialog(lexer, nullptr);
        });
        QTest::newRow("feedback") << shown([] { return new FeedBackInformation(nullptr, nullptr); });
        QTest::newRow("project attributes") << shown([] {
            return new setProjectValue({{QStringLiteral("main"), QStringLiteral("main.lua")}}, {}, {}, {}, nullptr);
        });
        // The capture tool's windows go and come with the capture window.
        QTest::newRow("colour picker") << Open([](const std::function<void(QWidget*)>& check) {
            PictureEdit window(nullptr, nullptr);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(window.colourPicker()));
            check(window.colourPicker());
        });
        QTest::newRow("code test results") << Open([](const std::function<void(QWidget*)>& check) {
            PictureEdit window(nullptr, nullptr);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(window.colourPicker()));
            QWidget* list = window.colourPicker()->resultList();
            showExposed(list);
            check(list);
        });
        QTest::newRow("file chooser") << Open([](const std::function<void(QWidget*)>& check) {
            DialogScript dialogs;
            dialogs.expect<QFileDialog>([&](QFileDialog* d) {
                QVERIFY(QTest::qWaitForWindowExposed(d));
                check(d);
                d->reject();
            });
            Seams::getOpenFileName(nullptr, QStringLiteral("open file"), QDir::homePath(), QString());
            QVERIFY2(dialogs.problems().isEmpty(), qPrintable(dialogs.problems().join(';')));
        });
    }

    void resizableOffersNoMinimiseOrMaximise()
    {
        QFETCH(Open, open);
        bool checked = false;
        open([&checked](QWidget* window) {
            const Qt::WindowFlags flags = window->windowFlags();
            QVERIFY(!(flags & (Qt::WindowMinMaxButtonsHint | Qt::WindowContextHelpButtonHint)));
            QVERIFY(flags & Qt::WindowTitleHint);
            QVERIFY(flags & Qt::WindowCloseButtonHint);
            QVERIFY(window->minimumSize() != window->maximumSize());
            if (ManagedDisplay::active()) {
                QTRY_VERIFY(!ManagedDisplay::allowedActions(window).isEmpty());
                const QStringList actions = ManagedDisplay::allowedActions(window);
                const QString all = actions.join(' ');
                for (const char* kept : {"_NET_WM_ACTION_CLOSE", "_NET_WM_ACTION_MOVE", "_NET_WM_ACTION_RESIZE"})
                    QVERIFY2(actions.contains(QLatin1String(kept)), qPrintable(all));
                for (const char* refused : {"_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT",
                                            "_NET_WM_ACTION_MINIMIZE"})
                    QVERIFY2(!actions.contains(QLatin1String(refused)), qPrintable(all));
            }
            checked = true;
        });
        QVERIFY(checked);
    }

    // Every window and dialog, at its least size and with its frame, fits
    // the smallest screen the program runs on (1024 x 576); what holds more
    // than that scrolls.  On the managed display the frame is the window
    // manager's own.
    void fitsTheSmallestScreen_data()
    {
        QTest::addColumn<Make>("make");
        QTest::addColumn<bool>("picker");  // the capture window's colour picker, not the window
        QTest::addColumn<QString>("translation");
        const Make restore = [] {
            QList<RestoreRecord> records;
            for (int i = 0; i < 12; ++i)
                records << RestoreRecord(QStringLiteral("1/1/24 10:%1").arg(i, 2, 10, QLatin1Char('0')),
                                         QStringLiteral("demo"), QStringLiteral("f%1.lua").arg(i), false);
            return new RestoreSelectDialog(QDir::homePath(), QDir::homePath(), records, nullptr);
        };
        const Make capture = [] { return new PictureEdit(nullptr, nullptr); };
        const Make style = [] {
            static LuaLexer lua;
            static QsciLexer* lexer = &lua;
            return new SetLexerDialog(lexer, nullptr);
        };
        const Make typedAddress = [this] {
            ConnectDevice* dialog = connectDialog();
            dialog->OnManualConnect();
            return dialog;
        };
        const Make findAndReplace = [] {
            auto* dialog = new SearchReplaceDialog(nullptr);
            dialog->setType(std::function<QsciScintilla*()>(), true);
            return dialog;
        };
        // Each in the program's look and in both languages.
        const auto row = [](const char* name, const Make& make, bool picker) {
            for (const char* language : {"tavrin_en.qm", "tavrin_cn.qm"})
                QTest::addRow("%s, %s", name, language) << make << picker << QString::fromLatin1(language);
        };
        row("main window", Make([] { return mainWindow(); }), false);
        row("capture window", capture, false);
        // Shown with the capture window, which owns it.
        row("colour picker", capture, true);
        row("restore", restore, false);
        row("connect", Make([this] { return connectDialog(); }), false);
        row("connect, typed address", typedAddress, false);
        row("style setting", style, false);
        row("project attributes", Make([] {
            return new setProjectValue({{QStringLiteral("main"), QStringLiteral("main.lua")}}, {}, {}, {}, nullptr);
        }), false);
        row("find in projects", Make([this] { return new SearchAllDialog(&m_noProjects, nullptr); }), false);
        row("find and replace", findAndReplace, false);
        row("symbol search", Make([] { return new VornSymbolSearchDialog(nullptr, nullptr); }), false);
        row("feedback", Make([] { return new FeedBackInformation(nullptr, nullptr); }), false);
        row("update check", Make([] { return new CheckUpdateVersion(nullptr, nullptr); }), false);
        row("project name", Make([] {
            return new InputProjectName(QString(), {}, false, nullptr, QString(), QString(), false);
        }), false);
        row("file name", Make([] {
            return new InputFileName(QStringLiteral(".lua"), QString(), {}, nullptr, false);
        }), false);
        row("work folders", Make([] {
            return new WorkPath(QDir::homePath(), QDir::homePath(), QDir::homePath(), nullptr);
        }), false);
        row("move folder", Make([] { return new MoveDirectory(QDir::homePath(), nullptr); }), false);
        row("remove project", Make([] { return new VornRemoveProjectDlg(nullptr); }), false);
        row("tab width", Make([] { return new TabWidthSettingDlg(4, nullptr); }), false);
        row("screenshot wait", Make([] { return new MyWaitState(nullptr); }), false);
    }

    void fitsTheSmallestScreen()
    {
        QFETCH(Make, make);
        QFETCH(bool, picker);
        QFETCH(QString, translation);
        ProgramStyle style;
        QVERIFY(style.applied());
        const RowLanguage language(translation);
        QVERIFY(language.loaded());
        const QSize smallest(1024, 576);
        std::unique_ptr<QWidget> made(make());
        showExposed(made.get());
        QWidget* window = picker ? static_cast<PictureEdit*>(made.get())->colourPicker() : made.get();
        if (picker)
            QVERIFY(QTest::qWaitForWindowExposed(window));
        const QSize least = window->minimumSize().expandedTo(window->minimumSizeHint());
        QMargins frame;
        if (ManagedDisplay::active()) {
            QTRY_VERIFY(ManagedDisplay::framed(window));
            const QRect outer = ManagedDisplay::serverFrameGeometry(window);
            const QRect inner = ManagedDisplay::serverGeometry(window);
            frame = QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                             outer.bottom() - inner.bottom());
        } else if (!(window->windowFlags() & Qt::FramelessWindowHint)) {
            // A frame as the style draws one around a window.
            const int edge = window->style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, window);
            frame = QMargins(edge, window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window), edge,
                             edge);
        }
        const QSize framed = least.grownBy(frame);
        QVERIFY2(framed.width() <= smallest.width() && framed.height() <= smallest.height(),
                 qPrintable(QStringLiteral("%1x%2 with its frame").arg(framed.width()).arg(framed.height())));
        // On a screen that small, it opens with its frame on the screen (its
        // title bar too): the window manager frames it only as it shows it.
        if (ManagedDisplay::active() && QGuiApplication::primaryScreen()->size() == smallest) {
            const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
            QRect outer;
            QTRY_VERIFY2(available.contains(outer = ManagedDisplay::serverFrameGeometry(window)),
                         qPrintable(QStringLiteral("frame %1,%2 %3x%4")
                                        .arg(outer.x()).arg(outer.y()).arg(outer.width()).arg(outer.height())));
        }
    }

    // Its rows grow and shrink with the mode; it still has one size.
    void findAndReplaceFollowsItsMode()
    {
        SearchReplaceDialog dialog(nullptr);
        dialog.setType(std::function<QsciScintilla*()>(), true);
        const QSize replace = dialog.size();
        dialog.setType(std::function<QsciScintilla*()>(), false);
        QVERIFY(dialog.height() < replace.height());
        showExposed(&dialog);
        saysItHasOneSize(&dialog);
    }

    // Its pages differ in height: each is its one size.
    void connectDialogHasOneSizePerPage()
    {
        std::unique_ptr<ConnectDevice> dialog(connectDialog());
        showExposed(dialog.get());
        saysItHasOneSize(dialog.get());
        const int search = dialog->height();
        dialog->OnManualConnect();
        QVERIFY(dialog->height() != search);
        saysItHasOneSize(dialog.get());
        if (ManagedDisplay::active())
            QTRY_COMPARE(ManagedDisplay::serverGeometry(dialog.get()).size(), dialog->size());
        dialog->hide();
        showExposed(dialog.get());
        QCOMPARE(dialog->height(), search);
        saysItHasOneSize(dialog.get());
    }

    // Every dialog opens with the keyboard on its default button, or in the
    // field the user types into first, and draws its default as one; the
    // button the user moves the focus to becomes the one Return presses.
    void opensOnItsDefault_data()
    {
        QTest::addColumn<Make>("make");
        QTest::addColumn<Prepare>("prepare");      // after it shows: the page to look at
        QTest::addColumn<QString>("defaultName");
        QTest::addColumn<QString>("focusName");    // where the keyboard is at first
        QTest::addColumn<QString>("otherName");    // another button, "" where there is none
        QTest::addColumn<int>("tab");              // the key that moves the focus there
        const Prepare shown = [](QDialog*) {};
        QTest::newRow("tab width") << Make([] { return new TabWidthSettingDlg(4, nullptr); }) << shown << "btn_yes"
                                   << "lineEdit_tabWidth" << "btn_cancel" << int(Qt::Key_Tab);
        QTest::newRow("remove project") << Make([] { return new VornRemoveProjectDlg(nullptr); }) << shown << "btn_no"
                                        << "btn_no" << "btn_yes" << int(Qt::Key_Tab);
        QTest::newRow("update check") << Make([] { return new CheckUpdateVersion(nullptr, nullptr); }) << shown
                                      << "_button_ok" << "_button_ok" << "_button_cancel" << int(Qt::Key_Tab);
        QTest::newRow("feedback") << Make([] { return new FeedBackInformation(nullptr, nullptr); }) << shown
                                  << "_button_commit" << "_text_edit" << "" << int(Qt::Key_Tab);
        QTest::newRow("file name") << Make([] {
            return new InputFileName(QStringLiteral(".lua"), QString(), {}, nullptr, false);
        }) << shown << "_button_ok" << "_line_file_name" << "_button_cancel" << int(Qt::Key_Tab);
        QTest::newRow("project name") << Make([] {
            return new InputProjectName(QString(), {}, false, nullptr, QString(), QString(), false);
        }) << shown << "_button_ok" << "_line_project_name" << "_button_cancel" << int(Qt::Key_Tab);
        QTest::newRow("move folder") << Make([] { return new MoveDirectory(QDir::homePath(), nullptr); }) << shown
                                     << "_button_cancel" << "_button_cancel" << "_button_no" << int(Qt::Key_Tab);
        QTest::newRow("work folders") << Make([] {
            return new WorkPath(QDir::homePath(), QDir::homePath(), QDir::homePath(), nullptr);
        }) << shown << "_button_ok" << "_button_ok" << "_button_cancel" << int(Qt::Key_Tab);
        QTest::newRow("project attributes") << Make([] {
            return new setProjectValue({{QStringLiteral("main"), QStringLiteral("main.lua")}}, {}, {}, {}, nullptr);
        }) << shown << "_button_ok" << "_button_ok" << "_button_cancel" << int(Qt::Key_Tab);
        QTest::newRow("style setting") << Make([] {
            static LuaLexer lua;
            static QsciLexer* lexer = &lua;
            return new SetLexerDialog(lexer, nullptr);
        }) << shown << "_button_ok" << "_button_ok" << "_button_cancel" << int(Qt::Key_Tab);
        QTest::newRow("find in projects") << Make([this] { return new SearchAllDialog(&m_noProjects, nullptr); })
                                          << shown << "_button_find_all" << "_combo_search" << "_button_cancel"
                                          << int(Qt::Key_Tab);
        QTest::newRow("find and replace") << Make([] {
            auto* dialog = new SearchReplaceDialog(nullptr);
            dialog->setType(std::function<QsciScintilla*()>(), true);
            return dialog;
        }) << shown << "_button_next" << "_combo_search" << "_button_cancel" << int(Qt::Key_Tab);
        // Either of its buttons gives backups up: it has no default, and
        // opens with the keyboard in its table.
        // Find, opened on the word selected in the editor, and asked again
        // while open with another word.
        const auto findWord = [this](int from, int to) {
            m_editor.setText(QStringLiteral("hello world"));
            m_editor.setSelection(0, from, 0, to);
        };
        const auto editor = [this]() -> QsciScintilla* { return &m_editor; };
        QTest::newRow("find, a word from the editor") << Make([findWord, editor] {
            findWord(6, 11);
            auto* dialog = new SearchReplaceDialog(nullptr);
            dialog->setType(editor, false);
            return dialog;
        }) << shown << "_button_next" << "_combo_search" << "_button_cancel" << int(Qt::Key_Tab);
        QTest::newRow("find, again with another word") << Make([findWord, editor] {
            findWord(6, 11);
            auto* dialog = new SearchReplaceDialog(nullptr);
            dialog->setType(editor, false);
            return dialog;
        }) << Prepare([findWord, editor](QDialog* d) {
            QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_End);
            findWord(0, 5);
            static_cast<SearchReplaceDialog*>(d)->setType(editor, false);
        }) << "_button_next" << "_combo_search" << "_button_cancel" << int(Qt::Key_Tab);
        QTest::newRow("restore") << Make([] {
            QList<RestoreRecord> records{RestoreRecord(QStringLiteral("1/1/24 10:00"), QStringLiteral("demo"),
                                                       QStringLiteral("main.lua"), false)};
            return new RestoreSelectDialog(QDir::homePath(), QDir::homePath(), records, nullptr);
        }) << shown << "" << "tableView" << "btn_cannel" << int(Qt::Key_Tab);
        QTest::newRow("connect, typed address") << Make([this] { return connectDialog(); }) << Prepare([](QDialog* d) {
            static_cast<ConnectDevice*>(d)->OnManualConnect();
        }) << "_button_ok" << "comboBox_ip" << "_button_cancel" << int(Qt::Key_Tab);
    }

    void opensOnItsDefault()
    {
        QFETCH(Make, make);
        QFETCH(Prepare, prepare);
        QFETCH(QString, defaultName);
        QFETCH(QString, focusName);
        QFETCH(QString, otherName);
        QFETCH(int, tab);
        std::unique_ptr<QWidget> window(make());
        auto* dialog = qobject_cast<QDialog*>(window.get());
        QVERIFY(dialog);
        showExposed(dialog);
        QTRY_COMPARE(QGuiApplication::focusWindow(), dialog->windowHandle());
        prepare(dialog);
        QTRY_VERIFY2(hasTheKeyboard(dialog, qPrintable(focusName)),
                     qPrintable(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : "none"));
        // A field it opens in has its text selected: what the user types
        // replaces it (typing after an old address made a wrong one).
        QWidget* focus = QApplication::focusWidget();
        auto* field = qobject_cast<QLineEdit*>(focus);
        if (auto* box = qobject_cast<QComboBox*>(focus))
            field = box->lineEdit();
        if (field)
            QCOMPARE(field->selectedText(), field->text());
        if (QByteArray(QTest::currentDataTag()).startsWith("find, "))
            QCOMPARE(field->text(), m_editor.selectedText());
        if (defaultName.isEmpty()) {
            // No default: none is drawn as one, and a button the focus
            // moved to and left again does not stay one.
            QCOMPARE(defaultButtons(dialog), QStringList());
            tabTo(dialog, qPrintable(otherName), Qt::Key(tab));
            QCOMPARE(defaultButtons(dialog), QStringList{otherName});
            tabTo(dialog, qPrintable(focusName), Qt::Key(tab));
            QCOMPARE(defaultButtons(dialog), QStringList());
            return;
        }
        auto* button = dialog->findChild<QPushButton*>(defaultName);
        QVERIFY(button);
        QVERIFY(button->isDefault());
        // Drawn as the default: a look of its own, not only once the
        // keyboard has been used in the window.
        const QImage asDefault = button->grab().toImage();
        button->setDefault(false);
        QVERIFY2(button->grab().toImage() != asDefault, "the default button looks like any other");
        button->setDefault(true);
        if (otherName.isEmpty())
            return;
        // The focus moved on: the button with it is the one Return presses,
        // and the dialog's own default is again once no button has it.
        tabTo(dialog, qPrintable(otherName), Qt::Key(tab));
        auto* other = dialog->findChild<QPushButton*>(otherName);
        QVERIFY(other->isDefault());
        QVERIFY(!button->isDefault());
    }

    // Return gives each dialog's default answer at once, and the answer of
    // the button the user moved the focus to: the safe button is the
    // default where "yes" loses something.  The keys are typed where the
    // window manager put the keyboard.
    void returnGivesItsAnswer_data()
    {
        QTest::addColumn<Make>("make");
        QTest::addColumn<Prepare>("prepare");
        QTest::addColumn<int>("result");  // kStillOpen: Return answered nothing
        QTest::addColumn<Prepare>("after");
        const Prepare nothingMore = [](QDialog*) {};
        const Make remove = [] { return new VornRemoveProjectDlg(nullptr); };
        const Prepare tick = [](QDialog* d) {
            clickOn(d, "checkBox_delete");
            QVERIFY(d->findChild<QCheckBox*>()->isChecked());
            QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(d->findChild<QCheckBox*>()));
        };
        QTest::newRow("remove project, files ticked: no") << remove << tick << int(QDialog::Rejected) << nothingMore;
        QTest::newRow("remove project: no") << remove << nothingMore << int(QDialog::Rejected) << nothingMore;
        QTest::newRow("remove project, Tab to yes: yes") << remove << Prepare([tick](QDialog* d) {
            tick(d);
            tabTo(d, "btn_yes");
        }) << int(QDialog::Accepted) << Prepare([](QDialog* d) {
            QVERIFY(static_cast<VornRemoveProjectDlg*>(d)->IsDeleteProject());
        });
        QTest::newRow("remove project, an arrow to yes: yes") << remove << Prepare([](QDialog* d) {
            QTRY_VERIFY(hasTheKeyboard(d, "btn_no"));
            typeKey(d, Qt::Key_Left);
            QVERIFY(hasTheKeyboard(d, "btn_yes"));
        }) << int(QDialog::Accepted) << nothingMore;
        // "yes" moves and deletes the folder, "no" deletes every bookmark.
        const Make move = [] { return new MoveDirectory(QDir::homePath(), nullptr); };
        QTest::newRow("move folder: cancel") << move << nothingMore << int(QDialog::Rejected) << nothingMore;
        QTest::newRow("move folder, typing a folder: cancel") << move << Prepare([](QDialog* d) {
            typeInto(d, "_line_origin_dir", QDir::homePath() + "/old");
        }) << int(QDialog::Rejected) << nothingMore;
        QTest::newRow("move folder, Tab to no: no") << move << Prepare([](QDialog* d) { tabTo(d, "_button_no"); })
                                                    << int(MoveDirectory::Declined) << nothingMore;
        // "ok" restores only the rows ticked (none at first), "cancel" gives
        // every copy up: Return answers neither until the user moves the
        // keyboard onto one.
        const Make restore = [] {
            QList<RestoreRecord> records{RestoreRecord(QStringLiteral("1/1/24 10:00"), QStringLiteral("demo"),
                                                       QStringLiteral("main.lua"), false)};
            return new RestoreSelectDialog(QDir::homePath(), QDir::homePath(), records, nullptr);
        };
        QTest::newRow("restore: nothing") << restore << nothingMore << kStillOpen << nothingMore;
        QTest::newRow("restore, Escape first: nothing") << restore << Prepare([](QDialog* d) {
            typeKey(d, Qt::Key_Escape);
            QVERIFY(d->isVisible());
        }) << kStillOpen << nothingMore;
        QTest::newRow("restore, Tab to select all: nothing") << restore << Prepare([](QDialog* d) {
            tabTo(d, "checkBox");
        }) << kStillOpen << nothingMore;
        // Qt keeps the first button that had the focus as the default.
        QTest::newRow("restore, Tab to ok and on to the table: nothing") << restore << Prepare([](QDialog* d) {
            tabTo(d, "btn_ok");
            tabTo(d, "tableView");
        }) << kStillOpen << nothingMore;
        QTest::newRow("restore, Tab to cancel: cancel") << restore << Prepare([](QDialog* d) {
            tabTo(d, "btn_cannel");
        }) << int(QDialog::Rejected) << nothingMore;
        QTest::newRow("restore, Tab to ok: ok") << restore << Prepare([](QDialog* d) {
            tabTo(d, "btn_ok");
        }) << int(QDialog::Accepted) << nothingMore;
        // Nothing is lost: the dialog's "ok".  In the project's attributes
        // the first Return ends the edit of a cell (the table takes it).
        QTest::newRow("project attributes: ok") << Make([] {
            return new setProjectValue({{QStringLiteral("main"), QStringLiteral("main.lua")}}, {}, {}, {}, nullptr);
        }) << Prepare([](QDialog* d) {
            auto* table = d->findChild<QTableWidget*>("_table_widget");
            table->setFocus();
            table->setCurrentCell(0, 1);
            table->editItem(table->item(0, 1));
            QTRY_VERIFY(QApplication::focusWidget() != table);
            QTest::keyClicks(QApplication::focusWidget(), "other.lua");
            typeKey(d, Qt::Key_Return);
            QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(table));
            QVERIFY(d->isVisible());
        }) << int(QDialog::Accepted) << Prepare([](QDialog* d) {
            QCOMPARE(d->findChild<QTableWidget*>("_table_widget")->rowCount(), 1);
            QCOMPARE(static_cast<setProjectValue*>(d)->getVariantMap(),
                     (QMap<QString, QVariant>{{QStringLiteral("main"), QStringLiteral("other.lua")}}));
        });
        QTest::newRow("tab width: ok") << Make([] { return new TabWidthSettingDlg(4, nullptr); })
                                       << Prepare([](QDialog* d) { typeInto(d, "lineEdit_tabWidth", "2"); })
                                       << int(QDialog::Accepted) << Prepare([](QDialog* d) {
                                              QCOMPARE(static_cast<TabWidthSettingDlg*>(d)->GetTabWidth(), 2);
                                          });
        QTest::newRow("tab width, Tab to cancel: cancel") << Make([] { return new TabWidthSettingDlg(4, nullptr); })
                                                         << Prepare([](QDialog* d) {
                                                                typeInto(d, "lineEdit_tabWidth", "2");
                                                                tabTo(d, "btn_cancel");
                                                            }) << int(QDialog::Rejected) << nothingMore;
        const Make work = [] { return new WorkPath(QDir::homePath(), QDir::homePath(), QDir::homePath(), nullptr); };
        QTest::newRow("work folders: ok") << work << nothingMore << int(QDialog::Accepted) << nothingMore;
        QTest::newRow("work folders, Tab to cancel: cancel") << work << Prepare([](QDialog* d) {
            tabTo(d, "_button_cancel");
        }) << int(QDialog::Rejected) << nothingMore;
        QTest::newRow("project name, Tab to cancel: cancel") << Make([] {
            return new InputProjectName(QString(), {}, false, nullptr, QString(), QString(), false);
        }) << Prepare([](QDialog* d) { tabTo(d, "_button_cancel"); }) << int(QDialog::Rejected) << nothingMore;
    }

    void returnGivesItsAnswer()
    {
        QFETCH(Make, make);
        QFETCH(Prepare, prepare);
        QFETCH(int, result);
        QFETCH(Prepare, after);
        std::unique_ptr<QWidget> window(make());
        auto* dialog = qobject_cast<QDialog*>(window.get());
        QVERIFY(dialog);
        // A chooser that Return opened instead of an answer comes back empty.
        QStringList choosers;
        const auto realChooser = Seams::getExistingDirectory;
        Seams::getExistingDirectory = [&](QWidget*, const QString& caption, const QString&) {
            choosers << caption;
            return QString();
        };
        const auto putBack = qScopeGuard([&] { Seams::getExistingDirectory = realChooser; });
        // The Return key reaches the dialog's answer at once; a dialog that
        // is still there afterwards answered nothing.
        QTimer::singleShot(0, dialog, [dialog, prepare] {
            [&] {
                QVERIFY(QTest::qWaitForWindowExposed(dialog));
                prepare(dialog);
                if (QTest::currentTestFailed())
                    return;
                typeKey(dialog, Qt::Key_Return);
            }();
            if (dialog->isVisible())
                dialog->done(kStillOpen);
        });
        QCOMPARE(dialog->exec(), result);
        QCOMPARE(choosers, QStringList());
        after(dialog);
    }

    // The wheel changes a combo box or number box only once the user has
    // put the keyboard on it: turned over one the user only passes (the
    // colour picker's column scrolls on a low screen), it scrolls what
    // lies around it and the box keeps its value.
    void wheelChangesOnlyTheBoxWithTheKeyboard_data()
    {
        QTest::addColumn<Make>("make");
        QTest::addColumn<bool>("picker");  // the capture window's colour picker, not the window
        QTest::addColumn<QString>("box");
        const Make capture = [] { return new PictureEdit(nullptr, nullptr); };
        QTest::newRow("colour picker: direction") << capture << true << "comboBox_v";
        QTest::newRow("colour picker: format") << capture << true << "_combo_format";
        QTest::newRow("colour picker: similarity") << capture << true << "_spin_similarity";
        QTest::newRow("connect: port") << Make([this] { return connectDialog(); }) << false << "_spin_port";
        QTest::newRow("file name: suffix") << Make([] {
            return new InputFileName(QStringLiteral(".lua"), QString(), {}, nullptr, false);
        }) << false << "_combo_suffix";
    }

    void wheelChangesOnlyTheBoxWithTheKeyboard()
    {
        QFETCH(Make, make);
        QFETCH(bool, picker);
        QFETCH(QString, box);
        std::unique_ptr<QWidget> made(make());
        showExposed(made.get());
        QWidget* window = picker ? static_cast<PictureEdit*>(made.get())->colourPicker() : made.get();
        if (auto* connect = qobject_cast<ConnectDevice*>(window))
            connect->OnManualConnect();
        if (picker) {
            QVERIFY(QTest::qWaitForWindowExposed(window));
            // As low as a 1024 x 576 screen leaves it: its column scrolls.
            window->resize(window->width(), window->minimumHeight());
            // The window manager resizes it in its own time.
            QTRY_COMPARE(window->height(), window->minimumHeight());
            window->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(window));
        }
        auto* target = window->findChild<QWidget*>(box);
        QVERIFY(target);
        QVERIFY(!target->hasFocus());
        auto* combo = qobject_cast<QComboBox*>(target);
        if (combo)
            QVERIFY(combo->count() > 1);
        // What scrolls around it, if anything.
        QScrollArea* area = nullptr;
        for (QWidget* up = target->parentWidget(); up && !up->isWindow() && !area; up = up->parentWidget())
            area = qobject_cast<QScrollArea*>(up);
        QScrollBar* bar = area ? area->verticalScrollBar() : nullptr;
        // The pointer is over the box: the wheel goes there.
        const auto pointerOver = [window, target] {
            QWidget* under = window->childAt(target->mapTo(window, target->rect().center()));
            return under && (under == target || target->isAncestorOf(under));
        };
        // The window manager may still resize the window: the box is
        // brought into sight again until it is there.
        const auto inSight = [area, &pointerOver, target] {
            if (area)
                area->ensureWidgetVisible(target);
            return pointerOver();
        };
        const auto underThePointer = [window, target] {
            QWidget* under = window->childAt(target->mapTo(window, target->rect().center()));
            return under ? QStringLiteral("%1 %2").arg(under->metaObject()->className(), under->objectName())
                         : QStringLiteral("nothing");
        };
        if (picker) {
            QVERIFY(bar);
            QTRY_VERIFY(bar->maximum() > 0);
        }
        const QString before = valueOf(target);
        for (int turn = 0; turn < 3; ++turn) {
            int scrolled = 0;
            int notches = -1;
            if (bar) {
                // The box in sight, the wheel towards the end there is room at.
                QTRY_VERIFY2(inSight(), qPrintable(underThePointer()));
                scrolled = bar->value();
                notches = scrolled == bar->maximum() ? 1 : -1;
            }
            turnWheelOver(target, notches);
            QCOMPARE(valueOf(target), before);
            QVERIFY(!target->hasFocus());
            if (bar)
                QVERIFY(bar->value() != scrolled);
        }
        // Aimed at: the keyboard is on it (Tab, a click), and it turns.
        target->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(target->hasFocus());
        QTRY_VERIFY2(inSight(), qPrintable(underThePointer()));
        if (qobject_cast<QAbstractSpinBox*>(target))
            turnWheelOver(target, 1);
        else
            turnWheelOver(target, combo->currentIndex() + 1 < combo->count() ? -1 : 1);
        QVERIFY(valueOf(target) != before);
    }

    // In the style settings the arrow keys move between the rows and cells,
    // also from a font or size box the arrows reached: its value stays, and
    // "ok" (Return) keeps every style as it was.  A box the user took up
    // (F2, a click) keeps its arrows.  The keys go where the keyboard is.
    void styleArrowsMoveBetweenCells_data()
    {
        QTest::addColumn<QList<int>>("keys");  // from the colour cell of row 1
        QTest::addColumn<QPoint>("cell");      // (column, row) that has the keyboard then
        QTest::addColumn<bool>("changed");     // a font or size changed
        const int right = Qt::Key_Right;
        const int left = Qt::Key_Left;
        const int down = Qt::Key_Down;
        const int up = Qt::Key_Up;
        QTest::newRow("Right to a font, Down") << QList<int>{right, down} << QPoint(2, 2) << false;
        QTest::newRow("Right to a font, Up") << QList<int>{right, up} << QPoint(2, 0) << false;
        QTest::newRow("Right to a font, Right to its size, Down, Down")
            << QList<int>{right, right, down, down} << QPoint(3, 3) << false;
        QTest::newRow("to a size, Page Down") << QList<int>{right, right, int(Qt::Key_PageDown)} << QPoint(-1, -1)
                                              << false;
        QTest::newRow("to a size, Left, Left, Left back to the name")
            << QList<int>{right, right, left, left, left} << QPoint(0, 1) << false;
        QTest::newRow("to a font, F2, Down: a font chosen")
            << QList<int>{right, int(Qt::Key_F2), down} << QPoint(2, 1) << true;
        QTest::newRow("to a size, F2, Up: the size steps")
            << QList<int>{right, right, int(Qt::Key_F2), up} << QPoint(3, 1) << true;
        // The arrows give a font or size box the keyboard; the wheel turned
        // over it then leaves it as it is, until F2 or a click takes it up.
        QTest::newRow("Right to a font, the wheel") << QList<int>{right, kWheel} << QPoint(2, 1) << false;
        QTest::newRow("to a size, the wheel") << QList<int>{right, right, kWheel} << QPoint(3, 1) << false;
        QTest::newRow("to a font, F2, the wheel: a font chosen")
            << QList<int>{right, int(Qt::Key_F2), kWheel} << QPoint(2, 1) << true;
        QTest::newRow("to a font, a click, the wheel: a font chosen")
            << QList<int>{right, kClick, kWheel} << QPoint(2, 1) << true;
    }

    void styleArrowsMoveBetweenCells()
    {
        QFETCH(QList<int>, keys);
        QFETCH(QPoint, cell);
        QFETCH(bool, changed);
        LuaLexer lua;
        QsciLexer* lexer = &lua;
        SetLexerDialog dialog(lexer, nullptr);
        QTableWidget* table = dialog.table();
        const auto styles = [&] {
            QStringList all;
            for (int row = 0; row < table->rowCount(); ++row) {
                all << valueOf(table->cellWidget(row, 2)) + QLatin1Char('/') + valueOf(table->cellWidget(row, 3));
            }
            return all;
        };
        const QStringList before = styles();
        const auto keyboardAt = [table]() {
            QWidget* focus = QApplication::focusWidget();
            if (focus == table)
                return QPoint(table->currentColumn(), table->currentRow());
            for (int row = 0; row < table->rowCount(); ++row) {
                for (int column = 0; column < table->columnCount(); ++column) {
                    QWidget* held = table->cellWidget(row, column);
                    if (held && focus && (held == focus || held->isAncestorOf(focus)))
                        return QPoint(column, row);
                }
            }
            return QPoint(-2, -2);
        };
        showExposed(&dialog);
        QTRY_COMPARE(QGuiApplication::focusWindow(), dialog.windowHandle());
        table->setCurrentCell(1, 1);
        table->setFocus(Qt::MouseFocusReason);
        QTRY_COMPARE(keyboardAt(), QPoint(1, 1));
        for (const int key : keys) {
            QWidget* focus = QApplication::focusWidget();
            if (key == kWheel) {
                turnWheelOver(focus, -1);
            } else if (key == kClick) {
                // On the box's edit field, where a click leaves no list open.
                auto* combo = qobject_cast<QComboBox*>(focus);
                QWidget* field = combo && combo->lineEdit() ? combo->lineEdit() : focus;
                QTest::mouseClick(field, Qt::LeftButton, Qt::NoModifier, QPoint(4, field->height() / 2));
                QTRY_VERIFY(!QApplication::activePopupWidget());
            } else {
                typeKey(&dialog, Qt::Key(key));
            }
        }
        const QPoint at = keyboardAt();
        if (cell.x() >= 0)
            QCOMPARE(at, cell);
        else
            QVERIFY2(at.y() > 1, qPrintable(QStringLiteral("%1,%2").arg(at.x()).arg(at.y())));
        QCOMPARE(styles() != before, changed);
        if (changed)
            return;
        // Return is "ok": it keeps every style as it was.
        QSignalSpy accepted(&dialog, &QDialog::accepted);
        typeKey(&dialog, Qt::Key_Return);
        QCOMPARE(accepted.count(), 1);
        SetLexerDialog again(lexer, nullptr);
        QTableWidget* after = again.table();
        for (int row = 0; row < after->rowCount(); ++row)
            QCOMPARE(valueOf(after->cellWidget(row, 2)) + QLatin1Char('/') + valueOf(after->cellWidget(row, 3)),
                     before.at(row));
    }

    // The find and replace dialog stays open beside the code; the box it
    // answers with (how many were replaced, a word not found) gives the
    // keyboard back to it as it goes, not to the window of the code: the
    // next keys go on in the dialog, and Escape closes it.
    void boxGivesTheKeyboardBackToItsDialog_data()
    {
        QTest::addColumn<bool>("replaceMode");
        QTest::addColumn<QString>("word");
        QTest::newRow("replace all, Return on the count") << true << "foo";
        QTest::newRow("find, Return on the word not found") << false << "nowhere";
    }

    void boxGivesTheKeyboardBackToItsDialog()
    {
        QFETCH(bool, replaceMode);
        QFETCH(QString, word);
        // The code's window, as the program's: the dialog belongs to it.
        QWidget owner;
        auto* code = new QsciScintilla(&owner);
        code->setText(QStringLiteral("foo = foo\n"));
        owner.resize(400, 300);
        code->resize(400, 300);
        showExposed(&owner);
        QVERIFY(QTest::qWaitForWindowActive(&owner));
        SearchReplaceDialog dialog(&owner);
        dialog.setType([code]() -> QsciScintilla* { return code; }, replaceMode);
        dialog.findChild<QComboBox*>(QStringLiteral("_combo_search"))->setEditText(word);
        dialog.findChild<QComboBox*>(QStringLiteral("_combo_replace"))->setEditText(QStringLiteral("bar"));
        dialog.show();
        dialog.raise();
        dialog.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        QTRY_VERIFY(hasTheKeyboard(&dialog, "_combo_search"));
        // The program's own box (put back as the test ends).
        Seams::messageBox = nullptr;
        bool pressed = false;
        returnOnTheBoxSoon(&pressed);
        if (replaceMode) {
            QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_A, Qt::AltModifier);
        } else {
            typeKey(&dialog, Qt::Key_Return);
        }
        QVERIFY(pressed);
        QCOMPARE(code->text(), replaceMode ? QStringLiteral("bar = bar\n") : QStringLiteral("foo = foo\n"));
        // The keyboard is the dialog's again: Escape closes it, and the code
        // is as the box left it.
        QTRY_COMPARE(QGuiApplication::focusWindow(), dialog.windowHandle());
        QVERIFY(QApplication::focusWidget() && QApplication::focusWidget()->window() == &dialog);
        QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Escape);
        QTRY_VERIFY(!dialog.isVisible());
        QCOMPARE(code->text(), replaceMode ? QStringLiteral("bar = bar\n") : QStringLiteral("foo = foo\n"));
    }

    // Qt's folder chooser: "Parent folder", pressed with Space until it
    // turns itself off at the top, hands the keyboard to the chooser's
    // first field (the folder's name), not to the next control Tab had
    // passed ("Look in", whose next Space opened its list).
    void chooserKeyboardGoesToItsField()
    {
        // Started by the program's window, for every window.
        FocusKeeper::install();
        QFileDialog dialog(nullptr, QStringLiteral("folder"), QDir::tempPath());
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        QStringList seen;
        QTimer::singleShot(0, &dialog, [&] {
            [&] {
                QVERIFY(QTest::qWaitForWindowExposed(&dialog));
                QTRY_COMPARE(QGuiApplication::focusWindow(), dialog.windowHandle());
                auto* parent = dialog.findChild<QWidget*>(QStringLiteral("toParentButton"));
                QVERIFY(parent);
                tabTo(&dialog, "toParentButton");
                for (int i = 0; i < 64 && parent->isEnabled(); ++i)
                    typeKey(&dialog, Qt::Key_Space);
                QVERIFY(!parent->isEnabled());
                QWidget* focus = nullptr;
                QTRY_VERIFY2((focus = QApplication::focusWidget()) && hasTheKeyboard(&dialog, "fileNameEdit"),
                             qPrintable(focus ? focus->objectName() : QStringLiteral("nothing")));
                typeKey(&dialog, Qt::Key_Space);
                QVERIFY(!QApplication::activePopupWidget());
            }();
            dialog.reject();
        });
        QVERIFY(!DesktopWindows::runFileChooser(&dialog));
    }

    // A field that opens on a remembered entry (an old search word, the
    // last address) has it selected, so typing replaces it; the first
    // Return there presses the default button, as on any other text.  The
    // box's inline completer took the selection for a completion it
    // offered and the first Return for accepting it: nothing was found or
    // connected until a second Return.
    void firstReturnPressesTheDefault_data()
    {
        QTest::addColumn<Make>("make");
        QTest::addColumn<Prepare>("prepare");
        QTest::addColumn<QString>("field");        // the box that has the keyboard, its entry selected
        QTest::addColumn<QString>("defaultName");  // the button the first Return presses
        const Prepare shown = [](QDialog*) {};
        const auto remembered = [](QDialog* d, const char* name, const QString& entry) {
            auto* box = d->findChild<QComboBox*>(QLatin1String(name));
            box->insertItem(0, entry);
            box->setCurrentIndex(0);
        };
        QTest::newRow("find") << Make([remembered] {
            auto* dialog = new SearchReplaceDialog(nullptr);
            remembered(dialog, "_combo_search", QStringLiteral("hello"));
            dialog->setType(std::function<QsciScintilla*()>(), false);
            return dialog;
        }) << shown << "_combo_search" << "_button_next";
        QTest::newRow("replace, the replace box reached by Tab") << Make([remembered] {
            auto* dialog = new SearchReplaceDialog(nullptr);
            remembered(dialog, "_combo_search", QStringLiteral("hello"));
            remembered(dialog, "_combo_replace", QStringLiteral("world"));
            dialog->setType(std::function<QsciScintilla*()>(), true);
            return dialog;
        }) << Prepare([](QDialog* d) { tabTo(d, "_combo_replace"); }) << "_combo_replace" << "_button_next";
        QTest::newRow("find in projects") << Make([this, remembered] {
            auto* dialog = new SearchAllDialog(&m_noProjects, nullptr);
            remembered(dialog, "_combo_search", QStringLiteral("hello"));
            return dialog;
        }) << shown << "_combo_search" << "_button_find_all";
        // The dialog opens on the last address, its saved devices listed.
        QTest::newRow("connect, the last address") << Make([this] {
            QSettings().setValue(QStringLiteral("TOTAL/IPS"), QStringLiteral("phone:127.0.0.2:12121"));
            return quietConnectDialog(m_noNeighbours.fileName(), QStringLiteral("127.0.0.1"));
        }) << Prepare([](QDialog* d) {
            static_cast<ConnectDevice*>(d)->OnManualConnect();
        }) << "comboBox_ip" << "_button_ok";
    }

    void firstReturnPressesTheDefault()
    {
        QFETCH(Make, make);
        QFETCH(Prepare, prepare);
        QFETCH(QString, field);
        QFETCH(QString, defaultName);
        const auto forgetDevices = qScopeGuard([] { QSettings().remove(QStringLiteral("TOTAL/IPS")); });
        std::unique_ptr<QWidget> window(make());
        auto* dialog = qobject_cast<QDialog*>(window.get());
        QVERIFY(dialog);
        auto* button = dialog->findChild<QPushButton*>(defaultName);
        QVERIFY(button);
        QSignalSpy pressed(button, &QPushButton::clicked);
        showExposed(dialog);
        QTRY_COMPARE(QGuiApplication::focusWindow(), dialog->windowHandle());
        prepare(dialog);
        QTRY_VERIFY(hasTheKeyboard(dialog, qPrintable(field)));
        QLineEdit* text = dialog->findChild<QComboBox*>(field)->lineEdit();
        QVERIFY(!text->text().isEmpty());
        QCOMPARE(text->selectedText(), text->text());
        typeKey(dialog, Qt::Key_Return);
        QCOMPARE(pressed.count(), 1);
        QVERIFY(!text->text().isEmpty());
    }

    // The window manager's close (Alt+F4, the frame's close button) asks
    // what Escape asks and gets the same answer: the restore question,
    // which Escape leaves open since either answer gives copies up, stays
    // open for it too; it gave every copy up like "cancel".
    void frameCloseIsEscape_data()
    {
        QTest::addColumn<Make>("make");
        QTest::addColumn<int>("result");  // kStillOpen: neither answered
        QTest::newRow("restore") << Make([] {
            QList<RestoreRecord> records{RestoreRecord(QStringLiteral("1/1/24 10:00"), QStringLiteral("demo"),
                                                       QStringLiteral("main.lua"), true)};
            return new RestoreSelectDialog(QDir::homePath(), QDir::homePath(), records, nullptr);
        }) << kStillOpen;
        QTest::newRow("remove project") << Make([] { return new VornRemoveProjectDlg(nullptr); })
                                        << int(QDialog::Rejected);
        QTest::newRow("move folder") << Make([] { return new MoveDirectory(QDir::homePath(), nullptr); })
                                     << int(QDialog::Rejected);
        QTest::newRow("tab width") << Make([] { return new TabWidthSettingDlg(4, nullptr); })
                                   << int(QDialog::Rejected);
        QTest::newRow("style setting") << Make([] {
            static LuaLexer lua;
            static QsciLexer* lexer = &lua;
            return new SetLexerDialog(lexer, nullptr);
        }) << int(QDialog::Rejected);
        QTest::newRow("connect") << Make([this] { return connectDialog(); }) << int(QDialog::Rejected);
    }

    void frameCloseIsEscape()
    {
        QFETCH(Make, make);
        QFETCH(int, result);
        const auto answer = [&make](bool byTheFrame) {
            std::unique_ptr<QWidget> window(make());
            auto* dialog = qobject_cast<QDialog*>(window.get());
            int closes = 0;
            QTimer::singleShot(0, dialog, [dialog, byTheFrame, &closes] {
                [&] {
                    QVERIFY(QTest::qWaitForWindowExposed(dialog));
                    if (!byTheFrame) {
                        typeKey(dialog, Qt::Key_Escape);
                        return;
                    }
                    // The close reaches the dialog in the manager's time.
                    QTRY_COMPARE(QGuiApplication::focusWindow(), dialog->windowHandle());
                    auto* watch = new CloseWatch(dialog, &closes);
                    Q_UNUSED(watch);
                    QVERIFY(ManagedDisplay::closeByWindowManager(dialog));
                    QTRY_VERIFY_WITH_TIMEOUT(closes > 0, 10000 * TestEnv::kWaitScale);
                }();
                if (dialog->isVisible())
                    dialog->done(kStillOpen);
            });
            return dialog->exec();
        };
        const int escape = answer(false);
        QCOMPARE(escape, result);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(answer(true), escape);
    }

    // Tab leaves every table for the control after it, Shift+Tab for the
    // one before it, wherever the keyboard is in the table: on the table,
    // in a cell being edited (the edit is kept) or in a box a cell holds.
    // Coming back by Tab lands on the table itself, not in a cell's box.
    void tabLeavesItsTables_data()
    {
        QTest::addColumn<Make>("make");
        QTest::addColumn<Prepare>("prepare");  // puts the keyboard somewhere in the dialog
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("focusName");  // where the keyboard is then
        QTest::addColumn<Prepare>("after");
        const Prepare nothingMore = [](QDialog*) {};
        const Make restore = [] {
            QList<RestoreRecord> records;
            for (int i = 0; i < 3; ++i)
                records << RestoreRecord(QStringLiteral("1/1/24 10:0%1").arg(i), QStringLiteral("demo"),
                                         QStringLiteral("f%1.lua").arg(i), false);
            return new RestoreSelectDialog(QDir::homePath(), QDir::homePath(), records, nullptr);
        };
        QTest::newRow("restore: the table, Tab") << restore << nothingMore << int(Qt::Key_Tab) << "checkBox"
                                                 << nothingMore;
        QTest::newRow("restore: select all, Shift+Tab") << restore << Prepare([](QDialog* d) {
            tabTo(d, "checkBox");
        }) << int(Qt::Key_Backtab) << "tableView" << nothingMore;

        const Make style = [] {
            static LuaLexer lua;
            static QsciLexer* lexer = &lua;
            return new SetLexerDialog(lexer, nullptr);
        };
        const auto cellBox = [](QDialog* d, int column) {
            return static_cast<SetLexerDialog*>(d)->table()->cellWidget(0, column);
        };
        QTest::newRow("style setting: the table, Tab") << style << Prepare([](QDialog* d) {
            QTableWidget* table = static_cast<SetLexerDialog*>(d)->table();
            table->setFocus(Qt::MouseFocusReason);
            table->setCurrentCell(0, 0);
            QTRY_VERIFY(hasTheKeyboard(d, "_table_widget"));
        }) << int(Qt::Key_Tab) << "_button_ok" << nothingMore;
        QTest::newRow("style setting: a font box, Tab") << style << Prepare([cellBox](QDialog* d) {
            QWidget* box = cellBox(d, 2);
            QVERIFY(box);
            box->setFocus(Qt::MouseFocusReason);
            QTRY_VERIFY(box->isAncestorOf(QApplication::focusWidget()) || box->hasFocus());
        }) << int(Qt::Key_Tab) << "_button_ok" << nothingMore;
        QTest::newRow("style setting: a size box, Shift+Tab") << style << Prepare([cellBox](QDialog* d) {
            QWidget* box = cellBox(d, 3);
            QVERIFY(box);
            box->setFocus(Qt::MouseFocusReason);
            QTRY_VERIFY(box->isAncestorOf(QApplication::focusWidget()) || box->hasFocus());
        }) << int(Qt::Key_Backtab) << "_button_cancel" << nothingMore;
        QTest::newRow("style setting: cancel, Tab") << style << Prepare([](QDialog* d) {
            tabTo(d, "_button_cancel");
        }) << int(Qt::Key_Tab) << "_table_widget" << nothingMore;

        const Make attributes = [] {
            return new setProjectValue({{QStringLiteral("main"), QStringLiteral("main.lua")}},
                                       {{QStringLiteral("clib"), QStringLiteral("entry")}}, {}, {}, nullptr);
        };
        const auto editing = [](QDialog* d, const char* name) {
            auto* table = d->findChild<QTableWidget*>(name);
            table->setFocus();
            table->setCurrentCell(0, 1);
            table->editItem(table->item(0, 1));
            QTRY_VERIFY(QApplication::focusWidget() != table && table->isAncestorOf(QApplication::focusWidget()));
            QTest::keyClicks(QApplication::focusWidget(), "other");
        };
        const auto kept = [](const char* name) {
            return Prepare([name](QDialog* d) {
                auto* table = d->findChild<QTableWidget*>(name);
                QTRY_VERIFY(!table->isAncestorOf(QApplication::focusWidget()));
                QCOMPARE(table->item(0, 1)->text(), QStringLiteral("other"));
                QCOMPARE(table->rowCount(), 1);
            });
        };
        QTest::newRow("project attributes: editing a value, Tab") << attributes << Prepare([editing](QDialog* d) {
            editing(d, "_table_widget");
        }) << int(Qt::Key_Tab) << "_button_add" << kept("_table_widget");
        QTest::newRow("project attributes: editing a library entry, Shift+Tab")
            << attributes << Prepare([editing](QDialog* d) { editing(d, "clib_setting_widget"); })
            << int(Qt::Key_Backtab) << "_button_remove" << kept("clib_setting_widget");
        QTest::newRow("project attributes: the library table, Tab") << attributes << Prepare([](QDialog* d) {
            auto* table = d->findChild<QTableWidget*>("clib_setting_widget");
            table->setFocus(Qt::MouseFocusReason);
            QTRY_VERIFY(hasTheKeyboard(d, "clib_setting_widget"));
        }) << int(Qt::Key_Tab) << "_button_add_clib" << nothingMore;
    }

    void tabLeavesItsTables()
    {
        QFETCH(Make, make);
        QFETCH(Prepare, prepare);
        QFETCH(int, key);
        QFETCH(QString, focusName);
        QFETCH(Prepare, after);
        std::unique_ptr<QWidget> window(make());
        auto* dialog = qobject_cast<QDialog*>(window.get());
        QVERIFY(dialog);
        showExposed(dialog);
        QTRY_COMPARE(QGuiApplication::focusWindow(), dialog->windowHandle());
        prepare(dialog);
        if (QTest::currentTestFailed())
            return;
        QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key(key),
                        key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
        QWidget* focus = nullptr;
        QTRY_VERIFY2(hasTheKeyboard(dialog, qPrintable(focusName)),
                     qPrintable((focus = QApplication::focusWidget())
                                    ? focus->objectName() + QLatin1Char(' ') + focus->metaObject()->className()
                                    : QStringLiteral("none")));
        after(dialog);
        QVERIFY(dialog->isVisible());
    }

    // Tab leaves the views of Qt's file chooser as it leaves the program's
    // own, also from the editor of a name being changed (its rename kept
    // Tab, which moved on to rename the next entry): the new name is kept.
    void fileChooserTabLeavesItsViews_data()
    {
        QTest::addColumn<bool>("details");  // the chooser shows a tree of details, else a list
        QTest::addColumn<bool>("renaming");
        QTest::addColumn<int>("key");
        QTest::newRow("list, renaming, Tab") << false << true << int(Qt::Key_Tab);
        QTest::newRow("details, renaming, Shift+Tab") << true << true << int(Qt::Key_Backtab);
        QTest::newRow("details, Tab") << true << false << int(Qt::Key_Tab);
    }

    void fileChooserTabLeavesItsViews()
    {
        QFETCH(bool, details);
        QFETCH(bool, renaming);
        QFETCH(int, key);
        QTemporaryDir folder;
        const QString named = folder.path() + "/first.lua";
        QVERIFY(TestEnv::writeFile(named, "print(1)"));
        QVERIFY(TestEnv::writeFile(folder.path() + "/second.lua", "print(2)"));
        DialogScript dialogs;
        bool left = false;
        dialogs.expect<QFileDialog>([&](QFileDialog* d) {
            const auto closed = qScopeGuard([d] { d->reject(); });
            d->setViewMode(details ? QFileDialog::Detail : QFileDialog::List);
            auto* view = d->findChild<QAbstractItemView*>(QLatin1String(details ? "treeView" : "listView"));
            QVERIFY(view);
            QTRY_VERIFY(view->isVisible());
            d->selectFile(named);
            QTRY_COMPARE(view->selectionModel()->selectedRows().size(), 1);
            view->setCurrentIndex(view->selectionModel()->selectedRows().first());
            view->setFocus(Qt::MouseFocusReason);
            QTRY_COMPARE(QApplication::focusWidget(), view);
            if (renaming) {
                d->findChild<QAction*>(QStringLiteral("qt_rename_action"))->trigger();
                QTRY_VERIFY(view->isAncestorOf(QApplication::focusWidget()));
                QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("renamed.lua"));
            }
            QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key(key),
                            key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
            QWidget* focus = nullptr;
            QTRY_VERIFY2((focus = QApplication::focusWidget()) && focus != view && !view->isAncestorOf(focus),
                         focus ? focus->metaObject()->className() : "none");
            QCOMPARE(focus->window(), static_cast<QWidget*>(d));
            // No editor is left open in the view.
            QTRY_VERIFY(std::none_of(view->viewport()->children().cbegin(), view->viewport()->children().cend(),
                                     [](QObject* child) {
                                         auto* editor = qobject_cast<QLineEdit*>(child);
                                         return editor && editor->isVisible();
                                     }));
            left = true;
        });
        QCOMPARE(Seams::getOpenFileName(nullptr, QStringLiteral("open file"), folder.path(), QString()), QString());
        QVERIFY2(dialogs.problems().isEmpty(), qPrintable(dialogs.problems().join(';')));
        QVERIFY(left);
        // The new name is kept; nothing else was renamed.
        QTRY_COMPARE(QFileInfo::exists(folder.path() + "/renamed.lua"), renaming);
        QCOMPARE(QFileInfo::exists(named), !renaming);
        QVERIFY(QFileInfo::exists(folder.path() + "/second.lua"));
    }

    // A view with the keyboard shows it (the user sees where the keys
    // act): the view as the program's style draws it differs with the
    // focus and without it, where it holds rows and where it holds none.
    void viewsShowTheFocus_data()
    {
        QTest::addColumn<Make>("make");
        QTest::addColumn<Prepare>("prepare");  // after it shows: rows to show
        QTest::addColumn<QString>("viewName");
        const Prepare nothingMore = [](QDialog*) {};
        const Make connect = [this] { return connectDialog(); };
        const Prepare found = [](QDialog* d) {
            auto* dialog = static_cast<ConnectDevice*>(d);
            QTRY_VERIFY(d->findChild<QPushButton*>(QStringLiteral("btn_retry"))->isEnabled());
            dialog->OnShowDevices({{QStringLiteral("127.0.0.1"), QStringLiteral("phone one")},
                                   {QStringLiteral("127.0.0.2"), QStringLiteral("phone two")}});
        };
        QTest::newRow("connect, found phones") << connect << found << "listWidget_devices";
        QTest::newRow("connect, no phone found") << connect << Prepare([](QDialog* d) {
            QTRY_VERIFY(d->findChild<QPushButton*>(QStringLiteral("btn_retry"))->isEnabled());
        }) << "listWidget_devices";
        QTest::newRow("restore") << Make([] {
            QList<RestoreRecord> records{RestoreRecord(QStringLiteral("1/1/24 10:00"), QStringLiteral("demo"),
                                                       QStringLiteral("main.lua"), false)};
            return new RestoreSelectDialog(QDir::homePath(), QDir::homePath(), records, nullptr);
        }) << nothingMore << "tableView";
        QTest::newRow("style setting") << Make([] {
            static LuaLexer lua;
            static QsciLexer* lexer = &lua;
            return new SetLexerDialog(lexer, nullptr);
        }) << nothingMore << "_table_widget";
        QTest::newRow("project attributes") << Make([] {
            return new setProjectValue({{QStringLiteral("main"), QStringLiteral("main.lua")}},
                                       {{QStringLiteral("clib"), QStringLiteral("entry")}}, {}, {}, nullptr);
        }) << nothingMore << "clib_setting_widget";
        QTest::newRow("new project, libraries") << Make([] {
            return new InputProjectName(QString(), {}, false, nullptr, QString(), QDir::homePath(), false);
        }) << nothingMore << "libsList";
    }

    void viewsShowTheFocus()
    {
        QFETCH(Make, make);
        QFETCH(Prepare, prepare);
        QFETCH(QString, viewName);
        ProgramStyle style;
        QVERIFY(style.applied());
        QCursor::setPos(QGuiApplication::primaryScreen()->geometry().bottomRight());
        std::unique_ptr<QWidget> window(make());
        auto* dialog = qobject_cast<QDialog*>(window.get());
        QVERIFY(dialog);
        showExposed(dialog);
        QTRY_COMPARE(QGuiApplication::focusWindow(), dialog->windowHandle());
        prepare(dialog);
        if (QTest::currentTestFailed())
            return;
        auto* view = dialog->findChild<QAbstractItemView*>(viewName);
        QVERIFY(view && view->isVisible());
        // Reached by Tab, as the keyboard reaches it.
        view->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(view->hasFocus());
        const QImage focused = view->grab().toImage();
        // The keyboard on another control of the window (the window keeps it).
        QWidget* other = view->nextInFocusChain();
        while (other != view && (other->focusPolicy() == Qt::NoFocus || !other->isVisibleTo(dialog)
                                 || !other->isEnabled() || view->isAncestorOf(other)))
            other = other->nextInFocusChain();
        QVERIFY(other != view);
        other->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(!view->hasFocus() && dialog->isActiveWindow());
        QVERIFY2(view->grab().toImage() != focused, "the view looks the same with the keyboard and without it");
    }

    // A dialog's own title bar is the mouse's, as a window manager's is:
    // Tab and Shift+Tab go round the dialog and never reach its close
    // button, and Return never presses it (Return there closed the connect
    // dialog, and the next Return typed into the editor).
    void titleBarTakesNoKeyboard_data()
    {
        QTest::addColumn<Make>("make");
        QTest::addColumn<Prepare>("prepare");
        QTest::addColumn<int>("key");
        const Make connect = [this] { return connectDialog(); };
        const Prepare search = [](QDialog*) {};
        const Prepare typed = [](QDialog* d) { static_cast<ConnectDevice*>(d)->OnManualConnect(); };
        const Make restore = [] {
            QList<RestoreRecord> records{RestoreRecord(QStringLiteral("1/1/24 10:00"), QStringLiteral("demo"),
                                                       QStringLiteral("main.lua"), false)};
            return new RestoreSelectDialog(QDir::homePath(), QDir::homePath(), records, nullptr);
        };
        QTest::newRow("connect, search page, Tab") << connect << search << int(Qt::Key_Tab);
        QTest::newRow("connect, search page, Shift+Tab") << connect << search << int(Qt::Key_Backtab);
        QTest::newRow("connect, typed address, Tab") << connect << typed << int(Qt::Key_Tab);
        QTest::newRow("connect, typed address, Shift+Tab") << connect << typed << int(Qt::Key_Backtab);
        QTest::newRow("restore, Shift+Tab") << restore << search << int(Qt::Key_Backtab);
    }

    void titleBarTakesNoKeyboard()
    {
        QFETCH(Make, make);
        QFETCH(Prepare, prepare);
        QFETCH(int, key);
        std::unique_ptr<QWidget> window(make());
        auto* dialog = qobject_cast<QDialog*>(window.get());
        QVERIFY(dialog);
        showExposed(dialog);
        QTRY_COMPARE(QGuiApplication::focusWindow(), dialog->windowHandle());
        prepare(dialog);
        auto* close = dialog->findChild<QPushButton*>(QStringLiteral("pushButton_close"));
        QVERIFY(close);
        // The restore question shows none: closing it answers nothing.
        QCOMPARE(close->isVisible(), !qobject_cast<RestoreSelectDialog*>(dialog));
        QStringList seen;
        for (int i = 0; i < 16; ++i) {
            QTRY_COMPARE(QGuiApplication::focusWindow(), dialog->windowHandle());
            QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key(key),
                            key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
            QWidget* focus = QApplication::focusWidget();
            seen << (focus ? focus->objectName() : QStringLiteral("-"));
            QVERIFY2(focus != close, qPrintable(seen.join(QLatin1Char(' '))));
        }
        QVERIFY(!close->autoDefault());
        QVERIFY(!close->isDefault());
        QVERIFY(dialog->isVisible());
    }

    // Only the button Return presses looks like the default: every other
    // button of the dialog looks like the rest (a blue button among grey
    // ones, always blue, looked like the default while another was it).
    void onlyTheDefaultLooksLikeIt_data()
    {
        QTest::addColumn<Make>("make");
        QTest::addColumn<Prepare>("prepare");
        const Make connect = [this] { return connectDialog(); };
        const Prepare typed = [](QDialog* d) { static_cast<ConnectDevice*>(d)->OnManualConnect(); };
        const Prepare searched = [](QDialog* d) {
            QTRY_VERIFY(d->findChild<QPushButton*>(QStringLiteral("btn_retry"))->isEnabled());
        };
        const Make tabWidth = [] { return new TabWidthSettingDlg(4, nullptr); };
        const Make restore = [] {
            QList<RestoreRecord> records{RestoreRecord(QStringLiteral("1/1/24 10:00"), QStringLiteral("demo"),
                                                       QStringLiteral("main.lua"), false)};
            return new RestoreSelectDialog(QDir::homePath(), QDir::homePath(), records, nullptr);
        };
        const Prepare nothing = [](QDialog*) {};
        QTest::newRow("connect, typed address") << connect << typed;
        QTest::newRow("connect, typed address, Tab to cancel") << connect << Prepare([typed](QDialog* d) {
            typed(d);
            tabTo(d, "_button_cancel");
        });
        QTest::newRow("connect, search page") << connect << searched;
        QTest::newRow("connect, search page, Tab to search again") << connect << Prepare([searched](QDialog* d) {
            searched(d);
            tabTo(d, "btn_retry");
        });
        QTest::newRow("connect, search page, Tab to the typed address")
            << connect << Prepare([searched](QDialog* d) {
                   searched(d);
                   tabTo(d, "btn_search_cancel");
               });
        QTest::newRow("tab width") << tabWidth << nothing;
        QTest::newRow("tab width, Tab to cancel") << tabWidth << Prepare([](QDialog* d) { tabTo(d, "btn_cancel"); });
        QTest::newRow("restore") << restore << nothing;
        QTest::newRow("restore, Shift+Tab to cancel")
            << restore << Prepare([](QDialog* d) { tabTo(d, "btn_cannel", Qt::Key_Backtab); });
        QTest::newRow("move folder, Tab to no") << Make([] { return new MoveDirectory(QDir::homePath(), nullptr); })
                                                << Prepare([](QDialog* d) { tabTo(d, "_button_no"); });
    }

    void onlyTheDefaultLooksLikeIt()
    {
        QFETCH(Make, make);
        QFETCH(Prepare, prepare);
        // No button is drawn as one under the mouse.
        QCursor::setPos(QGuiApplication::primaryScreen()->geometry().bottomRight());
        std::unique_ptr<QWidget> window(make());
        auto* dialog = qobject_cast<QDialog*>(window.get());
        QVERIFY(dialog);
        showExposed(dialog);
        QTRY_COMPARE(QGuiApplication::focusWindow(), dialog->windowHandle());
        prepare(dialog);
        if (QTest::currentTestFailed())
            return;
        const QList<QPushButton*> buttons = answerButtons(dialog);
        QVERIFY(buttons.size() >= 2);
        QPushButton* theDefault = nullptr;
        for (QPushButton* button : buttons) {
            if (button->isDefault()) {
                QVERIFY2(!theDefault, "two defaults");
                theDefault = button;
            }
        }
        // The default as the user sees it (with the focus, where it has it).
        const QList<QColor> asDefault = theDefault ? faceOf(theDefault) : QList<QColor>();
        // Each button as it looks when it is not the one Return presses, and
        // without the focus (which a desktop shows on its own).
        QWidget* focus = QApplication::focusWidget();
        if (focus)
            focus->clearFocus();
        QList<QColor> plain;
        QString plainName;
        for (QPushButton* button : buttons) {
            const bool wasDefault = button->isDefault();
            button->setDefault(false);
            const QList<QColor> face = faceOf(button);
            button->setDefault(wasDefault);
            if (plainName.isEmpty()) {
                plain = face;
                plainName = button->objectName();
            }
            QVERIFY2(looksAlike(face, plain),
                     qPrintable(QStringLiteral("%1 does not look like %2 (%3 against %4)")
                                    .arg(button->objectName(), plainName, face.value(15).name(QColor::HexArgb),
                                         plain.value(15).name(QColor::HexArgb))));
        }
        if (focus)
            focus->setFocus(Qt::TabFocusReason);
        if (theDefault)
            QVERIFY2(!looksAlike(asDefault, plain), qPrintable(theDefault->objectName() + " does not look like the default"));
    }

    // Qt's save chooser asks before it replaces a file in a box of its own
    // (minimise and maximise buttons, a cut title, and minimised it hides
    // the whole program): the program's box asks instead, No by default,
    // and No returns to the chooser.
    void saveChooserAsksBeforeReplacing_data()
    {
        QTest::addColumn<QString>("there");   // what is at the name: nothing, a file, a link
        QTest::addColumn<QString>("answer");  // yes, no, or Return on the real box
        QTest::addColumn<bool>("chosen");
        QTest::newRow("a new name: no question") << "nothing" << "" << true;
        QTest::newRow("a file there, yes") << "file" << "yes" << true;
        QTest::newRow("a file there, no: the chooser again") << "file" << "no" << false;
        QTest::newRow("a file there, Return: no") << "file" << "Return" << false;
        QTest::newRow("a link to nothing there, yes") << "link" << "yes" << true;
    }

    void saveChooserAsksBeforeReplacing()
    {
        QFETCH(QString, there);
        QFETCH(QString, answer);
        QFETCH(bool, chosen);
        QTemporaryDir folder;
        const QString name = folder.path() + "/out.qmr";
        if (there == "file")
            QVERIFY(TestEnv::writeFile(name, "old package"));
        else if (there == "link")
            QVERIFY(QFile::link(folder.path() + "/nowhere", name));
        QtBoxWatch qtBoxes;
        DialogScript dialogs;
        MessageBoxScript boxes;
        // Return in the chooser: its "save".
        dialogs.expect<QFileDialog>([](QFileDialog* d) { typeKey(d, Qt::Key_Return); });
        if (answer == "Return") {
            Seams::messageBox = nullptr;
            dialogs.expect<MyMessageBox>([](MyMessageBox* box) { typeKey(box, Qt::Key_Return); });
        } else if (answer == "yes") {
            boxes.answer(QMessageBox::Yes);
        } else if (answer == "no") {
            boxes.answer(QMessageBox::No);
        }
        if (!chosen)
            dialogs.expect<QFileDialog>([](QFileDialog* d) { d->reject(); });

        const QString got = Seams::getSaveFileName(nullptr, QStringLiteral("save"), name, QStringLiteral("QMR(*.qmr)"));
        QCOMPARE(got, chosen ? name : QString());
        QCOMPARE(qtBoxes.seen, QStringList());
        QVERIFY2(dialogs.problems().isEmpty(), qPrintable(dialogs.problems().join(';')));
        QCOMPARE(dialogs.pending(), 0);
        if (answer == "yes" || answer == "no") {
            QCOMPARE(boxes.calls().size(), 1);
            QCOMPARE(boxes.calls().at(0).text, QStringLiteral("out.qmr already exists, do you want to replace it?"));
            QCOMPARE(boxes.calls().at(0).buttons, QMessageBox::Yes | QMessageBox::No);
            QCOMPARE(boxes.calls().at(0).defaultButton, QMessageBox::No);
        } else {
            QCOMPARE(boxes.calls().size(), 0);
        }
        QCOMPARE(QFileInfo(name).isFile(), there == "file");
    }

    // Qt's choosers ask before they delete an entry (their menu, the Delete
    // key) in Qt's own box: the program's box asks instead, No by default.
    void choosersAskBeforeDeleting_data()
    {
        QTest::addColumn<bool>("byKey");      // the Delete key, else the menu entry
        QTest::addColumn<QString>("answer");  // yes, no, or Return on the real box
        QTest::addColumn<bool>("deleted");
        QTest::newRow("menu, no") << false << "no" << false;
        QTest::newRow("menu, yes") << false << "yes" << true;
        QTest::newRow("Delete key, Return: no") << true << "Return" << false;
        QTest::newRow("Delete key, yes") << true << "yes" << true;
    }

    void choosersAskBeforeDeleting()
    {
        QFETCH(bool, byKey);
        QFETCH(QString, answer);
        QFETCH(bool, deleted);
        QTemporaryDir folder;
        const QString victim = folder.path() + "/victim.lua";
        QVERIFY(TestEnv::writeFile(victim, "print(1)"));
        QtBoxWatch qtBoxes;
        DialogScript dialogs;
        MessageBoxScript boxes;
        bool pressed = false;
        if (answer == "Return")
            Seams::messageBox = nullptr;
        else
            boxes.answer(answer == "yes" ? QMessageBox::Yes : QMessageBox::No);
        dialogs.expect<QFileDialog>([&](QFileDialog* d) {
            auto* list = d->findChild<QListView*>(QStringLiteral("listView"));
            QVERIFY(list);
            d->selectFile(victim);
            QTRY_COMPARE(list->selectionModel()->selectedRows().size(), 1);
            if (answer == "Return")
                returnOnTheBoxSoon(&pressed);
            if (byKey) {
                // In the view the chooser shows (a list or a tree of details).
                QWidget* view = list->isVisible() ? list : d->findChild<QWidget*>(QStringLiteral("treeView"));
                QVERIFY(view && view->isVisible());
                view->setFocus();
                QTRY_COMPARE(QApplication::focusWidget(), view);
                typeKey(d, Qt::Key_Delete);
            } else {
                d->findChild<QAction*>(QStringLiteral("qt_delete_action"))->trigger();
            }
            QTRY_COMPARE(QFileInfo::exists(victim), !deleted);
            d->reject();
        });
        QCOMPARE(Seams::getOpenFileName(nullptr, QStringLiteral("open file"), folder.path(), QString()), QString());
        QCOMPARE(qtBoxes.seen, QStringList());
        QVERIFY2(dialogs.problems().isEmpty(), qPrintable(dialogs.problems().join(';')));
        QCOMPARE(QFileInfo::exists(victim), !deleted);
        QCOMPARE(pressed, answer == "Return");
        if (answer != "Return") {
            QCOMPARE(boxes.calls().size(), 1);
            QCOMPARE(boxes.calls().at(0).text, QStringLiteral("Are you sure to delete \"victim.lua\"?"));
            QCOMPARE(boxes.calls().at(0).defaultButton, QMessageBox::No);
        }
    }

    // A box that runs its own event loop: checked while it is open, then
    // closed with Escape.
    void modalBoxHasOneSize_data()
    {
        QTest::addColumn<std::function<void()>>("open");
        QTest::addColumn<QSize>("least");
        QTest::newRow("message box") << std::function<void()>([] {
            Seams::messageBox = nullptr;
            MyMessageBox::information(nullptr, QStringLiteral("tip"), QStringLiteral("the modify hasn't save"),
                                      QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        }) << QSize(296, 63);  // not smaller than a box always was
        QTest::newRow("colour chooser") << std::function<void()>([] {
            Seams::getColor(Qt::red, nullptr, QStringLiteral("select color"));
        }) << QSize(200, 200);
    }

    void modalBoxHasOneSize()
    {
        QFETCH(std::function<void()>, open);
        QFETCH(QSize, least);
        bool checked = false;
        QTimer::singleShot(0, [&] {
            QTRY_VERIFY(QApplication::activeModalWidget() != nullptr);
            QWidget* box = QApplication::activeModalWidget();
            QVERIFY(QTest::qWaitForWindowExposed(box));
            saysItHasOneSize(box);
            QVERIFY(box->width() >= least.width() && box->height() >= least.height());
            checked = true;
            QTest::keyClick(box, Qt::Key_Escape);
        });
        open();
        QVERIFY(checked);
    }

    // Without a compositing manager the X server shows what a translucent
    // window leaves transparent as black: the dialogs show no shadow margin
    // at all (the screen behind them stays as it was), the main window an
    // opaque edge in the title bar's colour.  With one, both keep their
    // soft shadow.
    void noBlackRim_data()
    {
        QTest::addColumn<Make>("make");
        QTest::addColumn<bool>("maximise");
        QTest::addColumn<bool>("compositor");
        const Make restore = [] {
            QList<RestoreRecord> records{RestoreRecord(QStringLiteral("1/1/24 10:00"), QStringLiteral("demo"),
                                                       QStringLiteral("main.lua"), true)};
            return new RestoreSelectDialog(QDir::homePath(), QDir::homePath(), records, nullptr);
        };
        const Make connect = [this] { return connectDialog(); };
        const Make main = [] { return mainWindow(); };
        for (const bool compositor : {false, true}) {
            // The display with openbox runs no compositing manager.
            if (compositor && ManagedDisplay::active())
                continue;
            const char* desktop = compositor ? "compositor" : "no compositor";
            QTest::addRow("%s: connect dialog", desktop) << connect << false << compositor;
            QTest::addRow("%s: restore dialog", desktop) << restore << false << compositor;
            QTest::addRow("%s: main window", desktop) << main << false << compositor;
            QTest::addRow("%s: main window maximised", desktop) << main << true << compositor;
        }
    }

    void noBlackRim()
    {
        QFETCH(Make, make);
        QFETCH(bool, maximise);
        QFETCH(bool, compositor);
        if (ManagedDisplay::active())
            QVERIFY(!DesktopWindows::serverCompositing(nullptr));
        else
            Seams::compositing = [compositor](const QWidget*) { return compositor; };

        const QImage before = settledScreenPicture();
        std::unique_ptr<QWidget> window(make());
        auto* dialog = qobject_cast<BaseDialog*>(window.get());
        auto* main = qobject_cast<MyTotalWindow*>(window.get());
        QVERIFY(dialog || main);
        showExposed(window.get());
        if (maximise) {
            main->maxWindow();
            QVERIFY(main->isMaximised());
        }

        const QImage painted = window->grab().toImage();
        const QRect rect = window->rect();
        if (dialog) {
            const int s = dialog->shadowWidth();
            const QRect body = rect.adjusted(s, s, -s, -s);
            QCOMPARE(dialog->drawsShadow(), compositor);
            QCOMPARE(dialog->mask(), compositor ? QRegion() : QRegion(body));
            if (compositor) {
                // The ring next to the body: black, half transparent.
                const QColor ring = painted.pixelColor(s - 1, rect.height() / 2);
                QVERIFY(ring.alpha() > 0 && ring.alpha() < 255);
            }
        } else {
            QCOMPARE(main->drawsShadow(), compositor);
            const QColor corner = painted.pixelColor(1, rect.height() / 2);
            if (compositor)
                QVERIFY(corner.alpha() < 255);
            else
                QCOMPARE(corner.rgba(), kEdge);
        }

        if (!ManagedDisplay::active())
            return;
        // What the screen shows where the shadow would be.
        const QRect real = ManagedDisplay::serverGeometry(window.get());
        QVERIFY(real.isValid());
        const QRect shown = real.intersected(QGuiApplication::primaryScreen()->geometry());
        const QList<QPoint> rim{{shown.left(), shown.center().y()},
                                {shown.right(), shown.center().y()},
                                {shown.center().x(), shown.top()},
                                {shown.center().x(), shown.bottom()}};
        if (dialog) {
            // The screen behind shows through the margin.
            QTRY_VERIFY2(
                [&] {
                    const QImage now = screenPicture();
                    for (const QPoint& p : rim) {
                        if (now.pixel(p) != before.pixel(p))
                            return false;
                    }
                    return true;
                }(),
                "the dialog's margin is not the screen behind it");
        } else {
            QTRY_VERIFY2(
                [&] {
                    const QImage now = screenPicture();
                    for (const QPoint& p : rim) {
                        if (now.pixel(p) != kEdge)
                            return false;
                    }
                    return true;
                }(),
                "the main window's edge is not the title bar's colour");
        }
    }

    // The main window and everything in it is one native window; its
    // dialogs (made with it, told their type for the window manager) make
    // no native window of their parent or of the widgets beside it.  Those
    // would be painted apart from the window, and where nothing composes
    // translucent windows a grown one shows stripes never painted.
    void mainWindowIsOneNativeWindow()
    {
        std::unique_ptr<MyTotalWindow> window(mainWindow());
        showExposed(window.get());
        window->maxWindow();
        QVERIFY(window->isMaximised());
        for (QWidget* widget : window->findChildren<QWidget*>()) {
            if (!widget->isWindow())
                QVERIFY2(!widget->internalWinId(), qPrintable(widget->metaObject()->className()
                                                              + (QLatin1Char(' ') + widget->objectName())));
        }
        if (!ManagedDisplay::active())
            return;
        // The separator rows below the title bar and the tool bar, as the
        // screen shows them: one colour from end to end.
        const QList<QFrame*> lines = window->findChildren<QFrame*>(QString(), Qt::FindDirectChildrenOnly);
        int rows = 0;
        for (const QFrame* line : lines) {
            if (line->frameShape() != QFrame::HLine)
                continue;
            ++rows;
            const QRect at(line->mapToGlobal(QPoint(0, 0)), line->size());
            QTRY_VERIFY2(
                [&] {
                    const QImage now = screenPicture();
                    const QRgb left = now.pixel(at.left() + 2, at.top());
                    return now.pixel(at.center().x(), at.top()) == left && now.pixel(at.right() - 2, at.top()) == left;
                }(),
                "a separator row is not one colour on the screen");
        }
        QVERIFY(rows > 0);
    }

    // Quitting with unsaved text while a code test runs: the quit changes
    // nothing until it is decided.  A quit the user stops (No to the close
    // question, Cancel to a save question) leaves the test running, to
    // report as it would; a quit that goes ahead ends it, and nothing of it
    // comes after.
    void quitEndsTheCodeTestOnlyOnceDecided_data()
    {
        QTest::addColumn<QList<int>>("answers");  // to the boxes, in order
        QTest::addColumn<bool>("quits");
        QTest::newRow("No to the close question")
            << QList<int>{QMessageBox::No} << false;
        QTest::newRow("Cancel to the save question")
            << QList<int>{QMessageBox::Yes, QMessageBox::Cancel} << false;
        QTest::newRow("the quit goes ahead")
            << QList<int>{QMessageBox::Yes, QMessageBox::No} << true;
    }

    void quitEndsTheCodeTestOnlyOnceDecided()
    {
        QFETCH(QList<int>, answers);
        QFETCH(bool, quits);
        Seams::codeTestProgram = [] { return QStringLiteral(TAVRIN_FAKE_CODETEST); };
        std::unique_ptr<MyTotalWindow> window(mainWindow());
        MyMainWindow* main = window->mainWindow();
        const QString file = main->workPath() + QStringLiteral("/docs/a.lua");
        QVERIFY(TestEnv::writeFile(file, "print(1)\n"));
        QVERIFY(main->addFileWidget(file));
        main->getCurrentDocument()->setText(QStringLiteral("print(2)\n"));
        QVERIFY(main->isSave());
        showExposed(window.get());

        main->catchScreen();
        PictureEdit* tool = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* found = qobject_cast<PictureEdit*>(w))
                tool = found;
        }
        QVERIFY(tool);
        CodeTestRunner* runner = tool->colourPicker()->codeTests();
        // A test that never reports by itself, within the usual limit.
        QImage picture(8, 8, QImage::Format_ARGB32);
        picture.fill(Qt::white);
        runner->start("silence", picture);
        QVERIFY(runner->isRunning());

        QStringList shown;
        QList<bool> running;  // whether the test ran at each question
        Seams::messageBox = [&](QWidget*, const QString& text, const QString& body, QMessageBox::StandardButtons,
                                QMessageBox::StandardButton) -> QMessageBox::StandardButton {
            Q_UNUSED(text);
            shown << body;
            running << runner->isRunning();
            return QMessageBox::StandardButton(answers.value(shown.size() - 1, QMessageBox::No));
        };
        QCOMPARE(window->close(), quits);
        QCOMPARE(shown.size(), answers.size());
        QCOMPARE(shown.first(), QObject::tr("the modify hasn't save, do you want to close now"));
        QCOMPARE(running, QVector<bool>(answers.size(), true).toList());
        if (quits) {
            QVERIFY(!runner->isRunning());
            QTRY_COMPARE_WITH_TIMEOUT(runner->processCount(), 0, 10000 * TestEnv::kWaitScale);
            // Nothing of the test is said once the quit went ahead.
            QCoreApplication::processEvents();
            QCOMPARE(shown.size(), answers.size());
        } else {
            QVERIFY(runner->isRunning());
            QVERIFY(main->isSave());
            runner->cancel();
        }
        MessageBoxScript::installStrict();
    }
};

TAVRIN_TEST_MAIN_WITH(tst_Desktop, ManagedDisplay::startIfAsked())
#include "tst_desktop.moc"
