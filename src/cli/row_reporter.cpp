#include "cli/row_reporter.h"

#include "report/jsonl.h"
#include "report/text_report.h"

namespace kestrix::cli {

using report::Format;

RowReporter::RowReporter(ReportTarget target, std::optional<report::SarifRun> sarif) : target_(target) {
    if (target_.format == Format::csv) csv_.emplace(target_.out, ',', target_.details);
    if (target_.format == Format::sarif) sarif_.emplace(target_.out, sarif ? std::move(*sarif) : report::SarifRun{});
}

void RowReporter::keep_first(report::WriteResult result) {
    if (!result && !error_) error_ = std::move(result.error());
}

void RowReporter::start() {
    if (error_) return;
    if (csv_) keep_first(report::start_csv_report(target_.out, *csv_));
    if (sarif_) keep_first(sarif_->start());
}

void RowReporter::report(const report::ResultRow& row, const std::optional<std::string>& name_bytes,
                         std::string_view shown) {
    if (error_) return;
    switch (target_.format) {
        case Format::text:
            keep_first(report::write_text_row(target_.out, row, target_.label_column, target_.details, shown));
            return;
        case Format::csv: keep_first(report::write_csv_row(*csv_, row)); return;
        case Format::jsonl:
            keep_first(report::write_jsonl_record(target_.out, report::jsonl_file_record(row, name_bytes)));
            return;
        case Format::sarif: keep_first(sarif_->write_row(row)); return;
    }
}

void RowReporter::finish(std::span<const report::ResultRow> rows, std::uint64_t other_types, int exit_code,
                         std::string_view exit_meaning) {
    if (error_) return;
    if (target_.format == Format::jsonl)
        keep_first(report::write_jsonl_record(target_.out, report::jsonl_summary_record(rows, other_types, exit_code)));
    if (sarif_) keep_first(sarif_->finish(exit_code, exit_meaning));
}

}  // namespace kestrix::cli
