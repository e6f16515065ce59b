// The service fixtures (contracts in services_fixture.h).
#include "services_fixture.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace servicestest {

// Builds the databases, id servers and child-process work that the service tests run on. A test
// opens its database through open_db, which writes the descriptor first and notes the pointer so
// that TearDown closes it. Ids come either from FakeServer, a thread of this process giving
// prepared replies, or from IdServer, a child process whose ready file tells its address. ask
// sends one raw request to a server, while draw_ids and drawn_ids pass ids between processes
// through files. The message register is cleared before and after a test, so one test's messages
// don't reach the next.
void ServicesTest::SetUp() {
    locks_.emplace("DBLOCKS", std::nullopt);
    server_.emplace("DBIDSERVER", std::nullopt);
    schema_dir_.emplace("SCHEMA_DIR", std::nullopt);
    schema_default_.emplace("SCHEMA_DEFAULT", std::nullopt);
    elog_clear_register(0);
}

void ServicesTest::TearDown() {
    for (Dbptr db : opened_) dbclose(db);
    opened_.clear();
    elog_clear_register(0);
}

void ServicesTest::write_descriptor(const std::string &extra) {
    lgtest::write_file(path(), "#\nschema css3.0\ndblocks " + locking + "\n" + extra);
}

Dbptr ServicesTest::open_db(const std::string &extra) {
    write_descriptor(extra);
    std::string p = path();
    Dbptr db{};
    // This is EXPECT and not ASSERT because ASSERT returns without a value, which a method
    // returning a Dbptr can't do.
    EXPECT_EQ(dbopen(p.data(), const_cast<char *>("r+"), &db), 0) << lgtest::take_messages();
    opened_.push_back(db);
    return db;
}

void ServicesTest::add_origins(Dbptr db, const std::vector<long> &orids) {
    for (long orid : orids) {
        // Place and time follow from the orid, so different orids give different origins: 120 gets
        // lat 10.12 and time 1700000120.
        const long r = dbaddv(db, const_cast<char *>("origin"), "lat", 10.0 + static_cast<double>(orid) / 1000.0,
                              "lon", 20.0, "depth", 5.0, "time", 1.7e9 + static_cast<double>(orid), "orid", orid,
                              nullptr);
        ASSERT_GE(r, 0) << lgtest::take_messages();
    }
}

void ServicesTest::add_lastid(Dbptr db, const char *name, long value) {
    ASSERT_GE(dbaddv(db, const_cast<char *>("lastid"), "keyname", name, "keyvalue", value, nullptr), 0)
        << lgtest::take_messages();
}

FakeServer::FakeServer(std::vector<std::string> replies) : replies_(std::move(replies)) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof at;
    // The port in at is still zero, so bind picks a free one and getsockname reads back which. If
    // a call fails, no thread starts and port_ stays 0.
    if (bind(fd_, reinterpret_cast<sockaddr *>(&at), sizeof at) != 0 || listen(fd_, 16) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr *>(&at), &length) != 0) {
        ADD_FAILURE() << "no loopback listener";
        return;
    }
    port_ = ntohs(at.sin_port);
    thread_ = std::thread([this] {
        size_t next = 0;
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            // The 50 ms limit brings the loop back to look at stop_; an endless wait would leave
            // join hanging when no client comes.
            if (poll(&p, 1, 50) <= 0) continue;
            const int client = accept(fd_, nullptr, nullptr);
            if (client < 0) continue;
            std::string request;
            char c;
            while (recv(client, &c, 1, 0) == 1 && c != '\0') request += c;
            requests_.push_back(request);
            // The last reply repeats once the list runs out: with two replies, connections 0, 1
            // and 2 get replies 0, 1 and 1. An empty reply closes the connection with nothing
            // sent.
            const std::string &reply = replies_.empty() ? std::string() : replies_[std::min(next, replies_.size() - 1)];
            next++;
            // MSG_NOSIGNAL turns a client that has already gone into a failed send; otherwise
            // SIGPIPE could end the whole test program.
            if (!reply.empty()) (void)!send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
            close(client);
        }
    });
}

