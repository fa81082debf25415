#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace kestrix::platform {

struct FileDetails {
    bool regular = false;  // a plain file, not a folder, pipe, socket or device
    std::uint64_t size = 0;
};

/// What the file system says of a path, in one query; nothing when it cannot say.
[[nodiscard]] std::optional<FileDetails> file_details(const std::filesystem::path& path);

}  // namespace kestrix::platform
