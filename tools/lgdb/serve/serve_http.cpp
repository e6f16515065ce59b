// lgdb serve's HTTP server.  The parsing is the HTTP library's; this file
// routes GET requests to the page's files and the API, refuses every
// other method, and stops on SIGINT or SIGTERM: both are blocked in every
// thread and taken by one thread of their own with sigwait, which stops
// the server from outside the signal handler's context.
#include "serve_http.h"

#include <httplib.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <pthread.h>
#include <thread>

#include "lgdb.h"
#include "page_files.h"

namespace lgdb::serve {

namespace {

void send(const Reply &reply, httplib::Response &res) {
    res.status = reply.status;
    res.set_content(reply.body, reply.type.c_str());
    if (!reply.filename.empty())
        res.set_header("Content-Disposition", "attachment; filename=\"" + reply.filename + "\"");
    res.set_header("Cache-Control", "no-store");
}

std::string refusal(const std::string &message) { return nlohmann::json{{"error", message}}.dump(); }

}  // namespace

int run_server(Api &api, const std::string &address, int port) {
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    // Blocked before the server's threads start, so that they inherit it.
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);

    httplib::Server server;
    server.set_payload_max_length(64 * 1024);
    server.set_read_timeout(10, 0);
    server.set_write_timeout(10, 0);
    server.set_keep_alive_timeout(5);
    // SO_REUSEADDR alone: the library's default adds SO_REUSEPORT, which
    // would let a second server share the port unseen.
    server.set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });

    server.Get("/api/.*", [&api](const httplib::Request &req, httplib::Response &res) {
        Params params(req.params.begin(), req.params.end());
        send(api.get(req.path, params), res);
    });
    server.Get("/.*", [](const httplib::Request &req, httplib::Response &res) {
        const std::string path = req.path == "/" ? "/index.html" : req.path;
        for (const PageFile *f = kPageFiles; f->path; f++) {
            if (path == f->path) {
                res.set_content(reinterpret_cast<const char *>(f->data), f->size, f->type);
                return;
            }
        }
        res.status = 404;
        res.set_content(refusal("no page " + path.substr(0, 64)), "application/json");
    });
    auto read_only = [](const httplib::Request &, httplib::Response &res) {
        res.status = 405;
        res.set_content(refusal("lgdb serve is read-only: GET only"), "application/json");
    };
    server.Post("/.*", read_only);
    server.Put("/.*", read_only);
    server.Delete("/.*", read_only);
    server.Patch("/.*", read_only);
    // Refusals the library makes itself (a request line too long, say)
    // get a message too.
    server.set_error_handler([](const httplib::Request &, httplib::Response &res) {
        if (res.body.empty())
            res.set_content(refusal("refused: HTTP status " + std::to_string(res.status)), "application/json");
    });

    int bound = port;
    if (port == 0) {
        bound = server.bind_to_any_port(address.c_str());
        if (bound < 0) bound = -1;
    } else if (!server.bind_to_port(address.c_str(), port)) {
        bound = -1;
    }
    if (bound < 0) {
        std::fprintf(stderr, "lgdb: can't listen on %s port %d: %s\n", address.c_str(), port,
                     std::strerror(errno ? errno : EADDRINUSE));
        pthread_sigmask(SIG_UNBLOCK, &stops, nullptr);
        return kBadData;
    }
    const bool v6 = address.find(':') != std::string::npos;
    std::printf("lgdb serve: open http://%s%s%s:%d/\n", v6 ? "[" : "", address.c_str(), v6 ? "]" : "", bound);
    std::fflush(stdout);

    std::atomic<bool> signalled{false};
    std::thread stopper([&server, &signalled, stops] {
        int sig = 0;
        sigwait(&stops, &sig);
        signalled = true;
        server.stop();
    });
    server.listen_after_bind();
    // Stopped some other way (a failure of the listening socket): let the
    // stopper go too.
    if (!signalled) pthread_kill(stopper.native_handle(), SIGTERM);
    stopper.join();
    std::printf("lgdb serve: stopped\n");
    return kOk;
}

}  // namespace lgdb::serve
