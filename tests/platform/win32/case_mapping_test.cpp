/*
 * Runs upper and lower casing over a table and expects the full mapping or the system's own,
 * depending on what the platform layer reports for this machine. One run therefore checks one of
 * the two columns.
 */
#include "platform/case_mapping.h"
#include "text/case.h"

#include <gtest/gtest.h>

#include <string_view>

namespace kestrix::text {
namespace {

// Windows without icu.dll (older systems, Wine) falls back to the system's own casing, which
// differs from the full mapping in exactly these places.
struct Case {
    std::string_view name;
    std::string_view input;
    bool upper;
    std::string_view want_full;
    std::string_view want_system;
};

TEST(Win32CaseMapping, GivesTheMappingOfWhicheverPathIsTaken) {
    // The first three rows differ between the mappings; the others must agree. The invalid byte ff
    // becomes the replacement character ef bf bd on both paths.
    const Case cases[] = {
        {"dotted capital I", "\xC4\xB0", false, "i\xCC\x87", "i"},
        {"sharp s", "stra\xC3\x9F" "e", true, "STRASSE", "STRA\xC3\x9F" "E"},
        {"final sigma", "\xCE\xA3\xCE\xA3", false, "\xCF\x83\xCF\x82", "\xCF\x83\xCF\x83"},
        {"umlauts", "\xC3\xA4\xC3\xB6", true, "\xC3\x84\xC3\x96", "\xC3\x84\xC3\x96"},
        {"extension", "xktc", true, "XKTC", "XKTC"},
        {"folder key", "D:/Data/Sub", false, "d:/data/sub", "d:/data/sub"},
        {"invalid byte", "a\xFF", true, "A\xEF\xBF\xBD", "A\xEF\xBF\xBD"},
        {"empty", "", true, "", ""},
    };
    const bool full = platform::case_mapping_is_full();
    // Written to the test report, since a pass alone does not tell which path was taken.
    RecordProperty("full_case_mapping", full ? "icu.dll" : "system casing");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string got = c.upper ? to_upper(c.input) : to_lower(c.input);
        EXPECT_EQ(got, full ? c.want_full : c.want_system);
    }
}

}  // namespace
}  // namespace kestrix::text
