// Chunks made on worker threads and taken in order (see ordered_chunks.h).
#include "ordered_chunks.h"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "lg/host.h"

namespace lgdb {

namespace {

// One place in a ring: chunk k uses slot k % size, so a slot serves many chunks in turn.
struct Slot {
    std::string text;
    bool ready = false;
    bool made = true;
};

class Chunks {
  public:
    Chunks(long count, size_t ahead, const std::function<bool(long, std::string &)> &make)
        : count_(count), slots_(ahead), make_(make) {}

    // A worker's loop: the next chunk not begun, while there is room for it.
    void work() {
        std::string text;
        for (;;) {
            long chunk;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                // The window keeps two unfinished chunks out of one slot: with 8 slots, chunk 8
                // shares slot 0 with chunk 0 and begins only when taken_ has reached 1.
                room_.wait(lock, [&] { return stop_ || next_ >= count_ || next_ < taken_ + ahead(); });
                if (stop_ || next_ >= count_) return;
                chunk = next_++;
            }
            text.clear();
            // Runs without the lock, so make is called from several threads at once.
            const bool made = make_(chunk, text);
            std::lock_guard<std::mutex> lock(mutex_);
            Slot &slot = slots_[static_cast<size_t>(chunk) % slots_.size()];
            slot.text.swap(text);
            slot.made = made;
            slot.ready = true;
            // A failed chunk is the last taken: none after it need begin.
            if (!made) stop_ = true;
            done_.notify_all();
        }
    }

    // The calling thread's loop: each chunk in order, once it is made.
    void take_all(const std::function<bool(long, std::string &, bool)> &take) {
        std::string text;
        for (long chunk = 0; chunk < count_; chunk++) {
            bool made;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                Slot &slot = slots_[static_cast<size_t>(chunk) % slots_.size()];
                done_.wait(lock, [&] { return slot.ready; });
                text.swap(slot.text);
                made = slot.made;
                // Cleared before taken_ moves on, as the slot's next chunk may begin from then on
                // and sets ready itself.
                slot.ready = false;
                taken_ = chunk + 1;
                room_.notify_all();
            }
            // A failed chunk is still handed to take, with made false, and then ends the loop.
            if (!take(chunk, text, made) || !made) break;
        }
        // Needed after an early end: workers waiting for room would otherwise sleep on and the
        // join in ordered_chunks would hang.
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
        room_.notify_all();
    }

  private:
    long ahead() const { return static_cast<long>(slots_.size()); }
    const long count_;
    std::vector<Slot> slots_;
    // Held by reference: the caller's function must outlive the workers, which ordered_chunks
    // joins before it returns.
    const std::function<bool(long, std::string &)> &make_;
    std::mutex mutex_;
    std::condition_variable room_, done_;
    long next_ = 0, taken_ = 0;
    bool stop_ = false;
};

}  // namespace

void ordered_chunks(long count, int threads, const std::function<bool(long, std::string &)> &make,
                    const std::function<bool(long, std::string &, bool)> &take) {
    // No more workers than chunks: 8 threads for 3 chunks gives 3 workers and 6 slots. A count of
    // 0 gives no workers, and one slot.
    const long workers = std::min<long>(std::max(threads, 1), count);
    std::vector<std::thread> started;
    Chunks chunks(count, static_cast<size_t>(std::max<long>(2 * workers, 1)), make);
    if (workers > 1) {
        for (long i = 0; i < workers; i++) {
            try {
                started.emplace_back([&chunks] { chunks.work(); });
            } catch (const std::system_error &) {
                break;  // the ones started do the work
            }
        }
    }
    // With a single worker, or when no thread could start, the calling thread makes and takes each
    // chunk in turn, ending on the same conditions.
    if (started.empty()) {
        std::string text;
        for (long chunk = 0; chunk < count; chunk++) {
            text.clear();
            const bool made = make(chunk, text);
            if (!take(chunk, text, made) || !made) return;
        }
        return;
    }
    chunks.take_all(take);
    for (std::thread &t : started) t.join();
}

int listing_threads() {
    // Being set is enough, whatever the value, even an empty one.
    if (std::getenv("DBNOTHREADS")) return 1;
    const int cpus = sysncpu();
    return std::clamp(cpus, 1, 8);
}

}  // namespace lgdb
