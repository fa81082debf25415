// The least work any checker must do on a set of files: read every byte once.
//   physical_read read PATH...   reads each file in 8 MiB pieces and does nothing else
//   physical_read scan PATH...   the same, searching every piece for a ZIP local header
// Folders are walked recursively. Prints files, bytes and signatures found, so that the
// work cannot be optimised away.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <new>

namespace {

constexpr std::size_t window_len = 8u << 20;
constexpr std::string_view local_header = "PK\x03\x04";
constexpr std::size_t overlap = local_header.size() - 1;  // a signature may straddle two windows
constexpr std::size_t page = 4096;
constexpr std::size_t read_offset = page;  // room for the carried bytes before the aligned target

struct Totals {
    unsigned long long files = 0;
    unsigned long long bytes = 0;
    unsigned long long signatures = 0;
    unsigned long long errors = 0;
};

// Counts signatures that start in buffer[0, counted); the bytes after it only complete them.
// memchr for the first byte, then a compare: on archive data this beats a general memmem.
unsigned long long count_signatures(const char* buffer, std::size_t counted, std::size_t len) {
    unsigned long long found = 0;
    const char* at = buffer;
    const char* const stop = buffer + counted;
    const char* const end = buffer + len;
    while (at < stop) {
        const void* hit = std::memchr(at, local_header.front(), static_cast<std::size_t>(stop - at));
        if (hit == nullptr) break;
        const char* h = static_cast<const char*>(hit);
        if (static_cast<std::size_t>(end - h) >= local_header.size() &&
            std::memcmp(h, local_header.data(), local_header.size()) == 0)
            ++found;
        at = h + 1;
    }
    return found;
}

// Page-aligned, so that `read_offset` into it is aligned too.
class AlignedBuffer {
public:
    explicit AlignedBuffer(std::size_t n) : bytes_(static_cast<char*>(::operator new(n, std::align_val_t{page}))) {}
    ~AlignedBuffer() { ::operator delete(bytes_, std::align_val_t{page}); }
    AlignedBuffer(const AlignedBuffer&) = delete;
    AlignedBuffer& operator=(const AlignedBuffer&) = delete;
    [[nodiscard]] char* data() { return bytes_; }

private:
    char* bytes_;
};

void read_file(const std::filesystem::path& path, bool scan, AlignedBuffer& buffer, Totals& totals) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        ++totals.errors;
        return;
    }
    ++totals.files;
    // Each window is read to the page-aligned middle of the buffer: the kernel copies about a third
    // slower into a destination that starts off a cache line. The bytes kept from the end of the
    // previous window sit just before it.
    char* const target = buffer.data() + read_offset;
    std::size_t carried = 0;
    for (;;) {
        const ssize_t got = ::read(fd, target, window_len);
        if (got < 0) {
            ++totals.errors;
            break;
        }
        totals.bytes += static_cast<unsigned long long>(got);
        const std::size_t have = carried + static_cast<std::size_t>(got);
        if (scan) {
            const bool last = got == 0;
            const std::size_t counted = last ? have : (have > overlap ? have - overlap : 0);
            char* const from = target - carried;
            totals.signatures += count_signatures(from, counted, have);
            const std::size_t kept = have - counted;
            std::memmove(target - kept, from + counted, kept);
            carried = kept;
        }
        if (got == 0) break;
    }
    ::close(fd);
}

void visit(const std::filesystem::path& path, bool scan, AlignedBuffer& buffer, Totals& totals) {
    std::error_code ec;
    if (!std::filesystem::is_directory(path, ec)) {
        read_file(path, scan, buffer, totals);
        return;
    }
    for (auto it = std::filesystem::recursive_directory_iterator(path, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        if (it->is_regular_file(ec)) read_file(it->path(), scan, buffer, totals);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || (std::string_view(argv[1]) != "read" && std::string_view(argv[1]) != "scan")) {
        std::fputs("usage: physical_read read|scan PATH...\n", stderr);
        return 2;
    }
    const bool scan = std::string_view(argv[1]) == "scan";
    AlignedBuffer buffer(read_offset + window_len);
    Totals totals;
    for (int i = 2; i < argc; ++i) visit(argv[i], scan, buffer, totals);
    std::printf("files %llu bytes %llu signatures %llu errors %llu\n", totals.files, totals.bytes,
                totals.signatures, totals.errors);
    return totals.errors == 0 ? 0 : 1;
}
