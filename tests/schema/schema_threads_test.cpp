// Compilations from several threads at once: the compiler's state is one
// and shared, so each compilation must still see only its own text.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "schema_fixture.h"

using namespace schematest;

namespace {

TEST(SchemaThreads, ConcurrentCompilationsStayApart) {
    constexpr int kThreads = 8, kRounds = 25;
    // The vector has its full size before the threads start, so a thread writes just its own
    // element and needs no lock.
    std::vector<std::string> failures(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++) {
        threads.emplace_back([t, &failures] {
            std::string tag = 't' + std::to_string(t);
            std::string text;
            // The width t + 1 and the tag in the names differ from thread to thread, so text from
            // another compilation would show in the results.
            for (int i = 0; i < 40; i++) text += "Attribute " + tag + "_" + std::to_string(i) + " String ( " + std::to_string(t + 1) + " ) ;\n";
            text += "Relation " + tag + " Fields ( " + tag + "_0 " + tag + "_39 ) Detail {\n    long enough\n    to be read\n} ;\n";
            for (int round = 0; round < kRounds; round++) {
                SchemaPtr s = fresh_schema();
                // compile_schema takes writable pointers, so a round passes its own copies and
                // leaves the original text for the next one.
                std::string name = tag, db = "db", copy = text;
                int status = compile_schema(s.get(), -1, copy.data(), db.data(), name.data());
                Relation *r = relation(s.get(), tag.c_str());
                // Two fields of width t + 1, a separator and the newline make the record: 4 bytes
                // for thread 0, 18 for thread 7.
                if (status != 0 || s->attrs_count != 40 || !r || r->size != 2 * (t + 1) + 2 ||
                    std::string(r->detail) != "long enough\nto be read\n") {
                    failures[t] = "thread " + tag + " round " + std::to_string(round) + ": status " +
                                  std::to_string(status) + ", " + std::to_string(s->attrs_count) +
                                  " attributes, size " + (r ? std::to_string(r->size) : "(no relation)");
                    // A thread stops at its first failure, so its message is not overwritten by a
                    // later round.
                    return;
                }
            }
        });
    }
    for (std::thread &th : threads) th.join();
    // The results are read after all joins, when no thread can still be writing them.
    for (const std::string &f : failures) EXPECT_EQ(f, "");
    elog_clear_register(0);
}

}  // namespace
