// The capture window: opening pictures in tabs, the screenshot request
// through a real device-link worker against the phone stand-in (every way
// it can end), rotation, saving, the tab menu.

#include "tests/common/logcapture.h"
#include "tests/common/ownedworker.h"
#include "tests/common/rowlanguage.h"
#include "tests/common/testmain.h"
#include "tests/common/programstyle.h"

#include <QComboBox>
#include <QLoggingCategory>
#include <QMenu>
#include <QMimeData>
#include <QMovie>
#include <QRadioButton>
#include <QTabBar>
#include <QStyleOptionComboBox>
#include <QTemporaryDir>

#include <memory>

#include "base/threadcall.h"
#include "capture/mycatchscreen.h"
#include "capture/mygraphicsview.h"
#include "capture/mywaitstate.h"
#include "capture/pictureedit.h"
#include "device/managesocket.h"
#include "device/runscriptaction.h"
#include "common/seams.h"
#include "tests/common/pipewatch.h"
#include "tests/device/standinfixture.h"

namespace {

QString writePicture(const QString& path, const QSize& size, const char* format, QRgb fill = qRgb(10, 120, 200))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(fill);
    image.save(path, format);
    return path;
}

QString writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return path;
}

QStringList texts(const MessageBoxScript& boxes)
{
    QStringList list;
    for (const MessageBoxCall& call : boxes.calls())
        list << call.text;
    return list;
}

// The device-link worker on its own thread, as the main window runs it.
class Link : public QObject
{
    Q_OBJECT
    OwnedWorker<RunScriptAction> m_worker;

public:
    RunScriptAction& action = m_worker.worker();
    MenuActionThread& thread = m_worker.thread();

    Link()
    {
        connect(&thread, &QThread::started, &action, &RunScriptAction::DoAction);
        connect(&thread, &QThread::finished, &action, &RunScriptAction::OnFinish);
        connect(this, &Link::connectSocket, &action, &RunScriptAction::OnConnectSocket);
    }
    ~Link() override { m_worker.end(); }

    bool start(const QString& address, quint16 port)
    {
        // Answers arrive queued in this (the GUI) thread, as the window gets them.
        int result = -1;
        bool named = false;
        connect(&action, &RunScriptAction::connectResult, this, [&result](bool ok) { result = ok; });
        connect(&action, &RunScriptAction::changeDeviceName, this, [&named] { named = true; });
        if (!startThread())
            return false;
        emit connectSocket(address, port, false);
        const bool ok = StandIn::waitFor([&] { return result == 1 && named; }, 10000);
        if (!ok)
            qWarning() << "link not up: result" << result << "named" << named;
        disconnect(&action, nullptr, this, nullptr);
        return ok;
    }

    // The thread runs and the worker has made its link.
    bool startThread()
    {
        ActionThread::start(&thread, &action);
        return StandIn::waitFor([this] {
            if (!thread.isRunning())
                return false;
            bool made = false;
            ThreadCall::run(&action, [&] { made = action.link() != nullptr; });
            return made;
        });
    }

signals:
    void connectSocket(QString ip, quint16 port, bool report);
};

} // namespace

class tst_PictureEdit : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void addPicture_data();
    void addPicture();
    void reopeningSelectsTheTab();
    void tabsShowTheirNamesInANarrowWindow();
    void groundAroundThePictureIsDark();
    void dropping_data();
    void dropping();
    void onlyRegularFilesAreRead_data();
    void onlyRegularFilesAreRead();
    void hugePicturesAreRefused_data();
    void hugePicturesAreRefused();

    void screenshotRequest_data();
    void screenshotRequest();
    void screenshotGivenUp_data();
    void screenshotGivenUp();
    void screenshotWithoutDevice();
    void disconnectDuringTheWait();
    void answerWithoutAWorker();

    void pickerPosition_data();
    void pickerPosition();
    void firstPickerPlace_data();
    void firstPickerPlace();
    void pickerBoxesShowWholeTexts_data();
    void pickerBoxesShowWholeTexts();

    void rotation();
    void closingUpdatesTheLabel();
    void tabMenu_data();
    void tabMenu();
    void save();
    void fileDialogTitles_data();
    void fileDialogTitles();
    void tabCloseButtonsShow();

private:
    std::unique_ptr<QTemporaryDir> dir;
};

void tst_PictureEdit::initTestCase()
{
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    registerActionType();
}

void tst_PictureEdit::init()
{
    dir.reset(new QTemporaryDir);
    Seams::clearIntervals();
    Seams::setInterval(QStringLiteral("ManageSocket.heartbeat"), 600000);
}

void tst_PictureEdit::cleanup()
{
    Seams::reset();
    Seams::setProgramDir(QStringLiteral(TAVRIN_PROGRAM_DIR));
    ManageSocket::setScreenshotPath(QString());
}

void tst_PictureEdit::addPicture_data()
{
    QTest::addColumn<QString>("file");      // made in the test's folder; "" for an empty path
    QTest::addColumn<QString>("content");   // png, jpg, bmp, garbage, none
    QTest::addColumn<int>("tabs");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("message");

    QTest::newRow("png") << "a.png" << "png" << 1 << "30x20" << "";
    QTest::newRow("jpg") << "a.jpg" << "jpg" << 1 << "30x20" << "";
    QTest::newRow("bmp") << "a.bmp" << "bmp" << 1 << "30x20" << "";
    QTest::newRow("suffix in capitals") << "A.PNG" << "png" << 1 << "30x20" << "";
    QTest::newRow("jpeg is ignored") << "a.jpeg" << "jpg" << 0 << "" << "";
    QTest::newRow("gif is ignored") << "a.gif" << "png" << 0 << "" << "";
    QTest::newRow("tif is ignored") << "a.tif" << "png" << 0 << "" << "";
    QTest::newRow("no suffix") << "png" << "png" << 0 << "" << "";
    QTest::newRow("empty path") << "" << "none" << 0 << "" << "";
    // Why the picture is not shown follows (%path: the file).
    QTest::newRow("not a picture") << "broken.png" << "garbage" << 0 << "" << "open file failed!\nthe file is no PNG picture";
    QTest::newRow("missing file") << "missing.png" << "none" << 0 << ""
                                  << "open file failed!\nopen file(%path) failed\nthe file or its folder does not exist";
    QTest::newRow("suffix lies about the format")
        << "jpeg-inside.png" << "jpg" << 0 << "" << "open file failed!\nthe file is no PNG picture";
}

