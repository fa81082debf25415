#pragma once

#include <optional>
#include <string_view>

namespace kestrix::report {

/// What a report is written as. Without a choice the command line writes text to stdout and
/// CSV to a report file, as it always has.
enum class Format { text, csv, jsonl, sarif };

/// The name the --format option takes: "text", "csv", "jsonl", "sarif".
[[nodiscard]] std::string_view describe(Format format);

/// The format of exactly that name (lower case), if any.
[[nodiscard]] std::optional<Format> format_named(std::string_view name);

}  // namespace kestrix::report
