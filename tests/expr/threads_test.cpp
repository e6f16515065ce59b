// Many threads at once: compiles are serialised and each gets its own
// tree; the field memory of one node is shared by threads reading it for
// different tables.
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "expr/p_eval.h"
#include "expr_fixture.h"

namespace {

using lgtest::Compiled;
using lgtest::take_messages;

class Threads : public lgtest::ExprDatabase {};

TEST_F(Threads, CompilesFromManyThreads) {
    Dbptr origin = table("origin"), arrival = table("arrival");
    std::atomic<int> wrong{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < 8; w++) {
        workers.emplace_back([&, w] {
            for (int i = 0; i < 200; i++) {
                Expression *tree = nullptr;
                // Alternating tables, valid and failing texts.
                std::string text;
                int want;
                Dbptr on = origin;
                switch ((w + i) % 3) {
                case 0: text = "nass + " + std::to_string(i); want = dbINTEGER; break;
                case 1: text = "sta =~ /A" + std::to_string(w) + "/"; want = dbBOOLEAN; on = arrival; break;
                default: text = "nosuch" + std::to_string(i) + " + 1"; want = dbINVALID; break;
                }
                int status = dbex_compile(on, text.data(), &tree, 0);
                if (status != want) wrong++;
                if (want == dbINTEGER && (!tree || tree->right->value.i != i)) wrong++;
                if (want == dbINVALID && tree) wrong++;
                dbex_free(tree);
            }
        });
    }
    for (auto &t : workers) t.join();
    EXPECT_EQ(wrong.load(), 0);
    elog_clear_register(0);
}

TEST_F(Threads, FieldMemoryPerTable) {
    Compiled t = compile("lat");
    ASSERT_EQ(t.status, dbREAL);
    Expression *lat = t.tree;
    Dbptr origin = table("origin"), site = table("site"), arrival = table("arrival");
    auto field_of = [](Dbptr table) {
        return dblookup(table, nullptr, nullptr, const_cast<char *>("lat"), nullptr).field;
    };
    const int64_t want_origin = field_of(origin), want_site = field_of(site);
    ASSERT_GE(want_origin, 0);
    ASSERT_GE(want_site, 0);
    ASSERT_NE(want_origin, want_site);

    std::atomic<int> wrong{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < 8; w++) {
        workers.emplace_back([&, w] {
            for (int i = 0; i < 2000; i++) {
                Dbptr record = (i + w) % 3 == 0 ? origin : (i + w) % 3 == 1 ? site : arrival;
                record.record = i;
                int64_t want = (i + w) % 3 == 0 ? want_origin : (i + w) % 3 == 1 ? want_site : dbINVALID;
                if (exfield_bind(lat, record) != want) wrong++;
            }
        });
    }
    for (auto &w : workers) w.join();
    EXPECT_EQ(wrong.load(), 0);
    long entries = 0;
    for (Exbinding *b = lat->binding; b; b = b->next) entries++;
    // One per table, and at most one more per thread that met a table at
    // the same moment as another.
    EXPECT_GE(entries, 3);
    EXPECT_LE(entries, 3 * 8);

    // Names the table does not have, and pointers that name no table.
    Dbptr nothing = db;
    EXPECT_EQ(exfield_bind(lat, nothing), dbINVALID);
    nothing.database = -1;
    EXPECT_EQ(exfield_bind(lat, nothing), dbINVALID);
    EXPECT_EQ(take_messages(), "");
}

}  // namespace
