// The rows one worker of a join or a subset keeps, gathered in chunks
// that are never moved or grown, so that keeping a row costs one copy and
// no reallocation; the chunks grow in size as the rows come, so that the
// memory held follows the rows kept, not the records examined.  The rows
// are then copied once, in order, into the result view's block, each
// chunk given back as soon as it is copied.
#pragma once

#include <cstddef>
#include <cstring>
#include <vector>

namespace lg_views {

class RowChunks {
  public:
    explicit RowChunks(size_t row_bytes = 0) : row_(row_bytes) {}
    ~RowChunks() { release(); }
    RowChunks(RowChunks &&other) noexcept { take(other); }
    RowChunks &operator=(RowChunks &&other) noexcept {
        if (this != &other) {
            release();
            take(other);
        }
        return *this;
    }
    RowChunks(const RowChunks &) = delete;
    RowChunks &operator=(const RowChunks &) = delete;

    // Appends one row of row_bytes bytes (more than 0).
    void add(const void *row) {
        if (left_ == 0) grow();
        std::memcpy(at_, row, row_);
        at_ += row_;
        left_--;
        count_++;
    }

    size_t count() const { return count_; }
    size_t row_bytes() const { return row_; }

    // Copies every row, in order, to `to` (room for count() rows), giving
    // back each chunk once copied; empty afterwards.
    void move_to(char *to);

    // The chunks' sizes: the first, and the most any one grows to.
    static constexpr size_t kFirstChunk = size_t{64} << 10;
    static constexpr size_t kLargestChunk = size_t{1} << 20;

  private:
    struct Chunk {
        char *data;
        size_t bytes;  // mapped
        size_t rows;   // held
    };
    void grow();
    void release();
    void take(RowChunks &other);

    size_t row_ = 0, count_ = 0, left_ = 0;
    char *at_ = nullptr;
    std::vector<Chunk> chunks_;
};

}  // namespace lg_views