void tst_PictureEdit::addPicture()
{
    QFETCH(QString, file);
    QFETCH(QString, content);
    QFETCH(int, tabs);
    QFETCH(QString, label);
    QFETCH(QString, message);
    QString path;
    if (!file.isEmpty()) {
        path = dir->filePath(file);
        if (content == QLatin1String("garbage"))
            writeBytes(path, "not a picture at all");
        else if (content != QLatin1String("none"))
            writePicture(path, QSize(30, 20), content.toUpper().toLatin1().constData());
    }
    MessageBoxScript boxes;
    boxes.answer(QMessageBox::Ok);
    PictureEdit window(nullptr, nullptr);
    const LogCapture log;
    window.addPicture(path);
    // What the picture reader said of a file it could not decode is kept in
    // the log; the user reads the program's words.
    const QStringList logged = log.linesWith(QStringLiteral("Critical"), QStringLiteral("the picture was not decoded"));
    QCOMPARE(logged.size(), message.contains(QLatin1String("is no PNG picture")) ? 1 : 0);
    QCOMPARE(window.form()._tab_widget_pictures->count(), tabs);
    QCOMPARE(window.paths().size(), tabs);
    QCOMPARE(window.views().size(), tabs);
    QCOMPARE(window.form()._label_size->text(), label);
    QCOMPARE(texts(boxes), message.isEmpty() ? QStringList() : QStringList{message.replace("%path", path)});
    if (tabs == 1) {
        QCOMPARE(window.form()._tab_widget_pictures->tabText(0), file);
        QCOMPARE(window.currentImage().size(), QSize(30, 20));
        // The picker knows the picture and offers the formats.
        QCOMPARE(window.colourPicker()->currentPictureSize(), QSize(30, 20));
        QVERIFY(window.colourPicker()->form()._combo_format->count() > 0);
    }
}

// The view around a picture smaller than itself (and under its transparent
// parts) shows the dark ground of the program's look, not a light base.
void tst_PictureEdit::groundAroundThePictureIsDark()
{
    QImage picture(30, 20, QImage::Format_ARGB32);
    picture.fill(qRgb(10, 120, 200));
    picture.setPixel(0, 0, qRgba(0, 0, 0, 0));
    QVERIFY(picture.save(dir->filePath("small.png"), "PNG"));
    ProgramStyle style;
    QVERIFY(style.applied());
    PictureEdit window(nullptr, nullptr);
    window.resize(700, 500);
    window.addPicture(dir->filePath("small.png"));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QWidget* viewport = window.currentView()->viewport();
    const QImage shown = viewport->grab().toImage();
    QVERIFY(shown.width() > 100 && shown.height() > 100);
    QCOMPARE(QColor(shown.pixel(10, 10)), QColor(10, 120, 200));
    for (const QPoint& ground : {QPoint(0, 0), QPoint(shown.width() - 5, 10), QPoint(10, shown.height() - 5),
                                 QPoint(shown.width() - 5, shown.height() - 5)}) {
        const QColor colour(shown.pixel(ground));
        QVERIFY2(colour.lightness() < 64, qPrintable(QStringLiteral("%1 at %2,%3")
                                                         .arg(colour.name()).arg(ground.x()).arg(ground.y())));
    }
    // Nor does a light frame line run round it.
    const QImage view = window.currentView()->grab().toImage();
    for (const QPoint& edge : {QPoint(0, view.height() / 2), QPoint(view.width() / 2, view.height() - 1)}) {
        const QColor colour(view.pixel(edge));
        QVERIFY2(colour.lightness() < 96, qPrintable(QStringLiteral("%1 at %2,%3")
                                                         .arg(colour.name()).arg(edge.x()).arg(edge.y())));
    }
}

void tst_PictureEdit::reopeningSelectsTheTab()
{
    const QString a = writePicture(dir->filePath("a.png"), QSize(30, 20), "PNG");
    writePicture(dir->filePath("b.png"), QSize(40, 10), "PNG");
    QVERIFY(QFile::link(a, dir->filePath("link.png")));
    PictureEdit window(nullptr, nullptr);
    window.addPicture(a);
    window.addPicture(dir->filePath("b.png"));
    QCOMPARE(window.form()._tab_widget_pictures->currentIndex(), 1);
    QCOMPARE(window.form()._label_size->text(), QStringLiteral("40x10"));
    for (const QString& same : {a, dir->path() + "/./a.png", dir->filePath("link.png")}) {
        window.form()._tab_widget_pictures->setCurrentIndex(1);
        window.addPicture(same);
        QCOMPARE(window.form()._tab_widget_pictures->count(), 2);
        QCOMPARE(window.form()._tab_widget_pictures->currentIndex(), 0);
        QCOMPARE(window.form()._label_size->text(), QStringLiteral("30x20"));
    }
}

// Screenshots are named by the time they were taken: in a narrow window
// every tab still shows its name's start and end (where the time differs),
// none is scrolled out of sight.
void tst_PictureEdit::tabsShowTheirNamesInANarrowWindow()
{
    const QStringList names{"20261214061608.png", "20261214061845.png"};
    // The picker takes its place beside the window on a screen of 1280 x 720.
    Seams::availableGeometry = [](const QWidget*) { return QRect(0, 0, 1280, 720); };
    PictureEdit window(nullptr, nullptr);
    for (const QString& name : names)
        window.addPicture(writePicture(dir->filePath(name), QSize(30, 20), "PNG"));
    window.setGeometry(0, 0, 1059, 622);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTabBar* bar = window.form()._tab_widget_pictures->tabBar();
    QTRY_VERIFY(bar->width() < 400);
    for (int tab = 0; tab < names.size(); ++tab)
        QVERIFY2(bar->rect().contains(bar->tabRect(tab)),
                 qPrintable(QString("tab %1 at %2..%3 in a bar of %4").arg(tab).arg(bar->tabRect(tab).left())
                                .arg(bar->tabRect(tab).right()).arg(bar->width())));
}

