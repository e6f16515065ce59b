// Fixtures for the service tests: a css3.0 database (local locking unless a
// test chooses another mode) in a fresh directory, records written into its
// tables, a stand-in id server that answers what a test tells it to, and
// the real id server run as a child process.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "lg/db.h"
#include "messages.h"
#include "scoped_env.h"
#include "temp_dir.h"

namespace servicestest {

class ServicesTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Writes the descriptor dir/db (schema css3.0, the locking mode in
    // `locking`, plus the lines in extra) and opens it r+.
    Dbptr open_db(const std::string &extra = "");
    // The descriptor alone.
    void write_descriptor(const std::string &extra = "");
    // Adds origin records with the given orids, each at its own place.
    static void add_origins(Dbptr db, const std::vector<long> &orids);
    // Adds the lastid record of name.
    static void add_lastid(Dbptr db, const char *name, long value);
    std::string path() const { return dir.file("db"); }

    lgtest::TempDir dir;
    std::string locking = "local";  // the descriptor's dblocks

  private:
    std::optional<lgtest::ScopedEnv> locks_, server_, schema_dir_, schema_default_;
    std::vector<Dbptr> opened_;
};

// A listener on a free loopback port that answers each connection with the
// next of its replies (the bytes as given, a zero byte included only when
// the text holds one), then closes it; the names it was asked for are kept.
class FakeServer {
  public:
    explicit FakeServer(std::vector<std::string> replies);
    ~FakeServer();
    std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
    std::vector<std::string> requests();

  private:
    int fd_ = -1;
    int port_ = 0;
    std::vector<std::string> replies_;
    std::vector<std::string> requests_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// The id server of this build serving database db from its counter file,
// on a free loopback port, its standard error kept in counters + ".log";
// killed with SIGKILL when the object goes.
class IdServer {
  public:
    IdServer(const std::string &db, const std::string &counters, const std::string &listen = "127.0.0.1:0");
    ~IdServer();
    // Sends SIGKILL and waits for the process.
    void kill9();
    const std::string &address() const { return address_; }
    bool running() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    // What the server has written to standard error so far.
    std::string log() const;

  private:
    pid_t pid_ = -1;
    std::string address_;
    std::string log_;
};

// In a child: opens the database at db_path, draws count ids of orid and
// writes them to out, one a line, each as soon as it is had.  0, or the
// step that failed.
int draw_ids(const std::string &db_path, const std::string &out, int count);
// The ids the children 0..children-1 wrote to dir/ids.N, sorted.
std::vector<long> drawn_ids(const lgtest::TempDir &dir, int children);

// lgdb of this build run with args, its exit status (-1 when it did not
// exit) and what it wrote to standard output and standard error.
struct Ran {
    int status;
    std::string out, err;
};
Ran lgdb(const std::vector<std::string> &args);

// One id asked of a server by the raw exchange: the reply text, "" when
// nothing came back.
std::string ask(const std::string &address, const std::string &request_bytes);

}  // namespace servicestest
