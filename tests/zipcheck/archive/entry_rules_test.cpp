/*
 * Runs `check_entry_name` over a table of names and compares the codes it reports, joined by
 * spaces in the order they were added. One name can break several rules, so the table also fixes
 * that order. An empty expected string means the name must pass without a finding.
 */
#include "zipcheck/archive/entry_rules.h"

#include "zipcheck/reason.h"

#include <gtest/gtest.h>

namespace kestrix::zipcheck {
namespace {

struct Case {
    std::string_view name;
    std::string_view want;  // the codes of the findings, in order, each located at the name
};

// Holds no state of its own; it only carries the table row to the test.
class EntryRules : public ::testing::TestWithParam<Case> {};

TEST_P(EntryRules, JudgeTheNameByItsShape) {
    const Case& c = GetParam();
    std::vector<Finding> findings;
    check_entry_name(findings, c.name);
    std::string codes;
    for (const Finding& f : findings) {
        if (!codes.empty()) codes += ' ';
        codes += describe(f.code).code;
        // The location is the full name as given, not the part that broke the rule or a
        // lower-cased form.
        EXPECT_EQ(f.location, c.name);
    }
    EXPECT_EQ(codes, c.want);
}

// Near misses mark the edges of the rules: "..." and ". ." count as traversal but a single "."
// does not, and a colon after one leading letter is a drive letter but otherwise a stream. Device
// names match in any part and with any extension, yet "com10" is free. "\x9C" and "bung" are
// separate literals because the b would be read as a hex digit. Tests are named by index, as these
// names hold characters a test name cannot.
INSTANTIATE_TEST_SUITE_P(Names, EntryRules, ::testing::Values(
    Case{"docs/readme.txt", ""},
    Case{"", "name-empty"},
    Case{"a\tb", "name-control-char"},
    Case{"del\x7f", "name-control-char"},
    Case{"a\\b", "name-backslash"},
    Case{"/", ""},
    Case{"/etc/x", "name-absolute"},
    Case{"C:x", "name-drive-letter"},
    Case{"a:b", "name-drive-letter"},
    Case{"file.txt:stream", "name-stream"},
    Case{"../a.txt", "name-traversal"},
    Case{"a/../../b", "name-traversal"},
    Case{"...", "name-traversal"},
    Case{"dir/. ./x", "name-traversal"},
    Case{"./a/.", ""},
    Case{"..\\..\\x", "name-backslash name-traversal"},
    Case{"/..\\C:\x01", "name-control-char name-backslash name-absolute name-stream name-traversal"},
    Case{"setup.EXE", "dangerous-extension"},
    Case{".exe", ""},
    Case{"a.exe.", ""},
    Case{"dir.exe/readme", ""},
    Case{"scan.ktp.exe", "disguised-project-name dangerous-extension"},
    Case{"scan.ktp", ""},
    Case{"x.KTP.zip", "disguised-project-name"},
    Case{"CON", "device-name"},
    Case{"con.txt", "device-name"},
    Case{"dir/Lpt1.log", "device-name"},
    Case{"nul/readme", "device-name"},
    Case{"com10", ""},
    Case{"com0.cmd", "dangerous-extension device-name"},
    Case{"../CON.exe", "name-traversal dangerous-extension device-name"},
    // A last part beyond ASCII is lower-cased in full: the Kelvin sign becomes a plain k.
    Case{"\xC3\x9C" "bung.EXE", "dangerous-extension"},
    Case{"scan.\xE2\x84\xAA" "TP.exe", "disguised-project-name dangerous-extension"},
    Case{"\xC3\x9C/Com7.txt", "device-name"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

}  // namespace
}  // namespace kestrix::zipcheck
