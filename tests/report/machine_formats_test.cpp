/*
 * Checks the formats meant for other programs: JSON Lines with one record per file and a closing
 * summary, and SARIF with one result per finding. Smaller tests cover the parts these build on,
 * namely format names, location splitting, Base64 and URIs. The SARIF tests mostly go through
 * sarif_of, which writes a whole log to a temporary file and parses it again, so they check the
 * structure and not the layout of the text.
 */
#include "report/format.h"
#include "report/json.h"
#include "report/jsonl.h"
#include "report/sarif.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace kestrix::report {
namespace {

using namespace std::string_view_literals;

// A row as a file without details gets it; the size is left out.
ResultRow plain(Status status, std::string file) {
    // The type is worked out first, because the next line moves the name away.
    std::string type = file_type_of(file);
    return ResultRow{.status = status, .file = std::move(file), .file_type = std::move(type), .size_bytes = {}};
}

ResultRow risky_row() {
    ResultRow row{.status = Status::suspicious, .file = "sub/a b.xktc", .file_type = "XKTC", .size_bytes = 42};
    row.details = {{"outer.zip > ../evil.dll", "name-traversal", "Climbs out."},
                   {"", "sfx-stub", "Starts with other data."}};
    return row;
}

TEST(Formats, AreNamedAsTheOptionTakesThem) {
    // Names must survive a round trip through describe and format_named; the lookup is exact, so
    // JSONL in capitals finds nothing.
    for (const Format f : {Format::text, Format::csv, Format::jsonl, Format::sarif})
        EXPECT_EQ(format_named(describe(f)), f);
    EXPECT_EQ(format_named("JSONL"), std::nullopt);
    EXPECT_EQ(format_named("json"), std::nullopt);
}

TEST(Locations, SplitIntoEntriesFromTheOutsideIn) {
    using Entries = std::vector<std::string>;
    // The joint is a > with a space on both sides, so a>b stays one entry. An empty location gives
    // no entries, not one empty entry.
    const auto split = [](std::string location) { return location_entries(FindingDetail{location, "c", "s"}); };
    EXPECT_EQ(split(""), Entries{});
    EXPECT_EQ(split("a/b.txt"), Entries{"a/b.txt"});
    EXPECT_EQ(split("x.zip > y.zip > ../e"), (Entries{"x.zip", "y.zip", "../e"}));
    EXPECT_EQ(split("a>b > c"), (Entries{"a>b", "c"}));
    // The check names the entries itself where a name holds the joint.
    EXPECT_EQ(location_entries(FindingDetail{"a > b.zip > c", "c", "s", {"a > b.zip", "c"}}),
              (Entries{"a > b.zip", "c"}));
}

TEST(Base64, EncodesWithPadding) {
    // The last case needs the sv suffix: without it the view would end at the zero byte. For
    // padding, f is 01100110; its first six bits give 25, Z, the other two filled with zeros give
    // 32, g, and two = signs complete the group of four.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"\xff\x00\x80"sv, "/wCA"},
    };
    for (const auto& [in, want] : cases) EXPECT_EQ(base64(in), want) << in;
}

TEST(JsonLines, HoldOneObjectPerFileWithItsFindings) {
    // The status is written here as potential_risk_detected, while to_json of a row uses the short
    // name suspicious. A location becomes an array, empty when the finding concerns the whole
    // file.
    EXPECT_EQ(jsonl_file_record(risky_row()),
              R"({"type":"file","status":"potential_risk_detected","file":"sub/a b.xktc","file_type":"XKTC",)"
              R"("size_bytes":42,"findings":[{"code":"name-traversal","location":["outer.zip","../evil.dll"],)"
              R"("sentence":"Climbs out."},{"code":"sfx-stub","location":[],"sentence":"Starts with other data."}],)"
              R"("findings_left_out":0})" "\n");
}

