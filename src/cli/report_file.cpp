#include "cli/report_file.h"

#include "platform/os_path.h"
#include "platform/output_file.h"

#include <cerrno>
#include <cstring>

namespace kestrix::cli {

std::expected<FilePtr, std::string> create_report_file(const std::string& path) {
    errno = 0;
    std::FILE* f = platform::create_output_file(platform::path_from_string(path));
    if (f == nullptr) {
        const int code = errno;
        return std::unexpected(std::string(code != 0 ? std::strerror(code) : "cannot open the file"));
    }
    return FilePtr(f);
}

}  // namespace kestrix::cli
