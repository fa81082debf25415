#include "zipcheck/archive/entry_rules.h"

#include "../structure/outcome_text.h"

#include <gtest/gtest.h>

namespace kestrix::zipcheck {
namespace {

struct Case {
    std::string_view name;
    std::string_view want;  // the findings, all located at the name; "findings:" for none
};

class EntryRules : public ::testing::TestWithParam<Case> {};

TEST_P(EntryRules, JudgeTheNameByItsShape) {
    const Case& c = GetParam();
    std::vector<Finding> findings;
    check_entry_name(findings, c.name);
    std::string want(c.want);
    for (std::size_t at = 0; (at = want.find('@', at)) != std::string::npos;) want.replace(at, 1, c.name);
    EXPECT_EQ(test::findings_text(findings), want);
}

// '@' stands for the name itself.
INSTANTIATE_TEST_SUITE_P(Names, EntryRules, ::testing::Values(
    Case{"docs/readme.txt", "findings:"},
    Case{"", "risk:@"},
    Case{"a\tb", "risk:@"},
    Case{"del\x7f", "risk:@"},
    Case{"a\\b", "risk:@"},
    Case{"/", "findings:"},
    Case{"/etc/x", "risk:@"},
    Case{"C:x", "risk:@"},
    Case{"a:b", "risk:@"},
    Case{"file.txt:stream", "risk:@"},
    Case{"../a.txt", "risk:@"},
    Case{"a/../../b", "risk:@"},
    Case{"...", "risk:@"},
    Case{"dir/. ./x", "risk:@"},
    Case{"./a/.", "findings:"},
    Case{"..\\..\\x", "risk:@ | risk:@"},
    Case{"/..\\C:\x01", "risk:@ | risk:@ | risk:@ | risk:@ | risk:@"},
    Case{"setup.EXE", "info:@"},
    Case{".exe", "findings:"},
    Case{"a.exe.", "findings:"},
    Case{"dir.exe/readme", "findings:"},
    Case{"scan.ktp.exe", "info:@ | info:@"},
    Case{"scan.ktp", "findings:"},
    Case{"x.KTP.zip", "info:@"},
    Case{"CON", "info:@"},
    Case{"con.txt", "info:@"},
    Case{"dir/Lpt1.log", "info:@"},
    Case{"nul/readme", "info:@"},
    Case{"com10", "findings:"},
    Case{"com0.cmd", "info:@ | info:@"},
    Case{"../CON.exe", "risk:@ | info:@ | info:@"},
    // A last part beyond ASCII is lower-cased in full: the Kelvin sign becomes a plain k.
    Case{"\xC3\x9C" "bung.EXE", "info:@"},
    Case{"scan.\xE2\x84\xAA" "TP.exe", "info:@ | info:@"},
    Case{"\xC3\x9C/Com7.txt", "info:@"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

}  // namespace
}  // namespace kestrix::zipcheck
