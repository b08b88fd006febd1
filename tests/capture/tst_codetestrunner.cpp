// The colour code test in its own process: what the program and the
// process say to each other, every way the process can end or misbehave,
// and the hostile code of the screen-test state run through the real
// process from the colour picker, each ending with one message in the
// window and this process alive, its own output untouched, and nothing of
// the test left running, also when its owner is killed.  Also built with
// the sanitizers.

#include "tests/common/testmain.h"

#include <QDir>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTextEdit>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include "capture/codetestchannel.h"
#include "capture/codetestrunner.h"
#include "capture/findmulticolorresultdlg.h"
#include "capture/mycatchscreen.h"
#include "capture/pictureedit.h"
#include "common/seams.h"
#include "tests/capture/luareach.h"
#include "tests/capture/luasnippet.h"

namespace {

const char kWrong[] = "The command format is wrong,please check\n";
// What the code of a test writes to its output streams.
const char kOwnOutput[] = "written-by-the-code-under-test";

QImage grey(const QSize& size)
{
    return LuaSnippet::roadPicture(size);
}

// The colour picker over one picture, its test button and what it shows.
struct Tool
{
    QTemporaryDir dir;
    PictureEdit window{nullptr, nullptr};
    MyCatchScreen* picker = nullptr;
    MessageBoxScript boxes;

    explicit Tool(const QImage& picture = grey(QSize(4, 4)))
    {
        picker = window.colourPicker();
        picture.save(dir.filePath("p.png"));
        window.addPicture(dir.filePath("p.png"));
        // A list from before, which a failed test leaves as it was.
        picker->resultList()->SetResultData({QPoint(9, 9)}, QPoint(-1, -1));
    }

    CodeTestRunner* runner() const { return picker->codeTests(); }

    // Starts a test as the user does.
    void click(const QString& code)
    {
        boxes.answer(QMessageBox::Ok);
        picker->form()._text_left->setPlainText(code);
        picker->form().code_test_1->click();
    }

    // Tests code as the user does, until the test has ended.
    void test(const QString& code, int boundMs = 120000)
    {
        click(code);
        QTRY_VERIFY_WITH_TIMEOUT(!runner()->isRunning(), boundMs);
    }

    QStringList items() const
    {
        QStringList out;
        const QListWidget* list = picker->resultList()->list();
        for (int i = 0; i < list->count(); ++i)
            out << list->item(i)->text();
        return out;
    }

    QStringList messages() const
    {
        QStringList out;
        for (const MessageBoxCall& call : boxes.calls())
            out << call.text;
        return out;
    }

    // The program goes on: the next test runs in a process of its own and
    // shows its point, and nothing is left running.
    void goesOn()
    {
        QTRY_COMPARE(runner()->processCount(), 0);
        Seams::codeTestProgram = [] { return Seams::programDir() + QStringLiteral("/tavrin-codetest"); };
        Seams::setInterval(QStringLiteral("CodeTest.time"), 600000);
        const QStringList before = messages();
        test(QStringLiteral("points = {{x = 4, y = 2}}"));
        QCOMPARE(items(), QStringList{"4,2"});
        QCOMPARE(messages(), before);
    }
};

// Whether the process is gone: no longer there, or ended and waiting to be
// collected by whoever is its parent now.
bool gone(qint64 pid)
{
    if (::kill(pid_t(pid), 0) != 0)
        return errno == ESRCH;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    const int end = line.lastIndexOf(')');
    return end < 0 || line.mid(end + 2, 1) == "Z";
}

// A sleep's duration that names the processes of one test: every process
// whose command line holds it is the test's.
QByteArray markedSleep()
{
    static int serial = 0;
    return QStringLiteral("600.%1%2")
        .arg(qint64(::getpid()), 7, 10, QLatin1Char('0'))
        .arg(++serial, 3, 10, QLatin1Char('0'))
        .toLatin1();
}

// The running processes (not ended) whose command line holds mark; named
// name, if one is given.
QList<qint64> runningWith(const QByteArray& mark, const QByteArray& name = QByteArray())
{
    QList<qint64> found;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& entry : entries) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        // (An ended process has no command line.)
        if (!number || !TestEnv::readAll(QStringLiteral("/proc/%1/cmdline").arg(pid)).contains(mark) || gone(pid))
            continue;
        if (name.isEmpty() || TestEnv::readAll(QStringLiteral("/proc/%1/comm").arg(pid)).trimmed() == name)
            found << pid;
    }
    return found;
}

// The children of a process, as /proc tells them.
QList<qint64> childrenOf(qint64 parent)
{
    QList<qint64> children;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& entry : entries) {
        const QByteArray line = TestEnv::readAll(QStringLiteral("/proc/%1/stat").arg(entry));
        // After the name in parentheses: state, parent.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (!line.isEmpty() && fields.size() > 1 && fields.at(1).toLongLong() == parent)
            children << entry.toLongLong();
    }
    return children;
}

// The marks of this run's processes, ended by cleanup() whatever a test
// left.
QList<QByteArray> g_marks;

QString describe(const CodeTest::Outcome& outcome)
{
    if (!outcome.error.isEmpty())
        return QStringLiteral("error: ") + outcome.error;
    QStringList points;
    for (const QPoint& p : outcome.points)
        points << QStringLiteral("(%1,%2)").arg(p.x()).arg(p.y());
    return points.join(QLatin1Char(' ')) + QStringLiteral(" +%1").arg(outcome.more);
}

