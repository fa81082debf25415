/*
 * Checks the text report, the CSV report and the summary line against exact output. The row helper
 * builds the input, and the tests of formatting compare returned strings. The tests that write go
 * to real streams: a temporary file to see which bytes arrive and when, and /dev/full to see that
 * a failed write is passed on to the caller.
 */
#include "report/csv.h"
#include "report/summary.h"
#include "report/text_report.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace kestrix::report {
namespace {

// The type is taken from the name before the name is moved into the row.
ResultRow row(Status s, std::string file, std::optional<std::uint64_t> size = 10) {
    auto type = file_type_of(file);
    return ResultRow{s, std::move(file), std::move(type), size};
}

TEST(TextReport, AlignsLabelsByScalarValues) {
    const std::vector<std::string> files = {"a.xktc", "sub/b.xktt", "\xC3\xA4\xC3\xB6.xktc", "\xE6\x96\x87.xktc"};
    // The longest name, sub/b.xktt, has 10 characters, and two spaces make 12. Counting is by
    // scalar value: the name with two umlauts takes 9 bytes but 7 characters, so it gets 5 spaces.
    // A name longer than the column gets none and is not cut.
    const std::size_t column = label_column(files);
    EXPECT_EQ(column, 12u);
    EXPECT_EQ(text_row(row(Status::ok, "a.xktc"), column), "a.xktc      Security check passed\n");
    EXPECT_EQ(text_row(row(Status::suspicious, "sub/b.xktt"), column), "sub/b.xktt  Potential risk detected\n");
    EXPECT_EQ(text_row(row(Status::unreadable, "\xC3\xA4\xC3\xB6.xktc"), column),
              "\xC3\xA4\xC3\xB6.xktc     Check not possible\n");
    EXPECT_EQ(text_row(row(Status::not_supported, "\xE6\x96\x87.xktc"), column),
              "\xE6\x96\x87.xktc      Check not required\n");
    EXPECT_EQ(text_row(row(Status::ok, "much-longer-than-the-column"), column),
              "much-longer-than-the-columnSecurity check passed\n");
}

TEST(Csv, GuardsFormulasBeforeQuoting) {
    // A spreadsheet may run a cell that starts with one of these characters as a formula, so an
    // apostrophe goes in front. Only the first character counts: a=b stays as it is, and a name
    // that already starts with an apostrophe gets no second one.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"-data.xktc", "'-data.xktc"}, {"=1+1.xktc", "'=1+1.xktc"}, {"+a", "'+a"}, {"@a", "'@a"},
        {"\ta", "'\ta"},               {"\ra", "'\ra"},             {"", ""},       {"a=b", "a=b"},
        {"'a", "'a"},
    };
    for (const auto& [in, want] : cases) {
        SCOPED_TRACE(in);
        EXPECT_EQ(formula_guard(in), want);
    }
}

