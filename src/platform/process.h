#pragma once

#include <string>
#include <vector>

namespace kestrix::platform {

/// The process's own argument list, program path first, every element kept, as our strings:
/// the bytes on POSIX; on Windows the UTF-16 list without loss (text::bytes_from_wide), so an
/// argument that is not valid Unicode still names the same file.
[[nodiscard]] std::vector<std::string> argument_list(int argc, char** argv);

/// Standard output and error take our bytes unchanged: UTF-8, and line feeds that stay single;
/// standard input gives its bytes unchanged.
void prepare_standard_streams();

}  // namespace kestrix::platform