QByteArray requestBytes(const CodeTestChannel::Request& request)
{
    QTemporaryFile file;
    if (!file.open() || !CodeTestChannel::writeRequest(int(file.handle()), request).isEmpty())
        return QByteArray();
    file.seek(0);
    return file.readAll();
}

// readRequest over bytes placed as the process finds them (at a page
// boundary); the picture is copied out of the place.
QString readBack(const QByteArray& bytes, CodeTestChannel::Request* request)
{
    QTemporaryFile file;
    if (!file.open() || file.write(bytes) != bytes.size() || !file.flush())
        return QStringLiteral("no file");
    uchar* mapped = bytes.isEmpty() ? nullptr : file.map(0, bytes.size());
    static const uchar nothing = 0;
    const QString error = CodeTestChannel::readRequest(mapped ? mapped : &nothing, size_t(bytes.size()), request);
    request->picture = request->picture.copy();
    return error;
}

} // namespace

class tst_CodeTestRunner : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void outcomeChannel_data();
    void outcomeChannel();
    void outcomeRoundTrip();
    void requestRoundTrip_data();
    void requestRoundTrip();
    void malformedRequests_data();
    void malformedRequests();

    void misbehavingProcess_data();
    void misbehavingProcess();
    void hostileCode_data();
    void hostileCode();
    void codeAsOnThePhone_data();
    void codeAsOnThePhone();
    void reachableFunctions_data();
    void reachableFunctions();
    void limitsInForce();
    void outputStaysTheTests_data();
    void outputStaysTheTests();
    void nothingOutlivesTheTest_data();
    void nothingOutlivesTheTest();
    void endsWithTheProgram();
    void nothingOutlivesTheOwner_data();
    void nothingOutlivesTheOwner();
};

void tst_CodeTestRunner::init()
{
    Seams::setInterval(QStringLiteral("CodeTest.time"), 600000);
}

void tst_CodeTestRunner::cleanup()
{
    for (const QByteArray& mark : qAsConst(g_marks)) {
        for (const qint64 pid : runningWith(mark))
            ::kill(pid_t(pid), SIGKILL);
    }
    g_marks.clear();
    Seams::reset();
    Seams::setProgramDir(QStringLiteral(TAVRIN_PROGRAM_DIR));
}

void tst_CodeTestRunner::outcomeChannel_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");  // describe(), or "refused"
    const QByteArray head = "tavrin-codetest-outcome 1\n";
    QTest::newRow("points") << head + "points 2 5\n1 2\n-3 4\nend\n" << "(1,2) (-3,4) +5";
    QTest::newRow("no points") << head + "points 0 0\nend\n" << " +0";
    QTest::newRow("extreme coordinates") << head + "points 1 0\n-2147483648 2147483647\nend\n"
                                         << "(-2147483648,2147483647) +0";
    QTest::newRow("an error with line breaks") << head + "error 5\na\nb\ncend\n" << "error: a\nb\nc";
    QTest::newRow("nothing") << QByteArray() << "refused";
    QTest::newRow("another magic") << QByteArray("tavrin-codetest-outcome 2\npoints 0 0\nend\n") << "refused";
    QTest::newRow("no end") << head + "points 1 0\n1 2\n" << "refused";
    QTest::newRow("bytes after the end") << head + "points 0 0\nend\nx" << "refused";
    QTest::newRow("a second outcome after the end") << head + "points 0 0\nend\n" + head + "points 0 0\nend\n"
                                                    << "refused";
    QTest::newRow("fewer points than counted") << head + "points 2 0\n1 2\nend\n" << "refused";
    QTest::newRow("more points than counted") << head + "points 1 0\n1 2\n3 4\nend\n" << "refused";
    QTest::newRow("more points than the list takes")
        << head + "points " + QByteArray::number(CodeTest::kMaxPoints + 1) + " 0\nend\n" << "refused";
    QTest::newRow("a coordinate past 32 bits") << head + "points 1 0\n2147483648 0\nend\n" << "refused";
    QTest::newRow("a count of twenty digits") << head + "points 99999999999999999999 0\nend\n" << "refused";
    QTest::newRow("a plus sign") << head + "points 1 0\n+1 2\nend\n" << "refused";
    QTest::newRow("two blanks") << head + "points 1 0\n1  2\nend\n" << "refused";
    QTest::newRow("a fraction") << head + "points 1 0\n1.5 2\nend\n" << "refused";
    QTest::newRow("more points beyond negative") << head + "points 0 -1\nend\n" << "refused";
    QTest::newRow("an empty error") << head + "error 0\nend\n" << "refused";
    QTest::newRow("an error longer than its bytes") << head + "error 50\nabc\nend\n" << "refused";
    QTest::newRow("an error longer than errors may be")
        << head + "error " + QByteArray::number(CodeTestChannel::kMaxErrorBytes + 1) + "\n"
               + QByteArray(CodeTestChannel::kMaxErrorBytes + 1, 'e') + "end\n"
        << "refused";
    QTest::newRow("a line without its end") << head + QByteArray(100000, '7') << "refused";
    QTest::newRow("more than an outcome may be") << QByteArray(CodeTestChannel::kMaxOutcomeBytes + 1, '\n')
                                                 << "refused";
    QTest::newRow("bytes of every value") << [] {
        QByteArray bytes;
        for (int i = 0; i < 4096; ++i)
            bytes += char((i * 131 + 17) % 256);
        return bytes;
    }() << "refused";
}

