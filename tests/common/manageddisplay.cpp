#include "tests/common/manageddisplay.h"

#include <QByteArray>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QList>
#include <QStringList>
#include <QVector>
#include <QWidget>
#include <QWindow>
#include <QtTest/qtestspontaneevent.h>
#include <xcb/xcb.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/windowplace.h"

namespace ManagedDisplay {

namespace {

// A start that takes longer than this has failed: the programs are ready
// within a second on any machine that can run the tests at all.
constexpr int kStartBoundMs = 60000;

struct Session
{
    pid_t server = -1;
    pid_t manager = -1;
    // A second server without a manager, which $DISPLAY names while the
    // program is told the managed one on its command line (-display).
    pid_t other = -1;
    QByteArray display;  // the managed display, ":N"
    bool byArgument = false;
    QByteArray folder;  // the window manager's HOME and the programs' log, until they run
    bool running = false;

    ~Session() { stop(); }

    void stop()
    {
        for (pid_t* pid : {&manager, &server, &other}) {
            if (*pid > 0) {
                ::kill(*pid, SIGTERM);
                int status = 0;
                while (::waitpid(*pid, &status, 0) < 0 && errno == EINTR) {
                }
                *pid = -1;
            }
        }
        if (!folder.isEmpty())
            QDir(QString::fromLocal8Bit(folder)).removeRecursively();
        folder.clear();
        running = false;
    }
};

Session g_session;

qint64 nowMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Starts argv with environment changes (name=value, or a bare name to
// remove), its output into log.  The child is killed when this process ends.
// keep is a descriptor the child keeps (-1: none).
pid_t spawn(const QList<QByteArray>& argv, const QList<QByteArray>& environment, const QByteArray& log, int keep)
{
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid != 0)
        return pid;
    // The child: only async-signal-safe calls until exec, bar setenv on the
    // copy of a process that has one thread (main() has not made a second).
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent)
        ::_exit(127);
    const int null = ::open("/dev/null", O_RDONLY);
    const int out = ::open(log.constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (null < 0 || out < 0)
        ::_exit(127);
    ::dup2(null, 0);
    ::dup2(out, 1);
    ::dup2(out, 2);
    for (int fd = 3; fd < 1024; ++fd) {
        if (fd != keep)
            ::close(fd);
    }
    for (const QByteArray& change : environment) {
        const int equals = change.indexOf('=');
        if (equals < 0)
            ::unsetenv(change.constData());
        else
            ::setenv(change.left(equals).constData(), change.constData() + equals + 1, 1);
    }
    QVector<char*> args;
    for (const QByteArray& arg : argv)
        args.append(const_cast<char*>(arg.constData()));
    args.append(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
}

// Waits until fd has something to read or child has ended, within the
// start bound.  False when it has nothing by then.
bool waitReadable(int fd, pid_t child, const qint64 deadline)
{
    while (nowMs() < deadline) {
        pollfd entry{fd, POLLIN, 0};
        const int ready = ::poll(&entry, 1, 200);
        if (ready > 0)
            return (entry.revents & POLLIN) != 0;
        if (ready < 0 && errno != EINTR)
            return false;
        if (::waitpid(child, nullptr, WNOHANG) == child)
            return false;
    }
    return false;
}

// Starts Xvfb on a display number it finds free itself; its display
// (":N") in *display.
bool startServer(const QByteArray& screen, const QByteArray& log, qint64 deadline, pid_t* server,
                 QByteArray* display)
{
    // Xvfb tries display numbers until one is free and writes it here.
    int numberPipe[2];
    if (::pipe(numberPipe) != 0)
        return false;
    *server = spawn({"Xvfb", "-displayfd", QByteArray::number(numberPipe[1]), "-screen", "0", screen + "x24",
                     "-nolisten", "tcp", "-noreset"},
                    {}, log, numberPipe[1]);
    ::close(numberPipe[1]);
    QByteArray number;
    while (!number.endsWith('\n') && waitReadable(numberPipe[0], *server, deadline)) {
        char buffer[16];
        const ssize_t got = ::read(numberPipe[0], buffer, sizeof buffer);
        if (got <= 0)
            break;
        number.append(buffer, int(got));
    }
    ::close(numberPipe[0]);
    if (!number.endsWith('\n'))
        return false;
    *display = ':' + number.trimmed();
    return true;
}

bool start(QByteArray* why)
{
    Session& s = g_session;
    QByteArray folder = QDir::tempPath().toLocal8Bit() + "/tavrin-display-XXXXXX";
    if (!::mkdtemp(folder.data())) {
        *why = "cannot make a temporary folder";
        return false;
    }
    s.folder = folder;
    const QByteArray log = folder + "/programs.log";
    const qint64 deadline = nowMs() + kStartBoundMs;

    QByteArray screen = qgetenv("TAVRIN_TEST_SCREEN");
    if (screen.isEmpty())
        screen = "1280x720";
    QByteArray display;
    if (!startServer(screen, log, deadline, &s.server, &display)) {
        *why = "Xvfb did not start";
        return false;
    }

    // openbox runs its start-up command once it manages the display.
    const QByteArray ready = folder + "/ready";
    if (::mkfifo(ready.constData(), 0600) != 0) {
        *why = "cannot make a pipe for openbox";
        return false;
    }
    // Open for both directions, so no end of a writer is ever seen.
    const int readyFd = ::open(ready.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    s.manager = spawn({"openbox", "--sm-disable", "--startup", "sh -c 'echo ready > \"" + ready + "\"'"},
                      {"DISPLAY=" + display, "HOME=" + folder, "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS",
                       "SESSION_MANAGER"},
                      log, -1);
    const bool managed = readyFd >= 0 && waitReadable(readyFd, s.manager, deadline);
    if (readyFd >= 0)
        ::close(readyFd);
    if (!managed) {
        *why = "openbox did not start on " + display;
        return false;
    }
    // Both programs have what they need from the folder (a process killed
    // later leaves nothing of it behind).
    s.display = display;
    s.byArgument = !qgetenv("TAVRIN_TEST_DISPLAY_ARGUMENT").isEmpty();
    if (s.byArgument) {
        QByteArray other;
        if (!startServer("640x480", log, deadline, &s.other, &other)) {
            *why = "the second Xvfb did not start";
            return false;
        }
        // The program is to show its windows where -display says, not on
        // the server $DISPLAY names.
        ::setenv("DISPLAY", other.constData(), 1);
    } else {
        ::setenv("DISPLAY", display.constData(), 1);
    }
    QDir(QString::fromLocal8Bit(folder)).removeRecursively();
    s.folder.clear();
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    // The test's own HOME (set after this) holds no X authority: none is
    // needed on a server started without one.
    ::unsetenv("XAUTHORITY");
    s.running = true;
    return true;
}

} // namespace

void startIfAsked()
{
    const QByteArray asked = qgetenv("TAVRIN_TEST_WINDOW_MANAGER");
    if (asked.isEmpty())
        return;
    QByteArray why;
    if (asked != "openbox")
        why = "unknown window manager " + asked;
    else if (start(&why))
        return;
    QByteArray log;
    if (!g_session.folder.isEmpty()) {
        QFile file(QString::fromLocal8Bit(g_session.folder + "/programs.log"));
        if (file.open(QIODevice::ReadOnly))
            log = file.readAll().right(2000);
    }
    g_session.stop();
    std::fprintf(stderr,
                 "SKIPPED: the tests under a window manager did not run: %s.\n"
                 "Install Xvfb and openbox (tools/install-deps.sh) to run them.\n%s\n",
                 why.constData(), log.constData());
    std::exit(kSkipped);
}

void startIfAsked(int* argc, char*** argv)
{
    startIfAsked();
    if (!g_session.running || !g_session.byArgument)
        return;
    // The arguments stay for the process's life, as main's do.
    static QByteArray display = g_session.display;
    static QVector<char*> arguments;
    arguments.clear();
    arguments.append((*argv)[0]);
    arguments.append(const_cast<char*>("-display"));
    arguments.append(display.data());
    for (int i = 1; i < *argc; ++i)
        arguments.append((*argv)[i]);
    arguments.append(nullptr);
    *argc = arguments.size() - 1;
    *argv = arguments.data();
}

bool active()
{
    return g_session.running;
}

namespace {

// The native window of the widget's QWindow (it changes with the window's
// flags; the widget's own id can be out of date).
xcb_window_t nativeId(const QWidget* window)
{
    const QWindow* handle = window ? window->windowHandle() : nullptr;
    return handle && handle->handle() ? xcb_window_t(handle->winId()) : 0;
}

xcb_connection_t* connection()
{
    return active() ? WindowPlace::serverConnection() : nullptr;
}

} // namespace

QRect serverGeometry(const QWidget* window)
{
    return active() ? WindowPlace::serverGeometry(window) : QRect();
}

namespace {

// The window's ancestor that is a child of the root: the window manager's
// frame, or the window itself before the manager has taken it (0: unknown).
xcb_window_t topAncestor(xcb_connection_t* c, const QWidget* window)
{
    xcb_window_t top = nativeId(window);
    if (!c || !top)
        return 0;
    for (;;) {
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, top), nullptr);
        if (!tree)
            return 0;
        const bool child = tree->parent == tree->root;
        const xcb_window_t parent = tree->parent;
        free(tree);
        if (child)
            return top;
        top = parent;
    }
}

} // namespace

bool framed(const QWidget* window)
{
    const xcb_window_t top = topAncestor(connection(), window);
    return top != 0 && top != nativeId(window);
}

QRect serverFrameGeometry(const QWidget* window)
{
    xcb_connection_t* c = connection();
    const xcb_window_t top = topAncestor(c, window);
    if (!top)
        return QRect();
    xcb_get_geometry_reply_t* at = xcb_get_geometry_reply(c, xcb_get_geometry(c, top), nullptr);
    if (!at)
        return QRect();
    // The frame's own border lies outside its width and height.
    const QRect frame(at->x, at->y, at->width + 2 * at->border_width, at->height + 2 * at->border_width);
    free(at);
    return frame;
}

bool moveFrameQuietly(const QWidget* window, const QPoint& delta)
{
    xcb_connection_t* c = connection();
    if (!framed(window))
        return false;
    const xcb_window_t frame = topAncestor(c, window);
    xcb_get_geometry_reply_t* at = xcb_get_geometry_reply(c, xcb_get_geometry(c, frame), nullptr);
    if (!at)
        return false;
    const uint32_t values[] = {uint32_t(at->x + delta.x()), uint32_t(at->y + delta.y())};
    free(at);
    xcb_configure_window(c, frame, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values);
    // A round trip: the server has moved it when the answer comes.
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    return true;
}

QStringList allowedActions(const QWidget* window)
{
    xcb_connection_t* c = connection();
    const xcb_window_t id = nativeId(window);
    if (!c || !id)
        return {};
    const auto atom = [c](const char* name) {
        xcb_intern_atom_reply_t* r =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
        const xcb_atom_t a = r ? r->atom : XCB_ATOM_NONE;
        free(r);
        return a;
    };
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, id, atom("_NET_WM_ALLOWED_ACTIONS"), XCB_ATOM_ATOM, 0, 1024), nullptr);
    if (!reply)
        return {};
    QStringList names;
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
    const int count = xcb_get_property_value_length(reply) / int(sizeof(xcb_atom_t));
    for (int i = 0; i < count; ++i) {
        xcb_get_atom_name_reply_t* name = xcb_get_atom_name_reply(c, xcb_get_atom_name(c, atoms[i]), nullptr);
        if (name) {
            names << QString::fromLatin1(xcb_get_atom_name_name(name), xcb_get_atom_name_name_length(name));
            free(name);
        }
    }
    free(reply);
    return names;
}

bool closeByWindowManager(const QWidget* window)
{
    QWindow* handle = window ? window->windowHandle() : nullptr;
    if (!handle)
        return false;
    if (!active()) {
        // What the platform does with a window system's close request.
        QCloseEvent close;
        QSpontaneKeyEvent::setSpontaneous(&close);
        // (sendEvent would deliver it as the program's own.)
        QCoreApplication::instance()->notify(handle, &close);
        return true;
    }
    xcb_connection_t* c = connection();
    const xcb_window_t id = nativeId(window);
    if (!c || !id)
        return false;
    const char name[] = "_NET_CLOSE_WINDOW";
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(sizeof name - 1), name), nullptr);
    if (!atom)
        return false;
    xcb_client_message_event_t message;
    std::memset(&message, 0, sizeof message);
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = id;
    message.type = atom->atom;
    free(atom);
    message.data.data32[0] = XCB_CURRENT_TIME;
    message.data.data32[1] = 2;  // asked for by the user through a pager or task bar
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_send_event(c, 0, screen->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(c);
    return true;
}

} // namespace ManagedDisplay
