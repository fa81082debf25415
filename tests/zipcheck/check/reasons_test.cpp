/*
 * Ties inputs to the codes and texts that a check reports. reasons_of() flattens an outcome to
 * lines, check() runs check_guarded on a string, and small helpers build plain, nested and gzipped
 * archives for the tables. Findings are looked up as one line among others, whereas unreadable
 * outcomes and a spent budget are compared whole. Further tests cover the mapping of DataError and
 * DataRisk to codes, the system message kept in detail, and the form of the texts from describe().
 */
#include "zipcheck/check_source.h"
#include "zipcheck/reason.h"
#include "zipcheck/reason_of.h"

#include "../data/fixtures.h"
#include "support/temp_dir.h"
#include "support/zip_builder.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace kestrix::zipcheck {
namespace {

using testing::ZipBuilder;

// Findings as "code@location", one per line; an unreadable outcome as "unreadable:code".
std::string reasons_of(const CheckOutcome& outcome) {
    // Stays empty for an empty list of findings and for an outcome that is neither Findings nor
    // Unreadable, such as a cancelled one.
    std::string out;
    if (const auto* found = std::get_if<Findings>(&outcome))
        for (const Finding& f : found->list) out += std::string(describe(f.code).code) + "@" + f.location + "\n";
    if (const auto* unreadable = std::get_if<Unreadable>(&outcome))
        out += "unreadable:" + std::string(describe(unreadable->code).code) + "\n";
    return out;
}

std::string check(const std::string& bytes, bool is_container, bool is_preset = false,
                  BudgetLimits limits = default_budget_limits) {
    MemorySource src(testing::to_bytes(bytes));
    const std::atomic<bool> cancel{false};
    return reasons_of(check_guarded(src, is_container, is_preset, cancel, limits));
}

std::string zip_with(std::string name, std::string_view content = "x") {
    return ZipBuilder{}.add(std::move(name), content).build_string();
}

std::string clean_zip() { return zip_with("inner.txt", "clean"); }

// Wraps from the inside out: nested(4) puts the plain archive into l4.zip, that into l3.zip and so
// on, and returns an archive whose entry is l1.zip. nested(0) is the plain archive itself.
std::string nested(int levels) {
    std::string zip = clean_zip();
    for (int level = levels; level >= 1; --level) zip = zip_with("l" + std::to_string(level) + ".zip", zip);
    return zip;
}

std::string gzip_times(int times, std::string data) {
    for (int i = 0; i < times; ++i) data = testing::gzip(data);
    return data;
}

const std::string xml = "<?xml version=\"1.0\"?>\n<settings>plain</settings>\n";
// The base64 form of a uuencoded block, opened by begin-base64 and closed by ====.
const std::string base64_block = "begin-base64 644 payload.bin\nQmFzZTY0IHBheWxvYWQgZm9yIHRlc3Rpbmc=\n====\n";

struct Case {
    std::string_view name;
    std::string bytes;
    bool is_container;
    std::string_view want;  // one line of reasons_of, which the outcome must hold
    bool is_preset = false;
};

TEST(Reasons, EachFindingNamesItsCodeAndEntry) {
    // Its one name gives both a traversal and a dangerous extension finding, and the archive also
    // serves as the nested one in outer/x.zip.
    const std::string evil = zip_with("../evil.dll");
    // The row that cuts this short drops the last eight bytes, the whole gzip trailer of CRC-32
    // and length, and leaves the compressed data untouched.
    const std::string gz_zip = testing::gzip(clean_zip());
    // The row nested five deep puts nested(4) into l0.zip, which makes the chain l0 to l4. The
    // size row declares 3u << 30, or 3,221,225,472 bytes, which is above 2 GiB and still fits a
    // 32-bit field, while the data itself stays small. In the octal mode 0120777 the part 0120000
    // marks a symbolic link and 0777 is the permissions.
    const std::vector<Case> cases = {
        {"empty name", zip_with(""), true, "name-empty@"},
        {"control character", zip_with("a\x1b[2Jb.txt"), true, "name-control-char@a\x1b[2Jb.txt"},
        {"backslash", zip_with("dir\\file.txt"), true, "name-backslash@dir\\file.txt"},
        {"absolute path", zip_with("/etc/passwd"), true, "name-absolute@/etc/passwd"},
        {"drive letter", zip_with("C:evil.txt"), true, "name-drive-letter@C:evil.txt"},
        {"stream", zip_with("notes.txt:hidden"), true, "name-stream@notes.txt:hidden"},
        {"traversal", evil, true, "name-traversal@../evil.dll"},
        {"disguised project name", zip_with("plan.ktp.txt"), true, "disguised-project-name@plan.ktp.txt"},
        {"dangerous extension", evil, true, "dangerous-extension@../evil.dll"},
        {"device name", zip_with("con.txt"), true, "device-name@con.txt"},
        {"Unicode path naming another file",
         ZipBuilder{}.add("a.txt", "x").central_extra(testing::unicode_path_extra(1, testing::crc32_of("a.txt"), "b.txt"))
             .build_string(),
         true, "unicode-name-mismatch@a.txt"},
        {"local header naming another file", ZipBuilder{}.add("a.txt", "x").local_name("b.txt").build_string(), true,
         "header-name-mismatch@a.txt"},
        {"local header with another size", ZipBuilder{}.add("a.txt", "hello").local_compressed_size(3).build_string(),
         true, "header-size-mismatch@a.txt"},
        {"listed entry without a local header", ZipBuilder{}.add("a.txt", "x").central_only().build_string(), true,
         "missing-local-header@a.txt"},
        {"local header the directory hides",
         ZipBuilder{}.add("a.txt", "x").add("hidden.txt", "y").local_only().build_string(), true,
         "hidden-local-header@hidden.txt"},
        {"symbolic link", ZipBuilder{}.add("link", "/etc").unix_mode(0120777).build_string(), true,
         "unix-special-type@link"},
        {"names one file on Windows", ZipBuilder{}.add("Dir/File.xml", "x").add("dir\\file.XML", "y").build_string(),
         true, "duplicate-name@dir\\file.XML"},
        {"program before the archive", ZipBuilder{}.prefix("MZ self-extractor").add("a.txt", "x").build_string(), true,
         "sfx-stub@"},
        {"nested archive with a wrong CRC", ZipBuilder{}.add("x.zip", clean_zip()).crc(1).build_string(), true,
         "nested-unverifiable@x.zip"},
        {"nested five deep", zip_with("l0.zip", nested(4)), true, "nested-too-deep@l0.zip > l1.zip > l2.zip > l3.zip > l4.zip"},
        {"nested archive above 2 GiB",
         ZipBuilder{}.add("x.zip", clean_zip(), ZipBuilder::deflate).uncompressed_size(3u << 30).build_string(), true,
         "nested-too-large@x.zip"},
        {"traversal inside a nested archive", zip_with("outer/x.zip", evil), true, "name-traversal@outer/x.zip > ../evil.dll"},
        {"no directory, risky local header", ZipBuilder{}.add("../evil", "x").no_end_record().build_string(), true,
         "no-directory-risk@"},
        {"gzipped archive", gz_zip, true, "compression-layers@"},
        {"gzipped archive cut short", gz_zip.substr(0, gz_zip.size() - 8), true, "truncated-layer@"},
        {"nine gzip layers", gzip_times(9, clean_zip()), true, "layers-too-deep@"},
        {"zstd frame", "\x28\xb5\x2f\xfd" + std::string(40, 'z'), false, "foreign-format@"},
        {"zstd inside gzip as a container", testing::gzip("\x28\xb5\x2f\xfd" + std::string(40, 'z')), true,
         "foreign-format@"},
        {"base64 block in XML", xml + base64_block, false, "encoded-payload@"},
        {"raw LZMA of an archive",
         testing::to_string([] {
             // The lambda is called on the spot, so both steps stay inside the row; the iterators
             // copy the compressed form into the Bytes it returns.
             const auto zip = fixtures::tiny_zip();
             const auto lzma = fixtures::lzma_alone(zip, 8u << 20);
             return testing::Bytes(lzma.begin(), lzma.end());
         }()),
         false, "raw-lzma-payload@"},
        {"preset holding an end record", xml + "PK\x05\x06" + xml, false, "preset-holds-zip@", true},
        {"preset that is an archive", xml + clean_zip(), false, "preset-holds-zip@", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string got = check(c.bytes, c.is_container, c.is_preset);
        // The line feed is part of the search, so name-traversal@../evil would not match
        // ../evil.dll. Other findings may stand beside the wanted one, and a failure prints them
        // all.
        EXPECT_NE(got.find(std::string(c.want) + "\n"), std::string::npos) << got;
    }
}

TEST(Reasons, ABudgetSpentLeavesTheFileNotChecked) {
    // The inner ZIP needs 30 + 46 + 22 bytes of headers and twice 5 for the name a.txt, 108 before
    // any content, so it cannot be unpacked within a budget of 100.
    const std::string big = ZipBuilder{}.add("x.zip", zip_with("a.txt", std::string(4096, 'a')), ZipBuilder::deflate)
                                .build_string();
    EXPECT_EQ(check(big, true, false, BudgetLimits{.unpacked = 100, .held = 100}), "budget-spent@x.zip\n");
}

TEST(Reasons, EachUnreadableFileSaysWhy) {
    ZipBuilder unreadable_directory;
    // The field counts in tenths, so 99 asks for version 9.9. The entry is otherwise ordinary, and
    // this number alone makes the directory unreadable.
    unreadable_directory.add("a.txt", "x").version_needed(99);
    // In the row for an end record pointing past its start, 1u << 30 is offset 1,073,741,824, far
    // beyond an archive of roughly a hundred bytes.
    const std::vector<Case> cases = {
        {"empty container", "", true, "unreadable:no-zip-structure"},
        {"text under a container name", "just text", true, "unreadable:no-zip-structure"},
        {"entries without a directory", ZipBuilder{}.add("a.txt", "x").no_end_record().build_string(), true,
         "unreadable:no-end-record"},
        {"end record pointing past its start", ZipBuilder{}.add("a.txt", "x").directory_offset(1u << 30).build_string(),
         true, "unreadable:damaged-end-record"},
        {"directory entry no reader may open", unreadable_directory.build_string(), true, "unreadable:damaged-directory"},
        {"Git LFS pointer", "version https://git-lfs.github.com/spec/v1\noid sha256:0\nsize 1\n", true,
         "unreadable:lfs-pointer"},
        {"gzip magic then garbage", "\x1f\x8b\x08 garbage garbage garbage", true, "unreadable:damaged-layer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(check(c.bytes, c.is_container), std::string(c.want) + "\n");
    }
}

TEST(Reasons, EachDataErrorAndRiskMapsToItsCode) {
    // The first three rows expect the fallback code that the loop passes in; the last two have
    // codes of their own, which win over it.
    const struct {
        DataError error;
        UnreadableCode want;
    } errors[] = {
        {DataError::read_failed, UnreadableCode::read_error},
        {DataError::out_of_memory, UnreadableCode::read_error},
        {DataError::damaged_stream, UnreadableCode::read_error},
        {DataError::layer_too_large, UnreadableCode::layer_too_large},
        {DataError::damaged_layer, UnreadableCode::damaged_layer},
    };
    for (const auto& e : errors) {
        SCOPED_TRACE(describe(e.error));
        // read_error stands for whatever the step that gives up names.
        EXPECT_EQ(unreadable_code(e.error, UnreadableCode::read_error), e.want);
    }
    const struct {
        DataRisk risk;
        FindingCode want;
    } risks[] = {
        {DataRisk::layers_too_deep, FindingCode::layers_too_deep},
        {DataRisk::foreign_format, FindingCode::foreign_format},
        {DataRisk::encoded_payload, FindingCode::encoded_payload},
        {DataRisk::raw_lzma_payload, FindingCode::raw_lzma_payload},
    };
    for (const auto& r : risks) {
        SCOPED_TRACE(describe(r.risk));
        EXPECT_EQ(finding_code(r.risk), r.want);
    }
}

TEST(Reasons, AFileThatCannotBeOpenedCarriesTheSystemsMessage) {
    const testing::TempDir dir;
    const std::atomic<bool> cancel{false};
    const CheckOutcome outcome = check_file(dir.path() / "absent.xktc", true, cancel);
    const auto* unreadable = std::get_if<Unreadable>(&outcome);
    // Ends the test when the outcome is of another kind, as the pointer is dereferenced next.
    ASSERT_NE(unreadable, nullptr);
    EXPECT_EQ(unreadable->code, UnreadableCode::open_failed);
    // The wording varies with the system and its language, so the test relies on the message being
    // present.
    EXPECT_FALSE(unreadable->detail.empty());
}

// Every read fails as the system would fail it: code 5 is EIO here, access denied on Windows.
class BrokenSource final : public Source {
public:
    // A length above zero gives the check something to read, and so it meets the error.
    [[nodiscard]] std::uint64_t len() const override { return 100; }
    [[nodiscard]] ReadResult read_exact_at(std::uint64_t, std::span<std::byte>) override {
        return std::unexpected(ReadError{ReadErrorKind::os_error, 5});
    }
};

TEST(Reasons, AReadErrorCarriesTheSystemsMessage) {
    BrokenSource src;
    const std::atomic<bool> cancel{false};
    const CheckOutcome outcome = check_guarded(src, true, false, cancel);
    const auto* unreadable = std::get_if<Unreadable>(&outcome);
    ASSERT_NE(unreadable, nullptr);
    EXPECT_EQ(unreadable->code, UnreadableCode::read_error);
    EXPECT_FALSE(unreadable->detail.empty());
    // The generic text for os_error is not empty either, so the check above would accept it; this
    // line demands a message made from the error itself.
    EXPECT_NE(unreadable->detail, describe(ReadErrorKind::os_error));
}

// Reports print the codes, and the CSV form splits its lines at tabs and line feeds.
template <class Code>
void expect_printable_reasons(Code last) {
    // Goes through the enumerators by number, so they must run from 0 without gaps and last must
    // be the final one. When an enumerator is added at the end, the calls below have to name it,
    // or its text goes unchecked.
    for (int i = 0; i <= static_cast<int>(last); ++i) {
        const ReasonText text = describe(static_cast<Code>(i));
        SCOPED_TRACE(text.code);
        // Allows a to z and the hyphen: sfx-stub passes, while a digit, an underscore or a space
        // fails.
        EXPECT_TRUE(std::ranges::all_of(text.code, [](char c) { return (c >= 'a' && c <= 'z') || c == '-'; }));
        // Rejects an empty sentence too, since that has no full stop to end with.
        EXPECT_TRUE(text.sentence.ends_with('.'));
        EXPECT_EQ(text.sentence.find_first_of("\t\r\n"), std::string_view::npos);
    }
}

TEST(Reasons, CodesAreLowerCaseWordsAndSentencesOneLine) {
    expect_printable_reasons(FindingCode::budget_spent);
    expect_printable_reasons(UnreadableCode::damaged_layer);
}

}  // namespace
}  // namespace kestrix::zipcheck
