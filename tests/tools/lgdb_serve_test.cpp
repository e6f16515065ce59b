// lgdb serve: its API answered in the process (typed as show's json, bounds
// and refusals, views freed, other processes' appends seen) and the
// command itself over HTTP (hostile requests refused while it goes on
// answering, stopped cleanly by SIGINT and SIGTERM).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "demo_copy.h"
#include "lg/db.h"

#ifdef LGDB_SERVE
#include <httplib.h>

#include <nlohmann/json.hpp>

#include "serve_api.h"
#endif

namespace lgtest {
namespace {

#ifndef LGDB_SERVE

TEST(LgdbServe, SaysItWasBuiltWithoutTheServer) {
    DemoCopy demo;
    const Outcome run = lgdb({"serve", demo.db()});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("built without the server"), std::string::npos) << run.err;
}

#else

using nlohmann::json;
using lgdb::serve::Api;
using lgdb::serve::Params;

class ServeApi : public ::testing::Test {
  protected:
    void SetUp() override {
        dbset(Dbptr{}, dbEXPR_NO_EXTERNAL, const_cast<char *>("on"));
        ASSERT_EQ(dbopen(const_cast<char *>(demo.db().c_str()), const_cast<char *>("r"), &db), 0);
        api = std::make_unique<Api>(db);
    }
    void TearDown() override {
        api.reset();
        dbclose(db);
        dbset(Dbptr{}, dbEXPR_NO_EXTERNAL, nullptr);
    }
    json get(const std::string &path, const Params &params, int status = 200) {
        const lgdb::serve::Reply r = api->get(path, params);
        EXPECT_EQ(r.status, status) << path << " " << r.body;
        return r.type == "application/json" ? json::parse(r.body) : json(r.body);
    }
    DemoCopy demo;
    Dbptr db{};
    std::unique_ptr<Api> api;
};

TEST_F(ServeApi, TablesHaveTheirCountsAndFields) {
    const json t = get("/api/tables", {});
    std::map<std::string, long> counts;
    for (const json &one : t["tables"]) counts[one["name"]] = one["count"];
    EXPECT_EQ(counts["origin"], 12);
    EXPECT_EQ(counts["arrival"], 120);
    EXPECT_EQ(counts["site"], 20);
    const auto origin = std::find_if(t["tables"].begin(), t["tables"].end(), [](const json &x) { return x["name"] == "origin"; });
    ASSERT_NE(origin, t["tables"].end());
    EXPECT_EQ((*origin)["fields"][0], (json{{"name", "lat"}, {"type", "real"}}));
    EXPECT_EQ((*origin)["primary_key"], (json{"lat", "lon", "depth", "time"}));
}

// The values of a page are those lgdb show --format json prints, record by
// record, nulls as null.
TEST_F(ServeApi, RowsAreTypedAsShowTypesThem) {
    const Outcome shown = lgdb({"show", demo.db() + ".origin", "--format", "json"});
    ASSERT_EQ(shown.status, 0) << shown.err;
    const std::vector<std::string> lines = lines_of(shown.out);
    const json page = get("/api/rows", {{"table", "origin"}, {"offset", "3"}, {"limit", "4"}});
    EXPECT_EQ(page["count"], 12);
    ASSERT_EQ(page["records"].size(), 4u);
    for (size_t i = 0; i < 4; i++) {
        EXPECT_EQ(page["records"][i]["record"], 3 + i);
        EXPECT_EQ(page["records"][i]["values"], json::parse(lines[3 + i]));
    }
    EXPECT_TRUE(page["records"][0]["values"]["ms"].is_null());
    EXPECT_TRUE(page["records"][0]["values"]["time"].is_string());
}

TEST_F(ServeApi, ViewsFromWhereSortAndJoinMatchTheCommands) {
    const Outcome counted = lgdb({"count", demo.db() + ".origin", "--where", "mb > 4"});
    const json kept = get("/api/rows", {{"table", "origin"}, {"where", "mb > 4"}});
    EXPECT_EQ(std::to_string(kept["count"].get<long>()) + "\n", counted.out);
    for (const json &r : kept["records"]) EXPECT_GT(r["values"]["mb"].get<double>(), 4);

    const json sorted = get("/api/rows", {{"table", "origin"}, {"sort", "mb"}, {"reverse", "1"}});
    ASSERT_EQ(sorted["records"].size(), 12u);
    for (size_t i = 1; i < 12; i++)
        EXPECT_GE(sorted["records"][i - 1]["values"]["mb"].get<double>(), sorted["records"][i]["values"]["mb"].get<double>());

    const json joined = get("/api/rows", {{"table", "origin"}, {"join", "assoc arrival"}, {"limit", "1"}});
    EXPECT_EQ(joined["count"], 120);
    // A field only one table has keeps its name; shared ones are qualified.
    const json first = joined["records"][0];
    EXPECT_TRUE(first["values"].contains("iphase"));
    EXPECT_TRUE(first["values"].contains("origin.orid"));
    EXPECT_TRUE(first["values"].contains("assoc.orid"));
    EXPECT_EQ(first["values"]["origin.orid"], first["values"]["assoc.orid"]);
    EXPECT_TRUE(first["tables"].contains("arrival"));
}

TEST_F(ServeApi, RelatedRecordsFollowKeysThroughTables) {
    const json origin = get("/api/rows", {{"table", "origin"}, {"limit", "1"}});
    const long orid = origin["records"][0]["values"]["orid"];
    const json related = get("/api/related", {{"table", "origin"}, {"record", "0"}});
    std::map<std::string, json> by_table;
    for (const json &r : related["related"]) by_table[r["table"]] = r;
    const Outcome assocs = lgdb({"count", demo.db() + ".assoc", "--where", "orid == " + std::to_string(orid)});
    ASSERT_TRUE(by_table.count("assoc"));
    EXPECT_EQ(std::to_string(by_table["assoc"]["count"].get<long>()) + "\n", assocs.out);
    EXPECT_EQ(by_table["assoc"]["keys"], json{"orid"});
    // The arrivals of the origin, through its associations.
    ASSERT_TRUE(by_table.count("arrival"));
    EXPECT_EQ(by_table["arrival"]["via"], "assoc");
    EXPECT_EQ(by_table["arrival"]["count"], by_table["assoc"]["count"]);
    std::set<long> arids;
    for (const json &a : by_table["assoc"]["records"]) arids.insert(a["values"]["arid"].get<long>());
    for (const json &a : by_table["arrival"]["records"]) EXPECT_TRUE(arids.count(a["values"]["arid"].get<long>()));
    EXPECT_TRUE(by_table.count("event"));
}

TEST_F(ServeApi, BadRequestsAreRefusedWithAMessage) {
    const struct {
        const char *path;
        Params params;
        int status;
        std::string message;
    } cases[] = {
        {"/api/rows", {{"table", "origin"}, {"where", "mb >"}}, 400, "syntax error"},
        {"/api/rows", {{"table", "origin"}, {"where", "nosuchfield > 1"}}, 400, "nosuchfield"},
        {"/api/rows", {{"table", "origin"}, {"where", "[\"sh\" \"-c\" \"touch " + demo.dir().file("ran") + "\"] == \"\""}},
         400, "switched off"},
        {"/api/rows", {{"table", "origin"}, {"where", "@/etc/passwd"}}, 400, "switched off"},
        {"/api/rows", {{"table", "origin"}, {"where", std::string(5000, '1')}}, 400, "longer than 4096"},
        {"/api/rows", {{"table", "origin"}, {"offset", "-1"}}, 400, "offset wants a whole number"},
        {"/api/rows", {{"table", "origin"}, {"limit", "1001"}}, 400, "limit wants a whole number from 1 to 1000"},
        {"/api/rows", {{"table", "origin"}, {"limit", "0"}}, 400, "limit"},
        {"/api/rows", {{"table", "origni"}}, 404, "did you mean origin?"},
        {"/api/rows", {{"table", "origin"}, {"colour", "red"}}, 400, "unknown parameter 'colour'"},
        {"/api/rows", {{"table", "origin"}, {"table", "site"}}, 400, "more than once"},
        {"/api/rows", {}, 400, "table is wanted"},
        {"/api/rows", {{"table", "origin"}, {"join", "nosuch"}}, 400, "no table nosuch to join"},
        {"/api/rows", {{"table", "origin"}, {"sort", "nosuchkey"}}, 400, "nosuchkey"},
        {"/api/related", {{"table", "origin"}, {"record", "12"}}, 404, "record wants a whole number from 0 to 11"},
        {"/api/related", {{"table", "affiliation"}, {"record", "0"}}, 404, "has no records"},
        {"/api/tables", {{"x", "1"}}, 400, "unknown parameter 'x'"},
        {"/api/drop", {}, 404, "no such call"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + (c.params.empty() ? "" : c.params.back().second.substr(0, 40)));
        // Views made and freed before: the message is this request's alone.
        get("/api/rows", {{"table", "origin"}, {"join", "assoc"}, {"sort", "sta"}});
        const json reply = get(c.path, c.params, c.status);
        ASSERT_TRUE(reply.contains("error"));
        const std::string message = reply["error"];
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
        EXPECT_EQ(message.find("relation was closed"), std::string::npos) << message;
    }
    EXPECT_FALSE(std::filesystem::exists(demo.dir().file("ran")));
    EXPECT_EQ(get("/api/rows", {{"table", "origin"}})["count"], 12);
}

// Every view a request makes is freed when it is answered, also when it
// fails half-way: a freed view's place in the schema is taken by the next
// one, so after the first requests (as many views at once as one request
// makes) the schema holds no more relations however many follow.
TEST_F(ServeApi, RequestsLeaveNoViewsBehind) {
    const long tables = api->view_count();
    auto requests = [&](int i) {
        get("/api/rows", {{"table", "origin"}, {"join", "assoc,arrival"}, {"where", "mb > 3"}, {"sort", "sta"}});
        get("/api/rows", {{"table", "origin"}, {"join", "assoc"}, {"where", "mb >"}}, 400);
        get("/api/related", {{"table", "origin"}, {"record", std::to_string(i % 12)}});
        get("/api/view", {{"table", "arrival"}, {"where", "iphase == \"P\""}});
    };
    requests(0);
    const long before = api->view_count();
    EXPECT_LE(before, tables + 4);
    for (int i = 1; i < 100; i++) requests(i);
    EXPECT_EQ(api->view_count(), before);
}

// The server's threads call the API at once: each request takes its turn,
// and each is answered as it would be alone.
using ServeApiThreads = ServeApi;
TEST_F(ServeApiThreads, RequestsFromManyThreadsTakeTurns) {
    get("/api/rows", {{"table", "origin"}, {"join", "assoc,arrival"}, {"where", "mb > 3"}, {"sort", "sta"}});
    const long before = api->view_count();
    const long big = get("/api/rows", {{"table", "origin"}, {"where", "mb > 4"}})["count"];
    std::vector<std::thread> threads;
    std::vector<int> wrong(8, 0);
    for (int t = 0; t < 8; t++) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 20; i++) {
                const lgdb::serve::Reply rows = api->get("/api/rows", {{"table", "origin"}, {"where", "mb > 4"}, {"sort", "mb"}});
                if (rows.status != 200 || json::parse(rows.body)["count"] != big) wrong[t]++;
                const lgdb::serve::Reply joined = api->get("/api/rows", {{"table", "origin"}, {"join", "assoc arrival"}});
                if (joined.status != 200 || json::parse(joined.body)["count"] != 120) wrong[t]++;
                const lgdb::serve::Reply bad = api->get("/api/rows", {{"table", "origin"}, {"where", "mb >"}});
                if (bad.status != 400 || bad.body.find("syntax error") == std::string::npos) wrong[t]++;
                const lgdb::serve::Reply related = api->get("/api/related", {{"table", "origin"}, {"record", std::to_string(i % 12)}});
                if (related.status != 200) wrong[t]++;
            }
        });
    }
    for (std::thread &t : threads) t.join();
    for (int t = 0; t < 8; t++) EXPECT_EQ(wrong[t], 0) << "thread " << t;
    EXPECT_EQ(api->view_count(), before);
}