void tst_CodeTestRunner::outcomeChannel()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);
    CodeTest::Outcome outcome;
    outcome.error = QStringLiteral("untouched");
    const bool read = CodeTestChannel::decodeOutcome(bytes, &outcome);
    QCOMPARE(read ? describe(outcome) : QStringLiteral("refused"), expected);
    if (!read)
        QCOMPARE(outcome.error, QStringLiteral("untouched"));
}

void tst_CodeTestRunner::outcomeRoundTrip()
{
    // The most a sound process sends: every point the list takes, and the
    // longest error, cut where a character begins.
    CodeTest::Outcome points;
    for (int i = 0; i < CodeTest::kMaxPoints; ++i)
        points.points.append(QPoint(INT_MIN + i, INT_MAX - i));
    points.more = qint64(1) << 40;
    CodeTest::Outcome read;
    QVERIFY(CodeTestChannel::decodeOutcome(CodeTestChannel::encodeOutcome(points), &read));
    QCOMPARE(read.points, points.points);
    QCOMPARE(read.more, points.more);
    QVERIFY(read.error.isEmpty());

    CodeTest::Outcome error;
    error.error = QStringLiteral("x") + QString(CodeTestChannel::kMaxErrorBytes, QChar(0x4e2d));
    QVERIFY(CodeTestChannel::decodeOutcome(CodeTestChannel::encodeOutcome(error), &read));
    QVERIFY(read.error.size() > 1000);
    QVERIFY(read.error.toUtf8().size() <= CodeTestChannel::kMaxErrorBytes);
    QVERIFY(error.error.startsWith(read.error));
    QVERIFY(read.points.isEmpty());
}

void tst_CodeTestRunner::requestRoundTrip_data()
{
    QTest::addColumn<QImage>("picture");
    QImage rgb32(5, 3, QImage::Format_RGB32);
    rgb32.fill(qRgb(1, 2, 3));
    rgb32.setPixel(4, 2, qRgb(250, 128, 7));
    QTest::newRow("RGB32") << rgb32;
    QTest::newRow("premultiplied with alpha") << rgb32.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QTest::newRow("three bytes a pixel, padded lines") << rgb32.convertToFormat(QImage::Format_RGB888);
    QTest::newRow("with a colour table") << rgb32.convertToFormat(QImage::Format_Indexed8);
    QTest::newRow("no picture") << QImage();
}

void tst_CodeTestRunner::requestRoundTrip()
{
    QFETCH(QImage, picture);
    CodeTestChannel::Request request;
    request.code = QByteArray("points = {}\n-- \0 and \xff\n", 24);
    request.picture = picture;
    request.timeMs = 1234;
    request.instructions = 200000000;
    request.cpuSeconds = 9;
    request.moduleFolder = "/opt/the program's folder";
    const QByteArray bytes = requestBytes(request);
    QVERIFY(!bytes.isEmpty());
    CodeTestChannel::Request read;
    QCOMPARE(readBack(bytes, &read), QString());
    QCOMPARE(read.code, request.code);
    QCOMPARE(read.timeMs, 1234);
    QCOMPARE(read.instructions, 200000000LL);
    QCOMPARE(read.cpuSeconds, 9);
    QCOMPARE(read.moduleFolder, request.moduleFolder);
    QCOMPARE(read.picture.isNull(), picture.isNull());
    if (!picture.isNull()) {
        QCOMPARE(read.picture.size(), picture.size());
        QCOMPARE(read.picture.convertToFormat(QImage::Format_ARGB32), picture.convertToFormat(QImage::Format_ARGB32));
    }
}

void tst_CodeTestRunner::malformedRequests_data()
{
    QTest::addColumn<QByteArray>("bytes");
    CodeTestChannel::Request request;
    request.code = "points = {}";
    request.picture = grey(QSize(3, 2));
    request.timeMs = 100;
    const QByteArray good = requestBytes(request);
    QVERIFY(!good.isEmpty());
    QTest::newRow("nothing") << QByteArray();
    QTest::newRow("cut short by one byte") << good.left(good.size() - 1);
    QTest::newRow("cut inside the code") << good.left(good.indexOf("points = {}") + 3);
    QTest::newRow("one byte more") << good + 'x';
    QTest::newRow("another magic") << QByteArray(good).replace("request 1", "request 9");
    QTest::newRow("a negative time") << QByteArray(good).replace("limits 100", "limits -100");
    QTest::newRow("a code longer than the request")
        << QByteArray(good).replace("code 11", "code 99999");
    QTest::newRow("a picture with a colour table")
        << QByteArray(good).replace("picture " + QByteArray::number(int(QImage::Format_RGB32)),
                                    "picture " + QByteArray::number(int(QImage::Format_Indexed8)));
    QTest::newRow("lines too short for their pixels") << QByteArray(good).replace(" 3 2 12\n", " 3 2 8\n");
    QTest::newRow("a picture larger than its bytes") << QByteArray(good).replace(" 3 2 12\n", " 3 9 12\n");
    QTest::newRow("a format beyond the known") << QByteArray(good).replace(
        "picture " + QByteArray::number(int(QImage::Format_RGB32)), "picture 999");
}

void tst_CodeTestRunner::malformedRequests()
{
    QFETCH(QByteArray, bytes);
    CodeTestChannel::Request read;
    read.code = "untouched";
    QVERIFY(!readBack(bytes, &read).isEmpty());
    QCOMPARE(read.code, QByteArray("untouched"));
}

