/*
 * Walks the extra area of a ZIP header as blocks of id, length and data, and checks what comes out
 * when the area is damaged. blocks_of turns a walk into one line of text that a table can compare.
 * The second test hands a block cut by the area's end to two readers, one that uses it and one
 * that refuses it.
 */
#include "zipcheck/structure/central_directory.h"
#include "zipcheck/structure/extra_fields.h"
#include "zipcheck/structure/names.h"

#include "support/zip_builder.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace kestrix::zipcheck {
namespace {

using testing::to_bytes;

// Each block as "id:data", a cut one as "id:data!".
std::string blocks_of(std::string_view area) {
    const auto bytes = to_bytes(area);
    std::string out;
    ExtraFields fields(bytes);
    while (const auto block = fields.next()) {
        if (!out.empty()) out += ' ';
        out += std::to_string(block->id) + ":" + std::string(as_chars(block->data)) + (block->cut ? "!" : "");
    }
    return out;
}

TEST(ExtraFields, HandsOverWholeBlocksThenACutOneLast) {
    using namespace std::string_literals;
    // Literals are split before "ab" and "abc" because a hex escape swallows the hex digits after
    // it, and the s suffix keeps the zero bytes. The bytes 75 70 give id 0x7075, 28789; that block
    // declares nine bytes and has three.
    const struct {
        std::string_view name;
        std::string area;
        std::string want;
    } cases[] = {
        {"empty area", "", ""},
        {"one block", "\x01\x00\x02\x00" "ab"s, "1:ab"},
        {"empty block then another", "\x07\x00\x00\x00\x08\x00\x01\x00z"s, "7: 8:z"},
        {"tail too short for a header", "\x01\x00\x01\x00x\x02\x00\x05"s, "1:x"},
        {"block longer than the area", "\x01\x00\x01\x00x\x75\x70\x09\x00" "abc"s, "1:x 28789:abc!"},
        {"cut block ends the walk", "\x02\x00\xff\xff\x01\x00\x01\x00y"s, "2:\x01\x00\x01\x00y!"s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(blocks_of(c.area), c.want);
    }
}

// What each reader makes of a cut block, which the walker leaves to it.
TEST(ExtraFields, EachReaderKeepsItsOwnPolicyForACutBlock) {
    using namespace std::string_literals;
    const auto cut_unicode = to_bytes("\x75\x70\x20\x00\x01\x00\x00\x00\x00long name"s);
    EXPECT_EQ(find_unicode_path(cut_unicode), "long name");  // used as far as it goes

    // Id 9 is not the ZIP64 id, 1, and the block declares 32 bytes but holds two.
    const auto cut_other = to_bytes("\x09\x00\x20\x00zz"s);
    std::uint64_t size = 0xFFFF'FFFF;
    EXPECT_FALSE(apply_zip64_extra(cut_other, &size, nullptr, nullptr));  // the record is damaged
}

}  // namespace
}  // namespace kestrix::zipcheck
