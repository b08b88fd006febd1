// The side panel's two lists: the saved devices read from and written to the
// setting "IPS" (hostile names and ports included), removed by their close
// icon and connected by a double click; the call stack of a stopped script,
// its frame texts shortened, the stop reported, frames picked by a double
// click, and no row left pointing into a tree that was freed.

#include <QListView>
#include <QScrollBar>
#include <QSettings>
#include <QSplitter>
#include <QStandardItemModel>
#include <QtTest>

#include "commands/mycommand.h"
#include "device/tvaluecomponent.h"
#include "editor/linepiece.h"
#include "common/language.h"
#include "common/storefiles.h"
#include "tests/common/fulldisk.h"
#include "tests/common/storerefusals.h"
#include "tests/common/testmain.h"

namespace {

// A leaf that counts its destruction.
class Probe : public TValueLeaf
{
public:
    Probe(int* deleted, TValueComponent* parent)
        : TValueLeaf(QStringLiteral("v"), QStringLiteral("1"), parent), m_deleted(deleted) {}
    ~Probe() override { ++*m_deleted; }

private:
    int* m_deleted;
};

// A stack root whose frames bear the given texts; each frame holds a probe.
TValueComponent* stackOf(const QStringList& frames, int* deleted)
{
    auto* root = new TValueComposite(QString(), QString(), nullptr);
    for (const QString& text : frames) {
        auto* frame = new TValueComposite(text, QString(), root);
        root->add(frame);
        frame->add(new Probe(deleted, frame));
    }
    return root;
}

struct Panel {
    QSplitter splitter;
    MyCommand* panel = nullptr;
    Panel()
    {
        splitter.addWidget(new QWidget);
        panel = new MyCommand(&splitter, &splitter);
        splitter.addWidget(panel);
        // Tall enough for the six page buttons: their column needs no
        // scroll bar, and the pages have the panel's width less the buttons.
        splitter.resize(900, 600);
        panel->initIPsView();
        panel->initCallStackView();
        splitter.show();
    }
    QStringList rows(QStandardItemModel* model) const
    {
        QStringList texts;
        for (int row = 0; row < model->rowCount(); ++row)
            texts << model->item(row)->text();
        return texts;
    }
};

// What the panel reported through updateVariableInfo.
struct Report {
    QString file;
    int line;
    TValueComponent* frame;
    bool atStop;
};

struct Reports : QList<Report> {
    explicit Reports(MyCommand* panel)
    {
        QObject::connect(panel, &MyCommand::updateVariableInfo, panel,
                         [this](QString file, int line, TValueComponent* frame, bool atStop) {
                             append({file, line, frame, atStop});
                         });
    }
};

QString storedIps()
{
    return QSettings().value(QStringLiteral("TOTAL/IPS")).toString();
}

} // namespace

class tst_PanelLists : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        saveDefaultLanguageVersion(2);
        QSettings().remove(QStringLiteral("TOTAL/IPS"));
    }

    void savedDevicesRead_data();
    void savedDevicesRead();
    void deviceAdded_data();
    void deviceAdded();
    void deviceRemovedAndConnected();

    void callStack_data();
    void callStack();
    void frameChosen();
    void newStackFreesTheOldOne();
    void longRowsShowWhole();
    void deviceListOnAFullDisk();
};

void tst_PanelLists::savedDevicesRead_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("unset") << QString() << QStringList();
    QTest::newRow("default port added, own port kept")
        << "p1:192.168.1.5;p2:10.0.0.2:9000" << QStringList{"p1:192.168.1.5:12121", "p2:10.0.0.2:9000"};
    QTest::newRow("address number above 255") << "a:300.1.1.1;b:1.2.3.4" << QStringList{"b:1.2.3.4:12121"};
    QTest::newRow("no name") << ":1.2.3.4:80;b:1.2.3.4:81" << QStringList{"b:1.2.3.4:81"};
    QTest::newRow("empty pieces") << ";b:1.2.3.4:81;;" << QStringList{"b:1.2.3.4:81"};
    QTest::newRow("any separator inside the address") << "b:1x2x3x4" << QStringList{"b:1x2x3x4:12121"};
    QTest::newRow("colon in the name") << "my:phone:1.2.3.4:5" << QStringList{"my:phone:1.2.3.4:5"};
    QTest::newRow("ports 1 to 65535 only")
        << "a:1.2.3.4:0;b:1.2.3.4:65536;c:1.2.3.4:65535;d:1.2.3.4:1;e:1.2.3.4:99999999999999999999"
        << QStringList{"c:1.2.3.4:65535", "d:1.2.3.4:1"};
    QTest::newRow("not a port") << "a:1.2.3.4:x;b:1.2.3.4:-1" << QStringList();
}

