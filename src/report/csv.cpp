/*
 * Turns result rows into CSV text and writes it through a small buffer. A row's text fields first
 * get their guard, then csv_record quotes and joins the fields, and the writer's append puts the
 * record in the buffer or, when it is large, straight on the stream. The functions that start a
 * report and write one row flush at their end, so no record waits in the buffer between calls.
 */
#include "report/csv.h"

namespace kestrix::report {

std::string formula_guard(std::string_view field) {
    constexpr std::string_view formula_starts = "=+-@\t\r";
    // The first character alone decides, so "-1" becomes "'-1" while "1-1" stays as it is.
    if (!field.empty() && formula_starts.find(field.front()) != std::string_view::npos)
        return "'" + std::string(field);
    return std::string(field);
}

namespace {

void append_field(std::string& out, std::string_view field, char delimiter) {
    const bool quote = field.find_first_of(std::string{delimiter, '"', '\r', '\n'}) != std::string_view::npos;
    if (!quote) {
        out += field;
        return;
    }
    out += '"';
    for (char c : field) {
        // A quote inside a quoted field is doubled: a"b comes out as "a""b".
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

}  // namespace

std::string csv_record(std::span<const std::string_view> fields, char delimiter) {
    std::string out;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) out += delimiter;
        append_field(out, fields[i], delimiter);
    }
    out += '\n';
    return out;
}

std::string csv_details_field(const ResultRow& row) {
    std::string field;
    for (const FindingDetail& d : row.details) {
        if (!field.empty()) field += '\n';
        field += d.code + '\t' + d.location + '\t' + d.sentence;
    }
    if (row.details_left_out > 0) {
        if (!field.empty()) field += '\n';
        field += "...\t\t" + left_out_text(row);
    }
    return field;
}

std::string csv_row_record(const ResultRow& row, char delimiter, bool details) {
    const std::string file = formula_guard(row.file);
    const std::string type = formula_guard(row.file_type);
    const std::string size = row.size_bytes ? std::to_string(*row.size_bytes) : std::string();
    if (!details) {
        const std::array<std::string_view, 4> fields = {info(row.status).csv_code, file, type, size};
        return csv_record(fields, delimiter);
    }
    const std::string found = formula_guard(csv_details_field(row));
    // The array holds views into the local strings above, which must live until csv_record has
    // copied their text.
    const std::array<std::string_view, 5> fields = {info(row.status).csv_code, file, type, size, found};
    return csv_record(fields, delimiter);
}

WriteResult CsvWriter::append(std::string_view record) {
    // Earlier records leave first, so a record too big for the buffer still lands after them.
    if (buffer_.size() + record.size() > buffer_size)
        if (auto flushed = flush(); !flushed) return flushed;
    if (record.size() >= buffer_size) return write_all(out_, record);
    buffer_ += record;
    return {};
}

WriteResult CsvWriter::write_header() {
    if (details_) return append(csv_record(csv_header_with_details, delimiter_));
    return append(csv_record(csv_header, delimiter_));
}

WriteResult CsvWriter::write_row(const ResultRow& row) { return append(csv_row_record(row, delimiter_, details_)); }

WriteResult CsvWriter::flush() {
    if (!buffer_.empty()) {
        auto written = write_all(out_, buffer_);
        // Cleared even when the write failed, so that a later flush, the destructor's included,
        // does not write the same bytes again.
        buffer_.clear();
        if (!written) return written;
    }
    return report::flush(out_);
}

WriteResult start_csv_report(std::FILE* out, CsvWriter& writer) {
    if (auto bom = write_all(out, utf8_bom); !bom) return bom;
    if (auto header = writer.write_header(); !header) return header;
    return writer.flush();
}

WriteResult write_csv_row(CsvWriter& writer, const ResultRow& row) {
    if (auto written = writer.write_row(row); !written) return written;
    return writer.flush();
}

}  // namespace kestrix::report
