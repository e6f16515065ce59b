// lgdb serve: a read-only web page and JSON API over one database, bound
// to 127.0.0.1 unless --listen names another address.  Built only when
// the HTTP and JSON libraries were found; without them the command says
// so.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "lg/db.h"
#include "lgdb.h"

#ifdef LGDB_SERVE
#include "serve_api.h"
#include "serve_http.h"
#endif

namespace lgdb {

int cmd_serve(const Args &args) {
#ifndef LGDB_SERVE
    (void)args;
    std::fprintf(stderr, "lgdb: this lgdb was built without the server (it needs libcpp-httplib-dev and "
                         "nlohmann-json3-dev at build time)\n");
    return kBadData;
#else
    long port = 8080;
    if (const char *p = args.value("--port"); p && (!whole_number(p, &port) || port > 65535))
        return usage_error(*args.command, std::string("--port wants a port number from 0 to 65535, not '") + p + "'");
    double seconds = 10;
    if (const char *t = args.value("--timeout")) {
        char *end = nullptr;
        seconds = std::strtod(t, &end);
        if (!*t || *end || !(seconds >= 0) || seconds > 86400)
            return usage_error(*args.command, std::string("--timeout wants seconds from 0 to 86400, not '") + t + "'");
    }
    const char *listen = args.value("--listen");
    const std::string address = listen ? listen : "127.0.0.1";
    // Expressions come from whoever reaches the page: unless asked, they
    // neither run programs nor read files.
    if (!args.has("--allow-exec")) dbset(Dbptr{}, dbEXPR_NO_EXTERNAL, const_cast<char *>("on"));
    Dbptr db;
    if (open_database(args.positional[0].c_str(), &db) != 0) return kBadData;
    serve::Api api(db, seconds);
    const int status = serve::run_server(api, address, static_cast<int>(port));
    dbclose(db);
    return status;
#endif
}

}  // namespace lgdb
