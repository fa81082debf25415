#include "cli/row_reporter.h"

#include "report/text_report.h"

namespace kestrix::cli {

void RowReporter::keep_first(report::WriteResult result) {
    if (!result && !error_) error_ = std::move(result.error());
}

void RowReporter::start_csv(std::FILE* report_file) {
    if (error_ || csv_ == nullptr) return;
    keep_first(report::start_csv_report(report_file, *csv_));
}

void RowReporter::report(const report::ResultRow& row, std::string_view shown) {
    if (error_) return;
    if (csv_ != nullptr)
        keep_first(report::write_csv_row(*csv_, row));
    else
        keep_first(report::write_text_row(text_out_, row, label_column_, details_, shown));
}

}  // namespace kestrix::cli
