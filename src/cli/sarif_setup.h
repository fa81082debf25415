#pragma once

#include "cli/arguments.h"
#include "report/sarif.h"

namespace kestrix::cli {

/// What a SARIF log says of this run: the tool, one rule per reason code, and the folder the
/// files' paths are relative to.
[[nodiscard]] report::SarifRun sarif_run_of(const Invocation& run);

}  // namespace kestrix::cli
