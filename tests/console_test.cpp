// The process console on real descriptors: the end of a part (flush_terminal)
// delivers the error stream to a terminal at once, while a pipe or a file
// takes the same bytes at the next delivery: once kErrBufferLimit bytes are
// held, or at a look at the clock kMaxHoldBack after the last delivery.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "driver/console.h"

namespace tarnex {
namespace {

// Puts `fd` in the place of descriptor 2 for the life of the object.
class ErrorStreamOn {
public:
    explicit ErrorStreamOn(int fd) : saved_(::dup(2)) { ::dup2(fd, 2); }
    ~ErrorStreamOn() {
        ::dup2(saved_, 2);
        ::close(saved_);
    }
    ErrorStreamOn(const ErrorStreamOn&) = delete;
    ErrorStreamOn& operator=(const ErrorStreamOn&) = delete;

private:
    int saved_;
};

// What can be read from `fd` within `wait_ms` milliseconds, without blocking after that.
std::string available(int fd, int wait_ms) {
    std::string got;
    pollfd p{fd, POLLIN, 0};
    while (::poll(&p, 1, got.empty() ? wait_ms : 0) == 1 && (p.revents & POLLIN)) {
        char buffer[256];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
}

TEST(ProcessConsole, APipeTakesTheStatusBytesAtTheNextDeliveryNotAtAPartsEnd) {
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    {
        ErrorStreamOn on_pipe(pipe_fds[1]);
        ProcessConsole console;
        console.err("Part,Line");
        console.flush_terminal();
        EXPECT_EQ(available(pipe_fds[0], 50), "");
        console.flush();
        EXPECT_EQ(available(pipe_fds[0], 1000), "Part,Line");
    }
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
}

// A temporary file as the error stream, and what it holds so far.
class ErrorFile {
public:
    ErrorFile() : file_(std::tmpfile()), on_file_(fileno(file_)) {}
    ~ErrorFile() { std::fclose(file_); }
    ErrorFile(const ErrorFile&) = delete;
    ErrorFile& operator=(const ErrorFile&) = delete;
    long size() const { return ::lseek(fileno(file_), 0, SEEK_END); }

private:
    std::FILE* file_;
    ErrorStreamOn on_file_;
};

// Fewer writes than a clock look takes: only the held bytes decide.
TEST(ProcessConsole, AFileTakesTheHeldBytesWhenTheyReachTheLimit) {
    static_assert(ProcessConsole::kWritesPerClockLook > 3);
    constexpr auto kLimit = static_cast<long>(ProcessConsole::kErrBufferLimit);
    ErrorFile file;
    ProcessConsole console;
    console.err(std::string(ProcessConsole::kErrBufferLimit - 2, 'x'));
    console.err("y");
    EXPECT_EQ(file.size(), 0);
    console.err("zz");
    EXPECT_EQ(file.size(), kLimit + 1);
    console.err("after");
    EXPECT_EQ(file.size(), kLimit + 1);
    console.flush();
    EXPECT_EQ(file.size(), kLimit + 6);
}

// A few bytes held past the hold-back go out at the next look at the clock.
TEST(ProcessConsole, AFileTakesTheHeldBytesAtTheFirstClockLookAfterTheHoldBack) {
    ErrorFile file;
    ProcessConsole console;
    console.err("a");
    std::this_thread::sleep_for(ProcessConsole::kMaxHoldBack * 2);
    for (unsigned i = 1; i + 1 < ProcessConsole::kWritesPerClockLook; ++i) console.err("b");
    EXPECT_EQ(file.size(), 0);
    console.err("c");
    EXPECT_EQ(file.size(), static_cast<long>(ProcessConsole::kWritesPerClockLook));
}

TEST(ProcessConsole, ATerminalIsBroughtUpToDateAtAPartsEnd) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        if (master >= 0) ::close(master);
        GTEST_SKIP() << "no pseudo-terminal on this machine";
    }
    const int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    {
        ErrorStreamOn on_terminal(terminal);
        ProcessConsole console;
        console.err("Part,Line");
        console.flush_terminal();
        EXPECT_EQ(available(master, 1000), "Part,Line");
    }
    ::close(terminal);
    ::close(master);
}

}  // namespace
}  // namespace tarnex
