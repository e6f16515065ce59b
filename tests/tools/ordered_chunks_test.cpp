// The chunks of show's listings on worker threads: taken in order
// whatever order they finish in, the work stopped by a failed chunk or by
// the taker, none taken twice.  Its suite runs under ThreadSanitizer too.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "ordered_chunks.h"

namespace {

TEST(OrderedChunksThreads, TakenInOrderUntilAFailureOrTheTakerStops) {
    const struct {
        long count;
        int threads;
        long fails;  // the chunk whose make fails, or -1
        long stops;  // the chunk after whose take the taker stops, or -1
        long taken;  // how many chunks are taken
    } cases[] = {
        {0, 4, -1, -1, 0},   {1, 4, -1, -1, 1},   {100, 8, -1, -1, 100}, {100, 1, -1, -1, 100},
        {3, 16, -1, -1, 3},  {100, 8, 40, -1, 41}, {100, 8, 0, -1, 1},   {100, 1, 40, -1, 41},
        {100, 8, -1, 10, 11}, {100, 8, -1, 99, 100},
    };
    for (const auto &c : cases) {
        const std::string what = "count " + std::to_string(c.count) + " threads " + std::to_string(c.threads) +
                                 " fails " + std::to_string(c.fails) + " stops " + std::to_string(c.stops);
        std::atomic<long> made{0};
        const auto make = [&](long chunk, std::string &text) {
            EXPECT_TRUE(text.empty()) << what;
            // Later chunks often finish first.
            std::this_thread::sleep_for(std::chrono::microseconds((100 - chunk % 100) * 3 % 50));
            made++;
            text = "chunk " + std::to_string(chunk);
            if (chunk == c.fails) {
                text += " part";
                return false;
            }
            return true;
        };
        std::vector<std::string> texts;
        std::vector<bool> mades;
        const auto take = [&](long chunk, std::string &text, bool ok) {
            EXPECT_EQ(chunk, static_cast<long>(texts.size())) << what;
            texts.push_back(text);
            mades.push_back(ok);
            return chunk != c.stops;
        };
        lgdb::ordered_chunks(c.count, c.threads, make, take);
        ASSERT_EQ(static_cast<long>(texts.size()), c.taken) << what;
        for (long i = 0; i < c.taken; i++) {
            const std::string expected = "chunk " + std::to_string(i) + (i == c.fails ? " part" : "");
            EXPECT_EQ(texts[static_cast<size_t>(i)], expected) << what;
            EXPECT_EQ(mades[static_cast<size_t>(i)], i != c.fails) << what;
        }
        // No more begun than were taken and the workers had in hand.
        EXPECT_LE(made.load(), c.taken + 2L * c.threads) << what;
    }
}

TEST(OrderedChunksThreads, OneThreadMakesEveryChunkOnTheCallingThread) {
    const std::thread::id caller = std::this_thread::get_id();
    long n = 0;
    lgdb::ordered_chunks(
        5, 1,
        [&](long, std::string &) {
            EXPECT_EQ(std::this_thread::get_id(), caller);
            return true;
        },
        [&](long, std::string &, bool) { return ++n > 0; });
    EXPECT_EQ(n, 5);
}

}  // namespace
