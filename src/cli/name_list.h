#pragma once

#include "scan/file_list.h"

#include <atomic>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kestrix::cli {

/// The names in a list, in its order: split at NUL bytes, or at line feeds with a carriage return
/// before one dropped (lists written on Windows); empty names are skipped.
[[nodiscard]] std::vector<std::string> names_in(std::string_view list, bool null_separated);

/// The whole list from a file, or from standard input for "-". The error is the system's text.
[[nodiscard]] std::expected<std::string, std::string> read_list(const std::string& path);

/// The files to check for the listed names, in list order, each as a file request finds it (a
/// project file brings its folders), shown as the name was listed. A name that is no file to
/// check becomes a row that says so.
[[nodiscard]] scan::FileList listed_files(std::span<const std::string> names, const std::atomic<bool>& cancel);

/// A file's name as the system spells it, where it is no valid text and its row shows U+FFFD:
/// the bytes (UTF-16LE code units on Windows) of as many trailing components as `display` has.
[[nodiscard]] std::optional<std::string> name_bytes_of(const scan::ScanItem& item);

}  // namespace kestrix::cli
