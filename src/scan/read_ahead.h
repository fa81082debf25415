#pragma once

#include "platform/folder_listing.h"

#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace kestrix::scan {

/// A folder's entries, read in full by another thread, in the system's order.
struct ReadListing {
    struct Entry {
        std::size_t at = 0;  // in `names`
        std::size_t len = 0;
        platform::EntryType type = platform::EntryType::unknown;
        bool special = false;
    };
    bool opened = false;
    bool failed = false;  // reading stopped at an error
    std::filesystem::path::string_type names;
    std::vector<Entry> entries;
};

/// Reads folders ahead of a walk on threads of its own: the kernel's reading of a folder costs
/// far more than the walk's handling of what it holds, and a million files lie in ten thousand
/// folders. The walk asks for the folders it will come to, nearest last, and takes each
/// listing when it gets there; one not read yet by then it reads itself. Nothing is decided
/// here, so the walk's order and its rules stay its own.
class ReadAhead {
public:
    explicit ReadAhead(std::size_t threads);
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;
    ~ReadAhead();

    /// Asks for a folder; the last asked for is read first. Past a few hundred folders waiting, nothing.
    void ask(const std::filesystem::path& folder);
    /// The folder's listing once read (waiting if a thread is at it), or none when it was not
    /// asked for or not started: the walk reads it itself then.
    [[nodiscard]] std::optional<ReadListing> take(const std::filesystem::path& folder);

private:
    void read_folders();

    static constexpr std::size_t most_waiting = 512;

    std::mutex mutex_;
    std::condition_variable asked_;  // the reading threads wait here
    std::condition_variable read_;       // the walk waits here for a listing in progress
    std::vector<std::filesystem::path::string_type> queue_;  // the back is read next
    // Every folder asked for and not taken; empty while it waits or is being read.
    std::map<std::filesystem::path::string_type, std::optional<ReadListing>> listings_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;  // last: they start once everything above exists
};

}  // namespace kestrix::scan
