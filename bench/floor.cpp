// floor: the least work a conversion must do, for timing runs. It reads the
// input once, writes files of the sizes a conversion writes under temporary
// names and renames them, and writes as many bytes to standard error as the
// conversion does, in 64 KiB writes.
//
//   floor [--err-write BYTES] INPUT ERR_BYTES [NAME SIZE]...
//
// --err-write sets the size of the writes to standard error (64 KiB unless
// given; the conversion itself gathers 1 MiB).
//
// The bytes written are those of the input, over and over: what is written
// costs the same whatever it holds.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kErrWrite = 1 << 16;

bool write_all(int fd, const char* data, std::size_t n) {
    while (n > 0) {
        const ssize_t w = ::write(fd, data, n);
        if (w <= 0) return false;
        data += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

// Writes `size` bytes taken from `source` (cycled) in writes of `chunk` bytes.
bool write_sized(int fd, const std::vector<char>& source, unsigned long long size, std::size_t chunk) {
    std::size_t at = 0;
    while (size > 0) {
        std::size_t n = chunk;
        if (n > size) n = static_cast<std::size_t>(size);
        if (n > source.size() - at) n = source.size() - at;
        if (!write_all(fd, source.data() + at, n)) return false;
        size -= n;
        at = (at + n) % source.size();
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t err_write = kErrWrite;
    if (argc >= 3 && std::string(argv[1]) == "--err-write") {
        err_write = std::strtoull(argv[2], nullptr, 10);
        argv += 2;
        argc -= 2;
    }
    if (argc < 3 || argc % 2 != 1 || err_write == 0) {
        std::fprintf(stderr, "usage: floor [--err-write BYTES] INPUT ERR_BYTES [NAME SIZE]...\n");
        return 2;
    }
    const int in = ::open(argv[1], O_RDONLY);
    if (in < 0) {
        std::perror(argv[1]);
        return 1;
    }
    // The input once, through a buffer of the size the output is written from;
    // its first megabyte is kept as the bytes to write.
    std::vector<char> source;
    std::vector<char> buffer(1 << 20);
    unsigned long long total = 0;
    for (;;) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0) {
            std::perror(argv[1]);
            return 1;
        }
        if (n == 0) break;
        total += static_cast<unsigned long long>(n);
        if (source.empty()) source.assign(buffer.begin(), buffer.begin() + n);
    }
    ::close(in);
    if (source.empty()) source.assign(1, '\n');

    for (int i = 3; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const std::string temp = name + ".floor-tmp";
        const int out = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (out < 0 || !write_sized(out, source, std::strtoull(argv[i + 1], nullptr, 10), 1 << 20) ||
            ::close(out) != 0 || std::rename(temp.c_str(), name.c_str()) != 0) {
            std::perror(name.c_str());
            return 1;
        }
    }
    if (!write_sized(2, source, std::strtoull(argv[2], nullptr, 10), err_write)) return 1;
    return total == 0 ? 1 : 0;
}
