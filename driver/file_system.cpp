#include "driver/file_system.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <thread>
#include <vector>

namespace tarnex {

// Names of temporary files that exist on disk and are not yet put in place.
// The list changes only while the cleaning signals are held back, so the
// handler never sees it half changed.
class TemporaryFiles {
public:
    void add(const std::string& name) { names_.push_back(name); }
    void forget(const std::string& name) {
        for (std::size_t i = 0; i < names_.size(); ++i) {
            if (names_[i] == name) {
                names_[i] = std::move(names_.back());
                names_.pop_back();
                return;
            }
        }
    }
    // Only what a signal handler may do: unlink each file.
    void unlink_all() const noexcept {
        for (const std::string& name : names_) ::unlink(name.c_str());
    }

private:
    std::vector<std::string> names_;
};

namespace {

constexpr std::size_t kOutputBuffer = 1 << 20;
constexpr std::size_t kDirectWrite = 1 << 16;  // a write this large is not worth a copy into the buffer
constexpr int kCleaningSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

// The one thing a signal handler can reach: the temporary files to remove.
std::atomic<const TemporaryFiles*> signal_cleanup{nullptr};

extern "C" void remove_temporaries_and_end(int signal_number) {
    if (const TemporaryFiles* temporaries = signal_cleanup.load()) temporaries->unlink_all();
    // The handler was installed to reset itself: the signal raised again,
    // delivered when this returns, ends the process as it would have.
    ::raise(signal_number);
}

// Holds back the cleaning signals for its lifetime.
class SignalHold {
public:
    SignalHold() {
        sigset_t set;
        sigemptyset(&set);
        for (int s : kCleaningSignals) sigaddset(&set, s);
        sigprocmask(SIG_BLOCK, &set, &saved_);
    }
    SignalHold(const SignalHold&) = delete;
    SignalHold& operator=(const SignalHold&) = delete;
    ~SignalHold() { sigprocmask(SIG_SETMASK, &saved_, nullptr); }

private:
    sigset_t saved_;
};

// ".NAME.tarnex-XXXXXX" beside `final_path`, a name that no file has yet.
std::string temporary_name(const std::filesystem::path& final_path, std::mt19937& pick) {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string hidden = "." + final_path.filename().string() + ".tarnex-";
    for (int i = 0; i < 6; ++i) hidden += kLetters[pick() % (sizeof kLetters - 1)];
    return (final_path.parent_path() / hidden).string();
}

// Where a file written to `path` lands: `path` itself, or, when it is a
// symbolic link, the end of its chain of links (which need not exist yet).
// Empty for a chain that does not end (a loop), which no open could follow.
std::filesystem::path end_of_links(std::filesystem::path path) {
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code ec;
        if (!std::filesystem::is_symlink(std::filesystem::symlink_status(path, ec))) return path;
        const std::filesystem::path target = std::filesystem::read_symlink(path, ec);
        if (ec) return {};
        // A relative target is taken from the link's folder, as the system takes it.
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
    return {};
}

// Removes the files named (an empty name stands for none), several at a
// time. Removing the last name of a large file can wait for the device to
// discard its blocks; side by side, those waits overlap. When no further
// thread can be started, the ones running and this one share the rest.
// Runs while the cleaning signals are held back: the threads start with them
// held too, and end before the hold does.
void remove_together(const std::vector<std::string>& names) {
    constexpr std::size_t kMaxRemovers = 8;
    const auto named = static_cast<std::size_t>(
        std::count_if(names.begin(), names.end(), [](const std::string& name) { return !name.empty(); }));
    std::atomic<std::size_t> next{0};
    const auto remove_rest = [&] {
        for (std::size_t i = next++; i < names.size(); i = next++)
            if (!names[i].empty()) ::unlink(names[i].c_str());
    };
    std::vector<std::jthread> removers;
    try {
        const std::size_t wanted = std::min(named, kMaxRemovers);
        if (wanted > 1) removers.reserve(wanted - 1);
        for (std::size_t started = 1; started < wanted; ++started) removers.emplace_back(remove_rest);
    } catch (const std::exception&) {
        // Fewer threads than wanted: those started take part as planned.
    }
    remove_rest();
}  // every remover has ended here

// A file written under a temporary name beside its final name. Its stream
// is unbuffered: the file gathers its own buffer and writes it whole.
class DiskOutputFile final : public OutputFile {
public:
    DiskOutputFile(std::FILE* file, std::string temp_name, std::string final_name, std::string place)
        : file_(file), temp_name_(std::move(temp_name)), final_name_(std::move(final_name)), place_(std::move(place)) {
        std::setvbuf(file_, nullptr, _IONBF, 0);
        buffer_.reserve(kOutputBuffer);
    }
    DiskOutputFile(const DiskOutputFile&) = delete;
    DiskOutputFile& operator=(const DiskOutputFile&) = delete;
    ~DiskOutputFile() override {
        if (file_ != nullptr) std::fclose(file_);
    }