void tst_PictureEdit::dropping_data()
{
    QTest::addColumn<QString>("target");  // "window" or "view"
    QTest::addColumn<QStringList>("urls"); // file names in the test's folder; "http:" for a remote URL
    QTest::addColumn<QStringList>("tabs");
    QTest::newRow("a picture on the window") << "window" << QStringList{"b.png"} << QStringList{"a.png", "b.png"};
    QTest::newRow("a picture on the view") << "view" << QStringList{"b.png"} << QStringList{"a.png", "b.png"};
    QTest::newRow("only the first of several") << "view" << QStringList{"b.png", "c.png"}
                                               << QStringList{"a.png", "b.png"};
    QTest::newRow("an open picture selects its tab") << "view" << QStringList{"a.png"} << QStringList{"a.png"};
    QTest::newRow("another suffix is ignored") << "window" << QStringList{"d.gif"} << QStringList{"a.png"};
    QTest::newRow("a remote URL is ignored") << "view" << QStringList{"http:"} << QStringList{"a.png"};
}

void tst_PictureEdit::dropping()
{
    QFETCH(QString, target);
    QFETCH(QStringList, urls);
    QFETCH(QStringList, tabs);
    for (const char* name : {"a.png", "b.png", "c.png"})
        writePicture(dir->filePath(name), QSize(6, 4), "PNG");
    writePicture(dir->filePath("d.gif"), QSize(6, 4), "PNG");
    PictureEdit window(nullptr, nullptr);
    window.resize(800, 500);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.addPicture(dir->filePath("a.png"));
    window.form()._tab_widget_pictures->setCurrentIndex(0);

    QMimeData data;
    QList<QUrl> list;
    for (const QString& name : urls)
        list << (name == QLatin1String("http:") ? QUrl(QStringLiteral("http://127.0.0.1/b.png"))
                                                : QUrl::fromLocalFile(dir->filePath(name)));
    data.setUrls(list);
    QWidget* on = target == QLatin1String("view") ? window.currentView()->viewport() : static_cast<QWidget*>(&window);
    const QPoint at(on->width() / 2, on->height() / 2);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(on, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(on, &drop);
    QStringList names;
    for (const QString& path : window.paths())
        names << QFileInfo(path).fileName();
    QCOMPARE(names, tabs);
    QCOMPARE(window.form()._tab_widget_pictures->currentIndex(), tabs.size() - 1);
}

// Whichever way a picture comes (the load button, a drop on the window or
// on a picture), it is read only when it is a regular file, opened without
// waiting: a pipe or a device under a picture's name is refused by name.
void tst_PictureEdit::onlyRegularFilesAreRead_data()
{
    QTest::addColumn<QString>("road");   // load, window, view
    QTest::addColumn<QString>("kind");   // pipe, device link
    for (const char* road : {"load", "window", "view"}) {
        QTest::newRow(qPrintable(QString("%1, a named pipe").arg(road))) << road << "pipe";
        QTest::newRow(qPrintable(QString("%1, a link to a device").arg(road))) << road << "device link";
    }
}

void tst_PictureEdit::onlyRegularFilesAreRead()
{
    QFETCH(QString, road);
    QFETCH(QString, kind);
    writePicture(dir->filePath("a.png"), QSize(6, 4), "PNG");
    const QString refused = dir->filePath("refused.png");
    if (kind == "pipe")
        QVERIFY(makePipe(refused));
    else
        QVERIFY(QFile::link("/dev/zero", refused));
    PictureEdit window(nullptr, nullptr);
    window.resize(800, 500);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.addPicture(dir->filePath("a.png"));
    MessageBoxScript boxes;
    boxes.answer(QMessageBox::Ok);
    {
        std::unique_ptr<PipeWatch> watch(kind == "pipe" ? new PipeWatch(refused) : nullptr);
        if (road == "load") {
            Seams::getOpenFileName = [&](QWidget*, const QString&, const QString&, const QString&) {
                return refused;
            };
            window.form()._button_load->click();
        } else {
            QMimeData data;
            data.setUrls({QUrl::fromLocalFile(refused)});
            QWidget* on = road == "view" ? window.currentView()->viewport() : static_cast<QWidget*>(&window);
            const QPoint at(on->width() / 2, on->height() / 2);
            QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(on, &enter);
            QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(on, &drop);
        }
        QVERIFY2(!watch || watch->finish(), "the picture window waited on the pipe");
    }
    QCOMPARE(window.paths(), QStringList{dir->filePath("a.png")});
    const QStringList shown = texts(boxes);
    QCOMPARE(shown.size(), 1);
    QVERIFY2(shown.first().startsWith("open file failed!") && shown.first().contains(refused),
             qPrintable(shown.first()));
}

// A picture's header is read before its pixels: one far beyond any
// phone's screen (a few kilobytes on disk can stand for gigabytes) is
// refused with its size named, and the pictures already open stay.
void tst_PictureEdit::hugePicturesAreRefused_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("accepted");
    const int side = PictureEdit::kMaxPictureSide;
    QTest::newRow("a phone's screenshot") << QSize(1440, 3200) << true;
    QTest::newRow("at the longest side") << QSize(side, 1) << true;
    QTest::newRow("one pixel wider") << QSize(side + 1, 1) << false;
    QTest::newRow("one pixel taller") << QSize(1, side + 1) << false;
    QTest::newRow("far too wide") << QSize(200000, 1) << false;
    QTest::newRow("sides within, pixels beyond") << QSize(16000, 4001) << false;
    QTest::newRow("at the pixel count") << QSize(16000, 4000) << true;
}

