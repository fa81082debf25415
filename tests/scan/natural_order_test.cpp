#include "scan/natural_order.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

namespace kestrix::scan {
namespace {

int sign(std::strong_ordering o) { return o < 0 ? -1 : o > 0 ? 1 : 0; }

// The page sorts by the same table, so both sides are held to one file.
TEST(NaturalOrder, FollowsTheSharedTable) {
    std::ifstream in(KESTRIX_SOURCE_DIR "/tests/data/natural_order.json");
    ASSERT_TRUE(in) << "the shared order table is missing";
    const auto table = nlohmann::json::parse(in, nullptr, false);
    ASSERT_FALSE(table.is_discarded());
    const auto& pairs = table.at("pairs");
    ASSERT_FALSE(pairs.empty());
    for (const auto& pair : pairs) {
        const auto a = pair.at("a").get<std::string>();
        const auto b = pair.at("b").get<std::string>();
        const int want = pair.at("want").get<int>();
        SCOPED_TRACE(a + " | " + b);
        EXPECT_EQ(sign(natural_cmp(a, b)), want);
        EXPECT_EQ(sign(natural_cmp(b, a)), -want);
    }
}

TEST(NaturalOrder, SortsNamesByCaseAndValue) {
    std::vector<std::string> names = {"a10.xktc", "a2.xktc", "A1.xktc", "scan7", "scan007", "Sub/a", "sub"};
    std::ranges::sort(names, [](const std::string& a, const std::string& b) { return natural_cmp(a, b) < 0; });
    const std::vector<std::string> want = {"A1.xktc", "a2.xktc", "a10.xktc", "scan007", "scan7", "sub", "Sub/a"};
    EXPECT_EQ(names, want);
}

// ASCII texts take a quicker way to their keys; a text and the same text with one non-ASCII
// letter after it must still share their key up to that letter.
TEST(NaturalOrder, KeysOfAsciiTextsHaveTheFormOfAllOthers) {
    for (const std::string_view text : {"", "0", "007", "Scan_12.xktc", "a1b22c333", "part 10/x0y00", "9999999999z"}) {
        SCOPED_TRACE(text);
        // Keys are appended to what the buffer holds already.
        std::string ascii = "held";
        append_natural_key(ascii, text);
        std::string wider = "held";
        append_natural_key(wider, std::string(text) + "\u00e9");
        EXPECT_EQ(wider, ascii + "\u00e9");
    }
}

}  // namespace
}  // namespace kestrix::scan
