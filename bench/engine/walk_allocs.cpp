// Prints how many heap allocations the walk makes per entry, for archives of ordinary entries of
// several shapes (names short and long, code page 437 and UTF-8, stored and deflated, with and
// without an extra field) and one shape whose every entry is noted. Each figure is the
// difference between walks over 2,000 and 1,000 entries of that shape, per entry, so what a walk
// allocates once does not count. Only allocations through operator new are counted: the
// decompressors' own states are set up once per walk.

#include "zipcheck/archive/walk.h"

#include "archive_writer.h"
#include "zlib_deflate.h"

#include <zlib.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace {

std::atomic<std::uint64_t> allocations{0};

}  // namespace

void* operator new(std::size_t n) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(n == 0 ? 1 : n);
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace kestrix;
using bench::put16;
using bench::put32;

struct Shape {
    std::string_view label;
    std::string_view name_prefix;  // then the entry's number and the suffix
    std::string_view name_suffix;
    std::uint16_t flags = 0;
    std::uint16_t method = 8;
    bool timestamp_extra = false;  // the 9-byte extended timestamp most tools write
};

constexpr Shape shapes[] = {
    {"short ASCII names, deflated", "d/p", ".xml"},
    {"long ASCII names, deflated, timestamp extra", "word/media/image", ".png", 0, 8, true},
    {"long ASCII names, stored", "project/data/part-", ".bin", 0, 0},
    {"code page 437 names, deflated", "caf\x82/n", ".txt"},
    {"UTF-8 names (flag bit 11), deflated", "caf\xc3\xa9/n", ".txt", 1u << 11},
    {"names noted as programs (one finding each)", "tools/setup", ".exe"},
};


std::string timestamp_extra() {
    std::string e;
    put16(e, 0x5455);
    put16(e, 5);
    e.push_back('\1');
    put32(e, 1'766'000'000);
    return e;
}

std::string build(const Shape& shape, int entries) {
    const std::string content = "<row a=\"1\" b=\"2\">some ordinary content of an ordinary entry</row>\n";
    const std::string data = shape.method == 8 ? kestrix::bench::zlib_deflate(content, Z_DEFAULT_COMPRESSION, -MAX_WBITS) : content;
    const std::uint32_t crc = crc32(0, reinterpret_cast<const Bytef*>(content.data()), static_cast<uInt>(content.size()));
    const std::string extra = shape.timestamp_extra ? timestamp_extra() : std::string();
    std::string zip, directory;
    for (int i = 0; i < entries; ++i) {
        char number[12];  // room for any int
        std::snprintf(number, sizeof number, "%05d", i);
        const std::string name = std::string(shape.name_prefix).append(number).append(shape.name_suffix);
        const auto offset = static_cast<std::uint32_t>(zip.size());
        auto common = [&](std::string& s) {
            put16(s, 20);
            put16(s, shape.flags);
            put16(s, shape.method);
            put32(s, 0);  // time and date
            put32(s, crc);
            put32(s, static_cast<std::uint32_t>(data.size()));
            put32(s, static_cast<std::uint32_t>(content.size()));
            put16(s, static_cast<std::uint16_t>(name.size()));
            put16(s, static_cast<std::uint16_t>(extra.size()));
        };
        zip += "PK\x03\x04";
        common(zip);
        zip += name + extra + data;
        directory += "PK\x01\x02";
        put16(directory, 20);
        common(directory);
        put16(directory, 0);  // comment
        put32(directory, 0);  // disk, internal attributes
        put32(directory, 0);  // external attributes
        put32(directory, offset);
        directory += name + extra;
    }
    const auto directory_offset = static_cast<std::uint32_t>(zip.size());
    zip += directory;
    zip += "PK\x05\x06";
    put32(zip, 0);
    put16(zip, static_cast<std::uint16_t>(entries));
    put16(zip, static_cast<std::uint16_t>(entries));
    put32(zip, static_cast<std::uint32_t>(directory.size()));
    put32(zip, directory_offset);
    put16(zip, 0);
    return zip;
}

struct Walked {
    std::uint64_t allocations = 0;
    std::size_t findings = 0;
};

Walked walk(const std::string& zip) {
    zipcheck::Bytes bytes(zip.size());
    std::memcpy(bytes.data(), zip.data(), zip.size());
    zipcheck::MemorySource src(std::move(bytes));
    const std::uint64_t before = allocations.load();
    const zipcheck::CheckOutcome outcome = zipcheck::walk_archive(src, 0);
    const std::uint64_t after = allocations.load();
    const auto* found = std::get_if<zipcheck::Findings>(&outcome);
    return {after - before, found != nullptr ? found->list.size() : 0};
}

}  // namespace

int main() {
    constexpr int small = 1000, large = 2000;
    std::printf("%-46s %14s %16s\n", "archive of ordinary entries", "allocs/entry", "findings/entry");
    for (const Shape& shape : shapes) {
        const Walked a = walk(build(shape, small));
        const Walked b = walk(build(shape, large));
        std::printf("%-46.*s %14.2f %16.2f\n", static_cast<int>(shape.label.size()), shape.label.data(),
                    static_cast<double>(b.allocations - a.allocations) / (large - small),
                    static_cast<double>(b.findings - a.findings) / (large - small));
    }
    return 0;
}
