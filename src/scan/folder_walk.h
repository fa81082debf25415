#pragma once

#include "scan/discovery.h"
#include "scan/file_list.h"
#include "scan/filter.h"
#include "scan/item_order.h"
#include "scan/listing.h"

#include <atomic>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace kestrix::scan {

/// The walks of discovery over one request, adding to one list. Once the cancel flag is seen,
/// every walk returns at once and `stopped()` stays true.
class FolderWalk {
public:
    FolderWalk(const FileFilter& filter, const std::atomic<bool>& cancel, FileList& out)
        : filter_(filter), cancel_(cancel), out_(out) {}

    /// A recursive folder check: files before subfolders in every folder.
    void recursive(const std::filesystem::path& root);
    /// A folder check of the folder itself, with the folders of the project files it lists.
    void flat(const std::filesystem::path& root);
    /// Every file below `folder`, of any type, without the include list and without counting;
    /// `display` is the folder's own display text.
    void take_whole(const std::filesystem::path& folder, const std::string& display);

    /// Sorts what the walks found by display onto the end of the list; until then the list
    /// holds none of it.
    void finish();

    [[nodiscard]] bool stopped() const { return stopped_; }

private:

    bool cancelled();
    bool excluded(std::string_view name, std::string_view display) const;
    void fail(std::string display);
    void list_file(const FolderReader& reader, bool special, std::string_view display);
    /// One entry other than a folder, as both the recursive and the flat walk take it: the
    /// exclude list, the cancel flag, a failure to read its kind, then `decide_file`. A listed
    /// project file joins `projects`. False once the cancel flag stops the walk.
    [[nodiscard]] bool take_entry(const FolderReader& reader, const EntryView& entry, std::string_view display,
                                  std::vector<std::filesystem::path>& projects);
    /// The report file, its path built only when the name could be the report's.
    bool is_report(const FolderReader& reader, std::string_view name) const;
    /// `decide_file` for a file the exclude list has let through.
    FileDecision decide(const FolderReader& reader, std::string_view display, std::string_view name) const;
    void register_project(const std::filesystem::path& project);
    /// Takes a folder in whole when it is one of the registered project folders.
    bool taken_as_project_folder(const std::filesystem::path& path, std::string_view name, const std::string& display);

    const FileFilter& filter_;
    const std::atomic<bool>& cancel_;
    FileList& out_;
    FoundItems found_;
    std::set<std::filesystem::path> registry_;  // canonical folders of the projects listed
    bool stopped_ = false;
};

/// The folders of a project file that exist as folders (links are not followed), in order.
[[nodiscard]] std::vector<std::filesystem::path> existing_project_folders(const std::filesystem::path& project);

}  // namespace kestrix::scan