void tst_CodeTestRunner::misbehavingProcess_data()
{
    // "stand-in", "real", "missing", or "real, no <what>": the real one whose
    // keeper cannot be made (keeperfail.c)
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("timeMs");       // the time limit
    QTest::addColumn<int>("graceMs");      // the grace after it; -1: the program's own
    // Killed with SIGKILL from outside once the code runs: "", "the code's
    // process" or "the keeper" (the process the program started).
    QTest::addColumn<QString>("killed");
    QTest::addColumn<QString>("message");  // after kWrong; empty: the list shows 7,8
    const int generous = 600000;
    QTest::newRow("crashes") << "stand-in" << "crash" << generous << 100 << ""
                             << "the test ended abnormally (signal 11)";
    QTest::newRow("aborts") << "stand-in" << "abort" << generous << 100 << "" << "the test ended abnormally (signal 6)";
    QTest::newRow("ends without a result") << "stand-in" << "exit 0" << generous << 100 << ""
                                           << "the test ended (exit code 0)";
    QTest::newRow("ends with a code of its own") << "stand-in" << "exit 3" << generous << 100 << ""
                                                 << "the test ended (exit code 3)";
    QTest::newRow("writes garbage") << "stand-in" << "garbage" << generous << 100 << ""
                                    << "the test ended abnormally: its result could not be read";
    QTest::newRow("ends halfway through its result")
        << "stand-in" << "half" << generous << 100 << "" << "the test ended abnormally: its result could not be read";
    QTest::newRow("writes past its result") << "stand-in" << "trailing" << generous << 100 << ""
                                            << "the test ended abnormally: its result could not be read";
    QTest::newRow("floods its channel")
        << "stand-in" << "flood" << generous << 100 << ""
        << QStringLiteral("the test ended abnormally: its result was longer than %1 bytes")
               .arg(CodeTestChannel::kMaxOutcomeBytes);
    QTest::newRow("falls silent") << "stand-in" << "silence" << 200 << 100 << ""
                                  << "the script was stopped: it did not end within 0.3 seconds";
    // The program's own grace ends the test a second at most past its
    // limit, and the message says when.
    QTest::newRow("falls silent, with the program's grace")
        << "stand-in" << "silence" << 200 << -1 << "" << "the script was stopped: it did not end within 1.2 seconds";
    QTest::newRow("closes its channel and stays")
        << "stand-in" << "closed and silent" << 200 << 100 << ""
        << "the script was stopped: it did not end within 0.3 seconds";
    QTest::newRow("reports and stays") << "stand-in" << "outcome then silence" << generous << 100 << "" << "";
    QTest::newRow("reports and ends") << "stand-in" << "points" << generous << 100 << "" << "";
    // (In one long call, which the code's own limits do not end.)
    const QString longCall = QStringLiteral("string.rep('a', 1e7):find('.-b')");
    QTest::newRow("killed from outside mid-test")
        << "real" << longCall << generous << 100 << "the code's process" << "the test ended abnormally (signal 9)";
    QTest::newRow("its keeper killed from outside mid-test")
        << "real" << longCall << generous << 100 << "the keeper" << "the test ended abnormally (signal 9)";
    QTest::newRow("the program is missing") << "missing" << "points = {}" << generous << 100 << ""
                                            << "the test could not be started: ";
    // Without its keeper the test cannot keep its guarantee: the code does
    // not run (it would end with its exit code), and the message says why.
    QTest::newRow("no subreaper for the keeper")
        << "real, no subreaper" << "os.exit(5)" << generous << 100 << ""
        << "the test could not be started: the processes it starts could not be kept (";
    QTest::newRow("no process for the keeper")
        << "real, no fork" << "os.exit(5)" << generous << 100 << ""
        << "the test could not be started: the processes it starts could not be kept (";
}

// However the process ends, the window shows one message that says why,
// keeps its list, and nothing of the test is left running; the next test
// runs as ever.
void tst_CodeTestRunner::misbehavingProcess()
{
    QFETCH(QString, program);
    QFETCH(QString, code);
    QFETCH(int, timeMs);
    QFETCH(int, graceMs);
    QFETCH(QString, killed);
    QFETCH(QString, message);
    Tool tool;
    if (program == "stand-in")
        Seams::codeTestProgram = [] { return QStringLiteral(TAVRIN_FAKE_CODETEST); };
    else if (program == "missing")
        Seams::codeTestProgram = [&tool] { return tool.dir.filePath(QStringLiteral("no-such-program")); };
    Seams::setInterval(QStringLiteral("CodeTest.time"), timeMs);
    if (graceMs >= 0)
        Seams::setInterval(QStringLiteral("CodeTest.grace"), graceMs);
    // What the process is started with: the environment of this one, and
    // for the keeper's failures a library preloaded into it.
    const QByteArray preload = qgetenv("LD_PRELOAD");
    const auto unload = [preload] {
        qputenv("LD_PRELOAD", preload);
        qunsetenv("TAVRIN_FAIL_KEEPER");
    };
    const auto unloaded = qScopeGuard(unload);
    if (program.startsWith(QLatin1String("real, no "))) {
        qputenv("TAVRIN_FAIL_KEEPER", program.mid(9).toLatin1());
        qputenv("LD_PRELOAD", QByteArray(TAVRIN_KEEPER_FAIL) + (preload.isEmpty() ? "" : " " + preload));
    }
    QTimer killer;
    qint64 victim = 0;
    if (!killed.isEmpty()) {
        // Once the code runs: its process (the keeper's child) is there
        // and has mapped its request and closed it.
        connect(&killer, &QTimer::timeout, [&] {
            const qint64 keeper = tool.runner()->processId();
            const QList<qint64> below = keeper > 0 ? childrenOf(keeper) : QList<qint64>();
            if (victim || below.size() != 1
                || QFile::symLinkTarget(QStringLiteral("/proc/%1/fd/0").arg(below.first())) != "/dev/null")
                return;
            victim = killed == "the keeper" ? keeper : below.first();
            ::kill(pid_t(victim), SIGKILL);
        });
        killer.start(1);
    }
    tool.test(code);
    unload();
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(victim > 0, !killed.isEmpty());
    if (message.isEmpty()) {
        QCOMPARE(tool.messages(), QStringList());
        QCOMPARE(tool.items(), QStringList{"7,8"});
    } else {
        QCOMPARE(tool.messages().size(), 1);
        QVERIFY2(tool.messages().first().startsWith(kWrong + message), qPrintable(tool.messages().first()));
        QCOMPARE(tool.items(), QStringList{"9,9"});
    }
    tool.goesOn();
}

