#include <QBuffer>
#include <QCryptographicHash>
#include <QTemporaryDir>
#include <QtTest>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

#include <QDeadlineTimer>

#include <QTcpServer>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "VornHelper/VornScriptIDE.pb.h"
#include "base/childprocess.h"
#include "common/seams.h"
#include "device/framecutter.h"
#include "device/linkrequests.h"
#include "device/managedebuginfo.h"
#include "tests/common/testmain.h"
#include "tests/common/waitscale.h"
#include "tests/device/standinfixture.h"
#include "tools/phonestandin/phonestandin.h"
#include "tools/phonestandin/standinhost.h"

namespace {

using Entries = QList<QPair<QString, QByteArray>>;

// Writes the entries, in order, into an in-memory zip and returns the archive's bytes; the data is
// read only after close, because the zip's central directory is written then.
QByteArray zip(const Entries& entries)
{
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    QuaZip z(&buffer);
    // As the program writes them.
    z.setFileNameCodec("UTF-8");
    z.open(QuaZip::mdCreate);
    for (const auto& e : entries) {
        QuaZipFile f(&z);
        f.open(QIODevice::WriteOnly, QuaZipNewInfo(e.first));
        f.write(e.second);
        f.close();
    }
    z.close();
    return buffer.data();
}

// The scripts go into bin.qmc, and the manifest names that archive's SHA-1 in hex and the entry
// script. With goodSha false it carries forty zeros instead, so a digest check on it must fail.
QByteArray package(const Entries& scripts, const QString& main = "main.lua", bool goodSha = true)
{
    const QByteArray bin = zip(scripts);
    const QByteArray sha = goodSha ? QCryptographicHash::hash(bin, QCryptographicHash::Sha1).toHex() : QByteArray(40, '0');
    const QByteArray manifest = "{\"bin_sha1\":\"" + sha + "\",\"main\":\"" + main.toUtf8() + "\"}";
    // The header is split into two literals so that the NUL is not read together with the
    // following digits as one octal escape; the 8 counts both NULs.
    return QByteArray("qmr\0" "000\0", 8) + zip({{"bin.qmc", bin}, {"manifest.json", manifest}});
}

// The computer's end of the link, as plain blocking calls: it connects with
// a small receive buffer, and reads only when asked.
struct Computer
{
    // Stays -1 until connectTo; the destructor closes only a descriptor that was opened.
    int fd = -1;
    // Also used by outputForTheComputerIsBounded, which allows for this buffer when it bounds the
    // bytes that come before the stop's answer.
    static constexpr int kReceiveBuffer = 64 * 1024;

