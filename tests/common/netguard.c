/* Network guard of the test runs, preloaded into every test process and
 * every process a test starts.  Tests may reach only 127.0.0.0/8: a name
 * lookup, a connect or a send that addresses anything else is refused (the
 * call fails, nothing leaves the machine) and recorded, one line per
 * refusal, on standard error and in the file named by TAVRIN_NETGUARD_LOG.
 * The test registration turns a non-empty record into a failed run.
 *
 * Loopback means 127.0.0.0/8 and the same addresses mapped into IPv6; the
 * name "localhost" resolves from the hosts file and is allowed.  Sockets of
 * other families (local sockets, netlink) are not looked at. */

#define _GNU_SOURCE
#include <arpa/inet.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

/* Lets a test see that the guard is loaded into its process. */
__attribute__((visibility("default"))) const char tavrin_netguard_version[] = "1";

/* The real function, looked up on first use.  Threads may look it up at
 * the same time; they find the same one, and the slot is atomic. */
static void *next_symbol(void **slot, const char *name)
{
    void *found = __atomic_load_n(slot, __ATOMIC_ACQUIRE);
    if (!found) {
        found = dlsym(RTLD_NEXT, name);
        __atomic_store_n(slot, found, __ATOMIC_RELEASE);
    }
    return found;
}

static int is_loopback_v4(const struct in_addr *address)
{
    return (ntohl(address->s_addr) >> 24) == 127;
}

static int is_loopback_v6(const struct in6_addr *address)
{
    if (IN6_IS_ADDR_V4MAPPED(address)) {
        struct in_addr v4;
        memcpy(&v4, &address->s6_addr[12], 4);
        return is_loopback_v4(&v4);
    }
    return 0;
}

static void program_name(char *out, size_t size)
{
    ssize_t n = readlink("/proc/self/exe", out, size - 1);
    out[n > 0 ? n : 0] = '\0';
}

static void record(const char *call, const char *what)
{
    char exe[512];
    char line[1024];
    program_name(exe, sizeof exe);
    int length = snprintf(line, sizeof line,
                          "netguard: %s[%d] %s %s refused: tests reach only 127.0.0.0/8\n", exe,
                          (int)getpid(), call, what);
    if (length < 0)
        return;
    if ((size_t)length >= sizeof line)
        length = (int)sizeof line - 1;
    ssize_t ignored = write(STDERR_FILENO, line, (size_t)length);
    (void)ignored;
    const char *log = getenv("TAVRIN_NETGUARD_LOG");
    if (log && *log) {
        int fd = open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd >= 0) {
            ignored = write(fd, line, (size_t)length);
            close(fd);
        }
    }
}

/* 1 when the address may be used; otherwise records it and returns 0. */
static int allowed_address(const char *call, const struct sockaddr *address, socklen_t length)
{
    if (!address)
        return 1;
    char text[INET6_ADDRSTRLEN + 16] = "";
    if (address->sa_family == AF_INET && length >= (socklen_t)sizeof(struct sockaddr_in)) {
        const struct sockaddr_in *in = (const struct sockaddr_in *)address;
        if (is_loopback_v4(&in->sin_addr))
            return 1;
        inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
    } else if (address->sa_family == AF_INET6 && length >= (socklen_t)sizeof(struct sockaddr_in6)) {
        const struct sockaddr_in6 *in6 = (const struct sockaddr_in6 *)address;
        if (is_loopback_v6(&in6->sin6_addr))
            return 1;
        inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text);
    } else {
        return 1;
    }
    record(call, text);
    return 0;
}

static int allowed_name(const char *call, const char *node)
{
    if (!node)
        return 1; /* a passive lookup: the local wildcard address */
    if (strcasecmp(node, "localhost") == 0)
        return 1;
    struct in_addr v4;
    struct in6_addr v6;
    if (inet_pton(AF_INET, node, &v4) == 1 && is_loopback_v4(&v4))
        return 1;
    if (inet_pton(AF_INET6, node, &v6) == 1 && is_loopback_v6(&v6))
        return 1;
    record(call, node);
    return 0;
}

