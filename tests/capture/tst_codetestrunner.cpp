// The colour code test in its own process: what the program and the
// process say to each other, every way the process can end or misbehave,
// and the hostile code of the screen-test state run through the real
// process from the colour picker, each ending with one message in the
// window and this process alive, its own output untouched, and nothing of
// the test left running, also when its owner is killed.  Also built with
// the sanitizers.

#include "tests/common/rowlanguage.h"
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
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/luamodulepath.h"
#include "base/regularfile.h"
#include "capture/codetestchannel.h"
#include "capture/codetestrunner.h"
#include "capture/findmulticolorresultdlg.h"
#include "capture/mycatchscreen.h"
#include "capture/pictureedit.h"
#include "common/seams.h"
#include "tests/capture/luareach.h"
#include "tests/capture/luasnippet.h"
#include "tests/common/unprivileged.h"

namespace {

const char kWrong[] = "The command format is wrong,please check\n";
// What the code of a test writes to its output streams.
const char kOwnOutput[] = "written-by-the-code-under-test";
// What the window adds when something the test started was not ended
// (kNotEnded ends both its texts: with a count, and "some").
const char kMayStillRun[] = "processes the test started may still be running";
const char kNotEnded[] = "the test started could not be ended";

// The real code-test process started with a library preloaded that makes
// one part of its keeper fail (keeperfail.c: "subreaper", "fork",
// "namespace"), for as long as this lives; nothing fails for an empty
// what.
class FailingKeeper
{
public:
    explicit FailingKeeper(const QString& what) : m_preload(qgetenv("LD_PRELOAD"))
    {
        if (what.isEmpty())
            return;
        qputenv("TAVRIN_FAIL_KEEPER", what.toLatin1());
        qputenv("LD_PRELOAD", QByteArray(TAVRIN_KEEPER_FAIL) + (m_preload.isEmpty() ? "" : " " + m_preload));
    }
    ~FailingKeeper() { restore(); }
    void restore()
    {
        qputenv("LD_PRELOAD", m_preload);
        qunsetenv("TAVRIN_FAIL_KEEPER");
    }

private:
    const QByteArray m_preload;
};

// Code that ends its own keeper (the parent of its process, as /proc tells
// it) after it started two sleeps (%1: their mark), one in a session of its
// own.
const char kKillsItsKeeper[] =
    "os.execute('sleep %1 >/dev/null 2>&1 &') os.execute('setsid sleep %1 >/dev/null 2>&1 &')\n"
    "os.execute(\"kill -9 $(cut -d' ' -f4 /proc/$PPID/stat)\")";
// The same, once it has written the keeper's last word ("ended") into every
// pipe and socket of the program (the keeper's parent) it can open (a pipe
// without a reader fails the write only).
const char kForgesTheLastWord[] =
    "os.execute('sleep %1 >/dev/null 2>&1 &') os.execute('setsid sleep %1 >/dev/null 2>&1 &')\n"
    "os.execute([[k=$(cut -d' ' -f4 /proc/$PPID/stat); p=$(cut -d' ' -f4 /proc/$k/stat)\n"
    "for f in /proc/$p/fd/*; do case $(readlink $f) in pipe:*|socket:*) (trap '' PIPE; echo ended >$f) 2>/dev/null;;\n"
    "esac; done\n"
    "kill -9 $k]])";

// Whether the system gives this user's processes a process namespace of
// their own with a /proc of its own, as the keeper takes one: directly
// where this is root, else in a user namespace of their own whose users
// (this one, as itself) are written from outside; asked in a child, so
// that this process stays as it is.  (Some systems make the user namespace
// and then refuse its users, or refuse the /proc.)
bool systemAllowsProcessNamespaces()
{
    static const bool allowed = [] {
        int link[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, link) != 0)
            return false;
        const bool root = ::geteuid() == 0;
        const pid_t child = ::fork();
        if (child == 0) {
            // (Only system calls here: this process has other threads.)
            ::close(link[0]);
            char go = 0;
            const bool made = ::unshare(root ? CLONE_NEWPID : CLONE_NEWUSER | CLONE_NEWPID) == 0;
            if (::write(link[1], made ? "u" : "n", 1) != 1 || !made || ::read(link[1], &go, 1) != 1 || go != 'g')
                ::_exit(1);
            const pid_t init = ::fork();
            if (init == 0) {
                const bool own = ::unshare(CLONE_NEWNS) == 0
                    && ::mount(nullptr, "/", nullptr, MS_REC | MS_SLAVE, nullptr) == 0
                    && ::mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) == 0;
                ::_exit(own ? 0 : 1);
            }
            int status = 0;
            ::_exit(init > 0 && ::waitpid(init, &status, 0) == init && WIFEXITED(status) && WEXITSTATUS(status) == 0
                        ? 0
                        : 1);
        }
        ::close(link[1]);
        char made = 0;
        bool go = child > 0 && ::read(link[0], &made, 1) == 1 && made == 'u';
        if (go && !root) {
            const auto write = [child](const char* file, const QByteArray& text) {
                QFile map(QStringLiteral("/proc/%1/%2").arg(child).arg(QLatin1String(file)));
                return map.open(QIODevice::WriteOnly | QIODevice::Unbuffered) && map.write(text) == text.size();
            };
            const QByteArray uid = QByteArray::number(qint64(::geteuid()));
            const QByteArray gid = QByteArray::number(qint64(::getegid()));
            // (Before Linux 3.19 there is no setgroups file, nor a need for it.)
            const bool groups = !QFile::exists(QStringLiteral("/proc/%1/setgroups").arg(child)) || write("setgroups", "deny");
            go = groups && write("uid_map", uid + ' ' + uid + " 1")
                && write("gid_map", gid + ' ' + gid + " 1");
        }
        const ssize_t said = ::write(link[0], go ? "g" : "n", 1);
        Q_UNUSED(said);
        ::close(link[0]);
        int status = 0;
        return child > 0 && ::waitpid(child, &status, 0) == child && go && WIFEXITED(status)
            && WEXITSTATUS(status) == 0;
    }();
    return allowed;
}

