#pragma once

#include "zipcheck/check.h"

#include <cstddef>
#include <vector>

namespace kestrix::zipcheck {

/// How many findings a list keeps in full. Only the kinds of the findings decide a status, while
/// a hostile file can make a finding every 31 bytes (a local header the directory does not list),
/// which kept whole would hold several times the file's size in memory.
inline constexpr std::size_t findings_kept = 4096;

/// Appends `finding`. Once the list holds twice `findings_kept`, it is cut back to its first
/// `findings_kept` and one finding of each kind that only the rest had: every kind the list has
/// ever held stays in it, and the cost stays constant per finding.
void add_finding(std::vector<Finding>& list, Finding finding);

}  // namespace kestrix::zipcheck
