#pragma once

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kestrix::testing {

/// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    [[nodiscard]] const std::filesystem::path& path() const { return path_; }
    /// Writes a file (creating its folders) and returns its path.
    std::filesystem::path write(const std::filesystem::path& relative, std::string_view bytes) const;
    std::filesystem::path make_dir(const std::filesystem::path& relative) const;

private:
    std::filesystem::path path_;
};

/// The folder of real sample files that lies beside a developer's checkout; absent in a user's clone.
[[nodiscard]] std::optional<std::filesystem::path> shared_dir();

/// Everything written to a read-write stream so far, read back from its start.
[[nodiscard]] std::string written_to(std::FILE* stream);

/// The whole content of a file, or nothing when it cannot be read.
[[nodiscard]] std::optional<std::string> read_file(const std::filesystem::path& path);

}  // namespace kestrix::testing
