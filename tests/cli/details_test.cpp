/*
 * Runs the program over crafted archives and compares its text and CSV output with and without the
 * details flag. Each test fills a temporary folder of its own and runs inside it, so the output
 * shows bare file names. The two long sentences are constants because the text output and the CSV
 * column must carry the same wording.
 */
#include "cli/program.h"
#include "support/csv_reader.h"
#include "support/temp_dir.h"
#include "support/zip_builder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrix::testing {
namespace {

const std::string traversal = "An entry name climbs out of its folder with \"..\", so unpacking could overwrite files "
                              "outside the chosen folder.";
const std::string program_name = "An entry is named like a program or a script, which runs code when opened; noted only.";

// A traversal inside a nested archive, a clean entry, and a file that is no archive at all.
void write_crafted_files(const TempDir& dir) {
    // The risky entry sits one level down, so a finding has to name both levels. Its name gives
    // two findings, one for climbing out with ".." and one for ending in .dll.
    const std::string inner = ZipBuilder{}.add("../evil.dll", "MZ").build_string();
    dir.write("scan.xktc", ZipBuilder{}.add("data/inner.zip", inner).add("readme.txt", "x").build_string());
    dir.write("clean.xktc", ZipBuilder{}.add("readme.txt", "x").build_string());
    dir.write("damaged.xktc", "no zip");
}

TEST(Details, NameTheEntryAndTheReasonUnderEachFilesLine) {
    const TempDir dir;
    write_crafted_files(dir);
    const auto run = run_kestrix({"folder", ".", "--details"}, {.cwd = dir.path()});
    // One file at risk decides the exit code, although another could not be checked. Labels line
    // up two blanks after the longest name, damaged.xktc.
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.out, "clean.xktc    Security check passed\n"
                       "damaged.xktc  Check not possible\n"
                       "    [no-zip-structure] Neither an archive's table of contents nor any archive entry was "
                       "found, so there was nothing to check.\n"
                       "scan.xktc     Potential risk detected\n"
                       "    data/inner.zip > ../evil.dll  [name-traversal] " + traversal + "\n"
                       "    data/inner.zip > ../evil.dll  [dangerous-extension] " + program_name + "\n");
}

TEST(Details, ChangeNothingWhenNotAskedFor) {
    const TempDir dir;
    write_crafted_files(dir);
    const auto run = run_kestrix({"folder", "."}, {.cwd = dir.path()});
    EXPECT_EQ(run.out, "clean.xktc    Security check passed\n"
                       "damaged.xktc  Check not possible\n"
                       "scan.xktc     Potential risk detected\n");
    const auto csv = run_kestrix({"file", "scan.xktc", "-o", "plain.csv"}, {.cwd = dir.path()});
    // Four columns, with no empty fifth. The size is the sum of 30+14+122 for the nested archive's
    // entry, 30+10+1 for readme.txt, 46+14 and 46+10 for their central headers and 22 for the end
    // record: 345.
    EXPECT_EQ(read_file(dir.path() / "plain.csv"),
              "\xEF\xBB\xBFstatus,file,type,size_bytes\npotential_risk_detected,scan.xktc,XKTC,345\n");
}

TEST(Details, FillAFifthCsvColumnThatReadsBackAsOneLinePerFinding) {
    const TempDir dir;
    write_crafted_files(dir);
    const auto run = run_kestrix({"folder", ".", "-d", "-o", "report.csv"}, {.cwd = dir.path()});
    EXPECT_EQ(run.out, "");
    const auto text = read_file(dir.path() / "report.csv");
    ASSERT_TRUE(text);
    const auto records = parse_csv(*text);
    // The header and three files: the line break between the two findings of scan.xktc must not
    // split its record.
    ASSERT_EQ(records.size(), 4u);
    for (const auto& record : records) EXPECT_EQ(record.size(), 5u);
    EXPECT_EQ(records[0].back(), "details");
    EXPECT_EQ(records[1], (std::vector<std::string>{"security_check_passed", "clean.xktc", "XKTC", "119", ""}));
    // Tabs part rule, entry and reason. This finding is about the whole file, so nothing stands
    // between the two tabs.
    EXPECT_EQ(records[2][4], "no-zip-structure\t\tNeither an archive's table of contents nor any archive entry was "
                             "found, so there was nothing to check.");
    EXPECT_EQ(records[3][4], "name-traversal\tdata/inner.zip > ../evil.dll\t" + traversal + "\n" +
                                 "dangerous-extension\tdata/inner.zip > ../evil.dll\t" + program_name);
}

TEST(Details, StayReadableForAFileWithThousandsOfFindings) {
    const TempDir dir;
    ZipBuilder zip;
    for (int i = 0; i < 3000; ++i) zip.add("tool" + std::to_string(i) + ".exe", "");
    dir.write("tools.xktc", zip.build_string());
    const auto run = run_kestrix({"file", "tools.xktc", "--details"}, {.cwd = dir.path()});
    // A program's name is only noted, so even 3000 such findings leave the exit code at 0. The
    // text shows 20 of them and counts the rest, 3000 - 20 = 2980.
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_NE(run.out.find("    tool0.exe  [dangerous-extension] "), std::string::npos);
    EXPECT_TRUE(run.out.ends_with("\n    ... and 2980 more findings\n")) << run.out.substr(run.out.size() - 200);
}

TEST(Details, IsAFlagWithoutAValue) {
    const TempDir dir;
    write_crafted_files(dir);
    const auto run = run_kestrix({"file", "scan.xktc", "--details=true"}, {.cwd = dir.path()});
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_TRUE(run.err.starts_with("--details: a flag takes no value\n"));
}

}  // namespace
}  // namespace kestrix::testing
