// Console streams of a run: the standard error stream (banner, status line,
// messages, instructions) and the standard output stream (skipped-entity report
// and the continuation-file message).
//
// Status bytes are written in order and reach the error stream promptly; writes
// may be coalesced, but everything written to the error stream is delivered
// before any standard-output text that follows it.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>

namespace tarnex {

class Console {
public:
    virtual ~Console() = default;
    virtual void err(std::string_view text) = 0;
    virtual void out(std::string_view text) = 0;
    // Delivers everything written so far.
    virtual void flush() = 0;
    // A point where a terminal is brought up to date (the end of a part):
    // delivers everything written so far when the error stream is a
    // terminal. A file or a pipe takes the same bytes at the next delivery,
    // in fewer and larger writes.
    virtual void flush_terminal() { flush(); }
    // Delivers the standard output text written so far. False, with the
    // system's reason, when any of it could not be written.
    virtual bool out_delivered(std::string& reason) = 0;
};

// Fewer bytes for a terminal that show the same: takes the error stream as it
// is written and hands on, at each settle(), the bytes that bring the terminal
// from what it showed at the last settle to what the whole stream would have
// left on it, cursor included. Within a line only printable ASCII and
// backspaces are followed; a line that holds any other byte is passed on
// unchanged from that byte to its line feed.
class TerminalFilter {
public:
    // Takes bytes of the stream; appends to `out` what must go on now.
    void write(std::string_view bytes, std::string& out);
    // Appends to `out` the bytes that make the terminal show the line as it stands.
    void settle(std::string& out);

private:
    static constexpr std::size_t kMaxColumns = 512;  // a longer line is passed on unchanged

    std::string row_;  // the current line as the whole stream leaves it
    std::size_t cursor_ = 0;
    std::string shown_;  // the current line as the terminal shows it
    std::size_t shown_cursor_ = 0;
    bool passing_ = false;  // the rest of this line goes on unchanged
};

// Console of the process: file descriptors 2 and 1, the error stream coalesced
// in a small buffer that is delivered when it fills, when the last delivery is
// more than a few hundredths of a second old, before standard output, and on
// flush. When the error stream is a terminal, what is delivered is what a
// TerminalFilter makes of it, and every line feed is delivered at once.
class ProcessConsole final : public Console {
public:
    ProcessConsole();
    ProcessConsole(const ProcessConsole&) = delete;
    ProcessConsole& operator=(const ProcessConsole&) = delete;
    ~ProcessConsole() override;

    void err(std::string_view text) override;
    void out(std::string_view text) override;
    void flush() override;
    void flush_terminal() override;
    bool out_delivered(std::string& reason) override;

    // The error stream of a file or a pipe is handed on once this many bytes
    // are held, or when a look at the clock finds kMaxHoldBack gone since the
    // last delivery: each write to a file costs the system a fixed price
    // besides its bytes, and a run writes tens of megabytes of status line.
    static constexpr std::size_t kErrBufferLimit = 1 << 20;
    // Room beyond the limit for the text that reaches it: a status update
    // fits many times over, a longer text grows the buffer.
    static constexpr std::size_t kErrBufferRoom = 4096;
    static constexpr auto kMaxHoldBack = std::chrono::milliseconds(40);
    // Reading the clock costs little, but not nothing: it is looked at every
    // this many writes.
    static constexpr unsigned kWritesPerClockLook = 8;

private:
    void deliver_err();
    // A monotonic clock for the hold-back: a coarse one where the system has
    // it (its few milliseconds of resolution are far below the hold-back,
    // and it is read in a fraction of the precise one's time).
    static std::chrono::nanoseconds clock_now();

    std::string pending_;
    bool terminal_ = false;
    TerminalFilter filter_;
    std::chrono::nanoseconds last_delivery_ = clock_now();
    unsigned writes_since_clock_ = 0;
    int out_error_ = 0;  // the first failure of a write to the standard output
};

// Opens /dev/null on each of the descriptors 0, 1 and 2 that is closed, so
// that no file the process opens later takes the place of a standard stream.
// Called first thing, before any file is opened.
void open_closed_standard_descriptors();

// Console that keeps both streams in memory, for tests and the fuzzer. With
// `out_failure` set, the standard output takes nothing and gives that reason.
class MemoryConsole final : public Console {
public:
    std::string out_failure;

    void err(std::string_view text) override { err_.append(text); }
    void out(std::string_view text) override {
        if (out_failure.empty()) out_.append(text);
    }
    void flush() override {}
    bool out_delivered(std::string& reason) override {
        reason = out_failure;
        return out_failure.empty();
    }

    const std::string& err_text() const { return err_; }
    const std::string& out_text() const { return out_; }

private:
    std::string err_;
    std::string out_;
};

}  // namespace tarnex