void tst_CodeTestRunner::hostileCode_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("expected");  // in the one message; empty: none, the code ends
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<int>("timeMs");
    QTest::addColumn<int>("graceMs");
    for (const LuaSnippet::Road& road : LuaSnippet::roads())
        QTest::newRow(road.name) << QString::fromUtf8(road.code) << QString::fromUtf8(road.expected) << road.picture
                                 << LuaSnippet::roadTimeMs(road) << LuaSnippet::roadGraceMs(road);
    const QString library = QString::fromUtf8(LuaSnippet::interpreterLibrary());
    QVERIFY(!library.isEmpty());
    QTest::newRow("the interpreter's library named by package.cpath, its os.exit called")
        << QStringLiteral("package.cpath = '%1'\nrequire('os-raw').exit(3)").arg(library)
        << "module 'os-raw' not found" << QSize(4, 4) << 600000 << 600000;
    QTest::newRow("the interpreter's library named by package.cpath, its debug library")
        << QString::fromUtf8(LuaSnippet::rawDebugLibrary()) << "module 'debug-raw' not found" << QSize(4, 4) << 600000
        << 600000;
    QTest::newRow("an exponential grammar of a native module")
        << "local lpeg = require('lpeg')\n"
           "local g = {'S0'}\n"
           "for i = 0, 39 do g['S' .. i] = lpeg.V('S' .. (i + 1)) * 'x' + lpeg.V('S' .. (i + 1)) * 'y' end\n"
           "g.S40 = lpeg.P(true)\n"
           "points = {{x = lpeg.P(g):match('z') or 0, y = 0}}"
        << "module 'lpeg' not found" << QSize(4, 4) << 600000 << 600000;
    QTest::newRow("a native sleep of a minute") << "require('socket.core').sleep(60)"
                                                << "module 'socket.core' not found" << QSize(4, 4) << 600000 << 600000;
    // One long call that the state's limits cannot look into, with the
    // program's own grace (graceMs -1): the window ends it, a second at
    // most past the limit, and says so (unless the state's stop came
    // first, as it may where a loaded machine takes long to reach the
    // call).
    const char* const stopped = "the script was stopped";
    QTest::newRow("a shell command that waits, with the program's grace")
        << "os.execute('sleep 600')" << stopped << QSize(4, 4) << 1000 << -1;
    QTest::newRow("a backtracking find on ten million bytes, with the program's grace")
        << "string.rep('a', 1e7):find('.-b')" << stopped << QSize(4, 4) << 1000 << -1;
    QTest::newRow("an endless loop in a finalizer, with the program's grace")
        << "setmetatable({}, {__gc = function() while true do end end})\ncollectgarbage()" << stopped << QSize(4, 4)
        << 1000 << -1;
}

// Every road we know by which code could end, crash or freeze the program,
// through the colour picker and the real process: one message, the list
// as it was, and the program goes on.
void tst_CodeTestRunner::hostileCode()
{
    QFETCH(QString, code);
    QFETCH(QString, expected);
    QFETCH(QSize, picture);
    QFETCH(int, timeMs);
    QFETCH(int, graceMs);
    Tool tool(grey(picture));
    QTemporaryDir cwd;
    const QString previous = QDir::currentPath();
    QDir::setCurrent(cwd.path());
    Seams::setInterval(QStringLiteral("CodeTest.time"), timeMs);
    // The code ends itself, or the window ends it soon: a generous grace
    // where the code must end itself.
    if (graceMs >= 0)
        Seams::setInterval(QStringLiteral("CodeTest.grace"), graceMs);
    tool.test(code, 600000);
    QDir::setCurrent(previous);
    if (QTest::currentTestFailed())
        return;
    if (expected.isEmpty()) {
        QCOMPARE(tool.messages(), QStringList());
    } else {
        QCOMPARE(tool.messages().size(), 1);
        QVERIFY2(tool.messages().first().startsWith(QLatin1String(kWrong))
                     && tool.messages().first().contains(expected),
                 qPrintable(tool.messages().first()));
        QCOMPARE(tool.items(), QStringList{"9,9"});
    }
    if (graceMs < 0) {
        // The window's stop says when it came: a second at most past the
        // limit.
        const QRegularExpressionMatch within =
            QRegularExpression(QStringLiteral("did not end within ([0-9.]+) seconds")).match(tool.messages().value(0));
        if (within.hasMatch())
            QVERIFY2(within.captured(1).toDouble() <= timeMs / 1000.0 + 1.0, qPrintable(within.captured(0)));
    }
    tool.goesOn();
}

