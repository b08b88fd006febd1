/* A process whose first thread ends while another runs on, as some
 * programs end their main function: /proc then shows the process as a
 * zombie (its first thread) with threads that still run.
 *   leaderless <mark>
 * The mark is for the test's count of its processes; the thread that runs
 * on waits 600 seconds at most. */

#include <pthread.h>
#include <unistd.h>

static void *waitOn(void *unused)
{
    (void)unused;
    sleep(600);
    return NULL;
}

int main(void)
{
    pthread_t thread;
    if (pthread_create(&thread, NULL, waitOn, NULL) != 0)
        return 1;
    pthread_exit(NULL);
}
