/*
 * Builds the one-line summary of a run from its status counts; the form taking rows counts them
 * first and hands over to the other.
 */
#include "report/summary.h"

#include <array>

namespace kestrix::report {

std::string summary_line(std::span<const ResultRow> rows, std::uint64_t other_types) {
    return summary_line_of(count_statuses(rows), other_types);
}

std::string summary_line_of(const StatusCounts& counts, std::uint64_t other_types) {
    const auto count = [&](Status s) { return std::to_string(counts.of(s)); };

    std::string line;
    if (counts.rows() == 0) {
        line = "no NORLITH files found in the folder";
    } else {
        line = std::to_string(counts.rows()) + " files: " + count(Status::ok) + " " +
               std::string(info(Status::ok).summary_word) + ", " + count(Status::suspicious) + " " +
               std::string(info(Status::suspicious).summary_word);
        // The passed and suspicious counts appear even when zero; these two appear only when there
        // is something to tell.
        for (Status s : {Status::not_supported, Status::unreadable})
            if (counts.of(s) != 0)
                line += ", " + count(s) + " " + std::string(info(s).summary_word);
    }
    // Added to the line for an empty run as well; zero adds nothing.
    if (other_types == 1)
        line += " (1 file of another type)";
    else if (other_types > 1)
        line += " (" + std::to_string(other_types) + " files of other types)";
    return line;
}

}  // namespace kestrix::report
