#include "scan/folder_walk.h"

#include "platform/os_path.h"
#include "scan/decide.h"
#include "scan/file_types.h"
#include "scan/path_text.h"
#include "scan/read_ahead.h"

#include <ranges>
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

// Enough to keep the walk from waiting on the kernel's reading of folders, few enough to leave
// the processors to the checks that follow.
constexpr std::size_t read_ahead_threads = 3;

struct Pending {
    fs::path path;
    std::string display;
    std::string name;
};

}  // namespace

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
    if (cancel_.load(std::memory_order_relaxed)) stopped_ = true;
    return stopped_;
}

bool FolderWalk::excluded(std::string_view name, std::string_view display) const {
    return !filter_.exclude.empty && filter_.exclude.matches(name, display);
}

void FolderWalk::fail(std::string display) { found_.add_failure(display); }

void FolderWalk::list_file(const FolderReader& reader, bool special, std::string_view display) {
    found_.add_file(reader.prefix(), reader.native_name(), display, special);
}

void FolderWalk::finish() { append_sorted(found_, out_.items); }

bool FolderWalk::is_report(const FolderReader& reader, std::string_view name) const {
    return may_be_report_file(filter_, name) && is_report_file(filter_, reader.path(), name);
}

FileDecision FolderWalk::decide(const FolderReader& reader, std::string_view display, std::string_view name) const {
    const FileDecision decision = decide_by_name(filter_, display, name);
    if (decision == FileDecision::counted && is_report(reader, name)) return FileDecision::dropped;
    return decision;
}

bool FolderWalk::take_entry(const FolderReader& reader, const EntryView& entry, std::string_view display,
                            std::vector<fs::path>& projects) {
    if (excluded(entry.name, display)) return true;
    if (cancelled()) return false;
    // An entry whose kind cannot be read is named by its own display in both walks: the folder
    // itself ("."), as a check of it alone once said, is not what failed.
    if (entry.kind == EntryKind::unknown) fail(std::string(display));
    if (entry.kind != EntryKind::file) return true;
    // The exclude list has been tested above.
    const auto decision = decide(reader, display, entry.name);
    if (decision == FileDecision::counted) ++out_.other_types;
    if (decision != FileDecision::listed && decision != FileDecision::listed_project) return true;
    if (decision == FileDecision::listed_project) projects.push_back(reader.path());
    list_file(reader, entry.special, display);
    return true;
}

void FolderWalk::register_project(const fs::path& project) {
    for (const auto& folder : existing_project_folders(project)) {
        if (auto canonical = platform::canonical_path(folder)) registry_.insert(std::move(*canonical));
    }
}

bool FolderWalk::taken_as_project_folder(const fs::path& path, std::string_view name, const std::string& display) {
    if (registry_.empty() || !looks_like_project_folder(name)) return false;
    const auto canonical = platform::canonical_path(path);
    if (!canonical || !registry_.contains(*canonical)) return false;
    take_whole(path, display);
    return true;
}

void FolderWalk::recursive(const fs::path& root) {
    ReadAhead ahead(read_ahead_threads);
    std::vector<Pending> pending;
    pending.push_back({.path = root, .display = {}, .name = {}});
    bool at_root = true;
    std::vector<Pending> subfolders;
    std::vector<fs::path> projects;  // the project files listed in the folder at hand
    std::string display;             // of the entry at hand, built in place over its folder's display
    while (!pending.empty()) {
        const Pending folder = std::move(pending.back());
        pending.pop_back();
        if (!at_root) {
            if (excluded(folder.name, folder.display)) {
                (void)ahead.take(folder.path);
                continue;
            }
            if (cancelled()) return;
            if (taken_as_project_folder(folder.path, folder.name, folder.display)) {
                (void)ahead.take(folder.path);
                if (stopped_) return;
                continue;
            }
        }
        at_root = false;

        // Files are handled as they are read and folders afterwards: files come first in every
        // folder, so a project file registers its folders before the walk reaches them.
        subfolders.clear();
        projects.clear();
        bool may_hold_folders = false;
        auto listed = ahead.take(folder.path);
        FolderReader reader = listed ? FolderReader(folder.path, std::move(*listed)) : FolderReader(folder.path);
        const std::size_t prefix_len = start_display(display, folder.display);
        while (const auto entry = reader.next()) {
            display.resize(prefix_len);
            display.append(entry->name);
            if (entry->kind == EntryKind::folder || entry->kind == EntryKind::unknown) may_hold_folders = true;
            if (entry->kind == EntryKind::folder) {
                subfolders.push_back({.path = reader.path(), .display = display, .name = std::string(entry->name)});
                continue;
            }
            if (!take_entry(reader, *entry, display, projects)) return;
        }
        if (!reader.complete()) fail(or_dot(folder.display));
        // A project's folders lie beside it, so a folder whose whole listing held no folder has
        // none to register; that spares two look-ups for every project file in a leaf folder.
        if (may_hold_folders || !reader.complete())
            for (const auto& project : projects) register_project(project);
        for (auto& sub : std::views::reverse(subfolders)) {
            // Asked for in the order the walk pops them, the nearest last.
            ahead.ask(sub.path);
            pending.push_back(std::move(sub));
        }
    }
}

void FolderWalk::flat(const fs::path& root) {
    std::vector<fs::path> projects;
    FolderReader reader(root);
    while (const auto entry = reader.next()) {
        if (entry->kind == EntryKind::folder) continue;
        if (!take_entry(reader, *entry, entry->name, projects)) return;
    }
    if (!reader.complete()) fail(".");

    for (const auto& project : projects) {
        for (const auto& folder : existing_project_folders(project)) {
            const std::string display = path_text(folder.filename());
            if (excluded(display, display)) continue;
            auto canonical = platform::canonical_path(folder);
            if (!canonical) {
                fail(display);
                continue;
            }
            if (!registry_.insert(std::move(*canonical)).second) continue;
            take_whole(folder, display);
            if (stopped_) return;
        }
    }
}

void FolderWalk::take_whole(const fs::path& folder, const std::string& display) {
    std::vector<Pending> pending;
    pending.push_back({.path = folder, .display = display, .name = {}});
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
                case EntryKind::unknown: fail(entry_display); break;
                case EntryKind::link: break;
                case EntryKind::folder:
                    pending.push_back({.path = reader.path(), .display = entry_display, .name = {}});
                    break;
                case EntryKind::file:
                    if (!is_report(reader, entry->name)) list_file(reader, entry->special, entry_display);
                    break;
            }
        }
        if (!reader.complete()) fail(current.display);
    }
}

}  // namespace kestrix::scan
