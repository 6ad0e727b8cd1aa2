#include "driver/input_data.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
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
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

}  // namespace

// A file mapped over the start of an anonymous region; the descriptor stays
// open so that the file's length can be asked again.
struct Mapping {
    char* region = nullptr;
    std::size_t region_size = 0;
    std::size_t file_size = 0;
    std::size_t page = 0;
    int fd = -1;
    std::atomic<bool> faulted{false};
};

namespace {

static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<Mapping*>::is_always_lock_free);

// The mappings that are live, where the SIGBUS handler can find them: the one
// state a signal handler needs, so it is kept at namespace level.
constexpr std::size_t kMappingSlots = 16;
std::atomic<Mapping*> live_mappings[kMappingSlots];
struct sigaction previous_bus_action;  // written once, before the handler is installed

// A read of a page that the mapped file no longer has (another process cut
// the file short) raises SIGBUS. That page and the rest of the region are
// replaced by zero pages, the mapping is marked, and the read is done again.
// A fault outside every mapping, or a SIGBUS sent by a process, goes to the
// action that was there before.
extern "C" void on_bus_error(int signal_number, siginfo_t* info, void*) {
    if (info->si_code > 0) {
        const char* address = static_cast<const char*>(info->si_addr);
        for (std::atomic<Mapping*>& slot : live_mappings) {
            Mapping* m = slot.load();
            if (m == nullptr || address < m->region || address >= m->region + m->region_size) continue;
            const std::size_t offset = static_cast<std::size_t>(address - m->region) / m->page * m->page;
            if (::mmap(m->region + offset, m->region_size - offset, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED,
                       -1, 0) == MAP_FAILED)
                break;
            m->faulted.store(true);
            return;
        }
    }
    ::sigaction(SIGBUS, &previous_bus_action, nullptr);
    if (info->si_code <= 0) ::raise(signal_number);
}

bool install_bus_handler() {
    struct sigaction action {};
    action.sa_sigaction = on_bus_error;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_SIGINFO;
    return ::sigaction(SIGBUS, nullptr, &previous_bus_action) == 0 && ::sigaction(SIGBUS, &action, nullptr) == 0;
}

// Lists a mapping for the handler; false when every slot is taken.
bool make_live(Mapping* m) {
    static const bool installed = install_bus_handler();
    if (!installed) return false;
    for (std::atomic<Mapping*>& slot : live_mappings) {
        Mapping* empty = nullptr;
        if (slot.compare_exchange_strong(empty, m)) return true;
    }
    return false;
}

void end_live(const Mapping* m) {
    for (std::atomic<Mapping*>& slot : live_mappings) {
        Mapping* ours = const_cast<Mapping*>(m);
        if (slot.compare_exchange_strong(ours, nullptr)) return;
    }
}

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
    mapping_ = std::move(other.mapping_);
    data_ = mapping_ != nullptr ? other.data_ : owned_.data();  // a short string moves its bytes
    size_ = std::exchange(other.size_, 0);
    other.owned_.assign(kSlack, '\0');
    other.data_ = other.owned_.data();
}

InputData::~InputData() { release(); }

void InputData::release() {
    if (mapping_ == nullptr) return;
    end_live(mapping_.get());
    ::munmap(mapping_->region, mapping_->region_size);
    ::close(mapping_->fd);
    mapping_.reset();
}

bool InputData::changed() const {
    if (mapping_ == nullptr) return false;
    if (mapping_->faulted.load()) return true;
    struct stat st {};
    return ::fstat(mapping_->fd, &st) == 0 && static_cast<std::size_t>(st.st_size) < mapping_->file_size;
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
        // access past the file's last page can fault (while the file keeps
        // its length; see on_bus_error).
        const std::size_t total = (size + InputData::kSlack + page - 1) / page * page + page;
        void* region = ::mmap(nullptr, total, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (region != MAP_FAILED) {
            void* file = ::mmap(region, size, PROT_READ, MAP_PRIVATE | MAP_FIXED | MAP_POPULATE, fd.get(), 0);
            auto mapping = std::make_unique<Mapping>();
            mapping->region = static_cast<char*>(region);
            mapping->region_size = total;
            mapping->file_size = size;
            mapping->page = page;
            if (file != MAP_FAILED && make_live(mapping.get())) {
                mapping->fd = fd.release();
                InputData data;
                data.data_ = mapping->region;
                data.size_ = size;
                data.mapping_ = std::move(mapping);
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