// A subset that runs past the request's time is cut off with its message;
// the deadline is the request's alone and goes with it.
TEST_F(ServeApi, ASubsetPastTheRequestsTimeIsCutOff) {
    Api hurried(db, 1e-9);
    const lgdb::serve::Reply cut = hurried.get("/api/rows", {{"table", "arrival"}, {"where", "iphase == \"P\""}});
    EXPECT_EQ(cut.status, 503);
    EXPECT_NE(cut.body.find("cut off: its deadline (dbDEADLINE) passed"), std::string::npos) << cut.body;
    // No subset, nothing to cut off.
    EXPECT_EQ(hurried.get("/api/rows", {{"table", "arrival"}}).status, 200);
    const json whole = get("/api/rows", {{"table", "arrival"}, {"where", "iphase == \"P\""}});
    const Outcome counted = lgdb({"count", demo.db() + ".arrival", "--where", "iphase == \"P\""});
    EXPECT_EQ(std::to_string(whole["count"].get<long>()) + "\n", counted.out);
}

// A join or a sort past the request's time is cut off as a subset is:
// 503 with the operator's message, and no view left by the request.
TEST_F(ServeApi, AJoinOrSortPastTheRequestsTimeIsCutOff) {
    Api hurried(db, 1e-9);
    // Unhurried first: the places these requests' views take once are
    // the table count's from then on, while no view is left.
    EXPECT_EQ(get("/api/rows", {{"table", "origin"}, {"join", "assoc arrival"}})["count"], 120);
    get("/api/rows", {{"table", "arrival"}, {"sort", "deltim"}});
    const long before = hurried.view_count();
    const struct {
        Params params;
        const char *message;
    } cases[] = {
        {{{"table", "origin"}, {"join", "assoc"}}, "dbjoin origin with assoc cut off: its deadline (dbDEADLINE) passed"},
        {{{"table", "origin"}, {"join", "assoc arrival"}}, "dbjoin origin with assoc cut off"},
        {{{"table", "arrival"}, {"sort", "deltim"}}, "dbsort "},
    };
    for (const auto &c : cases) {
        const lgdb::serve::Reply cut = hurried.get("/api/rows", c.params);
        EXPECT_EQ(cut.status, 503) << c.message << ": " << cut.body;
        EXPECT_NE(cut.body.find(c.message), std::string::npos) << cut.body;
        EXPECT_NE(cut.body.find("cut off: its deadline (dbDEADLINE) passed"), std::string::npos) << cut.body;
        EXPECT_EQ(hurried.view_count(), before) << c.message;
    }
}

