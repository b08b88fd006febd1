/* Makes the code-test process's keeper impossible, or its system poorer
 * than this one, as other systems are: preloaded into the process by the
 * test that wants it, with TAVRIN_FAIL_KEEPER naming what fails (several
 * names separated by commas):
 *   "subreaper"  prctl PR_SET_CHILD_SUBREAPER refused
 *   "fork"       no new process
 *   "namespace"  no process namespace, as where the system allows none
 *   "userns"     a user namespace without rights in it, as some
 *                distributions ship them: it is made, but writing its
 *                setgroups, uid_map or gid_map file is refused (EPERM)
 *   "proc"       no /proc can be mounted (EPERM)
 *   "unkillable" a process whose command line holds TAVRIN_UNKILLABLE
 *                refuses every signal (EPERM), as one that took other
 *                rights (a set-user-ID program) does
 * Preloaded into a program that starts code tests, "memfd" makes it a
 * system without memory files (memfd_create), so that the request goes
 * through the temporary folder, "tmpfile" one whose temporary folder takes
 * no file without a name (O_TMPFILE, as on NFS), and "pidfd" one that
 * gives no descriptor of a process to wait on (before Linux 5.3).  Every
 * other call goes on as usual. */

#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <sched.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

static int failing(const char *what)
{
    const char *wanted = getenv("TAVRIN_FAIL_KEEPER");
    const size_t length = strlen(what);
    while (wanted && *wanted) {
        const char *end = strchr(wanted, ',');
        const size_t size = end ? (size_t)(end - wanted) : strlen(wanted);
        if (size == length && strncmp(wanted, what, length) == 0)
            return 1;
        wanted = end ? end + 1 : NULL;
    }
    return 0;
}

int prctl(int option, ...)
{
    static int (*next)(int, ...);
    /* As the C library reads them: four more arguments, used or not. */
    va_list more;
    va_start(more, option);
    unsigned long a2 = va_arg(more, unsigned long);
    unsigned long a3 = va_arg(more, unsigned long);
    unsigned long a4 = va_arg(more, unsigned long);
    unsigned long a5 = va_arg(more, unsigned long);
    va_end(more);
    if (option == PR_SET_CHILD_SUBREAPER && failing("subreaper")) {
        errno = EINVAL;
        return -1;
    }
    if (!next)
        next = (int (*)(int, ...))dlsym(RTLD_NEXT, "prctl");
    return next(option, a2, a3, a4, a5);
}

pid_t fork(void)
{
    static pid_t (*next)(void);
    if (failing("fork")) {
        errno = EAGAIN;
        return -1;
    }
    if (!next)
        next = (pid_t(*)(void))dlsym(RTLD_NEXT, "fork");
    return next();
}

/* Whether process pid's command line holds TAVRIN_UNKILLABLE. */
static int unkillable(pid_t pid)
{
    const char *mark = getenv("TAVRIN_UNKILLABLE");
    if (pid <= 0 || !mark || !*mark || !failing("unkillable"))
        return 0;
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/cmdline", (int)pid);
    FILE *file = fopen(path, "re");
    if (!file)
        return 0;
    char line[4096];
    const size_t size = fread(line, 1, sizeof line - 1, file);
    fclose(file);
    for (size_t i = 0; i < size; ++i) {
        if (line[i] == '\0')
            line[i] = ' ';
    }
    line[size] = '\0';
    return strstr(line, mark) != NULL;
}

int kill(pid_t pid, int sig)
{
    static int (*next)(pid_t, int);
    if (unkillable(pid)) {
        errno = EPERM;
        return -1;
    }
    if (!next)
        next = (int (*)(pid_t, int))dlsym(RTLD_NEXT, "kill");
    return next(pid, sig);
}

int unshare(int flags)
{
    static int (*next)(int);
    if ((flags & CLONE_NEWPID) && failing("namespace")) {
        errno = EPERM;
        return -1;
    }
    if (!next)
        next = (int (*)(int))dlsym(RTLD_NEXT, "unshare");
    return next(flags);
}

