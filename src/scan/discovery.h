#pragma once

#include "report/request.h"
#include "scan/file_list.h"
#include "scan/filter.h"
#include "scan/scan_error.h"

#include <atomic>
#include <expected>
#include <filesystem>
#include <optional>
#include <string_view>

namespace kestrix::scan {

/// The one item of a file request (links followed), or NotFound / NotAFile.
[[nodiscard]] std::expected<FileItem, ScanError> resolve_single_file(std::string_view path);

/// Succeeds for an existing folder that can be listed; otherwise NotFound / NotAFolder.
[[nodiscard]] std::expected<void, ScanError> check_folder(std::string_view path);

enum class FileDecision {
    dropped,         // excluded, or supported but not included: not counted
    listed,
    listed_project,  // listed, and it is a project file whose folders come with it
    counted,         // of another type
};

/// What a folder check does with one file it came across.
[[nodiscard]] FileDecision decide_file(const FileFilter& filter, const std::filesystem::path& path,
                                       std::string_view display, std::string_view name);

/// A folder request made ready to walk: its patterns compiled (with the report to leave out),
/// its folder found to be one that can be listed.
struct FolderRequest {
    FileFilter filter;
    std::filesystem::path root;
    bool recursive = false;
};

/// The errors `collect_files` gives for a folder request, before anything is listed.
[[nodiscard]] std::expected<FolderRequest, ScanError> prepare_folder_request(
    const report::Request& request, const std::optional<std::filesystem::path>& report_path);

/// The files of a request, sorted by `natural_cmp` of their display texts. `report_path` is the
/// command line's CSV report (created already), so that it is not counted. When `cancel` is set,
/// discovery stops at the next entry and returns what it has found.
[[nodiscard]] std::expected<FileList, ScanError> collect_files(
    const report::Request& request, const std::optional<std::filesystem::path>& report_path,
    const std::atomic<bool>& cancel);

}  // namespace kestrix::scan