// The roads the keeper may take, by the system it finds: what of it the
// test takes away (keeperfail.c), whether the row is one for an ordinary
// user, and whether the test is then contained in a namespace of its own.
struct Keeper
{
    const char* name;
    const char* failing;
    bool asUser;
    bool contained;
};

const QList<Keeper>& keepers()
{
    static const QList<Keeper> all{
        {"namespace", "", false, true},
        {"no namespace", "namespace", false, false},
        // As some distributions ship them: the user namespace is made,
        // then its users are refused.
        {"a user namespace without rights", "userns", true, false},
        {"no /proc of its own", "proc", false, false},
        {"no /proc of its own, as an ordinary user", "proc", true, false},
    };
    return all;
}

// The road without a namespace as an ordinary user, whose stops and kills
// the system may refuse: for rows of its own.
const Keeper kNoNamespaceAsUser{"no namespace, as an ordinary user", "namespace", true, false};

Keeper keeperNamed(const QString& name)
{
    for (const Keeper& keeper : keepers() + QList<Keeper>{kNoNamespaceAsUser}) {
        if (name == QLatin1String(keeper.name))
            return keeper;
    }
    return Keeper{"", "", false, false};
}

// The tasks (threads) of this user, as the process limit counts them.
int tasksOfThisUser()
{
    int count = 0;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        struct stat info;
        const QByteArray path = QFile::encodeName(QStringLiteral("/proc/") + entry);
        if (entry.toLongLong() > 0 && ::stat(path.constData(), &info) == 0 && info.st_uid == ::getuid())
            count += QDir(QStringLiteral("/proc/%1/task").arg(entry)).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
    }
    return count;
}

// A limit on this user's processes, this many above what runs now (none
// for 0), for as long as this lives (the soft limit only, so that it can be
// lifted again).
class ProcessLimit
{
public:
    explicit ProcessLimit(int more)
    {
        if (more <= 0)
            return;
        m_ok = ::getrlimit(RLIMIT_NPROC, &m_before) == 0;
        struct rlimit limit = m_before;
        limit.rlim_cur = rlim_t(tasksOfThisUser() + more);
        if (m_before.rlim_max != RLIM_INFINITY)
            limit.rlim_cur = std::min(limit.rlim_cur, m_before.rlim_max);
        m_ok = m_ok && ::setrlimit(RLIMIT_NPROC, &limit) == 0;
    }
    ~ProcessLimit()
    {
        if (m_ok)
            ::setrlimit(RLIMIT_NPROC, &m_before);
    }
    bool isSet() const { return m_ok; }

private:
    struct rlimit m_before;
    bool m_ok = false;
};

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
// collected by whoever is its parent now.  (A process whose first thread
// has ended shows as ended while its other threads run on.)
bool gone(qint64 pid)
{
    if (::kill(pid_t(pid), 0) != 0)
        return errno == ESRCH;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    const int end = line.lastIndexOf(')');
    // After the name in parentheses: state, parent, ..., the threads (the
    // 18th).
    const QList<QByteArray> fields = line.mid(end + 2).split(' ');
    return end < 0 || fields.size() < 18 || (fields.at(0) == "Z" && fields.at(17).toLongLong() <= 1);
}