/* A process made in namespaces of its own by the system call itself. */
long syscall(long number, ...)
{
    static long (*next)(long, ...);
    va_list more;
    va_start(more, number);
    long a[6];
    for (int i = 0; i < 6; ++i)
        a[i] = va_arg(more, long);
    va_end(more);
    if (number == SYS_clone && failing("namespace")) {
#if defined(__s390__) || defined(__s390x__) || defined(__CRIS__)
        const long flags = a[1];
#else
        const long flags = a[0];
#endif
        if (flags & CLONE_NEWPID) {
            errno = EPERM;
            return -1;
        }
    }
#ifdef SYS_pidfd_open
    if (number == SYS_pidfd_open && failing("pidfd")) {
        errno = ENOSYS;
        return -1;
    }
#endif
    if (number == SYS_clone && failing("fork")) {
        errno = EAGAIN;
        return -1;
    }
    if (!next)
        next = (long (*)(long, ...))dlsym(RTLD_NEXT, "syscall");
    return next(number, a[0], a[1], a[2], a[3], a[4], a[5]);
}

/* Whether fd is one of the files that give a user namespace its users. */
static int namespaceMapFile(int fd)
{
    char link[64];
    char target[256];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t size = readlink(link, target, sizeof target - 1);
    if (size <= 0)
        return 0;
    target[size] = '\0';
    const char *name = strrchr(target, '/');
    return strncmp(target, "/proc/", 6) == 0 && name
        && (strcmp(name, "/uid_map") == 0 || strcmp(name, "/gid_map") == 0 || strcmp(name, "/setgroups") == 0);
}

ssize_t write(int fd, const void *data, size_t size)
{
    static ssize_t (*next)(int, const void *, size_t);
    if (failing("userns") && namespaceMapFile(fd)) {
        errno = EPERM;
        return -1;
    }
    if (!next)
        next = (ssize_t(*)(int, const void *, size_t))dlsym(RTLD_NEXT, "write");
    return next(fd, data, size);
}

int mount(const char *source, const char *target, const char *type, unsigned long flags, const void *data)
{
    static int (*next)(const char *, const char *, const char *, unsigned long, const void *);
    if (type && strcmp(type, "proc") == 0 && failing("proc")) {
        errno = EPERM;
        return -1;
    }
    if (!next)
        next = (int (*)(const char *, const char *, const char *, unsigned long, const void *))dlsym(RTLD_NEXT,
                                                                                                    "mount");
    return next(source, target, type, flags, data);
}

int memfd_create(const char *name, unsigned int flags)
{
    static int (*next)(const char *, unsigned int);
    if (failing("memfd")) {
        errno = ENOSYS;
        return -1;
    }
    if (!next)
        next = (int (*)(const char *, unsigned int))dlsym(RTLD_NEXT, "memfd_create");
    return next(name, flags);
}

/* open and openat as the C library has them (open64 is the same on 64-bit
 * systems), refusing O_TMPFILE as a file system without it does. */
static int refusedTemporary(int flags)
{
    if ((flags & O_TMPFILE) == O_TMPFILE && failing("tmpfile")) {
        errno = EOPNOTSUPP;
        return 1;
    }
    return 0;
}

static mode_t modeOf(int flags, va_list more)
{
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? (mode_t)va_arg(more, int) : 0;
}

#define OPEN_BY_PATH(name)                                                                  \
    int name(const char *path, int flags, ...)                                              \
    {                                                                                       \
        static int (*next)(const char *, int, ...);                                         \
        va_list more;                                                                       \
        va_start(more, flags);                                                              \
        const mode_t mode = modeOf(flags, more);                                            \
        va_end(more);                                                                       \
        if (refusedTemporary(flags))                                                        \
            return -1;                                                                      \
        if (!next)                                                                          \
            next = (int (*)(const char *, int, ...))dlsym(RTLD_NEXT, #name);                \
        return next(path, flags, mode);                                                     \
    }

#define OPEN_AT(name)                                                                       \
    int name(int at, const char *path, int flags, ...)                                      \
    {                                                                                       \
        static int (*next)(int, const char *, int, ...);                                    \
        va_list more;                                                                       \
        va_start(more, flags);                                                              \
        const mode_t mode = modeOf(flags, more);                                            \
        va_end(more);                                                                       \
        if (refusedTemporary(flags))                                                        \
            return -1;                                                                      \
        if (!next)                                                                          \
            next = (int (*)(int, const char *, int, ...))dlsym(RTLD_NEXT, #name);           \
        return next(at, path, flags, mode);                                                 \
    }

OPEN_BY_PATH(open)
OPEN_BY_PATH(open64)
OPEN_AT(openat)
OPEN_AT(openat64)
