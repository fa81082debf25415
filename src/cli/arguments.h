#pragma once

#include "report/format.h"
#include "report/request.h"

#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string>

namespace kestrix::cli {

/// What the arguments ask for: the check and, with --output, the CSV report's path.
struct Invocation {
    report::Request request;
    std::optional<std::string> report_path;
    std::optional<std::size_t> jobs;  // --jobs; absent: every processor the program may use
    bool details = false;  // every finding and its reason under the file's line or in a fifth CSV column
    std::optional<report::Format> format;  // --format; absent: text on stdout, CSV with --output
    // files-from: the list of names to check ("-" for stdin), one per line or NUL-separated.
    std::optional<std::string> list_path;
    bool null_separated = false;
};

/// The parse ended the run: a help page for stdout (code 0) or a parse error for stderr (code 2).
struct ParseExit {
    int code = 0;
    std::string out;
    std::string err;
};

/// Parses the whole argument list, program path first; never throws.
[[nodiscard]] std::expected<Invocation, ParseExit> parse_arguments(std::span<const std::string> args);

}  // namespace kestrix::cli
