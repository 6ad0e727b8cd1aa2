// The bytes of an input file: mapped read-only where the file allows it, read
// into memory otherwise. Past the last byte at least kSlack more bytes can be
// read (they are no part of the input), so that a reader may scan in words.
//
// A mapped file that another process truncates cannot end the process: a
// read of a page the file no longer has reads zeros from then on, and
// changed() tells the owner that the bytes it read are not the file's.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tarnex {

struct Mapping;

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
    // True when the mapped file was cut short since it was mapped: a page of
    // it was gone when read, or the file is now shorter than its mapping.
    // Bytes held in memory never change.
    bool changed() const;

private:
    void release();
    void take(InputData& other) noexcept;

    std::string owned_;  // the bytes and the slack, when held in memory
    std::unique_ptr<Mapping> mapping_;
    const char* data_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace tarnex
