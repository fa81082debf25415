// JSON arguments reach the readers from the window's page; no text may crash them.
#include "report/json.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace kestrix::report {
namespace {

// A value nested deeper than any stack can follow recursively; the parser itself copes.
std::string nested_arrays(std::size_t depth) {
    return std::string(depth, '[') + std::string(depth, ']');
}

constexpr std::size_t hostile_depth = 300'000;

struct DeepCase {
    std::string_view name;
    std::string text;
};

TEST(JsonInput, RejectsDeeplyNestedFieldValuesWithoutOverflowingTheStack) {
    const DeepCase cases[] = {
        {"request mode", R"({"mode":)" + nested_arrays(hostile_depth) +
                             R"(,"path":"a","include":"","exclude":"","recursive":false})"},
        {"row status", R"({"status":)" + nested_arrays(hostile_depth) +
                           R"(,"file":"a","file_type":"","size_bytes":null})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto value = parse_json(c.text);
        if (!value) continue;  // refused while parsing: rejected before any reader sees it
        EXPECT_FALSE(request_from_json(*value).has_value());
        EXPECT_FALSE(row_from_json(*value).has_value());
    }
}

TEST(JsonInput, RejectsDeeplyNestedTopLevelValues) {
    auto value = parse_json(nested_arrays(hostile_depth));
    if (!value) return;  // refused while parsing: rejected before any reader sees it
    EXPECT_FALSE(request_from_json(*value).has_value());
    EXPECT_FALSE(row_from_json(*value).has_value());
}

}  // namespace
}  // namespace kestrix::report
