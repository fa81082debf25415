#pragma once

#include "report/status.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrix::report {

/// The report on one checked file.
struct ResultRow {
    Status status = Status::ok;
    std::string file;       // displayed path, UTF-8
    std::string file_type;  // upper-cased extension, may be empty
    std::optional<std::uint64_t> size_bytes;

    bool operator==(const ResultRow&) const = default;
};

/// The extension of the last path component, upper-cased with the full Unicode mapping.
/// ".hidden", "..", and names without a dot have none; "name." has an empty one.
[[nodiscard]] std::string file_type_of(std::string_view file);

}  // namespace kestrix::report
