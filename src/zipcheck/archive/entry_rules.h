#pragma once

#include "zipcheck/check.h"

#include <string_view>
#include <vector>

namespace kestrix::zipcheck {

/// Judges a name by its shape: names that escape the extraction folder add a risk finding; disguised
/// project names, dangerous extensions and device names add an info finding. Each rule fires once at most.
void check_entry_name(std::vector<Finding>& findings, std::string_view name);

}  // namespace kestrix::zipcheck
