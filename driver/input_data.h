// The bytes of an input file: mapped read-only where the file allows it, read
// into memory otherwise. Past the last byte at least kSlack more bytes can be
// read (they are no part of the input), so that a reader may scan in words.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tarnex {

class InputData {
public:
    static constexpr std::size_t kSlack = 64;

    InputData() : InputData(std::string()) {}
    // Bytes held in memory.
    explicit InputData(std::string bytes);
    InputData(InputData&& other) noexcept;
    InputData& operator=(InputData&& other) noexcept;
    InputData(const InputData&) = delete;
    InputData& operator=(const InputData&) = delete;
    ~InputData();

    // The file named: mapped when it is a regular file that can be mapped,
    // read whole otherwise (a pipe, a FIFO, a file system that refuses the
    // mapping); nothing when it cannot be opened or read.
    static std::optional<InputData> load(const std::string& name);

    std::string_view bytes() const { return std::string_view(data_, size_); }
    bool mapped() const { return mapping_ != nullptr; }

private:
    void release();
    void take(InputData& other) noexcept;

    std::string owned_;  // the bytes and the slack, when held in memory
    void* mapping_ = nullptr;
    std::size_t mapping_size_ = 0;
    const char* data_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace tarnex
