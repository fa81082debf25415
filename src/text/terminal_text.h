#pragma once

#include <string>
#include <string_view>

namespace kestrix::text {

/// The marks and isolates of bidirectional text, which reorder the characters around them.
[[nodiscard]] bool reorders_text(char32_t c);

/// True for what a terminal would act on or reorder instead of showing: C0 and C1 controls, DEL,
/// the marks of bidirectional text and the line and paragraph separators.
[[nodiscard]] bool is_hostile_on_terminal(char32_t c);

/// A name as `ls` shows it on a terminal: unchanged when every character prints as itself and
/// none is a single quote, otherwise in the quoted form a POSIX shell reads back as the same
/// bytes, with each control,
/// bidirectional mark and byte that is not UTF-8 written as an escape:
/// "a<ESC>b" becomes 'a'$'\033''b'.
[[nodiscard]] std::string terminal_quoted(std::string_view bytes);

/// Free text (a message) with every such character or byte written as its escape (\033, \n,
/// \342\200\256) in place, unquoted, as `ls -b` does.
[[nodiscard]] std::string terminal_escaped(std::string_view bytes);

}  // namespace kestrix::text