int connect(int fd, const struct sockaddr *address, socklen_t length)
{
    typedef int (*next_fn)(int, const struct sockaddr *, socklen_t);
    static void *slot;
    const next_fn real = (next_fn)next_symbol(&slot, "connect");
    if (!allowed_address("connect", address, length)) {
        errno = ENETUNREACH;
        return -1;
    }
    return real(fd, address, length);
}

ssize_t sendto(int fd, const void *buffer, size_t size, int flags, const struct sockaddr *address,
               socklen_t length)
{
    typedef ssize_t (*next_fn)(int, const void *, size_t, int, const struct sockaddr *, socklen_t);
    static void *slot;
    const next_fn real = (next_fn)next_symbol(&slot, "sendto");
    if (!allowed_address("sendto", address, length)) {
        errno = ENETUNREACH;
        return -1;
    }
    return real(fd, buffer, size, flags, address, length);
}

ssize_t sendmsg(int fd, const struct msghdr *message, int flags)
{
    typedef ssize_t (*next_fn)(int, const struct msghdr *, int);
    static void *slot;
    const next_fn real = (next_fn)next_symbol(&slot, "sendmsg");
    if (message && !allowed_address("sendmsg", (const struct sockaddr *)message->msg_name, message->msg_namelen)) {
        errno = ENETUNREACH;
        return -1;
    }
    return real(fd, message, flags);
}

int sendmmsg(int fd, struct mmsghdr *messages, unsigned int count, int flags)
{
    typedef int (*next_fn)(int, struct mmsghdr *, unsigned int, int);
    static void *slot;
    const next_fn real = (next_fn)next_symbol(&slot, "sendmmsg");
    for (unsigned int i = 0; messages && i < count; ++i) {
        const struct msghdr *m = &messages[i].msg_hdr;
        if (!allowed_address("sendmmsg", (const struct sockaddr *)m->msg_name, m->msg_namelen)) {
            errno = ENETUNREACH;
            return -1;
        }
    }
    return real(fd, messages, count, flags);
}

int getaddrinfo(const char *node, const char *service, const struct addrinfo *hints, struct addrinfo **result)
{
    typedef int (*next_fn)(const char *, const char *, const struct addrinfo *, struct addrinfo **);
    static void *slot;
    const next_fn real = (next_fn)next_symbol(&slot, "getaddrinfo");
    if (!allowed_name("getaddrinfo", node))
        return EAI_NONAME;
    return real(node, service, hints, result);
}

struct hostent *gethostbyname(const char *name)
{
    typedef struct hostent *(*next_fn)(const char *);
    static void *slot;
    const next_fn real = (next_fn)next_symbol(&slot, "gethostbyname");
    if (!allowed_name("gethostbyname", name)) {
        h_errno = HOST_NOT_FOUND;
        return NULL;
    }
    return real(name);
}

struct hostent *gethostbyname2(const char *name, int family)
{
    typedef struct hostent *(*next_fn)(const char *, int);
    static void *slot;
    const next_fn real = (next_fn)next_symbol(&slot, "gethostbyname2");
    if (!allowed_name("gethostbyname2", name)) {
        h_errno = HOST_NOT_FOUND;
        return NULL;
    }
    return real(name, family);
}

int gethostbyname_r(const char *name, struct hostent *entry, char *buffer, size_t size, struct hostent **result,
                    int *error)
{
    typedef int (*next_fn)(const char *, struct hostent *, char *, size_t, struct hostent **, int *);
    static void *slot;
    const next_fn real = (next_fn)next_symbol(&slot, "gethostbyname_r");
    if (!allowed_name("gethostbyname_r", name)) {
        *result = NULL;
        *error = HOST_NOT_FOUND;
        return ENOENT;
    }
    return real(name, entry, buffer, size, result, error);
}

int gethostbyname2_r(const char *name, int family, struct hostent *entry, char *buffer, size_t size,
                     struct hostent **result, int *error)
{
    typedef int (*next_fn)(const char *, int, struct hostent *, char *, size_t, struct hostent **, int *);
    static void *slot;
    const next_fn real = (next_fn)next_symbol(&slot, "gethostbyname2_r");
    if (!allowed_name("gethostbyname2_r", name)) {
        *result = NULL;
        *error = HOST_NOT_FOUND;
        return ENOENT;
    }
    return real(name, family, entry, buffer, size, result, error);
}
