#pragma once

#include "platform/file.h"
#include "report/status.h"
#include "zipcheck/data/held_pool.h"
#include "zipcheck/reason.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace kestrix::zipcheck {

/// One observation; `location` is the entry it concerns (nested entries joined by " > "), empty for
/// the whole file. The kind is the code's own, kept beside it because the verdict reads kinds only.
struct Finding {
    std::string location;
    FindingKind kind = FindingKind::risk;
    FindingCode code = FindingCode::name_empty;
    /// Where in `location` the name of each enclosing archive ends, outermost first. Entry names
    /// may hold " > " themselves, so a reader could not find the joints again by searching.
    std::vector<std::size_t> joints{};

    bool operator==(const Finding&) const = default;
};

[[nodiscard]] inline Finding make_finding(std::string location, FindingCode code) {
    return Finding{std::move(location), kind_of(code), code};
}

struct Findings {
    std::vector<Finding> list;
};
struct Unreadable {
    UnreadableCode code = UnreadableCode::check_failed;
    std::string detail;  // the system's message where one exists
};
struct NotSupported {};
struct Cancelled {};

using CheckOutcome = std::variant<Findings, Unreadable, NotSupported, Cancelled>;

/// True when the name's extension (full lower-casing, last non-empty, non-"." part after '/') names a ZIP container.
[[nodiscard]] bool is_container_name(std::string_view name);

/// Checks one file; `cancel` may be set by another thread at any time. In a parallel run `seat`
/// is the file's place in the run's pool of held bytes.
[[nodiscard]] CheckOutcome check_file(const std::filesystem::path& path, bool is_container,
                                      const std::atomic<bool>& cancel, PoolSeat seat = {});

/// `check_file` for a file its caller opened, `size` read from the open handle; `name` is the
/// file's name as text (it decides the checks a preset file gets).
[[nodiscard]] CheckOutcome check_open_file(platform::ReadOnlyFile file, std::uint64_t size, std::string_view name,
                                           bool is_container, const std::atomic<bool>& cancel, PoolSeat seat = {});

/// What `check_file` says of a file that could not be opened.
[[nodiscard]] CheckOutcome open_failed(const platform::FileError& error);

/// The status of an outcome, or nothing for `Cancelled`: the run stops and records no row.
[[nodiscard]] std::optional<report::Status> verdict(const CheckOutcome& outcome);

}  // namespace kestrix::zipcheck
