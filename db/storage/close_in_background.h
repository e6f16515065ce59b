// Letting go of the last descriptor of a large file that nothing needs any
// more: the file a rewrite replaced.  Closing it there makes the file
// system free every cached page of the old file before close returns,
// which takes longer than writing the new file did; the caller's change is
// made and visible by then, so the close runs on a thread of its own.
//
// Safe from several threads.  A process that ends before the thread has
// closed the file leaves it to the kernel, which does the same work at exit.
#pragma once

#include <cstddef>

namespace lg_storage {

// Files at least this long are closed on a thread of their own.
constexpr size_t kCloseInBackground = size_t{8} << 20;

// Closes fd, a descriptor of a file of `size` bytes that this process no
// longer maps and holds no lock on: at once when the file is small or no
// thread can be started, else on a detached thread.  What the close
// reports is not waited for; nothing in the file is written by it.
void close_in_background(int fd, size_t size);

}  // namespace lg_storage
