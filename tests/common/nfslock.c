/* NFS's lock rule on a local disk.  Where flock is carried out as a
 * byte-range lock, as NFS does it, an exclusive lock needs a descriptor open
 * for writing and a shared one a descriptor open for reading; any other
 * gets EBADF.  Preloaded into a child by the tests that want a system like
 * that; every other flock goes on as usual. */

#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>

int flock(int fd, int operation)
{
    static int (*next)(int, int);
    if (!next)
        next = (int (*)(int, int))dlsym(RTLD_NEXT, "flock");
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) {
        const int access = flags & O_ACCMODE;
        if (((operation & LOCK_EX) && access == O_RDONLY) || ((operation & LOCK_SH) && access == O_WRONLY)) {
            errno = EBADF;
            return -1;
        }
    }
    return next(fd, operation);
}
