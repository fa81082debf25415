#include "scan/folder_walk.h"

#include "platform/os_path.h"
#include "platform/processors.h"
#include "scan/decide.h"
#include "scan/file_types.h"
#include "scan/walk_threads.h"
#include "scan/path_text.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <ranges>
#include <set>
#include <system_error>
#include <vector>

namespace kestrix::scan {

namespace fs = std::filesystem;

namespace {

// A failure of the checked folder itself is shown as the folder.
std::string or_dot(std::string display) { return display.empty() ? std::string(".") : display; }

// The display of a folder's entries begins as the folder's own, with a separator; gives its length.
std::size_t start_display(std::string& display, std::string_view folder) {
    display.assign(folder);
    if (!folder.empty()) display.push_back(display_separator);
    return display.size();
}

// The canonical folders of the projects a folder lists: only those can be its project folders.
std::vector<fs::path> project_folders_of(const std::vector<fs::path>& projects) {
    std::vector<fs::path> out;
    for (const auto& project : projects) {
        for (const auto& folder : existing_project_folders(project)) {
            if (auto canonical = platform::canonical_path(folder)) out.push_back(std::move(*canonical));
        }
    }
    return out;
}

}  // namespace

/// The folders still to be read, shared by the threads of one recursive walk. A thread takes the
/// folder put there last (so each runs depth first, and the waiting folders stay few) and puts
/// back its subfolders; the walk is over when no folder waits and none is being read.
class WalkThreads {
public:
    WalkThreads(FolderWalk& walk, PendingFolder root) : walk_(walk) { waiting_.push_back(std::move(root)); }

    /// Runs the walk on the caller's thread and on up to `extra` more, then puts what they found
    /// into `into` in the order of one thread's walk: a folder's items before those of its
    /// subfolders, which come in the order they were listed.
    void run(std::size_t extra, Gathered& into) {
        run_on_walk_threads(extra, [this] { work(); });
        if (failure_) std::rethrow_exception(failure_);
        std::ranges::sort(stretches_, {}, &Stretch::place);
        std::vector<std::size_t> order;
        order.reserve(found_.found.size());
        for (const auto& stretch : stretches_)
            for (std::size_t i = stretch.begin; i < stretch.end; ++i) order.push_back(i);
        std::vector<Stretch>().swap(stretches_);
        found_.found.reorder(order);
        into.other_types += found_.other_types;
        if (into.found.empty())
            into.found = std::move(found_.found);
        else
            into.found.append(found_.found);
    }

private:
    // Where the items of one folder lie in the list, and where the folder comes in the walk.
    struct Stretch {
        WalkPlace place;
        std::size_t begin = 0;
        std::size_t end = 0;
    };

    std::optional<PendingFolder> take() {
        std::unique_lock lock(mutex_);
        --busy_;
        if (busy_ == 0 && waiting_.empty()) changed_.notify_all();
        changed_.wait(lock, [this] { return over_ || !waiting_.empty() || busy_ == 0; });
        if (over_ || waiting_.empty()) return std::nullopt;
        ++busy_;
        PendingFolder folder = std::move(waiting_.back());
        waiting_.pop_back();
        return folder;
    }

    // A folder's items join the one list at once, under the lock once per folder: the list
    // grows as a walk on one thread would grow it, with no copy of it all to join parts later.
    void give(const WalkPlace& place, Gathered& found, std::vector<PendingFolder>& folders) {
        {
            const std::lock_guard lock(mutex_);
            if (!found.found.empty()) {
                const std::size_t begin = found_.found.size();
                found_.found.append(found.found);
                stretches_.push_back({.place = place, .begin = begin, .end = found_.found.size()});
            }
            found_.other_types += found.other_types;
            // The nearest last, so that it is taken first.
            for (auto& folder : std::views::reverse(folders)) waiting_.push_back(std::move(folder));
        }
        found.found.clear();
        found.other_types = 0;
        if (!folders.empty()) changed_.notify_all();
        folders.clear();
    }

    void end(std::exception_ptr failure) {
        {
            const std::lock_guard lock(mutex_);
            if (!failure_) failure_ = std::move(failure);
            over_ = true;
        }
        changed_.notify_all();
    }

