// bt_open_socket2: a stream connection to a server named by an address
// text, "host", "host:port", "[v6 address]:port" or ":port", whose port,
// when the text gives none, comes from a setting in the environment.
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "lg/host.h"

namespace {

// Splits address into host and port texts; false for a malformed one.
bool split_address(const std::string &address, std::string &host, std::string &port) {
    // Brackets let a v6 address carry a port: "[::1]:7000" gives "::1" and "7000", "[::1]" leaves
    // port empty, and "[::1]:" or "[::1]x" is malformed.
    if (!address.empty() && address[0] == '[') {
        const size_t close = address.find(']');
        if (close == std::string::npos) return false;
        host = address.substr(1, close - 1);
        const std::string rest = address.substr(close + 1);
        if (rest.empty()) return true;
        if (rest[0] != ':') return false;
        port = rest.substr(1);
        return !port.empty();
    }
    const size_t colon = address.find(':');
    if (colon == std::string::npos) {
        host = address;
        return true;
    }
    // More than one colon without brackets is a bare v6 address.
    if (address.find(':', colon + 1) != std::string::npos) {
        host = address;
        return true;
    }
    // The host may be empty here, as in ":7000", and the caller then fills it in; "host:" with
    // nothing after the colon is refused.
    host = address.substr(0, colon);
    port = address.substr(colon + 1);
    return !port.empty();
}

}  // namespace

extern "C" {

// Returns a connected descriptor that the caller must close, or -1 with errno set. On success
// server gets the host as text, while port and signer get the numeric address reached. Each of the
// three may be null; server and signer otherwise need room for BT_SERVER_SIZE bytes.
int bt_open_socket2(char *address, char *port_setting, int flags, char *server, int *port, char *signer) {
    (void)flags;
    if (server) server[0] = '\0';
    if (signer) signer[0] = '\0';
    std::string host, service;
    if (!address || !split_address(address, host, service)) {
        errno = EINVAL;
        return -1;
    }
    if (host.empty()) host = "127.0.0.1";
    if (service.empty()) {
        // port_setting is the name of an environment variable, not a port; one that is unset or
        // empty gives the default.
        const char *setting = port_setting ? std::getenv(port_setting) : nullptr;
        service = setting && *setting ? setting : BT_DEFAULT_PORT;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    if (getaddrinfo(host.c_str(), service.c_str(), &hints, &found) != 0 || !found) {
        errno = EHOSTUNREACH;
        return -1;
    }
    int fd = -1;
    // Holds the errno of the latest failed attempt, so when no address connects the caller learns
    // why the last one failed.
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
            // If this lookup fails the connection is still returned, with *port untouched and
            // signer left empty.
            if (getnameinfo(a->ai_addr, a->ai_addrlen, numeric_host, sizeof numeric_host, numeric_port,
                            sizeof numeric_port, NI_NUMERICHOST | NI_NUMERICSERV) == 0) {
                if (port) *port = std::atoi(numeric_port);
                // A v6 address is put back in brackets so that its own colons stay apart from the
                // one before the port.
                if (signer)
                    std::snprintf(signer, BT_SERVER_SIZE, a->ai_family == AF_INET6 ? "[%s]:%s" : "%s:%s",
                                  numeric_host, numeric_port);
            }
            break;
        }
        // Saved before close, which can change errno.
        why = errno;
        close(fd);
        fd = -1;
    }
    freeaddrinfo(found);
    if (fd >= 0 && server) std::snprintf(server, BT_SERVER_SIZE, "%s", host.c_str());
    if (fd < 0) errno = why;
    return fd;
}

}  // extern "C"
