// The process console on real descriptors: the end of a part (flush_terminal)
// delivers the error stream to a terminal at once, while a pipe or a file
// takes the same bytes at the next delivery.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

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
