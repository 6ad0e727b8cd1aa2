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
};

// Console of the process: file descriptors 2 and 1, the error stream coalesced
// in a small buffer that is delivered when it fills, when the last delivery is
// more than a few hundredths of a second old, before standard output, and on flush.
class ProcessConsole final : public Console {
public:
    ProcessConsole() = default;
    ProcessConsole(const ProcessConsole&) = delete;
    ProcessConsole& operator=(const ProcessConsole&) = delete;
    ~ProcessConsole() override;

    void err(std::string_view text) override;
    void out(std::string_view text) override;
    void flush() override;

private:
    void deliver_err();

    std::string pending_;
    std::chrono::steady_clock::time_point last_delivery_ = std::chrono::steady_clock::now();
    unsigned writes_since_clock_ = 0;
};

// Opens /dev/null on each of the descriptors 0, 1 and 2 that is closed, so
// that no file the process opens later takes the place of a standard stream.
// Called first thing, before any file is opened.
void open_closed_standard_descriptors();

// Console that keeps both streams in memory, for tests and the fuzzer.
class MemoryConsole final : public Console {
public:
    void err(std::string_view text) override { err_.append(text); }
    void out(std::string_view text) override { out_.append(text); }
    void flush() override {}

    const std::string& err_text() const { return err_; }
    const std::string& out_text() const { return out_; }

private:
    std::string err_;
    std::string out_;
};

}  // namespace tarnex
