#pragma once

#include <string>
#include <string_view>

namespace kestrix::cli {

inline constexpr std::string_view program_about = "Check NORLITH files for known security issues";
inline constexpr std::string_view folder_about =
    "Check the NORLITH files in a folder; a project file (.ktl) with its folders";
inline constexpr std::string_view file_about =
    "Check one file; a project file (.ktl) with its [kt-project] and [kt-data] folders";
inline constexpr std::string_view files_from_about =
    "Check the files named in a list, in its order, each as \"kestrix file\" checks it";
inline constexpr std::string_view help_about = "Print this message or the help of the given subcommand";

inline constexpr std::string_view recursive_help = "Include subfolders (folder only)";
inline constexpr std::string_view include_help = "Only check matching files, e.g. \"*.xktc;*.xktt\"";
inline constexpr std::string_view exclude_help = "Skip matching files or folders";
inline constexpr std::string_view output_help = "Write the report as CSV to a file instead of stdout";
inline constexpr std::string_view jobs_help = "Check N files at once (default: every processor the program may use)";
inline constexpr std::string_view details_help = "Under each file, list its findings and their reasons";

inline constexpr std::string_view format_help =
    "Write the report as text, csv, jsonl or sarif (default: text on stdout, csv with -o)";
inline constexpr std::string_view list_help = "A file with one name per line, or - for stdin";
inline constexpr std::string_view null_help = "The names in the list end with NUL, not a line end (find -print0)";
inline constexpr std::string_view version_help = "Print the version and exit";

inline constexpr std::string_view default_include = "*.*";

/// What an exit code says, as the help's list of exit codes has it, on one line.
[[nodiscard]] std::string_view exit_code_meaning(int code);

/// The examples shown after the top-level help, without a final line end.
[[nodiscard]] std::string examples_block();

/// The statuses and exit codes shown after every help page, without a final line end.
[[nodiscard]] std::string statuses_block();

}  // namespace kestrix::cli