void tst_PanelLists::savedDevicesRead()
{
    QFETCH(QString, stored);
    QFETCH(QStringList, rows);
    if (!stored.isNull())
        QSettings().setValue(QStringLiteral("TOTAL/IPS"), stored);
    Panel p;
    QCOMPARE(p.rows(p.panel->ipsModel()), rows);
    // Reading writes nothing back.
    QCOMPARE(storedIps(), stored);
}

void tst_PanelLists::deviceAdded_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("stored");
    const QString old = "old:10.0.0.1:12121";
    QTest::newRow("newest first") << "p2:10.0.0.2:12121" << "p2:10.0.0.2:12121;" + old;
    QTest::newRow("again: a second row") << old << old + ";" + old;
    QTest::newRow("semicolon in the name") << "a;b:10.0.0.2:12121" << "a_b:10.0.0.2:12121;" + old;
    QTest::newRow("colons in the name") << "my:phone:10.0.0.2:80" << "my_phone:10.0.0.2:80;" + old;
    QTest::newRow("control characters in the name")
        << QString("x\ny\tz\x01:10.0.0.2:80") << "x_y_z_:10.0.0.2:80;" + old;
    QTest::newRow("port 0 refused") << "p:10.0.0.2:0" << old;
    QTest::newRow("port above 65535 refused") << "p:10.0.0.2:65536" << old;
    QTest::newRow("no port refused") << "p:10.0.0.2" << old;
    QTest::newRow("address refused") << "p:10.0.0.256:80" << old;
    QTest::newRow("semicolon in the address refused") << "p:10.0.0.2;x:80" << old;
    QTest::newRow("empty name refused") << ":10.0.0.2:80" << old;
}

void tst_PanelLists::deviceAdded()
{
    QFETCH(QString, entry);
    QFETCH(QString, stored);
    QSettings().setValue(QStringLiteral("TOTAL/IPS"), QStringLiteral("old:10.0.0.1"));
    Panel p;
    p.panel->onAddIp(entry);
    QCOMPARE(p.rows(p.panel->ipsModel()).join(';'), stored);
    // A refused entry leaves the setting as it was.
    QCOMPARE(storedIps(), stored == QLatin1String("old:10.0.0.1:12121") ? QStringLiteral("old:10.0.0.1") : stored);
    // Every stored entry splits into its three fields, as connecting needs.
    for (const QString& row : p.rows(p.panel->ipsModel()))
        QCOMPARE(row.split(':').size(), 3);
}

void tst_PanelLists::deviceRemovedAndConnected()
{
    QSettings().setValue(QStringLiteral("TOTAL/IPS"), QStringLiteral("a:1.1.1.1:1;b:2.2.2.2:2;c:3.3.3.3:3"));
    Panel p;
    p.panel->selectIpsWidget();
    QListView* view = p.panel->ipsView();
    QStandardItemModel* model = p.panel->ipsModel();
    QSignalSpy connects(p.panel, &MyCommand::connectDev);

    auto closeIcon = [&](int row) {
        const QRect r = view->visualRect(model->index(row, 0));
        return QPoint(r.right() - 14 + 6, r.top() + (r.bottom() - r.top() - 11) / 2 + 6);
    };
    const QPoint b = view->visualRect(model->index(1, 0)).center() - QPoint(30, 0);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, b);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, b);
    QCOMPARE(connects.count(), 1);
    QCOMPARE(connects.at(0).at(0).toString(), QStringLiteral("b:2.2.2.2:2"));

    // Left or right button on the icon removes the row at once.
    QTest::mouseClick(view->viewport(), Qt::RightButton, Qt::NoModifier, closeIcon(1));
    QCOMPARE(storedIps(), QStringLiteral("a:1.1.1.1:1;c:3.3.3.3:3"));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, closeIcon(0));
    QCOMPARE(storedIps(), QStringLiteral("c:3.3.3.3:3"));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, closeIcon(0));
    QCOMPARE(model->rowCount(), 0);
    QVERIFY(QSettings().contains(QStringLiteral("TOTAL/IPS")));
    QCOMPARE(storedIps(), QString(""));
    QCOMPARE(connects.count(), 1);
}