TEST_F(ServeApi, RecordsAppendedByAnotherProcessAreSeen) {
    EXPECT_EQ(get("/api/rows", {{"table", "remark"}})["count"], 0);
    EXPECT_EQ(get("/api/rows", {{"table", "origin"}})["count"], 12);
    const Outcome added = lgdb({"add", demo.db() + ".origin", "lat=1", "lon=2", "depth=3", "time=1000", "orid=999"});
    ASSERT_EQ(added.status, 0) << added.err;
    EXPECT_EQ(get("/api/rows", {{"table", "origin"}})["count"], 13);
    long counted = -1;
    const json tables = get("/api/tables", {});
    for (const json &t : tables["tables"])
        if (t["name"] == "origin") counted = t["count"];
    EXPECT_EQ(counted, 13);
}

TEST_F(ServeApi, ASavedViewReadsBackInAPipeline) {
    const lgdb::serve::Reply r =
        api->get("/api/view", {{"table", "origin"}, {"where", "mb > 4"}, {"sort", "mb"}});
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(r.filename, "origin.view");
    const std::string saved = demo.dir().file("kept.view");
    write_file(saved, r.body);
    const Outcome shown = run_program("/bin/sh", {"-c", std::string(LG_TEST_LGDB) + " show - orid mb --no-header < " + saved});
    EXPECT_EQ(shown.status, 0) << shown.err;
    const Outcome direct = lgdb({"show", demo.db() + ".origin", "orid", "mb", "--no-header", "--where", "mb > 4", "--sort", "mb"});
    EXPECT_EQ(shown.out, direct.out);
    EXPECT_EQ(lines_of(shown.out).size(), 5u);
}

