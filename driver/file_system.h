// Every file a run opens goes through a FileSystem, so that a whole conversion
// can run on disk or entirely in memory (tests, fuzzing).
//
// The output files of a run form one set: each is written under a temporary
// name, and all of them are put in place together once the last one is
// complete. Until then the files they replace stay as they are; a set that is
// not put in place leaves no file behind.
//
// On disk a temporary file lies beside its final name and is called
// ".NAME.tarnex-XXXXXX" (NAME the final file name, six random letters or
// digits); only a killed run (SIGKILL) can leave such files behind. A final
// name that is a symbolic link stays a link: the file is put in place at the
// end of its chain of links, the temporary file beside it.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "driver/input_data.h"

namespace tarnex {

class OutputFile {
public:
    virtual ~OutputFile() = default;
    virtual void write(std::string_view data) = 0;
    // True once any write has failed; the data is then incomplete.
    virtual bool failed() const = 0;
    // Completes the data under the temporary name. Returns false (with a
    // reason) when it could not be written whole.
    virtual bool finish(std::string& reason) = 0;
};

// The output files of one run. Destroyed before commit() succeeded, it
// removes every temporary file and leaves the files it would have replaced.
class OutputSet {
public:
    virtual ~OutputSet() = default;
    // A new file of the set under a temporary name, owned by the set, or
    // nullptr when it cannot be created.
    virtual OutputFile* create(const std::string& name) = 0;
    // After create() returned nullptr for an existing file that could be
    // written in place: why no temporary file could be made beside it (the
    // system's reason, such as "Permission denied"). Empty after any other
    // failure.
    virtual const std::string& replace_failure() const = 0;
    // Puts every file of the set in place, all of them finished. On failure
    // returns false with the name of the file that failed and the reason;
    // every final name then holds what it held before.
    virtual bool commit(std::string& failed_name, std::string& reason) = 0;
};

class FileSystem {
public:
    virtual ~FileSystem() = default;
    // The whole content of a file, or nothing when it cannot be opened for reading.
    virtual std::optional<InputData> read_file(const std::string& name) = 0;
    // An empty set of output files.
    virtual std::unique_ptr<OutputSet> output_set() = 0;
    // True when both names lead to the same existing file.
    virtual bool same_file(const std::string& a, const std::string& b) = 0;
};

// The temporary files of the output sets on disk that are not yet put in
// place, kept where a signal handler can remove them.
class TemporaryFiles;

// The real file system of the process.
class DiskFileSystem final : public FileSystem {
public:
    DiskFileSystem();
    DiskFileSystem(const DiskFileSystem&) = delete;
    DiskFileSystem& operator=(const DiskFileSystem&) = delete;
    ~DiskFileSystem() override;

    std::optional<InputData> read_file(const std::string& name) override;
    std::unique_ptr<OutputSet> output_set() override;
    bool same_file(const std::string& a, const std::string& b) override;

    // From now on SIGINT, SIGTERM, SIGHUP and SIGPIPE remove the temporary
    // files of this file system and then end the process as the signal does
    // by default. A signal that is ignored stays ignored. One file system of
    // the process at a time may ask for this.
    void clean_up_on_signals();

private:
    std::unique_ptr<TemporaryFiles> temporaries_;
};

// Files kept in memory. Names are compared exactly. Outputs named in
// `unwritable` cannot be created; outputs named in `no_temporary` cannot be
// created either, and when they exist in `files` the reason given is the
// create failure (a folder that may not be written); `fail_writes_to` makes
// every write to that output fail.
class MemoryFileSystem final : public FileSystem {
public:
    std::map<std::string, std::string> files;
    std::map<std::string, bool> unwritable;
    std::map<std::string, std::string> no_temporary;
    std::string fail_writes_to;

    std::optional<InputData> read_file(const std::string& name) override;
    std::unique_ptr<OutputSet> output_set() override;
    bool same_file(const std::string& a, const std::string& b) override;
};

}  // namespace tarnex
