#include "cli/name_list.h"

#include "platform/os_path.h"
#include "report/request.h"
#include "scan/discovery.h"
#include "text/utf16.h"
#include "text/utf8.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace kestrix::cli {

namespace {

std::string system_text(int code) { return code != 0 ? std::strerror(code) : "cannot read the list"; }

std::expected<std::string, std::string> read_stdin() {
    std::string list;
    char buffer[65536];
    errno = 0;
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, stdin)) > 0;) list.append(buffer, n);
    if (std::ferror(stdin) != 0) return std::unexpected(system_text(errno));
    return list;
}

// The name as it is shown: as listed, with the platform's separators.
std::string shown_name(const std::string& name) {
    std::filesystem::path path = platform::path_from_string(name);
    path.make_preferred();
    return platform::display_text(path);
}

#ifdef _WIN32
constexpr std::string_view separators = "\\/";
#else
constexpr std::string_view separators = "/";
#endif

void add_listed(scan::FileList& out, const std::string& name, const std::atomic<bool>& cancel) {
    const std::string shown = shown_name(name);
    // A NUL would cut the name short where the system reads it, and name another file.
    if (name.find('\0') != std::string::npos) {
        out.items.emplace_back(scan::ListingFailure{shown});
        return;
    }
    report::Request request;
    request.mode = report::Mode::file;
    request.path = name;
    auto found = scan::collect_files(request, std::nullopt, cancel);
    if (!found) {
        out.items.emplace_back(scan::ListingFailure{shown});
        return;
    }
    // A file request shows the file by its name and its project's files relative to the folder
    // that holds it; in a list they are shown below the name as it was listed.
    const std::string file_name = platform::display_text(platform::path_from_string(name).filename());
    const std::string folder = shown.substr(0, shown.size() - std::min(shown.size(), file_name.size()));
    for (scan::ScanItem item : found->items) {
        std::visit([&](auto& i) { i.display = folder + i.display; }, item);
        out.items.push_back(std::move(item));
    }
}

}  // namespace

std::vector<std::string> names_in(std::string_view list, bool null_separated) {
    const char end = null_separated ? '\0' : '\n';
    std::vector<std::string> names;
    while (!list.empty()) {
        const auto at = list.find(end);
        std::string_view name = list.substr(0, at);
        list.remove_prefix(at == std::string_view::npos ? list.size() : at + 1);
        if (!null_separated && name.ends_with('\r')) name.remove_suffix(1);
        if (!name.empty()) names.emplace_back(name);
    }
    return names;
}

std::expected<std::string, std::string> read_list(const std::string& path) {
    if (path == "-") return read_stdin();
    errno = 0;
    std::ifstream in(platform::path_from_string(path), std::ios::binary);
    if (!in) return std::unexpected(system_text(errno));
    // Read by blocks, not by iterator: the stream turns a failed read (a folder, a vanished disk)
    // into its bad bit here, where an iterator would throw. Pipes and process substitutions
    // have no size to read up to, so the list is read to its end.
    std::string list;
    char buffer[65536];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) list.append(buffer, static_cast<std::size_t>(in.gcount()));
    if (in.bad()) return std::unexpected(system_text(errno));
    return list;
}

scan::FileList listed_files(std::span<const std::string> names, const std::atomic<bool>& cancel) {
    scan::FileList out;
    for (const std::string& name : names) {
        if (cancel.load()) break;
        add_listed(out, name, cancel);
    }
    return out;
}

std::optional<std::string> name_bytes_of(const scan::ScanItem& item) {
    const auto* file = std::get_if<scan::FileItem>(&item);
    if (file == nullptr) return std::nullopt;
    const std::string spelled = platform::string_from_path(std::filesystem::path(file->path));
    if (text::is_valid_utf8(spelled)) return std::nullopt;
    // Separators are plain ASCII in both spellings, so the display's count finds its components.
    const auto components = std::ranges::count_if(file->display, [](char c) {
        return separators.find(c) != std::string_view::npos;
    }) + 1;
    std::size_t from = spelled.size();
    for (long seen = 0; from > 0; --from)
        if (separators.find(spelled[from - 1]) != std::string_view::npos && ++seen == components) break;
    const std::string tail = spelled.substr(from);
#ifdef _WIN32
    const std::u16string units = text::wide_from_bytes(tail);
    std::string bytes;
    for (const char16_t u : units) {
        bytes += static_cast<char>(u & 0xFF);
        bytes += static_cast<char>(u >> 8);
    }
    return bytes;
#else
    return tail;
#endif
}

}  // namespace kestrix::cli
