/*
 * Checks how result rows become a CSV file, from the choice of the delimiter to the bytes on disk.
 * The delimiter tests work on plain strings and show which separators are taken and what stands in
 * for the rest. The file tests export rows into a temporary folder and compare the whole file, so
 * a stray or missing byte fails them. The failure test compares the complete error text, which
 * carries both the path and the system's reason.
 */
#include "gui/csv_export.h"
#include "platform/locale.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrix::gui {
namespace {

using report::ResultRow;
using report::Status;
using testing::TempDir;

TEST(ExportDelimiter, TakesOnlyOnePunctuationCharacterOtherThanTheQuote) {
    struct Case {
        std::string_view separator;
        char want;
    };
    // Whatever is refused falls back to the comma. The quote is refused because it encloses
    // fields, and the last case because it is two bytes in UTF-8, so it fails as \";;\" does.
    for (const Case& c : {Case{";", ';'}, Case{",", ','}, Case{"|", '|'}, Case{"~", '~'}, Case{"", ','},
                          Case{";;", ','}, Case{"a", ','}, Case{"7", ','}, Case{"\"", ','}, Case{"\t", ','},
                          Case{" ", ','}, Case{"\xC2\xA7", ','}}) {
        SCOPED_TRACE(c.separator);
        EXPECT_EQ(export_delimiter(c.separator), c.want);
    }
}

TEST(ListSeparator, IsTheSemicolonWhereTheDecimalPointIsAComma) {
    EXPECT_EQ(platform::list_separator_for_decimal_point(","), ";");
    EXPECT_EQ(platform::list_separator_for_decimal_point("."), ",");
    // A decimal point of two bytes that is not a comma: only the comma itself leads to the
    // semicolon.
    EXPECT_EQ(platform::list_separator_for_decimal_point("\xD9\xAB"), ",");
    // This value depends on the machine's locale, so the test accepts either separator.
    const std::string live = platform::user_list_separator();
    EXPECT_TRUE(live == ";" || live == ",") << live;
}

// Each row brings one special case: a leading equals sign, a semicolon in the name, an unknown
// size as against a size of 0, and quotes in the name.
const std::vector<ResultRow> sample_rows = {
    {.status = Status::suspicious, .file = "=cmd.xktc", .file_type = "XKTC", .size_bytes = 120},
    {.status = Status::ok, .file = "a;b.xktb", .file_type = "XKTB", .size_bytes = 0},
    {.status = Status::unreadable, .file = "sub/gone.ktl", .file_type = "KTL", .size_bytes = std::nullopt},
    {.status = Status::not_supported, .file = "say \"hi\".gsd", .file_type = "GSD", .size_bytes = 7},
};

TEST(ExportCsv, WritesTheReportWithTheChosenDelimiter) {
    TempDir dir;
    struct Case {
        char delimiter;
        std::string want;
    };
    // The byte order mark comes first. The apostrophe keeps a spreadsheet from reading the name as
    // a formula. A field is quoted only when it needs it: a;b.xktb has quotes under the semicolon
    // and none under the comma. Inner quotes are doubled, and an unknown size leaves the field
    // empty where 0 is written out.
    const Case cases[] = {
        {';', "\xEF\xBB\xBF"
              "status;file;type;size_bytes\n"
              "potential_risk_detected;'=cmd.xktc;XKTC;120\n"
              "security_check_passed;\"a;b.xktb\";XKTB;0\n"
              "check_not_possible;sub/gone.ktl;KTL;\n"
              "check_not_required;\"say \"\"hi\"\".gsd\";GSD;7\n"},
        {',', "\xEF\xBB\xBF"
              "status,file,type,size_bytes\n"
              "potential_risk_detected,'=cmd.xktc,XKTC,120\n"
              "security_check_passed,a;b.xktb,XKTB,0\n"
              "check_not_possible,sub/gone.ktl,KTL,\n"
              "check_not_required,\"say \"\"hi\"\".gsd\",GSD,7\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.delimiter);
        const auto path = dir.write("report.csv", "an older report that is longer than the new one");
        ASSERT_TRUE(export_csv_file(path, sample_rows, c.delimiter));
        EXPECT_EQ(testing::read_file(path), c.want);
    }
}

TEST(ExportCsv, WritesRecordsBeyondOneBufferInOrder) {
    TempDir dir;
    std::vector<ResultRow> rows;
    std::string want = "\xEF\xBB\xBFstatus,file,type,size_bytes\n";
    // Makes about 84 KB of text. The index stands in both the name and the size, so a lost,
    // repeated or misplaced record shows in the comparison.
    for (int i = 0; i < 2000; ++i) {
        rows.push_back({.status = Status::ok, .file = "f" + std::to_string(i) + ".xktc", .file_type = "XKTC",
                        .size_bytes = static_cast<std::uint64_t>(i)});
        want += "security_check_passed,f" + std::to_string(i) + ".xktc,XKTC," + std::to_string(i) + "\n";
    }
    const auto path = dir.path() / "big.csv";
    ASSERT_TRUE(export_csv_file(path, rows, ','));
    EXPECT_EQ(testing::read_file(path), want);
}

TEST(ExportCsv, NamesThePathAndTheReasonWhenItCannotSave) {
    TempDir dir;
    // The parent folder does not exist, and the export must report that rather than create it.
    const auto missing = dir.path() / "no-such-folder" / "report.csv";
    EXPECT_EQ(export_csv_file(missing, sample_rows, ','),
              std::unexpected("Cannot save " + missing.string() + ": No such file or directory"));
    // A full disk shows only when the buffer goes out, not when the file is created.
    if (std::filesystem::exists("/dev/full")) {
        EXPECT_EQ(export_csv_file("/dev/full", sample_rows, ','),
                  std::unexpected(std::string("Cannot save /dev/full: No space left on device")));
    }
}

}  // namespace
}  // namespace kestrix::gui