void tst_PictureEdit::hugePicturesAreRefused()
{
    QFETCH(QSize, size);
    QFETCH(bool, accepted);
    QCOMPARE(PictureEdit::pictureSizeAccepted(size), accepted);
    // One bit a pixel keeps the fixture small in memory and on disk.
    QImage picture(size, QImage::Format_Mono);
    picture.fill(0);
    const QString path = dir->filePath("big.png");
    QVERIFY(picture.save(path, "PNG"));
    writePicture(dir->filePath("a.png"), QSize(6, 4), "PNG");
    MessageBoxScript boxes;
    boxes.answer(QMessageBox::Ok);
    PictureEdit window(nullptr, nullptr);
    window.addPicture(dir->filePath("a.png"));
    window.addPicture(path);
    if (accepted) {
        QCOMPARE(window.paths(), (QStringList{dir->filePath("a.png"), path}));
        QCOMPARE(window.currentImage().size(), size);
        QCOMPARE(texts(boxes), QStringList());
        return;
    }
    QCOMPARE(window.paths(), QStringList{dir->filePath("a.png")});
    QCOMPARE(window.form()._label_size->text(), QStringLiteral("6x4"));
    const QStringList shown = texts(boxes);
    QCOMPARE(shown.size(), 1);
    const QString named = QStringLiteral("%1 x %2 pixels").arg(size.width()).arg(size.height());
    QVERIFY2(shown.first().startsWith("open file failed!") && shown.first().contains(named),
             qPrintable(shown.first()));
}

void tst_PictureEdit::screenshotRequest_data()
{
    QTest::addColumn<QString>("radio");
    QTest::addColumn<int>("orientation");
    QTest::addColumn<QString>("failure");  // "", "oversize", "folder", "no picture"
    QTest::addColumn<QString>("phone");    // how the stand-in answers (a misbehaviour)
    QTest::addColumn<int>("chunk");        // the stand-in's chunks, in bytes
    QTest::addColumn<QString>("shown");    // the picture's size, as the window shows it
    // The stand-in's screen is upright, or on its side, as the phone is held.
    QTest::newRow("home down") << "_radio_down" << 0 << "" << "none" << 65536 << "320x480";
    QTest::newRow("home right") << "_radio_right" << 1 << "" << "none" << 65536 << "480x320";
    QTest::newRow("home left") << "_radio_left" << 2 << "" << "none" << 65536 << "480x320";
    // A picture's first chunk may be shorter than its PNG signature.
    QTest::newRow("chunks of 1 byte") << "_radio_down" << 0 << "" << "none" << 1 << "320x480";
    QTest::newRow("chunks of 4 bytes") << "_radio_right" << 1 << "" << "none" << 4 << "480x320";
    QTest::newRow("chunks of 7 bytes") << "_radio_left" << 2 << "" << "none" << 7 << "480x320";
    QTest::newRow("announced above the limit") << "_radio_down" << 0 << "oversize" << "none" << 65536 << "";
    QTest::newRow("screenshots folder not writable") << "_radio_down" << 0 << "folder" << "none" << 65536 << "";
    // Two chunks run past the picture's size; the whole picture follows in
    // one chunk, which is the picture.
    QTest::newRow("past the size twice, then whole")
        << "_radio_down" << 0 << "" << "screen-overrun" << 65536 << "320x480";
    // Half a picture, then nothing more of it while the phone goes on
    // answering the heartbeat: the wait ends at its bound.
    QTest::newRow("half a picture, then heartbeats only")
        << "_radio_down" << 0 << "no picture" << "screen-cut" << 65536 << "";
}

