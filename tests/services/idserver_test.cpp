// Ids through an id server: the client's checks of what a server answers,
// the real server's refusals, and many processes drawing ids through it,
// across a kill -9 and a restart.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <set>

#include "services_fixture.h"

namespace servicestest {
namespace {

using lgtest::in_child;
using lgtest::stderr_of;

// A loopback listener that never accepts nor answers.  The kernel still
// completes the handshake of the first connections, which then wait for an
// answer that never comes; once its queue is full (filled at once when
// `full`), the handshakes of further ones are left unanswered, as a server
// cut off by the network leaves them.
class SilentListener {
  public:
    // The port is left at zero, so the kernel chooses one and getsockname tells which. If any of
    // these calls fails, port_ stays 0.
    explicit SilentListener(bool full) {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof at;
        // A backlog of 0 is the shortest queue there is; Linux still holds one finished connection
        // in it, which is why two fillers are enough to fill it.
        if (bind(fd_, reinterpret_cast<sockaddr *>(&at), sizeof at) != 0 || listen(fd_, 0) != 0 ||
            getsockname(fd_, reinterpret_cast<sockaddr *>(&at), &length) != 0)
            return;
        port_ = ntohs(at.sin_port);
        for (int i = 0; full && i < 2; i++) {
            // Non-blocking, because the connection that finds the queue full would otherwise hang
            // in connect. The sockets stay open until the destructor, so the queue stays full for
            // the whole case.
            const int c = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            connect(c, reinterpret_cast<sockaddr *>(&at), sizeof at);
            fillers_.push_back(c);
        }
        // Gives the kernel time to settle the fillers' handshakes before a client tries to
        // connect.
        usleep(100000);
    }
    ~SilentListener() {
        for (int c : fillers_) close(c);
        if (fd_ >= 0) close(fd_);
    }
    std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

