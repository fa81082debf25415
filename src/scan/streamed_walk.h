#pragma once

#include "scan/file_list.h"
#include "scan/filter.h"
#include "scan/folder_walk.h"
#include "scan/release_order.h"

#include <atomic>
#include <chrono>
#include <optional>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace kestrix::scan {

/// A folder check's walk on threads of its own, whose list grows in its final order while the
/// walk goes on: an item joins it once nothing still to be read can come before it. The list
/// is the one `collect_files` returns for the same request, whichever thread reads which folder.
class StreamedWalk {
public:
    /// Told, on a walk thread, how many items the list holds once it has grown (a count told
    /// late may be below one told before); `complete` once, for the last time.
    using Grown = std::function<void(std::size_t known, bool complete)>;

    /// Starts the walk of `root` (recursive or of the folder itself). `list` is written under
    /// `list_lock` only, and is whole once `complete` has been told.
    StreamedWalk(const FileFilter& filter, const std::atomic<bool>& cancel, const std::filesystem::path& root,
                 bool recursive, FileList& list, std::mutex& list_lock, Grown grown);
    StreamedWalk(const StreamedWalk&) = delete;
    StreamedWalk& operator=(const StreamedWalk&) = delete;
    /// Stops the walk where it is, if it still runs, and waits for its threads.
    ~StreamedWalk();

    /// Waits for the end of the walk; what ran out of memory on a walk thread is thrown here.
    void finish();

private:
    struct Waiting {
        PendingFolder folder;
        std::string key;  // its sort key: the folder with the least comes first
    };

    /// A folder a walk thread has read and not yet handed in: its items sorted and keyed, its
    /// subfolders with their keys. Until it is handed in, its own key holds back everything
    /// below it, and nobody else can take its subfolders.
    struct Read {
        ReleaseOrder::Sorted items;
        std::string key;
        std::vector<Waiting> subfolders;
        std::size_t other_types = 0;
    };

    void walk_recursive(const std::filesystem::path& root);
    void walk_flat(const std::filesystem::path& root);
    void work();
    [[nodiscard]] bool take(PendingFolder& folder);
    /// A folder to read if one waits, without waiting; the caller stays busy either way.
    [[nodiscard]] bool take_if_waiting(PendingFolder& folder);
    /// Sorts and keys what a folder gave, without any lock.
    [[nodiscard]] static Read prepare(const PendingFolder& listed, Gathered& found, std::vector<PendingFolder>& next);
    /// The folders read in: their items, their subfolders to be read, and every item now fixed
    /// onto the list. `order` holds `order_lock_`.
    void hand_in(std::vector<Read>& read, std::unique_lock<std::mutex>& order);
    void add_part(Gathered& found, WalkPlace place, const std::string* expected);
    /// Moves what is fixed onto the list; gives the list's length when the run is to hear of it.
    [[nodiscard]] std::optional<std::size_t> publish_locked(bool complete);
    void stop(std::exception_ptr failure);

    FileList sink_;  // the walk's own, unused: parts go to the order
    FolderWalk walk_;
    FileList& list_;
    std::mutex& list_lock_;
    Grown grown_;

    // The folders to read: every walk thread takes and gives one folder after another.
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Waiting> waiting_;  // a heap, the least key on top
    std::size_t busy_ = 0;
    bool over_ = false;
    std::exception_ptr failure_;
    // The order and what it lets go, apart: its work does not hold up the taking of folders.
    std::mutex order_lock_;
    ReleaseOrder order_;
    std::size_t other_types_ = 0;
    std::size_t told_ = 0;       // the length the run last heard of
    std::size_t list_size_ = 0;  // the list's length, as the order last left it
    std::chrono::steady_clock::time_point told_at_{};
    std::jthread runner_;  // last: it starts once everything above exists
};

}  // namespace kestrix::scan
