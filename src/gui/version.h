#pragma once

#include <string>
#include <string_view>

namespace kestrix::gui {

/// "2026-12-08" for 2026.12.8: the major number, then minor and patch padded to two digits.
[[nodiscard]] std::string version_text(unsigned major, unsigned minor, unsigned patch);

/// The version text of this build, made once.
[[nodiscard]] const std::string& app_version();

}  // namespace kestrix::gui
