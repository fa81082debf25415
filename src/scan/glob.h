#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace kestrix::scan {

/// One compiled glob pattern, matched case-insensitively against a whole text.
/// `?` is one character, `*` any run ("/" included), `**` a whole path component,
/// `[abc]`, `[a-z]`, `[!a]`, `[^a]` one character, `{a,b}` alternatives (they nest).
/// There is no escape character.
class Glob {
public:
    /// The error is the matcher's message, e.g. "unclosed character class; missing ']'".
    [[nodiscard]] static std::expected<Glob, std::string> compile(std::string_view pattern);

    [[nodiscard]] bool matches(std::string_view text) const;
    /// For callers that match many globs against one text: `folded` comes from `lower_scalars`.
    [[nodiscard]] bool matches_folded(std::u32string_view folded) const;
    /// True for "*" and its like, so that callers can skip folding the text.
    [[nodiscard]] bool matches_everything() const { return parts_.matches_everything; }

    // The compiled form: a small program run over the text with every possible position at once,
    // so that matching time is bounded by text length times pattern length.
    struct Instruction {
        enum class Op : std::uint8_t { literal, any, char_class, split, jump, match };
        Op op = Op::match;
        char32_t ch = 0;      // literal, lower-cased
        std::uint32_t x = 0;  // split, jump: first target; char_class: its index
        std::uint32_t y = 0;  // split: second target
    };
    struct Range {
        char32_t lo;
        char32_t hi;
    };
    struct CharClass {
        bool negated = false;
        std::vector<Range> ranges;  // as written; matching tries both cases
    };
    struct Parts {
        std::vector<Instruction> program;
        std::vector<CharClass> classes;
        bool matches_everything = false;
    };

private:
    Parts parts_;
};

}  // namespace kestrix::scan