    void work() {
        {
            const std::lock_guard lock(mutex_);
            ++busy_;
        }
        Gathered found;
        std::vector<PendingFolder> next;
        try {
            while (auto folder = take()) {
                walk_.walk_folder(*folder, found, next);
                // What a stopped walk found so far is kept.
                give(folder->place, found, next);
                if (walk_.stopped()) {
                    end(nullptr);
                    return;
                }
            }
        } catch (...) {
            // Only running out of memory gets here: the walk stops and the caller meets it.
            end(std::current_exception());
        }
    }

    FolderWalk& walk_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<PendingFolder> waiting_;
    std::size_t busy_ = 0;  // threads in the walk and not waiting for a folder
    bool over_ = false;
    std::exception_ptr failure_;
    Gathered found_;  // of every thread, folder after folder as they were read
    std::vector<Stretch> stretches_;
};

std::vector<fs::path> existing_project_folders(const fs::path& project) {
    std::vector<fs::path> out;
    for (const std::string_view prefix : project_folder_prefixes) {
        // The stem keeps the name's own bytes, whatever they are.
        fs::path name(prefix);
        name += project.stem().native();
        fs::path folder = project.parent_path() / name;
        std::error_code ec;
        if (fs::symlink_status(folder, ec).type() == fs::file_type::directory) out.push_back(std::move(folder));
    }
    return out;
}

bool FolderWalk::cancelled() {
    if (cancel_.load(std::memory_order_relaxed)) stopped_.store(true, std::memory_order_relaxed);
    return stopped();
}

bool FolderWalk::excluded(std::string_view name, std::string_view display) const {
    return !filter_.exclude.empty && filter_.exclude.matches(name, display);
}

void FolderWalk::finish() {
    out_.other_types += gathered_.other_types;
    gathered_.other_types = 0;
    append_sorted(gathered_.found, out_.items);
}

bool FolderWalk::is_report(const FolderReader& reader, std::string_view name) const {
    return may_be_report_file(filter_, name) && is_report_file(filter_, reader.path(), name);
}

FileDecision FolderWalk::decide(const FolderReader& reader, std::string_view display, std::string_view name) const {
    const FileDecision decision = decide_by_name(filter_, display, name);
    if (decision == FileDecision::counted && is_report(reader, name)) return FileDecision::dropped;
    return decision;
}

bool FolderWalk::take_entry(const FolderReader& reader, const EntryView& entry, std::string_view display,
                            std::vector<fs::path>& projects, Gathered& into) {
    if (excluded(entry.name, display)) return true;
    if (cancelled()) return false;
    // An entry whose kind cannot be read is named by its own display in both walks: the folder
    // itself ("."), as a check of it alone once said, is not what failed.
    if (entry.kind == EntryKind::unknown) into.found.add_failure(display);
    if (entry.kind != EntryKind::file) return true;
    // The exclude list has been tested above.
    const auto decision = decide(reader, display, entry.name);
    if (decision == FileDecision::counted) ++into.other_types;
    if (decision != FileDecision::listed && decision != FileDecision::listed_project) return true;
    if (decision == FileDecision::listed_project) projects.push_back(reader.path());
    into.found.add_file(reader.prefix(), reader.native_name(), display, entry.special);
    return true;
}

void FolderWalk::walk_folder(const PendingFolder& folder, Gathered& into, std::vector<PendingFolder>& next) {
    if (folder.whole) {
        take_whole(folder.path, folder.display, into);
        return;
    }
    struct Sub {
        fs::path path;
        std::string display;
        std::string name;
    };
    std::vector<Sub> subfolders;
    std::vector<fs::path> projects;  // the project files listed here
    bool may_hold_folders = false;
    FolderReader reader(folder.path);
    std::string display;  // of the entry at hand, built in place over the folder's display
    const std::size_t prefix_len = start_display(display, folder.display);
    while (const auto entry = reader.next()) {
        display.resize(prefix_len);
        display.append(entry->name);
        if (entry->kind == EntryKind::folder || entry->kind == EntryKind::unknown) may_hold_folders = true;
        if (entry->kind == EntryKind::folder) {
            subfolders.push_back({.path = reader.path(), .display = display, .name = std::string(entry->name)});
            continue;
        }
        if (!take_entry(reader, *entry, display, projects, into)) return;
    }
    if (!reader.complete()) into.found.add_failure(or_dot(folder.display));
    // A project's folders lie beside it, so only the folders listed here can be those of the
    // projects listed here; a listing that held no folder has none to look up.
    std::vector<fs::path> project_folders;
    if (may_hold_folders || !reader.complete()) project_folders = project_folders_of(projects);
    for (std::uint32_t at = 0; at < subfolders.size(); ++at) {
        Sub& sub = subfolders[at];
        if (excluded(sub.name, sub.display)) continue;
        if (cancelled()) return;
        bool whole = false;
        if (!project_folders.empty() && looks_like_project_folder(sub.name)) {
            const auto canonical = platform::canonical_path(sub.path);
            whole = canonical && std::ranges::find(project_folders, *canonical) != project_folders.end();
        }
        WalkPlace place = folder.place;
        place.push_back(at);
        next.push_back(
            {.path = std::move(sub.path), .display = std::move(sub.display), .whole = whole, .place = std::move(place)});
    }
}

void FolderWalk::recursive(const fs::path& root) {
    WalkThreads threads(*this, PendingFolder{.path = root, .display = {}, .whole = false, .place = {}});
    threads.run(std::min(platform::usable_processors(), most_walk_threads) - 1, gathered_);
}

std::vector<FlatStep> FolderWalk::list_flat(const fs::path& root, Gathered& into) {
    std::vector<fs::path> projects;
    FolderReader reader(root);
    while (const auto entry = reader.next()) {
        if (entry->kind == EntryKind::folder) continue;
        if (!take_entry(reader, *entry, entry->name, projects, into)) return {};
    }
    if (!reader.complete()) into.found.add_failure(".");

    std::vector<FlatStep> steps;
    std::set<fs::path> taken;  // canonical project folders, each taken once
    for (const auto& project : projects) {
        for (auto& folder : existing_project_folders(project)) {
            std::string display = path_text(folder.filename());
            if (excluded(display, display)) continue;
            auto canonical = platform::canonical_path(folder);
            if (canonical && !taken.insert(std::move(*canonical)).second) continue;
            steps.push_back({.folder = std::move(folder), .display = std::move(display), .failed = !canonical});
        }
    }
    return steps;
}

void FolderWalk::flat(const fs::path& root) {
    for (const FlatStep& step : list_flat(root, gathered_)) {
        if (step.failed) {
            gathered_.found.add_failure(step.display);
            continue;
        }
        take_whole(step.folder, step.display, gathered_);
        if (stopped()) return;
    }
}

void FolderWalk::take_whole(const fs::path& folder, const std::string& display) {
    take_whole(folder, display, gathered_);
}

void FolderWalk::take_whole(const fs::path& folder, const std::string& display, Gathered& into) {
    struct Pending {
        fs::path path;
        std::string display;
    };
    std::vector<Pending> pending;
    pending.push_back({.path = folder, .display = display});
    std::string entry_display;
    while (!pending.empty()) {
        const Pending current = std::move(pending.back());
        pending.pop_back();
        FolderReader reader(current.path);
        const std::size_t prefix_len = start_display(entry_display, current.display);
        while (const auto entry = reader.next()) {
            entry_display.resize(prefix_len);
            entry_display.append(entry->name);
            if (excluded(entry->name, entry_display)) continue;
            if (cancelled()) return;
            switch (entry->kind) {
                case EntryKind::unknown: into.found.add_failure(entry_display); break;
                case EntryKind::link: break;
                case EntryKind::folder: pending.push_back({.path = reader.path(), .display = entry_display}); break;
                case EntryKind::file:
                    if (!is_report(reader, entry->name))
                        into.found.add_file(reader.prefix(), reader.native_name(), entry_display, entry->special);
                    break;
            }
        }
        if (!reader.complete()) into.found.add_failure(current.display);
    }
}

}  // namespace kestrix::scan
