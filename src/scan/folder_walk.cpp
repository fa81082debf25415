#include "scan/folder_walk.h"

#include "platform/os_path.h"
#include "scan/decide.h"
#include "scan/file_types.h"
#include "scan/listing.h"
#include "scan/path_text.h"

#include <ranges>
#include <vector>

namespace kestrix::scan {

namespace fs = std::filesystem;

namespace {

// A failure of the checked folder itself is shown as the folder.
std::string or_dot(std::string display) { return display.empty() ? std::string(".") : display; }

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

void FolderWalk::fail(std::string display) { out_.items.emplace_back(ListingFailure{std::move(display)}); }

void FolderWalk::list_file(const fs::path& path, std::string display) {
    out_.items.emplace_back(std::in_place_type<FileItem>, path, std::move(display));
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
    std::vector<Pending> pending;
    pending.push_back({.path = root, .display = {}, .name = {}});
    bool at_root = true;
    std::vector<Pending> subfolders;
    while (!pending.empty()) {
        const Pending folder = std::move(pending.back());
        pending.pop_back();
        if (!at_root) {
            if (excluded(folder.name, folder.display)) continue;
            if (cancelled()) return;
            if (taken_as_project_folder(folder.path, folder.name, folder.display)) {
                if (stopped_) return;
                continue;
            }
        }
        at_root = false;

        // Files are handled as they are read and folders afterwards: files come first in every
        // folder, so a project file registers its folders before the walk reaches them.
        subfolders.clear();
        const auto status = for_each_entry(folder.path, [&](const EntryView& entry) {
            std::string display = join_display(folder.display, entry.name);
            if (entry.kind == EntryKind::folder) {
                subfolders.push_back({.path = entry.path, .display = std::move(display), .name = std::string(entry.name)});
                return true;
            }
            if (excluded(entry.name, display)) return true;
            if (cancelled()) return false;
            if (entry.kind == EntryKind::unknown) fail(std::move(display));
            if (entry.kind != EntryKind::file) return true;
            // The exclude list has been tested above.
            const auto decision = decide_included_file(filter_, entry.path, display, entry.name);
            if (decision == FileDecision::counted) ++out_.other_types;
            if (decision == FileDecision::listed || decision == FileDecision::listed_project)
                list_file(entry.path, std::move(display));
            if (decision == FileDecision::listed_project) register_project(entry.path);
            return true;
        });
        if (stopped_) return;
        if (!status.opened || !status.complete) fail(or_dot(folder.display));
        for (auto& sub : std::views::reverse(subfolders)) pending.push_back(std::move(sub));
    }
}

void FolderWalk::flat(const fs::path& root) {
    std::vector<fs::path> projects;
    const auto status = for_each_entry(root, [&](const EntryView& entry) {
        if (cancelled()) return false;
        if (entry.kind == EntryKind::unknown) fail(".");
        if (entry.kind != EntryKind::file) return true;
        const std::string name(entry.name);
        const auto decision = decide_file(filter_, entry.path, name, name);
        if (decision == FileDecision::counted) ++out_.other_types;
        if (decision == FileDecision::listed || decision == FileDecision::listed_project) list_file(entry.path, name);
        if (decision == FileDecision::listed_project) projects.push_back(entry.path);
        return true;
    });
    if (stopped_) return;
    if (!status.opened || !status.complete) fail(".");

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
    while (!pending.empty()) {
        const Pending current = std::move(pending.back());
        pending.pop_back();
        const auto status = for_each_entry(current.path, [&](const EntryView& entry) {
            std::string entry_display = join_display(current.display, entry.name);
            if (excluded(entry.name, entry_display)) return true;
            if (cancelled()) return false;
            switch (entry.kind) {
                case EntryKind::unknown: fail(std::move(entry_display)); break;
                case EntryKind::link: break;
                case EntryKind::folder:
                    pending.push_back({.path = entry.path, .display = std::move(entry_display), .name = {}});
                    break;
                case EntryKind::file:
                    if (!is_report_file(filter_, entry.path, entry.name)) list_file(entry.path, std::move(entry_display));
                    break;
            }
            return true;
        });
        if (stopped_) return;
        if (!status.opened || !status.complete) fail(current.display);
    }
}

}  // namespace kestrix::scan
