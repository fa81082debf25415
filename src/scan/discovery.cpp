/*
 * Turns a request into the list of files to check, or into the error that stops it. A file request
 * gives that file and, for a project, everything in the folders that belong to it. A folder
 * request is first prepared, with its patterns compiled and its folder tested, and then walked.
 * Both kinds let a FolderWalk fill a list it holds by reference, and call finish before the list
 * is handed back.
 */
#include "scan/discovery.h"

#include "platform/folder_listing.h"
#include "platform/os_path.h"
#include "scan/file_types.h"
#include "scan/folder_walk.h"
#include "scan/list_heap.h"
#include "scan/path_text.h"

namespace kestrix::scan {

namespace fs = std::filesystem;

namespace {

std::expected<FileList, ScanError> collect_single_file(const report::Request& request,
                                                        const std::atomic<bool>& cancel) {
    auto item = resolve_single_file(request.path);
    if (!item) return std::unexpected(item.error());
    FileList list;
    const fs::path project = item->path;
    const bool with_folders = is_project_name(item->display);
    list.items.push_back(*item);
    if (!with_folders) return list;

    // The project's folders bring everything in them: no patterns, no types, no report to skip.
    const FileFilter no_filter;
    FolderWalk walk(no_filter, cancel, list);
    for (const auto& folder : existing_project_folders(project)) {
        walk.take_whole(folder, path_text(folder.filename()));
        // A stop leaves the loop but not the function, so finish still runs on what was found so
        // far.
        if (walk.stopped()) break;
    }
    walk.finish();
    // A file request reports no files of other types, so the count is zeroed once the walk is done
    // with the list.
    list.other_types = 0;
    return list;
}

std::optional<ReportIdentity> report_identity(const std::optional<fs::path>& report_path) {
    if (!report_path) return std::nullopt;
    auto canonical = platform::canonical_path(*report_path);
    const fs::path name = report_path->filename();
    // Without a canonical path, or with a path that ends in a slash and so has no file name, there
    // is no identity and no file is dropped as the report.
    if (!canonical || name.empty()) return std::nullopt;
    return ReportIdentity{.name = path_text(name), .canonical = std::move(*canonical)};
}

std::expected<FileList, ScanError> collect_folder(const report::Request& request,
                                                   const std::optional<fs::path>& report_path,
                                                   const std::atomic<bool>& cancel) {
    auto folder = prepare_folder_request(request, report_path);
    if (!folder) return std::unexpected(folder.error());
    FileList list;
    // Declared before the walk, so it is destroyed only after the walk is gone.
    const HeapForLists heap;
    FolderWalk walk(folder->filter, cancel, list);
    if (folder->recursive)
        walk.recursive(folder->root);
    else
        walk.flat(folder->root);
    walk.finish();
    return list;
}

}  // namespace

std::expected<FileItem, ScanError> resolve_single_file(std::string_view path) {
    const fs::path p = os_path(path);
    std::error_code ec;
    const auto status = fs::status(p, ec);
    // The status follows links, so a link to a file passes. A status that cannot be read is
    // reported as NotFound too.
    if (ec || !fs::exists(status)) return std::unexpected(NotFound{std::string(path)});
    if (fs::is_directory(status)) return std::unexpected(NotAFile{std::string(path)});
    // The name is the tail of the path: "/data/housing.ktl" has 17 characters and its name 11, so
    // name_at is 6.
    return FileItem{.path = p.native(),
                    .display = path_text(p.filename()),
                    .name_at = p.native().size() - p.filename().native().size(),
                    .special = false};
}

std::expected<void, ScanError> check_folder(std::string_view path) {
    const fs::path p = os_path(path);
    std::error_code ec;
    const auto status = fs::status(p, ec);
    if (ec || !fs::exists(status)) return std::unexpected(NotFound{std::string(path)});
    if (!fs::is_directory(status)) return std::unexpected(NotAFolder{std::string(path)});
    // A folder that exists but cannot be opened for listing also ends as NotFound.
    if (!platform::FolderListing::open(p)) return std::unexpected(NotFound{std::string(path)});
    return {};
}

std::expected<FolderRequest, ScanError> prepare_folder_request(const report::Request& request,
                                                              const std::optional<fs::path>& report_path) {
    // Patterns are compiled before the folder is looked at, so when both are wrong the caller gets
    // the pattern's error.
    auto filter = compile_filter(request.include, request.exclude, request.path);
    if (!filter) return std::unexpected(filter.error());
    filter->report = report_identity(report_path);
    if (auto ok = check_folder(request.path); !ok) return std::unexpected(ok.error());
    return FolderRequest{.filter = std::move(*filter), .root = os_path(request.path), .recursive = request.recursive};
}

std::expected<FileList, ScanError> collect_files(const report::Request& request,
                                                 const std::optional<fs::path>& report_path,
                                                 const std::atomic<bool>& cancel) {
    if (request.mode == report::Mode::file) return collect_single_file(request, cancel);
    return collect_folder(request, report_path, cancel);
}

}  // namespace kestrix::scan
