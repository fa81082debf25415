#pragma once

#include "report/request.h"
#include "report/row.h"

#include <nlohmann/json.hpp>

#include <expected>
#include <string>
#include <string_view>

namespace kestrix::report {

/// Objects keep their keys in the order written; the page and stored files see that order.
using Json = nlohmann::ordered_json;

[[nodiscard]] Json to_json(Status status);
[[nodiscard]] Json to_json(Mode mode);
[[nodiscard]] Json to_json(const Request& request);
[[nodiscard]] Json to_json(const ResultRow& row);

// Readers take a parsed value and never throw; a wrong shape is an error text naming the field.
[[nodiscard]] std::expected<Status, std::string> status_from_json(const Json& value);
[[nodiscard]] std::expected<Mode, std::string> mode_from_json(const Json& value);
[[nodiscard]] std::expected<Request, std::string> request_from_json(const Json& value);
[[nodiscard]] std::expected<ResultRow, std::string> row_from_json(const Json& value);

/// Far deeper than any request, row or list of rows; deeper text is refused.
inline constexpr int max_json_depth = 64;

/// Parses JSON text without exceptions.
[[nodiscard]] std::expected<Json, std::string> parse_json(std::string_view text);

}  // namespace kestrix::report
