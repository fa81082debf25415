#pragma once

#include "report/row.h"

#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace kestrix::gui {

/// The field delimiter for the user's list separator: that one character when it is ASCII
/// punctuation other than the double quote, else the comma.
[[nodiscard]] char export_delimiter(std::string_view list_separator);

/// Writes the CSV report of `rows`, replacing any file at `path`; fails with
/// "Cannot save <path>: <reason>". A file already created keeps what was written.
[[nodiscard]] std::expected<void, std::string> export_csv_file(const std::filesystem::path& path,
                                                               std::span<const report::ResultRow> rows,
                                                               char delimiter);

}  // namespace kestrix::gui
