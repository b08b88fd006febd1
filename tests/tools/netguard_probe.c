/* Makes the calls the network guard watches, none of which sends a packet
 * even without the guard: lookups of names only as numeric hosts, connects
 * of datagram sockets (which only set a default address), and sends on
 * unconnected stream sockets (which the kernel refuses).  Prints one line
 * per call: its label, "ok" or "refused" (the guard's ENETUNREACH or
 * EAI_NONAME), or "other". */

#define _GNU_SOURCE
#include <arpa/inet.h>
#include <errno.h>
#include <netdb.h>
#include <netinet/in.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

static void lookup(const char *label, const char *node, int numeric)
{
    struct addrinfo hints;
    memset(&hints, 0, sizeof hints);
    hints.ai_flags = numeric ? AI_NUMERICHOST : 0;
    hints.ai_socktype = SOCK_DGRAM;
    struct addrinfo *result = NULL;
    int rc = getaddrinfo(node, "9", &hints, &result);
    if (result)
        freeaddrinfo(result);
    printf("%s %s\n", label, rc == 0 ? "ok" : rc == EAI_NONAME ? "refused" : "other");
}

static void to(struct sockaddr_storage *out, socklen_t *length, const char *address)
{
    memset(out, 0, sizeof *out);
    struct sockaddr_in *in = (struct sockaddr_in *)out;
    struct sockaddr_in6 *in6 = (struct sockaddr_in6 *)out;
    if (inet_pton(AF_INET, address, &in->sin_addr) == 1) {
        in->sin_family = AF_INET;
        in->sin_port = htons(9);
        *length = sizeof *in;
    } else {
        inet_pton(AF_INET6, address, &in6->sin6_addr);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(9);
        *length = sizeof *in6;
    }
}

static const char *outcome(int rc)
{
    return rc >= 0 ? "ok" : errno == ENETUNREACH ? "refused" : "other";
}

static void datagram_connect(const char *label, const char *address)
{
    struct sockaddr_storage a;
    socklen_t length;
    to(&a, &length, address);
    int fd = socket(a.ss_family, SOCK_DGRAM, 0);
    if (fd < 0) {
        printf("%s unavailable\n", label);
        return;
    }
    printf("%s %s\n", label, outcome(connect(fd, (struct sockaddr *)&a, length)));
    close(fd);
}

static void stream_send(const char *label, const char *address, int use_sendmsg)
{
    struct sockaddr_storage a;
    socklen_t length;
    to(&a, &length, address);
    int fd = socket(a.ss_family, SOCK_STREAM, 0);
    char byte = 'x';
    int rc;
    if (use_sendmsg) {
        struct iovec part = {&byte, 1};
        struct msghdr message;
        memset(&message, 0, sizeof message);
        message.msg_name = &a;
        message.msg_namelen = length;
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        rc = (int)sendmsg(fd, &message, MSG_NOSIGNAL);
    } else {
        rc = (int)sendto(fd, &byte, 1, MSG_NOSIGNAL, (struct sockaddr *)&a, length);
    }
    /* Unconnected, the kernel refuses with EPIPE: that is "other". */
    printf("%s %s\n", label, outcome(rc));
    close(fd);
}

int main(void)
{
    lookup("name", "example.org", 1);
    lookup("localhost", "localhost", 0);
    lookup("loopback-number", "127.0.0.9", 1);
    lookup("outside-number", "192.0.2.1", 1);
    datagram_connect("connect-outside", "192.0.2.1");
    datagram_connect("connect-loopback", "127.0.0.1");
    datagram_connect("connect-mapped-loopback", "::ffff:127.0.0.1");
    datagram_connect("connect-outside-v6", "2001:db8::1");
    stream_send("sendto-outside", "198.51.100.1", 0);
    stream_send("sendto-loopback", "127.0.0.1", 0);
    stream_send("sendmsg-outside", "203.0.113.1", 1);
    return 0;
}
