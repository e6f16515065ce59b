// bt_split_address: the one reading of a server address, shared by the
// client that connects (bt_open_socket2) and the id server that listens,
// so that an address means the same host and port on both sides.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "lg/host.h"

namespace {

// Splits address into its host and port texts, either possibly empty;
// false for a malformed one.
bool split(const std::string &address, std::string &host, std::string &port) {
    if (!address.empty() && address[0] == '[') {
        const size_t close = address.find(']');
        if (close == std::string::npos) return false;
        host = address.substr(1, close - 1);
        const std::string rest = address.substr(close + 1);
        if (rest.empty()) return true;
        if (rest[0] != ':') return false;
        port = rest.substr(1);
        return true;
    }
    const size_t colon = address.find(':');
    // No colon, or more than one without brackets (a bare v6 address):
    // all host.
    if (colon == std::string::npos || address.find(':', colon + 1) != std::string::npos) {
        host = address;
        return true;
    }
    host = address.substr(0, colon);
    port = address.substr(colon + 1);
    return true;
}

bool put(char *out, const std::string &text) {
    if (text.size() >= BT_SERVER_SIZE) return false;
    std::snprintf(out, BT_SERVER_SIZE, "%s", text.c_str());
    return true;
}

}  // namespace

extern "C" {

int bt_split_address(const char *address, const char *port_setting, char *host, char *port) {
    std::string h, p;
    if (!address || !split(address, h, p)) {
        errno = EINVAL;
        return -1;
    }
    if (h.empty()) h = BT_LOOPBACK_HOST;
    if (p.empty()) {
        const char *setting = port_setting ? std::getenv(port_setting) : nullptr;
        p = setting && *setting ? setting : BT_DEFAULT_PORT;
    }
    if (!put(host, h) || !put(port, p)) {
        errno = EINVAL;
        return -1;
    }
    return 0;
}

}  // extern "C"
