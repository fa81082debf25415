#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <system_error>

namespace kestrix::platform {

/// What a folder entry is in itself: a link is a link, never what it leads to.
enum class EntryType { file, folder, link, unknown };  // unknown: its details could not be read

/// A name as the system spells it: bytes here, UTF-16 on Windows.
using NativeName = std::basic_string_view<std::filesystem::path::value_type>;

struct FolderEntry {
    NativeName name;  // valid until the next call of `next`
    EntryType type;
    bool special = false;  // a file that the listing says is a pipe, socket or device
};

/// The entries of one folder, one at a time and in the system's order, without "." and "..".
/// The type comes with the name wherever the file system reports it, so most entries cost
/// no call of their own.
class FolderListing {
public:
    [[nodiscard]] static std::expected<FolderListing, std::error_code> open(const std::filesystem::path& folder);

    FolderListing(FolderListing&& other) noexcept;
    FolderListing& operator=(FolderListing&& other) noexcept;
    FolderListing(const FolderListing&) = delete;
    FolderListing& operator=(const FolderListing&) = delete;
    ~FolderListing();

    /// The next entry, or none at the end of the folder or when reading failed (see `failed`).
    [[nodiscard]] std::optional<FolderEntry> next();
    /// Whether reading stopped at an error rather than at the end.
    [[nodiscard]] bool failed() const { return failed_; }

private:
    struct State;  // the system's handle and what it has read ahead
    explicit FolderListing(std::unique_ptr<State> state);

    std::unique_ptr<State> state_;
    bool failed_ = false;
};

}  // namespace kestrix::platform
