#include "scan/streamed_walk.h"

#include "platform/processors.h"
#include "scan/list_heap.h"
#include "scan/walk_threads.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <utility>

namespace kestrix::scan {

namespace {

// A heap's order for the folders waiting to be read: the least key on top, so that the folder
// that holds back the most items is read first.
constexpr auto waits_longer = [](const auto& a, const auto& b) { return a.key > b.key; };

constexpr std::size_t tell_from = 64;
constexpr std::chrono::milliseconds tell_within{2};

// Folders a walk thread reads on while another hands in, before it waits for its own turn.
constexpr std::size_t most_held_read = 8;

}  // namespace

StreamedWalk::StreamedWalk(const FileFilter& filter, const std::atomic<bool>& cancel,
                           const std::filesystem::path& root, bool recursive, FileList& list, std::mutex& list_lock,
                           Grown grown)
    : walk_(filter, cancel, sink_),
      list_(list),
      list_lock_(list_lock),
      grown_(std::move(grown)),
      runner_([this, root, recursive] {
          const HeapForLists heap;
          try {
              if (recursive)
                  walk_recursive(root);
              else
                  walk_flat(root);
          } catch (...) {
              // Only running out of memory gets here: the walk stops and the caller meets it.
              stop(std::current_exception());
          }
          std::size_t known = 0;
          try {
              const std::lock_guard lock(order_lock_);
              known = *publish_locked(true);  // a complete list is always told
          } catch (...) {
              // The last hand-off can run out of memory too: the run still hears that the list
              // is complete, so that it ends with the rows it has, and the caller meets the failure.
              stop(std::current_exception());
              const std::lock_guard lock(list_lock_);
              known = list_.items.size();
          }
          if (grown_) grown_(known, true);
      }) {}

StreamedWalk::~StreamedWalk() {
    stop(nullptr);
    if (runner_.joinable()) runner_.join();
}

void StreamedWalk::finish() {
    if (runner_.joinable()) runner_.join();
    if (failure_) std::rethrow_exception(failure_);
}

void StreamedWalk::stop(std::exception_ptr failure) {
    {
        const std::lock_guard lock(mutex_);
        if (!failure_) failure_ = std::move(failure);
        over_ = true;
    }
    changed_.notify_all();
}

std::optional<std::size_t> StreamedWalk::publish_locked(bool complete) {
    // Most folders come in while one before them is still being read, and let nothing go: the
    // list's lock, which the workers take for their items, is not taken for them.
    if (!complete && !order_.can_release() && told_ == list_size_) return std::nullopt;
    std::size_t known = 0;
    {
        // What goes, goes in ranges of a few copies each: the workers wait only for those.
        const std::lock_guard lock(list_lock_);
        if (complete)
            order_.release_all(list_.items);
        else
            order_.release(list_.items);
        if (complete) list_.other_types = other_types_;
        known = list_.items.size();
    }
    list_size_ = known;
    // A list grows a folder at a time, thousands of times: the run hears of it when a good
    // many items have come, or some time has passed, so that its workers are not woken for
    // every few. What is not told waits for the next folder at most.
    const auto now = std::chrono::steady_clock::now();
    if (!complete && (known == told_ || (known - told_ < tell_from && now - told_at_ < tell_within)))
        return std::nullopt;
    told_ = known;
    told_at_ = now;
    return known;
}

void StreamedWalk::add_part(Gathered& found, WalkPlace place, const std::string* expected) {
    ReleaseOrder::Sorted sorted(std::move(found.found), std::move(place));
    found.found = FoundItems();
    std::optional<std::size_t> known;
    {
        const std::lock_guard lock(order_lock_);
        order_.add(std::move(sorted), expected);
        other_types_ += std::exchange(found.other_types, 0);
        known = publish_locked(false);
    }
    if (known && grown_) grown_(*known, false);
}

void StreamedWalk::walk_recursive(const std::filesystem::path& root) {
    {
        const std::lock_guard lock(order_lock_);
        order_.expect(ReleaseOrder::folder_key({}));
    }
    {
        const std::lock_guard lock(mutex_);
        waiting_.push_back({.folder = PendingFolder{.path = root, .display = {}, .whole = false, .place = {}},
                            .key = ReleaseOrder::folder_key({})});
    }
    const std::size_t extra = std::min(platform::usable_processors(), most_walk_threads) - 1;
    run_on_walk_threads(extra, [this] { work(); });
}

bool StreamedWalk::take(PendingFolder& folder) {
    std::unique_lock lock(mutex_);
    --busy_;
    if (busy_ == 0 && waiting_.empty()) changed_.notify_all();
    changed_.wait(lock, [this] { return over_ || !waiting_.empty() || busy_ == 0; });
    if (over_ || waiting_.empty()) return false;
    ++busy_;
    std::ranges::pop_heap(waiting_, waits_longer);
    folder = std::move(waiting_.back().folder);
    waiting_.pop_back();
    return true;
}

bool StreamedWalk::take_if_waiting(PendingFolder& folder) {
    const std::lock_guard lock(mutex_);
    if (over_ || waiting_.empty()) return false;
    std::ranges::pop_heap(waiting_, waits_longer);
    folder = std::move(waiting_.back().folder);
    waiting_.pop_back();
    return true;
}

StreamedWalk::Read StreamedWalk::prepare(const PendingFolder& listed, Gathered& found,
                                         std::vector<PendingFolder>& next) {
    Read read{.items = ReleaseOrder::Sorted(std::move(found.found), listed.place),
              .key = ReleaseOrder::folder_key(listed.display),
              .subfolders = {},
              .other_types = std::exchange(found.other_types, 0)};
    found.found = FoundItems();
    read.subfolders.reserve(next.size());
    for (PendingFolder& folder : next) {
        std::string key = ReleaseOrder::folder_key(folder.display);
        read.subfolders.push_back({.folder = std::move(folder), .key = std::move(key)});
    }
    next.clear();
    return read;
}

void StreamedWalk::hand_in(std::vector<Read>& read, std::unique_lock<std::mutex>& order) {
    // The subfolders are expected before anyone can take them, and before the folders that
    // hold them back let go of their own keys.
    std::size_t subfolders = 0;
    for (const Read& folder : read) {
        for (const Waiting& sub : folder.subfolders) order_.expect(sub.key);
        subfolders += folder.subfolders.size();
    }
    for (Read& folder : read) {
        order_.add(std::move(folder.items), &folder.key);
        other_types_ += folder.other_types;
    }
    const std::optional<std::size_t> known = publish_locked(false);
    order.unlock();
    if (subfolders > 0) {
        const std::lock_guard lock(mutex_);
        for (Read& folder : read) {
            for (Waiting& sub : folder.subfolders) {
                waiting_.push_back(std::move(sub));
                std::ranges::push_heap(waiting_, waits_longer);
            }
        }
    }
    read.clear();
    // Told outside the locks: the run may be busy, and its count only ever grows.
    if (known && grown_) grown_(*known, false);
    if (subfolders == 1)
        changed_.notify_one();
    else if (subfolders > 1)
        changed_.notify_all();
}

void StreamedWalk::work() {
    {
        const std::lock_guard lock(mutex_);
        ++busy_;
    }
    Gathered found;
    std::vector<PendingFolder> next;
    std::vector<Read> read;  // read here, not yet handed in
    PendingFolder folder;
    const auto hand_in_all = [&] {
        std::unique_lock order(order_lock_);
        hand_in(read, order);
    };
    try {
        for (;;) {
            // A thread that holds folders it read goes on to another only while one waits: the
            // other threads may be waiting for the subfolders it holds.
            if (!read.empty() && !take_if_waiting(folder)) {
                hand_in_all();
                continue;
            }
            if (read.empty() && !take(folder)) return;
            walk_.walk_folder(folder, found, next);
            // What a stopped walk found so far is kept.
            read.push_back(prepare(folder, found, next));
            if (walk_.stopped()) {
                hand_in_all();
                stop(nullptr);
                return;
            }
            // Threads reading small folders would meet in the one order for every folder: while
            // another thread hands in, this one reads on, and hands in a few at once.
            std::unique_lock order(order_lock_, std::try_to_lock);
            if (!order.owns_lock() && read.size() >= most_held_read) order.lock();
            if (order.owns_lock()) hand_in(read, order);
        }
    } catch (...) {
        stop(std::current_exception());
    }
}

void StreamedWalk::walk_flat(const std::filesystem::path& root) {
    Gathered found;
    const std::vector<FlatStep> steps = walk_.list_flat(root, found);
    std::vector<ReleaseOrder::Sorted> failures;
    std::vector<std::string> keys(steps.size());
    for (std::uint32_t at = 0; at < steps.size(); ++at) {
        if (!steps[at].failed) {
            keys[at] = ReleaseOrder::folder_key(steps[at].display);
            continue;
        }
        FoundItems failure;
        failure.add_failure(steps[at].display);
        failures.emplace_back(std::move(failure), WalkPlace{at});
    }
    {
        const std::lock_guard lock(order_lock_);
        for (std::size_t at = 0; at < steps.size(); ++at)
            if (!steps[at].failed) order_.expect(keys[at]);
        for (auto& failure : failures) order_.add(std::move(failure), nullptr);
    }
    add_part(found, {}, nullptr);
    for (std::uint32_t at = 0; at < steps.size(); ++at) {
        if (steps[at].failed) continue;
        {
            const std::lock_guard lock(mutex_);
            if (over_) return;
        }
        walk_.take_whole(steps[at].folder, steps[at].display, found);
        add_part(found, WalkPlace{at}, &keys[at]);
        if (walk_.stopped()) return;
    }
}

}  // namespace kestrix::scan
