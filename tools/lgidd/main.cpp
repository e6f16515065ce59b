// lgidd: the id server.  Hands out the next value of an id name, one
// request per connection, from counters kept durably in a file of its own
// and started above every id the catalogue given on its command line holds.
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "catalogue.h"
#include "counters.h"
#include "lg/db.h"
#include "server_lock.h"

namespace {

// The figures in this text repeat values the code holds elsewhere: 64 is kMaxRequest and 1024 is
// kMaxCounterLine in counters.h. Change a limit and its sentence here together.
const char kHelp[] =
    "NAME\n"
    "    lgidd - hand out unique ids for databases that share them\n"
    "\n"
    "SYNOPSIS\n"
    "    lgidd [-l ADDRESS] [-c FILE] [-r FILE] DATABASE\n"
    "    lgidd --help\n"
    "\n"
    "DESCRIPTION\n"
    "    lgidd answers requests for new ids (arid, orid, commid, ...) from programs\n"
    "    whose database names it with the descriptor key dbidserver or the\n"
    "    environment variable DBIDSERVER.  Each connection carries one request: the\n"
    "    id name followed by a zero byte; the answer is the new value as decimal\n"
    "    text followed by a zero byte.  A request that is not an id name of\n"
    "    DATABASE's schema, or that has no zero byte within 64 bytes, is answered\n"
    "    with -1 and logged on standard error, with the reason.  So is a request\n"
    "    whose next value would not fit: past the largest value of the width of\n"
    "    the id's field in its defining table, past 99999998 (the largest id a\n"
    "    client takes), or past the largest integer; that value is neither sent\n"
    "    nor recorded, and the ids must be renumbered (lgdb fixids).\n"
    "\n"
    "    At start the counters are raised above the largest id of each defining\n"
    "    table of DATABASE and above its lastid table, so the server never hands\n"
    "    out an id the catalogue already holds; before each answer it reads the\n"
    "    records added to the defining table since it last looked (the whole\n"
    "    table when its file was replaced, shrank or changed in place) and the\n"
    "    lastid record, so that an id added with an explicit value moves the\n"
    "    counter past it.  Every value is written to the counter file and synced\n"
    "    to disk before it is answered, so a crash or kill at any moment never\n"
    "    makes the server hand out a value twice after it is started again.\n"
    "\n"
    "    One server serves a database: at start lgidd locks DATABASE.lgidd.lock\n"
    "    (beside the database, links followed) and writes its pid and host there.\n"
    "    A second server of the same database, whatever its counter file,\n"
    "    refuses to start and says which server holds the lock.\n"
    "\n"
    "OPTIONS\n"
    "    -l, --listen ADDRESS\n"
    "        Where to listen: HOST, HOST:PORT, [V6ADDRESS]:PORT, [V6ADDRESS] or\n"
    "        :PORT, read as clients read the address they connect to.  The\n"
    "        default host is the loopback address 127.0.0.1; without a port, or\n"
    "        with an empty one (HOST:), the port is $DBIDS_DEFAULT, else 7021.\n"
    "        Port 0 takes a free port.\n"
    "    -c, --counters FILE\n"
    "        The counter file (default DATABASE.idcounters).\n"
    "    -r, --ready FILE\n"
    "        Once listening, write the address listened on (HOST:PORT) to FILE.\n"
    "    -h, --help\n"
    "        Show this text.\n"
    "\n"
    "FILES\n"
    "    The counter file holds lines \"NAME VALUE\", one appended per id handed\n"
    "    out; the largest value per name counts.  It is rewritten compactly at\n"
    "    start, through a temporary file renamed into place.  It must be a\n"
    "    regular file (or not exist yet) whose lines are at most 1024 bytes.\n"
    "    DATABASE.lgidd.lock holds \"PID HOST\" of the server that runs.\n"
    "\n"
    "EXIT STATUS\n"
    "    0 after --help; 1 when the database, the counter file, the lock file or\n"
    "    the address can't be used, or another server holds the database; 2 for\n"
    "    a wrong command line.  The server otherwise runs until it is killed.\n";

// The terminating zero byte counts towards this limit, so the longest name that can be accepted
// has 63 characters.
constexpr size_t kMaxRequest = 64;

// Goes to standard error and returns the exit status for a wrong command line, so main can simply
// return usage().
int usage() {
    std::fprintf(stderr, "usage: lgidd [-l ADDRESS] [-c FILE] [-r FILE] DATABASE\n");
    return 2;
}

// Accepts a letter or underscore followed by letters, digits or underscores: "a1" and "_x" pass,
// "1a" and "" don't. The empty test must come first because it guards name[0], and the casts are
// needed because the ctype functions are undefined for negative char values.
bool is_attribute_name(const std::string &name) {
    if (name.empty() || !(std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_')) return false;
    for (char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
    return true;
}

// Returns a listening descriptor that the caller owns, or -1. bound is filled from the socket
// itself rather than from address, so it shows the real port even when port 0 was asked for.
int listen_on(const std::string &address, std::string &bound) {
    // Read as the clients read the address they connect to.
    char host[BT_SERVER_SIZE], port[BT_SERVER_SIZE];
    if (bt_split_address(address.c_str(), "DBIDS_DEFAULT", host, port) != 0) return -1;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE;
    addrinfo *found = nullptr;
    if (getaddrinfo(host, port, &hints, &found) != 0 || !found) return -1;
    int fd = -1;
    // One host may resolve to several addresses, IPv4 and IPv6 alike. The first that can be both
    // bound and listened on wins; a failed one is closed and fd set back to -1, which keeps the
    // loop going to the next.
    for (addrinfo *a = found; a && fd < 0; a = a->ai_next) {
        fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) continue;
        const int on = 1;
        // Must be set before bind: it lets a restarted server take its port again while
        // connections of the previous run still linger in TIME_WAIT.
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (bind(fd, a->ai_addr, a->ai_addrlen) != 0 || listen(fd, 128) != 0) {
            close(fd);
            fd = -1;
        }
    }
    freeaddrinfo(found);
    if (fd < 0) return -1;
    sockaddr_storage at{};
    socklen_t length = sizeof at;
    char h[NI_MAXHOST], p[NI_MAXSERV];
    // The numeric flags avoid a name lookup. An IPv6 host is put in brackets so that its own
    // colons can't be taken for the one before the port, as in [::1]:7021.
    if (getsockname(fd, reinterpret_cast<sockaddr *>(&at), &length) == 0 &&
        getnameinfo(reinterpret_cast<sockaddr *>(&at), length, h, sizeof h, p, sizeof p,
                    NI_NUMERICHOST | NI_NUMERICSERV) == 0)
        bound = at.ss_family == AF_INET6 ? "[" + std::string(h) + "]:" + p : std::string(h) + ":" + p;
    return fd;
}

void send_text(int fd, const std::string &text) {
    const char *p = text.c_str();
    // The extra one sends the string's own zero byte, which ends the answer: "17" goes out as
    // three bytes. send may take only part of them, so the loop advances p until nothing is left.
    size_t left = text.size() + 1;
    while (left > 0) {
        const ssize_t n = send(fd, p, left, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        // The client is gone or the connection failed. The answer is dropped without a retry, and
        // a value already logged stays used, which leaves a gap in the ids but never a duplicate.
        if (n <= 0) return;
        p += n;
        left -= static_cast<size_t>(n);
    }
}

// What the connections share: a request reads the catalogue and raises a
// counter as one step, one request at a time.
struct Server {
    lgidd::Catalogue catalogue;
    lgidd::Counters counters;
    // Held from the catalogue lookup until the counter is raised, so that no other request comes
    // between reading the floor and using it.
    std::mutex serial;
};

// One connection: read the request, answer it, close.
void serve(int fd, Server *server) {
    // Limits each recv to five seconds. A timed-out recv returns -1 and ends the read loop below,
    // so a silent client doesn't keep its thread and descriptor forever.
    timeval patience{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    char request[kMaxRequest];
    size_t got = 0;
    bool ended = false;
    // A request may arrive in pieces: "ar" and then "id" with its zero byte makes got 2, then 5.
    // Only the new bytes are searched for the zero, and a full buffer stops the loop before recv
    // could be called with no room.
    while (got < sizeof request && !ended) {
        const ssize_t n = recv(fd, request + got, sizeof request - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        ended = std::memchr(request + got, '\0', static_cast<size_t>(n)) != nullptr;
        got += static_cast<size_t>(n);
    }
    if (!ended) {
        std::fprintf(stderr, "lgidd: refused a request of %zu bytes without a terminating zero byte\n", got);
        // Only a request that filled the buffer is answered. A client that closed early, fell
        // silent or lost its connection just sees the close.
        if (got == sizeof request) send_text(fd, "-1");
        close(fd);
        return;
    }
    // Relies on ended: the constructor reads up to the first zero byte, which is now known to lie
    // inside the buffer. Bytes after it are ignored.
    const std::string name(request);
    std::string why;
    long value = -1;
    if (!is_attribute_name(name)) {
        why = "not an attribute name";
    } else {
        // Covers only this branch, so the lock is released before the answer is sent and a slow
        // client can't hold up the others. The floor passed to next is read afresh for each
        // request: with a counter at 40 and a largest catalogue id of 57, the value handed out
        // lies above 57.
        std::lock_guard<std::mutex> one_at_a_time(server->serial);
        if (!server->catalogue.knows(name))
            why = "no table of the database defines it";
        else
            value = server->counters.next(name, server->catalogue.largest(name), server->catalogue.ceiling(name), why);
    }
    if (value < 0) {
        std::string shown;
        // Unprintable bytes become question marks, so a request can't break up the log line or
        // send control codes to a terminal.
        for (char c : name) shown += std::isprint(static_cast<unsigned char>(c)) ? c : '?';
        std::fprintf(stderr, "lgidd: refused a request for '%s': %s\n", shown.c_str(), why.c_str());
    }
    // Serves both outcomes, since a refused request still holds -1 here and is sent as that text.
    send_text(fd, std::to_string(value));
    close(fd);
}

}  // namespace

// The start-up order matters: lock, catalogue, counters, socket, ready file. Each step needs the
// ones before it, and no client can connect until the counters stand above the catalogue's ids.
int main(int argc, char **argv) {
    std::string listen_address, counter_file, ready_file;
    const char *database = nullptr;
    for (int i = 1; i < argc; i++) {
        const std::string arg = argv[i];
        // Captures i by reference and moves it on to the option's argument, so the loop doesn't
        // read that word again. Returns false when the option is the last word; a following word
        // is taken as it is, even if it starts with a dash.
        auto value = [&](std::string &into) {
            if (i + 1 >= argc) return false;
            into = argv[++i];
            return true;
        };
        if (arg == "-h" || arg == "--help") {
            std::fputs(kHelp, stdout);
            return 0;
        } else if (arg == "-l" || arg == "--listen") {
            if (!value(listen_address)) return usage();
        } else if (arg == "-c" || arg == "--counters") {
            if (!value(counter_file)) return usage();
        } else if (arg == "-r" || arg == "--ready") {
            if (!value(ready_file)) return usage();
        } else if (!arg.empty() && arg[0] == '-') {
            std::fprintf(stderr, "lgidd: unknown option '%s'\n", arg.c_str());
            return usage();
        } else if (!database) {
            // Keeps the argv pointer, which lasts as long as the process, whereas arg is gone
            // after this round of the loop.
            database = argv[i];
        } else {
            return usage();
        }
    }
    if (!database) return usage();
    // Waits until all arguments are read, because DATABASE may come after the options. A database
    // "parts" gets "parts.idcounters".
    if (counter_file.empty()) counter_file = std::string(database) + ".idcounters";

    // Before anything is read or written: a second server of the database
    // stops here, its counter file untouched.
    std::string why;
    if (!lgidd::hold_server_lock(database, why)) {
        std::fprintf(stderr, "lgidd: %s\n", why.c_str());
        return 1;
    }
    static Server state;  // lives as long as the detached connections
    if (!state.catalogue.open(database)) {
        std::fprintf(stderr, "lgidd: can't open database '%s'\n", database);
        return 1;
    }
    // Needs the opened catalogue for its floors. They let a missing or outdated counter file still
    // start above the ids already stored.
    if (!state.counters.open(counter_file, state.catalogue.floors(), why)) {
        std::fprintf(stderr, "lgidd: %s\n", why.c_str());
        return 1;
    }
    // send_text already suppresses the signal for its sockets; this covers other writes, such as a
    // log message to a standard error pipe whose reader has gone.
    std::signal(SIGPIPE, SIG_IGN);
    std::string bound;
    const int server = listen_on(listen_address, bound);
    if (server < 0) {
        std::fprintf(stderr, "lgidd: can't listen on '%s': %s\n", listen_address.c_str(), std::strerror(errno));
        return 1;
    }
    if (!ready_file.empty()) {
        // Written under another name and renamed, so a program waiting for the ready file never
        // reads half an address. The socket is listening by then, so it may connect at once.
        const std::string temporary = ready_file + ".new";
        FILE *f = std::fopen(temporary.c_str(), "w");
        // The order counts: fclose flushes the buffered text, so a full disk may show only there,
        // and the rename must not happen before it has succeeded.
        if (!f || std::fprintf(f, "%s\n", bound.c_str()) < 0 || std::fclose(f) != 0 ||
            std::rename(temporary.c_str(), ready_file.c_str()) != 0) {
            std::fprintf(stderr, "lgidd: can't write '%s'\n", ready_file.c_str());
            return 1;
        }
    }
    for (;;) {
        const int client = accept4(server, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            if (errno != EINTR && errno != ECONNABORTED) {
                // Out of descriptors, the waiting connection stays queued and accept4 would fail
                // again at once. The pause of 10 ms gives running connections time to close theirs
                // instead of spinning.
                if (errno == EMFILE || errno == ENFILE) usleep(10000);
            }
            continue;
        }
        // The thread owns client from here and serve closes it on every path. Detaching lets the
        // loop accept the next connection without waiting for this one.
        std::thread(serve, client, &state).detach();
    }
}
