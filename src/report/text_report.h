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

/// `file`, blanks up to the label column, the status label and a line feed.
[[nodiscard]] std::string text_row(const ResultRow& row, std::size_t label_column);

/// Writes one text line and flushes, so each result shows the moment it is known.
[[nodiscard]] WriteResult write_text_row(std::FILE* out, const ResultRow& row, std::size_t label_column);

}  // namespace kestrix::report
