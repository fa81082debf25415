#pragma once

#include "zipcheck/check.h"
#include "zipcheck/data/data_error.h"

namespace kestrix::zipcheck {

/// The reason a data error makes a file unreadable: its own code where it has one, else `otherwise`,
/// the reason of the step that gives up.
[[nodiscard]] UnreadableCode unreadable_code(DataError error, UnreadableCode otherwise);

/// The finding a risk the data check or a layer removal names stands for.
[[nodiscard]] FindingCode finding_code(DataRisk risk);

}  // namespace kestrix::zipcheck