void tst_PictureEdit::screenshotRequest()
{
    QFETCH(QString, radio);
    QFETCH(int, orientation);
    QFETCH(QString, failure);
    QFETCH(QString, phone);
    QFETCH(int, chunk);
    QFETCH(QString, shown);
    PhoneStandIn::Misbehaviour mode;
    QVERIFY(PhoneStandIn::misbehaviourFromName(phone, &mode));
    // The phone that keeps the wait going answers every heartbeat; the
    // wait's bound is short for it only, so that no other row's picture
    // races the bound.  The link takes three silent ticks of the heartbeat
    // for a lost phone: at a tick of a second, only a machine that kept the
    // stand-in or the link from running for three seconds would reconnect
    // (at 100 ms a loaded machine did), and a few ticks still fall inside
    // the wait.
    if (mode == PhoneStandIn::Misbehaviour::ScreenCut) {
        Seams::setInterval(QStringLiteral("ManageSocket.screenshotWait"), 4000);
        Seams::setInterval(QStringLiteral("ManageSocket.heartbeat"), 1000);
    }
    QFile blocker(dir->filePath("blocker"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    ManageSocket::setScreenshotPath(failure == QLatin1String("folder") ? dir->filePath("blocker/below")
                                                                       : dir->filePath("shots"));
    auto options = StandIn::options(QStringLiteral("127.0.0.61"));
    options.screenshotChunk = chunk;
    auto host = StandIn::start(options);
    Link link;
    QVERIFY(link.start(QStringLiteral("127.0.0.61"), host->tcpPort()));
    if (failure == QLatin1String("oversize"))
        mode = PhoneStandIn::Misbehaviour::Silence;
    host->call([mode](PhoneStandIn* s) { s->setMisbehaviour(mode); });

    MessageBoxScript boxes;
    boxes.answer(QMessageBox::Ok);
    PictureEdit window(&link.action, nullptr);
    // A failure is said once the wait is over, not under a wait still shown.
    bool waitUnderTheTip = false;
    boxes.whileOpen([&](const MessageBoxCall&) { waitUnderTheTip = window.waitDialog()->isVisible(); });
    window.SetIsConnected(true);
    window.findChild<QRadioButton*>(radio)->setChecked(true);
    window.form()._button_catch->click();
    QVERIFY(window.waitDialog()->isVisible());
    QTRY_COMPARE(host->count(21), 1);
    // The heartbeat goes on meanwhile: the screenshot's request is the
    // last of its kind, not the last of all.
    const auto request = StandIn::parse(host->requests(21).last().frame);
    QCOMPARE(int(request.device_screen_req().script_coordinate()), orientation);

    if (failure == QLatin1String("oversize")) {
        host->call([](PhoneStandIn* s) { s->sendScreenshot(QByteArray(100, 'x'), 50, 65ull * 1024 * 1024); });
    }
    QTRY_VERIFY_WITH_TIMEOUT(!window.waitDialog()->isVisible(), 20000);
    if (failure.isEmpty()) {
        QCOMPARE(window.form()._tab_widget_pictures->count(), 1);
        QVERIFY(window.paths().first().startsWith(dir->filePath("shots") + "/"));
        QCOMPARE(window.form()._label_size->text(), shown);  // the stand-in's picture
        QCOMPARE(texts(boxes), QStringList());
    } else {
        QCOMPARE(window.form()._tab_widget_pictures->count(), 0);
        QCOMPARE(texts(boxes), QStringList{"catch screen failed"});
        QVERIFY(!waitUnderTheTip);
    }
    if (mode == PhoneStandIn::Misbehaviour::ScreenCut) {
        // The phone answered the heartbeat all along, on its one connection:
        // the bound ended the wait, not a lost link.
        QVERIFY(host->count(19) > 1);
        QCOMPARE(host->connections(), 1);
    }
}

// The user gives up a screenshot (Escape on the wait, or the window
// closed) and asks again: what opens is the picture of the last request,
// never that of one given up, and only that picture is saved.
void tst_PictureEdit::screenshotGivenUp_data()
{
    QTest::addColumn<QString>("phone");  // "screen-late": the stand-in answers; "silence": the test does
    QTest::addColumn<QString>("how");    // "escape" or "close"
    QTest::addColumn<int>("givenUp");    // requests given up before the last
    QTest::addColumn<QString>("shown");  // the picture the window opens, by its size
    // The rest of the first (upright) picture comes after the second
    // request, ahead of that one's own (on its side).
    QTest::newRow("Escape while the first picture comes, then on the right")
        << "screen-late" << "escape" << 1 << "480x320";
    QTest::newRow("the window closed while the first picture comes, then on the right")
        << "screen-late" << "close" << 1 << "480x320";
    QTest::newRow("three requests, the first two given up") << "silence" << "escape" << 2 << "20x20";
}

void tst_PictureEdit::screenshotGivenUp()
{
    QFETCH(QString, phone);
    QFETCH(QString, how);
    QFETCH(int, givenUp);
    QFETCH(QString, shown);
    ManageSocket::setScreenshotPath(dir->filePath("shots"));
    auto options = StandIn::options(QStringLiteral("127.0.0.63"));
    options.screenshotChunk = 1000;
    auto host = StandIn::start(options);
    Link link;
    QVERIFY(link.start(QStringLiteral("127.0.0.63"), host->tcpPort()));
    PhoneStandIn::Misbehaviour mode;
    QVERIFY(PhoneStandIn::misbehaviourFromName(phone, &mode));
    host->call([mode](PhoneStandIn* s) { s->setMisbehaviour(mode); });
    // The phone's "started" marks the end of what it sent before: the
    // window has had all of that when the mark reaches it.
    int marks = 0;
    connect(&link.action, &RunScriptAction::stopRunning, this, [&marks] { ++marks; });
    const auto mark = [&] {
        const int before = marks;
        host->call([](PhoneStandIn* s) { s->sendStarted(); });
        QTRY_COMPARE(marks, before + 1);
    };

    MessageBoxScript boxes;
    PictureEdit window(&link.action, nullptr);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.SetIsConnected(true);
    QSignalSpy given(&window, &PictureEdit::screenshotGivenUp);
    for (int i = 0; i <= givenUp; ++i) {
        if (i == givenUp)
            window.findChild<QRadioButton*>(QStringLiteral("_radio_right"))->setChecked(true);
        window.form()._button_catch->click();
        QVERIFY(window.waitDialog()->isVisible());
        QTRY_COMPARE(host->count(21), i + 1);
        if (i == givenUp)
            break;
        mark();  // the first half of a slow phone's picture has come
        if (how == QLatin1String("escape")) {
            QTest::keyClick(window.waitDialog(), Qt::Key_Escape);
        } else {
            window.close();
            window.show();
        }
        QVERIFY(!window.waitDialog()->isVisible());
        QCOMPARE(given.count(), i + 1);
    }
    if (phone == QLatin1String("silence")) {
        host->call([](PhoneStandIn* s) {
            for (const QSize& size : {QSize(30, 40), QSize(40, 30), QSize(20, 20)})
                s->sendScreenshot(StandIn::picture(size), 7);
        });
    }
    QTRY_VERIFY_WITH_TIMEOUT(!window.waitDialog()->isVisible(), 20000);
    mark();
    QCOMPARE(window.form()._tab_widget_pictures->count(), 1);
    QCOMPARE(window.form()._label_size->text(), shown);
    QCOMPARE(texts(boxes), QStringList());
    QCOMPARE(QDir(dir->filePath("shots")).entryList(QDir::Files | QDir::Hidden),
             QStringList{QFileInfo(window.paths().first()).fileName()});
}

void tst_PictureEdit::screenshotWithoutDevice()
{
    MessageBoxScript boxes;
    boxes.answer(QMessageBox::Ok);
    PictureEdit window(nullptr, nullptr);
    QSignalSpy requests(&window, &PictureEdit::screenshot);
    window.form()._button_catch->click();
    QCOMPARE(texts(boxes), QStringList{"please connect device first"});
    QCOMPARE(requests.count(), 0);
    QVERIFY(!window.waitDialog()->isVisible());
    // The wait dialog's animation is in the program's resources.
    QMovie animation(QStringLiteral(":/wait.gif"));
    QVERIFY(animation.isValid());
    QCOMPARE(animation.frameCount(), 8);
}

void tst_PictureEdit::disconnectDuringTheWait()
{
    auto options = StandIn::options(QStringLiteral("127.0.0.62"));
    options.misbehaviour = PhoneStandIn::Misbehaviour::None;
    auto host = StandIn::start(options);
    Link link;
    QVERIFY(link.start(QStringLiteral("127.0.0.62"), host->tcpPort()));
    host->call([](PhoneStandIn* s) { s->setMisbehaviour(PhoneStandIn::Misbehaviour::Silence); });
    MessageBoxScript boxes;
    PictureEdit window(&link.action, nullptr);
    window.SetIsConnected(true);
    window.form()._button_catch->click();
    QTRY_COMPARE(host->count(21), 1);
    QVERIFY(window.waitDialog()->isVisible());
    // The main window reports the lost link: the wait ends without a word.
    window.SetIsConnected(false);
    QVERIFY(!window.waitDialog()->isVisible());
    QCOMPARE(texts(boxes), QStringList());
}

void tst_PictureEdit::answerWithoutAWorker()
{
    // The worker has no link yet (its thread never ran) or its link is not
    // connected: the request fails at once instead of waiting for ever.
    MessageBoxScript boxes;
    boxes.answer(QMessageBox::Ok);
    boxes.answer(QMessageBox::Ok);
    RunScriptAction idle;
    PictureEdit window(&idle, nullptr);
    window.SetIsConnected(true);
    window.form()._button_catch->click();
    QTRY_VERIFY(!window.waitDialog()->isVisible());

    Link link;
    QVERIFY(link.startThread());
    PictureEdit second(&link.action, nullptr);
    second.SetIsConnected(true);
    second.form()._button_catch->click();
    QTRY_VERIFY(!second.waitDialog()->isVisible());
    QCOMPARE(texts(boxes), QStringList({"catch screen failed", "catch screen failed"}));
}

void tst_PictureEdit::pickerPosition_data()
{
    QTest::addColumn<QPoint>("window");
    QTest::addColumn<QPoint>("offset");
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<QPoint>("expected");
    const QRect wide(0, 0, 1920, 1080);
    // A stored offset from the window, pushed back into the screen.
    QTest::newRow("beside the window") << QPoint(0, 0) << QPoint(1059, 0) << wide << QPoint(1059, 0);
    QTest::newRow("beside, pushed back into the screen") << QPoint(300, 40) << QPoint(1059, 0) << wide
                                                         << QPoint(1920 - 785, 40);
    QTest::newRow("a stored offset") << QPoint(100, 100) << QPoint(-50, 20) << wide << QPoint(50, 120);
    QTest::newRow("left of the screen") << QPoint(10, 10) << QPoint(-50, -30) << wide << QPoint(0, 0);
    QTest::newRow("below the screen") << QPoint(10, 900) << QPoint(0, 0) << wide << QPoint(10, 1080 - 620);
    QTest::newRow("not under a panel at the top") << QPoint(10, 40) << QPoint(0, -30) << QRect(0, 32, 1920, 1048)
                                                  << QPoint(10, 32);
    QTest::newRow("a second screen to the right stays there")
        << QPoint(2000, 100) << QPoint(1059, 0) << QRect(1920, 0, 1920, 1080) << QPoint(3840 - 785, 100);
}

void tst_PictureEdit::pickerPosition()
{
    QFETCH(QPoint, window);
    QFETCH(QPoint, offset);
    QFETCH(QRect, screen);
    QFETCH(QPoint, expected);
    QCOMPARE(PictureEdit::pickerPosition(window, offset, QSize(785, 620), screen), expected);
}

void tst_PictureEdit::firstPickerPlace_data()
{
    QTest::addColumn<QRect>("window");
    QTest::addColumn<bool>("placed");
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<QRect>("windowAfter");
    QTest::addColumn<QPoint>("picker");
    const QRect wide(0, 0, 1920, 1080);
    const QRect laptop(0, 0, 1600, 900);
    QTest::newRow("room on the right") << QRect(0, 0, 1059, 622) << true << wide << QRect(0, 0, 1059, 622)
                                       << QPoint(1059, 0);
    QTest::newRow("room on the left only") << QRect(861, 100, 1059, 622) << true << wide
                                           << QRect(861, 100, 1059, 622) << QPoint(76, 100);
    QTest::newRow("no room: the window narrows") << QRect(0, 0, 1059, 622) << true << laptop
                                                 << QRect(0, 0, 815, 622) << QPoint(815, 0);
    QTest::newRow("no room: the window moves left first") << QRect(300, 50, 700, 622) << true << laptop
                                                          << QRect(115, 50, 700, 622) << QPoint(815, 50);
    QTest::newRow("picker kept inside the screen's height") << QRect(0, 500, 900, 300) << true << wide
                                                            << QRect(0, 500, 900, 300) << QPoint(900, 460);
    QTest::newRow("a second screen to the right") << QRect(1920, 0, 1059, 622) << true << QRect(1920, 0, 1920, 1080)
                                                  << QRect(1920, 0, 1059, 622) << QPoint(2979, 0);
    QTest::newRow("below the screen's bottom: moved up") << QRect(0, 500, 1059, 622) << true << wide
                                                         << QRect(0, 458, 1059, 622) << QPoint(1059, 458);
    QTest::newRow("higher than the screen: lowered") << QRect(0, 0, 900, 1200) << true << wide
                                                     << QRect(0, 0, 900, 1080) << QPoint(900, 0);
    QTest::newRow("never lower than its layout") << QRect(0, 0, 900, 600) << true << QRect(0, 0, 1920, 200)
                                                 << QRect(0, 0, 900, 300) << QPoint(900, 0);
    // Where the window manager put it does not count.
    QTest::newRow("nobody placed it: centred at the top") << QRect(400, 442, 1059, 622) << false << wide
                                                          << QRect(38, 0, 1059, 622) << QPoint(1097, 0);
    QTest::newRow("nobody placed it, below a panel") << QRect(0, 0, 1059, 622) << false << QRect(0, 32, 1920, 1048)
                                                     << QRect(38, 32, 1059, 622) << QPoint(1097, 32);
    QTest::newRow("nobody placed it, no room: from the left edge")
        << QRect(500, 300, 1059, 622) << false << laptop << QRect(0, 0, 815, 622) << QPoint(815, 0);
}

// The first time the picker shows, it stands beside the window and never
// over it, as long as the screen can hold both side by side; the window
// lies on the screen.
void tst_PictureEdit::firstPickerPlace()
{
    QFETCH(QRect, window);
    QFETCH(bool, placed);
    QFETCH(QRect, screen);
    QFETCH(QRect, windowAfter);
    QFETCH(QPoint, picker);
    const QSize size(785, 620);
    const PictureEdit::FirstPlace place =
        PictureEdit::firstPickerPlace(window, size, screen, QSize(400, 300), placed);
    QCOMPARE(place.window, windowAfter);
    QCOMPARE(place.picker, picker);
    QVERIFY(!place.window.intersects(QRect(place.picker, size)));
    if (screen.height() >= size.height()) {
        QVERIFY(screen.contains(QRect(place.picker, size)));
        QVERIFY(screen.contains(place.window));
    }
}

void tst_PictureEdit::pickerBoxesShowWholeTexts_data()
{
    QTest::addColumn<QString>("translation");
    QTest::newRow("source texts") << QString();
    QTest::newRow("Chinese") << "tavrin_cn.qm";
    QTest::newRow("English") << "tavrin_en.qm";
}

// The three direction boxes sit in a crowded row of the picker: each is
// still wide enough for its longest item, in every language.
void tst_PictureEdit::pickerBoxesShowWholeTexts()
{
    QFETCH(QString, translation);
    RowLanguage language(translation);
    QVERIFY(language.loaded());
    PictureEdit window(nullptr, nullptr);
    language.release();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(window.colourPicker()));
    auto& form = window.colourPicker()->form();
    for (QComboBox* box : {form.comboBox_v, form.comboBox_h, form.comboBox_priority}) {
        int widest = 0;
        for (int i = 0; i < box->count(); ++i)
            widest = qMax(widest, box->fontMetrics().horizontalAdvance(box->itemText(i)));
        QStyleOptionComboBox option;
        option.initFrom(box);
        const QRect text =
            box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box);
        QVERIFY2(text.width() >= widest,
                 qPrintable(QString("%1: %2 for %3").arg(box->currentText()).arg(text.width()).arg(widest)));
    }
}

