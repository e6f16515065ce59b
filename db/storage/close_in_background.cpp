// A replaced file's last descriptor closed off the caller's path
// (close_in_background.h).
#include "storage/close_in_background.h"

#include <system_error>
#include <thread>

#include "lg/host.h"

namespace lg_storage {

void close_in_background(int fd, size_t size) {
    if (fd < 0) return;
    if (size >= kCloseInBackground) {
        try {
            std::thread([fd] { reclose(fd); }).detach();
            return;
        } catch (const std::system_error &) {
            // No thread to be had: the caller waits for the close instead.
        }
    }
    reclose(fd);
}

}  // namespace lg_storage
