#pragma once

#include "report/row.h"
#include "report/status.h"
#include "report/write_error.h"

#include <cstdio>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kestrix::report {

/// One JSON object on one line for a checked file:
/// {"type":"file","status":CSV code,"file":…,["file_base64":…,]"file_type":…,"size_bytes":n|null,
///  "findings":[{"code":…,"location":[entry, …],"sentence":…}],"findings_left_out":n}
/// `name_bytes` is the name's own bytes where they are no valid text, so that a script can still
/// reach the file that "file" shows with U+FFFD.
[[nodiscard]] std::string jsonl_file_record(const ResultRow& row, const std::optional<std::string>& name_bytes = {});

/// The closing line: the summary's counts and the run's exit code.
[[nodiscard]] std::string jsonl_summary_record(std::span<const ResultRow> rows, std::uint64_t other_types,
                                               int exit_code);
[[nodiscard]] std::string jsonl_summary_record_of(const StatusCounts& counts, std::uint64_t other_types,
                                                  int exit_code);

/// Writes one record and flushes it, so a reader of the stream sees each file as it is checked.
[[nodiscard]] WriteResult write_jsonl_record(std::FILE* out, std::string_view record);

/// Standard base64 with padding.
[[nodiscard]] std::string base64(std::string_view bytes);

}  // namespace kestrix::report
