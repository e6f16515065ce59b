// The Hook handle's life, record alignment, the processor count and the
// signal-proof sleep.
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <thread>

#include "lg/host.h"

namespace {

int released = 0;
// The state is handed to free, so whatever a test stores in the hook's p must come from malloc.
void release_counter(void *p) {
    released++;
    free(p);
}

}  // namespace

TEST(Hook, FreeReleasesTheStateOnceAndClearsTheHandle) {
    released = 0;
    Hook *h = new_hook(release_counter);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->magic, HOOK_MAGIC);
    EXPECT_EQ(h->p, nullptr);
    h->p = malloc(16);
    // The handle is passed by address so that free_hook can set it to null, which is what makes
    // the second call below harmless.
    free_hook(&h);
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(released, 1);
    free_hook(&h);  // already released: nothing happens
    free_hook(nullptr);
    EXPECT_EQ(released, 1);

    Hook *empty = new_hook(release_counter);  // no state: free is not called
    free_hook(&empty);
    EXPECT_EQ(released, 1);
    Hook *none = new_hook(nullptr);
    none->p = nullptr;
    free_hook(&none);
    EXPECT_EQ(none, nullptr);
}

TEST(Hook, AHandleThatIsNotAHookIsRefused) {
    elog_clear_register(0);
    // A value-initialised Hook has a magic of 0 and lives on the stack, so it has to be recognised
    // and left alone rather than freed. The caller's pointer is cleared all the same, and one
    // message is registered.
    Hook fake{};
    Hook *p = &fake;
    free_hook(&p);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(elog_count(), 1);
    elog_clear_register(0);
}

TEST(System, AlignRoundsUpToEight) {
    long cases[][2] = {{0, 0}, {1, 8}, {7, 8}, {8, 8}, {9, 16}, {34, 40}, {1000001, 1000008}};
    for (auto &c : cases) {
        EXPECT_EQ(align_double(c[0]), c[1]) << c[0];
        EXPECT_EQ(align_long(c[0]), c[1]) << c[0];
    }
}

TEST(System, SysncpuCountsTheAffinityMask) {
    cpu_set_t set;
    ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
    // The expected number comes from the affinity mask, not from the processors installed, since
    // the process may already be confined.
    int all = CPU_COUNT(&set);
    EXPECT_EQ(sysncpu(), all);
    if (all < 2) GTEST_SKIP() << "one processor: no smaller mask to try";
    // Confine a thread to one processor: it sees one.
    std::thread t([&] {
        cpu_set_t one;
        CPU_ZERO(&one);
        // The processor is picked from the current mask, because one outside it might not be
        // permitted.
        for (int i = 0; i < CPU_SETSIZE; i++)
            if (CPU_ISSET(i, &set)) {
                CPU_SET(i, &one);
                break;
            }
        // A pid of 0 means the calling thread, so the main thread keeps its full mask for later
        // tests.
        ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
        EXPECT_EQ(sysncpu(), 1);
    });
    t.join();
}

TEST(System, SnoozeSleepsThroughSignals) {
    struct sigaction sa {}, old{};
    // The handler does nothing, but it must exist: by default SIGUSR2 ends the process, and an
    // ignored signal would not interrupt a sleep.
    sa.sa_handler = [](int) {};
    sigemptyset(&sa.sa_mask);
    ASSERT_EQ(sigaction(SIGUSR2, &sa, &old), 0);
    pthread_t sleeper = pthread_self();
    std::atomic<bool> done{false};
    std::thread kicker([&] {
        // Twenty kicks 5 ms apart take about 100 ms, so they land inside the 0.2 s sleep.
        for (int i = 0; i < 20 && !done; i++) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            if (!done) pthread_kill(sleeper, SIGUSR2);
        }
    });
    auto t0 = std::chrono::steady_clock::now();
    snooze(0.2);
    double slept = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    done = true;
    // The kicker is joined before the old action returns; a late signal would otherwise meet the
    // default action.
    kicker.join();
    sigaction(SIGUSR2, &old, nullptr);
    EXPECT_GE(slept, 0.2);

    t0 = std::chrono::steady_clock::now();
    snooze(0);
    snooze(-5);
    snooze(std::nan(""));
    slept = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_LT(slept, 0.1);
}
