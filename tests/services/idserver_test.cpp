// Ids through an id server: the client's checks of what a server answers,
// the real server's refusals, and many processes drawing ids through it,
// across a kill -9 and a restart.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <set>

#include "services_fixture.h"

namespace servicestest {
namespace {

using lgtest::in_child;
using lgtest::stderr_of;

// Tests both ends of the id exchange, in which a request is a name ended by a zero byte and the
// reply is a number as text. FakeServer hands canned replies to dbnextid to exercise the client,
// raw requests go to a real IdServer, and forked processes then draw ids through it together. A
// dbidserver line in the descriptor sends dbnextid to a server, so it has to be written before the
// database is opened. Starting ids are stored beforehand, since both client and server must stay
// above them.
TEST_F(ServicesTest, ClientChecksWhatTheServerAnswers) {
    lgtest::ScopedEnv quick("DBIDS_RETRY_WAIT", "0");
    struct Case {
        const char *what;
        std::vector<std::string> replies;
        std::vector<long> ids;     // what each request gives
        const char *message;       // registered by the last request
    };
    using namespace std::string_literals;
    // The s suffix keeps the zero byte as part of the string; a plain literal would be cut there.
    // With 120 stored, a reply has to exceed 120, and each accepted id raises that bar: after 600,
    // the answer 550 is refused.
    const Case cases[] = {
        {"a number ended by a zero byte", {"500\0"s}, {500}, ""},
        {"a number ended by the end of the reply", {"500"s}, {500}, ""},
        {"not above the table's largest id", {"100\0"s}, {-1},
         "idserver returns new id for orid = 100, but database already has id=120"},
        {"the same value twice", {"500\0"s, "500\0"s}, {500, -1},
         "idserver returns new id for orid = 500, but database already has id=500"},
        {"a smaller value later", {"600\0"s, "550\0"s}, {600, -1},
         "idserver returns new id for orid = 550, but database already has id=600"},
        {"garbage", {"garbage\0"s}, {-1}, "answered 'garbage' for id 'orid', which is not a new id"},
        {"a negative number", {"-5\0"s}, {-1}, "answered '-5' for id 'orid'"},
        {"a refusal", {"-1\0"s}, {-1}, "answered '-1' for id 'orid'"},
        {"digits followed by text", {"12ab\0"s}, {-1}, "answered '12ab'"},
        {"too many digits for an id", {"1234567890123456789012\0"s}, {-1}, "which is not a new id"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        FakeServer server(c.replies);
        // Removes the rows of the previous case so that 120 is again the one stored orid.
        unlink((path() + ".origin").c_str());
        Dbptr db = open_db();
        add_origins(db, {120});
        dbclose(db);
        db = open_db("dbidserver " + server.address() + "\n");
        for (long expected : c.ids) EXPECT_EQ(dbnextid(db, const_cast<char *>("orid")), expected);
        const std::string messages = lgtest::take_messages();
        EXPECT_NE(messages.find(c.message), std::string::npos) << messages;
        const std::vector<std::string> asked = server.requests();
        // One request per call, so an unacceptable answer is reported at once and not asked for
        // again.
        EXPECT_EQ(asked, std::vector<std::string>(c.ids.size(), "orid"));
        // Nothing local was touched.
        EXPECT_NE(access((path() + ".lastid").c_str(), F_OK), 0);
        dbclose(db);
    }
}

TEST_F(ServicesTest, ServerThatNeverAnswersEndsTheProcessAfterItsAttempts) {
    lgtest::ScopedEnv quick("DBIDS_RETRY_WAIT", "0");
    struct Case {
        const char *what;
        bool listening;
        const char *each_attempt;
    };
    const Case cases[] = {
        {"closes without a reply", true, "couldn't read idserver reply"},
        {"nobody listening", false, "Can't connect to idserver at"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Optional because the second case needs an address where nothing listens, and so no
        // server.
        std::optional<FakeServer> server;
        std::string address = "127.0.0.1:1";
        if (c.listening) {
            server.emplace(std::vector<std::string>{""});
            address = server->address();
        }
        Dbptr db = open_db("dbidserver " + address + "\n");
        int status = 0;
        const std::string said = stderr_of([&] {
            // dbnextid ends the process once its attempts run out, so it runs in a child. The
            // return 0 is reached only if it comes back, which makes a nonzero status the proof
            // that it did not.
            status = in_child([&] {
                dbnextid(db, const_cast<char *>("orid"));
                return 0;
            });
        });
        EXPECT_NE(status, 0);
        EXPECT_NE(said.find(c.each_attempt), std::string::npos) << said;
        EXPECT_NE(said.find("for id 'orid'"), std::string::npos) << said;
        EXPECT_NE(said.find("dbnextid fails: is dbids server running on '" + address + "'?"), std::string::npos) << said;
        if (server) {
            // The client makes twelve attempts before it gives up, and each one reaches the
            // server.
            EXPECT_EQ(server->requests().size(), 12u);
        }
        dbclose(db);
    }
}

TEST_F(ServicesTest, ServerStartsAboveTheCatalogueAndRefusesMalformedRequests) {
    Dbptr db = open_db();
    add_origins(db, {120, 7});
    add_lastid(db, "arid", 900);
    dbclose(db);
    IdServer server(path(), dir.file("counters"));
    ASSERT_TRUE(server.running());
    using namespace std::string_literals;
    struct Case {
        const char *what;
        std::string request;
        const char *reply;
    };
    // The cases run in order against one server. orid starts above 120, the larger of the two
    // stored ids, and arid above its lastid value 900. The final 123 follows 122, so the refused
    // requests used up no orid.
    const Case cases[] = {
        {"above the defining table", "orid\0"s, "121"},
        {"the next one", "orid\0"s, "122"},
        {"above the lastid record", "arid\0"s, "901"},
        {"a name nothing defines", "sta\0"s, "-1"},
        {"not an attribute name", "or id;\0"s, "-1"},
        {"an empty name", "\0"s, "-1"},
        {"no zero byte within the bound", std::string(100, 'x'), "-1"},
        {"still serving after all that", "orid\0"s, "123"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ask(server.address(), c.request), c.reply);
    }
}

class IdServerProcesses : public ServicesTest {
  protected:
    // Draws kEach ids in each of kChildren processes through the server at
    // address while meanwhile runs in the parent.
    std::vector<long> draw_all(const std::string &address, const std::function<void()> &meanwhile) {
        // Written before the children start, because each of them opens the database through this
        // descriptor.
        write_descriptor("dbidserver " + address + "\n");
        std::vector<pid_t> pids;
        for (int c = 0; c < kChildren; c++)
            pids.push_back(lgtest::start_child(
                [&, c] { return draw_ids(path(), dir.file("ids." + std::to_string(c)), kEach); }));
        meanwhile();
        for (pid_t pid : pids) EXPECT_EQ(lgtest::wait_child(pid), 0);
        return drawn_ids(dir, kChildren);
    }
    static constexpr int kChildren = 8, kEach = 500;
};

TEST_F(IdServerProcesses, ForkedClientsGetDistinctIds) {
    Dbptr db = open_db();
    add_origins(db, {120});
    dbclose(db);
    IdServer server(path(), dir.file("counters"));
    ASSERT_TRUE(server.running());
    const std::vector<long> ids = draw_all(server.address(), [] {});
    // 8 children with 500 ids each make 4000; fewer would mean that a draw was lost.
    ASSERT_EQ(ids.size(), size_t{kChildren * kEach});
    // adjacent_find compares neighbours and front is taken as the smallest id, so both checks rely
    // on drawn_ids returning the ids sorted.
    EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end()) << "an id was handed out twice";
    EXPECT_GT(ids.front(), 120);
}

TEST_F(IdServerProcesses, NoIdIsHandedOutTwiceAcrossAKillAndRestart) {
    // Not 0 as in the tests above: the clients' attempts have to last through the time without a
    // server.
    lgtest::ScopedEnv quick("DBIDS_RETRY_WAIT", "0.1");
    Dbptr db = open_db();
    add_origins(db, {120});
    dbclose(db);
    const std::string counters = dir.file("counters");
    auto server = std::make_unique<IdServer>(path(), counters);
    ASSERT_TRUE(server->running());
    // Kept because the clients' descriptor names this address, so the restarted server must listen
    // there too.
    const std::string address = server->address();
    const std::vector<long> ids = draw_all(address, [&] {
        // Kill it once some ids are out, then start it again on the same port.
        for (int tries = 0; tries < 2000; tries++) {
            std::ifstream in(dir.file("ids.0"));
            long n = 0;
            for (long id; in >> id;) n++;
            if (n >= kEach / 4) break;
            usleep(1000);
        }
        server->kill9();
        usleep(200000);
        // The new server is constructed before the old object is destroyed, so the port must be
        // free by now; hence kill9 first. It gets the same counters file, from which it has to
        // carry on above the ids already given out.
        server = std::make_unique<IdServer>(path(), counters, address);
        EXPECT_TRUE(server->running());
    });
    ASSERT_EQ(ids.size(), size_t{kChildren * kEach});
    EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end()) << "an id was handed out twice";
    EXPECT_GT(ids.front(), 120);
}

}  // namespace
}  // namespace servicestest
