#include "cli/command_line.h"

#include "cli/arguments.h"
#include "cli/help_texts.h"
#include "cli/name_list.h"
#include "cli/progress_line.h"
#include "cli/report_file.h"
#include "cli/row_reporter.h"
#include "cli/sarif_setup.h"
#include "platform/interrupt.h"
#include "platform/os_path.h"
#include "platform/terminal.h"
#include "report/csv.h"
#include "report/status.h"
#include "report/summary.h"
#include "report/text_report.h"
#include "report/write_error.h"
#include "report/row.h"
#include "text/utf8.h"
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

// Over the list itself: a list of a million files is not copied for its widest name.
[[nodiscard]] std::size_t label_column_of(const scan::FileList& list, std::size_t count) {
    std::size_t widest = 0;
    for (std::size_t i = 0; i < count; ++i)
        widest = std::max(widest, text::count_scalars(list.items.display(i)));
    return report::label_column_for(widest);
}

/// What the command line keeps of each row, should the CSV report fail and the rows have to
/// be repeated as text: the display and type come back from the list.
struct KeptRow {
    std::uint64_t size = 0;
    bool has_size = false;
    report::Status status = report::Status::ok;
};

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
[[nodiscard]] std::vector<std::string> names_for_terminal(const scan::ItemList& items) {
    std::vector<std::string> names;
    if (!platform::is_terminal(stdout)) return names;
    names.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) names.push_back(terminal_name(items[i]));
    return names;
}

// Rows come in list order, the n-th row from the n-th item.
[[nodiscard]] std::string_view shown_name(const std::vector<std::string>& names, std::size_t index) {
    return index < names.size() ? std::string_view(names[index]) : std::string_view{};
}

[[nodiscard]] std::size_t text_column(const scan::FileList& list, std::size_t count,
                                      const std::vector<std::string>& names) {
    if (!names.empty()) return report::label_column(std::span(names).first(std::min(count, names.size())));
    return label_column_of(list, count);
}

// The report file failed: the results still reach the user, as text. With details the rows
// were kept whole; otherwise they are made again from the list and what was kept.
void repeat_rows_as_text(const scan::FileList& list, const scan::ScanResult& result, const std::vector<KeptRow>& kept,
                         bool details) {
    const std::size_t count = details ? result.rows.size() : kept.size();
    const std::vector<std::string> names = names_for_terminal(list.items);
    const std::size_t column = text_column(list, count, names);
    for (std::size_t i = 0; i < count; ++i) {
        if (details) {
            (void)report::write_text_row(stdout, result.rows[i], column, true, shown_name(names, i));
            continue;
        }
        const std::string file(list.items.display(i));
        const report::ResultRow row{.status = kept[i].status,
                                    .file = file,
                                    .file_type = report::file_type_of(file),
                                    .size_bytes = kept[i].has_size ? std::optional(kept[i].size) : std::nullopt};
        (void)report::write_text_row(stdout, row, column, false, shown_name(names, i));
    }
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
    const std::size_t jobs = invocation.jobs.value_or(scan::default_jobs());
    const report::Format format = invocation.format.value_or(report_file ? report::Format::csv : report::Format::text);
    const bool carry_names = format == report::Format::jsonl;
    // The text report's column and a terminal's names come from the whole list, and JSON Lines
    // takes each row's name from it: those rows wait for the whole list, which a walk on its
    // own makes soonest. The others go while the list is still being made: several workers
    // check a folder's files while its folders are still being listed.
    const bool rows_need_list = format == report::Format::text || carry_names;
    std::optional<scan::FolderRequest> while_listing;
    scan::FileList found;
    if (!invocation.list_path && request.mode == report::Mode::folder && jobs > 1 && !rows_need_list) {
        auto folder = scan::prepare_folder_request(request, report_path);
        if (!folder) return fail(folder.error());
        while_listing = std::move(*folder);
    } else {
        auto collected = files_of(invocation, names, report_path, cancel);
        if (!collected) return fail(collected.error());
        found = std::move(*collected);
    }

    const std::vector<std::string> shown =
        format == report::Format::text && !report_file ? names_for_terminal(found.items) : std::vector<std::string>{};
    const ReportTarget target{.format = format,
                              .out = report_file ? report_file.get() : stdout,
                              .label_column = text_column(found, found.items.size(), shown),
                              .details = invocation.details};
    RowReporter reporter(target, format == report::Format::sarif ? std::optional(sarif_run_of(invocation)) : std::nullopt);
    reporter.start();
    // An interrupted run keeps every row it finished, as one that wrote each row at once did.
    const platform::InterruptHook interrupted([&reporter] { reporter.write_out(); });

    // A report file that fails is repeated as text; with details its rows are kept whole.
    const bool keep_for_repeat = report_file && !invocation.details;
    std::vector<KeptRow> kept;
    if (keep_for_repeat && !while_listing) kept.reserve(found.items.size());
    // With the rows going to a file, or a machine's report going down a pipe, a terminal would
    // show nothing until the summary. Text on stdout is the terminal's own progress.
    const bool rows_out_of_sight =
        report_file || (format != report::Format::text && !platform::is_terminal(stdout));
    ProgressLine progress(stderr, rows_out_of_sight && platform::is_terminal(stderr));
    const scan::RowCallback on_row = [&](std::size_t done, std::size_t total, const report::ResultRow& row) {
        reporter.report(row, carry_names ? name_bytes_of(found.items[done - 1]) : std::nullopt,
                        shown_name(shown, done - 1));
        if (keep_for_repeat)
            kept.push_back({.size = row.size_bytes.value_or(0), .has_size = row.size_bytes.has_value(),
                            .status = row.status});
        progress.update(done, total);
    };
    const scan::RunOptions options{.jobs = jobs,
                                   .pool = nullptr,
                                   .engine = {},
                                   .before_wait = [&reporter] { reporter.write_out(); },
                                   .keep_rows = invocation.details && report_file != nullptr};
    const auto result = while_listing
                            ? scan::check_while_listing(*while_listing, found, on_row, cancel, options, false)
                            : scan::run_checks(found, on_row, cancel, options);
    reporter.write_out();
    progress.erase();

    int code = report::exit_code_for(result.counts);
    reporter.finish(result.counts, result.other_types, code, exit_code_meaning(code));
    if (const auto error = reporter.error()) {
        print_message(std::string(report_error_text) + error->text);
        if (report_file) {
            // The rows that reached the file stay, whole: the half row a failed write left goes.
            report_file.reset();
            if (format == report::Format::csv || format == report::Format::jsonl)
                (void)cut_to_last_record(*invocation.report_path, format == report::Format::csv);
            repeat_rows_as_text(found, result, kept, invocation.details);
        }
        code = result.counts.of(report::Status::suspicious) != 0 ? 1 : 3;
    }
    print_message(report::summary_line_of(result.counts, result.other_types));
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
