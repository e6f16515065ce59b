// One compiled tree evaluated from many threads at once gives what one
// thread gives, record for record, texts included.
#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "eval_fixture.h"

namespace {

// Evaluates each text on three records in one thread to get the expected codes and texts, then has
// eight threads repeat the evaluations on the same tree and counts the differences. The tree and
// the expected results are shared without a lock, so evaluation must not keep changing state in
// the tree.
class EvalThreads : public lgtest::EvalDatabase {};

TEST_F(EvalThreads, SameResultsAsOneThread) {
    const char *texts[] = {
        "lat * 2 + nass",
        "algorithm . '/' . auth",
        "nass > 5 && lat > 0 || orid == 2",
        "auth + 1",  // fails on record 1
        "time - _1970-01-01 00:00:00_",
    };
    for (const char *text : texts) {
        SCOPED_TRACE(text);
        Expression *tree = nullptr;
        // Asking for dbSTRING gives all five texts one form of result, so a single comparison
        // serves them.
        ASSERT_NE(dbex_compile(record("origin", 0), const_cast<char *>(text), &tree, dbSTRING), dbINVALID);
        // What one thread sees.
        std::vector<std::string> want;
        std::vector<int> codes;
        const Dbptr records[3] = {record("origin", 0), record("origin", 1), record("origin", 2)};
        for (long r = 0; r < 3; r++) {
            char *s = nullptr;
            codes.push_back(dbex_eval(records[r], tree, 0, &s));
            want.push_back(s ? s : "(null)");
            std::free(s);
        }
        std::atomic<int> wrong{0};
        std::vector<std::thread> workers;
        for (int w = 0; w < 8; w++) {
            workers.emplace_back([&, w] {
                for (int i = 0; i < 300; i++) {
                    // The offset w starts neighbouring threads on different records, so the tree
                    // meets different records at the same time.
                    const long r = (i + w) % 3;
                    char *s = nullptr;
                    const int code = dbex_eval(records[r], tree, 0, &s);
                    if (code != codes[r] || want[r] != (s ? s : "(null)")) wrong++;
                    std::free(s);
                }
            });
        }
        // The threads must end before the tree is freed and the vectors go out of scope.
        for (auto &t : workers) t.join();
        EXPECT_EQ(wrong.load(), 0);
        dbex_free(tree);
    }
    elog_clear_register(0);
}

}  // namespace
