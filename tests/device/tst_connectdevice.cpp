#include <QComboBox>
#include <QRegularExpression>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryFile>
#include <QtTest>

#include <Qsci/qsciscintilla.h>


#include "base/childprocess.h"
#include "device/connectdevice.h"
#include "device/devicessearcher.h"
#include "device/managedebuginfo.h"
#include "device/runscriptaction.h"
#include "device/searchdevicesaction.h"
#include "device/vmconnecthelper.h"
#include "common/focuskeeper.h"
#include "common/seams.h"
#include "tests/common/rowlanguage.h"
#include "tests/common/testmain.h"
#include "tests/common/ownedworker.h"
#include "tests/device/standinfixture.h"
#include "ui_connectdevice.h"

namespace {

// The device-link worker on its own thread, as the main window runs it.
struct Worker
{
    OwnedWorker<RunScriptAction> owned;
    RunScriptAction& action = owned.worker();
    MenuActionThread& thread = owned.thread();

    Worker()
    {
        QObject::connect(&thread, &QThread::started, &action, &RunScriptAction::DoAction);
        QObject::connect(&thread, &QThread::finished, &action, &RunScriptAction::OnFinish);
        ActionThread::start(&thread, &action);
    }
    ~Worker() { owned.end(); }
};

} // namespace

class tst_ConnectDevice : public QObject
{
    Q_OBJECT
private:
    QTemporaryFile m_noNeighbours;
    quint16 m_probePort = 0;

    // Every search of a dialog probes loopback stand-ins only.
    void confine(ConnectDevice& dialog)
    {
        const quint16 port = m_probePort;
        const QString table = m_noNeighbours.fileName();
        dialog.searchAction()->setSearcherSetup([port, table](DevicesSearcher* s) {
            s->setMulticastGroup(QHostAddress());
            s->setNeighbourTable(table);
            s->setProbePort(port);
        });
    }
    static void setSavedDevices(const QString& ips) { QSettings().setValue("TOTAL/IPS", ips); }

private slots:
    void initTestCase()
    {
        QLoggingCategory::setFilterRules("default.debug=false");
        registerActionType();
        QVERIFY(m_noNeighbours.open());
    }

    void init()
    {
        Seams::clearIntervals();
        Seams::setInterval("ManageSocket.heartbeat", 600000);
        Seams::setInterval("DevicesSearcher.finish", 300);
        Seams::setInterval("DevicesSearcher.resend", 50);
        VMConnectHelper::sStopConnect = false;
        m_probePort = StandIn::closedPort();
        setSavedDevices(QString());
    }

    void cleanup() { MessageBoxScript::installStrict(); }

