/* Ends the process at a given step of a write: the crash of a program
 * between two steps, at the step where it hurts.  Preloaded into a child by
 * the test that wants it, which names the step:
 *   TAVRIN_KILL_AT_RENAME_TO=<name>     a rename onto that name (the last
 *                                       part of the destination)
 *   TAVRIN_KILL_AT_WRITE_INTO=<inode>:<offset>
 *                                       a positioned write into the file of
 *                                       that inode at or past that offset
 *   TAVRIN_KILL_AT_UNLINK_IN=<folder>   a removal of a name in a folder of
 *                                       that name (the last part of its path)
 * Everything else goes on as usual. */

#define _GNU_SOURCE
#include <dlfcn.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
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

static void stop_if_writing_into(int fd, off_t offset)
{
    const char *wanted = getenv("TAVRIN_KILL_AT_WRITE_INTO");
    unsigned long long inode = 0;
    long long from = 0;
    struct stat info;
    if (!wanted || sscanf(wanted, "%llu:%lld", &inode, &from) != 2 || fstat(fd, &info) != 0)
        return;
    if ((unsigned long long)info.st_ino == inode && (long long)offset >= from)
        kill(getpid(), SIGKILL);
}

ssize_t pwrite(int fd, const void *data, size_t size, off_t offset)
{
    static ssize_t (*next)(int, const void *, size_t, off_t);
    if (!next)
        next = (ssize_t(*)(int, const void *, size_t, off_t))dlsym(RTLD_NEXT, "pwrite");
    stop_if_writing_into(fd, offset);
    return next(fd, data, size, offset);
}

ssize_t pwrite64(int fd, const void *data, size_t size, off_t offset)
{
    static ssize_t (*next)(int, const void *, size_t, off_t);
    if (!next)
        next = (ssize_t(*)(int, const void *, size_t, off_t))dlsym(RTLD_NEXT, "pwrite64");
    stop_if_writing_into(fd, offset);
    return next(fd, data, size, offset);
}

int unlinkat(int folder, const char *name, int flags)
{
    static int (*next)(int, const char *, int);
    if (!next)
        next = (int (*)(int, const char *, int))dlsym(RTLD_NEXT, "unlinkat");
    const char *wanted = getenv("TAVRIN_KILL_AT_UNLINK_IN");
    if (wanted && *wanted) {
        char link[64];
        char path[PATH_MAX];
        snprintf(link, sizeof link, "/proc/self/fd/%d", folder);
        const ssize_t length = readlink(link, path, sizeof path - 1);
        if (length > 0) {
            path[length] = 0;
            const char *slash = strrchr(path, '/');
            if (strcmp(slash ? slash + 1 : path, wanted) == 0)
                kill(getpid(), SIGKILL);
        }
    }
    return next(folder, name, flags);
}
