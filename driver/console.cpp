#include "driver/console.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace tarnex {

namespace {

constexpr std::size_t kErrBufferLimit = 1 << 16;
constexpr auto kMaxHoldBack = std::chrono::milliseconds(40);
// Reading the clock costs little, but not nothing: look at it every few writes.
constexpr unsigned kWritesPerClockLook = 8;

// Writes all of `data` and passes it on at once. A console that is gone
// leaves nothing sensible to do, so a failure is not reported.
void write_all(std::FILE* stream, std::string_view data) {
    if (!data.empty()) std::fwrite(data.data(), 1, data.size(), stream);
    std::fflush(stream);
}

}  // namespace

void open_closed_standard_descriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free descriptor is `fd`, the ones below it being open.
        const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened != fd && opened >= 0) ::close(opened);
    }
}

ProcessConsole::~ProcessConsole() { flush(); }

void ProcessConsole::deliver_err() {
    write_all(stderr, pending_);
    pending_.clear();
    last_delivery_ = std::chrono::steady_clock::now();
    writes_since_clock_ = 0;
}

void ProcessConsole::err(std::string_view text) {
    pending_.append(text);
    if (pending_.size() >= kErrBufferLimit) {
        deliver_err();
        return;
    }
    if (++writes_since_clock_ >= kWritesPerClockLook) {
        writes_since_clock_ = 0;
        if (std::chrono::steady_clock::now() - last_delivery_ >= kMaxHoldBack) deliver_err();
    }
}

void ProcessConsole::out(std::string_view text) {
    if (!pending_.empty()) deliver_err();
    write_all(stdout, text);
}

void ProcessConsole::flush() {
    if (!pending_.empty()) deliver_err();
}

}  // namespace tarnex