    bool connectTo(quint16 port)
    {
        // The receive buffer is set before connect so that the small size is in force from the
        // start of the connection.
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        int size = kReceiveBuffer;
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(0x7f000001);
        return ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    bool send(const QByteArray& message)
    {
        // A short write counts as failure: the whole frame must go out in one call.
        const QByteArray frame = FrameCutter::frameToPhone(message);
        return ::write(fd, frame.constData(), size_t(frame.size())) == frame.size();
    }
    // Reads the phone's frames until one with subcmd comes; how many bytes
    // came before it, and the log texts among them.  -1 when none came.
    qint64 readUntil(int subcmd, QStringList* logs)
    {
        QByteArray buffer;
        qint64 before = 0;
        QDeadlineTimer bound(120000 * TestEnv::kWaitScale);
        while (!bound.hasExpired()) {
            pollfd p{fd, POLLIN, 0};
            // A timeout or a failed poll only goes round again, until the scaled bound runs out.
            if (::poll(&p, 1, 100) <= 0)
                continue;
            char block[65536];
            const ssize_t got = ::read(fd, block, sizeof block);
            // Zero means the phone closed the link, and a negative value means an error; either
            // way the awaited frame cannot come.
            if (got <= 0)
                return -1;
            buffer.append(block, int(got));
            // Each frame is the byte 's', a 32-bit little-endian length, then that many bytes of
            // protobuf. For example, length bytes 0x10 0x00 0x00 0x00 give n = 16, so the frame
            // takes 21 bytes.
            while (buffer.size() >= 5) {
                const quint32 n = quint32(quint8(buffer[1])) | quint32(quint8(buffer[2])) << 8
                                  | quint32(quint8(buffer[3])) << 16 | quint32(quint8(buffer[4])) << 24;
                // A wrong lead byte or a length over 16 MiB ends the read with -1, rather than
                // waiting for bytes that would never make a frame.
                if (buffer.at(0) != 's' || n > 16u * 1024 * 1024)
                    return -1;
                // Only part of the frame has come; the loop reads more before parsing it.
                if (buffer.size() < 5 + int(n))
                    break;
                VornProto::VornScriptIDEProto m;
                m.ParsePartialFromArray(buffer.constData() + 5, int(n));
                if (m.subcmd() == subcmd)
                    return before;
                // The script's own lines are all x.
                const std::string& text = m.log_response_req().log_text();
                // Lines that start with 'x' come from the script's own prints and are skipped.
                // Other log texts are kept, at most 100 of them, each cut to 200 characters.
                if (m.subcmd() == LinkRequests::LogResponseReq && logs->size() < 100 && text.rfind('x', 0) != 0)
                    logs->append(QString::fromStdString(text).left(200));
                // Counts whole frames, header included, so that the caller can compare the result
                // with buffer sizes in bytes.
                before += 5 + n;
                buffer.remove(0, 5 + int(n));
            }
        }
        return -1;
    }
    ~Computer()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

class tst_PhoneStandIn : public QObject
{
    Q_OBJECT
private slots:
    void unpack_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // Each row's package is written to a file and unpacked into a "run" folder; rows with an
        // entry expect its path below run/src.
        QTest::addColumn<QString>("entry");  // empty: refused
        QTest::newRow("good package") << package({{"main.lua", "print(1)"}, {"lib/m.lua", "return 1"}}) << "main.lua";
        QTest::newRow("entry in a sub-folder") << package({{"game/run.lua", "print(1)"}}, "game/run.lua") << "game/run.lua";
        // A header whose version part differs from the one package writes.
        QTest::newRow("bad header") << QByteArray("qmr\0" "001\0", 8) + zip({{"a", "b"}}) << "";
        QTest::newRow("not a zip") << QByteArray("qmr\0" "000\0junk", 12) << "";
        // Each of these three rows names a path outside the unpack folder, either as a script or
        // as the entry.
        QTest::newRow("script entry leaves the folder") << package({{"../evil.lua", "x"}, {"main.lua", "print(1)"}}) << "";
        QTest::newRow("absolute entry") << package({{"/tmp/evil.lua", "x"}, {"main.lua", "print(1)"}}) << "";
        QTest::newRow("entry script outside") << package({{"main.lua", "print(1)"}}, "../main.lua") << "";
        QTest::newRow("missing entry script") << package({{"other.lua", "print(1)"}}) << "";
        QTest::newRow("scripts do not match their digest") << package({{"main.lua", "print(1)"}}, "main.lua", false) << "";
        // Entry names are not cut: a deep script unpacks at its own place.
        const QString deep = QString("folder/").repeated(40) + "run.lua";
        // Forty "folder/" parts of 7 bytes plus "run.lua" make 287 bytes, more than 256.
        QTest::newRow("entry name beyond 256 bytes") << package({{deep, "print(1)"}}, deep) << deep;
        const QString chinese = QString::fromUtf8("脚本.lua");
        QTest::newRow("entry name in UTF-8") << package({{chinese, "print(1)"}}, chinese) << chinese;
    }

    void unpack()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, entry);
        QTemporaryDir dir;
        const QString file = dir.filePath("p.qmr");
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        QString error;
        const QString got = PhoneStandIn::unpackPackage(file, dir.filePath("run"), &error);
        if (entry.isEmpty()) {
            QVERIFY(got.isEmpty());
            QVERIFY(!error.isEmpty());
        } else {
            // The result is the entry script's path below the scripts folder, named as the
            // manifest names it.
            QCOMPARE(got, dir.filePath("run/src/" + entry));
            QVERIFY(error.isEmpty());
        }
        // No row may leave an escaping script next to the package or directly in the run folder,
        // whether it was refused or not.
        QVERIFY(!QFile::exists(dir.filePath("evil.lua")));
        QVERIFY(!QFile::exists(dir.filePath("run/evil.lua")));
    }

