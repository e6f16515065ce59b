// lgdb serve's HTTP server: the page's files and the JSON API on one
// address, until SIGINT or SIGTERM.
#pragma once

#include <string>

#include "serve_api.h"

namespace lgdb::serve {

// Serves api and the page on address:port (port 0: one the system picks)
// and prints the address to open on standard output; returns the exit
// status once a signal has stopped it, or kBadData when it could not
// listen there (the reason on standard error).
int run_server(Api &api, const std::string &address, int port);

}  // namespace lgdb::serve
