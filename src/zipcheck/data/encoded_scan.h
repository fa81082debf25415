#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace kestrix::zipcheck {

/// The first place in [from, end) where the search for begin lines must look again: a byte that is
/// neither printable nor a line terminator (the line holding it is no line, which ends the search),
/// or a 'b' that starts a line. `from` starts a line. `end` when there is no such place.
using BeginScanFn = std::size_t (*)(std::span<const std::byte> bytes, std::size_t from, std::size_t end);

/// One way of running that scan; all give the same answers.
struct BeginScan {
    std::string_view name;
    BeginScanFn next;
};

/// The ways this build can run on this processor, the fastest first; the last goes byte by byte.
[[nodiscard]] std::span<const BeginScan> begin_scans();

/// The scan by the fastest way.
[[nodiscard]] std::size_t next_begin_candidate(std::span<const std::byte> bytes, std::size_t from, std::size_t end);

}  // namespace kestrix::zipcheck