void tst_PictureEdit::rotation()
{
    PictureEdit window(nullptr, nullptr);
    QImage image(720, 1280, QImage::Format_RGB32);
    image.fill(Qt::black);
    image.setPixel(0, 0, qRgb(255, 0, 0));
    image.save(dir->filePath("tall.png"));
    window.addPicture(dir->filePath("tall.png"));
    window.form()._button_rotate_right->click();
    QCOMPARE(window.form()._label_size->text(), QStringLiteral("1280x720"));
    QCOMPARE(window.colourPicker()->currentPictureSize(), QSize(1280, 720));
    QCOMPARE(window.currentImage().size(), QSize(1280, 720));
    // Turned right, the top-left pixel is now top right.
    QCOMPARE(QColor(window.currentImage().pixel(1279, 0)), QColor(255, 0, 0));
    for (int i = 0; i < 3; ++i)
        window.form()._button_rotate_right->click();
    QCOMPARE(window.form()._label_size->text(), QStringLiteral("720x1280"));
    QCOMPARE(window.currentImage(), image.convertToFormat(window.currentImage().format()));
    window.form()._button_rotate_left->click();
    QCOMPARE(QColor(window.currentImage().pixel(0, 719)), QColor(255, 0, 0));
}

void tst_PictureEdit::closingUpdatesTheLabel()
{
    PictureEdit window(nullptr, nullptr);
    window.addPicture(writePicture(dir->filePath("a.png"), QSize(10, 11), "PNG"));
    window.addPicture(writePicture(dir->filePath("b.png"), QSize(20, 21), "PNG"));
    window.addPicture(writePicture(dir->filePath("c.png"), QSize(30, 31), "PNG"));
    window.form()._tab_widget_pictures->setCurrentIndex(1);
    QCOMPARE(window.form()._label_size->text(), QStringLiteral("20x21"));
    window.closeTab(1);
    QCOMPARE(window.paths(), QList<QString>({dir->filePath("a.png"), dir->filePath("c.png")}));
    QCOMPARE(window.form()._label_size->text(), QStringLiteral("30x31"));
    QCOMPARE(window.colourPicker()->currentPictureSize(), QSize(30, 31));
}

