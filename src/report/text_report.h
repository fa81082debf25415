#pragma once

#include "report/row.h"
#include "report/write_error.h"

#include <cstdio>
#include <span>
#include <string>
#include <string_view>

namespace kestrix::report {

/// Two more than the widest displayed path, in Unicode scalar values.
[[nodiscard]] std::size_t label_column(std::span<const std::string> files);
/// The same for files whose widest display is `widest` scalars wide.
[[nodiscard]] inline std::size_t label_column_for(std::size_t widest) { return widest + 2; }

/// `file` (or `shown`, the name as a terminal shows it, when given), blanks up to the label
/// column, the status label and a line feed.
[[nodiscard]] std::string text_row(const ResultRow& row, std::size_t label_column, std::string_view shown = {});

/// One indented line per detail, "    location  [code] sentence" (no location for the whole file),
/// and "    ... and N more findings" for those the row left out.
[[nodiscard]] std::string text_details(const ResultRow& row);

/// Writes one text line (with `details`, the row's detail lines under it) and flushes, so each
/// result shows the moment it is known. `shown` as for `text_row`.
[[nodiscard]] WriteResult write_text_row(std::FILE* out, const ResultRow& row, std::size_t label_column,
                                         bool details = false, std::string_view shown = {});

}  // namespace kestrix::report
