#pragma once

#include <expected>
#include <span>
#include <string>

namespace kestrix::platform {

/// The window lives in a module of its own beside the program, so that a command-line run
/// never loads the toolkit and the web engine. Loads it from the program's own folder (or the
/// installed libexec folder next to it), never from a path the environment names, and runs
/// its entry until the window closes, opened on `paths` when there are any. The error says why
/// the module could not be run.
[[nodiscard]] std::expected<int, std::string> run_window_module(std::span<const std::string> paths);

/// The file name of the module and the exported name of its entry, `window_entry`.
inline constexpr const char* window_module_name = "kestrix-window.so";
inline constexpr const char* window_entry_name = "kestrix_run_window";
/// The paths as `count` C strings, each an argument as the program was given it.
using window_entry = int (*)(const char* const* paths, int count);

}  // namespace kestrix::platform
