#include "zipcheck/data/encoded_scan.h"

#include "zipcheck/data/fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <string_view>

namespace kestrix::zipcheck {

void PrintTo(const BeginScan& scan, std::ostream* os) { *os << scan.name; }

namespace {

using fixtures::bytes_of;
using namespace std::string_view_literals;

// Each way this processor runs is held to the byte-by-byte one, which reads like the rule itself.
class BeginScans : public ::testing::TestWithParam<BeginScan> {};

TEST_P(BeginScans, ListEndsWithTheBytewiseWay) {
    ASSERT_FALSE(begin_scans().empty());
    EXPECT_EQ(begin_scans().back().name, "bytewise");
}

// The place that stops the scan at every offset of a block and from every start in one, against a
// bound at every place up to a block before it: the last block's bytes are read up to the bound and never past it.
TEST_P(BeginScans, StopAtEveryPlaceInABlock) {
    const BeginScanFn scan = GetParam().next;
    const std::string_view stops[] = {"\x00"sv, "\t"sv, "\x1f"sv, "\x7f"sv, "\x80"sv, "\xff"sv, "\nb"sv, "\rb"sv, "\r\nb"sv};
    for (const std::string_view stop : stops) {
        for (std::size_t from = 0; from < 33; ++from) {
            for (std::size_t at = from; at < from + 70; ++at) {
                // Lines of 'x' broken by terminators that do not lead to a 'b', then the stop.
                std::string text(at, 'x');
                for (std::size_t i = 3; i < at; i += 7) text[i] = i % 2 ? '\n' : '\r';
                if (from > 0) text[from - 1] = '\n';
                text += stop;
                const std::size_t stop_at = stop.size() == 1 ? at : at + stop.size() - 1;
                // Bounds more than a block before the stop add nothing that a nearer one does not.
                for (std::size_t end = std::max(from, stop_at - std::min(stop_at, 34uz)); end <= text.size(); ++end) {
                    const auto bytes = bytes_of(text.substr(0, end));  // so a read past the bound is caught
                    const std::size_t want = stop_at < end ? stop_at : end;
                    ASSERT_EQ(scan(bytes, from, end), want)
                        << GetParam().name << ": stop " << ::testing::PrintToString(stop) << " at " << at
                        << " from " << from << " below " << end;
                }
            }
        }
    }
}

// A 'b' at the start counts, whatever precedes it: the scan starts where a line starts.
TEST_P(BeginScans, TakeTheStartForALineStart) {
    const auto bytes = bytes_of("xb" + std::string(64, 'x'));
    EXPECT_EQ(GetParam().next(bytes, 1, bytes.size()), 1u);
    EXPECT_EQ(GetParam().next(bytes, 2, bytes.size()), bytes.size());
}

TEST_P(BeginScans, AgreeWithTheBytewiseWayOnRandomText) {
    const BeginScanFn bytewise = begin_scans().back().next;
    const char alphabet[] = "bbbeegin \n\r\r\nxyz<>=\"\t\x7f\x80\xff";
    std::mt19937 gen(16);
    for (int round = 0; round < 20'000; ++round) {
        std::string text(gen() % 200, ' ');
        for (char& c : text) c = gen() % 8 == 0 ? alphabet[gen() % (sizeof alphabet - 1)] : 'a';
        const auto bytes = bytes_of(text);
        const std::size_t from = bytes.empty() ? 0 : gen() % bytes.size();
        const std::size_t end = from + (bytes.size() == from ? 0 : gen() % (bytes.size() - from + 1));
        ASSERT_EQ(GetParam().next(bytes, from, end), bytewise(bytes, from, end))
            << GetParam().name << " on " << ::testing::PrintToString(text) << " from " << from << " below " << end;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryWay, BeginScans, ::testing::ValuesIn(begin_scans().begin(), begin_scans().end()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kestrix::zipcheck
