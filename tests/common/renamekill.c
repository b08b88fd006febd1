/* Ends the process the moment it renames something onto a given name: the
 * crash of a program between two steps of a write, at the step where it
 * hurts.  Preloaded into a child by the test that wants it; the name is the
 * last part of the destination, from TAVRIN_KILL_AT_RENAME_TO.  Every other
 * rename goes on as usual. */

#define _GNU_SOURCE
#include <dlfcn.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static void stop_if_wanted(const char *to)
{
    const char *wanted = getenv("TAVRIN_KILL_AT_RENAME_TO");
    if (!wanted || !*wanted || !to)
        return;
    const char *slash = strrchr(to, '/');
    if (strcmp(slash ? slash + 1 : to, wanted) == 0)
        kill(getpid(), SIGKILL);
}

int rename(const char *from, const char *to)
{
    static int (*next)(const char *, const char *);
    if (!next)
        next = (int (*)(const char *, const char *))dlsym(RTLD_NEXT, "rename");
    stop_if_wanted(to);
    return next(from, to);
}

int renameat(int fromFolder, const char *from, int toFolder, const char *to)
{
    static int (*next)(int, const char *, int, const char *);
    if (!next)
        next = (int (*)(int, const char *, int, const char *))dlsym(RTLD_NEXT, "renameat");
    stop_if_wanted(to);
    return next(fromFolder, from, toFolder, to);
}

int renameat2(int fromFolder, const char *from, int toFolder, const char *to, unsigned int flags)
{
    static int (*next)(int, const char *, int, const char *, unsigned int);
    if (!next)
        next = (int (*)(int, const char *, int, const char *, unsigned int))dlsym(RTLD_NEXT, "renameat2");
    stop_if_wanted(to);
    return next(fromFolder, from, toFolder, to, flags);
}
