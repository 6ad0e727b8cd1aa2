#include "driver/file_system.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>

namespace tarnex {

namespace {

constexpr std::size_t kOutputBuffer = 1 << 20;

// A file written under a temporary name beside its final name. Its stream
// is unbuffered: the file gathers its own buffer and writes it whole.
class DiskOutputFile final : public OutputFile {
public:
    DiskOutputFile(std::FILE* file, std::string temp_name, std::string final_name)
        : file_(file), temp_name_(std::move(temp_name)), final_name_(std::move(final_name)) {
        std::setvbuf(file_, nullptr, _IONBF, 0);
        buffer_.reserve(kOutputBuffer);
    }
    DiskOutputFile(const DiskOutputFile&) = delete;
    DiskOutputFile& operator=(const DiskOutputFile&) = delete;
    ~DiskOutputFile() override { abandon(); }

    // Writes of the buffer's size or more go to the file without a copy.
    void write(std::string_view data) override {
        if (failed_ || file_ == nullptr) return;
        if (buffer_.size() + data.size() > kOutputBuffer) {
            drain();
            if (data.size() >= kOutputBuffer) {
                put(data);
                return;
            }
        }
        buffer_.append(data);
    }

    bool failed() const override { return failed_; }

    bool commit(std::string& reason) override {
        if (file_ == nullptr) {
            reason = "file already closed";
            return false;
        }
        drain();
        errno = 0;
        if (std::fclose(file_) != 0) fail(errno);
        file_ = nullptr;
        if (!failed_ && std::rename(temp_name_.c_str(), final_name_.c_str()) != 0) fail(errno);
        if (failed_) {
            std::remove(temp_name_.c_str());
            reason = error_ != 0 ? std::strerror(error_) : "write failed";
            return false;
        }
        return true;
    }

    void abandon() override {
        if (file_ == nullptr) return;
        std::fclose(file_);
        file_ = nullptr;
        std::remove(temp_name_.c_str());
    }

private:
    void put(std::string_view data) {
        errno = 0;
        if (std::fwrite(data.data(), 1, data.size(), file_) != data.size()) fail(errno);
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
    std::string buffer_;
    bool failed_ = false;
    int error_ = 0;
};

class MemoryOutputFile final : public OutputFile {
public:
    MemoryOutputFile(MemoryFileSystem& fs, std::string name, bool fail_writes)
        : fs_(fs), name_(std::move(name)), fail_writes_(fail_writes) {}

    void write(std::string_view data) override {
        if (fail_writes_) failed_ = true;
        if (!failed_) data_.append(data);
    }
    bool failed() const override { return failed_; }
    bool commit(std::string& reason) override {
        if (failed_) {
            reason = "No space left on device";
            return false;
        }
        fs_.files[name_] = std::move(data_);
        return true;
    }
    void abandon() override {}

private:
    MemoryFileSystem& fs_;
    std::string name_;
    std::string data_;
    bool fail_writes_;
    bool failed_ = false;
};

}  // namespace

std::optional<std::string> DiskFileSystem::read_file(const std::string& name) {
    std::FILE* f = std::fopen(name.c_str(), "rb");
    if (f == nullptr) return std::nullopt;
    std::string data;
    std::error_code ec;
    if (std::filesystem::is_regular_file(name, ec)) {
        const auto size = std::filesystem::file_size(name, ec);
        if (!ec) data.reserve(static_cast<std::size_t>(size) + 64);  // room for a reader's padding
    }
    char chunk[1 << 16];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) data.append(chunk, n);
    bool bad = std::ferror(f) != 0;
    std::fclose(f);
    if (bad) return std::nullopt;
    return data;
}

std::unique_ptr<OutputFile> DiskFileSystem::create(const std::string& name) {
    const std::filesystem::path final_path(name);
    if (final_path.filename().empty()) return nullptr;
    std::error_code ec;
    if (std::filesystem::is_directory(final_path, ec)) return nullptr;
    // An existing file that may not be written stays untouched, as it would
    // when opened in place.
    if (std::filesystem::exists(final_path, ec)) {
        std::FILE* probe = std::fopen(name.c_str(), "r+b");
        if (probe == nullptr) return nullptr;
        std::fclose(probe);
    }
    // A new file of a name no other file has (the "x" mode creates it or
    // fails), hidden beside the final one.
    std::random_device entropy;
    std::mt19937 pick(entropy());
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string hidden = "." + final_path.filename().string() + ".";
        for (int i = 0; i < 6; ++i) hidden += kLetters[pick() % (sizeof kLetters - 1)];
        const std::string temp = (final_path.parent_path() / hidden).string();
        errno = 0;
        if (std::FILE* file = std::fopen(temp.c_str(), "wbx"))
            return std::make_unique<DiskOutputFile>(file, temp, name);
        if (errno != EEXIST) return nullptr;
    }
    return nullptr;
}

bool DiskFileSystem::same_file(const std::string& a, const std::string& b) {
    std::error_code ec;
    bool same = std::filesystem::equivalent(a, b, ec);
    return !ec && same;
}

std::optional<std::string> MemoryFileSystem::read_file(const std::string& name) {
    auto it = files.find(name);
    if (it == files.end()) return std::nullopt;
    return it->second;
}

std::unique_ptr<OutputFile> MemoryFileSystem::create(const std::string& name) {
    if (unwritable.count(name) != 0) return nullptr;
    return std::make_unique<MemoryOutputFile>(*this, name, name == fail_writes_to);
}

bool MemoryFileSystem::same_file(const std::string& a, const std::string& b) { return a == b && files.count(a) != 0; }

}  // namespace tarnex
