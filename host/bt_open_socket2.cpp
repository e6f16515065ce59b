// bt_open_socket2: a stream connection to a server named by an address
// text, read by bt_split_address, trying each address the host name has
// until one connects.
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "lg/host.h"

extern "C" {

int bt_open_socket2(char *address, char *port_setting, int flags, char *server, int *port, char *signer) {
    (void)flags;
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
        int rc;
        do {
            rc = connect(fd, a->ai_addr, a->ai_addrlen);
        } while (rc != 0 && errno == EINTR);
        if (rc == 0) {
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

}  // extern "C"
