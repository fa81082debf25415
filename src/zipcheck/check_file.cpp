/*
 * Opens a file, or takes one already open, and hands it as a source to `check_guarded` with the
 * default budget limits. The name only decides whether the preset checks may apply; a failure to
 * open becomes an `Unreadable` without any check running.
 */
#include "zipcheck/check.h"

#include "text/case.h"
#include "zipcheck/check_source.h"
#include "zipcheck/source/file_source.h"

namespace kestrix::zipcheck {

namespace {

// path::extension() already leaves ".preset" and ".." without an extension.
bool is_preset_name(const std::filesystem::path& path) {
    const std::string ext = path.filename().extension().string();
    return !ext.empty() && text::ascii_iequals(std::string_view(ext).substr(1), "preset");
}

// The same rule on a name as text: ".preset" and ".." have no extension.
bool is_preset_text(std::string_view name) {
    // "a.b.PRESET" matches, since only the text after the last dot counts and case is ignored.
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || name == "..") return false;
    return text::ascii_iequals(name.substr(dot + 1), "preset");
}

}  // namespace

CheckOutcome open_failed(const platform::FileError& error) {
    return Unreadable{UnreadableCode::open_failed, read_error_text(to_read_error(error))};
}

CheckOutcome check_open_file(platform::ReadOnlyFile file, std::uint64_t size, std::string_view name,
                             bool is_container, const std::atomic<bool>& cancel, PoolSeat seat) {
    // The source owns the handle and stays in this frame, because `check_guarded` only borrows it
    // by reference.
    FileSource source(std::move(file), size);
    return check_guarded(source, is_container, is_preset_text(name), cancel, default_budget_limits, seat);
}

CheckOutcome check_file(const std::filesystem::path& path, bool is_container, const std::atomic<bool>& cancel,
                        PoolSeat seat) {
    const bool is_preset = is_preset_name(path);
    auto file = open_file_source(path);
    // A failed open gets its own code here; read errors during the check come back from
    // `check_guarded` as `read_error`.
    if (!file) return Unreadable{UnreadableCode::open_failed, read_error_text(file.error())};
    return check_guarded(*file, is_container, is_preset, cancel, default_budget_limits, seat);
}

}  // namespace kestrix::zipcheck
