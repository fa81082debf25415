/*
 * Checks how the archive walk treats archives stored inside archives: which ones it opens, how
 * deep it goes, and what it reports when one cannot be verified. A test builds the outer archive
 * in memory, walks it and compares the whole outcome as one string. In that string a finding reads
 * kind:code@path, " > " steps into a nested archive, " | " separates findings, and a bare
 * "findings:" means there were none. The last test also walks the same bytes through a source that
 * serves plain reads, and both routes must give the same text.
 */
#include "zipcheck/archive/walk.h"

#include "../structure/outcome_text.h"
#include "support/zip_builder.h"

#include <gtest/gtest.h>

namespace kestrix::zipcheck {
namespace {

using testing::ZipBuilder;

// Flattens the outcome to text, so that a comparison also fails on an extra finding, a missing one
// or a changed order.
std::string walk(const testing::Bytes& bytes) {
    MemorySource src(bytes);
    return test::outcome_text(walk_archive(src, 0));
}

std::string clean_zip() { return ZipBuilder{}.add("inner.txt", "clean").build_string(); }
// The name climbs out of the folder it would be unpacked to. When it shows up behind another
// archive's name in a finding, that proves the nested archive was opened and its own entries were
// checked.
std::string evil_zip() { return ZipBuilder{}.add("../evil", "x").build_string(); }

// An archive nested `levels` deep inside archives named l1.zip, l2.zip, ...
std::string nested(int levels) {
    std::string zip = clean_zip();
    // Builds from the inside out, so the highest number ends up innermost: nested(2) stores the
    // clean archive as l2.zip, then stores the result as l1.zip. With 0 levels the loop does not
    // run and the clean archive comes back as it is.
    for (int level = levels; level >= 1; --level)
        zip = ZipBuilder{}.add("l" + std::to_string(level) + ".zip", zip).build_string();
    return zip;
}

// Found by the inflaters fuzzer: a dynamic block whose code-length repeats run past the last length.
std::string code_lengths_past_their_end() {
    // Unsigned, because a value such as 0xed does not fit a signed char and a braced list refuses
    // to narrow it.
    static constexpr unsigned char stream[] = {
        0xed, 0xcc, 0xb1, 0x00, 0x00, 0x00, 0x00, 0xc0, 0x20, 0x7f, 0xeb, 0x30, 0xec, 0x2e, 0x80, 0xbc, 0x5e,
        0xaf, 0xd7, 0xeb, 0xf5, 0x7a, 0xbd, 0x5e, 0xaf, 0xd7, 0xeb, 0xf5, 0x7a, 0x3a, 0xbd, 0x5e, 0xaf, 0xd7,
        0xeb, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xf5, 0x7a, 0xbd, 0x5a,
        0xaf, 0xd7, 0xeb, 0xf5, 0x7a, 0x00, 0x1f, 0xbd, 0x00, 0x00, 0x00, 0x00, 0xf5, 0x7a, 0xbd};
    // The length is given because the stream holds zero bytes, and a string built from the pointer
    // alone would end at the first of them.
    return std::string(reinterpret_cast<const char*>(stream), sizeof stream);
}

struct Case {
    std::string_view name;
    ZipBuilder zip;
    std::string_view want;
};

TEST(Nesting, OpensVerifiesAndWalksNestedArchives) {
    // Contents decide whether an entry is walked as an archive, as data.bin shows, while the name
    // decides whether failing to be one is a risk: a damaged archive passes as data.bin, but junk
    // named x.zip does not. The cut at 40 bytes keeps the 30 fixed bytes of a local header and the
    // 7 of "../evil", so that name can still be reported. The size 3u << 30 is 3 GiB, over the 2
    // GiB limit; without the u it would not fit an int.
    const std::vector<Case> cases = {
        {"clean nested archive", ZipBuilder{}.add("x.zip", clean_zip()), "findings:"},
        {"deflated nested archive with traversal", ZipBuilder{}.add("x.zip", evil_zip(), ZipBuilder::deflate),
         "risk:name-traversal@x.zip > ../evil"},
        {"nested archive under another name", ZipBuilder{}.add("data.bin", evil_zip()), "risk:name-traversal@data.bin > ../evil"},
        {"damaged archive under another name", ZipBuilder{}.add("data.bin", clean_zip().substr(0, 40)), "findings:"},
        {"damaged archive whose local header shows traversal", ZipBuilder{}.add("data.bin", evil_zip().substr(0, 40)),
         "risk:no-directory-risk@data.bin >  | risk:name-traversal@data.bin > ../evil"},
        {"wrong CRC", ZipBuilder{}.add("x.zip", clean_zip()).crc(1), "risk:nested-unverifiable@x.zip"},
        // zlib refuses this stream's run of code lengths past their end; libdeflate decodes it to
        // nothing. Either way the entry is not what its header declares.
        {"code lengths that run past their end",
         ZipBuilder{}.add("x.zip", clean_zip()).method(ZipBuilder::deflate).raw_data(code_lengths_past_their_end()),
         "risk:nested-unverifiable@x.zip"},
        {"unsupported method", ZipBuilder{}.add("x.zip", clean_zip()).method(99), "risk:nested-unverifiable@x.zip"},
        {"encrypted", ZipBuilder{}.add("x.zip", clean_zip()).flags(1), "risk:nested-unverifiable@x.zip"},
        {"container name that is no archive", ZipBuilder{}.add("x.zip", "not an archive"), "risk:nested-unverifiable@x.zip"},
        {"empty entry named as a container", ZipBuilder{}.add("x.zip", ""), "risk:nested-unverifiable@x.zip"},
        {"folder named as a container", ZipBuilder{}.add("archive.zip/", ""), "findings:"},
        {"uppercase container extension", ZipBuilder{}.add("X.XKTC", clean_zip()), "findings:"},
        {"container known by its Unicode path",
         ZipBuilder{}.add("x.bin", "junk").central_extra(testing::unicode_path_extra(1, 0, "x.zip")),
         "risk:unicode-name-mismatch@x.bin | risk:nested-unverifiable@x.bin"},
        {"deflated archive above 2 GiB", ZipBuilder{}.add("x.zip", clean_zip(), ZipBuilder::deflate).uncompressed_size(3u << 30),
         "not_checked:nested-too-large@x.zip"},
        {"four levels deep", ZipBuilder{}.add("outer.txt", "a").add("l0.zip", nested(3)), "findings:"},
        {"two archives sharing one header",
         ZipBuilder{}.add("a.zip", clean_zip()).add("b.zip", clean_zip()).same_offset_as(0), "risk:header-name-mismatch@b.zip | risk:nested-unverifiable@b.zip"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(walk(c.zip.build()), c.want);
    }
}

TEST(Nesting, StopsAtTheFifthLevelWithARisk) {
    // nested(4) opens l1.zip to l4.zip and reaches the clean archive inside. One level more is
    // refused at l5.zip, and the path in the finding ends at the archive that was not opened.
    EXPECT_EQ(walk(testing::to_bytes(nested(4))), "findings:");
    EXPECT_EQ(walk(testing::to_bytes(nested(5))), "risk:nested-too-deep@l1.zip > l2.zip > l3.zip > l4.zip > l5.zip");
}

TEST(Nesting, ChecksLargeStoredArchivesInPlace) {
    // 92 bytes more than 8 MiB, so the inner archive is larger still. The traversal entry is added
    // after this one, so the walk has to get past the large entry to report it.
    const std::string big(8'388'700, 'z');
    const std::string inner = ZipBuilder{}.add("big.bin", big).add("../evil", "x").build_string();
    EXPECT_EQ(walk(ZipBuilder{}.add("x.zip", inner).build()), "risk:name-traversal@x.zip > ../evil");
    // The inner archive still holds "../evil", yet the expected text has the CRC failure alone:
    // findings from contents that failed their check are not reported beside it.
    EXPECT_EQ(walk(ZipBuilder{}.add("x.zip", inner).crc(7).build()), "risk:nested-unverifiable@x.zip");
    // In place, the stored bytes must be all there: a smaller compressed size is a failure.
    EXPECT_EQ(walk(ZipBuilder{}.add("x.zip", inner).uncompressed_size(static_cast<std::uint32_t>(inner.size() + 1)).build()),
              "risk:nested-unverifiable@x.zip");
}

// Reads as a file does: no bytes in place, so whole nested entries are gathered piece by piece.
class ReadsOnly final : public Source {
public:
    explicit ReadsOnly(const testing::Bytes& bytes) : memory_(bytes) {}
    [[nodiscard]] std::uint64_t len() const override { return memory_.len(); }
    // Overrides nothing beyond the length and this read, so whatever else Source offers stays at
    // its default and the bytes in memory_ are not offered directly.
    [[nodiscard]] ReadResult read_exact_at(std::uint64_t offset, std::span<std::byte> buffer) override {
        return memory_.read_exact_at(offset, buffer);
    }

private:
    MemorySource memory_;
};

// Text long enough that its archive is inflated whole, not piece by piece.
std::string filler(std::size_t n, char c) {
    // Each piece carries the length reached so far, so the text does not simply repeat: filler(n,
    // 'a') starts "a0 a3 a6 a9 a12 a16 ". The last piece is not cut, so the result can be a few
    // bytes longer than n.
    std::string s;
    while (s.size() < n) s += std::string(1, c) + std::to_string(s.size()) + " ";
    return s;
}

TEST(Nesting, SiblingArchivesDecodedIntoReusedMemoryEachGiveTheirOwnBytes) {
    // Each copy may decode into the memory of the one before: a shorter one after a longer one
    // must neither see the longer one's bytes (its CRC would fail) nor lose its own findings.
    const std::string large = ZipBuilder{}.add("a.txt", filler(60'000, 'a')).build_string();
    // The three texts differ in length, 60,000, 9,000 and 7,000 characters or slightly more, so
    // the orders below put a short archive both before and after a long one. The traversal entry
    // comes last in its archive, where stale or missing bytes would cost the finding.
    const std::string small_evil = ZipBuilder{}.add("b.txt", filler(9'000, 'b')).add("../evil", "x").build_string();
    const std::string small_clean = ZipBuilder{}.add("c.txt", filler(7'000, 'c')).build_string();
    const struct {
        std::string_view name;
        ZipBuilder zip;
        std::string_view want;
    } cases[] = {
        {"long, then short with traversal, then short",
         ZipBuilder{}.add("a.zip", large, ZipBuilder::deflate).add("b.zip", small_evil, ZipBuilder::deflate)
             .add("c.zip", small_clean, ZipBuilder::deflate),
         "risk:name-traversal@b.zip > ../evil"},
        {"short with traversal, then long, then short",
         ZipBuilder{}.add("b.zip", small_evil, ZipBuilder::deflate).add("a.zip", large, ZipBuilder::deflate)
             .add("c.zip", small_clean, ZipBuilder::deflate),
         "risk:name-traversal@b.zip > ../evil"},
        {"the same archive at two depths",
         ZipBuilder{}.add("a.zip", large, ZipBuilder::deflate)
             .add("d.zip", ZipBuilder{}.add("b.zip", small_evil, ZipBuilder::deflate).build_string(), ZipBuilder::deflate)
             .add("c.zip", small_clean, ZipBuilder::deflate),
         "risk:name-traversal@d.zip > b.zip > ../evil"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Built once and kept for both walks, so a difference between them can come only from how
        // the source serves the bytes.
        const testing::Bytes bytes = c.zip.build();
        EXPECT_EQ(walk(bytes), c.want);
        ReadsOnly by_reads(bytes);
        EXPECT_EQ(test::outcome_text(walk_archive(by_reads, 0)), c.want);
    }
}

}  // namespace
}  // namespace kestrix::zipcheck
