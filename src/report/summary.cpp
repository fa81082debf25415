#include "report/summary.h"

#include <array>

namespace kestrix::report {

std::string summary_line(std::span<const ResultRow> rows, std::uint64_t other_types) {
    std::array<std::size_t, status_table.size()> counts{};
    for (const auto& row : rows) ++counts[static_cast<std::size_t>(row.status)];
    const auto count = [&](Status s) { return std::to_string(counts[static_cast<std::size_t>(s)]); };

    std::string line;
    if (rows.empty()) {
        line = "no NORLITH files found in the folder";
    } else {
        line = std::to_string(rows.size()) + " files: " + count(Status::ok) + " " +
               std::string(info(Status::ok).summary_word) + ", " + count(Status::suspicious) + " " +
               std::string(info(Status::suspicious).summary_word);
        for (Status s : {Status::not_supported, Status::unreadable})
            if (counts[static_cast<std::size_t>(s)] != 0)
                line += ", " + count(s) + " " + std::string(info(s).summary_word);
    }
    if (other_types == 1)
        line += " (1 file of another type)";
    else if (other_types > 1)
        line += " (" + std::to_string(other_types) + " files of other types)";
    return line;
}

}  // namespace kestrix::report
