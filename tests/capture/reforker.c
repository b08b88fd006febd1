/* Processes that keep handing over to new ones, each in a session of its
 * own, so that whoever looks finds one that has just ended and one that
 * has just started:
 *   reforker chains <n> <fifo> <mark>   n lines, each process forks its
 *                                       successor in a new session and
 *                                       ends, every millisecond
 *   reforker storm <n> <fifo> <mark>    n at first, each forks two in new
 *                                       sessions and ends: a storm as large
 *                                       as the user's process limit lets it
 *                                       (there, one that could fork none
 *                                       ends all the same)
 * Every process holds the fifo (which the test opened for reading first)
 * and writes a byte to it before it hands over: the test counts the hand
 * overs, and once no process holds the fifo none is left.  When the test
 * closes its end (it ended, or gave up on them), each ends at its next
 * hand-over, and each ends by itself after 300 seconds in any case, so
 * that no test leaves them running.  The mark is for the test's look for
 * its processes (a forked process has its parent's command line). */

#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static double now(void)
{
    struct timespec at;
    clock_gettime(CLOCK_MONOTONIC, &at);
    return (double)at.tv_sec + (double)at.tv_nsec / 1e9;
}

/* One process of a line: says it is there, forks its successors (one, or
 * two in a storm), each in a session of its own, and ends. */
static void live(int fifo, int successors, double end)
{
    for (;;) {
        const struct timespec moment = {0, 1000 * 1000};
        nanosleep(&moment, NULL);
        if (now() > end || (write(fifo, "x", 1) < 0 && errno == EPIPE))
            _exit(0);
        int started = 0;
        for (int i = 0; i < successors; ++i) {
            const pid_t child = fork();
            if (child == 0) {
                setsid();
                started = -1;
                break;
            }
            if (child > 0)
                ++started;
        }
        /* (In a storm at the process limit, one that could start none ends
         * as a shell does.) */
        if (started > 0 || (started == 0 && successors > 1))
            _exit(0);
    }
}

int main(int argc, char *argv[])
{
    if (argc != 5)
        return 2;
    const int storm = strcmp(argv[1], "storm") == 0;
    const int lines = atoi(argv[2]);
    const int fifo = open(argv[3], O_WRONLY | O_NONBLOCK);
    if (fifo < 0)
        return 1;
    const double end = now() + 300;
    for (int i = 0; i < lines; ++i) {
        if (fork() == 0) {
            setsid();
            live(fifo, storm ? 2 : 1, end);
        }
    }
    return 0;
}