// The command itself, as a user runs it.
class ServeCommand {
  public:
    explicit ServeCommand(const std::vector<std::string> &args) {
        int out[2];
        if (pipe(out) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], 1);
            close(out[0]);
            close(out[1]);
            std::vector<char *> argv{const_cast<char *>(LG_TEST_LGDB)};
            for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
            argv.push_back(nullptr);
            execv(LG_TEST_LGDB, argv.data());
            _exit(127);
        }
        close(out[1]);
        out_ = fdopen(out[0], "r");
        char line[256];
        if (out_ && std::fgets(line, sizeof line, out_)) first_line_ = line;
    }
    ~ServeCommand() {
        if (pid_ > 0 && !waited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (out_) std::fclose(out_);
    }
    const std::string &first_line() const { return first_line_; }
    int port() const {
        const size_t colon = first_line_.rfind(':');
        return colon == std::string::npos ? -1 : std::atoi(first_line_.c_str() + colon + 1);
    }
    // Sends sig and waits: the exit status, -1 for none within 10 s.
    int stop(int sig, std::string *rest) {
        kill(pid_, sig);
        for (int i = 0; i < 1000; i++) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                waited_ = true;
                char line[256];
                while (std::fgets(line, sizeof line, out_)) *rest += line;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }

  private:
    pid_t pid_ = -1;
    FILE *out_ = nullptr;
    std::string first_line_;
    bool waited_ = false;
};

