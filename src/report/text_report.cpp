/*
 * Formats rows as aligned text lines, with optional detail lines beneath, and writes them to a
 * stream.
 */
#include "report/text_report.h"

#include "text/utf8.h"

#include <algorithm>

namespace kestrix::report {

std::size_t label_column(std::span<const std::string> files) {
    // Widths count scalars, not bytes, so an accented letter encoded in two bytes does not shift
    // the labels. An empty list gives column 2.
    std::size_t widest = 0;
    for (const auto& f : files) widest = std::max(widest, text::count_scalars(f));
    return label_column_for(widest);
}

std::string text_row(const ResultRow& row, std::size_t column, std::string_view shown) {
    const std::string_view file = shown.empty() ? std::string_view(row.file) : shown;
    const std::size_t width = text::count_scalars(file);
    std::string line(file);
    // With column 12, a name of 9 gets 3 blanks; one of 12 or more gets none, and the test keeps
    // the unsigned subtraction from wrapping.
    if (width < column) line.append(column - width, ' ');
    line += info(row.status).label;
    line += '\n';
    return line;
}

std::string text_details(const ResultRow& row) {
    constexpr std::string_view indent = "    ";
    std::string lines;
    for (const FindingDetail& d : row.details) {
        lines += indent;
        if (!d.location.empty()) lines += d.location + "  ";
        lines += "[" + d.code + "] " + d.sentence + "\n";
    }
    if (row.details_left_out > 0) lines += std::string(indent) + "... and " + left_out_text(row) + "\n";
    return lines;
}

WriteResult write_text_row(std::FILE* out, const ResultRow& row, std::size_t column, bool details,
                           std::string_view shown) {
    std::string text = text_row(row, column, shown);
    if (details) text += text_details(row);
    if (auto written = write_all(out, text); !written) return written;
    return flush(out);
}

}  // namespace kestrix::report
