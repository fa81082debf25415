#include "platform/memory_advice.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <span>
#include <sstream>
#include <string>

namespace kestrix::platform {
namespace {

constexpr std::size_t mebibyte = 1024 * 1024;

std::byte pattern_at(std::size_t i) { return static_cast<std::byte>((i * 131 + i / 4096) & 0xff); }

// Large enough for the advice to apply, with an offset start so that it covers part pages at both ends.
struct AdvisedBuffer {
    static constexpr std::size_t len = 40 * mebibyte;
    std::unique_ptr<std::byte[]> storage = std::make_unique_for_overwrite<std::byte[]>(len + 4096);
    std::span<std::byte> region{storage.get() + 123, len};
};

TEST(LargePageAdvice, LeavesWhatWasWrittenBeforeAndAfterItUnchanged) {
    AdvisedBuffer buffer;
    const std::size_t before = buffer.region.size() / 3;
    for (std::size_t i = 0; i < before; ++i) buffer.region[i] = pattern_at(i);
    advise_large_pages(buffer.region);
    advise_large_pages(buffer.region.first(100));  // too short to advise: nothing happens
    for (std::size_t i = before; i < buffer.region.size(); ++i) buffer.region[i] = pattern_at(i);
    for (std::size_t i = 0; i < buffer.region.size(); ++i) {
        if (buffer.region[i] != pattern_at(i)) FAIL() << "byte " << i << " changed";
    }
}

TEST(LargePageAdvice, IsNeverPossibleForShortRegions) { EXPECT_FALSE(large_pages_possible(mebibyte)); }

#ifdef __linux__
// The kernel's flags for the mapping that holds `at`, as /proc/self/smaps lists them.
std::string mapping_flags_around(const std::byte* at) {
    std::ifstream smaps("/proc/self/smaps");
    const auto address = reinterpret_cast<std::uintptr_t>(at);
    bool inside = false;
    for (std::string line; std::getline(smaps, line);) {
        std::uintptr_t from = 0, to = 0;
        char dash = 0;
        std::istringstream range(line);
        if (range >> std::hex >> from >> dash >> to && dash == '-') {
            inside = from <= address && address < to;
            continue;
        }
        if (inside && line.starts_with("VmFlags:")) return line.substr(8) + " ";
    }
    return {};
}

// Whether the kernel then finds a free large page depends on how fragmented memory is at that
// moment; that the range asks for them ("hg") does not.
TEST(LargePageAdvice, MarksTheBufferForLargePagesWhereTheSystemAllowsThem) {
    if (!large_pages_possible(AdvisedBuffer::len)) GTEST_SKIP() << "large pages are off on this system";
    AdvisedBuffer buffer;
    EXPECT_EQ(mapping_flags_around(buffer.region.data() + buffer.region.size() / 2).find(" hg "), std::string::npos);
    advise_large_pages(buffer.region);
    EXPECT_NE(mapping_flags_around(buffer.region.data() + buffer.region.size() / 2).find(" hg "), std::string::npos);
}
#endif

}  // namespace
}  // namespace kestrix::platform
