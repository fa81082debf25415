#pragma once

#include <cstdio>
#include <filesystem>

namespace kestrix::platform {

/// Creates a file for writing, or empties it when it exists, in binary mode (line feeds stay
/// single). Null on failure, with errno saying why.
[[nodiscard]] std::FILE* create_output_file(const std::filesystem::path& path);

}  // namespace kestrix::platform