TEST(JsonLines, CarryAMissingSizeAsNullAndANamesOwnBytesAsBase64) {
    ResultRow row = plain(Status::unreadable, "n\xEF\xBF\xBD.xktc");
    row.details_left_out = 3;
    // The row holds the name with U+FFFD in place of the byte FF, so the real name cannot be won
    // back from it. The second argument passes the original bytes, which go out as file_base64;
    // without it the key is absent.
    const auto parsed = parse_json(jsonl_file_record(row, std::string("n\xff.xktc")));
    ASSERT_TRUE(parsed);
    EXPECT_TRUE((*parsed)["size_bytes"].is_null());
    EXPECT_EQ((*parsed)["file_base64"], base64("n\xff.xktc"));
    EXPECT_EQ((*parsed)["status"], "check_not_possible");
    EXPECT_EQ((*parsed)["findings_left_out"], 3);
    EXPECT_FALSE(parse_json(jsonl_file_record(plain(Status::ok, "a.xktc")))->contains("file_base64"));
}

TEST(JsonLines, EndWithTheSummaryAndTheExitCode) {
    const std::vector<ResultRow> rows = {risky_row(), plain(Status::ok, "a"), plain(Status::ok, "b")};
    // The four status counts add up to files, here 2 + 1 + 0 + 0 = 3. The 5 files of other types
    // are counted apart, and the exit code is passed in by the caller.
    EXPECT_EQ(jsonl_summary_record(rows, 5, 1),
              R"({"type":"summary","files":3,"security_check_passed":2,"potential_risk_detected":1,)"
              R"("check_not_required":0,"check_not_possible":0,"other_types":5,"exit_code":1})" "\n");
}

TEST(SarifUris, EncodeEveryByteThatIsNoUnreservedCharacter) {
    EXPECT_EQ(path_uri("sub/a b.xktc"), "sub/a%20b.xktc");
    EXPECT_EQ(path_uri("C:x#?%.xktc"), "C%3Ax%23%3F%25.xktc") << "no scheme, fragment or query";
    EXPECT_EQ(path_uri("\xC3\xA4.xktc"), "%C3%A4.xktc");
    // A folder URI ends in a slash because resolving a relative URI drops whatever follows the
    // last slash of the base: without it, a.xktc under batch%201 would resolve to /data/a.xktc.
    // The root already ends in one and gets no second.
    EXPECT_EQ(folder_uri("/data/batch 1"), "file:///data/batch%201/");
    EXPECT_EQ(folder_uri("/"), "file:///");
    EXPECT_EQ(file_uri("/data/x.xktc"), "file:///data/x.xktc");
    EXPECT_EQ(folder_uri("C:/Data"), "file:///C:/Data/");
    EXPECT_EQ(folder_uri("//server/share"), "file://server/share/");
}

// The order of the rules counts: ruleIndex in a result is a position in this list, 0 to 2 for
// these three.
SarifRun test_run() {
    return SarifRun{.tool_name = "kestrix",
                    .tool_full_name = "Kestrix Guard",
                    .version = "2026-12-08",
                    .semantic_version = "2026.12.8",
                    .rules = {{"name-traversal", "Climbs out.", SarifLevel::error},
                              {"sfx-stub", "Starts with other data.", SarifLevel::note},
                              {"no-zip-structure", "Nothing to check.", SarifLevel::warning}},
                    .base_uri = "file:///data/"};
}

// The calls must come in this order: start, the rows, then finish, which completes the JSON. The
// text is read before fclose, since a file from tmpfile is deleted when it is closed.
Json sarif_of(const std::vector<ResultRow>& rows, int exit_code) {
    std::FILE* f = std::tmpfile();
    SarifWriter writer(f, test_run());
    EXPECT_TRUE(writer.start());
    for (const ResultRow& r : rows) EXPECT_TRUE(writer.write_row(r));
    EXPECT_TRUE(writer.finish(exit_code, "what the code says"));
    const std::string text = testing::written_to(f);
    std::fclose(f);
    auto parsed = parse_json(text);
    EXPECT_TRUE(parsed) << text;
    return parsed ? *parsed : Json{};
}

