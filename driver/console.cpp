#include "driver/console.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace tarnex {

namespace {

// Writes all of `data` and passes it on at once. Returns 0, or the error of
// a write that failed; during a conversion a console that is gone leaves
// nothing sensible to do, so the callers there do not look.
int write_all(std::FILE* stream, std::string_view data) {
    errno = 0;
    bool ok = data.empty() || std::fwrite(data.data(), 1, data.size(), stream) == data.size();
    ok = std::fflush(stream) == 0 && ok;
    return ok ? 0 : (errno != 0 ? errno : EIO);
}

constexpr std::uint64_t kEachByte = 0x0101010101010101;
constexpr std::uint64_t kHighBits = 0x8080808080808080;

std::uint64_t load_word(const char* p) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
}

// The number of printable ASCII characters (' ' to '~') that `bytes` starts
// with, eight at a time. When no byte has its high bit set, no per-byte sum
// carries into its neighbour: adding 0x60 sets the high bit of every byte from
// ' ' up, adding 1 that of DEL alone.
std::size_t printable_run(std::string_view bytes, std::size_t from) {
    std::size_t i = from;
    for (; i + 8 <= bytes.size(); i += 8) {
        const std::uint64_t w = load_word(bytes.data() + i);
        if (((w | ~(w + 0x60 * kEachByte) | (w + kEachByte)) & kHighBits) != 0) break;
    }
    while (i < bytes.size() && bytes[i] >= ' ' && bytes[i] <= '~') ++i;
    return i - from;
}

// The number of backspaces that `bytes` starts with, eight at a time.
std::size_t backspace_run(std::string_view bytes, std::size_t from) {
    std::size_t i = from;
    while (i + 8 <= bytes.size() && load_word(bytes.data() + i) == '\b' * kEachByte) i += 8;
    while (i < bytes.size() && bytes[i] == '\b') ++i;
    return i - from;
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

void TerminalFilter::write(std::string_view bytes, std::string& out) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        if (passing_) {
            const std::size_t lf = bytes.find('\n', i);
            const std::size_t end = lf == std::string_view::npos ? bytes.size() : lf + 1;
            out.append(bytes.substr(i, end - i));
            i = end;
            if (lf != std::string_view::npos) {
                passing_ = false;
                row_.clear();
                shown_.clear();
                cursor_ = shown_cursor_ = 0;
            }
            continue;
        }
        const char c = bytes[i];
        if (c >= ' ' && c <= '~') {
            const std::size_t n = printable_run(bytes, i);
            if (cursor_ + n > kMaxColumns) {
                settle(out);
                passing_ = true;
                continue;
            }
            if (row_.size() < cursor_ + n) row_.resize(cursor_ + n);
            std::memcpy(row_.data() + cursor_, bytes.data() + i, n);
            cursor_ += n;
            i += n;
        } else if (c == '\b') {
            const std::size_t n = backspace_run(bytes, i);
            cursor_ = cursor_ > n ? cursor_ - n : 0;  // a terminal does not move back past the first column
            i += n;
        } else if (c == '\n') {
            settle(out);
            out += '\n';
            row_.clear();
            shown_.clear();
            cursor_ = shown_cursor_ = 0;
            ++i;
        } else {
            settle(out);
            passing_ = true;
        }
    }
}

void TerminalFilter::settle(std::string& out) {
    if (passing_) return;
    // The line only ever grows, so the terminal's line is no longer than the
    // stream's; the columns from the first to the last that differ are written
    // again, the cursor moved there by backspaces or by writing what is shown.
    std::size_t first = 0;
    while (first < shown_.size() && shown_[first] == row_[first]) ++first;
    std::size_t last = row_.size();
    if (shown_.size() == row_.size())
        while (last > first && shown_[last - 1] == row_[last - 1]) --last;
    auto move_to = [&](std::size_t column) {
        if (shown_cursor_ > column)
            out.append(shown_cursor_ - column, '\b');
        else
            out.append(row_, shown_cursor_, column - shown_cursor_);
        shown_cursor_ = column;
    };
    if (first < last) {
        move_to(first);
        out.append(row_, first, last - first);
        shown_cursor_ = last;
        shown_ = row_;
    }
    move_to(cursor_);
}

ProcessConsole::ProcessConsole() : terminal_(::isatty(2) == 1) {
    // A file or a pipe takes the status line in deliveries of kErrBufferLimit
    // bytes: the buffer is made that large at once rather than by doublings,
    // each of which copies what it holds.
    if (!terminal_) pending_.reserve(kErrBufferLimit + kErrBufferRoom);
}

std::chrono::nanoseconds ProcessConsole::clock_now() {
#if defined(CLOCK_MONOTONIC_COARSE)
    timespec now{};
    if (::clock_gettime(CLOCK_MONOTONIC_COARSE, &now) == 0)
        return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
#endif
    return std::chrono::steady_clock::now().time_since_epoch();
}

ProcessConsole::~ProcessConsole() { flush(); }

void ProcessConsole::deliver_err() {
    if (terminal_) filter_.settle(pending_);
    write_all(stderr, pending_);
    pending_.clear();
    last_delivery_ = clock_now();
    writes_since_clock_ = 0;
}

void ProcessConsole::err(std::string_view text) {
    if (terminal_) {
        filter_.write(text, pending_);
        // A line of its own (a heading, an error) stands on the terminal at once.
        if (text.find('\n') != std::string_view::npos) {
            deliver_err();
            return;
        }
    } else {
        pending_.append(text);
    }
    if (pending_.size() >= kErrBufferLimit) {
        deliver_err();
        return;
    }
    if (++writes_since_clock_ >= kWritesPerClockLook) {
        writes_since_clock_ = 0;
        if (clock_now() - last_delivery_ >= kMaxHoldBack) deliver_err();
    }
}

void ProcessConsole::out(std::string_view text) {
    if (!pending_.empty() || terminal_) deliver_err();
    const int error = write_all(stdout, text);
    if (out_error_ == 0) out_error_ = error;
}

bool ProcessConsole::out_delivered(std::string& reason) {
    if (out_error_ == 0) return true;
    reason = std::strerror(out_error_);
    return false;
}

void ProcessConsole::flush() {
    if (!pending_.empty() || terminal_) deliver_err();
}

void ProcessConsole::flush_terminal() {
    if (terminal_) deliver_err();
}

}  // namespace tarnex