    void addressCheck_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("sent");
        QTest::newRow("plain address") << "127.0.0.9" << true;
        QTest::newRow("blanks around are dropped") << "  127.0.0.9 " << true;
        QTest::newRow("five parts pass the check") << "192.168.1.5.7" << true;
        QTest::newRow("part above 255") << "192.168.1.256" << false;
        QTest::newRow("three parts") << "192.168.1" << false;
        QTest::newRow("empty part") << "192.168..1" << false;
        QTest::newRow("sign") << "192.168.1.+5" << false;
        QTest::newRow("host name") << "phone.local" << false;
        QTest::newRow("nothing") << "" << false;
    }

    void addressCheck()
    {
        QFETCH(QString, typed);
        QFETCH(bool, sent);
        ConnectDevice dialog(nullptr, nullptr, nullptr, "0.0.0.0", 12121);
        QSignalSpy requests(&dialog, &ConnectDevice::connectSocket);
        MessageBoxScript boxes;
        dialog.form()->comboBox_ip->setEditText(typed);
        dialog.form()->_spin_port->setValue(5555);
        dialog.saveIp();
        QCOMPARE(requests.size(), sent ? 1 : 0);
        if (sent) {
            QCOMPARE(requests.at(0).at(0).toString(), typed.simplified());
            QCOMPARE(requests.at(0).at(1).value<quint16>(), quint16(5555));
            QCOMPARE(requests.at(0).at(2).toBool(), false);
            QCOMPARE(boxes.calls().size(), 0);
        } else {
            QCOMPARE(boxes.calls().size(), 1);
            QCOMPARE(boxes.calls().at(0).text, QString("please input right ip first"));
        }
    }

    void history_data()
    {
        QTest::addColumn<QString>("ips");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("port added where missing")
            << "phone:192.168.1.5;pad:192.168.1.6:5555"
            << QStringList{"phone:192.168.1.5:12121", "pad:192.168.1.6:5555"};
        QTest::newRow("no name, host name and empty parts are left out")
            << "192.168.1.5:12121;;phone:my.host:12121;x:10.0.0.1"
            << QStringList{"x:10.0.0.1:12121"};
        QStringList eleven, ten;
        for (int i = 1; i <= 11; ++i) {
            eleven << QString("p%1:10.0.0.%1").arg(i);
            if (i <= 10)
                ten << QString("p%1:10.0.0.%1:12121").arg(i);
        }
        QTest::newRow("at most ten") << eleven.join(';') << ten;
        QTest::newRow("nothing saved") << "" << QStringList{};
    }

    void history()
    {
        QFETCH(QString, ips);
        QFETCH(QStringList, shown);
        QCOMPARE(ConnectDevice::historyEntries(ips), shown);
        setSavedDevices(ips);
        ConnectDevice dialog(nullptr, nullptr, nullptr, "10.1.1.1", 4444);
        dialog.InitIPComboBox();
        QComboBox* box = dialog.form()->comboBox_ip;
        QStringList items;
        for (int i = 0; i < box->count(); ++i)
            items << box->itemText(i);
        QCOMPARE(items, shown);
        // No item is chosen: the box shows the last address.
        QCOMPARE(box->currentIndex(), -1);
        QCOMPARE(box->currentText(), QString("10.1.1.1"));
        QCOMPARE(dialog.form()->_spin_port->value(), 4444);
    }

    void choosingAHistoryEntry()
    {
        setSavedDevices("phone:192.168.1.5:5555;tab:192.168.1.9");
        ConnectDevice dialog(nullptr, nullptr, nullptr, "0.0.0.0", 12121);
        dialog.InitIPComboBox();
        dialog.form()->comboBox_ip->setCurrentIndex(0);
        QCOMPARE(dialog.form()->comboBox_ip->currentText(), QString("192.168.1.5"));
        QCOMPARE(dialog.form()->_spin_port->value(), 5555);
        dialog.form()->comboBox_ip->setCurrentIndex(1);
        QCOMPARE(dialog.form()->comboBox_ip->currentText(), QString("192.168.1.9"));
        QCOMPARE(dialog.form()->_spin_port->value(), 12121);
    }

    // Typed into the address box, the saved devices complete as whole
    // entries: "S" offers "Sam:127.0.0.12:12121", its rest selected; Return
    // takes it and adds nothing to the list, where each address stays
    // listed once; the next Return connects to its address and port, also
    // where the list is full (the box then keeps the entry as typed).  The
    // keys go where the keyboard is.
    void historyCompletesWholeEntries_data()
    {
        QTest::addColumn<int>("saved");
        QTest::newRow("two saved devices") << 2;
        QTest::newRow("ten, the list full") << ConnectDevice::kMaxHistory;
    }

    void historyCompletesWholeEntries()
    {
        QFETCH(int, saved);
        QStringList entries{"Sam:127.0.0.12:12121", "Pad:127.0.0.13:5555"};
        // (The search probes the saved devices too: all on this machine.)
        for (int i = entries.size(); i < saved; ++i)
            entries << QString("p%1:127.0.0.%2:12121").arg(i).arg(20 + i);
        setSavedDevices(entries.join(';'));
        ConnectDevice dialog(nullptr, nullptr, nullptr, "0.0.0.0", 12121);
        confine(dialog);
        QSignalSpy requests(&dialog, &ConnectDevice::connectSocket);
        QComboBox* box = dialog.form()->comboBox_ip;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        dialog.OnManualConnect();
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(box));
        QTest::keyClick(QGuiApplication::focusWindow(), 'S');
        QLineEdit* field = box->lineEdit();
        QCOMPARE(field->text(), QString("Sam:127.0.0.12:12121"));
        QCOMPARE(field->selectedText(), QString("am:127.0.0.12:12121"));
        QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Return);
        QCOMPARE(requests.size(), 0);
        QStringList listed;
        for (int i = 0; i < box->count(); ++i)
            listed << box->itemText(i);
        QCOMPARE(listed, entries);
        QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Return);
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.at(0).at(0).toString(), QString("127.0.0.12"));
        QCOMPARE(requests.at(0).at(1).value<quint16>(), quint16(12121));
        dialog.cancel();
    }

    // A saved entry pasted whole (the box takes no entry for it, its list
    // being full) connects to its address and port.
    void wholeEntryConnectsToItsAddress()
    {
        QStringList entries;
        for (int i = 0; i < ConnectDevice::kMaxHistory; ++i)
            entries << QString("p%1:10.0.0.%1:12121").arg(i);
        setSavedDevices(entries.join(';'));
        ConnectDevice dialog(nullptr, nullptr, nullptr, "0.0.0.0", 12121);
        dialog.InitIPComboBox();
        QSignalSpy requests(&dialog, &ConnectDevice::connectSocket);
        dialog.form()->comboBox_ip->setEditText("Pad:127.0.0.13:5555");
        dialog.saveIp();
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.at(0).at(0).toString(), QString("127.0.0.13"));
        QCOMPARE(requests.at(0).at(1).value<quint16>(), quint16(5555));
    }

    // The manual page shows its instructions whole in the installed font:
    // each text fits its label, and each label lies inside the dialog.
    void manualPageShowsItsTextsWhole()
    {
        ConnectDevice dialog(nullptr, nullptr, nullptr, "0.0.0.0", 12121);
        confine(dialog);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        dialog.form()->btn_search_cancel->click();  // "manual"
        QVERIFY(dialog.form()->widget_manual->isVisible());
        for (QLabel* label : {dialog.form()->label_2, dialog.form()->label_4, dialog.form()->label_3}) {
            const QRect needed = label->fontMetrics().boundingRect(
                QRect(0, 0, label->width(), 10000), label->wordWrap() ? int(Qt::TextWordWrap) : 0, label->text());
            QVERIFY2(needed.width() <= label->width() && needed.height() <= label->height(),
                     qPrintable(QString("%1: needs %2 x %3, has %4 x %5").arg(label->objectName())
                                    .arg(needed.width()).arg(needed.height()).arg(label->width()).arg(label->height())));
            const QRect inDialog(label->mapTo(&dialog, QPoint(0, 0)), label->size());
            QVERIFY2(dialog.rect().contains(inDialog), qPrintable(label->objectName()));
        }
        const QRect buttons(dialog.form()->_button_ok->mapTo(&dialog, QPoint(0, 0)), dialog.form()->_button_ok->size());
        QVERIFY(dialog.form()->widget_bkg->geometry().contains(buttons));
        QVERIFY(dialog.form()->widget_manual->height() >= ConnectDevice::kManualPageHeight);
    }

    // The download link opens its page through the program's opener; where
    // no browser can be started, the output pane names the page.
    void downloadLink_data()
    {
        QTest::addColumn<bool>("browser");
        QTest::newRow("a browser starts") << true;
        QTest::newRow("no browser") << false;
    }

    void downloadLink()
    {
        QFETCH(bool, browser);
        ManageDebugInfo pane(new QsciScintilla, nullptr);
        ConnectDevice dialog(nullptr, nullptr, &pane, "0.0.0.0", 12121);
        QLabel* label = dialog.form()->_label_download;
        const QRegularExpressionMatch href = QRegularExpression("href=\"([^\"]+)\"").match(label->text());
        QVERIFY(href.hasMatch());
        const QString page = href.captured(1);
        QList<QUrl> opened;
        Seams::openUrl = [&](const QUrl& url) {
            opened << url;
            return browser;
        };
        emit label->linkActivated(page);  // as a click on the link does
        Seams::reset();
        QCOMPARE(opened, QList<QUrl>{QUrl(page)});
        const QString said = pane.getScintilla()->text();
        QCOMPARE(said.contains(QStringLiteral("the web page %1 could not be opened").arg(page)), !browser);
    }

    void foundDevices()
    {
        ConnectDevice dialog(nullptr, nullptr, nullptr, "0.0.0.0", 12121);
        QMap<QString, QString> two{{"192.168.1.9:12121", "Tab"}, {"192.168.1.10:5555", "Phone"}};
        dialog.OnShowDevices(two);
        QListWidget* list = dialog.form()->listWidget_devices;
        QCOMPARE(list->count(), 2);
        QCOMPARE(list->item(0)->text(), QString("\t192.168.1.10:5555\t\t\tPhone"));
        QCOMPARE(list->item(1)->text(), QString("\t192.168.1.9:12121\t\t\tTab"));
        QCOMPARE(dialog.form()->label_search_tip->text(), QString("Find 2 devices"));
        QVERIFY(dialog.form()->btn_retry->isEnabled());
        dialog.form()->listWidget_devices->clear();
        dialog.OnShowDevices({});
        QCOMPARE(dialog.form()->label_search_tip->text(), QString("Find 0 devices"));
    }

    // The search page finds a stand-in that the saved list names, and a
    // second showing during a search starts no second search.
    void searchFindsThePhone()
    {
        auto o = StandIn::options("127.0.0.61");
        o.udp = true;
        o.udpPort = m_probePort;
        o.name = "Desk";
        auto host = StandIn::start(o);
        setSavedDevices("Desk:127.0.0.61:12121");
        Seams::setInterval("DevicesSearcher.finish", 1500);
        ConnectDevice dialog(nullptr, nullptr, nullptr, "0.0.0.0", 12121);
        confine(dialog);
        dialog.show();
        QVERIFY(dialog.searchThread()->isRunning());
        QVERIFY(!dialog.form()->btn_retry->isEnabled());
        QCOMPARE(dialog.form()->label_search_tip->text(), QString("is searching..."));
        QVERIFY(!dialog.form()->widget_search->isHidden());
        QVERIFY(dialog.form()->widget_manual->isHidden());
        dialog.hide();
        dialog.show();  // again while the search runs
        dialog.OnSearchAgain();
        QTRY_COMPARE_WITH_TIMEOUT(dialog.form()->label_search_tip->text(), QString("Find 1 devices"), 5000);
        QCOMPARE(dialog.form()->listWidget_devices->count(), 1);
        QCOMPARE(dialog.form()->listWidget_devices->item(0)->text(),
                 QString("\t127.0.0.61:%1\t\t\tDesk").arg(host->tcpPort()));
        QVERIFY(dialog.form()->btn_retry->isEnabled());
        QTRY_VERIFY(!dialog.searchThread()->isRunning());
        QVERIFY(host->probes() >= 1);
        dialog.hide();
    }

    // "Search again" pressed with the keyboard turns itself off while it
    // searches: the keyboard goes to the list of phones it fills, not
    // nowhere (nor to the next button).
    void searchAgainLeavesTheKeyboardInTheList()
    {
        // The program's watcher of where the keyboard goes.
        FocusKeeper::install();
        Seams::setInterval("DevicesSearcher.finish", 200);
        ConnectDevice dialog(nullptr, nullptr, nullptr, "0.0.0.0", 12121);
        confine(dialog);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        QPushButton* again = dialog.form()->btn_retry;
        QTRY_VERIFY_WITH_TIMEOUT(again->isEnabled(), 10000);
        for (int i = 0; i < 8 && QApplication::focusWidget() != again; ++i)
            QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(again));
        QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Space);
        QVERIFY(!again->isEnabled());
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(dialog.form()->listWidget_devices));
        QTRY_VERIFY_WITH_TIMEOUT(again->isEnabled(), 10000);
        dialog.cancel();
    }

    // A double click on a found phone connects to it and, once it has
    // answered, offers it to the saved list, whatever the address box says.
    void connectByDoubleClick_data()
    {
        QTest::addColumn<QString>("saved");
        QTest::addColumn<bool>("offered");
        QTest::newRow("new device is offered") << "" << true;
        QTest::newRow("already saved: not offered again") << "iPhone:127.0.0.62:%1" << false;
    }

    void connectByDoubleClick()
    {
        QFETCH(QString, saved);
        QFETCH(bool, offered);
        auto o = StandIn::options("127.0.0.62");
        o.name = "iPhone";
        auto host = StandIn::start(o);
        setSavedDevices(saved.isEmpty() ? saved : saved.arg(host->tcpPort()));
        Worker worker;
        ConnectDevice dialog(nullptr, &worker.action, nullptr, "10.9.9.9", 12121);
        confine(dialog);
        QSignalSpy offers(&dialog, &ConnectDevice::addIp);
        // Counted in this thread once the worker goes on: it waits until the
        // dialog has taken the name.
        int names = 0;
        connect(&worker.action, &RunScriptAction::changeDeviceName, this, [&names] { ++names; });
        QTimer::singleShot(0, &dialog, [&] {
            QTRY_VERIFY(dialog.form()->btn_retry->isEnabled());  // the (empty) search is over
            dialog.OnShowDevices({{QString("127.0.0.62:%1").arg(host->tcpPort()), "iPhone"}});
            dialog.OnSelIpToConnect(dialog.form()->listWidget_devices->item(0));
        });
        QCOMPARE(dialog.exec(), int(QDialog::Accepted));
        QVERIFY(dialog.connectSucceeded());
        QCOMPARE(dialog.getIpAddress(), QString("127.0.0.62"));
        QCOMPARE(dialog.getIpPort(), host->tcpPort());
        QCOMPARE(dialog.form()->comboBox_ip->currentText(), QString("10.9.9.9"));
        QTRY_COMPARE(names, 1);  // the dialog has had the device's name
        QCOMPARE(offers.size(), offered ? 1 : 0);
        if (offered)
            QCOMPARE(offers.at(0).at(0).toString(), QString("iPhone:127.0.0.62:%1").arg(host->tcpPort()));
    }

    // A connect to a saved device goes at once and offers nothing.
    void directConnectIsNotSaved()
    {
        auto host = StandIn::start(StandIn::options("127.0.0.63"));
        Worker worker;
        ConnectDevice dialog(nullptr, &worker.action, nullptr, "0.0.0.0", 12121);
        confine(dialog);
        QSignalSpy offers(&dialog, &ConnectDevice::addIp);
        int names = 0;  // recorded in this thread (a spy would record in the worker's)
        connect(&worker.action, &RunScriptAction::changeDeviceName, this, [&] { ++names; });
        dialog.ShowToConnectIp("127.0.0.63", host->tcpPort(), false);
        QVERIFY(dialog.connectSucceeded());
        QVERIFY(!dialog.searchThread()->isRunning());  // no search for a direct connect
        QTRY_COMPARE(names, 1);
        QCOMPARE(offers.size(), 0);
    }

    // A connect that gets no connection says why, in the box and in the
    // pane, in the user's language.
    void failedConnectSaysSo_data()
    {
        QTest::addColumn<QString>("translation");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("pane");  // %1: the port
        QTest::newRow("source texts") << QString() << "connect failed\nthe connection was refused"
                                      << "error:no connection to 127.0.0.64, port %1: the connection was refused";
        QTest::newRow("Chinese") << "tavrin_cn.qm" << QString::fromUtf8("连接失败\n连接被拒绝")
                                 << QString::fromUtf8("error:无法连接到 127.0.0.64 的端口 %1：连接被拒绝");
        QTest::newRow("English") << "tavrin_en.qm" << "The connection failed.\nthe connection was refused"
                                 << "error:No connection to 127.0.0.64, port %1: the connection was refused";
    }

    void failedConnectSaysSo()
    {
        QFETCH(QString, translation);
        QFETCH(QString, box);
        QFETCH(QString, pane);
        const RowLanguage language(translation);
        QVERIFY(language.loaded());
        Worker worker;
        ConnectDevice dialog(nullptr, &worker.action, nullptr, "0.0.0.0", 12121);
        confine(dialog);
        MessageBoxScript boxes;
        boxes.answer(QMessageBox::Ok);
        QList<bool> results;  // recorded in this thread (a spy would record in the worker's)
        QStringList lines;
        connect(&worker.action, &RunScriptAction::connectResult, this, [&](bool ok) { results << ok; });
        connect(&worker.action, &RunScriptAction::logMessage, this, [&](const QString& line) { lines << line; });
        const quint16 port = StandIn::closedPort("127.0.0.64");
        QTimer::singleShot(0, &dialog, [&] {
            const auto end = qScopeGuard([&] { dialog.cancel(); });
            dialog.OnManualConnect();
            dialog.form()->comboBox_ip->setEditText("127.0.0.64");
            dialog.form()->_spin_port->setValue(port);
            // Return in the address field, where the keyboard is.
            QTRY_COMPARE(QGuiApplication::focusWindow(), dialog.windowHandle());
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(dialog.form()->comboBox_ip));
            // What the dialog shows while it connects, seen as the request
            // leaves (a closed port may answer before the key's handling ends).
            bool tipWhileConnecting = false;
            bool okWhileConnecting = true;
            QString keyboardWhileConnecting;
            connect(&dialog, &ConnectDevice::connectSocket, this, [&] {
                tipWhileConnecting = dialog.form()->_label_tip->isVisibleTo(&dialog);
                okWhileConnecting = dialog.form()->_button_ok->isVisibleTo(&dialog);
                keyboardWhileConnecting =
                    QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString("nothing");
            }, Qt::DirectConnection);
            QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Return);
            QTRY_COMPARE(results.size(), 1);
            QVERIFY(tipWhileConnecting);
            QVERIFY(!okWhileConnecting);
            // Meanwhile the keyboard is in the progress it shows, not
            // nowhere (nor on a button).
            QCOMPARE(keyboardWhileConnecting, QString("_label_tip"));
            QTRY_COMPARE(boxes.calls().size(), 1);
            // The dialog stays for another try, its controls back, and the
            // keyboard in the address again (not on the close button, where
            // the next Return would close the dialog).
            QVERIFY(dialog.isVisible());
            QVERIFY(dialog.form()->_button_ok->isVisibleTo(&dialog));
            QVERIFY(!dialog.form()->_label_tip->isVisibleTo(&dialog));
            QTRY_VERIFY2(QApplication::focusWidget() == dialog.form()->comboBox_ip,
                         qPrintable(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : "-"));
        });
        QCOMPARE(dialog.exec(), int(QDialog::Rejected));
        QCOMPARE(boxes.calls().at(0).text, box);
        QVERIFY(!dialog.connectSucceeded());
        QTRY_COMPARE(lines, QStringList{pane.arg(port)});
    }

    // A phone that takes the connection but never says its name is no
    // connection: the dialog waits for the name, then says "connect failed"
    // once and stays for another try; the pane hears why.
    void connectWithoutAName_data()
    {
        QTest::addColumn<PhoneStandIn::Misbehaviour>("mode");
        QTest::addColumn<QStringList>("program");  // the stand-in program's options, else in this process
        QTest::newRow("a phone that answers nothing") << PhoneStandIn::Misbehaviour::Silence << QStringList();
        QTest::newRow("a phone that reads nothing") << PhoneStandIn::Misbehaviour::StallReads << QStringList();
        QTest::newRow("the stand-in program, silent from the start")
            << PhoneStandIn::Misbehaviour::None << QStringList{"--silent-after", "0"};
        QTest::newRow("the stand-in program that stops reading")
            << PhoneStandIn::Misbehaviour::None << QStringList{"--misbehave", "stall"};
    }

    void connectWithoutAName()
    {
        QFETCH(PhoneStandIn::Misbehaviour, mode);
        QFETCH(QStringList, program);
        // Nothing can ever answer: the bound only ends the wait.
        Seams::setInterval("ManageSocket.nameWait", 300);
        auto o = StandIn::options("127.0.0.66");
        o.misbehaviour = mode;
        std::unique_ptr<StandInHost> host;
        ChildProcess standIn;
        QByteArray said;  // what the program printed so far
        const auto saidSoFar = [&standIn, &said] { return said += standIn.readAll(); };
        quint16 port = 0;
        if (program.isEmpty()) {
            host = StandIn::start(o);
            port = host->tcpPort();
        } else {
            // The program as users run it; it says when it listens.
            port = StandIn::closedPort("127.0.0.66");
            standIn.setProcessChannelMode(QProcess::MergedChannels);
            standIn.start(Seams::programDir() + "/phone-standin",
                          QStringList{"--address", "127.0.0.66", "--port", QString::number(port), "--udp-port", "0"}
                              + program);
            QVERIFY2(standIn.waitForStarted(20000), qPrintable(standIn.errorString()));
            QTRY_VERIFY_WITH_TIMEOUT(saidSoFar().contains("listening on"), 20000);
        }
        Worker worker;
        ConnectDevice dialog(nullptr, &worker.action, nullptr, "0.0.0.0", 12121);
        confine(dialog);
        MessageBoxScript boxes;
        boxes.answer(QMessageBox::Ok);
        QList<bool> results;  // recorded in this thread (a spy would record in the worker's)
        QStringList lines;
        connect(&worker.action, &RunScriptAction::connectResult, this, [&](bool ok) { results << ok; });
        connect(&worker.action, &RunScriptAction::logMessage, this, [&](const QString& line) { lines << line; });
        QTimer::singleShot(0, &dialog, [&] {
            dialog.OnManualConnect();
            dialog.form()->comboBox_ip->setEditText("127.0.0.66");
            dialog.form()->_spin_port->setValue(port);
            dialog.saveIp();
            if (host) {
                QTRY_COMPARE(host->connections(), 1);
                // Connected, not yet named: still connecting.
                QVERIFY(dialog.isVisible());
                QVERIFY(dialog.form()->_label_tip->isVisibleTo(&dialog));
            }
            QTRY_COMPARE(results.size(), 1);
            QTRY_COMPARE(boxes.calls().size(), 1);
            QVERIFY(dialog.isVisible());
            QVERIFY(dialog.form()->_button_ok->isVisibleTo(&dialog));
            dialog.cancel();
        });
        QCOMPARE(dialog.exec(), int(QDialog::Rejected));
        QCOMPARE(results, QList<bool>{false});
        QCOMPARE(boxes.calls().size(), 1);
        const QString why = "the phone took the connection but did not send its name within 1 seconds";
        QCOMPARE(boxes.calls().at(0).text, "connect failed\n" + why);
        QVERIFY(!dialog.connectSucceeded());
        QTRY_COMPARE(lines, QStringList{"error:" + why});
        if (host)
            QTRY_COMPARE(host->disconnections(), 1);
        else
            QTRY_VERIFY(saidSoFar().contains("computer disconnected"));
    }

    // Closing the dialog abandons a connect in progress at once, and its
    // failure is not reported.
    void closeDuringConnect_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("connected");  // the connection is up, the name awaited
        QTest::newRow("close button") << "close" << false;
        QTest::newRow("escape") << "escape" << false;
        QTest::newRow("window close") << "window" << false;
        QTest::newRow("close button, awaiting the name") << "close" << true;
        QTest::newRow("escape, awaiting the name") << "escape" << true;
    }

    void closeDuringConnect()
    {
        QFETCH(QString, how);
        QFETCH(bool, connected);
        // The attempt would wait ten minutes for the port that never
        // answers: when it ends within the wait below, the close has
        // abandoned it.
        Seams::setInterval("ManageSocket.connectWait", 600000);
        Seams::setInterval("ManageSocket.nameWait", 600000);
        StandIn::HangingListener port("127.0.0.65");  // not 127.0.0.1: no emulator fallback
        // A phone that takes the connection and never says its name.
        auto o = StandIn::options("127.0.0.67");
        o.misbehaviour = PhoneStandIn::Misbehaviour::Silence;
        auto silent = StandIn::start(o);
        Worker worker;
        ConnectDevice dialog(nullptr, &worker.action, nullptr, "0.0.0.0", 12121);
        confine(dialog);
        MessageBoxScript boxes;  // nothing may be shown
        QList<bool> results;  // recorded in this thread (a spy would record in the worker's)
        connect(&worker.action, &RunScriptAction::connectResult, this, [&](bool ok) { results << ok; });
        // Closed once the worker's attempt is under way.
        QTimer attempt;
        attempt.setInterval(5);
        connect(&attempt, &QTimer::timeout, &dialog, [&] {
            if (!dialog.isVisible() || (connected ? silent->count(19) == 0 : port.attempts() == 0))
                return;
            attempt.stop();
            if (how == "escape")
                QTest::keyClick(&dialog, Qt::Key_Escape);
            else if (how == "close")
                dialog.form()->pushButton_close->click();
            else
                dialog.close();
        });
        attempt.start();
        if (connected)
            dialog.ShowToConnectIp("127.0.0.67", silent->tcpPort(), true);
        else
            dialog.ShowToConnectIp("127.0.0.65", port.port, true);
        QVERIFY(!attempt.isActive());
        QVERIFY(!dialog.connectSucceeded());
        // The dialog's own slot for the result was connected before this
        // recorder: both are queued to this thread in that order, so the
        // dialog has had the result by now.
        QTRY_COMPARE_WITH_TIMEOUT(results.size(), 1, 30000);
        QCOMPARE(results.at(0), false);
        QCOMPARE(boxes.calls().size(), 0);
        QCOMPARE(boxes.unexpected(), 0);
        // The connection that waited for the name is given up.
        if (connected)
            QTRY_COMPARE(silent->disconnections(), 1);
    }
};

TAVRIN_TEST_MAIN(tst_ConnectDevice)
#include "tst_connectdevice.moc"