  private:
    int fd_ = -1;
    int port_ = 0;
    std::vector<int> fillers_;
};

TEST_F(ServicesTest, ClientChecksWhatTheServerAnswers) {
    lgtest::ScopedEnv quick("DBIDS_RETRY_WAIT", "0");
    struct Case {
        const char *what;
        std::vector<std::string> replies;
        // As many requests are made as there are entries; -1 is a request that failed.
        std::vector<long> ids;     // what each request gives
        const char *message;       // registered by the last request
    };
    using namespace std::string_literals;
    // The table's largest orid is 120, so 100 is refused and 500 accepted. An accepted id becomes
    // the new floor although no origin is added: a second 500 is refused, and so is 550 after 600.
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
        // Each case starts from a fresh origin table whose one orid is 120, not from rows the case
        // before left.
        unlink((path() + ".origin").c_str());
        Dbptr db = open_db();
        add_origins(db, {120});
        dbclose(db);
        db = open_db("dbidserver " + server.address() + "\n");
        for (long expected : c.ids) EXPECT_EQ(dbnextid(db, const_cast<char *>("orid")), expected);
        const std::string messages = lgtest::take_messages();
        // An empty message is found in any text, so the cases that succeed check nothing here.
        EXPECT_NE(messages.find(c.message), std::string::npos) << messages;
        const std::vector<std::string> asked = server.requests();
        // A bad answer is final: the client asks once for each id and does not try again, unlike
        // with a server that gives no answer at all.
        EXPECT_EQ(asked, std::vector<std::string>(c.ids.size(), "orid"));
        // Nothing local was touched.
        EXPECT_NE(access((path() + ".lastid").c_str(), F_OK), 0);
        dbclose(db);
    }
}

TEST_F(ServicesTest, ServerThatNeverAnswersEndsTheProcessAfterItsAttempts) {
    lgtest::ScopedEnv quick("DBIDS_RETRY_WAIT", "0");
    lgtest::ScopedEnv patience("DBIDS_TIMEOUT", "0.2");
    // Closes and Silent let the connection be made, so the attempt fails while reading the reply.
    // Nobody and Unanswered fail already while connecting. The messages expected below follow that
    // split.
    enum class Peer { Closes, Nobody, Silent, Unanswered };
    struct Case {
        const char *what;
        Peer peer;
        const char *each_attempt;
    };
    const Case cases[] = {
        {"closes without a reply", Peer::Closes, "couldn't read idserver reply"},
        {"nobody listening", Peer::Nobody, "Can't connect to idserver at"},
        {"connected, never answers", Peer::Silent, "couldn't read idserver reply"},
        {"its handshake never answered", Peer::Unanswered, "Can't connect to idserver at"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Only the peer that the case needs is built, and it goes away at the end of the round.
        std::optional<FakeServer> server;
        std::optional<SilentListener> silent;
        // Used as it stands for Nobody: a low port on which no listener is expected, so the
        // connection is refused at once.
        std::string address = "127.0.0.1:1";
        if (c.peer == Peer::Closes) {
            server.emplace(std::vector<std::string>{""});
            address = server->address();
        } else if (c.peer != Peer::Nobody) {
            silent.emplace(c.peer == Peer::Unanswered);
            address = silent->address();
        }
        Dbptr db = open_db("dbidserver " + address + "\n");
        int status = 0;
        // The client ends its whole process when it gives up, so it runs in a child. The capture
        // is wrapped around that, and status comes back through the reference.
        const std::string said = stderr_of([&] {
            status = in_child([&] {
                // Twelve attempts of 0.2 s; a client that waits without end
                // is ended by the alarm, which is no exit status.
                alarm(60);
                dbnextid(db, const_cast<char *>("orid"));
                // Reached only if dbnextid returns, which would give status 0. The 1 expected
                // below is the library's own exit.
                return 0;
            });
        });
        EXPECT_EQ(status, 1) << said;
        EXPECT_NE(said.find(c.each_attempt), std::string::npos) << said;
        EXPECT_NE(said.find("for id 'orid'"), std::string::npos) << said;
        EXPECT_NE(said.find("dbnextid fails: is dbids server running on '" + address + "'?"), std::string::npos) << said;
        if (server) {
            // Only this peer can count the attempts; the others never read a request.
            EXPECT_EQ(server->requests().size(), 12u);
        }
        dbclose(db);
    }
}

TEST_F(ServicesTest, ServerStartsAboveTheCatalogueAndRefusesMalformedRequests) {
    Dbptr db = open_db();
    // The largest orid comes first, so a server that took the last row's value would start at 8
    // instead of 121.
    add_origins(db, {120, 7});
    // No table row holds an arid here; the lastid record alone puts the counter at 900.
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
    // All requests go to the same server, in this order. The five refused ones in the middle must
    // neither stop it nor use up an id, so orid goes on from 122 to 123. The request of 100 bytes
    // without a zero byte must be answered too, not waited on for its end.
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

// Lets 8 processes draw 500 ids each at the same time, 4000 in all, and gathers them for the
// checks on duplicates.
class IdServerProcesses : public ServicesTest {
  protected:
    // Draws kEach ids in each of kChildren processes through the server at
    // address while meanwhile runs in the parent.
    std::vector<long> draw_all(const std::string &address, const std::function<void()> &meanwhile) {
        // Written before the children start, so that each of them opens a database that already
        // names the server.
        write_descriptor("dbidserver " + address + "\n");
        std::vector<pid_t> pids;
        // Each child writes to a file of its own, ids.0 to ids.7, so no two processes share an
        // output file.
        for (int c = 0; c < kChildren; c++)
            pids.push_back(lgtest::start_child(
                [&, c] { return draw_ids(path(), dir.file("ids." + std::to_string(c)), kEach); }));
        // Runs after the last child was started and before any is waited for, so it can disturb
        // the server while ids are being drawn.
        meanwhile();
        for (pid_t pid : pids) EXPECT_EQ(lgtest::wait_child(pid), 0);
        // The tests compare neighbours to find duplicates and take the first as the smallest, so
        // the ids must come back in ascending order.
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
    ASSERT_EQ(ids.size(), size_t{kChildren * kEach});
    EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end()) << "an id was handed out twice";
    EXPECT_GT(ids.front(), 120);
}

TEST_F(IdServerProcesses, NoIdIsHandedOutTwiceAcrossAKillAndRestart) {
    // The server is away for at least the 0.2 s slept after the kill. The clients must still be
    // trying when it returns, as one that gives up ends its process and fails the test.
    lgtest::ScopedEnv quick("DBIDS_RETRY_WAIT", "0.1");
    Dbptr db = open_db();
    add_origins(db, {120});
    dbclose(db);
    const std::string counters = dir.file("counters");
    auto server = std::make_unique<IdServer>(path(), counters);
    ASSERT_TRUE(server->running());
    // Kept from before the kill: the clients' descriptor names this port, so the second server has
    // to listen on the same one.
    const std::string address = server->address();
    const std::vector<long> ids = draw_all(address, [&] {
        // Kill it once some ids are out, then start it again on the same port.
        for (int tries = 0; tries < 2000; tries++) {
            // The first child's file is read from the start each time, until it holds 125 of its
            // 500 ids. After 2000 rounds the server is killed anyway, so the loop can't run for
            // ever.
            std::ifstream in(dir.file("ids.0"));
            long n = 0;
            for (long id; in >> id;) n++;
            if (n >= kEach / 4) break;
            usleep(1000);
        }
        server->kill9();
        usleep(200000);
        // The new server is started before the assignment destroys the old object, whose process
        // was killed above.
        server = std::make_unique<IdServer>(path(), counters, address);
        EXPECT_TRUE(server->running());
    });
    ASSERT_EQ(ids.size(), size_t{kChildren * kEach});
    // The ids must be distinct but need not be consecutive, since one recorded just before the
    // kill may never have reached its client.
    EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end()) << "an id was handed out twice";
    EXPECT_GT(ids.front(), 120);
}

}  // namespace
}  // namespace servicestest