void tst_PictureEdit::tabMenu_data()
{
    QTest::addColumn<int>("action");
    QTest::addColumn<int>("tab");  // -1: beside the tabs
    QTest::addColumn<QStringList>("left");
    QTest::newRow("close current picture") << 1 << 1 << QStringList{"a.png", "c.png", "d.png"};
    QTest::newRow("close other picture") << 2 << 1 << QStringList{"b.png"};
    QTest::newRow("close all picture") << 3 << 2 << QStringList{};
    QTest::newRow("beside the tabs nothing happens") << 3 << -1 << QStringList{"a.png", "b.png", "c.png", "d.png"};
    QTest::newRow("open the folder") << 4 << 0 << QStringList{"a.png", "b.png", "c.png", "d.png"};
}

void tst_PictureEdit::tabMenu()
{
    QFETCH(int, action);
    QFETCH(int, tab);
    QFETCH(QStringList, left);
    QUrl opened;
    Seams::openUrl = [&opened](const QUrl& url) {
        opened = url;
        return true;
    };
    PictureEdit window(nullptr, nullptr);
    window.resize(1000, 600);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    for (const char* name : {"a.png", "b.png", "c.png", "d.png"})
        window.addPicture(writePicture(dir->filePath(name), QSize(5, 5), "PNG"));
    window.colourPicker()->hide();
    QTabBar* bar = window.form()._tab_widget_pictures->tabBar();
    const QPoint at = tab >= 0 ? bar->tabRect(tab).center() : QPoint(bar->width() + 50, 5);
    window.tabMenu()->setProperty("POS_X", at.x());
    window.tabMenu()->setProperty("POS_Y", at.y());
    for (QAction* a : window.tabMenu()->actions()) {
        if (a->data().toInt() == action)
            window.managePictureMenuView(a);
    }
    QStringList names;
    for (const QString& path : window.paths())
        names << QFileInfo(path).fileName();
    QCOMPARE(names, left);
    QCOMPARE(window.form()._tab_widget_pictures->count(), left.size());
    if (action == 4)
        QCOMPARE(opened, QUrl::fromLocalFile(dir->path()));
    else
        QVERIFY(opened.isEmpty());
}

