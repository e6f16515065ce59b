// bt_open_socket2: a stream connection to a server named by an address
// text, read by bt_split_address, trying each address the host name has
// until one connects; and lg_host::open_socket_within, the same with a
// limit on the time all the tries take, for clients that must not wait on
// a server whose packets are lost (a SYN that is never answered is sent
// again for about two minutes before connect gives up by itself).
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "p_host.h"

namespace {

using Clock = std::chrono::steady_clock;

// connect(), given up at the deadline (none when unlimited) with errno
// ETIMEDOUT.  The socket is blocking again afterwards.
int connect_by(int fd, const sockaddr *to, socklen_t length, bool unlimited, Clock::time_point deadline) {
    if (unlimited) {
        int rc;
        do {
            rc = connect(fd, to, length);
        } while (rc != 0 && errno == EINTR);
        return rc;
    }
    const int was = fcntl(fd, F_GETFL);
    if (was < 0 || fcntl(fd, F_SETFL, was | O_NONBLOCK) != 0) return -1;
    int rc = connect(fd, to, length);
    if (rc != 0 && (errno == EINPROGRESS || errno == EINTR)) {
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) {
                errno = ETIMEDOUT;
                return -1;
            }
            pollfd p{fd, POLLOUT, 0};
            const int n = poll(&p, 1, static_cast<int>(left));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return -1;
            if (n == 0) continue;
            int error = 0;
            socklen_t size = sizeof error;
            if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) return -1;
            if (error != 0) {
                errno = error;
                return -1;
            }
            rc = 0;
            break;
        }
    }
    if (rc == 0 && fcntl(fd, F_SETFL, was) != 0) return -1;
    return rc;
}

int open_socket(char *address, char *port_setting, double seconds, char *server, int *port, char *signer) {
    const bool unlimited = !(seconds > 0);
    const Clock::time_point deadline =
        unlimited ? Clock::time_point{}
                  : Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    if (server) server[0] = '\0';
    if (signer) signer[0] = '\0';
    char host[BT_SERVER_SIZE], service[BT_SERVER_SIZE];
    if (bt_split_address(address, port_setting, host, service) != 0) return -1;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    if (getaddrinfo(host, service, &hints, &found) != 0 || !found) {
        errno = EHOSTUNREACH;
        return -1;
    }
    int fd = -1;
    int why = ECONNREFUSED;
    for (addrinfo *a = found; a; a = a->ai_next) {
        fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) {
            why = errno;
            continue;
        }
        if (connect_by(fd, a->ai_addr, a->ai_addrlen, unlimited, deadline) == 0) {
            char numeric_host[NI_MAXHOST], numeric_port[NI_MAXSERV];
            if (getnameinfo(a->ai_addr, a->ai_addrlen, numeric_host, sizeof numeric_host, numeric_port,
                            sizeof numeric_port, NI_NUMERICHOST | NI_NUMERICSERV) == 0) {
                if (port) *port = std::atoi(numeric_port);
                if (signer)
                    std::snprintf(signer, BT_SERVER_SIZE, a->ai_family == AF_INET6 ? "[%s]:%s" : "%s:%s",
                                  numeric_host, numeric_port);
            }
            break;
        }
        why = errno;
        close(fd);
        fd = -1;
    }
    freeaddrinfo(found);
    if (fd >= 0 && server) std::snprintf(server, BT_SERVER_SIZE, "%s", host);
    if (fd < 0) errno = why;
    return fd;
}

}  // namespace

namespace lg_host {

int open_socket_within(char *address, char *port_setting, double seconds, char *server, int *port) {
    return open_socket(address, port_setting, seconds, server, port, nullptr);
}

}  // namespace lg_host

extern "C" {

int bt_open_socket2(char *address, char *port_setting, int flags, char *server, int *port, char *signer) {
    (void)flags;
    return open_socket(address, port_setting, 0, server, port, signer);
}

}  // extern "C"
