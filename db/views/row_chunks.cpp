// The chunks of RowChunks: memory mapped for each, so that a chunk given
// back leaves the process at once rather than staying in an allocator's
// arena, so that a view's rows are held once, not twice, while they are
// copied.  The chunks are not populated as they are mapped: populating
// holds the process's mapping lock, on which every other worker's page
// faults then wait, and a join with many workers ran slower so.
#include "views/row_chunks.h"

#include <sys/mman.h>

#include "p_host.h"

namespace lg_views {

void RowChunks::grow() {
    if (!chunks_.empty()) chunks_.back().rows = static_cast<size_t>(at_ - chunks_.back().data) / row_;
    size_t bytes = chunks_.empty() ? kFirstChunk : chunks_.back().bytes * 2;
    if (bytes > kLargestChunk) bytes = kLargestChunk;
    if (bytes < row_) bytes = row_;
    void *data = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (data == MAP_FAILED) elog_out_of_memory(__FILE__, __LINE__, __func__, bytes, "rows of a view");
    chunks_.push_back(Chunk{static_cast<char *>(data), bytes, 0});
    at_ = static_cast<char *>(data);
    left_ = bytes / row_;
}

void RowChunks::move_to(char *to) {
    if (!chunks_.empty()) chunks_.back().rows = static_cast<size_t>(at_ - chunks_.back().data) / row_;
    for (Chunk &c : chunks_) {
        const size_t bytes = c.rows * row_;
        if (bytes) std::memcpy(to, c.data, bytes);
        to += bytes;
        munmap(c.data, c.bytes);
    }
    chunks_.clear();
    count_ = left_ = 0;
    at_ = nullptr;
}

void RowChunks::release() {
    for (Chunk &c : chunks_) munmap(c.data, c.bytes);
    chunks_.clear();
    count_ = left_ = 0;
    at_ = nullptr;
}

void RowChunks::take(RowChunks &other) {
    row_ = other.row_;
    count_ = other.count_;
    left_ = other.left_;
    at_ = other.at_;
    chunks_ = std::move(other.chunks_);
    other.chunks_.clear();
    other.count_ = other.left_ = 0;
    other.at_ = nullptr;
}

}  // namespace lg_views