void tst_PictureEdit::save()
{
    PictureEdit window(nullptr, nullptr);
    QImage image(16, 8, QImage::Format_RGB32);
    image.fill(qRgb(1, 2, 3));
    image.save(dir->filePath("pic.png"));
    window.addPicture(dir->filePath("pic.png"));
    window.form()._button_rotate_right->click();

    QString offered;
    QString answer = dir->filePath("out/turned.bmp");
    QDir().mkpath(dir->filePath("out"));
    Seams::getSaveFileName = [&](QWidget*, const QString&, const QString& start, const QString&) {
        offered = start;
        return answer;
    };
    window.form()._button_save->click();
    QCOMPARE(offered, QStringLiteral("./pic.png"));
    QImage saved(answer);
    QCOMPARE(saved.size(), QSize(8, 16));  // the turned picture
    QCOMPARE(QColor(saved.pixel(0, 0)), QColor(1, 2, 3));

    // The next save starts in the folder of the last one; a failed write says so.
    answer = dir->filePath("missing-folder/x.png");
    MessageBoxScript boxes;
    boxes.answer(QMessageBox::Ok);
    window.form()._button_save->click();
    QCOMPARE(offered, dir->filePath("out") + QStringLiteral("/pic.png"));
    QCOMPARE(texts(boxes),
             QStringList{QStringLiteral("save file(%1) failed\nthe file or its folder does not exist").arg(answer)});

    // Cancelled: nothing written, nothing said.
    answer.clear();
    window.form()._button_save->click();
    QCOMPARE(boxes.calls().size(), 1);
}

void tst_PictureEdit::fileDialogTitles_data()
{
    QTest::addColumn<QString>("translation");
    QTest::addColumn<QString>("open");
    QTest::addColumn<QString>("save");
    QTest::newRow("source texts") << QString() << "save" << "save";
    QTest::newRow("Chinese: the open dialog says what it does") << "tavrin_cn.qm" << "打开图片" << "保存";
    QTest::newRow("English: the open dialog says what it does") << "tavrin_en.qm" << "Open Picture" << "Save";
}

void tst_PictureEdit::fileDialogTitles()
{
    QFETCH(QString, translation);
    QFETCH(QString, open);
    QFETCH(QString, save);
    RowLanguage language(translation);
    QVERIFY(language.loaded());
    PictureEdit window(nullptr, nullptr);
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::black);
    image.save(dir->filePath("pic.png"));
    window.addPicture(dir->filePath("pic.png"));
    QString openTitle;
    QString saveTitle;
    Seams::getOpenFileName = [&](QWidget*, const QString& title, const QString&, const QString&) {
        openTitle = title;
        return QString();
    };
    Seams::getSaveFileName = [&](QWidget*, const QString& title, const QString&, const QString&) {
        saveTitle = title;
        return QString();
    };
    window.form()._button_load->click();
    window.form()._button_save->click();
    language.release();
    QCOMPARE(openTitle, open);
    QCOMPARE(saveTitle, save);
}

// Under the program's style sheet each picture tab's close button stands
// out from its tab (the style's own is dark on the dark tab).
void tst_PictureEdit::tabCloseButtonsShow()
{
    ProgramStyle style;
    QVERIFY(style.applied());
    PictureEdit window(nullptr, nullptr);
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::black);
    for (const char* name : {"a.png", "b.png"}) {
        image.save(dir->filePath(name));
        window.addPicture(dir->filePath(name));
    }
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTabBar* bar = window.form()._tab_widget_pictures->tabBar();
    for (int tab = 0; tab < bar->count(); ++tab) {
        // A narrow window scrolls its tabs: the current one is in view.
        bar->setCurrentIndex(tab);
        QWidget* close = bar->tabButton(tab, QTabBar::RightSide);
        QVERIFY(close);
        QTRY_VERIFY(close->isVisible() && bar->rect().contains(close->geometry()));
        const QImage shot = window.grab().toImage();
        const QPoint tabLeft = bar->mapTo(&window, bar->tabRect(tab).topLeft());
        const int middle = tabLeft.y() + bar->tabRect(tab).height() / 2;
        const int ground = QColor(shot.pixel(tabLeft.x() + 2, middle)).lightness();
        const QRect button(close->mapTo(&window, QPoint(0, 0)), close->size());
        int light = 0;
        for (int y = button.top(); y <= button.bottom(); ++y)
            for (int x = button.left(); x <= button.right(); ++x)
                light += QColor(shot.pixel(x, y)).lightness() > ground + 60;
        QVERIFY2(light >= 6, qPrintable(QString("tab %1: %2 pixels light on the tab's ground").arg(tab).arg(light)));
    }
}

TAVRIN_TEST_MAIN(tst_PictureEdit)
#include "tst_pictureedit.moc"
