/*
 * Reads folder listings on background threads and hands each over once. A request puts an empty
 * slot in `listings_` and its key in `queue_`; a thread takes the key, reads without the lock,
 * then fills the slot, which `take` empties and removes. One mutex guards both containers and the
 * stop flag.
 */
#include "scan/read_ahead.h"

#include <algorithm>

namespace kestrix::scan {

namespace fs = std::filesystem;

namespace {

ReadListing read_listing(const fs::path& folder) {
    ReadListing out;
    auto listing = platform::FolderListing::open(folder);
    if (!listing) return out;
    out.opened = true;
    while (const auto entry = listing->next()) {
        // Offsets stay valid when `names` reallocates. Names "a" and "bc" start at 0 and 2, as
        // each is followed by a zero that `len` leaves out.
        out.entries.push_back(ReadListing::Entry{
            .at = out.names.size(), .len = entry->name.size(), .type = entry->type, .special = entry->special});
        out.names.append(entry->name);
        out.names.push_back(0);
    }
    out.failed = listing->failed();
    return out;
}

}  // namespace

ReadAhead::ReadAhead(std::size_t threads) {
    threads_.reserve(threads);
    for (std::size_t i = 0; i < threads; ++i) {
        try {
            threads_.emplace_back([this] { read_folders(); });
        } catch (const std::system_error&) {
            break;  // no threads to spare: the walk reads every folder itself
        }
    }
}

ReadAhead::~ReadAhead() {
    {
        const std::lock_guard lock(mutex_);
        // Set under the lock, or a thread about to sleep could miss the wake-up; folders still
        // queued are dropped.
        stopping_ = true;
    }
    asked_.notify_all();
    for (auto& t : threads_) t.join();
}

void ReadAhead::ask(const fs::path& folder) {
    if (threads_.empty()) return;
    {
        const std::lock_guard lock(mutex_);
        // Listings read but not yet taken count too.
        if (listings_.size() >= most_waiting) return;
        if (!listings_.try_emplace(folder.native()).second) return;
        queue_.push_back(folder.native());
    }
    asked_.notify_one();
}

std::optional<ReadListing> ReadAhead::take(const fs::path& folder) {
    std::unique_lock lock(mutex_);
    const auto at = listings_.find(folder.native());
    if (at == listings_.end()) return std::nullopt;
    if (const auto waiting = std::ranges::find(queue_, folder.native()); waiting != queue_.end()) {
        // Not started: reading it here is sooner than waiting for a thread to come to it.
        queue_.erase(waiting);
        listings_.erase(at);
        return std::nullopt;
    }
    // A slot that is empty and no longer queued is being read. The map iterator survives
    // insertions made while the wait releases the lock.
    read_.wait(lock, [&] { return at->second.has_value(); });
    std::optional<ReadListing> listing = std::move(at->second);
    listings_.erase(at);
    return listing;
}

void ReadAhead::read_folders() {
    std::unique_lock lock(mutex_);
    for (;;) {
        asked_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (stopping_) return;
        fs::path folder(std::move(queue_.back()));
        queue_.pop_back();
        lock.unlock();
        ReadListing listing = read_listing(folder);
        lock.lock();
        // The walk may have gone past it (a folder excluded, a project folder taken whole).
        if (const auto at = listings_.find(folder.native()); at != listings_.end()) at->second = std::move(listing);
        read_.notify_all();
    }
}

}  // namespace kestrix::scan
