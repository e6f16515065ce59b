// A worker's rows gathered in chunks: every row comes back once, in the
// order added, whatever the row size and wherever the chunks end, and the
// rows are gone from the chunks once copied.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "views/row_chunks.h"

namespace {

using lg_views::RowChunks;

// Row i of `size` bytes: its number, then bytes that depend on it and on
// their place, so that a row copied from the wrong place or cut short shows.
std::vector<unsigned char> row_of(size_t i, size_t size) {
    std::vector<unsigned char> row(size);
    for (size_t b = 0; b < size; b++) row[b] = static_cast<unsigned char>(i * 31 + b * 7 + (i >> 8));
    std::memcpy(row.data(), &i, sizeof i < size ? sizeof i : size);
    return row;
}

TEST(RowChunks, RowsComeBackInOrderAcrossChunkEnds) {
    const size_t first = RowChunks::kFirstChunk;
    struct Case {
        size_t row_bytes, rows;
    } cases[] = {
        {32, 0},
        {32, 1},
        {32, first / 32 - 1},
        {32, first / 32},
        {32, first / 32 + 1},
        {64, 3 * first / 64 + 1},              // into the second chunk's double size
        {96, 40000},                           // rows that do not fill a chunk exactly, up to the largest
        {24, RowChunks::kLargestChunk / 24 * 3 + 5},
        {first + 8, 3},                        // a row larger than the first chunk
    };
    for (const Case &c : cases) {
        RowChunks chunks(c.row_bytes);
        for (size_t i = 0; i < c.rows; i++) chunks.add(row_of(i, c.row_bytes).data());
        ASSERT_EQ(chunks.count(), c.rows) << c.row_bytes << " x " << c.rows;
        // Moved before being copied out: a worker's rows are moved with it.
        RowChunks moved = std::move(chunks);
        EXPECT_EQ(chunks.count(), 0u);
        std::vector<unsigned char> out(c.rows * c.row_bytes + 1, 0xa5);
        moved.move_to(reinterpret_cast<char *>(out.data()));
        EXPECT_EQ(moved.count(), 0u);
        EXPECT_EQ(out.back(), 0xa5) << "written past the rows: " << c.row_bytes << " x " << c.rows;
        for (size_t i = 0; i < c.rows; i++) {
            const std::vector<unsigned char> want = row_of(i, c.row_bytes);
            ASSERT_EQ(std::memcmp(out.data() + i * c.row_bytes, want.data(), c.row_bytes), 0)
                << "row " << i << " of " << c.row_bytes << " x " << c.rows;
        }
        // Used again after being emptied.
        moved.add(row_of(7, c.row_bytes).data());
        std::vector<unsigned char> again(c.row_bytes);
        moved.move_to(reinterpret_cast<char *>(again.data()));
        EXPECT_EQ(again, row_of(7, c.row_bytes));
    }
}

}  // namespace
