/*
 * Opens a file for binary writing, emptying an existing one; null on failure.
 */
#include "platform/output_file.h"

namespace kestrix::platform {

std::FILE* create_output_file(const std::filesystem::path& path) { return std::fopen(path.c_str(), "wb"); }

}  // namespace kestrix::platform
