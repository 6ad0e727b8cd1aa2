// Every file a run opens goes through a FileSystem, so that a whole conversion
// can run on disk or entirely in memory (tests, fuzzing).
//
// Output files are written under a temporary name and put in place by commit(),
// so that a failed run never leaves a half-written TX3 file under its real name
// and never empties an existing one.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tarnex {

class OutputFile {
public:
    virtual ~OutputFile() = default;
    virtual void write(std::string_view data) = 0;
    // True once any write has failed; the data is then incomplete.
    virtual bool failed() const = 0;
    // Completes the file under its real name. Returns false (with a reason)
    // when the data could not be written whole; the file is then removed.
    virtual bool commit(std::string& reason) = 0;
    // Drops the file; nothing appears under the real name.
    virtual void abandon() = 0;
};

class FileSystem {
public:
    virtual ~FileSystem() = default;
    // The whole content of a file, or nothing when it cannot be opened for reading.
    virtual std::optional<std::string> read_file(const std::string& name) = 0;
    // A new output file, or nullptr when it cannot be created.
    virtual std::unique_ptr<OutputFile> create(const std::string& name) = 0;
    // True when both names lead to the same existing file.
    virtual bool same_file(const std::string& a, const std::string& b) = 0;
};

// The real file system of the process.
class DiskFileSystem final : public FileSystem {
public:
    std::optional<std::string> read_file(const std::string& name) override;
    std::unique_ptr<OutputFile> create(const std::string& name) override;
    bool same_file(const std::string& a, const std::string& b) override;
};

// Files kept in memory. Names are compared exactly. Outputs named in
// `unwritable` cannot be created; `fail_writes_to` makes every write to that
// output fail.
class MemoryFileSystem final : public FileSystem {
public:
    std::map<std::string, std::string> files;
    std::map<std::string, bool> unwritable;
    std::string fail_writes_to;

    std::optional<std::string> read_file(const std::string& name) override;
    std::unique_ptr<OutputFile> create(const std::string& name) override;
    bool same_file(const std::string& a, const std::string& b) override;
};

}  // namespace tarnex
