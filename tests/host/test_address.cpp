// Server addresses split into host and port: the one reading the id
// server's clients and the server itself share, with the default port of
// an address that gives none or an empty one.
#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <string>

#include "lg/host.h"
#include "scoped_env.h"

namespace {

constexpr const char *kSetting = "LG_TEST_ADDRESS_PORT";

struct Split {
    bool ok;
    std::string host, port;
};

Split split(const char *address) {
    char host[BT_SERVER_SIZE] = "unset", port[BT_SERVER_SIZE] = "unset";
    errno = 0;
    const int rc = bt_split_address(address, kSetting, host, port);
    if (rc != 0) {
        EXPECT_EQ(errno, EINVAL) << (address ? address : "(null)");
        return {false, "", ""};
    }
    return {true, host, port};
}

TEST(Address, EachFormSplitsIntoHostAndPort) {
    lgtest::ScopedEnv unset(kSetting, std::nullopt);
    struct Case {
        const char *address;
        const char *host, *port;
    } cases[] = {
        {"example.org", "example.org", BT_DEFAULT_PORT},
        {"example.org:99", "example.org", "99"},
        {"example.org:ids", "example.org", "ids"},
        {":99", BT_LOOPBACK_HOST, "99"},
        {"", BT_LOOPBACK_HOST, BT_DEFAULT_PORT},
        {"[::1]:99", "::1", "99"},
        {"[::1]", "::1", BT_DEFAULT_PORT},
        {"[]:99", BT_LOOPBACK_HOST, "99"},
        // A bare v6 address is all host: its last group is no port.
        {"::1", "::1", BT_DEFAULT_PORT},
        {"fe80::2:99", "fe80::2:99", BT_DEFAULT_PORT},
    };
    for (const Case &c : cases) {
        const Split s = split(c.address);
        EXPECT_TRUE(s.ok) << c.address;
        EXPECT_EQ(s.host, c.host) << c.address;
        EXPECT_EQ(s.port, c.port) << c.address;
    }
}

// An empty port is no port: the default, the same for the server that
// listens on "host:" and the client that connects to it.
TEST(Address, AnEmptyPortIsTheDefaultPort) {
    for (const char *setting : {static_cast<const char *>(nullptr), "", "4321"}) {
        lgtest::ScopedEnv env(kSetting, setting ? std::optional<std::string>(setting) : std::nullopt);
        const std::string port = setting && *setting ? setting : BT_DEFAULT_PORT;
        for (const char *address : {"example.org", "example.org:", "[::1]", "[::1]:", ":", ""}) {
            const Split s = split(address);
            EXPECT_TRUE(s.ok) << address;
            EXPECT_EQ(s.port, port) << address << " with the setting " << (setting ? setting : "unset");
        }
        // A port given wins over the setting.
        EXPECT_EQ(split("example.org:99").port, "99");
    }
}

TEST(Address, MalformedAddressesAreRefused) {
    const std::string long_host(BT_SERVER_SIZE, 'h');
    const std::string long_port = "h:" + std::string(BT_SERVER_SIZE, '9');
    for (const char *address : {"[::1", "[::1]99", "[::1]x:99", long_host.c_str(), long_port.c_str()})
        EXPECT_FALSE(split(address).ok) << address;
    EXPECT_FALSE(split(nullptr).ok);
    // The longest host that fits is kept whole.
    const std::string fits(BT_SERVER_SIZE - 1, 'h');
    EXPECT_EQ(split(fits.c_str()).host, fits);
}

}  // namespace
