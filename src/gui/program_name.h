#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace kestrix::gui {

/// How a user's shell runs this program: bare "kestrix" when the first "kestrix" that
/// `search_path` (PATH's text) finds is `program` itself, else `program`'s full path.
[[nodiscard]] std::string program_name(const std::filesystem::path& program, std::string_view search_path);

/// The same for the running program and the PATH it was started with.
[[nodiscard]] std::string running_program_name();

}  // namespace kestrix::gui