TEST(LgdbServe, HostileRequestsAreRefusedAndTheServerGoesOn) {
    DemoCopy demo;
    ServeCommand serve({"serve", demo.db(), "--port", "0"});
    ASSERT_EQ(serve.first_line().rfind("lgdb serve: open http://127.0.0.1:", 0), 0u) << serve.first_line();
    httplib::Client client("127.0.0.1", serve.port());
    client.set_read_timeout(20, 0);
    const std::string ran = demo.dir().file("ran");
    const struct {
        std::string target;
        int status;
        std::string message;
    } cases[] = {
        {"/api/rows?table=origin&where=" + std::string(1 << 20, '1'), 414, "refused"},
        {"/api/rows?table=origin&where=" + std::string(4097, '1'), 400, "longer than 4096"},
        {"/api/rows?table=origin&offset=-5", 400, "offset"},
        {"/api/rows?table=nosuch", 404, "no table nosuch"},
        {"/api/rows?table=origin&where=" + httplib::detail::encode_query_param("[\"touch\" \"" + ran + "\"] == \"\""), 400,
         "running a program [ ... ] is switched off"},
        {"/api/rows?table=origin&where=mb%20%3E", 400, "syntax error"},
        {"/nosuchpage", 404, "no page"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.target.substr(0, 80));
        const httplib::Result r = client.Get(c.target.c_str());
        ASSERT_TRUE(r) << httplib::to_string(r.error());
        EXPECT_EQ(r->status, c.status);
        EXPECT_NE(r->body.find(c.message), std::string::npos) << r->body.substr(0, 200);
        // Still answering.
        const httplib::Result ok = client.Get("/api/rows?table=site&limit=1");
        ASSERT_TRUE(ok);
        EXPECT_EQ(ok->status, 200);
    }
    const httplib::Result posted = client.Post("/api/rows?table=origin", "x", "text/plain");
    ASSERT_TRUE(posted);
    EXPECT_EQ(posted->status, 405);
    EXPECT_FALSE(std::filesystem::exists(ran));
    const httplib::Result page = client.Get("/");
    ASSERT_TRUE(page);
    EXPECT_NE(page->body.find("<script src=\"app.js\">"), std::string::npos);
    std::string rest;
    EXPECT_EQ(serve.stop(SIGINT, &rest), 0);
    EXPECT_EQ(rest, "lgdb serve: stopped\n");
}

TEST(LgdbServe, StopsOnSigtermAndSaysWhereItCannotListen) {
    DemoCopy demo;
    ServeCommand first({"serve", demo.db(), "--port", "0"});
    ASSERT_GT(first.port(), 0) << first.first_line();
    const Outcome taken = lgdb({"serve", demo.db(), "--port", std::to_string(first.port())});
    EXPECT_EQ(taken.status, 1);
    EXPECT_NE(taken.err.find("can't listen on 127.0.0.1 port " + std::to_string(first.port())), std::string::npos)
        << taken.err;
    std::string rest;
    EXPECT_EQ(first.stop(SIGTERM, &rest), 0);

    const Outcome bad_port = lgdb({"serve", demo.db(), "--port", "70000"});
    EXPECT_EQ(bad_port.status, 2);
    EXPECT_NE(bad_port.err.find("--port wants a port number"), std::string::npos) << bad_port.err;
    const Outcome no_db = lgdb({"serve", demo.dir().file("nothing")});
    EXPECT_EQ(no_db.status, 1);
}

#endif

}  // namespace
}  // namespace lgtest