    // A script that prints in an endless loop to a computer that reads
    // slowly: what waits in the stand-in stays bounded, the lines beyond are
    // left out and counted, and the answer to a stop comes behind no more
    // than that bound and what the system's buffers hold.
    void outputForTheComputerIsBounded()
    {
        PhoneStandIn::Options o;
        o.address = QHostAddress(QStringLiteral("127.0.0.1"));
        // Port 0 lets the system choose a free port, which the test reads back through tcpPort.
        o.tcpPort = 0;
        o.udp = false;
        o.verbose = false;
        StandInHost host(o);
        QVERIFY(host.start());

        const QByteArray bytes = package({{"main.lua", "local s = string.rep('x', 1000)\nwhile true do print(s) end\n"}});
        Computer computer;
        QVERIFY(computer.connectTo(host.tcpPort()));
        // The whole package goes out as one chunk, with its total size given beside it.
        QVERIFY(computer.send(LinkRequests::scriptChunk("flood", quint64(bytes.size()), bytes)));
        // The script prints about a hundred megabytes while the computer
        // reads nothing.
        const qint64 printed = 100000;
        qint64 lines = 0;
        QDeadlineTimer bound(120000 * TestEnv::kWaitScale);
        while (lines < printed && !bound.hasExpired()) {
            QTest::qWait(20);
            // The line count is read through host.call every 20 ms, until it reaches the target or
            // the scaled bound runs out.
            host.call([&lines](PhoneStandIn* s) { lines = s->scriptLines(); });
        }
        QVERIFY2(lines >= printed, qPrintable(QString::number(lines)));
        qint64 queued = 0;
        qint64 dropped = 0;
        host.call([&](PhoneStandIn* s) {
            queued = s->mostQueuedBytes();
            dropped = s->droppedLines();
        });
        // Taken as an upper size for one printed line's frame, its 1000 characters with header and
        // fields.
        const qint64 lineFrame = 1024;
        QVERIFY2(queued <= PhoneStandIn::kMostQueuedOutput + lineFrame, qPrintable(QString::number(queued)));
        QVERIFY(dropped > 0);

        QVERIFY(computer.send(LinkRequests::stop()));
        QStringList logs;
        const qint64 before = computer.readUntil(LinkRequests::ScriptStopRes, &logs);
        // -1 here would mean the link closed, a bad frame came, or the answer did not come within
        // the bound.
        QVERIFY(before >= 0);
        // Behind the stop's answer: what waited in the stand-in, in its
        // system's send buffer and in the computer's receive buffer (each
        // twice its size, as the system keeps it), and the last lines.
        const qint64 most = PhoneStandIn::kMostQueuedOutput + 2 * PhoneStandIn::kSendBuffer
                            + 2 * Computer::kReceiveBuffer + 16 * lineFrame;
        QVERIFY2(before <= most, qPrintable(QString("%1 bytes before the answer, at most %2").arg(before).arg(most)));
        // The computer hears how many lines were left out.
        QVERIFY2(!logs.filter(QRegularExpression("^\\d+ lines left out: ")).isEmpty(), qPrintable(logs.join('\n')));
    }

