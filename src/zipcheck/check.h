#pragma once

#include "report/status.h"
#include "zipcheck/data/held_pool.h"

#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kestrix::zipcheck {

enum class FindingKind { risk, info, not_checked };

/// One observation; `location` is the entry it concerns (empty for the whole file), `message` stays empty.
struct Finding {
    std::string location;
    std::string message;
    FindingKind kind = FindingKind::risk;

    bool operator==(const Finding&) const = default;
};

struct Findings {
    std::vector<Finding> list;
};
struct Unreadable {
    std::string reason;  // never shown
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

/// The status of an outcome, or nothing for `Cancelled`: the run stops and records no row.
[[nodiscard]] std::optional<report::Status> verdict(const CheckOutcome& outcome);

}  // namespace kestrix::zipcheck