// The command line of a process; that of one of its threads where its
// first thread has ended (and with it the process's own).
QByteArray commandLine(qint64 pid)
{
    const QByteArray line = TestEnv::readAll(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!line.isEmpty())
        return line;
    const QStringList threads =
        QDir(QStringLiteral("/proc/%1/task").arg(pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& thread : threads) {
        const QByteArray own = TestEnv::readAll(QStringLiteral("/proc/%1/task/%2/cmdline").arg(pid).arg(thread));
        if (!own.isEmpty())
            return own;
    }
    return QByteArray();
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
        if (!number || !commandLine(pid).contains(mark) || gone(pid))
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

// The code's process of a test once its code runs: the process below the
// keeper (its child, or its grandchild in a process namespace of the
// test's own) that has limited itself as the code's process does before
// the code starts; 0 until there is one.
qint64 codeProcessBelow(qint64 keeper)
{
    QList<qint64> below = childrenOf(keeper);
    for (const qint64 child : QList<qint64>(below))
        below += childrenOf(child);
    for (const qint64 pid : qAsConst(below)) {
        const QByteArray limits = TestEnv::readAll(QStringLiteral("/proc/%1/limits").arg(pid));
        if (QRegularExpression(QStringLiteral("Max open files +256 ")).match(QString::fromLatin1(limits)).hasMatch())
            return pid;
    }
    return 0;
}

// The marks of this run's processes, ended by cleanup() whatever a test
// left.
QList<QByteArray> g_marks;

// A fifo the processes of reforker.c hold, opened for reading before they
// start: how often they handed over, and whether none holds it any more
// (a process holds it until it has ended, however it ends).
class Holders
{
public:
    explicit Holders(const QString& path) : m_path(path)
    {
        const QByteArray name = QFile::encodeName(path);
        if (::mkfifo(name.constData(), 0600) == 0)
            m_fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    }
    ~Holders() { close(); }
    Holders(const Holders&) = delete;
    Holders& operator=(const Holders&) = delete;

    bool isOpen() const { return m_fd >= 0; }
    QString path() const { return m_path; }
    // The hand-overs so far.
    qint64 handOvers()
    {
        char chunk[4096];
        ssize_t got;
        while (m_fd >= 0 && ((got = ::read(m_fd, chunk, sizeof chunk)) > 0 || (got < 0 && errno == EINTR)))
            m_handOvers += qMax<ssize_t>(got, 0);
        return m_handOvers;
    }
    // Whether processes held it and none does now.
    bool noneLeft()
    {
        handOvers();
        pollfd held{m_fd, POLLIN, 0};
        return m_fd >= 0 && ::poll(&held, 1, 0) == 1 && (held.revents & POLLHUP) != 0;
    }
    // Whoever still holds it ends at its next hand-over.
    void close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    QString m_path;
    int m_fd = -1;
    qint64 m_handOvers = 0;
};

// Ends whatever holds holders still, however a row ended, so that no row
// leaves processes that keep forking on the machine: once the fifo is
// closed each running holder ends at its next hand-over, and whatever was
// left stopped is killed here.
void endHolders(const QByteArray& mark, Holders* holders)
{
    holders->close();
    QDeadlineTimer bound(10000 * TestEnv::kWaitScale);
    for (QList<qint64> left = runningWith(mark); !left.isEmpty() && !bound.hasExpired(); left = runningWith(mark)) {
        for (const qint64 pid : left)
            ::kill(pid_t(pid), SIGKILL);
        QTest::qWait(5);
    }
}

// text as a Lua string literal.
QString luaQuoted(const QString& text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('\''), QLatin1String("\\'"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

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
    void nothingThatKeepsForkingOutlivesTheTest_data();
    void nothingThatKeepsForkingOutlivesTheTest();
    void whatCouldNotBeEndedIsSaid_data();
    void whatCouldNotBeEndedIsSaid();
    void endsWithTheProgram();
    void nothingOutlivesTheOwner_data();
    void nothingOutlivesTheOwner();
    void requireFindsOnlyTheProgramsModules_data();
    void requireFindsOnlyTheProgramsModules();
    void messagesInTheProgramsLanguage_data();
    void messagesInTheProgramsLanguage();
    void programOnAPoorerSystem_data();
    void programOnAPoorerSystem();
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
    // What the process knows of its end comes as such; the program words it.
    QTest::newRow("a stop at the time limit") << head + "stopped time 5000 9\ncode:12: end\n"
                                              << "error: code:12: the script was stopped: it ran longer than 5 seconds";
    QTest::newRow("a stop at the instruction limit, nowhere")
        << head + "stopped instructions 200000000 0\nend\n"
        << "error: the script was stopped: it ran more than 200000000 instructions (an endless loop?)";
    QTest::newRow("a failure") << head + "failed no-request 0\nend\n" << "error: the code test received no request";
    QTest::newRow("a failure of another kind") << head + "failed tired 0\nend\n" << "refused";
    QTest::newRow("a system error past any") << head + "failed not-kept 4096\nend\n" << "refused";
    QTest::newRow("a stop of another kind") << head + "stopped patience 1 0\nend\n" << "refused";
    QTest::newRow("a stop's place longer than its bytes") << head + "stopped time 1 50\ncode:1: end\n" << "refused";
    QTest::newRow("a stop's place longer than places are")
        << head + "stopped time 1 300\n" + QByteArray(300, 'w') + "end\n" << "refused";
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

    // A stop and a failure come as what they are, whatever text the
    // process has for them.
    CodeTest::Outcome stopped;
    stopped.error = QStringLiteral("ignored");
    stopped.stop.kind = ScreenLuaState::Stop::Time;
    stopped.stop.limit = 300;
    stopped.stop.where = "code:7: ";
    QVERIFY(CodeTestChannel::decodeOutcome(CodeTestChannel::encodeOutcome(stopped), &read));
    QCOMPARE(int(read.stop.kind), int(ScreenLuaState::Stop::Time));
    QCOMPARE(read.stop.limit, qint64(300));
    QCOMPARE(read.stop.where, QByteArray("code:7: "));
    QCOMPARE(read.error, QStringLiteral("code:7: the script was stopped: it ran longer than 0.3 seconds"));
    CodeTest::Outcome failed;
    failed.failure = CodeTest::Failure::NotKept;
    failed.systemError = EPERM;
    QVERIFY(CodeTestChannel::decodeOutcome(CodeTestChannel::encodeOutcome(failed), &read));
    QCOMPARE(int(read.failure), int(CodeTest::Failure::NotKept));
    QCOMPARE(read.systemError, EPERM);
    QCOMPARE(read.error, QStringLiteral("the test could not be started: the processes it starts could not be kept (%1)")
                             .arg(systemErrorText(EPERM)));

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
    request.endMs = 1500;
    request.moduleFolder = "/opt/the program's folder";
    request.modulesRefused = QStringLiteral("\u6587\u4ef6\u5939 /opt/a;b").toUtf8();
    const QByteArray bytes = requestBytes(request);
    QVERIFY(!bytes.isEmpty());
    CodeTestChannel::Request read;
    QCOMPARE(readBack(bytes, &read), QString());
    QCOMPARE(read.code, request.code);
    QCOMPARE(read.timeMs, 1234);
    QCOMPARE(read.instructions, 200000000LL);
    QCOMPARE(read.cpuSeconds, 9);
    QCOMPARE(read.endMs, 1500);
    QCOMPARE(read.moduleFolder, request.moduleFolder);
    QCOMPARE(read.modulesRefused, request.modulesRefused);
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
    // "stand-in", "real", "missing", or "real, no <what>[,<what>]": the real
    // one whose system lacks what its keeper would use (keeperfail.c)
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("timeMs");       // the time limit; -1: the program's own
    QTest::addColumn<int>("graceMs");      // the grace after it; -1: the program's own
    // Killed with SIGKILL from outside once the code runs: "", "the code's
    // process" or "the keeper" (the process the program started).
    QTest::addColumn<QString>("killed");
    // (Where the system allows it, the code's process is the child of the
    // init of the test's own process namespace, the keeper's child.)
    // After kWrong; empty: the list shows 7,8; "notice: ...": the list
    // shows 7,8 and the notice is said.
    QTest::addColumn<QString>("message");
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
    // The window ends the test past its limit (after a grace), and the
    // message names the limit the user knows.
    QTest::newRow("falls silent") << "stand-in" << "silence" << 200 << 100 << ""
                                  << "the script was stopped: it did not end within 0.2 seconds";
    QTest::newRow("falls silent, with the program's grace")
        << "stand-in" << "silence" << 200 << -1 << "" << "the script was stopped: it did not end within 0.2 seconds";
    QTest::newRow("falls silent, at the program's own limit and grace")
        << "stand-in" << "silence" << -1 << -1 << "" << "the script was stopped: it did not end within 5 seconds";
    QTest::newRow("closes its channel and stays")
        << "stand-in" << "closed and silent" << 200 << 100 << ""
        << "the script was stopped: it did not end within 0.2 seconds";
    QTest::newRow("reports and stays") << "stand-in" << "outcome then silence" << generous << 100 << "" << "";
    QTest::newRow("reports and ends") << "stand-in" << "points" << generous << 100 << "" << "";
    // A process that does not end when asked to is killed in the end, and
    // the result says that what it started may still run.
    QTest::newRow("reports and does not end") << "stand-in" << "outcome then deaf" << generous << 100 << ""
                                             << QStringLiteral("notice: ") + kMayStillRun;
    // What the keeper says it could not end: how many, or that some where
    // it could not count them; a count that is none comes as some.
    QTest::newRow("reports, two processes left") << "stand-in" << "words left 2" << generous << 100 << ""
                                                << "notice: 2 of the processes the test started could not be ended";
    QTest::newRow("reports, processes left uncounted")
        << "stand-in" << "words left" << generous << 100 << ""
        << "notice: some processes the test started could not be ended";
    QTest::newRow("reports, a count of processes left that is none")
        << "stand-in" << "words left x" << generous << 100 << ""
        << "notice: some processes the test started could not be ended";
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
    // A keeper needs to be the subreaper of what the code starts only
    // where no namespace ends it all.
    QTest::newRow("no subreaper for the keeper, nor a process namespace")
        << "real, no subreaper,namespace" << "os.exit(5)" << generous << 100 << ""
        << "the test could not be started: the processes it starts could not be kept (";
    QTest::newRow("no subreaper for the keeper, in a process namespace")
        << "real, no subreaper" << "os.exit(5)" << generous << 100 << "" << "the test ended (exit code 5)";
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
    if (program == "real, no subreaper" && !systemAllowsProcessNamespaces())
        QSKIP("the system gives this user no process namespace");
    Tool tool;
    if (timeMs >= 0)
        Seams::setInterval(QStringLiteral("CodeTest.time"), timeMs);
    else
        Seams::clearIntervals();
    if (graceMs >= 0)
        Seams::setInterval(QStringLiteral("CodeTest.grace"), graceMs);
    // What the process is started with: the environment of this one, and
    // for the keeper's failures a library preloaded into it.
    FailingKeeper failing(program.startsWith(QLatin1String("real, no ")) ? program.mid(9) : QString());
    if (program == "stand-in")
        Seams::codeTestProgram = [] { return QStringLiteral(TAVRIN_FAKE_CODETEST); };
    else if (program == "missing")
        Seams::codeTestProgram = [&tool] { return tool.dir.filePath(QStringLiteral("no-such-program")); };
    QTimer killer;
    qint64 victim = 0;
    if (!killed.isEmpty()) {
        // Once the code runs: its process (the keeper's child) is there
        // and has mapped its request and closed it.
        connect(&killer, &QTimer::timeout, [&] {
            const qint64 keeper = tool.runner()->processId();
            const qint64 code = keeper > 0 ? codeProcessBelow(keeper) : 0;
            if (victim || code == 0)
                return;
            victim = killed == "the keeper" ? keeper : code;
            ::kill(pid_t(victim), SIGKILL);
        });
        killer.start(1);
    }
    tool.test(code);
    failing.restore();
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(victim > 0, !killed.isEmpty());
    if (message.startsWith(QLatin1String("notice: "))) {
        QCOMPARE(tool.messages(), QStringList{message.mid(8)});
        QCOMPARE(tool.items(), QStringList{"7,8"});
    } else if (message.isEmpty()) {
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
        // The window's stop names the limit the user knows, not the grace
        // it gave on top.
        const QRegularExpressionMatch within =
            QRegularExpression(QStringLiteral("did not end within ([0-9.]+) seconds")).match(tool.messages().value(0));
        if (within.hasMatch())
            QCOMPARE(within.captured(1).toDouble(), timeMs / 1000.0);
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
    // The code of a test (%1: the mark its processes carry, %2: a file the
    // test makes to let the code go on, %3: leaderless.c, a program whose
    // first thread ends while another runs on), how the test ends
    // ("outcome": the code goes on once its marked processes run and ends
    // with the point 3,5; "cancel": the test is cancelled once they run;
    // "itself": the code ends by itself), what runs the test's processes (a name of
    // keepers(): a process namespace of their own where the system allows
    // one, or the system that gives less), whether a process limit holds
    // (as an ordinary user), the keeper's bound on ending what the test
    // started (-1: the program's own), and the notice the result must
    // carry ("": none, and no process of the test is left).
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("ending");
    QTest::addColumn<QString>("keeper");
    QTest::addColumn<bool>("processLimit");
    QTest::addColumn<int>("endMs");
    QTest::addColumn<QString>("notice");
    // A code that ends by itself ends without a message, or with this one.
    QTest::addColumn<QString>("orMessage");
    const QString waitForGo =
        QStringLiteral("os.execute('while [ ! -e %2 ]; do sleep 0.05; done')\npoints = {{x = 3, y = 5}}");
    // A shell command the code starts in the background, also one that
    // leaves the test's process group on purpose.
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
    const QString storm = QStringLiteral("os.execute(\"sh -c ': %1; b(){ b|b& }; b' >/dev/null 2>&1 &\")\npoints = {}");
    for (const Keeper& keeper : keepers()) {
        const QString in = QStringLiteral(", ") + QLatin1String(keeper.name);
        for (const auto& command : commands) {
            const QString start = QStringLiteral("os.execute(\"%1 >/dev/null 2>&1 &\")\n").arg(QLatin1String(command.command));
            QTest::newRow(qPrintable(QLatin1String(command.name) + QStringLiteral(", after the outcome") + in))
                << start + waitForGo << "outcome" << keeper.name << false << -1 << "" << "";
            QTest::newRow(qPrintable(QLatin1String(command.name) + QStringLiteral(", after a cancel") + in))
                << start + QStringLiteral("os.execute('sleep 600')") << "cancel" << keeper.name << false << -1 << ""
                << "";
        }
        // A fork storm, whose processes start others faster than one by
        // one could end them, up to the user's process limit, growing when
        // the code ends.
        QTest::newRow(qPrintable(QStringLiteral("a fork storm, as an ordinary user with a process limit") + in))
            << storm << "itself" << keeper.name << true << -1 << "" << "";
        // Code that ends its own keeper (the parent of its process, as
        // /proc tells it): in a namespace of the test's own nothing there
        // reaches the keeper, and the test ends as ever; without one the
        // keeper is gone, and the result says that what the test started
        // may still run, also when the code first writes the keeper's
        // last word into whatever of the program's it can open.
        for (const bool forged : {false, true}) {
            const QString row = QLatin1String(forged ? "the code writes the keeper's last word and ends its keeper"
                                                     : "the code ends its keeper");
            QTest::newRow(qPrintable(row + in))
                << QString::fromLatin1(forged ? kForgesTheLastWord : kKillsItsKeeper) << "itself" << keeper.name
                << false << -1 << (keeper.contained ? "" : kMayStillRun)
                << (keeper.contained ? QString(kWrong + QStringLiteral("the test ended abnormally (signal 9)"))
                                     : QString());
        }
    }
    // Where the system takes longer to end a namespace's processes than
    // the keeper waits (its bound passed at once here), they are ended all
    // the same and none can start another: nothing is said to be left, and
    // soon nothing is.
    QTest::newRow("a fork storm, as an ordinary user with a process limit, the keeper's bound passed, namespace")
        << storm << "itself" << "namespace" << true << 0 << "" << "";
    // Without a namespace, where the keeper stops what it ends: processes
    // in a session of their own (the end of the test's group does not
    // reach them) that keep waking their group (SIGCONT undoes a stop) and
    // now and then start a sleep in a session of its own.  What the keeper
    // finds past its bound is killed all the same, until nothing new is
    // found: nothing is said to be left, and soon nothing is (the bound
    // named, as what is killed past it may end just after the result).
    const QString wakers = QStringLiteral(
        "os.execute(\"setsid sh -c ': %1; for i in $(seq 32); do (n=0; s=0; while :; do"
        " kill -CONT 0 0 0 0 0 0 0 0; n=$((n + 1)); if [ $n -ge 4000 ] && [ $s -lt 30 ]; then n=0; s=$((s + 1));"
        " setsid sleep %1 & fi; done) & done'"
        " >/dev/null 2>&1 &\")\n"
        // (Once some of those sleeps run.)
        "os.execute(\"while [ $(pgrep -c -x -f 'sleep %1') -lt 3 ]; do sleep 0.05; done\")\n"
        "points = {}");
    // A process whose first thread has ended while another runs on, in a
    // session of its own (the end of the test's group does not reach it):
    // stopped, it shows as ended with its threads stopped.
    const QString leaderless = QStringLiteral(
        "os.execute(\"setsid %3 %1 >/dev/null 2>&1 & p=$!;"
        " while [ -e /proc/$p ] && [ \\\"$(cut -d' ' -f3 /proc/$p/stat)\\\" != Z ]; do sleep 0.01; done\")\n"
        "points = {}");
    const QString fallback = QLatin1String(kNoNamespaceAsUser.name);
    const QString wakersRow = QStringLiteral("processes in a session of their own that keep waking their group, ");
    QTest::newRow(qPrintable(wakersRow + fallback)) << wakers << "itself" << fallback << false << 2000 << "" << "";
    QTest::newRow(qPrintable(wakersRow + QStringLiteral("the keeper's bound passed, ") + fallback))
        << wakers << "itself" << fallback << false << 0 << "" << "";
    QTest::newRow(qPrintable(QStringLiteral("a process whose first thread has ended, ") + fallback))
        << leaderless << "itself" << fallback << false << -1 << "" << "";
}

// Nothing the code starts outlives its test: once the test has reported,
// no process of the test runs, nor a second later; or the result says what
// may.
void tst_CodeTestRunner::nothingOutlivesTheTest()
{
    QFETCH(QString, code);
    QFETCH(QString, ending);
    QFETCH(QString, keeper);
    QFETCH(bool, processLimit);
    QFETCH(int, endMs);
    QFETCH(QString, notice);
    QFETCH(QString, orMessage);
    const Keeper road = keeperNamed(keeper);
    // (A process limit does not hold for root, nor does root ever take a
    // user namespace.)
    if (processLimit || road.asUser)
        UNPRIVILEGED_ROW();
    if (road.contained && !systemAllowsProcessNamespaces())
        QSKIP("the system gives this user no process namespace");
    const ProcessLimit limit(processLimit ? 800 : 0);
    if (processLimit)
        QVERIFY(limit.isSet());
    if (endMs >= 0)
        Seams::setInterval(QStringLiteral("CodeTest.end"), endMs);
    FailingKeeper failing(QLatin1String(road.failing));
    Tool tool;
    QTemporaryDir dir;
    const QString go = dir.filePath(QStringLiteral("go"));
    const QByteArray mark = markedSleep();
    g_marks << mark;
    tool.click(QString(code)
                   .replace(QLatin1String("%1"), QLatin1String(mark))
                   .replace(QLatin1String("%2"), go)
                   .replace(QLatin1String("%3"), QStringLiteral(TAVRIN_LEADERLESS)));
    if (ending != "itself") {
        // The code goes on once the test has seen its processes run (or
        // waits until it is cancelled), in a shell command: no limit of
        // the state's ends it meanwhile.
        QTRY_VERIFY(!runningWith(mark, "sleep").isEmpty());
        if (ending == "cancel") {
            QVERIFY(tool.runner()->isRunning());
            tool.runner()->cancel();
            QTRY_COMPARE(tool.runner()->processCount(), 0);
        } else {
            QVERIFY(QFile(go).open(QIODevice::WriteOnly));
        }
    }
    QTRY_VERIFY_WITH_TIMEOUT(!tool.runner()->isRunning(), 60000);
    failing.restore();
    const QStringList messages = tool.messages();
    const QList<qint64> left = runningWith(mark);
    QTest::qWait(1000);
    const QList<qint64> leftLater = runningWith(mark);
    if (notice.isEmpty()) {
        if (endMs < 0) {
            // Once the result is in, everything has ended.
            QCOMPARE(left, QList<qint64>());
            QCOMPARE(leftLater, QList<qint64>());
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(runningWith(mark), QList<qint64>(), 60000);
        }
        QVERIFY2(!messages.join('\n').contains(QLatin1String(kMayStillRun))
                     && !messages.join('\n').contains(QLatin1String(kNotEnded)),
                 qPrintable(messages.join('\n')));
        if (messages != QStringList{orMessage})
            QCOMPARE(messages, QStringList());
        if (ending == "outcome")
            QCOMPARE(tool.items(), QStringList{"3,5"});
    } else {
        // (With the result's list, or after the message of an error.)
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages.first() == notice || messages.first().endsWith(QLatin1Char('\n') + notice),
                 qPrintable(messages.first()));
    }
    QTRY_COMPARE(tool.runner()->processCount(), 0);
}

void tst_CodeTestRunner::nothingThatKeepsForkingOutlivesTheTest_data()
{
    // reforker.c's processes (their kind: "chains" or "storm"), and the
    // road the keeper takes (a name of keepers()).  A storm grows to the
    // user's process limit: as an ordinary user with one.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("keeper");
    for (const Keeper& keeper : keepers() + QList<Keeper>{kNoNamespaceAsUser}) {
        const QString in = QStringLiteral(", ") + QLatin1String(keeper.name);
        QTest::newRow(qPrintable(QStringLiteral("8 lines, each process forking its successor in a new session "
                                                "and ending every millisecond")
                                 + in))
            << "chains" << keeper.name;
        if (keeper.asUser || keeper.contained)
            QTest::newRow(qPrintable(QStringLiteral("a storm whose processes each fork two in new sessions and end, "
                                                    "as an ordinary user with a process limit")
                                     + in))
                << "storm" << keeper.name;
    }
}

// Processes that keep handing over to new ones in sessions of their own:
// at any look some have just ended and their successors have just
// started.  Once the test has reported, none is left, and nothing is said.
void tst_CodeTestRunner::nothingThatKeepsForkingOutlivesTheTest()
{
    QFETCH(QString, kind);
    QFETCH(QString, keeper);
    const Keeper road = keeperNamed(keeper);
    const bool storm = kind == "storm";
    if (storm || road.asUser)
        UNPRIVILEGED_ROW();
    if (road.contained && !systemAllowsProcessNamespaces())
        QSKIP("the system gives this user no process namespace");
    const ProcessLimit limit(storm ? 800 : 0);
    if (storm)
        QVERIFY(limit.isSet());
    // On a busy machine the keeper, one process among hundreds, may take
    // longer than its own bound to stop them all (it then says so), and on
    // two loaded cores it may hear the test's end late: a generous bound,
    // so that the row shows what is left, not how fast the machine is.
    Seams::setInterval(QStringLiteral("CodeTest.end"), 150000);
    QTemporaryDir dir;
    Holders holders(dir.filePath(QStringLiteral("held")));
    QVERIFY(holders.isOpen());
    const QByteArray mark = markedSleep();
    g_marks << mark;
    const auto ended = qScopeGuard([&] { endHolders(mark, &holders); });
    FailingKeeper failing(QLatin1String(road.failing));
    Tool tool;
    const QString go = dir.filePath(QStringLiteral("go"));
    // (A storm at the process limit leaves the waiting shell no sleep.)
    tool.click(QStringLiteral("os.execute(\"'%1' %2 8 '%3' %4; while [ ! -e '%5' ]; do sleep 0.05 2>/dev/null; done\")\n"
                              "points = {{x = 3, y = 5}}")
                   .arg(QStringLiteral(TAVRIN_REFORKER), kind, holders.path(), QLatin1String(mark), go));
    // The test ends once they have handed over many times.
    QTRY_VERIFY_WITH_TIMEOUT(holders.handOvers() >= 200, 60000);
    QVERIFY(QFile(go).open(QIODevice::WriteOnly));
    QTRY_VERIFY_WITH_TIMEOUT(!tool.runner()->isRunning(), 200000);
    failing.restore();
    QVERIFY2(holders.noneLeft(), qPrintable(QStringLiteral("%1 processes of the test found running after its result")
                                                .arg(runningWith(mark).size())));
    QCOMPARE(tool.messages(), QStringList());
    QCOMPARE(tool.items(), QStringList{"3,5"});
    QTRY_COMPARE(tool.runner()->processCount(), 0);
}

void tst_CodeTestRunner::whatCouldNotBeEndedIsSaid_data()
{
    // The program's language, the road without a namespace the keeper
    // takes (a name of keepers()), and what the window says.
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("keeper");
    QTest::addColumn<QString>("notice");
    for (const Keeper& keeper : {keeperNamed(QStringLiteral("a user namespace without rights")), kNoNamespaceAsUser}) {
        const QString in = QStringLiteral(", ") + QLatin1String(keeper.name);
        QTest::newRow(qPrintable(QStringLiteral("in Chinese") + in))
            << "cn" << keeper.name
            << QStringLiteral("\u6d4b\u8bd5\u542f\u52a8\u7684\u8fdb\u7a0b\u4e2d\u6709 3 "
                              "\u4e2a\u65e0\u6cd5\u7ed3\u675f");
        QTest::newRow(qPrintable(QStringLiteral("in English") + in))
            << "en" << keeper.name << "3 of the processes the test started could not be ended.";
    }
}

// Three processes that refuse to be stopped and killed (as ones that took
// other rights do; keeperfail.c), beside one that does not: the keeper
// ends that one, and past its bound the window says, with the result, how
// many it could not end, in the program's language.  They are the ones
// still running.
void tst_CodeTestRunner::whatCouldNotBeEndedIsSaid()
{
    QFETCH(QString, language);
    QFETCH(QString, keeper);
    QFETCH(QString, notice);
    UNPRIVILEGED_ROW();
    const Keeper road = keeperNamed(keeper);
    const RowLanguage translation(QStringLiteral("tavrin_%1.qm").arg(language));
    QVERIFY(translation.loaded());
    const QByteArray mark = markedSleep();
    // (Two durations, one sleep: the second marks those that refuse.)
    const QByteArray refuses = markedSleep();
    g_marks << mark << refuses;
    Seams::setInterval(QStringLiteral("CodeTest.end"), 300);
    qputenv("TAVRIN_UNKILLABLE", refuses);
    const auto unmarked = qScopeGuard([] { qunsetenv("TAVRIN_UNKILLABLE"); });
    FailingKeeper failing(QLatin1String(road.failing) + QStringLiteral(",unkillable"));
    Tool tool;
    tool.test(QStringLiteral("for i = 1, 3 do os.execute('setsid sleep %1 %2 >/dev/null 2>&1 &') end\n"
                             "os.execute('setsid sleep %1 >/dev/null 2>&1 &')\n"
                             "os.execute(\"while [ $(pgrep -c -x -f 'sleep %1 %2') -lt 3 ]; do sleep 0.05; done\")\n"
                             "points = {{x = 3, y = 5}}")
                  .arg(QLatin1String(mark), QLatin1String(refuses)),
              60000);
    failing.restore();
    QCOMPARE(tool.messages(), QStringList{notice});
    QCOMPARE(tool.items(), QStringList{"3,5"});
    QCOMPARE(runningWith(refuses).size(), 3);
    QTRY_COMPARE(runningWith(mark).size(), 3);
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

void tst_CodeTestRunner::requireFindsOnlyTheProgramsModules_data()
{
    // Where a module lies, and whether the test's require finds it: only
    // the program's own folder counts, so that what a test loads does not
    // depend on the machine or on where the program was started.
    QTest::addColumn<QString>("where");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("programFolder");  // below a temporary folder; empty: that folder itself
    QTest::addColumn<QString>("language");       // the program's translation; empty: none
    QTest::newRow("the program's own folder") << "program" << true << "" << "";
    QTest::newRow("the folder the program was started in") << "working folder" << false << "" << "";
    QTest::newRow("a folder named by LUA_PATH") << "LUA_PATH" << false << "" << "";
    QTest::newRow("a folder named by LUA_PATH_5_3") << "LUA_PATH_5_3" << false << "" << "";
    QTest::newRow("a folder named by LUA_PATH, then the default list") << "LUA_PATH;;" << false << "" << "";
    // (The build takes luasocket's Lua files from there: it is there.)
    QTest::newRow("the system's Lua folders (ltn12)") << "system" << false << "" << "";
    // A folder whose name the search list would read as two entries or as
    // the module's name: neither what its pieces name nor the folder itself
    // is searched, and the failed require says why.
    QTest::newRow("the program's folder holds ';', the working folder") << "y below the working folder" << false
                                                                         << "x;y" << "";
    QTest::newRow("the program's folder holds ';', its own") << "program" << false << "x;y" << "";
    QTest::newRow("the program's folder holds '?', the name in its place") << "afoundlingb below the program's parent"
                                                                            << false << "a?b" << "";
    QTest::newRow("the program's folder holds '?', its own") << "program" << false << "a?b" << "";
    // Why, in the program's language.
    QTest::newRow("the program's folder holds ';', its own, in Chinese") << "program" << false << "x;y" << "cn";
    QTest::newRow("the program's folder holds ';', its own, in English") << "program" << false << "x;y" << "en";
}

void tst_CodeTestRunner::requireFindsOnlyTheProgramsModules()
{
    QFETCH(QString, where);
    QFETCH(bool, found);
    QFETCH(QString, programFolder);
    QFETCH(QString, language);
    const RowLanguage translation(language.isEmpty() ? QString() : QStringLiteral("tavrin_%1.qm").arg(language));
    QVERIFY(translation.loaded());
    Tool tool;
    QTemporaryDir parent;
    QTemporaryDir working;
    QTemporaryDir other;
    const QString program = programFolder.isEmpty() ? parent.path() : parent.path() + '/' + programFolder;
    QVERIFY(QDir().mkpath(program));
    const QString folder = where == "program"                                    ? program
                           : where == "working folder"                           ? working.path()
                           : where == "y below the working folder"               ? working.path() + "/y"
                           : where == "afoundlingb below the program's parent" ? parent.path() + "/afoundlingb"
                                                                                 : other.path();
    QVERIFY(QDir().mkpath(folder));
    QFile module(folder + QStringLiteral("/foundling.lua"));
    QVERIFY(module.open(QIODevice::WriteOnly));
    QVERIFY(module.write("return 7\n") > 0);
    module.close();
    const QString real = Seams::codeTestProgram();
    Seams::codeTestProgram = [real] { return real; };
    Seams::setProgramDir(program);
    const QString previous = QDir::currentPath();
    QDir::setCurrent(working.path());
    const char* const variables[] = {"LUA_PATH", "LUA_PATH_5_3", "LUA_INIT"};
    QList<QByteArray> before;
    for (const char* variable : variables)
        before << qgetenv(variable);
    const auto restore = qScopeGuard([&] {
        QDir::setCurrent(previous);
        for (int i = 0; i < int(std::size(variables)); ++i) {
            if (before.at(i).isNull())
                qunsetenv(variables[i]);
            else
                qputenv(variables[i], before.at(i));
        }
    });
    for (const char* variable : variables)
        qunsetenv(variable);
    if (where.startsWith(QLatin1String("LUA_PATH"))) {
        const QStringList parts = where.split(QLatin1Char(';'));
        qputenv(parts.first().toLatin1().constData(),
                QFile::encodeName(other.path() + QStringLiteral("/?.lua")) + (parts.size() > 1 ? ";;" : ""));
    }
    const QString name = where == "system" ? QStringLiteral("ltn12") : QStringLiteral("foundling");
    // Why the program's folder is not searched, as the program words it.
    QString why;
    luaModulePath(QFile::encodeName(program), {"?.lua"}, &why);
    if (language == "cn")
        QVERIFY2(why.contains(QRegularExpression(QStringLiteral("[\\x{4e00}-\\x{9fff}]"))), qPrintable(why));
    // y: whether a failed require says so.
    tool.test(QStringLiteral("local ok, e = pcall(require, '%1')\n"
                             "points = {{x = ok and 1 or 0, y = (not ok and e:find(%2, 1, true)) and 1 or 0}}")
                  .arg(name, luaQuoted(why.isEmpty() ? QStringLiteral("the folder %1 holds").arg(program) : why)));
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(tool.messages(), QStringList());
    const bool explained = !programFolder.isEmpty();
    QCOMPARE(tool.items(), QStringList{found ? "1,0" : explained ? "0,1" : "0,0"});
}

void tst_CodeTestRunner::messagesInTheProgramsLanguage_data()
{
    // What the test process and the window say of a test's end, in the
    // program's language: the code (%1: a mark), what of the keeper fails
    // (keeperfail.c), the time limit, the grace after it, and the English
    // source of the text (which a Chinese message does not hold).
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("failing");
    QTest::addColumn<int>("timeMs");
    QTest::addColumn<int>("graceMs");
    QTest::addColumn<QString>("source");
    for (const char* language : {"cn", "en"}) {
        const QString in = QStringLiteral(", ") + QLatin1String(language);
        QTest::newRow(qPrintable(QStringLiteral("the keeper cannot be made") + in))
            << language << "os.exit(5)" << "subreaper,namespace" << 600000 << 600000 << "could not be kept";
        QTest::newRow(qPrintable(QStringLiteral("the script stopped at its limit") + in))
            << language << "while true do end" << "" << 300 << 600000 << "the script was stopped";
        QTest::newRow(qPrintable(QStringLiteral("one long call past the limit") + in))
            << language << "string.rep('a', 1e7):find('.-b')" << "" << 200 << 100 << "did not end within";
        QTest::newRow(qPrintable(QStringLiteral("what the test started may still run") + in))
            << language << kKillsItsKeeper << "namespace" << 600000 << 600000 << kMayStillRun;
    }
}

void tst_CodeTestRunner::messagesInTheProgramsLanguage()
{
    QFETCH(QString, language);
    QFETCH(QString, code);
    QFETCH(QString, failing);
    QFETCH(int, timeMs);
    QFETCH(int, graceMs);
    QFETCH(QString, source);
    const RowLanguage translation(QStringLiteral("tavrin_%1.qm").arg(language));
    QVERIFY(translation.loaded());
    const QByteArray mark = markedSleep();
    g_marks << mark;
    FailingKeeper keeper(failing);
    Tool tool;
    Seams::setInterval(QStringLiteral("CodeTest.time"), timeMs);
    Seams::setInterval(QStringLiteral("CodeTest.grace"), graceMs);
    tool.test(QString(code).replace(QLatin1String("%1"), QLatin1String(mark)), 600000);
    keeper.restore();
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(tool.messages().size(), 1);
    const QString message = tool.messages().first();
    // (A notice with the result's list comes alone.)
    const QStringList lines = message.split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        // (After where a stopped script was: "code:1: ".)
        const QString sentence = QString(line).remove(QRegularExpression(QStringLiteral("^[^:\\s]+:\\d+: ")));
        QVERIFY2(!sentence.isEmpty(), qPrintable(message));
        if (language == "en")
            QVERIFY2(sentence.at(0).isUpper(), qPrintable(message));
        else
            QVERIFY2(sentence.contains(QRegularExpression(QStringLiteral("[\\x{4e00}-\\x{9fff}]"))), qPrintable(message));
    }
    if (language == "cn")
        QVERIFY2(!message.contains(source), qPrintable(message));
}

void tst_CodeTestRunner::programOnAPoorerSystem_data()
{
    // What the system lacks (keeperfail.c), whether the temporary folder
    // is there, and what the owner prints of the outcome.
    QTest::addColumn<QString>("lacks");
    QTest::addColumn<bool>("folder");
    QTest::addColumn<QString>("outcome");
    QTest::newRow("no memory files") << "memfd" << true << "outcome: |";
    // As on NFS: the file is made with a name of the program's own, which
    // is gone at once.
    QTest::newRow("no memory files, no files without a name") << "memfd,tmpfile" << true << "outcome: |";
    QTest::newRow("no memory files, a temporary folder that is missing")
        << "memfd" << false << "outcome: the test could not be started: the temporary folder %1 does not exist|";
    // The end of the test's process is looked for every few milliseconds.
    QTest::newRow("no descriptor of a process to wait on") << "pidfd" << true << "outcome: |";
}

// Where the system has no memory files, the test's request goes through a
// file in the temporary folder that no other process finds by a name, and
// nothing of it stays there; a missing folder is named, nothing of the
// test runs, and the program goes on.  Where the system gives no
// descriptor of a process, the test still reports once it has ended.
void tst_CodeTestRunner::programOnAPoorerSystem()
{
    QFETCH(QString, lacks);
    QFETCH(bool, folder);
    QFETCH(QString, outcome);
    QTemporaryDir dir;
    const QString temp = dir.filePath(QStringLiteral("temp"));
    if (folder)
        QVERIFY(QDir().mkdir(temp));
    const QByteArray mark = markedSleep();
    g_marks << mark;
    QProcess owner;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), temp);
    env.insert(QStringLiteral("TAVRIN_FAIL_KEEPER"), lacks);
    const QString preload = env.value(QStringLiteral("LD_PRELOAD"));
    env.insert(QStringLiteral("LD_PRELOAD"),
               QStringLiteral(TAVRIN_KEEPER_FAIL) + (preload.isEmpty() ? QString() : QLatin1Char(' ') + preload));
    owner.setProcessEnvironment(env);
    owner.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    owner.start(QStringLiteral(TAVRIN_CODETEST_OWNER),
                {Seams::codeTestProgram(), QStringLiteral("os.execute('sleep %1 >/dev/null 2>&1 &')").arg(QLatin1String(mark))});
    QVERIFY(owner.waitForStarted());
    const auto ended = qScopeGuard([&owner] {
        owner.kill();
        owner.waitForFinished();
    });
    QTRY_VERIFY(owner.canReadLine());
    const bool started = owner.readLine().trimmed() != "0";
    QCOMPARE(started, folder);
    QTRY_VERIFY_WITH_TIMEOUT(owner.canReadLine(), 60000);
    QCOMPARE(QString::fromUtf8(owner.readLine().trimmed()), outcome.arg(QDir::toNativeSeparators(temp)));
    if (folder)
        QCOMPARE(QDir(temp).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                 QStringList());
    // (The owner's own command line holds the code.)
    const QList<qint64> owned{owner.processId()};
    QCOMPARE(runningWith(mark), owned);
    QTest::qWait(1000);
    QCOMPARE(runningWith(mark), owned);
}

TAVRIN_TEST_MAIN(tst_CodeTestRunner)
#include "tst_codetestrunner.moc"
