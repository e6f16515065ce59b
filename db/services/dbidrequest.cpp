// dbidrequest: one id from the id server, one connection per request, with
// retries a few seconds apart for a server that is down or restarting.  An
// answer that is not a plain decimal number fails at once: it is a server
// refusing the request (it answers -1) or one that is confused.  Each
// attempt waits a bounded time to connect and for the answer: a server
// cut off by the network, whose packets are dropped, would otherwise hold
// the connect for minutes and the read without end.
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "p_host.h"
#include "services/p_services.h"

namespace {

// The wait between attempts: $DBIDS_RETRY_WAIT seconds when it reads as a
// number not below 0, else the default.
double retry_wait() {
    const char *text = std::getenv("DBIDS_RETRY_WAIT");
    if (!text || !*text) return lg_services::kServerWait;
    char *end = nullptr;
    const double seconds = std::strtod(text, &end);
    return end && *end == '\0' && seconds >= 0 && seconds < 3600 ? seconds : lg_services::kServerWait;
}

// How long one attempt waits to connect and then for the answer:
// $DBIDS_TIMEOUT seconds when it reads as a number above 0, else the default.
double attempt_patience() {
    const char *text = std::getenv("DBIDS_TIMEOUT");
    if (!text || !*text) return lg_services::kServerPatience;
    char *end = nullptr;
    const double seconds = std::strtod(text, &end);
    return end && *end == '\0' && seconds > 0 && seconds < 3600 ? seconds : lg_services::kServerPatience;
}

void limit_waits(int fd, double seconds) {
    timeval limit{};
    limit.tv_sec = static_cast<time_t>(seconds);
    limit.tv_usec = static_cast<suseconds_t>((seconds - static_cast<double>(limit.tv_sec)) * 1e6);
    if (limit.tv_sec == 0 && limit.tv_usec == 0) limit.tv_usec = 1;
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

bool send_all(int fd, const char *bytes, size_t length) {
    while (length > 0) {
        const ssize_t n = write(fd, bytes, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

// Up to room bytes of reply, to a zero byte or the end of the stream; the
// count read, -1 on a read error or when the answer is not had in time: the
// digits had by then may be only the first of the number.
long read_reply(int fd, char *reply, size_t room) {
    size_t got = 0;
    while (got < room) {
        const ssize_t n = read(fd, reply + got, room - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        got += static_cast<size_t>(n);
        if (std::memchr(reply, '\0', got)) break;
    }
    return static_cast<long>(got);
}

std::string printable(const char *reply, size_t length) {
    std::string out;
    for (size_t i = 0; i < length && reply[i]; i++) {
        const unsigned char c = static_cast<unsigned char>(reply[i]);
        if (c >= 0x20 && c < 0x7f) {
            out += static_cast<char>(c);
        } else {
            out += '?';
        }
    }
    return out;
}

}  // namespace

namespace lg_services {

bool parse_server_reply(const char *reply, size_t length, long *value) {
    size_t digits = 0;
    while (digits < length && reply[digits] != '\0') {
        if (reply[digits] < '0' || reply[digits] > '9') return false;
        digits++;
    }
    // Eighteen digits always fit a long; a longer counter is no id of ours.
    if (digits == 0 || digits > 18) return false;
    long v = 0;
    for (size_t i = 0; i < digits; i++) v = v * 10 + (reply[i] - '0');
    *value = v;
    return true;
}

}  // namespace lg_services

extern "C" {

long dbidrequest(char *name, char *idserver) {
    const double wait = retry_wait();
    const double patience = attempt_patience();
    const size_t request_length = std::strlen(name) + 1;
    // The attempts take a minute or more: each failure and each wait is said at once,
    // so that whoever waits sees why.
    for (int attempt = 1; attempt <= lg_services::kServerAttempts; attempt++) {
        char server[BT_SERVER_SIZE];
        int port = 0;
        const int fd = lg_host::open_socket_within(idserver, const_cast<char *>("DBIDS_DEFAULT"), patience, server, &port);
        if (fd >= 0) limit_waits(fd, patience);
        if (fd < 0) {
            elog_complain(1, "Can't connect to idserver at %s", idserver);
        } else if (!send_all(fd, name, request_length)) {
            elog_complain(1, "idserver request failed");
            close(fd);
        } else {
            char reply[32];
            const long got = read_reply(fd, reply, sizeof reply);
            close(fd);
            if (got <= 0) {
                elog_complain(1, "couldn't read idserver reply");
            } else {
                long id = 0;
                if (lg_services::parse_server_reply(reply, static_cast<size_t>(got), &id)) return id;
                elog_log(0, "idserver at %s answered '%s' for id '%s', which is not a new id\n", idserver,
                         printable(reply, static_cast<size_t>(got)).c_str(), name);
                return -1;
            }
        }
        snooze(wait);
        char *waited = strtdelta(wait * attempt);
        elog_complain(0, "waited %s for id '%s'", strtrim(waited), name);
        std::free(waited);
    }
    // A database that names an id server keeps its ids distinct across hosts
    // only through it: an id drawn anywhere else could repeat one.
    elog_die(0, "dbnextid fails: is dbids server running on '%s'?", idserver);
}

}  // extern "C"
