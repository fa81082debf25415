#include "zipcheck/archive/signature_search.h"

#include <gtest/gtest.h>

#include <cstring>

namespace kestrix::zipcheck {
namespace {

std::vector<std::uint64_t> matches_in(std::uint64_t len, const std::vector<std::uint64_t>& at) {
    Bytes bytes(len, std::byte{'.'});
    for (const auto a : at) std::memcpy(bytes.data() + a, "PK\x03\x04", 4);
    MemorySource src(std::move(bytes));
    std::vector<std::uint64_t> found;
    auto searched = for_each_signature(src, local_header_sig, [&](std::uint64_t offset) {
        found.push_back(offset);
        return SearchStep::next;
    });
    EXPECT_TRUE(searched.has_value());
    return found;
}

TEST(SignatureSearch, CountsEveryMatchOnceAcrossWindowSeams) {
    constexpr std::uint64_t step = search_window_step;
    // Each straddles or touches a seam: windows hold 8 MiB + 3 bytes and count matches in their first 8 MiB.
    const std::vector<std::uint64_t> at = {0, step - 3, step + 1, 2 * step - 1, 2 * step + 100};
    EXPECT_EQ(matches_in(2 * step + 200, at), at);
    for (const std::uint64_t one : {step - 4, step - 2, step - 1, step, 2 * step - 4}) {
        SCOPED_TRACE(one);
        EXPECT_EQ(matches_in(2 * step, {one}), std::vector<std::uint64_t>{one});
    }
}

TEST(SignatureSearch, StopsWhenAsked) {
    MemorySource src(Bytes(100, std::byte{'P'}));
    int calls = 0;
    auto searched = for_each_signature(src, signature('P', 'P'), [&](std::uint64_t) {
        ++calls;
        return SearchStep::stop;
    });
    EXPECT_TRUE(searched.has_value());
    EXPECT_EQ(calls, 0);  // 'P','P' is not "PK" followed by the bytes: no match at all
    Bytes pk(100, std::byte{0});
    std::memcpy(pk.data() + 10, "PK\x03\x04PK\x03\x04", 8);
    MemorySource two(std::move(pk));
    auto first = for_each_signature(two, local_header_sig, [&](std::uint64_t) {
        ++calls;
        return SearchStep::stop;
    });
    EXPECT_TRUE(first.has_value());
    EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace kestrix::zipcheck