void tst_PanelLists::callStack_data()
{
    QTest::addColumn<QStringList>("frames");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("line");

    const QString tag = "[string \"main.lua\"]";
    QTest::newRow("three frames, the first reported")
        << QStringList{"main at line 12 (defined at " + tag + ":3)", "f at line 4 (defined in other.lua)", "?"}
        << QStringList{"main at line 12 (defined at main.lua:3)", "f at line 4 (defined in other.lua)", "?"}
        << "main.lua" << 12;
    QTest::newRow("the same tag twice: both shortened")
        << QStringList{"run " + tag + " at line 2 (defined at " + tag + ")"}
        << QStringList{"run main.lua at line 2 (defined at main.lua)"} << "main.lua" << 2;
    QTest::newRow("two tags: only the first shortened")
        << QStringList{"x " + tag + " at line 7 (defined at [string \"b.lua\"])"}
        << QStringList{"x main.lua at line 7 (defined at [string \"b.lua\"])"} << "b.lua" << 7;
    QTest::newRow("a module tag stays in the row")
        << QStringList{"m at line 9 (defined in [module \"lib/m.lua\"]:1)"}
        << QStringList{"m at line 9 (defined in [module \"lib/m.lua\"]:1)"} << "lib/m.lua" << 9;
    QTest::newRow("no line: no file") << QStringList{"in C"} << QStringList{"in C"} << "" << 0;
    QTest::newRow("a path out of the script folder names no file")
        << QStringList{"f at line 3 (defined at ../../etc/x.lua)"} << QStringList{"f at line 3 (defined at ../../etc/x.lua)"}
        << "" << 0;
    QTest::newRow("a path that climbs and comes back stays")
        << QStringList{"f at line 3 (defined at a/../b.lua)"} << QStringList{"f at line 3 (defined at a/../b.lua)"}
        << "a/../b.lua" << 3;
    // A frame's text is the phone's: a function defined on a minified line
    // gives a row of a bounded piece, around the location.
    const QString longFrame = QStringLiteral("x").repeated(100000) + " at line 1 (defined at main.lua:1)";
    QTest::newRow("a long frame text: a piece around the location")
        << QStringList{longFrame} << QStringList{QChar(0x2026) + longFrame.right(kLinePieceChars)} << "main.lua" << 1;
    QTest::newRow("an absolute path names no file")
        << QStringList{"f at line 3 (defined at /etc/x.lua)"} << QStringList{"f at line 3 (defined at /etc/x.lua)"} << ""
        << 0;
}

void tst_PanelLists::callStack()
{
    QFETCH(QStringList, frames);
    QFETCH(QStringList, rows);
    QFETCH(QString, file);
    QFETCH(int, line);
    Panel p;
    int deleted = 0;
    Reports reports(p.panel);
    TValueComponent* root = stackOf(frames, &deleted);
    p.panel->OnUpdateStackInfo(root);
    QCOMPARE(p.rows(p.panel->callStackModel()), rows);
    QCOMPARE(reports.size(), 1);
    QCOMPARE(reports.at(0).file, file);
    QCOMPARE(reports.at(0).line, line);
    QCOMPARE(reports.at(0).frame, root->child(0));
    QCOMPARE(reports.at(0).atStop, true);
}

void tst_PanelLists::frameChosen()
{
    Panel p;
    int deleted = 0;
    TValueComponent* root = stackOf({"a at line 1 (defined at a.lua)", "b at line 2 (defined at sub/b.lua:1)"}, &deleted);
    p.panel->OnUpdateStackInfo(root);
    p.panel->selectCallstackWidget();
    Reports reports(p.panel);
    QListView* view = p.panel->callStackView();
    const QPoint second = view->visualRect(p.panel->callStackModel()->index(1, 0)).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, second);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, second);
    QCOMPARE(reports.size(), 1);
    QCOMPARE(reports.at(0).file, QStringLiteral("sub/b.lua"));
    QCOMPARE(reports.at(0).line, 2);
    QCOMPARE(reports.at(0).frame, root->child(1));
    QCOMPARE(reports.at(0).atStop, false);

    // After the debug run the list is empty; the tree stays until the next.
    p.panel->clearCallStackView();
    QCOMPARE(p.panel->callStackModel()->rowCount(), 0);
    QCOMPARE(deleted, 0);
}

void tst_PanelLists::newStackFreesTheOldOne()
{
    Panel p;
    int deleted = 0;
    Reports reports(p.panel);
    p.panel->OnUpdateStackInfo(stackOf({"a at line 1 (defined at a.lua)", "b"}, &deleted));
    TValueComponent* second = stackOf({"c at line 5 (defined at c.lua)"}, &deleted);
    p.panel->OnUpdateStackInfo(second);
    QCOMPARE(deleted, 2);
    QCOMPARE(p.rows(p.panel->callStackModel()), QStringList{"c at line 5 (defined at c.lua)"});
    QCOMPARE(reports.size(), 2);
    QCOMPARE(reports.at(1).frame, second->child(0));

    // A stack without frames: no row and no variable view is left with the
    // freed tree, and no location is announced.
    p.panel->OnUpdateStackInfo(stackOf({}, &deleted));
    QCOMPARE(deleted, 3);
    QCOMPARE(p.panel->callStackModel()->rowCount(), 0);
    QCOMPARE(reports.size(), 3);
    QCOMPARE(reports.at(2).file, QString());
    QVERIFY(!reports.at(2).frame);

    // The panel frees what it holds when it goes.
    p.panel->OnUpdateStackInfo(stackOf({"d"}, &deleted));
    delete p.panel;
    p.panel = nullptr;
    QCOMPARE(deleted, 4);
}