FakeServer::~FakeServer() {
    stop_ = true;
    // The thread must end before fd_ is closed, since it polls that descriptor, and destroying a
    // joinable std::thread ends the program.
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) close(fd_);
}

std::vector<std::string> FakeServer::requests() {
    // requests_ has no lock, so the thread is joined before the list is read. The server answers
    // nobody after this call; a second call returns the same list.
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    return requests_;
}

IdServer::IdServer(const std::string &db, const std::string &counters, const std::string &listen)
    : log_(counters + ".log") {
    const std::string ready = counters + ".ready";
    // A ready file left by an earlier server on the same counters would otherwise be read at once
    // as this one's address.
    unlink(ready.c_str());
    pid_ = lgtest::start_child([&] {
        const int err = open(log_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (err >= 0) dup2(err, 2);
        execl(LG_TEST_LGIDD, "lgidd", "-l", listen.c_str(), "-c", counters.c_str(), "-r", ready.c_str(), db.c_str(),
              static_cast<char *>(nullptr));
        // Reached only when execl fails, since a successful exec doesn't return.
        return 127;
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream in(ready);
        if (in >> address_) return;
        usleep(10000);
    }
    ADD_FAILURE() << "the id server did not start";
    kill9();
}

IdServer::~IdServer() { kill9(); }

std::string IdServer::log() const { return lgtest::read_file(log_); }

void IdServer::kill9() {
    // Besides making a second call harmless, this keeps -1 from reaching kill, where it means
    // every process the caller may signal.
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    lgtest::wait_child(pid_);
    pid_ = -1;
}

int draw_ids(const std::string &db_path, const std::string &out, int count) {
    Dbptr db{};
    std::string p = db_path;
    if (dbopen(p.data(), const_cast<char *>("r+"), &db) != 0) return 2;
    std::ofstream file(out);
    for (int i = 0; i < count; i++) {
        const long id = dbnextid(db, const_cast<char *>("orid"));
        if (id < 0) return 3;
        // std::endl flushes each id, so those already drawn are in the file even if the process is
        // killed midway.
        file << id << std::endl;
    }
    dbclose(db);
    return 0;
}

std::vector<long> drawn_ids(const lgtest::TempDir &dir, int children) {
    std::vector<long> ids;
    for (int c = 0; c < children; c++) {
        std::ifstream in(dir.file("ids." + std::to_string(c)));
        // Duplicates are kept, and a missing file adds nothing, so a caller can detect both
        // repeated and lost ids.
        for (long id; in >> id;) ids.push_back(id);
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

std::string ask(const std::string &address, const std::string &request_bytes) {
    char server[BT_SERVER_SIZE];
    int port = 0;
    std::string a = address;
    const int fd = bt_open_socket2(a.data(), const_cast<char *>("DBIDS_DEFAULT"), 0, server, &port, nullptr);
    // The text differs from the empty string that stands for a connection closed without a reply.
    if (fd < 0) return "(no connection)";
    (void)!send(fd, request_bytes.data(), request_bytes.size(), MSG_NOSIGNAL);
    std::string reply;
    char c;
    while (recv(fd, &c, 1, 0) == 1 && c != '\0') reply += c;
    close(fd);
    return reply;
}

Ran lgdb(const std::vector<std::string> &args) {
    lgtest::TempDir capture;
    std::string command = std::string(LG_TEST_LGDB);
    for (const std::string &a : args) command += " '" + a + "'";
    command += " >" + capture.file("out") + " 2>" + capture.file("err");
    const int raw = std::system(command.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, lgtest::read_file(capture.file("out")),
            lgtest::read_file(capture.file("err"))};
}

}  // namespace servicestest
