#include "driver/input_data.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace tarnex {

namespace {

// Closes a descriptor when it goes out of scope.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }

private:
    int fd_;
};

// Everything a descriptor delivers, or nothing when a read fails.
std::optional<std::string> read_all(int fd, std::size_t expected) {
    std::string data;
    data.reserve(expected + InputData::kSlack);
    char chunk[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) return data;
        data.append(chunk, static_cast<std::size_t>(n));
    }
}

}  // namespace

InputData::InputData(std::string bytes) : owned_(std::move(bytes)), size_(owned_.size()) {
    owned_.append(kSlack, '\0');
    data_ = owned_.data();
}

InputData::InputData(InputData&& other) noexcept { take(other); }

InputData& InputData::operator=(InputData&& other) noexcept {
    if (this != &other) {
        release();
        take(other);
    }
    return *this;
}

void InputData::take(InputData& other) noexcept {
    owned_ = std::move(other.owned_);
    mapping_ = std::exchange(other.mapping_, nullptr);
    mapping_size_ = std::exchange(other.mapping_size_, 0);
    data_ = mapping_ != nullptr ? other.data_ : owned_.data();  // a short string moves its bytes
    size_ = std::exchange(other.size_, 0);
    other.owned_.assign(kSlack, '\0');
    other.data_ = other.owned_.data();
}

InputData::~InputData() { release(); }

void InputData::release() {
    if (mapping_ != nullptr) ::munmap(mapping_, mapping_size_);
    mapping_ = nullptr;
    mapping_size_ = 0;
}

std::optional<InputData> InputData::load(const std::string& name) {
    Descriptor fd(::open(name.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return std::nullopt;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return std::nullopt;
    if (S_ISREG(st.st_mode) && st.st_size > 0) {
        const auto size = static_cast<std::size_t>(st.st_size);
        const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
        // An anonymous region one page longer than the file, the file mapped
        // over its start: the bytes after the file read as zeros, and no
        // access past the file's last page can fault.
        const std::size_t total = (size + InputData::kSlack + page - 1) / page * page + page;
        void* region = ::mmap(nullptr, total, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (region != MAP_FAILED) {
            void* file = ::mmap(region, size, PROT_READ, MAP_PRIVATE | MAP_FIXED | MAP_POPULATE, fd.get(), 0);
            if (file != MAP_FAILED) {
                InputData data;
                data.mapping_ = region;
                data.mapping_size_ = total;
                data.data_ = static_cast<const char*>(region);
                data.size_ = size;
                return data;
            }
            ::munmap(region, total);
        }
    }
    std::optional<std::string> bytes =
        read_all(fd.get(), S_ISREG(st.st_mode) ? static_cast<std::size_t>(st.st_size) : 0);
    if (!bytes) return std::nullopt;
    return InputData(std::move(*bytes));
}

}  // namespace tarnex
