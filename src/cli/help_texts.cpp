/*
 * Builds the closing text of the help pages and gives the one-line meaning of an exit code. Fixed
 * line arrays are joined on each call, while the status rows take label, meaning and code from
 * report::info. The parser setup puts both blocks under the main page and the status block alone
 * under each checking command; a finished run hands the exit code's meaning to its reporter. No
 * state is kept, so the calls need no order.
 */
#include "cli/help_texts.h"

#include "report/status.h"

#include <array>
#include <span>

namespace kestrix::cli {

namespace {

using report::Status;

// The order in which the exit code is decided, with ok listed before not_supported for the reader.
constexpr std::array<Status, 4> statuses_in_help = {Status::suspicious, Status::unreadable, Status::ok,
                                                   Status::not_supported};
constexpr std::size_t label_width = 25;
constexpr std::size_t meaning_width = 38;

// Pads on the right and never cuts: two characters at width 25 get 23 spaces. Text as long as the
// width or longer comes back unchanged, so the next column follows it without a gap. The width
// counts bytes, so non-ASCII text would shift the columns.
std::string padded(std::string_view text, std::size_t width) {
    std::string out(text);
    if (out.size() < width) out.append(width - out.size(), ' ');
    return out;
}

// Breaks go only between lines, so the caller adds the one after the last.
std::string join_lines(std::span<const std::string_view> lines) {
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) out += '\n';
        out += lines[i];
    }
    return out;
}

// The examples name paths as the platform's own users write them, and only a Windows console
// needs the advice on its output encoding; everything else in the help is the same everywhere.
#ifdef _WIN32
constexpr std::array<std::string_view, 4> example_commands = {
    "  kestrix folder D:\\Data\\Batch_2026-11 -r -o report.csv",
    "  kestrix file D:\\Data\\housing_v3.xktc",
    "  kestrix file D:\\Projects\\housing.ktl",
    "  kestrix folder D:\\Data -r",
};
constexpr std::array<std::string_view, 2> report_encoding_lines = {
    "BOM). In PowerShell, first run",
    "[Console]::OutputEncoding = [Text.Encoding]::UTF8 so umlauts survive on stdout.",
};
#else
constexpr std::array<std::string_view, 4> example_commands = {
    "  kestrix folder ~/data/batch_2026-11 -r -o report.csv",
    "  kestrix file ~/data/housing_v3.xktc",
    "  kestrix file ~/projects/housing.ktl",
    "  kestrix folder ~/data -r",
};
constexpr std::array<std::string_view, 1> report_encoding_lines = {"BOM)."};
#endif

constexpr std::string_view examples_title = "Examples:";
constexpr std::string_view options_hint = "Options: run \"kestrix folder --help\" or \"kestrix file --help\".";

// The empty first entry becomes the blank line after the status rows. The last entry stops in
// mid-sentence and report_encoding_lines finishes it, so it has to stay last.
constexpr std::array<std::string_view, 11> exit_code_lines = {
    "",
    "Exit codes:",
    "  0  Security check passed, or check not required",
    "  1  Potential risk detected in one or more files",
    "  2  Invalid arguments",
    "  3  A file could not be checked, the path was not found or not readable,",
    "     or the report could not be written",
    "  4  No NORLITH files found in the folder: nothing was checked",
    "",
    "The report lists every checked file as soon as it is checked: as text on",
    "stdout, or with -o <file> as CSV (status,file,type,size_bytes; UTF-8 with",
};

}  // namespace

// Repeats the wording of exit_code_lines, where code 3 is wrapped; change both together. The views
// point at literals and stay valid; an unknown code gives empty text.
std::string_view exit_code_meaning(int code) {
    switch (code) {
        case 0: return "Security check passed, or check not required";
        case 1: return "Potential risk detected in one or more files";
        case 2: return "Invalid arguments";
        case 3: return "A file could not be checked, the path was not found or not readable, or the report could "
                       "not be written";
        case 4: return "No NORLITH files found in the folder: nothing was checked";
        default: return "";
    }
}

std::string examples_block() {
    return std::string(examples_title) + '\n' + join_lines(example_commands) + "\n\n" + std::string(options_hint);
}

std::string statuses_block() {
    std::string out = "Statuses, and the exit code when a file has one (the first in this list wins):";
    for (Status s : statuses_in_help) {
        const auto& row = report::info(s);
        // The break leads each row because the title above ends without one.
        out += "\n  " + padded(row.label, label_width) + padded(row.meaning, meaning_width) + "exit code " +
               std::to_string(row.exit_code);
    }
    out += '\n';
    out += join_lines(exit_code_lines);
    out += '\n';
    out += join_lines(report_encoding_lines);
    return out;
}

}  // namespace kestrix::cli
