#include "platform/output_file.h"

namespace kestrix::platform {

// The narrow fopen would read the name in the ANSI code page.
std::FILE* create_output_file(const std::filesystem::path& path) { return ::_wfopen(path.c_str(), L"wb"); }

}  // namespace kestrix::platform
