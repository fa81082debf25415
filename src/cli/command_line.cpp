#include "cli/command_line.h"

#include "cli/arguments.h"
#include "cli/help_texts.h"
#include "cli/name_list.h"
#include "cli/progress_line.h"
#include "cli/report_file.h"
#include "cli/row_reporter.h"
#include "cli/sarif_setup.h"
#include "platform/os_path.h"
#include "platform/terminal.h"
#include "report/csv.h"
#include "report/status.h"
#include "report/summary.h"
#include "report/text_report.h"
#include "report/write_error.h"
#include "scan/check_run.h"
#include "scan/discovery.h"
#include "scan/filter.h"
#include "scan/scan_error.h"
#include "text/terminal_text.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <vector>

namespace kestrix::cli {

namespace {

constexpr std::string_view prefix = "kestrix: ";
constexpr std::string_view report_error_text = "cannot write the report: ";

// A reader that went away, or a file past the size limit the user set, must show up as a
// write error on the next line, not end the process.
void ignore_write_signals() {
#ifdef SIGPIPE
    std::signal(SIGPIPE, SIG_IGN);
#endif
#ifdef SIGXFSZ
    std::signal(SIGXFSZ, SIG_IGN);
#endif
}

// Messages go to stderr whatever becomes of it; there is nowhere left to report a failure.
// A terminal would act on the control sequences a name or pattern can carry: there they show as escapes.
void print_message(std::string_view text) {
    std::string line(prefix);
    line += platform::is_terminal(stderr) ? text::terminal_escaped(text) : std::string(text);
    line += '\n';
    (void)report::write_all(stderr, line);
}

// The parser's message spans lines of its own; only what lies within a line is escaped.
[[nodiscard]] std::string escaped_lines(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        out += text::terminal_escaped(text.substr(start, end - start));
        if (end < text.size()) out += '\n';
        start = end + 1;
    }
    return out;
}

[[nodiscard]] int exit_code_for(const scan::ScanError& error) {
    return std::holds_alternative<scan::NotFound>(error) ? 3 : 2;
}

[[nodiscard]] int fail(const scan::ScanError& error) {
    print_message(scan::message(error, platform::is_terminal(stderr) ? scan::PathShown::terminal_quoted
                                                                      : scan::PathShown::as_text));
    return exit_code_for(error);
}

/// Everything that can be said about the request before anything is written; patterns come first.
[[nodiscard]] std::expected<void, scan::ScanError> validate(const report::Request& request) {
    if (request.mode == report::Mode::file) {
        auto item = scan::resolve_single_file(request.path);
        if (!item) return std::unexpected(item.error());
        return {};
    }
    auto filter = scan::compile_filter(request.include, request.exclude, request.path);
    if (!filter) return std::unexpected(filter.error());
    return scan::check_folder(request.path);
}

// Creating the report over the very file that is to be checked would destroy it before its check.
[[nodiscard]] bool would_replace_checked_file(const Invocation& run) {
    if (run.request.mode != report::Mode::file) return false;
    std::error_code ec;
    const auto report = platform::path_from_string(*run.report_path);
    return std::filesystem::equivalent(report, platform::path_from_string(run.request.path), ec) && !ec;
}

template <typename Range, typename Text>
[[nodiscard]] std::size_t label_column_of(const Range& range, Text text_of) {
    std::vector<std::string> texts;
    texts.reserve(std::size(range));
    for (const auto& element : range) texts.push_back(text_of(element));
    return report::label_column(texts);
}

[[nodiscard]] bool any_suspicious(const std::vector<report::ResultRow>& rows) {
    return std::ranges::any_of(rows, [](const auto& r) { return r.status == report::Status::suspicious; });
}

// A terminal shows a name's own bytes where they are no valid text; on Windows those are
// UTF-16 code units, and the name shows U+FFFD as everywhere else.
[[nodiscard]] std::string terminal_name(const scan::ScanItem& item) {
#ifdef _WIN32
    return text::terminal_quoted(scan::display_of(item));
#else
    return text::terminal_quoted(name_bytes_of(item).value_or(scan::display_of(item)));
#endif
}

/// The names of the text report as a terminal shows them, one per item; none when the report
/// goes to a pipe or a file, which get the names unchanged.
[[nodiscard]] std::vector<std::string> names_for_terminal(const std::vector<scan::ScanItem>& items) {
    std::vector<std::string> names;
    if (!platform::is_terminal(stdout)) return names;
    names.reserve(items.size());
    for (const auto& item : items) names.push_back(terminal_name(item));
    return names;
}

// Rows come in list order, the n-th row from the n-th item.
[[nodiscard]] std::string_view shown_name(const std::vector<std::string>& names, std::size_t index) {
    return index < names.size() ? std::string_view(names[index]) : std::string_view{};
}

[[nodiscard]] std::size_t text_column(const std::vector<scan::ScanItem>& items, const std::vector<std::string>& names) {
    if (!names.empty()) return report::label_column(names);
    return label_column_of(items, [](const scan::ScanItem& item) { return scan::display_of(item); });
}

// The CSV report failed: the results still reach the user, as text.
void repeat_rows_as_text(const std::vector<report::ResultRow>& rows, const std::vector<scan::ScanItem>& items,
                         bool details) {
    std::vector<std::string> names = names_for_terminal(items);
    names.resize(std::min(names.size(), rows.size()));
    const std::size_t column = names.empty()
                                   ? label_column_of(rows, [](const report::ResultRow& r) { return r.file; })
                                   : report::label_column(names);
    for (std::size_t i = 0; i < rows.size(); ++i)
        (void)report::write_text_row(stdout, rows[i], column, details, shown_name(names, i));
    (void)report::flush(stdout);
}

/// The list of a run: what discovery finds for the request, or the files a list names.
[[nodiscard]] std::expected<scan::FileList, scan::ScanError> files_of(
    const Invocation& invocation, const std::vector<std::string>& names,
    const std::optional<std::filesystem::path>& report_path, const std::atomic<bool>& cancel) {
    if (invocation.list_path) return listed_files(names, cancel);
    return scan::collect_files(invocation.request, report_path, cancel);
}

[[nodiscard]] int run(const Invocation& invocation) {
    const report::Request& request = invocation.request;
    std::vector<std::string> names;
    if (invocation.list_path) {
        auto list = read_list(*invocation.list_path);
        if (!list) return fail(scan::NotFound{*invocation.list_path});
        names = names_in(*list, invocation.null_separated);
    } else if (auto valid = validate(request); !valid) {
        return fail(valid.error());
    }

    FilePtr report_file;
    std::optional<std::filesystem::path> report_path;
    if (invocation.report_path) {
        if (would_replace_checked_file(invocation)) {
            print_message(std::string(report_error_text) + "it is the file to be checked");
            return 3;
        }
        auto created = create_report_file(*invocation.report_path);
        if (!created) {
            print_message(std::string(report_error_text) + created.error());
            return 3;
        }
        report_file = std::move(*created);
        report_path = platform::path_from_string(*invocation.report_path);
    }

    const std::atomic<bool> cancel{false};
    auto list = files_of(invocation, names, report_path, cancel);
    if (!list) return fail(list.error());

    const report::Format format = invocation.format.value_or(report_file ? report::Format::csv : report::Format::text);
    const std::vector<std::string> shown =
        format == report::Format::text && !report_file ? names_for_terminal(list->items) : std::vector<std::string>{};
    const ReportTarget target{.format = format,
                              .out = report_file ? report_file.get() : stdout,
                              .label_column = text_column(list->items, shown),
                              .details = invocation.details};
    RowReporter reporter(target, format == report::Format::sarif ? std::optional(sarif_run_of(invocation)) : std::nullopt);
    reporter.start();

    // With the rows going to a file, or a machine's report going down a pipe, a terminal would
    // show nothing until the summary. Text on stdout is the terminal's own progress.
    const bool rows_out_of_sight =
        report_file || (format != report::Format::text && !platform::is_terminal(stdout));
    ProgressLine progress(stderr, rows_out_of_sight && platform::is_terminal(stderr));
    const bool carry_names = format == report::Format::jsonl;
    const auto result = scan::run_checks(
        *list,
        [&](std::size_t done, std::size_t total, const report::ResultRow& row) {
            reporter.report(row, carry_names ? name_bytes_of(list->items[done - 1]) : std::nullopt,
                            shown_name(shown, done - 1));
            progress.update(done, total);
        },
        cancel, scan::RunOptions{.jobs = invocation.jobs.value_or(scan::default_jobs()), .pool = nullptr, .engine = {}});
    progress.erase();

    int code = report::exit_code_for(result.rows);
    reporter.finish(result.rows, result.other_types, code, exit_code_meaning(code));
    if (reporter.error()) {
        print_message(std::string(report_error_text) + reporter.error()->text);
        if (report_file) {
            // The rows that reached the file stay, whole: the half row a failed write left goes.
            report_file.reset();
            if (format == report::Format::csv || format == report::Format::jsonl)
                (void)cut_to_last_record(*invocation.report_path, format == report::Format::csv);
            repeat_rows_as_text(result.rows, list->items, invocation.details);
        }
        code = any_suspicious(result.rows) ? 1 : 3;
    }
    print_message(report::summary_line(result.rows, result.other_types));
    return code;
}

}  // namespace

int run_command_line(std::span<const std::string> args) {
    ignore_write_signals();
    try {
        auto invocation = parse_arguments(args);
        if (!invocation) {
            (void)report::write_all(stdout, invocation.error().out);
            (void)report::flush(stdout);
            const std::string& err = invocation.error().err;
            (void)report::write_all(stderr, platform::is_terminal(stderr) ? escaped_lines(err) : err);
            return invocation.error().code;
        }
        return run(*invocation);
    } catch (const std::exception& e) {
        // Only running out of memory gets here; the run cannot vouch for any file then.
        print_message(e.what());
        return 3;
    }
}

}  // namespace kestrix::cli
