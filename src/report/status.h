#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace kestrix::report {

/// The verdict on one file; stored and serialised as 0 to 3 in this order.
enum class Status : std::uint8_t { ok, suspicious, not_supported, unreadable };

struct StatusInfo {
    Status status;
    std::string_view name;          // JSON form
    std::string_view label;         // text report and window
    std::string_view csv_code;
    std::string_view summary_word;
    std::string_view meaning;       // help text
    int exit_code;
    int severity;                   // 0 is the worst
};

inline constexpr std::array<StatusInfo, 4> status_table = {{
    {Status::ok, "ok", "Security check passed", "security_check_passed", "security check passed",
     "No known vulnerabilities were found", 0, 3},
    {Status::suspicious, "suspicious", "Potential risk detected", "potential_risk_detected",
     "potential risk detected", "File may be unsafe", 1, 0},
    {Status::not_supported, "not_supported", "Check not required", "check_not_required", "check not required",
     "Nothing to check in this file", 0, 2},
    {Status::unreadable, "unreadable", "Check not possible", "check_not_possible", "check not possible",
     "File is damaged, locked or not valid", 3, 1},
}};

static_assert([] {
    for (std::size_t i = 0; i < status_table.size(); ++i)
        if (static_cast<std::size_t>(status_table[i].status) != i) return false;
    return true;
}(), "status_table rows follow the order of Status");

[[nodiscard]] constexpr const StatusInfo& info(Status s) { return status_table[static_cast<std::size_t>(s)]; }

/// Statuses from the worst to the least severe.
inline constexpr std::array<Status, 4> severity_order = {Status::suspicious, Status::unreadable,
                                                         Status::not_supported, Status::ok};

/// Exactly one of the four JSON names, case-sensitive.
[[nodiscard]] std::optional<Status> status_from_name(std::string_view name);

struct ResultRow;

/// How many rows of each status a run gave, indexed by the status.
struct StatusCounts {
    std::array<std::size_t, status_table.size()> by_status{};

    void add(Status s) { ++by_status[static_cast<std::size_t>(s)]; }
    [[nodiscard]] std::size_t of(Status s) const { return by_status[static_cast<std::size_t>(s)]; }
    [[nodiscard]] std::size_t rows() const;
};

[[nodiscard]] StatusCounts count_statuses(std::span<const ResultRow> rows);

/// The exit code of a finished run: 4 without rows, then the worst of suspicious (1) and unreadable (3), else 0.
[[nodiscard]] int exit_code_for(std::span<const ResultRow> rows);
[[nodiscard]] int exit_code_for(const StatusCounts& counts);

}  // namespace kestrix::report