TEST(Csv, QuotesOnlyWhereNeeded) {
    struct Case {
        std::string_view name;
        ResultRow row;
        char delimiter;
        std::string_view want;
    };
    // Quoting depends on the delimiter in use: a comma needs quotes in a comma file but not under
    // a semicolon. The guard comes first, so =a;b.xktc becomes '=a;b.xktc and is then quoted for
    // its semicolon, with the apostrophe inside the quotes. A missing size leaves the field empty,
    // while a size of 0 is written as 0.
    const Case cases[] = {
        {"plain", row(Status::ok, "a.xktc", 5), ',', "security_check_passed,a.xktc,XKTC,5\n"},
        {"comma", row(Status::ok, "a,b.xktc", 5), ',', "security_check_passed,\"a,b.xktc\",XKTC,5\n"},
        {"quote", row(Status::ok, "a\"b.xktc", 5), ',', "security_check_passed,\"a\"\"b.xktc\",XKTC,5\n"},
        {"line feed", row(Status::ok, "a\nb.xktc", 5), ',', "security_check_passed,\"a\nb.xktc\",XKTC,5\n"},
        {"no size", row(Status::unreadable, "a.xktc", std::nullopt), ',', "check_not_possible,a.xktc,XKTC,\n"},
        {"guard then quote", row(Status::suspicious, "=a;b.xktc", 1), ';',
         "potential_risk_detected;\"'=a;b.xktc\";XKTC;1\n"},
        {"comma under semicolon", row(Status::not_supported, "a,b.ktl", 0), ';', "check_not_required;a,b.ktl;KTL;0\n"},
        {"tab delimiter", row(Status::ok, "a\tb.xktc", 7), '\t', "security_check_passed\t\"a\tb.xktc\"\tXKTC\t7\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(csv_row_record(c.row, c.delimiter), c.want);
    }
}

TEST(Csv, ReportWithoutRowsHoldsBomAndHeaderOnly) {
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    {
        // The block ends the writer's life before the file is read. The bytes EF BB BF in front of
        // the header are the UTF-8 byte order mark.
        CsvWriter writer(f);
        ASSERT_TRUE(start_csv_report(f, writer));
    }
    EXPECT_EQ(testing::written_to(f), "\xEF\xBB\xBFstatus,file,type,size_bytes\n");
    std::fclose(f);
}

TEST(Csv, EveryRowIsOnDiskAsSoonAsItIsWritten) {
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    // This writer stays alive while the file is read, so nothing done at its end can explain the
    // row being there.
    CsvWriter writer(f);
    ASSERT_TRUE(start_csv_report(f, writer));
    ASSERT_TRUE(write_csv_row(writer, row(Status::ok, "a.xktc", 3)));
    // Read through a second handle: what the writer still buffers would not be there.
    std::FILE* again = std::fopen(("/proc/self/fd/" + std::to_string(fileno(f))).c_str(), "rb");
    if (again == nullptr) GTEST_SKIP() << "no /proc";
    EXPECT_EQ(testing::written_to(again), "\xEF\xBB\xBFstatus,file,type,size_bytes\nsecurity_check_passed,a.xktc,XKTC,3\n");
    std::fclose(again);
    std::fclose(f);
}

TEST(Csv, WriteErrorsAreReturned) {
    std::FILE* full = std::fopen("/dev/full", "wb");
    if (full == nullptr) GTEST_SKIP() << "no /dev/full";
    CsvWriter writer(full);
    // The device opens normally and refuses the data only when it is written, so the error must
    // surface from the call itself and not be left in a buffer until fclose.
    auto started = start_csv_report(full, writer);
    ASSERT_FALSE(started);
    EXPECT_FALSE(started.error().text.empty());
    EXPECT_FALSE(write_text_row(full, row(Status::ok, "a"), 3));
    std::fclose(full);
}

TEST(Summary, ReadsAsTheFixedExamples) {
    // Nine, one and two rows make the 12 files; the 3 of other types are not part of that number.
    std::vector<ResultRow> twelve;
    for (int i = 0; i < 9; ++i) twelve.push_back(row(Status::ok, "a"));
    twelve.push_back(row(Status::suspicious, "b"));
    twelve.push_back(row(Status::unreadable, "c"));
    twelve.push_back(row(Status::unreadable, "d"));
    EXPECT_EQ(summary_line(twelve, 3),
              "12 files: 9 security check passed, 1 potential risk detected, 2 check not possible "
              "(3 files of other types)");

    const std::vector<ResultRow> one = {row(Status::ok, "a")};
    // The counts for passed and risk are shown even at zero, the other two only when they are not.
    EXPECT_EQ(summary_line(one, 0), "1 files: 1 security check passed, 0 potential risk detected");
    // Without rows the sentence changes altogether, and the note on other types appears only when
    // there are some, in the singular for one.
    EXPECT_EQ(summary_line({}, 1), "no NORLITH files found in the folder (1 file of another type)");
    EXPECT_EQ(summary_line({}, 0), "no NORLITH files found in the folder");

    const std::vector<ResultRow> mixed = {row(Status::ok, "a"), row(Status::ok, "b"),
                                          row(Status::not_supported, "c"), row(Status::unreadable, "d")};
    // The first three rows leave out the unreadable one, so its count must vanish from the line.
    EXPECT_EQ(summary_line(std::span(mixed).first(3), 0),
              "3 files: 2 security check passed, 0 potential risk detected, 1 check not required");
    EXPECT_EQ(summary_line(mixed, 0),
              "4 files: 2 security check passed, 0 potential risk detected, 1 check not required, "
              "1 check not possible");
}

}  // namespace
}  // namespace kestrix::report