    // Writes of kDirectWrite bytes or more go to the file without a copy.
    void write(std::string_view data) override {
        if (failed_ || file_ == nullptr) return;
        if (buffer_.size() + data.size() > kOutputBuffer || data.size() >= kDirectWrite) {
            drain();
            if (data.size() >= kDirectWrite) {
                put(data);
                return;
            }
        }
        buffer_.append(data);
    }

    bool failed() const override { return failed_; }

    bool finish(std::string& reason) override {
        if (file_ == nullptr) {
            reason = "file already closed";
            return false;
        }
        drain();
        std::string().swap(buffer_);  // the set keeps the file until it is put in place, not its buffer
        start_write_back();
        errno = 0;
        if (std::fclose(file_) != 0) fail(errno);
        file_ = nullptr;
        finished_ = !failed_;
        if (!finished_) reason = error_ != 0 ? std::strerror(error_) : "write failed";
        return finished_;
    }

    bool finished() const { return finished_; }
    const std::string& temp_name() const { return temp_name_; }
    // The name as given, and the path the file is put in place at.
    const std::string& final_name() const { return final_name_; }
    const std::string& place() const { return place_; }

private:
    void put(std::string_view data) {
        errno = 0;
        if (std::fwrite(data.data(), 1, data.size(), file_) != data.size()) fail(errno);
    }
    // Asks the system to start writing the whole file to disk. The files are
    // put in place only at the end of the run, and on some file systems
    // putting a file in place over an existing one has all of it written out
    // then, every file at the same moment; started as each file is complete,
    // that writing goes on while the conversion does. Nothing waits for it,
    // and a failure changes nothing.
    void start_write_back() {
#if defined(SYNC_FILE_RANGE_WRITE)
        if (!failed_) ::sync_file_range(fileno(file_), 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
    }
    void drain() {
        if (failed_ || buffer_.empty()) return;
        put(buffer_);
        buffer_.clear();
    }
    void fail(int error) {
        if (!failed_) error_ = error;
        failed_ = true;
    }

    std::FILE* file_;
    std::string temp_name_;
    std::string final_name_;
    std::string place_;
    std::string buffer_;
    bool failed_ = false;
    bool finished_ = false;
    int error_ = 0;
};

class DiskOutputSet final : public OutputSet {
public:
    explicit DiskOutputSet(TemporaryFiles& temporaries) : temporaries_(temporaries), pick_(std::random_device{}()) {}
    DiskOutputSet(const DiskOutputSet&) = delete;
    DiskOutputSet& operator=(const DiskOutputSet&) = delete;
    ~DiskOutputSet() override {
        SignalHold hold;
        for (auto& file : files_) remove_temporary(*file);
    }

