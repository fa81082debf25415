/*
 * Opens the file a report is written to and cuts a torn last record off it. Creation hands back a
 * handle that closes itself, while the cut works by path through a stream of its own, so the
 * writing handle must be closed first or its buffered bytes would be missed. Failures of either
 * come back as text.
 */
#include "cli/report_file.h"

#include "platform/os_path.h"
#include "platform/output_file.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace kestrix::cli {

std::expected<FilePtr, std::string> create_report_file(const std::string& path) {
    // Cleared so that a code left by an earlier call is not reported as the cause.
    errno = 0;
    std::FILE* f = platform::create_output_file(platform::path_from_string(path));
    if (f == nullptr) {
        const int code = errno;
        return std::unexpected(std::string(code != 0 ? std::strerror(code) : "cannot open the file"));
    }
    return FilePtr(f);
}

std::expected<std::uint64_t, std::string> cut_to_last_record(const std::string& path, bool quoted_fields) {
    const std::filesystem::path file = platform::path_from_string(path);
    // A device such as /dev/full has no rows to keep, and reads back without end.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return std::unexpected(std::string("not a regular file"));
    const std::uint64_t size = std::filesystem::file_size(file, ec);
    if (ec) return std::unexpected(ec.message());
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::unexpected(std::string("cannot read the report back"));
    // A record ends at a line feed outside quotes; a doubled quote inside a field toggles twice.
    std::uint64_t at = 0;
    // The offset just past the last record end. For a,b and a line feed, then c,"x and a line
    // feed, the second line feed falls inside an open quote, so this stays 4 and 5 bytes are cut.
    // With no whole record it stays 0 and the file is emptied.
    std::uint64_t kept = 0;
    bool quoted = false;
    std::array<char, 64 * 1024> block{};
    while (at < size && (in.read(block.data(), static_cast<std::streamsize>(std::min<std::uint64_t>(block.size(), size - at))) ||
                         in.gcount() > 0)) {
        const auto got = static_cast<std::size_t>(in.gcount());
        for (std::size_t i = 0; i < got; ++i) {
            if (block[i] == '"' && quoted_fields) quoted = !quoted;
            else if (block[i] == '\n' && !quoted) kept = at + i + 1;
        }
        at += got;
    }
    in.close();
    if (kept == at) return kept;
    std::filesystem::resize_file(file, kept, ec);
    if (ec) return std::unexpected(ec.message());
    return kept;
}

}  // namespace kestrix::cli
