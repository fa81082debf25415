/*
 * Looks up a path's kind and size with one stat call, which follows links; any failure gives
 * nullopt.
 */
#include "platform/file_details.h"

#include <sys/stat.h>

namespace kestrix::platform {

std::optional<FileDetails> file_details(const std::filesystem::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return FileDetails{.regular = S_ISREG(st.st_mode), .size = static_cast<std::uint64_t>(st.st_size)};
}

}  // namespace kestrix::platform