    OutputFile* create(const std::string& name) override {
        replace_failure_.clear();
        const std::filesystem::path given(name);
        if (given.filename().empty()) return nullptr;
        const std::filesystem::path final_path = end_of_links(given);
        if (final_path.empty()) return nullptr;
        std::error_code ec;
        if (std::filesystem::is_directory(final_path, ec)) return nullptr;
        // An existing file that may not be written stays untouched, as it would
        // when opened in place; the file that replaces it takes its permissions.
        std::optional<std::filesystem::perms> keep;
        const bool exists = std::filesystem::exists(final_path, ec);
        if (exists) {
            std::FILE* probe = std::fopen(final_path.c_str(), "r+b");
            if (probe == nullptr) return nullptr;
            std::fclose(probe);
            const auto status = std::filesystem::status(final_path, ec);
            if (!ec) keep = status.permissions() & std::filesystem::perms::mask;
        }
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::string temp = temporary_name(final_path, pick_);
            std::FILE* file = nullptr;
            int error = 0;
            {
                // Listed before it exists, so a signal cannot leave it behind.
                SignalHold hold;
                temporaries_.add(temp);
                errno = 0;
                file = std::fopen(temp.c_str(), "wbx");  // created here or not at all
                error = errno;
                if (file == nullptr) temporaries_.forget(temp);
            }
            if (file == nullptr) {
                if (error == EEXIST) continue;
                if (exists && error != 0) replace_failure_ = std::strerror(error);
                return nullptr;
            }
            if (keep) std::filesystem::permissions(temp, *keep, ec);
            files_.push_back(std::make_unique<DiskOutputFile>(file, temp, name, final_path.string()));
            return files_.back().get();
        }
        return nullptr;
    }

    const std::string& replace_failure() const override { return replace_failure_; }

    // Each file that is replaced is first given a second name, so that a
    // failed rename can bring back every file replaced before it.
    bool commit(std::string& failed_name, std::string& reason) override {
        SignalHold hold;
        for (auto& file : files_) {
            if (!file->finished()) {
                failed_name = file->final_name();
                reason = "file not complete";
                return false;
            }
        }
        std::vector<std::string> kept(files_.size());
        std::vector<bool> existed(files_.size());
        for (std::size_t i = 0; i < files_.size(); ++i) {
            std::error_code ec;
            existed[i] = std::filesystem::exists(std::filesystem::symlink_status(files_[i]->place(), ec));
            if (existed[i]) kept[i] = keep_old(files_[i]->place());
        }

        for (std::size_t i = 0; i < files_.size(); ++i) {
            if (std::rename(files_[i]->temp_name().c_str(), files_[i]->place().c_str()) == 0) {
                temporaries_.forget(files_[i]->temp_name());
                continue;
            }
            failed_name = files_[i]->final_name();
            reason = std::strerror(errno);
            bring_back(i, kept, existed);
            return false;
        }
        remove_together(kept);
        files_.clear();
        return true;
    }

private:
    // After the rename of file `failed` failed: the files before it get their
    // old content back (or disappear when they are new), and the temporary
    // files of the rest are removed.
    void bring_back(std::size_t failed, std::vector<std::string>& kept, const std::vector<bool>& existed) {
        for (std::size_t j = 0; j < failed; ++j) {
            // A file replaced without a second name cannot be brought back;
            // its new content is then left rather than nothing.
            if (!kept[j].empty()) {
                if (std::rename(kept[j].c_str(), files_[j]->place().c_str()) == 0) kept[j].clear();
            } else if (!existed[j]) {
                ::unlink(files_[j]->place().c_str());
            }
        }
        // The files not yet replaced hold their old content under their own names.
        for (std::size_t k = failed; k < files_.size(); ++k) {
            if (!kept[k].empty()) ::unlink(kept[k].c_str());
            remove_temporary(*files_[k]);
        }
        files_.clear();
    }

    // A second name (a hard link) for the existing file at `place`, empty
    // when the file system cannot give one.
    std::string keep_old(const std::string& place) {
        std::error_code ec;
        const std::filesystem::path final_path(place);
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::string name = temporary_name(final_path, pick_);
            std::filesystem::create_hard_link(final_path, name, ec);
            if (!ec) return name;
            if (ec != std::errc::file_exists) return {};
        }
        return {};
    }