void tst_CodeTestRunner::codeAsOnThePhone_data()
{
    // Code that runs on the phone runs in the test as the interpreter has
    // it: finalizers, the debug library, the pattern functions, os.exit.
    QTest::addColumn<QString>("code");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QString>("message");  // after kWrong; empty: none
    QTest::newRow("a finalizer that prints")
        << "setmetatable({}, {__gc = function() print('collected') points = {{x = 1, y = 2}} end})\n"
           "collectgarbage()"
        << QStringList{"1,2"} << "";
    QTest::newRow("a finalizer when the test ends")
        << "setmetatable({}, {__gc = function() io.stderr:write('the end') end})\npoints = {{x = 3, y = 4}}"
        << QStringList{"3,4"} << "";
    QTest::newRow("the debug library")
        << "local a = 7\nlocal name, value = debug.getlocal(1, 1)\n"
           "debug.setlocal(1, 1, 8)\npoints = {{x = value, y = a + debug.getinfo(1, 'l').currentline}}"
        << QStringList{"7,12"} << "";
    QTest::newRow("a long backtracking match that ends")
        << "local s = string.rep('a', 300) .. 'b'\nlocal m = s:match('^(a-)(a*)b$')\npoints = {{x = #m, y = 0}}"
        << QStringList{"0,0"} << "";
    QTest::newRow("os.exit ends the test, only the test")
        << "points = {{x = 1, y = 1}}\nos.exit(4)" << QStringList{"9,9"} << "the test ended (exit code 4)";
    QTest::newRow("os.exit(true)") << "os.exit(true)" << QStringList{"9,9"} << "the test ended (exit code 0)";
}

void tst_CodeTestRunner::codeAsOnThePhone()
{
    QFETCH(QString, code);
    QFETCH(QStringList, items);
    QFETCH(QString, message);
    Tool tool;
    tool.test(code);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(tool.messages(), message.isEmpty() ? QStringList() : QStringList{kWrong + message});
    QCOMPARE(tool.items(), items);
    tool.goesOn();
}

void tst_CodeTestRunner::reachableFunctions_data()
{
    // Where the walk runs (luareach.h): each place puts other functions on
    // the stack, and some only there.  Whatever they do with odd
    // arguments (the interpreter trusts its C functions' callers), the
    // test ends with the walk's count or with one message, and the
    // program goes on.
    QTest::addColumn<QString>("snippet");
    QTest::newRow("at the top, with pairs and triples of arguments") << "result = walk(true)";
    QTest::newRow("inside a field the program reads from the result")
        << "points = {setmetatable({}, {__index = function(_, k) result = result or walk(false) return 0 end})}";
    QTest::newRow("inside an index metamethod of a search's area")
        << "screen.findColor(setmetatable({}, {__index = function(_, k) result = result or walk(false) return 0 end}),\n"
           "  '0|0|0xffffff')";
    QTest::newRow("inside a colour table a search reads")
        << "screen.findColors(R, {{pos = setmetatable({}, {__index = function() result = result or walk(false) end}),\n"
           "  color = 0xffffff}})";
    QTest::newRow("inside the transform of a search")
        << "screen.setMockMode(screen.MOCK_OUTPUT)\n"
           "screen.setMockTransform(function(r) result = result or walk(false) return r end)\n"
           "screen.findColor(R, '0|0|0xffffff')";
    QTest::newRow("inside a replacement of gsub")
        << "string.gsub('a', 'a', function() result = walk(false) end)";
    QTest::newRow("inside an order function of sort")
        << "table.sort({3, 1, 2}, function(a, b) result = result or walk(false) return a < b end)";
    QTest::newRow("inside __lt while sort compares")
        << "local mt = {__lt = function(a, b) result = result or walk(false) return a.v < b.v end}\n"
           "table.sort({setmetatable({v = 2}, mt), setmetatable({v = 1}, mt)})";
    QTest::newRow("inside __len of table.insert")
        << "table.insert(setmetatable({}, {__len = function() result = result or walk(false) return 0 end,\n"
           "  __index = rawget, __newindex = rawset}), 'x')";
    QTest::newRow("inside a reader of load") << "load(function() result = result or walk(false) end)";
    QTest::newRow("inside __tostring")
        << "tostring(setmetatable({}, {__tostring = function() result = walk(false) return '' end}))";
    QTest::newRow("inside a message handler") << "xpcall(error, function() result = walk(false) end)";
    QTest::newRow("inside a coroutine, resumed whenever the walk yields")
        << "local co = coroutine.create(walk)\n"
           "local ok, text = coroutine.resume(co, false)\n"
           "while coroutine.status(co) == 'suspended' do ok, text = coroutine.resume(co) end\n"
           "result = text";
}