TEST(Sarif, HoldsOneResultPerFindingWithItsRuleAndPlace) {
    const ResultRow clean = plain(Status::ok, "clean.xktc");
    const Json log = sarif_of({clean, risky_row()}, 1);
    EXPECT_EQ(log["version"], "2.1.0");
    const Json& run = log["runs"][0];
    EXPECT_EQ(run["tool"]["driver"]["rules"].size(), 4u) << "the three given and the file that was never reached";
    EXPECT_EQ(run["originalUriBaseIds"]["%SRCROOT%"]["uri"], "file:///data/");
    ASSERT_EQ(run["results"].size(), 2u) << "a file without findings has no result";
    const Json& first = run["results"][0];
    EXPECT_EQ(first["ruleId"], "name-traversal");
    EXPECT_EQ(first["ruleIndex"], 0);
    EXPECT_EQ(first["level"], "error");
    // The message leads with the finding's location; where that is empty, as in the second result,
    // the file name takes its place.
    EXPECT_EQ(first["message"]["text"], "outer.zip > ../evil.dll: Climbs out.");
    const Json& where = first["locations"][0];
    EXPECT_EQ(where["physicalLocation"]["artifactLocation"],
              (Json{{"uri", "sub/a%20b.xktc"}, {"uriBaseId", "%SRCROOT%"}}));
    // The name is the innermost entry only, while the qualified name keeps the whole way in from
    // the outer archive.
    EXPECT_EQ(where["logicalLocations"][0]["name"], "../evil.dll");
    EXPECT_EQ(where["logicalLocations"][0]["fullyQualifiedName"], "outer.zip > ../evil.dll");
    const Json& second = run["results"][1];
    EXPECT_EQ(second["level"], "note");
    EXPECT_EQ(second["message"]["text"], "sub/a b.xktc: Starts with other data.") << "the whole file is named";
    EXPECT_FALSE(second["locations"][0].contains("logicalLocations"));
    // Exit code 1 reports a finding, not a failed run, so the execution still counts as
    // successful.
    EXPECT_EQ(run["invocations"][0],
              (Json{{"executionSuccessful", true}, {"exitCode", 1}, {"exitCodeDescription", "what the code says"}}));
}

TEST(Sarif, GivesAFileThatWasNeverReachedAResultOfItsOwn) {
    const ResultRow unlisted = plain(Status::unreadable, "locked");
    const Json log = sarif_of({unlisted}, 3);
    const Json& run = log["runs"][0];
    ASSERT_EQ(run["results"].size(), 1u);
    EXPECT_EQ(run["results"][0]["ruleId"], file_unavailable_rule().id);
    // The rule for unreachable files comes after the three given ones, which hold 0 to 2.
    EXPECT_EQ(run["results"][0]["ruleIndex"], 3);
    EXPECT_EQ(run["results"][0]["level"], "warning");
    // With exit code 3, unlike 1, the run does not count as successful.
    EXPECT_EQ(run["invocations"][0]["executionSuccessful"], false);
}

TEST(Sarif, SaysHowManyFindingsTheRowLeftOut) {
    ResultRow row = risky_row();
    row.details_left_out = 7;
    const Json results = sarif_of({row}, 1)["runs"][0]["results"];
    ASSERT_EQ(results.size(), 2u);
    // The row yields two results, and the count sits on the last of them.
    EXPECT_EQ(results[1]["properties"]["findingsLeftOut"], 7);
}

TEST(Sarif, NamesAFileListedByItsAbsolutePathWithoutTheBase) {
    const ResultRow row = plain(Status::unreadable, "/srv/x.xktc");
    const Json location = sarif_of({row}, 3)["runs"][0]["results"][0]["locations"][0];
    // An absolute path carries its own file URI. The comparison is of the whole object, so a
    // uriBaseId beside it would fail the test.
    EXPECT_EQ(location["physicalLocation"]["artifactLocation"], (Json{{"uri", "file:///srv/x.xktc"}}));
}

TEST(Sarif, ReportsAFailedWrite) {
    std::FILE* full = std::fopen("/dev/full", "w");
    if (full == nullptr) GTEST_SKIP() << "no /dev/full here";
    SarifWriter writer(full, test_run());
    // Opening /dev/full works, but writes to it fail for lack of space. As stdio buffers output,
    // the error can show here only if start pushes its bytes out before it returns.
    EXPECT_FALSE(writer.start());
    std::fclose(full);
}

}  // namespace
}  // namespace kestrix::report
