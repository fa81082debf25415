#pragma once

#include "scan/discovery.h"
#include "scan/file_list.h"
#include "scan/filter.h"
#include "scan/item_order.h"
#include "scan/listing.h"
#include "scan/release_order.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kestrix::scan {

// The kernel's reading of folders is most of a walk's time, and it goes on in parallel for
// different folders; past a handful of threads they meet in the file system's own locks, and
// the processors are better left to the checks.
inline constexpr std::size_t most_walk_threads = 6;

/// What a walk has gathered: the items, and the count of files of other types.
struct Gathered {
    FoundItems found;
    std::size_t other_types = 0;
};

/// A folder a recursive walk will come to, with what it needs from its parent: whether it is one
/// of the project folders the parent listed, and so taken in whole, and its place in the walk.
struct PendingFolder {
    std::filesystem::path path;
    std::string display;
    bool whole = false;
    WalkPlace place;
};

/// What a flat walk does after its listing, for each folder of the projects it listed in turn:
/// take the folder in whole, or (`failed`) show it as a listing failure.
struct FlatStep {
    std::filesystem::path folder;
    std::string display;
    bool failed = false;
};

/// The walks of discovery over one request, adding to one list. Once the cancel flag is seen,
/// every walk returns at once and `stopped()` stays true.
class FolderWalk {
public:
    FolderWalk(const FileFilter& filter, const std::atomic<bool>& cancel, FileList& out)
        : filter_(filter), cancel_(cancel), out_(out) {}

    /// A recursive folder check: each folder's files, then its subfolders. Folders are listed on
    /// several threads: what a folder needs of the walk comes with it, and what they found is
    /// put in the order one thread would have found it, so the order in which they are read
    /// changes nothing.
    void recursive(const std::filesystem::path& root);
    /// A folder check of the folder itself, with the folders of the project files it lists.
    void flat(const std::filesystem::path& root);
    /// Every file below `folder`, of any type, without the include list and without counting;
    /// `display` is the folder's own display text.
    void take_whole(const std::filesystem::path& folder, const std::string& display);

    /// Sorts what the walks found by display onto the end of the list; until then the list
    /// holds none of it.
    void finish();

    [[nodiscard]] bool stopped() const { return stopped_.load(std::memory_order_relaxed); }

private:
    friend class WalkThreads;
    friend class StreamedWalk;

    /// The listing of a flat walk into `into`, and what is to follow it; nothing follows once
    /// the cancel flag stops it.
    [[nodiscard]] std::vector<FlatStep> list_flat(const std::filesystem::path& root, Gathered& into);

    bool cancelled();
    bool excluded(std::string_view name, std::string_view display) const;
    /// One entry other than a folder, as both the recursive and the flat walk take it: the
    /// exclude list, the cancel flag, a failure to read its kind, then `decide_file`. A listed
    /// project file joins `projects`. False once the cancel flag stops the walk.
    [[nodiscard]] bool take_entry(const FolderReader& reader, const EntryView& entry, std::string_view display,
                                  std::vector<std::filesystem::path>& projects, Gathered& into);
    /// The report file, its path built only when the name could be the report's.
    bool is_report(const FolderReader& reader, std::string_view name) const;
    /// `decide_file` for a file the exclude list has let through.
    FileDecision decide(const FolderReader& reader, std::string_view display, std::string_view name) const;
    /// One folder of the recursive walk: its files into `into`, its subfolders onto `next`.
    void walk_folder(const PendingFolder& folder, Gathered& into, std::vector<PendingFolder>& next);
    void take_whole(const std::filesystem::path& folder, const std::string& display, Gathered& into);

    const FileFilter& filter_;
    const std::atomic<bool>& cancel_;
    FileList& out_;
    Gathered gathered_;  // of the walks on the caller's thread
    std::atomic<bool> stopped_{false};
};

/// The folders of a project file that exist as folders (links are not followed), in order.
[[nodiscard]] std::vector<std::filesystem::path> existing_project_folders(const std::filesystem::path& project);

}  // namespace kestrix::scan