    // A script's error reaches the computer as the phone words it: the
    // message alone, its chunk named by the script's path below the
    // package's scripts, so that the output pane opens its line.
    void scriptErrorLines_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("said");  // the error line the computer gets
        QTest::addColumn<QString>("file");  // what the pane opens from it
        QTest::addColumn<int>("line");
        QTest::newRow("an error the script raises")
            << package({{"main.lua", "print(1)\n\nerror('boom')\n"}}) << "error:[string \"main.lua\"]:3: boom"
            << "main.lua" << 3;
        QTest::newRow("an error of the interpreter")
            << package({{"main.lua", "print(1)\nlocal x\nx()\n"}})
            << "error:[string \"main.lua\"]:3: attempt to call a nil value (local 'x')" << "main.lua" << 3;
        QTest::newRow("a syntax error") << package({{"main.lua", "print(1)\nif then\n"}})
                                        << "error:[string \"main.lua\"]:2: unexpected symbol near 'then'" << "main.lua"
                                        << 2;
        QTest::newRow("in a module the script requires")
            << package({{"main.lua", "require('lib.m')\n"}, {"lib/m.lua", "local t = {}\nreturn t.x.y\n"}})
            << "error:[string \"lib/m.lua\"]:2: attempt to index a nil value (field 'x')" << "lib/m.lua" << 2;
        QTest::newRow("an entry in a sub-folder") << package({{"game/run.lua", "error('late')"}}, "game/run.lua")
                                                  << "error:[string \"game/run.lua\"]:1: late" << "game/run.lua" << 1;
    }

    void scriptErrorLines()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, said);
        QFETCH(QString, file);
        QFETCH(int, line);
        PhoneStandIn::Options o;
        o.address = QHostAddress(QStringLiteral("127.0.0.1"));
        o.tcpPort = 0;
        o.udp = false;
        o.verbose = false;
        StandInHost host(o);
        QVERIFY(host.start());
        Computer computer;
        QVERIFY(computer.connectTo(host.tcpPort()));
        QVERIFY(computer.send(LinkRequests::scriptChunk("failing", quint64(bytes.size()), bytes)));
        QStringList logs;
        QVERIFY(computer.readUntil(LinkRequests::ScriptStopRes, &logs) >= 0);
        // Exactly one error line comes, worded as the row gives it.
        QCOMPARE(logs.filter(QRegularExpression("^error:")), QStringList{said});
        // The line goes through the same formatting and parsing the output pane uses, so the row's
        // file and line are what the pane would open.
        const LuaErrorReference opened = ManageDebugInfo::parseErrorReference(ManageDebugInfo::formatLine(said));
        QVERIFY(opened.valid);
        QCOMPARE(opened.file, file);
        QCOMPARE(opened.line, line);
    }

    // However the stand-in program ends, it takes its folder of received
    // packages with it, the script it runs too.
    void endRemovesItsFolder_data()
    {
        QTest::addColumn<int>("signal");  // 0: it ends at once, its port being taken
        QTest::addColumn<bool>("running");  // a package was received and its script runs
        QTest::newRow("SIGTERM") << int(SIGTERM) << false;
        QTest::newRow("SIGTERM while a script runs") << int(SIGTERM) << true;
        QTest::newRow("SIGINT") << int(SIGINT) << false;
        QTest::newRow("SIGHUP while a script runs") << int(SIGHUP) << true;
        QTest::newRow("its port taken") << 0 << false;
    }

    void endRemovesItsFolder()
    {
        QFETCH(int, signal);
        QFETCH(bool, running);
        QTemporaryDir temp;
        QTcpServer taken;
        if (signal == 0)
            QVERIFY(taken.listen(QHostAddress(QStringLiteral("127.0.0.1"))));
        const quint16 port = signal == 0 ? taken.serverPort() : StandIn::closedPort();
        ChildProcess standIn;
        standIn.setProcessChannelMode(QProcess::MergedChannels);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TMPDIR"), temp.path());
        standIn.setProcessEnvironment(env);
        QByteArray said;
        // readAll drains the channel, so the output seen so far is kept in said and searched as a
        // whole.
        const auto saidSoFar = [&standIn, &said] { return said += standIn.readAll(); };
        standIn.start(Seams::programDir() + "/phone-standin",
                      {"--address", "127.0.0.1", "--port", QString::number(port), "--udp-port", "0"});
        QVERIFY2(standIn.waitForStarted(20000), qPrintable(standIn.errorString()));
        const QDir folder(temp.path());
        const QStringList made{QStringLiteral("phone-standin-*")};
        if (signal == 0) {
            QVERIFY(standIn.waitForFinished(60000));
            QCOMPARE(standIn.exitCode(), 1);
            // Hidden entries are listed too, so nothing at all may be left behind.
            QCOMPARE(folder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(saidSoFar().contains("listening on"), 20000);
        // While it runs, exactly one folder matching phone-standin-* exists.
        QCOMPARE(folder.entryList(made, QDir::Dirs).size(), 1);
        Computer computer;
        if (running) {
            // The script loops forever with sleep, so it is still running when the signal comes.
            const QByteArray bytes = package({{"main.lua", "print('started')\nwhile true do sleep(10) end\n"}});
            QVERIFY(computer.connectTo(port));
            QVERIFY(computer.send(LinkRequests::scriptChunk("endless", quint64(bytes.size()), bytes)));
            QTRY_VERIFY_WITH_TIMEOUT(saidSoFar().contains("running "), 20000);
        }
        QCOMPARE(::kill(pid_t(standIn.processId()), signal), 0);
        QVERIFY(standIn.waitForFinished(60000));
        // A normal exit shows that the program handled the signal and ended by itself, rather than
        // being ended by the signal.
        QCOMPARE(standIn.exitStatus(), QProcess::NormalExit);
        QCOMPARE(folder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    }

    void bindsOnlyToLoopback_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("ok");
        QTest::newRow("127.0.0.1") << "127.0.0.1" << true;
        QTest::newRow("127.0.0.77") << "127.0.0.77" << true;
        // Rows other than the 127.x addresses expect start to refuse the address.
        QTest::newRow("any address") << "0.0.0.0" << false;
        QTest::newRow("IPv6 loopback") << "::1" << false;
        QTest::newRow("LAN address") << "192.168.1.2" << false;
    }

    void bindsOnlyToLoopback()
    {
        QFETCH(QString, address);
        QFETCH(bool, ok);
        PhoneStandIn::Options o;
        o.address = QHostAddress(address);
        o.tcpPort = 0;
        o.udpPort = 0;
        // Started directly, without a host, so that start's result and its message can be read.
        PhoneStandIn s(o);
        QString error;
        QCOMPARE(s.start(&error), ok);
        // An error message is given exactly when start fails.
        QCOMPARE(error.isEmpty(), ok);
    }
};

TAVRIN_TEST_MAIN(tst_PhoneStandIn)
#include "tst_phonestandin.moc"