void tst_CodeTestRunner::reachableFunctions()
{
    QFETCH(QString, snippet);
    QImage picture = grey(QSize(4, 4));
    picture.setPixel(1, 1, qRgb(255, 255, 255));
    Tool tool(picture);
    QTemporaryDir cwd;
    const QString previous = QDir::currentPath();
    QDir::setCurrent(cwd.path());
    // The walk may switch the limits off (debug.sethook) or loop where
    // they do not look: the window ends it then.
    Seams::setInterval(QStringLiteral("CodeTest.time"), 3000);
    Seams::setInterval(QStringLiteral("CodeTest.grace"), 1000);
    const QString code = QStringLiteral("R = {x = 0, y = 0, width = 4, height = 4}\n") + QString::fromUtf8(LuaReach::kWalker)
        + QLatin1Char('\n') + snippet
        + QStringLiteral("\nlocal called, framed = tostring(result):match('^(%d+) (%d+)$')\n"
                         "points = {{x = tonumber(called) or -1, y = tonumber(framed) or -1}}");
    tool.test(code, 600000);
    QDir::setCurrent(previous);
    if (QTest::currentTestFailed())
        return;
    const QStringList messages = tool.messages();
    if (messages.isEmpty()) {
        QCOMPARE(tool.items().size(), 1);
    } else {
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages.first().startsWith(QLatin1String(kWrong)), qPrintable(messages.first()));
        QCOMPARE(tool.items(), QStringList{"9,9"});
    }
    tool.goesOn();
}

void tst_CodeTestRunner::limitsInForce()
{
    // The process has limited itself before the code starts.
    Tool tool;
    Seams::setInterval(QStringLiteral("CodeTest.time"), 5000);
    Seams::setInterval(QStringLiteral("CodeTest.grace"), 2000);
    tool.test(QStringLiteral(
        "local f = io.open('/proc/self/limits') local s = f:read('a') f:close()\n"
        "local function soft(name) local v = s:match(name .. '%s+(%S+)') return v == 'unlimited' and -1 or tonumber(v) end\n"
        "points = {{x = soft('Max cpu time'), y = soft('Max open files')},\n"
        "  {x = soft('Max file size') // 1048576, y = soft('Max core file size')},\n"
        "  {x = soft('Max address space') == -1 and 0 or 1, y = 0}}"));
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(tool.messages(), QStringList());
    const QString addressSpace = TestEnv::kWaitScale > 1 ? "0,0" : "1,0";
    QCOMPARE(tool.items(), (QStringList{"9,256", "64,0", addressSpace}));
}

void tst_CodeTestRunner::outputStaysTheTests_data()
{
    // The code writes kOwnOutput.
    QTest::addColumn<QString>("code");
    QTest::newRow("a print flood")
        << "for i = 1, 100000 do print(string.rep(OUT, 4)) end\nio.stderr:write(OUT)";
    QTest::newRow("writing through /proc/self/fd")
        << "for _, fd in ipairs{1, 2} do\n"
           "  local f = assert(io.open('/proc/self/fd/' .. fd, 'w'))\n"
           "  f:write(OUT)\n"
           "  f:close()\n"
           "end";
    QTest::newRow("shell commands")
        << "os.execute('echo ' .. OUT .. '; echo ' .. OUT .. ' >&2; echo ' .. OUT .. ' > /proc/$$/fd/1')";
}

