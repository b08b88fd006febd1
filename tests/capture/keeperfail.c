/* Makes the code-test process's keeper impossible, as a system without
 * subreapers or without a free process would: preloaded into the process
 * by the test that wants it, with TAVRIN_FAIL_KEEPER naming what fails:
 * "subreaper" (prctl PR_SET_CHILD_SUBREAPER refused), "fork" (no new
 * process) or "namespace" (no process namespace, as where the system
 * allows none: the keeper keeps the test without).  Preloaded into a
 * program that starts code tests, "memfd" makes it a system without
 * memory files (memfd_create), so that the request goes through the
 * temporary folder.  Every other call goes on as usual. */

#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>

static int failing(const char *what)
{
    const char *wanted = getenv("TAVRIN_FAIL_KEEPER");
    return wanted && strcmp(wanted, what) == 0;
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
