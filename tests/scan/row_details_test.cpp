/*
 * Check outcomes are turned into the details of a result row, and the tests look at their order,
 * number, wording and text. Findings go through `with_details`, which ranks them, cuts the list at
 * a fixed length and counts what it drops. `shown` flattens a row into one string, so order and
 * content are compared at once. The last tests cover names with control characters or broken
 * UTF-8, which must come out as printable text and valid JSON.
 */
#include "scan/row_details.h"

#include "report/json.h"
#include "text/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrix::scan {
namespace {

using zipcheck::FindingCode;
using zipcheck::make_finding;

// "code@location" per detail, then "+N" for those left out.
std::string shown(const report::ResultRow& row) {
    std::string out;
    // Each detail is followed by a blank, the last one too, so expected strings end in one unless
    // a "+N" follows.
    for (const auto& d : row.details) out += d.code + "@" + d.location + " ";
    if (row.details_left_out > 0) out += "+" + std::to_string(row.details_left_out);
    return out;
}

// A finding inside the archive entry `outer`, joined as the archive walk joins it.
zipcheck::Finding inside(std::string outer, std::string location, FindingCode code) {
    zipcheck::Finding f = make_finding(outer + " > " + location, code);
    // The joint is the offset where the outer name ends: 5 for "b.zip > ../c". It marks the true
    // boundary even when a name itself contains " > ".
    f.joints = {outer.size()};
    return f;
}

std::string shown(zipcheck::CheckOutcome outcome) { return shown(with_details(report::ResultRow{}, outcome)); }

TEST(RowDetails, PutsRisksFirstThenUncheckedPartsThenNotes) {
    // The input is deliberately out of order. Within one rank the given order stays, so "../a"
    // comes before "b.zip > ../c". The empty inner location is shown as "b.zip", without the
    // joint.
    const zipcheck::Findings found{{
        make_finding("setup.exe", FindingCode::dangerous_extension),
        make_finding("big.zip", FindingCode::nested_too_large),
        make_finding("../a", FindingCode::name_traversal),
        inside("b.zip", "", FindingCode::sfx_stub),
        inside("b.zip", "../c", FindingCode::name_traversal),
    }};
    EXPECT_EQ(shown(found), "name-traversal@../a name-traversal@b.zip > ../c nested-too-large@big.zip "
                            "dangerous-extension@setup.exe sfx-stub@b.zip ");
}

TEST(RowDetails, NameTheEntriesAsTheArchivesDoWhereANameHoldsTheJoint) {
    // Splitting at every " > " would cut the first location into four pieces; the joint at 9
    // leaves two. The second finding has no joint, so its trailing " > " belongs to the name and
    // stays.
    const zipcheck::Findings found{{inside("x > y.zip", "a > b", FindingCode::name_traversal),
                                    make_finding("top > ", FindingCode::name_traversal)}};
    const auto row = with_details(report::ResultRow{}, found);
    ASSERT_EQ(row.details.size(), 2u);
    EXPECT_EQ(row.details[0].location, "x > y.zip > a > b");
    EXPECT_EQ(row.details[0].entries, (std::vector<std::string>{"x > y.zip", "a > b"}));
    EXPECT_EQ(row.details[1].location, "top > ") << "a name of its own, not an archive";
    EXPECT_EQ(row.details[1].entries, (std::vector<std::string>{"top > "}));
}

TEST(RowDetails, KeepsTheFirstDetailsAndCountsTheRest) {
    zipcheck::Findings found;
    for (std::size_t i = 0; i < 5000; ++i) found.list.push_back(make_finding("f" + std::to_string(i), FindingCode::device_name));
    found.list.push_back(make_finding("../last", FindingCode::name_traversal));
    const auto row = with_details(report::ResultRow{}, found);
    ASSERT_EQ(row.details.size(), report::details_kept);
    EXPECT_EQ(row.details.front().location, "../last");  // the one risk is not lost among the notes
    // One place goes to the risk, leaving `details_kept` - 1 for the notes, f0 onwards; the last
    // one kept is therefore f(`details_kept` - 2).
    EXPECT_EQ(row.details.back().location, "f" + std::to_string(report::details_kept - 2));
    EXPECT_EQ(row.details_left_out, 5001 - report::details_kept);
    EXPECT_TRUE(row.left_out_at_least) << "the engine's list holds only the first of such findings";
    EXPECT_FALSE(with_details(report::ResultRow{}, zipcheck::Findings{{found.list.begin(), found.list.begin() + 30}})
                     .left_out_at_least);
}

TEST(RowDetails, AnUnreadableFileGetsItsReasonAndTheSystemsWords) {
    // The location is empty because the reason concerns the whole file, not an entry in it.
    EXPECT_EQ(shown(zipcheck::Unreadable{zipcheck::UnreadableCode::no_zip_structure, {}}), "no-zip-structure@ ");
    const auto row = with_details(report::ResultRow{}, zipcheck::Unreadable{zipcheck::UnreadableCode::open_failed,
                                                                            "Permission denied"});
    ASSERT_EQ(row.details.size(), 1u);
    EXPECT_EQ(row.details[0].sentence, "The file could not be opened, so it was not checked (Permission denied).");
}

TEST(RowDetails, OutcomesWithoutFindingsHaveNoDetails) {
    EXPECT_EQ(shown(zipcheck::Findings{}), "");
    EXPECT_EQ(shown(zipcheck::NotSupported{}), "");
}

TEST(PrintableText, ShowsControlsAndReorderingMarksHarmlessly) {
    // A control character below 0x20 becomes the picture at U+2400 plus its code, so 0x1B gives
    // U+241B, while DEL has its own at U+2421. C1 controls, direction marks and invalid bytes
    // become U+FFFD. The literal is split after \x8A because the "b" of "break" would otherwise be
    // read as another hex digit.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"plain/name.txt", "plain/name.txt"},
        {"a\x1b[2Jb", "a\xE2\x90\x9B[2Jb"},               // ESC as its picture: no terminal sequence
        {"line\nbreak\ttab", "line\xE2\x90\x8A" "break\xE2\x90\x89tab"},
        {"del\x7f", "del\xE2\x90\xA1"},
        {"c1\xC2\x9B", "c1\xEF\xBF\xBD"},                  // the one-byte CSI of some terminals
        {"evil\xE2\x80\xAEtxt.exe", "evil\xEF\xBF\xBDtxt.exe"},  // right-to-left override
        {"bad\xFFutf8", "bad\xEF\xBF\xBDutf8"},
        {"\xC3\xA4nderung", "\xC3\xA4nderung"},
    };
    for (const auto& [in, want] : cases) {
        SCOPED_TRACE(in);
        EXPECT_EQ(printable_text(in), want);
    }
}

// The window gets every row as JSON, whose writer refuses text that is not UTF-8.
TEST(RowDetails, AnyEntryNameBecomesAValidJsonRow) {
    // Mixes bytes that never occur in UTF-8, an encoded surrogate, an overlong form, an escape
    // character and a stray continuation byte.
    const std::string hostile = "\xff\xfe/\xed\xa0\x80/\xc0\xaf..\x1b\x9b";
    const auto row = with_details(report::ResultRow{}, zipcheck::Findings{{make_finding(hostile, FindingCode::name_traversal)}});
    std::string text;
    EXPECT_NO_THROW(text = report::to_json(row).dump());
    EXPECT_TRUE(text::is_valid_utf8(text)) << text;
    // The real slash between the invalid runs must survive, with a replacement character on both
    // sides.
    EXPECT_NE(text.find("\xEF\xBF\xBD/\xEF\xBF\xBD"), std::string::npos) << text;
}

}  // namespace
}  // namespace kestrix::scan
