#pragma once

#include <cstdint>
#include <cstdio>
#include <expected>
#include <memory>
#include <string>

namespace kestrix::cli {

struct CloseFile {
    void operator()(std::FILE* f) const { (void)std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, CloseFile>;

/// Creates the report file, or empties it when it exists, for writing. The error is the system's text.
[[nodiscard]] std::expected<FilePtr, std::string> create_report_file(const std::string& path);

/// Cuts a closed report of one record per line (CSV, whose quoted fields may hold line feeds,
/// or JSON Lines, whose lines never do) back to the end of its last whole record, so that a
/// write that failed part way leaves no half row behind; gives the length it keeps.
[[nodiscard]] std::expected<std::uint64_t, std::string> cut_to_last_record(const std::string& path,
                                                                           bool quoted_fields);

}  // namespace kestrix::cli