    void remove_temporary(DiskOutputFile& file) {
        ::unlink(file.temp_name().c_str());
        temporaries_.forget(file.temp_name());
    }

    TemporaryFiles& temporaries_;
    std::mt19937 pick_;
    std::vector<std::unique_ptr<DiskOutputFile>> files_;
    std::string replace_failure_;
};

class MemoryOutputFile final : public OutputFile {
public:
    explicit MemoryOutputFile(bool fail_writes) : fail_writes_(fail_writes) {}

    void write(std::string_view data) override {
        if (fail_writes_) failed_ = true;
        if (!failed_) data_.append(data);
    }
    bool failed() const override { return failed_; }
    bool finish(std::string& reason) override {
        if (failed_) reason = "No space left on device";
        finished_ = !failed_;
        return finished_;
    }

    bool finished_ = false;
    std::string data_;

private:
    bool fail_writes_;
    bool failed_ = false;
};

class MemoryOutputSet final : public OutputSet {
public:
    explicit MemoryOutputSet(MemoryFileSystem& fs) : fs_(fs) {}

    OutputFile* create(const std::string& name) override {
        replace_failure_.clear();
        if (fs_.unwritable.count(name) != 0) return nullptr;
        if (auto no_temporary = fs_.no_temporary.find(name); no_temporary != fs_.no_temporary.end()) {
            if (fs_.files.count(name) != 0) replace_failure_ = no_temporary->second;
            return nullptr;
        }
        files_.emplace_back(name, std::make_unique<MemoryOutputFile>(name == fs_.fail_writes_to));
        return files_.back().second.get();
    }
    bool commit(std::string& failed_name, std::string& reason) override {
        for (auto& [name, file] : files_) {
            if (!file->finished_) {
                failed_name = name;
                reason = "file not complete";
                return false;
            }
        }
        for (auto& [name, file] : files_) fs_.files[name] = std::move(file->data_);
        files_.clear();
        return true;
    }

    const std::string& replace_failure() const override { return replace_failure_; }

private:
    MemoryFileSystem& fs_;
    std::vector<std::pair<std::string, std::unique_ptr<MemoryOutputFile>>> files_;
    std::string replace_failure_;
};

}  // namespace

DiskFileSystem::DiskFileSystem() : temporaries_(std::make_unique<TemporaryFiles>()) {}

DiskFileSystem::~DiskFileSystem() {
    const TemporaryFiles* ours = temporaries_.get();
    signal_cleanup.compare_exchange_strong(ours, nullptr);
}

void DiskFileSystem::clean_up_on_signals() {
    signal_cleanup.store(temporaries_.get());
    for (int s : kCleaningSignals) {
        struct sigaction now {};
        if (sigaction(s, nullptr, &now) == 0 && now.sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = remove_temporaries_and_end;
        sigemptyset(&action.sa_mask);
        for (int other : kCleaningSignals) sigaddset(&action.sa_mask, other);
        action.sa_flags = static_cast<int>(SA_RESETHAND);
        sigaction(s, &action, nullptr);
    }
}

std::optional<InputData> DiskFileSystem::read_file(const std::string& name) { return InputData::load(name); }

std::unique_ptr<OutputSet> DiskFileSystem::output_set() { return std::make_unique<DiskOutputSet>(*temporaries_); }

bool DiskFileSystem::same_file(const std::string& a, const std::string& b) {
    std::error_code ec;
    bool same = std::filesystem::equivalent(a, b, ec);
    return !ec && same;
}

std::optional<InputData> MemoryFileSystem::read_file(const std::string& name) {
    auto it = files.find(name);
    if (it == files.end()) return std::nullopt;
    return InputData(it->second);
}

std::unique_ptr<OutputSet> MemoryFileSystem::output_set() { return std::make_unique<MemoryOutputSet>(*this); }

bool MemoryFileSystem::same_file(const std::string& a, const std::string& b) { return a == b && files.count(a) != 0; }

}  // namespace tarnex
