#pragma once

#include "report/status.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrix::report {

/// One reason why a file got its status, in printable UTF-8.
struct FindingDetail {
    std::string location;  // the entry, nested ones joined by " > "; empty for the whole file
    std::string code;      // stable, lower case with hyphens: "name-traversal"
    std::string sentence;  // for whoever decides whether to open the file
    std::vector<std::string> entries{};  // the location's entry names from the outside in

    bool operator==(const FindingDetail&) const = default;
};

/// A row keeps this many details; a hostile file can make thousands, which no reader goes through.
inline constexpr std::size_t details_kept = 20;

/// The report on one checked file.
struct ResultRow {
    Status status = Status::ok;
    std::string file;       // displayed path, UTF-8
    std::string file_type;  // upper-cased extension, may be empty
    std::optional<std::uint64_t> size_bytes;
    // Shown only on request: risks first, then parts not checked, then notes, each in the file's order.
    std::vector<FindingDetail> details{};
    std::size_t details_left_out = 0;  // findings past `details_kept`
    // The engine keeps a few thousand findings of a file; past that, more were made than counted.
    bool left_out_at_least = false;

    bool operator==(const ResultRow&) const = default;
};

/// The entry names of a detail's location from the outside in: its `entries`, or for a detail
/// made without them its location split at " > ", so "outer.zip > a/b.txt" gives "outer.zip"
/// and "a/b.txt"; none for the whole file.
[[nodiscard]] std::vector<std::string> location_entries(const FindingDetail& detail);

/// "12 more findings", or "at least 12 more findings" where the count is a floor; empty for none.
[[nodiscard]] std::string left_out_text(const ResultRow& row);

/// The extension of the last path component, upper-cased with the full Unicode mapping.
/// ".hidden", "..", and names without a dot have none; "name." has an empty one.
[[nodiscard]] std::string file_type_of(std::string_view file);

}  // namespace kestrix::report
