#include "scan/folder_walk.h"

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
    out_.items.emplace_back(FileItem{path, std::move(display)});
}

void FolderWalk::register_project(const fs::path& project) {
    for (const auto& folder : existing_project_folders(project)) {
        std::error_code ec;
        auto canonical = fs::canonical(folder, ec);
        if (!ec) registry_.insert(std::move(canonical));
    }
}

void FolderWalk::recursive(const fs::path& root) {
    std::vector<Pending> pending;
    pending.push_back({.path = root, .display = {}, .name = {}});
    bool at_root = true;
    while (!pending.empty()) {
        const Pending folder = std::move(pending.back());
        pending.pop_back();
        if (!at_root) {
            if (excluded(folder.name, folder.display)) continue;
            if (cancelled()) return;
            if (!registry_.empty() && looks_like_project_folder(folder.name)) {
                std::error_code ec;
                const auto canonical = fs::canonical(folder.path, ec);
                if (!ec && registry_.contains(canonical)) {
                    take_whole(folder.path, folder.display);
                    if (stopped_) return;
                    continue;
                }
            }
        }
        at_root = false;

        FolderListing listing = list_folder(folder.path);
        if (!listing.opened) {
            fail(or_dot(folder.display));
            continue;
        }
        files_first(listing.entries);
        std::vector<Pending> subfolders;
        for (auto& entry : listing.entries) {
            std::string display = join_display(folder.display, entry.name);
            if (excluded(entry.name, display)) continue;
            if (cancelled()) return;
            switch (entry.kind) {
                case FolderEntry::Kind::unknown: fail(std::move(display)); break;
                case FolderEntry::Kind::link: break;
                case FolderEntry::Kind::folder:
                    // Tested when the walk reaches it, after everything before it.
                    subfolders.push_back({.path = std::move(entry.path), .display = std::move(display),
                                          .name = std::move(entry.name)});
                    break;
                case FolderEntry::Kind::file: {
                    // The exclude list has been tested above.
                    const auto decision = decide_included_file(filter_, entry.path, display, entry.name);
                    if (decision == FileDecision::counted) ++out_.other_types;
                    if (decision == FileDecision::listed || decision == FileDecision::listed_project)
                        list_file(entry.path, std::move(display));
                    if (decision == FileDecision::listed_project) register_project(entry.path);
                    break;
                }
            }
        }
        if (!listing.complete) fail(or_dot(folder.display));
        for (auto& sub : std::views::reverse(subfolders)) pending.push_back(std::move(sub));
    }
}

void FolderWalk::flat(const fs::path& root) {
    const FolderListing listing = list_folder(root);
    if (!listing.opened) {
        fail(".");
        return;
    }
    std::vector<fs::path> projects;
    for (const auto& entry : listing.entries) {
        if (cancelled()) return;
        if (entry.kind == FolderEntry::Kind::unknown) {
            fail(".");
            continue;
        }
        if (entry.kind != FolderEntry::Kind::file) continue;
        const auto decision = decide_file(filter_, entry.path, entry.name, entry.name);
        if (decision == FileDecision::counted) ++out_.other_types;
        if (decision == FileDecision::listed || decision == FileDecision::listed_project)
            list_file(entry.path, entry.name);
        if (decision == FileDecision::listed_project) projects.push_back(entry.path);
    }
    if (!listing.complete) fail(".");

    for (const auto& project : projects) {
        for (const auto& folder : existing_project_folders(project)) {
            const std::string display = path_text(folder.filename());
            if (excluded(display, display)) continue;
            std::error_code ec;
            auto canonical = fs::canonical(folder, ec);
            if (ec) {
                fail(display);
                continue;
            }
            if (!registry_.insert(std::move(canonical)).second) continue;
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
        const FolderListing listing = list_folder(current.path);
        if (!listing.opened) {
            fail(current.display);
            continue;
        }
        for (const auto& entry : listing.entries) {
            std::string entry_display = join_display(current.display, entry.name);
            if (excluded(entry.name, entry_display)) continue;
            if (cancelled()) return;
            switch (entry.kind) {
                case FolderEntry::Kind::unknown: fail(std::move(entry_display)); break;
                case FolderEntry::Kind::link: break;
                case FolderEntry::Kind::folder:
                    pending.push_back({.path = entry.path, .display = std::move(entry_display), .name = {}});
                    break;
                case FolderEntry::Kind::file:
                    if (!is_report_file(filter_, entry.path, entry.name)) list_file(entry.path, std::move(entry_display));
                    break;
            }
        }
        if (!listing.complete) fail(current.display);
    }
}

}  // namespace kestrix::scan