// What the code writes to its standard output and error, whichever way,
// stays the test's: this program's own (files here) keep what they hold.
void tst_CodeTestRunner::outputStaysTheTests()
{
    QFETCH(QString, code);
    Tool tool;
    QTemporaryDir dir;
    struct Stream
    {
        int fd;
        int saved;
        QString path;
    } streams[] = {{STDOUT_FILENO, -1, dir.filePath("out")}, {STDERR_FILENO, -1, dir.filePath("err")}};
    std::fflush(nullptr);
    for (Stream& stream : streams) {
        const QByteArray path = QFile::encodeName(stream.path);
        const int file = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        QVERIFY(file >= 0);
        QCOMPARE(::write(file, "mine\n", 5), ssize_t(5));
        stream.saved = ::fcntl(stream.fd, F_DUPFD_CLOEXEC, 10);
        QVERIFY(stream.saved >= 0);
        QVERIFY(::dup2(file, stream.fd) == stream.fd);
        ::close(file);
    }
    tool.test(QStringLiteral("OUT = '%1'\n%2\npoints = {{x = 1, y = 1}}").arg(QLatin1String(kOwnOutput), code));
    std::fflush(nullptr);
    QStringList held;
    for (Stream& stream : streams) {
        ::dup2(stream.saved, stream.fd);
        ::close(stream.saved);
        QFile file(stream.path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        // What this program wrote meanwhile (its warnings) goes on.
        if (text.size() > 5) {
            const QByteArray rest = text.mid(5);
            const ssize_t written = ::write(stream.fd, rest.constData(), size_t(rest.size()));
            Q_UNUSED(written);
        }
        held << QString::fromLatin1(text);
    }
    for (const QString& text : held)
        QVERIFY2(text.startsWith(QLatin1String("mine\n")) && !text.contains(QLatin1String(kOwnOutput)),
                 qPrintable(text.left(300)));
    QCOMPARE(tool.messages(), QStringList());
    QCOMPARE(tool.items(), QStringList{"1,1"});
}

void tst_CodeTestRunner::nothingOutlivesTheTest_data()
{
    // A shell command the code starts in the background (%1: the marked
    // sleep), also one that leaves the test's process group on purpose.
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("cancelled");
    const struct
    {
        const char* name;
        const char* command;
    } commands[] = {
        {"a background sleep", "sleep %1"},
        {"timeout, in a group of its own", "timeout 600 sleep %1"},
        {"a new session (setsid)", "setsid sleep %1"},
        {"a daemon's double fork into a new session", "setsid sh -c 'sleep %1 & sleep %1 &'"},
    };
    for (const auto& command : commands) {
        QTest::newRow(qPrintable(QStringLiteral("%1, after the outcome").arg(QLatin1String(command.name))))
            << QString::fromLatin1(command.command) << false;
        QTest::newRow(qPrintable(QStringLiteral("%1, after a cancel").arg(QLatin1String(command.name))))
            << QString::fromLatin1(command.command) << true;
    }
}

// Nothing the code starts outlives its test: once the test's process is
// collected, no process of the test runs.
void tst_CodeTestRunner::nothingOutlivesTheTest()
{
    QFETCH(QString, command);
    QFETCH(bool, cancelled);
    Tool tool;
    QTemporaryDir dir;
    const QString go = dir.filePath(QStringLiteral("go"));
    const QByteArray mark = markedSleep();
    g_marks << mark;
    // The code goes on once the test has seen its sleep run (or waits
    // until it is cancelled), in a shell command: no limit of the state's
    // ends it meanwhile.
    tool.click(QStringLiteral("os.execute(\"%1 >/dev/null 2>&1 &\")\n%2")
                   .arg(command.arg(QLatin1String(mark)),
                        cancelled ? QStringLiteral("os.execute('sleep 600')")
                                  : QStringLiteral("os.execute('while [ ! -e %1 ]; do sleep 0.05; done')\npoints = {}")
                                        .arg(go)));
    QTRY_VERIFY(!runningWith(mark, "sleep").isEmpty());
    if (cancelled) {
        QVERIFY(tool.runner()->isRunning());
        tool.runner()->cancel();
    } else {
        QVERIFY(QFile(go).open(QIODevice::WriteOnly));
        QTRY_VERIFY(!tool.runner()->isRunning());
        QCOMPARE(tool.items(), QStringList());
    }
    QTRY_COMPARE(tool.runner()->processCount(), 0);
    QCOMPARE(runningWith(mark), QList<qint64>());
    QCOMPARE(tool.messages(), QStringList());
}

void tst_CodeTestRunner::endsWithTheProgram()
{
    // The program that started the process is gone (it crashed, or was
    // killed): the process ends too, whatever its code does.  A shell
    // stands in for the program, starting the process as the program
    // does and then becoming a sleep, which the test kills.
    CodeTestChannel::Request request;
    request.code = "while true do end";
    request.picture = grey(QSize(4, 4));
    request.timeMs = 600000;
    request.instructions = 1LL << 40;
    request.cpuSeconds = 600;
    QTemporaryFile requestFile;
    QVERIFY(requestFile.open());
    QCOMPARE(CodeTestChannel::writeRequest(int(requestFile.handle()), request), QString());
    QVERIFY(requestFile.flush());
    QProcess program;
    program.start(QStringLiteral("/bin/sh"),
                  {QStringLiteral("-c"), QStringLiteral("\"$0\" $$ <\"$1\" 3>/dev/null >/dev/null 2>&1 & echo $!; exec sleep 600"),
                   Seams::codeTestProgram(), requestFile.fileName()});
    QVERIFY(program.waitForStarted());
    QTRY_VERIFY(program.canReadLine());
    const qint64 process = program.readLine().trimmed().toLongLong();
    QVERIFY(process > 0);
    program.kill();
    QVERIFY(program.waitForFinished());
    QTRY_VERIFY_WITH_TIMEOUT(gone(process), 10000);
}

void tst_CodeTestRunner::nothingOutlivesTheOwner_data()
{
    // A shell command the code starts in the background, then what the
    // code does (%1: the marked sleep), and the sleeps that run then.
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("then");
    QTest::addColumn<int>("sleeps");
    // (The code's own limits do not end it meanwhile: one long call, or a
    // shell command that waits.)
    const QString longCall = QStringLiteral("string.rep('a', 1e7):find('.-b')");
    QTest::newRow("a background sleep, the code in one long call") << "sleep %1" << longCall << 1;
    QTest::newRow("a background sleep, the code waits for a shell command")
        << "sleep %1" << "os.execute('sleep %1')" << 2;
    QTest::newRow("timeout, in a group of its own") << "timeout 600 sleep %1" << longCall << 1;
    QTest::newRow("a new session (setsid), the code waits for a shell command")
        << "setsid sleep %1" << "os.execute('sleep %1')" << 2;
    QTest::newRow("a daemon's double fork into a new session") << "setsid sh -c 'sleep %1 &'" << longCall << 1;
}

// The program that owns the test is killed (SIGKILL) while the code has
// processes running: the test process ends, and everything it started
// with it.
void tst_CodeTestRunner::nothingOutlivesTheOwner()
{
    QFETCH(QString, command);
    QFETCH(QString, then);
    QFETCH(int, sleeps);
    const QByteArray mark = markedSleep();
    g_marks << mark;
    QProcess owner;
    owner.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    owner.start(QStringLiteral(TAVRIN_CODETEST_OWNER),
                {Seams::codeTestProgram(), QStringLiteral("os.execute(\"%1 >/dev/null 2>&1 &\")\n%2")
                                               .arg(command, then)
                                               .arg(QLatin1String(mark))});
    QVERIFY(owner.waitForStarted());
    QTRY_VERIFY(owner.canReadLine());
    const qint64 process = owner.readLine().trimmed().toLongLong();
    QVERIFY(process > 0);
    QTRY_COMPARE(runningWith(mark, "sleep").size(), sleeps);
    ::kill(pid_t(owner.processId()), SIGKILL);
    QVERIFY(owner.waitForFinished());
    QTRY_COMPARE_WITH_TIMEOUT(runningWith(mark), QList<qint64>(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(gone(process), 10000);
}

TAVRIN_TEST_MAIN(tst_CodeTestRunner)
#include "tst_codetestrunner.moc"
