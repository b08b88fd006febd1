/*
 * Runs VMConnectHelper::ConnectVM against a fake adb installed in a temporary program folder, and
 * checks both the result and the exact list of adb calls that the fake logs. Each scenario writes
 * out.N and err.N files for the Nth call, can write an optional config.ini, and points
 * Seams::setProgramDir at the folder. A side thread stands in for the GUI: it sets the static
 * sStopConnect flag once a chosen call has started. The other tests cover a missing or
 * non-executable adb, a hanging command ended by a stop, a config.ini that is not a regular file,
 * and a stop set before the connect begins.
 */
#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <thread>

#include "device/vmconnecthelper.h"
#include "common/seams.h"
#include "tests/common/testmain.h"
#include "tests/common/pipewatch.h"
#include "tests/device/fakeadb.h"

namespace {

// One adb call: the arguments as the fake logs them ("[a][b]"), and what it
// answers on standard output and standard error.
struct Call
{
    QString args;
    QString out;
    QString err;
};



// Header line of the devices listing; each scenario appends its device rows, or just a blank line
// for none, after it.
const QString kDevicesHead = "List of devices attached\n";
// Output of a start-server whose server stays out of date; the row that gives it twice expects no
// devices call and no kill-server after it.
const QString kStaleOut = "* daemon not running\nadb server is out of date.  killing...\n";
const QString kStaleErr = "ADB server didn't ACK\n* failed to start daemon *\n";

// QVERIFY only returns from this helper on an open failure, so the calling test goes on and fails
// later on the call comparison.
void write(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

// Lets QList<Call> be used as a QTest data column.
Q_DECLARE_METATYPE(QList<Call>)

class tst_VMConnectHelper : public QObject
{
    Q_OBJECT
private slots:
    // sStopConnect is static and shared by every helper, so a stop left over from one row would
    // end the next connect at once.
    void init() { VMConnectHelper::sStopConnect = false; }
    void cleanup()
    {
        VMConnectHelper::sStopConnect = false;
        // Points the program folder back at the build's own, since the temporary folder is deleted
        // when the test function returns.
        Seams::setProgramDir(QStringLiteral(TAVRIN_PROGRAM_DIR));
    }

    // stopDuringCall counts calls from 1, in the same order as args.log.
    void scenarios_data()
    {
        QTest::addColumn<QString>("ip");
        QTest::addColumn<QByteArray>("config");
        QTest::addColumn<QList<Call>>("calls");
        QTest::addColumn<int>("stopDuringCall");  // 0: no stop
        QTest::addColumn<bool>("result");

        const Call start{"[start-server]", "", ""};
        const Call noDevices{"[devices]", kDevicesHead + "\n", ""};
        const Call kill{"[kill-server]", "", ""};
        const QByteArray vm = "[vmConfig]\nemu1=127.0.0.5:5555\n";

        QTest::newRow("not the local address: no adb at all")
            << "10.0.0.5" << QByteArray() << QList<Call>{} << 0 << false;
        QTest::newRow("first device forwarded, no address tried")
            << "127.0.0.1" << vm
            << QList<Call>{start, {"[devices]", kDevicesHead + "emulator-5554\tdevice\n\n", ""},
                           {"[-s][emulator-5554][forward][tcp:12121][tcp:12121]", "", ""}}
            << 0 << true;
        QTest::newRow("a listed 127.0.0.1 device is skipped")
            << "127.0.0.1" << QByteArray()
            << QList<Call>{start, {"[devices]", kDevicesHead + "127.0.0.1:5555\tdevice\r\nemulator-5556\toffline\r\n", ""},
                           {"[-s][emulator-5556][forward][tcp:12121][tcp:12121]", "", ""}}
            << 0 << true;
        QTest::newRow("offline forward: switch the first usable device to TCP")
            << "127.0.0.1" << vm
            << QList<Call>{start, noDevices,
                           {"[connect][127.0.0.5:5555]", "connected to 127.0.0.5:5555\n", ""},
                           {"[-s][127.0.0.5:5555][forward][tcp:12121][tcp:12121]", "", "error: device offline\n"},
                           {"[devices]", kDevicesHead + "emulator-5554\tdevice\n", ""},
                           {"[-s][emulator-5554][tcpip][5555]", "restarting in TCP mode port: 5555\n", ""},
                           {"[connect][127.0.0.5:5555]", "connected to 127.0.0.5:5555\n", ""},
                           {"[-s][127.0.0.5:5555][forward][tcp:12121][tcp:12121]", "", ""}}
            << 0 << true;
        // The "unable to connect" answer for key a makes the helper move on to key b.
        QTest::newRow("refused address: the next key is tried")
            << "127.0.0.1" << QByteArray("[vmConfig]\na=127.0.0.5:5555\nb=127.0.0.6:5555\n")
            << QList<Call>{start, noDevices,
                           {"[connect][127.0.0.5:5555]", "unable to connect to 127.0.0.5:5555\n", ""},
                           {"[connect][127.0.0.6:5555]", "connected\n", ""},
                           {"[-s][127.0.0.6:5555][forward][tcp:12121][tcp:12121]", "", ""}}
            << 0 << true;
        // The quoted value reaches adb as one argument, spaces and semicolon included; it is
        // refused in both passes, and each pass ends with kill-server.
        QTest::newRow("an address is one argument, whatever it holds")
            << "127.0.0.1" << QByteArray("[vmConfig]\na=\"127.0.0.5:5555 kill-server; rm -rf x\"\n")
            << QList<Call>{start, noDevices,
                           {"[connect][127.0.0.5:5555 kill-server; rm -rf x]", "unable to connect to x\n", ""},
                           kill, start, noDevices,
                           {"[connect][127.0.0.5:5555 kill-server; rm -rf x]", "unable to connect to x\n", ""},
                           kill}
            << 0 << false;
        // What adb or config.ini hand over is never taken for an option.
        QTest::newRow("a listed serial that looks like an option is no device")
            << "127.0.0.1" << QByteArray()
            << QList<Call>{start, {"[devices]", kDevicesHead + "--version\tdevice\n", ""}, kill,
                           start, {"[devices]", kDevicesHead + "--version\tdevice\n", ""}, kill}
            << 0 << false;
        QTest::newRow("a config address that looks like an option is refused, the next is tried")
            << "127.0.0.1" << QByteArray("[vmConfig]\na=-L\nb=127.0.0.6:5555\n")
            << QList<Call>{start, noDevices,
                           {"[connect][127.0.0.6:5555]", "connected\n", ""},
                           {"[-s][127.0.0.6:5555][forward][tcp:12121][tcp:12121]", "", ""}}
            << 0 << true;
        // An empty value produces no connect call, so each pass is just start, devices, kill.
        QTest::newRow("nothing usable: two passes, each ended by kill-server")
            << "127.0.0.1" << QByteArray("[vmConfig]\nempty=\n")
            << QList<Call>{start, noDevices, kill, start, noDevices, kill} << 0 << false;
        // An error on stderr from forward ends the pass; the second pass finds no devices.
        QTest::newRow("forward error: next pass")
            << "127.0.0.1" << QByteArray()
            << QList<Call>{start, {"[devices]", kDevicesHead + "emulator-5554\tdevice\n", ""},
                           {"[-s][emulator-5554][forward][tcp:12121][tcp:12121]", "", "error: closed\n"},
                           kill, start, noDevices, kill}
            << 0 << false;
        QTest::newRow("a server that stays out of date ends the sequence")
            << "127.0.0.1" << vm
            << QList<Call>{{"[start-server]", kStaleOut, kStaleErr}, {"[start-server]", kStaleOut, kStaleErr}}
            << 0 << false;
        // Call 2 (devices) hangs because of sleep.2, and the stop arrives while it runs; no call
        // is logged after it.
        QTest::newRow("stop during a command: no step after it")
            << "127.0.0.1" << vm << QList<Call>{start, noDevices} << 2 << false;
        // The stop arrives during call 5, the devices call of the offline recovery, so no tcpip
        // call follows.
        QTest::newRow("stop during the offline recovery")
            << "127.0.0.1" << vm
            << QList<Call>{start, noDevices,
                           {"[connect][127.0.0.5:5555]", "connected\n", ""},
                           {"[-s][127.0.0.5:5555][forward][tcp:12121][tcp:12121]", "", "error: device offline\n"},
                           {"[devices]", kDevicesHead + "emulator-5554\tdevice\n", ""}}
            << 5 << false;
    }

    void scenarios()
    {
        QFETCH(QString, ip);
        QFETCH(QByteArray, config);
        QFETCH(QList<Call>, calls);
        QFETCH(int, stopDuringCall);
        QFETCH(bool, result);

        QTemporaryDir program;
        QDir(program.path()).mkpath("adb");
        const QString adbDir = program.filePath("adb");
        QVERIFY(FakeAdb::install(program.path()));
        // The files are numbered from 1 to match the call order in args.log.
        for (int i = 0; i < calls.size(); ++i) {
            write(QString("%1/out.%2").arg(adbDir).arg(i + 1), calls.at(i).out.toUtf8());
            write(QString("%1/err.%2").arg(adbDir).arg(i + 1), calls.at(i).err.toUtf8());
        }
        // sleep.N makes the Nth call hang, which keeps it running while the stopper acts.
        if (stopDuringCall)
            write(QString("%1/sleep.%2").arg(adbDir).arg(stopDuringCall), "");
        // An empty config means no config.ini is written at all, which is not the same as an empty
        // file.
        if (!config.isEmpty())
            write(program.filePath("config.ini"), config);
        Seams::setProgramDir(program.path());

        // The GUI thread's stop arrives while the given command runs.
        std::atomic<bool> done{false};
        // args.log gains one line per started call, so a line count of at least stopDuringCall
        // means that call is under way. The done flag ends the polling if ConnectVM returns first,
        // so join never waits forever.
        std::thread stopper([&] {
            if (!stopDuringCall)
                return;
            while (!done) {
                QFile log(adbDir + "/args.log");
                if (log.open(QIODevice::ReadOnly) && log.readAll().count('\n') >= stopDuringCall) {
                    VMConnectHelper::sStopConnect = true;
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
        VMConnectHelper helper(ip);
        const bool got = helper.ConnectVM();
        done = true;
        stopper.join();

        QStringList expected;
        for (const Call& c : calls)
            expected << c.args;
        // The call sequence is compared before the result, so a wrong path is reported as a path
        // difference.
        QCOMPARE(FakeAdb::calls(program.path()), expected);
        QCOMPARE(got, result);
    }

    void missingAdbIsAFailure_data()
    {
        QTest::addColumn<bool>("present");
        QTest::newRow("no adb file") << false;
        QTest::newRow("adb not executable") << true;
    }

    // In the "present" case the script is written without execute permission. Both cases must fail
    // the connect and set adbFailed.
    void missingAdbIsAFailure()
    {
        QFETCH(bool, present);
        QTemporaryDir program;
        QDir(program.path()).mkpath("adb");
        if (present)
            write(program.filePath("adb/adb"), "#!/bin/sh\nexit 0\n");
        write(program.filePath("config.ini"), "[vmConfig]\nemu=127.0.0.5:5555\n");
        Seams::setProgramDir(program.path());
        VMConnectHelper helper("127.0.0.1");
        QVERIFY(!helper.ConnectVM());
        QVERIFY(helper.adbFailed());
    }

    // A stop request ends the wait for an adb command that hangs: the
    // command is killed.
    void stopEndsAHangingCommand()
    {
        QTemporaryDir program;
        QVERIFY(FakeAdb::install(program.path()));
        FakeAdb::writeFile(program.filePath("adb/sleep.1"), "");  // hangs until let go
        Seams::setProgramDir(program.path());
        std::atomic<bool> returned{false};
        std::atomic<bool> rescued{false};
        std::thread gui([&] {
            // The GUI thread stops once the command runs.  A wait that the
            // stop did not end would last half a minute; long before, the
            // command is let go, so that it ends by itself.
            while (FakeAdb::calls(program.path()).isEmpty() && !returned)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            VMConnectHelper::sStopConnect = true;
            // The bound is scaled by TestEnv::kWaitScale and stays below the half-minute wait, so
            // a stop that ended nothing is caught before that wait runs out by itself.
            QDeadlineTimer bound(20000 * TestEnv::kWaitScale);
            while (!returned && !bound.hasExpired())
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            // release.1 lets the hung fake call finish so the test cannot hang; rescued then fails
            // the check below.
            if (!returned) {
                rescued = true;
                FakeAdb::writeFile(program.filePath("adb/release.1"), "");
            }
        });
        VMConnectHelper helper("127.0.0.1");
        const bool got = helper.ConnectVM();
        returned = true;
        gui.join();
        QVERIFY(!got);
        QVERIFY(!rescued);
        // value(0) yields an empty string when nothing was logged, so the comparison fails without
        // an out-of-range access.
        QCOMPARE(FakeAdb::calls(program.path()).value(0), QString("[start-server]"));
    }

    // A "config.ini" that is no regular file is not read: a pipe would hold
    // the link thread (and every later connect) for good.  The passes go on
    // without its addresses, and the refusal names the file.
    void configThatIsNoFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("a named pipe") << "pipe";
        QTest::newRow("a link to a device") << "device link";
        QTest::newRow("a folder") << "folder";
    }

    void configThatIsNoFile()
    {
        QFETCH(QString, kind);
        QTemporaryDir program;
        QVERIFY(FakeAdb::install(program.path()));
        const QString adbDir = program.filePath("adb");
        const QByteArray devices = (kDevicesHead + "\n").toUtf8();
        // Calls 2 and 5 are the devices calls of the two passes, so they get an empty listing; the
        // other calls print nothing.
        for (int i : {2, 5})
            write(QString("%1/out.%2").arg(adbDir).arg(i), devices);
        const QString config = program.filePath("config.ini");
        if (kind == "pipe")
            QVERIFY(makePipe(config));
        else if (kind == "device link")
            QVERIFY(QFile::link("/dev/zero", config));
        else
            QVERIFY(QDir().mkpath(config));
        Seams::setProgramDir(program.path());
        VMConnectHelper helper("127.0.0.1");
        bool got = true;
        {
            // The watch exists only for the pipe case; its scope ends before the checks, and a
            // null pointer skips finish() for the other kinds.
            std::unique_ptr<PipeWatch> watch(kind == "pipe" ? new PipeWatch(config) : nullptr);
            got = helper.ConnectVM();
            QVERIFY2(!watch || watch->finish(), "the link waited on config.ini");
        }
        QVERIFY(!got);
        QCOMPARE(FakeAdb::calls(program.path()),
                 (QStringList{"[start-server]", "[devices]", "[kill-server]", "[start-server]", "[devices]",
                              "[kill-server]"}));
        // The problem text must contain the config path followed by ") is not a regular file"; the
        // failure message prints the whole text.
        QVERIFY2(helper.configProblem().contains(config + ") is not a regular file"),
                 qPrintable(helper.configProblem()));
    }

    void stopAlreadySet()
    {
        // The flag is set before the helper exists, and the program folder holds no adb at all.
        VMConnectHelper::sStopConnect = true;
        QTemporaryDir program;
        Seams::setProgramDir(program.path());
        VMConnectHelper helper("127.0.0.1");
        QVERIFY(!helper.ConnectVM());
        QVERIFY(!helper.adbFailed());  // not even tried
    }
};

// Supplies main() for this test class; the moc include below is needed because the class is
// declared in this .cpp file.
TAVRIN_TEST_MAIN(tst_VMConnectHelper)
#include "tst_vmconnecthelper.moc"
