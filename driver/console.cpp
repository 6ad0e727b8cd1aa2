#include "driver/console.h"

#include <cerrno>
#include <unistd.h>

namespace tarnex {

namespace {

constexpr std::size_t kErrBufferLimit = 1 << 16;
constexpr auto kMaxHoldBack = std::chrono::milliseconds(40);
// Reading the clock costs little, but not nothing: look at it every few writes.
constexpr unsigned kWritesPerClockLook = 8;

void write_all(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return;  // console gone: nothing sensible left to do
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
}

}  // namespace

ProcessConsole::~ProcessConsole() { flush(); }

void ProcessConsole::deliver_err() {
    write_all(2, pending_);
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
    write_all(1, text);
}

void ProcessConsole::flush() {
    if (!pending_.empty()) deliver_err();
}

}  // namespace tarnex
