// The least work any checker must do on a set of files: read every byte once.
//   physical_read read PATH...   reads each file in 8 MiB pieces and does nothing else
//   physical_read scan PATH...   the same, searching every piece for a ZIP local header
//   physical_read nested PATH... the scan, then every entry named as a container (.zip, .xktc)
//                                inflated whole with libdeflate and its CRC-32 checked, and the
//                                containers inside those likewise: what no check of nested
//                                archives can skip
// Folders are walked recursively. Prints files, bytes and signatures found, so that the
// work cannot be optimised away.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <libdeflate.h>

#include <cstdint>
#include <span>
#include <vector>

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
    unsigned long long nested = 0;
};

using View = std::span<const unsigned char>;

std::uint32_t le(View b, std::size_t at, int n) {
    std::uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = (v << 8) | b[at + static_cast<std::size_t>(i)];
    return v;
}

bool names_container(std::string_view name) {
    return name.ends_with(".zip") || name.ends_with(".xktc") || name.ends_with(".ZIP");
}

// Inflates and CRC-checks every entry of `zip` named as a container, then does the same inside
// it; one buffer per depth, reused, as a checker would.
void check_nested(View zip, unsigned depth, std::vector<std::vector<unsigned char>>& buffers,
                  libdeflate_decompressor* inflater, Totals& totals) {
    if (depth >= 4 || zip.size() < 22) return;
    std::size_t end = zip.size() - 22;
    const std::size_t lowest = zip.size() > 65'557 ? zip.size() - 65'557 : 0;
    while (le(zip, end, 4) != 0x06054b50) {
        if (end == lowest) return;
        --end;
    }
    const std::size_t count = le(zip, end + 10, 2);
    std::size_t at = le(zip, end + 16, 4);
    if (buffers.size() <= depth) buffers.resize(depth + 1);
    for (std::size_t i = 0; i < count && at + 46 <= zip.size(); ++i) {
        const std::uint32_t method = le(zip, at + 10, 2), crc = le(zip, at + 16, 4);
        const std::size_t packed = le(zip, at + 20, 4), size = le(zip, at + 24, 4);
        const std::size_t name_len = le(zip, at + 28, 2), skip = name_len + le(zip, at + 30, 2) + le(zip, at + 32, 2);
        const std::size_t local = le(zip, at + 42, 4);
        const std::string_view name(reinterpret_cast<const char*>(zip.data() + at + 46), name_len);
        at += 46 + skip;
        if (!names_container(name) || local + 30 > zip.size()) continue;
        const std::size_t data = local + 30 + le(zip, local + 26, 2) + le(zip, local + 28, 2);
        if (data + packed > zip.size()) continue;
        View inner = zip.subspan(data, packed);
        if (method == 8) {
            auto& out = buffers[depth];
            out.resize(size);
            std::size_t got = 0;
            if (libdeflate_deflate_decompress(inflater, inner.data(), inner.size(), out.data(), size, &got) !=
                    LIBDEFLATE_SUCCESS || got != size) {
                ++totals.errors;
                continue;
            }
            inner = View(out.data(), size);
        }
        if (libdeflate_crc32(0, inner.data(), inner.size()) != crc) ++totals.errors;
        ++totals.nested;
        check_nested(inner, depth + 1, buffers, inflater, totals);
    }
}

void nested_work(const std::filesystem::path& path, Totals& totals) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    const off_t len = ::lseek(fd, 0, SEEK_END);
    void* map = len > 0 ? ::mmap(nullptr, static_cast<std::size_t>(len), PROT_READ, MAP_PRIVATE, fd, 0) : MAP_FAILED;
    ::close(fd);
    if (map == MAP_FAILED) return;
    static libdeflate_decompressor* const inflater = libdeflate_alloc_decompressor();
    static std::vector<std::vector<unsigned char>> buffers;
    check_nested(View(static_cast<const unsigned char*>(map), static_cast<std::size_t>(len)), 0, buffers, inflater,
                 totals);
    ::munmap(map, static_cast<std::size_t>(len));
}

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

enum class Mode { read, scan, nested };

void read_file(const std::filesystem::path& path, Mode mode, AlignedBuffer& buffer, Totals& totals) {
    const bool scan = mode != Mode::read;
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
    if (mode == Mode::nested) nested_work(path, totals);
}

void visit(const std::filesystem::path& path, Mode mode, AlignedBuffer& buffer, Totals& totals) {
    std::error_code ec;
    if (!std::filesystem::is_directory(path, ec)) {
        read_file(path, mode, buffer, totals);
        return;
    }
    for (auto it = std::filesystem::recursive_directory_iterator(path, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        if (it->is_regular_file(ec)) read_file(it->path(), mode, buffer, totals);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string_view verb = argc >= 3 ? argv[1] : "";
    if (verb != "read" && verb != "scan" && verb != "nested") {
        std::fputs("usage: physical_read read|scan|nested PATH...\n", stderr);
        return 2;
    }
    const Mode mode = verb == "read" ? Mode::read : verb == "scan" ? Mode::scan : Mode::nested;
    AlignedBuffer buffer(read_offset + window_len);
    Totals totals;
    for (int i = 2; i < argc; ++i) visit(argv[i], mode, buffer, totals);
    std::printf("files %llu bytes %llu signatures %llu nested %llu errors %llu\n", totals.files, totals.bytes,
                totals.signatures, totals.nested, totals.errors);
    return totals.errors == 0 ? 0 : 1;
}
