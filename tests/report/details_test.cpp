/*
 * Checks how the findings of one row appear in the text report, in CSV and in JSON. The text and
 * CSV tests share one row whose details hold quotes, commas, an equals sign and an empty location,
 * so that separators and escaping are put to the test. The CSV is read back through a parser
 * instead of being compared as raw text.
 */
#include "report/csv.h"
#include "report/json.h"
#include "report/text_report.h"
#include "support/csv_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrix::report {
namespace {

ResultRow risky_row() {
    ResultRow row{Status::suspicious, "batch/a.xktc", "XKTC", 120};
    row.details = {
        {"../evil.dll", "name-traversal", "An entry climbs out."},
        {"x.zip > \"q\",=1", "nested-unverifiable", "A nested archive, broken."},
        {"", "sfx-stub", "Something before the archive."},
    };
    return row;
}

// The column 14 is the 12 characters of the file name plus two spaces. A detail without a location
// starts at its code, with no gap left for the missing part.
TEST(TextDetails, IndentsOneLinePerDetailUnderTheFile) {
    ResultRow row = risky_row();
    EXPECT_EQ(text_row(row, 14) + text_details(row), "batch/a.xktc  Potential risk detected\n"
                                                     "    ../evil.dll  [name-traversal] An entry climbs out.\n"
                                                     "    x.zip > \"q\",=1  [nested-unverifiable] A nested archive, broken.\n"
                                                     "    [sfx-stub] Something before the archive.\n");
    // The count stands for findings that are not in the row's details; left_out_at_least turns it
    // into a lower bound.
    row.details_left_out = 4076;
    EXPECT_TRUE(text_details(row).ends_with("    ... and 4076 more findings\n"));
    row.left_out_at_least = true;
    EXPECT_TRUE(text_details(row).ends_with("    ... and at least 4076 more findings\n"));
    EXPECT_EQ(text_details(ResultRow{}), "");
}

TEST(CsvDetails, AFifthFieldReadsBackAsOneLinePerDetail) {
    ResultRow row = risky_row();
    row.details_left_out = 7;
    // Header, risky row and plain row are joined into one text. The details field holds line feeds
    // and quotes, so three records come back only if it is quoted properly.
    const auto records = testing::parse_csv(csv_record(csv_header_with_details, ',') + csv_row_record(row, ',', true) +
                                   csv_row_record(ResultRow{Status::ok, "b.xktc", "XKTC", 1}, ',', true));
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0], (std::vector<std::string>{"status", "file", "type", "size_bytes", "details"}));
    ASSERT_EQ(records[1].size(), 5u);
    // Within the field a tab parts code, location and sentence, and an empty location keeps its
    // tab. Line feeds stand between the lines, with none after the last.
    EXPECT_EQ(records[1][4], "name-traversal\t../evil.dll\tAn entry climbs out.\n"
                             "nested-unverifiable\tx.zip > \"q\",=1\tA nested archive, broken.\n"
                             "sfx-stub\t\tSomething before the archive.\n"
                             "...\t\t7 more findings");
    // A row without details still gets an empty fifth field, so that it has as many fields as the
    // header.
    EXPECT_EQ(records[2], (std::vector<std::string>{"security_check_passed", "b.xktc", "XKTC", "1", ""}));
}

TEST(CsvDetails, WithoutTheOptionTheRecordIsTheFourFieldOne) {
    const ResultRow row = risky_row();
    EXPECT_EQ(csv_row_record(row, ','), "potential_risk_detected,batch/a.xktc,XKTC,120\n");
    // Details are dropped without a trace: the record equals that of a row that never had them.
    EXPECT_EQ(csv_row_record(row, ',', false), csv_row_record(ResultRow{Status::suspicious, "batch/a.xktc", "XKTC", 120}, ','));
}

TEST(RowJson, CarriesDetailsOnlyWhereTheRowHasThem) {
    EXPECT_EQ(to_json(ResultRow{Status::ok, "a", "", 1}).dump(),
              R"({"status":"ok","file":"a","file_type":"","size_bytes":1})");
    ResultRow row{Status::suspicious, "a", "", 1};
    row.details = {{"../x", "name-traversal", "Climbs out."}};
    row.details_left_out = 3;
    EXPECT_EQ(to_json(row).dump(),
              R"({"status":"suspicious","file":"a","file_type":"","size_bytes":1,)"
              R"("details":[{"location":"../x","code":"name-traversal","sentence":"Climbs out."}],"details_left_out":3})");
}

}  // namespace
}  // namespace kestrix::report
