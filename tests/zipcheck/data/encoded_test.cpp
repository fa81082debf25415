#include "zipcheck/data/encoded.h"

#include "zipcheck/data/fixtures.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <string_view>

namespace kestrix::zipcheck {
namespace {

using fixtures::bytes_of;
using namespace std::string_view_literals;

const std::string uu_line = "M" + std::string(60, '!');  // count 45, then 60 encoded characters
const std::string b64_line = "QmFzZTY0IHBheWxvYWQgZm9yIHRlc3Rpbmc=";

TEST(NextTextLine, EndsAtEachTerminator) {
    struct Case {
        std::string_view name;
        std::string_view input;
        std::size_t start;
        std::optional<TextLine> want;
    };
    const Case cases[] = {
        {"LF", "abc\nx"sv, 0, TextLine{3, 4}},
        {"CR LF", "abc\r\nx"sv, 0, TextLine{3, 5}},
        {"CR alone", "abc\rx"sv, 0, TextLine{3, 4}},
        {"CR at the very end", "abc\r"sv, 0, TextLine{3, 4}},
        {"empty line", "\n"sv, 0, TextLine{0, 1}},
        {"from a later start", "ab\ncd\n"sv, 3, TextLine{2, 6}},
        {"no terminator", "abc"sv, 0, std::nullopt},
        {"tab", "a\tb\n"sv, 0, std::nullopt},
        {"control byte", "a\x01\n"sv, 0, std::nullopt},
        {"byte above 0x7e", "a\x7f\n"sv, 0, std::nullopt},
        {"start at the end", "ab\n"sv, 3, std::nullopt},
        {"start past the end", "ab\n"sv, 9, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(next_text_line(bytes_of(c.input), c.start), c.want);
    }
}

// Lines are read sixteen bytes at a time, the rest eight and then one at a time: the byte that ends
// one is found at every place in a block, from starts at every place in a block, and the printable
// range ends exactly at 0x20 and 0x7e.
TEST(NextTextLine, StopsAtTheFirstBytePastThePrintableRangeWhereverItLies) {
    const std::string printable = " ~" + std::string(70, 'a');  // both ends of the range first
    for (const char stop : {'\n', '\r', '\x00', '\x1f', '\x7f', '\x80', '\xff'}) {
        for (std::size_t start = 0; start < 17; ++start) {
            for (std::size_t at = 0; at <= printable.size(); ++at) {
                SCOPED_TRACE(testing::Message() << "byte " << int(static_cast<unsigned char>(stop)) << " at " << at
                                                << " from " << start);
                const std::string input =
                    std::string(start, '-') + printable.substr(0, at) + stop + printable.substr(at) + "-\n";
                const bool ends_line = stop == '\n' || stop == '\r';
                const auto want = ends_line ? std::optional(TextLine{at, start + at + 1}) : std::nullopt;
                EXPECT_EQ(next_text_line(bytes_of(input), start), want);
            }
        }
    }
}

struct PayloadCase {
    std::string_view name;
    std::string input;
    std::optional<std::string_view> want;
};

class FindEncodedPayload : public ::testing::TestWithParam<PayloadCase> {};

TEST_P(FindEncodedPayload, FollowsTheBeginAndDataLineRules) {
    EXPECT_EQ(find_encoded_payload(bytes_of(GetParam().input)), GetParam().want);
}

INSTANTIATE_TEST_SUITE_P(
    BeginLines, FindEncodedPayload,
    ::testing::Values(
        PayloadCase{"Uuencode", "begin 644 payload.bin\n" + uu_line + "\nM\n", "uuencode"},
        PayloadCase{"Base64", "begin-base64 644 payload.bin\n" + b64_line + "\n====\n", "base64"},
        PayloadCase{"Base64WithCrLf", "begin-base64 644 payload.bin\r\n" + b64_line + "\r\n====\r\n", "base64"},
        PayloadCase{"AfterOtherLines", "<?xml version=\"1.0\"?>\n<a>\n\nbegin 600 x\n" + uu_line + "\n`\n", "uuencode"},
        PayloadCase{"ShortestUuencodeBeginLine", "begin 644 x\n" + uu_line + "\nM\n", "uuencode"},
        PayloadCase{"BeginLineWithoutName", "begin 644 \n" + uu_line + "\nM\n", std::nullopt},
        PayloadCase{"ShortestBase64BeginLine", "begin-base64 644 x\n" + b64_line + "\n=\n", "base64"},
        PayloadCase{"Base64BeginLineWithoutName", "begin-base64 644 \n" + b64_line + "\n=\n", std::nullopt},
        PayloadCase{"ModeOfOneDigit", "begin 8 a.bin\n" + uu_line + "\nM\n", std::nullopt},
        PayloadCase{"ModeOfTwoDigits", "begin 64 a.bin\n" + uu_line + "\nM\n", std::nullopt},
        PayloadCase{"ModeNotOctal", "begin 999 a\n" + uu_line + "\nM\n", std::nullopt},
        PayloadCase{"NoSpaceAfterMode", "begin 6444 a\n" + uu_line + "\nM\n", std::nullopt},
        PayloadCase{"CaseMatters", "BEGIN 644 a.bin\n" + uu_line + "\nM\n", std::nullopt},
        PayloadCase{"OnlyTheFirstBeginLineCounts",
                    "begin 644 a\n~bad\nM\nbegin 644 b\n" + uu_line + "\nM\n", std::nullopt},
        PayloadCase{"BeginLineLast", "text\nbegin 644 a.bin\n", std::nullopt},
        PayloadCase{"DataLineUnterminated", "begin 644 a.bin\n" + uu_line, std::nullopt},
        PayloadCase{"NothingAfterDataLine", "begin 644 a.bin\n" + uu_line + "\n", std::nullopt},
        PayloadCase{"TabBeforeBeginLine", "a\tb\nbegin 644 a.bin\n" + uu_line + "\nM\n", std::nullopt},
        PayloadCase{"ControlByteBeforeBeginLine", "ab\x01\nbegin 644 a.bin\n" + uu_line + "\nM\n", std::nullopt},
        PayloadCase{"UuencodeCount46", "begin 644 a.bin\nN" + std::string(62, '!') + "\nM\n", std::nullopt},
        PayloadCase{"UuencodeCountAboveLine", "begin 644 a.bin\n%!!\nM\n", std::nullopt},
        PayloadCase{"UuencodeCharOutsideRange", "begin 644 a.bin\n#!a!\nM\n", std::nullopt},
        PayloadCase{"UuencodeCountCharOutsideRange", "begin 644 a.bin\nabc\nM\n", std::nullopt},
        // Count 0 with its grave accent: the byte after the line's terminator must be a uuencode character.
        PayloadCase{"UuencodeEndLineThenEnd", "begin 644 a.bin\n`\nend\n", std::nullopt},
        PayloadCase{"UuencodeEndLineThenEncodedLine", "begin 644 a.bin\n`\n`\n", "uuencode"},
        // One extra character after the encoded bytes is skipped when checking the following byte.
        PayloadCase{"UuencodeOneTrailingCharacter", "begin 644 a.bin\n#!!!z\nM\n", "uuencode"},
        PayloadCase{"UuencodeTrailingCharacterAboveZ", "begin 644 a.bin\n#!!!{\nM\n", std::nullopt},
        // A longer line: the probe lands inside the line itself.
        PayloadCase{"UuencodeLongerLineProbeInside", "begin 644 a.bin\n#!!!!!x\n~\n", "uuencode"},
        PayloadCase{"Base64DataLineOutsideAlphabet", "begin-base64 644 a.bin\nQmFz*ZTY0\n====\n", std::nullopt},
        PayloadCase{"Base64EmptyDataLine", "begin-base64 644 a.bin\n\nQQ==\n", "base64"},
        PayloadCase{"Base64NextLineOutsideAlphabet", "begin-base64 644 a.bin\nQmFz\n-end\n", std::nullopt},
        PayloadCase{"Base64NothingAfterDataLine", "begin-base64 644 a.bin\nQmFz\n", std::nullopt},
        PayloadCase{"Empty", "", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

std::string begin_line_at(std::size_t offset) {
    std::string text;
    while (text.size() + 66 <= offset) text += std::string(64, 'x') + "\n";
    text += std::string(offset - text.size() - 1, 'y') + "\n";
    return text + "begin 644 a.bin\n" + uu_line + "\nM\n";
}

TEST(FindEncodedPayload, ExaminesBeginLinesStartingBelow128KiB) {
    const struct {
        std::size_t offset;
        std::optional<std::string_view> want;
    } cases[] = {{131'071, "uuencode"}, {131'072, std::nullopt}, {131'073, std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset);
        const std::string text = begin_line_at(c.offset);
        ASSERT_EQ(text.find("begin"), c.offset);
        EXPECT_EQ(find_encoded_payload(bytes_of(text)), c.want);
    }
}

// The search skips to the lines that start with 'b' a block at a time, looking back one byte for
// the terminator before each (encoded_scan_test holds every way of doing it to the bytewise one):
// the begin line is found after a terminator of each kind at every place in a block, a line that
// merely starts with 'b' or "begin" is passed over, and a byte that is no text anywhere before the
// block ends the search.
TEST(FindEncodedPayload, FindsTheBlockBehindFillerOfEveryLength) {
    const std::string block = "begin 644 a.bin\n" + uu_line + "\nM\n";
    for (const std::string_view terminator : {"\n"sv, "\r"sv, "\r\n"sv}) {
        for (const std::string_view filler : {"x"sv, "b"sv, "begin"sv, "begin 64 a"sv}) {
            for (std::size_t len = 0; len < 40; ++len) {
                SCOPED_TRACE(testing::Message() << "filler '" << filler << "' of " << len << " bytes, then "
                                                << int(terminator.back()));
                std::string line;
                while (line.size() < len) line += filler;
                line.resize(len);
                const std::string text = line + std::string(terminator) + block;
                EXPECT_EQ(find_encoded_payload(bytes_of(text)), "uuencode");
                for (const char stop : {'\x00', '\t', '\x1f', '\x7f', '\x80', '\xff'}) {
                    for (std::size_t at = 0; at <= len; ++at) {
                        const std::string spoiled = line.substr(0, at) + stop + line.substr(at) +
                                                    std::string(terminator) + block;
                        ASSERT_EQ(find_encoded_payload(bytes_of(spoiled)), std::nullopt)
                            << "byte " << int(static_cast<unsigned char>(stop)) << " at " << at;
                    }
                }
            }
        }
    }
}

// Only a line that starts with "begin" opens a block: the same text further into a line, at every
// place in a block, is none.
TEST(FindEncodedPayload, IgnoresBeginTextInsideALine) {
    const std::string block = "begin 644 a.bin\n" + uu_line + "\nM\n";
    for (const std::string_view filler : {"x"sv, " "sv, "b"sv, "\r\n-"sv}) {
        for (std::size_t len = 1; len < 40; ++len) {
            SCOPED_TRACE(testing::Message() << "after " << len << " bytes of '" << filler << "'");
            std::string prefix;
            while (prefix.size() < len) prefix += filler;
            prefix.resize(len);
            const bool at_line_start = prefix.back() == '\n' || prefix.back() == '\r';
            EXPECT_EQ(find_encoded_payload(bytes_of(prefix + block)),
                      at_line_start ? std::optional("uuencode"sv) : std::nullopt);
        }
    }
}

// Random text of lines that start with 'b' or "begin" without being begin lines, under every kind of
// terminator, with one valid block somewhere and maybe one byte that is no text somewhere: the block
// is found exactly when no such byte comes before it.
TEST(FindEncodedPayload, FindsTheBlockExactlyWhenTextLeadsUpToIt) {
    const std::string_view words[] = {"b", "be", "begin", "begin ", "begin 64 a", "begin 6444 a", "begin-base64 6 x",
                                      "<item b=\"1\"/>", "bbbbbbbbbbbbbbbbb", " begin 644 a", ""};
    const std::string_view terminators[] = {"\n", "\r", "\r\n"};
    const char stops[] = {'\x00', '\t', '\x1f', '\x7f', '\x80', '\xff'};
    const std::string block = "begin 644 a.bin\n" + uu_line + "\nM\n";
    std::mt19937 gen(16);
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        const std::size_t lines = gen() % 12;
        for (std::size_t i = 0; i < lines; ++i)
            text += std::string(words[gen() % std::size(words)]) + std::string(terminators[gen() % 3]);
        const std::size_t block_at = text.size();
        text += block;
        for (std::size_t i = gen() % 3; i > 0; --i) text += std::string(words[gen() % std::size(words)]) + "\n";
        std::optional<std::string_view> want = "uuencode";
        if (gen() % 2 == 0) {
            // Before the block or after it; inside, the block's own rules decide.
            std::size_t at = gen() % (text.size() - block.size() + 1);
            if (at > block_at) at += block.size();
            text.insert(text.begin() + static_cast<std::ptrdiff_t>(at), stops[gen() % std::size(stops)]);
            if (at <= block_at) want = std::nullopt;
        }
        SCOPED_TRACE(testing::Message() << "round " << round << ": " << ::testing::PrintToString(text));
        ASSERT_EQ(find_encoded_payload(bytes_of(text)), want);
    }
}

}  // namespace
}  // namespace kestrix::zipcheck
