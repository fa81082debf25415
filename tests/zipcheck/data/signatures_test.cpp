/*
 * Feeds short byte strings to match_other_format and detect_compression and compares the name or
 * kind they return, or nothing where no signature matches. Both tests are tables and share no
 * state. The inputs are sv literals because several hold zero bytes, where a view made from a
 * plain C string would end.
 */
#include "zipcheck/data/compression.h"
#include "zipcheck/data/signatures.h"

#include "zipcheck/data/fixtures.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

namespace kestrix::zipcheck {
namespace {

using fixtures::bytes_of;
using namespace std::string_view_literals;

struct FormatCase {
    std::string_view name;
    std::string_view input;
    std::optional<std::string_view> want;
};

// In the third byte of a compress file the low five bits give the widest code and 0x80 marks block
// mode, so 0x90 is width 16 in block mode. Widths 9 to 16 are valid, which is why 0x08 and 0x11
// match nothing.
TEST(MatchOtherFormat, NamesEachForeignSignature) {
    const FormatCase cases[] = {
        {"zstd", "\x28\xb5\x2f\xfd\x00"sv, "zstd"},
        {"lz4", "\x04\x22\x4d\x18"sv, "lz4"},
        {"lzip", "LZIP\x01"sv, "lzip"},
        {"lrzip", "LRZI"sv, "lrzip"},
        {"rpm", "\xed\xab\xee\xdb\x03\x00"sv, "rpm"},
        {"lzop, first four bytes of its magic", "\x89LZO"sv, "lzop"},
        {"compress, width 16 in block mode", "\x1f\x9d\x90"sv, "compress (.Z)"},
        {"compress, width 9", "\x1f\x9d\x09"sv, "compress (.Z)"},
        {"compress, width 8", "\x1f\x9d\x08"sv, std::nullopt},
        {"compress, width 17", "\x1f\x9d\x11"sv, std::nullopt},
        {"compress, bits 0x60 set", "\x1f\x9d\x71"sv, std::nullopt},
        {"compress magic alone", "\x1f\x9d"sv, std::nullopt},
        {"magic cut short", "\x28\xb5\x2f"sv, std::nullopt},
        {"gzip is unpacked, not foreign", "\x1f\x8b\x08"sv, std::nullopt},
        {"empty", ""sv, std::nullopt},
        {"plain text", "hello world"sv, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(match_other_format(bytes_of(c.input)), c.want);
    }
}

struct KindCase {
    std::string_view name;
    std::string_view input;
    std::optional<CompressionKind> want;
};

TEST(DetectCompression, NeedsTheWholeMagicAndNothingMore) {
    // The xz literals are split after \xfd because 7 is a hex digit and would otherwise be read as
    // part of the escape.
    const KindCase cases[] = {
        {"gzip", "\x1f\x8b"sv, CompressionKind::gzip},
        {"gzip with any method byte", "\x1f\x8b\x63"sv, CompressionKind::gzip},
        {"bzip2 without a block size digit", "BZh"sv, CompressionKind::bzip2},
        {"xz", "\xfd" "7zXZ\x00"sv, CompressionKind::xz},
        {"xz cut to five bytes", "\xfd" "7zXZ"sv, std::nullopt},
        {"one byte of gzip", "\x1f"sv, std::nullopt},
        {"BZ alone", "BZ"sv, std::nullopt},
        {"empty", ""sv, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(detect_compression(bytes_of(c.input)), c.want);
    }
}

}  // namespace
}  // namespace kestrix::zipcheck
