// Every deflate path of the walk against the same damaged and forged streams: a whole entry of
// known size (libdeflate where built in, zlib behind it), a head read through the walk's one
// reused state, and a source that can only be read piece by piece. Each must keep zlib's verdict.
#include "zipcheck/archive/entry_data.h"
#include "zipcheck/archive/entry_head.h"

#include "first_entry.h"
#include "support/zip_builder.h"
#include "zipcheck/structure/crc32.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>

namespace kestrix::zipcheck {
namespace {

using testing::ZipBuilder;

/// Serves its bytes only by reads, never in place, and fails every read that reaches `fail_from`.
class ReadOnlySource final : public Source {
public:
    explicit ReadOnlySource(std::span<const std::byte> bytes, std::uint64_t fail_from = UINT64_MAX)
        : memory_(bytes), fail_from_(fail_from) {}
    [[nodiscard]] std::uint64_t len() const override { return memory_.len(); }
    [[nodiscard]] ReadResult read_exact_at(std::uint64_t offset, std::span<std::byte> buffer) override {
        if (offset + buffer.size() > fail_from_) return std::unexpected(ReadError{ReadErrorKind::os_error, 5});
        return memory_.read_exact_at(offset, buffer);
    }

private:
    MemorySource memory_;
    std::uint64_t fail_from_;
};

std::optional<std::string> as_text(const std::expected<Bytes, DataError>& got) {
    if (!got) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(got->data()), got->size());
}

// Large enough that a whole entry does not count as a short read, varied enough to need a
// dynamic Huffman block.
std::string sample_text() {
    std::string s;
    for (int i = 0; s.size() < 20'000; ++i) s += "<item id=\"" + std::to_string(i * 7919 % 10007) + "\"/>\n";
    return s;
}

struct WholeCase {
    std::string_view name;
    ZipBuilder zip;
    std::optional<std::string> want;  // none: an error
};

std::vector<WholeCase> whole_cases() {
    const std::string text = sample_text();
    const std::string packed = testing::deflate_raw(text);
    const std::string longer = text + "and more than the header declares";
    std::string corrupt_middle = packed;
    corrupt_middle[packed.size() / 2] = static_cast<char>(corrupt_middle[packed.size() / 2] ^ 0x5a);
    const auto size = static_cast<std::uint32_t>(text.size());
    auto with_data = [&](std::string data, std::uint32_t declared) {
        return ZipBuilder{}.add("a.bin", text).method(ZipBuilder::deflate).raw_data(std::move(data)).uncompressed_size(declared);
    };
    return {
        {"sound", with_data(packed, size), text},
        {"trailing bytes after the stream", with_data(packed + "trailing junk", size), text},
        {"stream says more than the header: the declared bytes", with_data(testing::deflate_raw(longer), size), text},
        {"stream says less than the header: what it holds", with_data(packed, size + 100), text},
        {"cut in the middle", with_data(packed.substr(0, packed.size() / 2), size), std::nullopt},
        // zlib stops once the declared bytes are out, so an end-of-block code that is missing goes unseen.
        {"cut before its last byte", with_data(packed.substr(0, packed.size() - 1), size), text},
        {"corrupt in the middle", with_data(corrupt_middle, size), std::nullopt},
        {"no stream at all", with_data("\xff\xff\xff\xff", size), std::nullopt},
        {"empty data", with_data("", size), std::nullopt},
    };
}

TEST(InflatePaths, WholeEntriesOfKnownSizeKeepZlibsVerdicts) {
    for (const WholeCase& c : whole_cases()) {
        SCOPED_TRACE(c.name);
        test::FirstEntry o = test::first_entry(c.zip);
        const std::uint64_t limit = o.entry.uncompressed_size;
        CheckBudget in_place_budget, read_budget;
        MemorySource in_place(std::span<const std::byte>(o.bytes));
        ReadOnlySource by_reads(o.bytes);
        const auto seen = as_text(read_entry_data(in_place, o.entry, o.data_offset, limit, {.budget = &in_place_budget}));
        const auto read = as_text(read_entry_data(by_reads, o.entry, o.data_offset, limit, {.budget = &read_budget}));
        EXPECT_EQ(seen, c.want);
        EXPECT_EQ(read, c.want);
        // The budget counts what zlib would have produced, whichever library decoded.
        EXPECT_EQ(in_place_budget.unpack_left(), read_budget.unpack_left());
        if (c.want) {
            EXPECT_EQ(CheckBudget{}.unpack_left() - in_place_budget.unpack_left(), c.want->size());
        }
    }
}

TEST(InflatePaths, AFailedReadFailsAWholeEntryOnlyWhereZlibNeedsTheBytes) {
    const std::string text = sample_text();
    const std::string packed = testing::deflate_raw(text);
    struct Case {
        std::string_view name;
        std::string data;
        std::uint64_t fail_after;  // bytes of data that can be read
        bool want_ok;
    };
    const Case cases[] = {
        {"inside the stream", packed, packed.size() / 2, false},
        {"inside junk that follows the stream", packed + std::string(40'000, 'j'), packed.size() + 33'000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::FirstEntry o = test::first_entry(ZipBuilder{}.add("a.bin", text).method(ZipBuilder::deflate).raw_data(c.data).uncompressed_size(
            static_cast<std::uint32_t>(text.size())));
        ReadOnlySource failing(o.bytes, o.data_offset + c.fail_after);
        CheckBudget budget;
        const auto got = as_text(read_entry_data(failing, o.entry, o.data_offset, o.entry.uncompressed_size, {.budget = &budget}));
        EXPECT_EQ(got.has_value(), c.want_ok);
        if (got) {
            EXPECT_EQ(*got, text);
        }
    }
}

TEST(InflatePaths, OneHeadStateServesEveryEntryOfAWalkAfterDamageToo) {
    const std::string text = sample_text();
    const std::string packed = testing::deflate_raw(text);
    struct Case {
        std::string_view name;
        std::string data;
        std::optional<std::string> want;
    };
    const Case cases[] = {
        {"sound", packed, text.substr(0, 4)},
        {"garbage", "\xff\xff\xff\xff", std::nullopt},
        {"sound after garbage", packed, text.substr(0, 4)},
        {"cut after its first bytes: the head is there", packed.substr(0, 300), text.substr(0, 4)},
        {"cut inside the block header", packed.substr(0, 3), std::nullopt},
        {"another stream", testing::deflate_raw("PK\x03\x04 and the rest"), std::string("PK\x03\x04")},
        {"shorter than a head", testing::deflate_raw("ab"), std::string("ab")},
    };
    HeadInflater heads;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::FirstEntry o = test::first_entry(ZipBuilder{}.add("a.bin", text).method(ZipBuilder::deflate).raw_data(c.data));
        MemorySource src(std::span<const std::byte>(o.bytes));
        CheckBudget shared_budget, own_budget;
        const auto shared = as_text(read_entry_data(src, o.entry, o.data_offset, 4, {.budget = &shared_budget, .heads = &heads}));
        const auto own = as_text(read_entry_data(src, o.entry, o.data_offset, 4, {.budget = &own_budget}));
        EXPECT_EQ(shared, c.want);
        EXPECT_EQ(own, c.want);
        EXPECT_EQ(shared_budget.unpack_left(), own_budget.unpack_left());
    }
}

/// A deflated entry of `data` and three ways to read it: in place, by reads, and by reads that
/// fail from its data on.
struct HeadSources {
    HeadSources(const std::string& text, const std::string& data)
        : entry(test::first_entry(ZipBuilder{}.add("a.bin", text).method(ZipBuilder::deflate).raw_data(data))),
          limit(std::min<std::uint64_t>(4, entry.entry.uncompressed_size)), in_place(std::span<const std::byte>(entry.bytes)),
          by_reads(entry.bytes), failing(entry.bytes, entry.data_offset) {}
    HeadSources(const HeadSources&) = delete;
    HeadSources& operator=(const HeadSources&) = delete;
    [[nodiscard]] std::array<Source*, 3> all() { return {&in_place, &by_reads, &failing}; }

    test::FirstEntry entry;
    std::uint64_t limit;
    MemorySource in_place;
    ReadOnlySource by_reads;
    ReadOnlySource failing;
};

// The quick look may only ever say "not a local header" where zlib's head read says so too, or
// fails, and must count on the budget what zlib counts; everything else it leaves to zlib.
TEST(InflatePaths, TheQuickHeadLookRulesOutOnlyWhatZlibRulesOut) {
    const std::string text = sample_text();
    const std::string packed = testing::deflate_raw(text);
    struct Case {
        std::string_view name;
        std::string data;
        bool want_ruled_out;  // with libdeflate built in
    };
    const Case cases[] = {
        {"sound", packed, true},
        {"a local header first", testing::deflate_raw("PK\x03\x04 and the rest"), false},
        {"a local header as the whole stream", testing::deflate_raw("PK\x03\x04"), false},
        {"a local header but one byte", testing::deflate_raw("PK\x03\x05 and the rest"), true},
        {"shorter than a head", testing::deflate_raw("ab"), true},
        {"a run, which starts with a match", testing::deflate_raw(std::string(300, 'P')), true},
        {"garbage", "\xff\xff\xff\xff", false},
        {"cut inside the block header", packed.substr(0, 3), false},
        {"cut after its first bytes", packed.substr(0, 300), true},
        {"empty data", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HeadSources h(text, c.data);
        const test::FirstEntry& o = h.entry;
        const std::uint64_t limit = h.limit;
        for (Source* src : h.all()) {
            HeadInflater quick_heads, zlib_heads;
            CheckBudget quick_budget, zlib_budget;
            const bool ruled_out = rules_out_local_header(*src, o.entry, o.data_offset, limit, quick_budget, quick_heads);
            const auto zlib = as_text(read_entry_data(*src, o.entry, o.data_offset, limit, {.budget = &zlib_budget, .heads = &zlib_heads}));
            if (zlib && *zlib == "PK\x03\x04") {
                EXPECT_FALSE(ruled_out);
            }
            if (ruled_out && zlib) {
                EXPECT_EQ(quick_budget.unpack_left(), zlib_budget.unpack_left());
            }
            if (!ruled_out) {
                EXPECT_EQ(quick_budget.unpack_left(), CheckBudget{}.unpack_left()) << "nothing counted";
            }
#if KESTRIX_HAVE_LIBDEFLATE
            EXPECT_EQ(ruled_out, c.want_ruled_out && src != &h.failing);
#endif
        }
    }
}

// Our own head decoder answers for zlib wherever it answers: the same bytes or the same
// refusal, the same count on the budget, from the same first piece, in place or by reads.
TEST(InflatePaths, TheQuickHeadAnswersAsZlibsHeadRead) {
    const std::string text = sample_text();
    const std::string packed = testing::deflate_raw(text);
    // Empty stored blocks that fill more than the first piece, ahead of the bytes that decide.
    std::string long_stored;
    for (int i = 0; i < 200; ++i) long_stored += std::string("\x00\x00\x00\xff\xff", 5);
    struct Case {
        std::string_view name;
        std::string data;
        bool want_answered;  // from a source that reads
    };
    const Case cases[] = {
        {"sound", packed, true},
        {"a local header first", testing::deflate_raw("PK\x03\x04 and the rest"), true},
        {"shorter than a head", testing::deflate_raw("ab"), true},
        {"garbage", "\xff\xff\xff\xff", true},
        {"cut inside the block header", packed.substr(0, 3), true},
        {"cut after its first bytes", packed.substr(0, 300), true},
        {"empty data", "", true},
        {"empty stored blocks past the first piece", long_stored + testing::deflate_raw("PK\x03\x04"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HeadSources h(text, c.data);
        const test::FirstEntry& o = h.entry;
        const std::uint64_t limit = h.limit;
        for (Source* src : h.all()) {
            HeadInflater zlib_heads;
            CheckBudget quick_budget, zlib_budget;
            const auto quick = quick_deflated_head(*src, o.entry, o.data_offset, limit, quick_budget);
            const auto zlib = as_text(read_entry_data(*src, o.entry, o.data_offset, limit, {.budget = &zlib_budget, .heads = &zlib_heads}));
            EXPECT_EQ(quick.has_value(), c.want_answered || src == &h.failing);
            if (!quick) {
                EXPECT_EQ(quick_budget.unpack_left(), CheckBudget{}.unpack_left()) << "nothing counted";
                continue;
            }
            EXPECT_EQ(quick->refused, !zlib.has_value());
            if (zlib) {
                EXPECT_EQ(std::string(reinterpret_cast<const char*>(quick->head.out().data()), quick->head.produced), *zlib);
            }
            EXPECT_EQ(quick_budget.unpack_left(), zlib_budget.unpack_left());
        }
    }
}

TEST(InflatePaths, Crc32GivesZlibsValuesWholeAndInPieces) {
    std::string odd;
    for (int i = 0; i < 100'003; ++i) odd += static_cast<char>(i * 131 % 251);
    struct Case {
        std::string_view name;
        std::string data;
        std::uint32_t want;
    };
    const Case cases[] = {
        {"nothing", "", 0},
        {"the check string", "123456789", 0xcbf43926u},
        {"an odd length of varied bytes", odd, testing::crc32_of(odd)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto bytes = std::as_bytes(std::span(c.data));
        EXPECT_EQ(crc32_of(bytes), c.want);
        Crc32 pieces;
        for (std::size_t at = 0; at < bytes.size(); at += 4093) pieces.update(bytes.subspan(at, std::min<std::size_t>(4093, bytes.size() - at)));
        EXPECT_EQ(pieces.value(), c.want);
    }
}

}  // namespace
}  // namespace kestrix::zipcheck
