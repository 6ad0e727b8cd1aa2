#include "driver/file_system.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnex {

namespace {

constexpr std::size_t kOutputBuffer = 1 << 20;

bool write_fd(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// A file written under a temporary name beside its final name.
class DiskOutputFile final : public OutputFile {
public:
    DiskOutputFile(int fd, std::string temp_name, std::string final_name)
        : fd_(fd), temp_name_(std::move(temp_name)), final_name_(std::move(final_name)) {
        buffer_.reserve(kOutputBuffer);
    }
    DiskOutputFile(const DiskOutputFile&) = delete;
    DiskOutputFile& operator=(const DiskOutputFile&) = delete;
    ~DiskOutputFile() override { abandon(); }

    void write(std::string_view data) override {
        if (failed_ || fd_ < 0) return;
        if (buffer_.size() + data.size() > kOutputBuffer) {
            drain();
            if (data.size() >= kOutputBuffer) {
                if (!write_fd(fd_, data.data(), data.size())) fail(errno);
                return;
            }
        }
        buffer_.append(data);
    }

    bool failed() const override { return failed_; }

    bool commit(std::string& reason) override {
        if (fd_ < 0) {
            reason = "file already closed";
            return false;
        }
        drain();
        if (!failed_ && ::close(fd_) != 0) fail(errno);
        else if (failed_) ::close(fd_);
        fd_ = -1;
        if (!failed_ && std::rename(temp_name_.c_str(), final_name_.c_str()) != 0) fail(errno);
        if (failed_) {
            std::remove(temp_name_.c_str());
            reason = std::strerror(error_);
            return false;
        }
        return true;
    }

    void abandon() override {
        if (fd_ < 0) return;
        ::close(fd_);
        fd_ = -1;
        std::remove(temp_name_.c_str());
    }

private:
    void drain() {
        if (failed_ || buffer_.empty()) return;
        if (!write_fd(fd_, buffer_.data(), buffer_.size())) fail(errno);
        buffer_.clear();
    }
    void fail(int error) {
        if (!failed_) error_ = error;
        failed_ = true;
    }

    int fd_;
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
    struct stat st {};
    if (::fstat(::fileno(f), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
        data.reserve(static_cast<std::size_t>(st.st_size) + 64);  // room for a reader's padding
    char chunk[1 << 16];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) data.append(chunk, n);
    bool bad = std::ferror(f) != 0;
    std::fclose(f);
    if (bad) return std::nullopt;
    return data;
}

std::unique_ptr<OutputFile> DiskFileSystem::create(const std::string& name) {
    std::filesystem::path final_path(name);
    std::filesystem::path dir = final_path.parent_path();
    std::string hidden = ".";
    hidden += final_path.filename().string();
    hidden += ".XXXXXX";
    std::string temp = (dir / hidden).string();
    if (final_path.filename().empty()) return nullptr;
    // An existing file that may not be written stays untouched, as it would
    // when opened in place.
    if (::access(name.c_str(), F_OK) == 0 && ::access(name.c_str(), W_OK) != 0) return nullptr;
    std::error_code ec;
    if (std::filesystem::is_directory(final_path, ec)) return nullptr;
    int fd = ::mkstemp(temp.data());
    if (fd < 0) return nullptr;
    // mkstemp creates the file private; give it the mode a plainly created file gets.
    mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    return std::make_unique<DiskOutputFile>(fd, temp, name);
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

bool MemoryFileSystem::same_file(const std::string& a, const std::string& b) {
    return a == b && files.count(a) != 0;
}

}  // namespace tarnex