// In the narrow panel a long frame or device wraps onto more lines instead
// of being cut, and a device's text keeps clear of its close icon.
void tst_PanelLists::longRowsShowWhole()
{
    QSettings().setValue(QStringLiteral("TOTAL/IPS"),
                         QStringLiteral("The phone on the desk by the window:192.168.100.200:12121"));
    Panel p;
    p.splitter.setSizes({700, 200});
    int deleted = 0;
    const QString frame = "main chunk at line 9 (defined in [string \"scripts/helpers/long_name.lua\"]:1)";
    p.panel->OnUpdateStackInfo(stackOf({frame}, &deleted));
    struct List {
        QListView* view;
        int icon;
    };
    for (const List& list : {List{p.panel->ipsView(), 18}, List{p.panel->callStackView(), 0}}) {
        p.panel->setCurrentWidget(list.view == p.panel->ipsView() ? 4 : 6);
        QVERIFY(QTest::qWaitForWindowExposed(&p.splitter));
        QListView* view = list.view;
        const QModelIndex index = view->model()->index(0, 0);
        // The list lays itself out again after it shows.
        QTRY_VERIFY2(view->visualRect(index).isValid() && view->visualRect(index).right() < view->viewport()->width(),
                     qPrintable(QString("%1: row %2, viewport %3")
                                    .arg(view->objectName())
                                    .arg(view->visualRect(index).right())
                                    .arg(view->viewport()->width())));
        const QRect row = view->visualRect(index);
        const QString text = index.data().toString();
        const QRect needed = view->fontMetrics().boundingRect(QRect(0, 0, row.width() - list.icon, 10000),
                                                              Qt::TextWordWrap, text);
        QVERIFY2(needed.width() <= row.width() - list.icon, qPrintable(text));
        QVERIFY2(row.height() >= needed.height() + 10,
                 qPrintable(QString("%1: row %2 high, its text %3").arg(text).arg(row.height()).arg(needed.height())));
        QCOMPARE(view->horizontalScrollBar()->maximum(), 0);
    }
}

// The settings folder lies on a disk with room for the lock a write takes but
// not for the settings file written anew (the settings library would leave
// it empty and say nothing): a device added still shows in the list, the
// file is named once and kept as it was, and the settings of the session go
// to a folder of its own.  Last of the tests: the settings stay set aside
// for the rest of the run.
void tst_PanelLists::deviceListOnAFullDisk()
{
    StoreRefusals refusals;
    const QString file = QSettings().fileName();
    const QString folder = QFileInfo(file).absolutePath();
    Panel p;
    SmallDisk disk(folder);
    SMALLDISK_OR_SKIP(disk);
    {
        QSettings settings;
        settings.setValue(QStringLiteral("TOTAL/IPS"), QStringLiteral("old:10.0.0.1"));
    }
    const QByteArray before = TestEnv::readAll(file);
    QVERIFY(before.contains("old:10.0.0.1"));
    QVERIFY(disk.fill());
    // One block free again: the lock file fits, the settings do not.
    QFile filler(folder + QStringLiteral("/filler"));
    QVERIFY(filler.resize(filler.size() - 4096));

    p.panel->onAddIp(QStringLiteral("a:10.0.0.1:80"));
    p.panel->onAddIp(QStringLiteral("b:10.0.0.2:80"));
    QCOMPARE(p.rows(p.panel->ipsModel()), (QStringList{"b:10.0.0.2:80", "a:10.0.0.1:80"}));
    const QStringList told = refusals.told();
    QCOMPARE(told.filter(file).size(), 1);
    QVERIFY2(told.filter(file).first().contains(QObject::tr("the disk that holds %1 is full").arg(file)),
             qPrintable(told.join('\n')));
    QCOMPARE(TestEnv::readAll(file), before);
    QCOMPARE(storedIps(), QStringLiteral("b:10.0.0.2:80;a:10.0.0.1:80"));
}

TAVRIN_TEST_MAIN_PRIVATE_MOUNTS(tst_PanelLists)
#include "tst_panellists.moc"
