#include "cli/arguments.h"

#include "cli/help_texts.h"
#include "platform/os_path.h"
#include "report/version.h"
#include "text/utf8.h"

#include <CLI/CLI.hpp>

#include <charconv>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace kestrix::cli {

namespace {

constexpr int parse_error_code = 2;

struct Values {
    std::string path;
    bool recursive = false;
    std::string include{default_include};
    std::string exclude;
    std::string output;
    std::size_t jobs = 0;
    bool details = false;
    std::string format;
    std::string list;
    bool null_separated = false;
    std::string help_topic;
};

// Paths are operating-system strings and pass as they are; patterns are text and must be valid.
CLI::Validator valid_text() {
    return CLI::Validator(
        [](std::string& value) {
            return text::is_valid_utf8(value) ? std::string() : std::string("not valid Unicode");
        },
        "", "Unicode");
}

// A count of workers: digits only, at least 1. The parser's own number check would also take
// "+4", "0x10" or a value past what the count can hold, and names a floating-point range.
CLI::Validator positive_count() {
    return CLI::Validator(
        [](std::string& value) {
            std::size_t n = 0;
            const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
            const bool whole = !value.empty() && value.front() != '-' && ec == std::errc() &&
                               end == value.data() + value.size();
            return whole && n >= 1 ? std::string() : "not a whole number of at least 1: " + value;
        },
        "", "count");
}

struct Parser {
    std::unique_ptr<CLI::App> app;
    CLI::App* folder = nullptr;
    CLI::App* file = nullptr;
    CLI::App* files_from = nullptr;
    CLI::App* help = nullptr;
};

void add_output(CLI::App& command, Values& values) {
    command.add_option("-o,--output", values.output, std::string(output_help))->type_name("file");
}

void add_jobs(CLI::App& command, Values& values) {
    command.add_option("-j,--jobs", values.jobs, std::string(jobs_help))->type_name("N")->check(positive_count());
}

void add_details(CLI::App& command, Values& values) {
    command.add_flag("-d,--details", values.details, std::string(details_help))->disable_flag_override();
}

// One of the format names; the help text lists them, so the usage line stays short.
CLI::Validator format_name() {
    return CLI::Validator(
        [](std::string& value) {
            return report::format_named(value) ? std::string()
                                               : "not a report format (text, csv, jsonl, sarif): " + value;
        },
        "", "format");
}

void add_format(CLI::App& command, Values& values) {
    command.add_option("-f,--format", values.format, std::string(format_help))->type_name("FORMAT")->check(format_name());
}

// What every checking command takes besides the names of what it checks.
void add_report_options(CLI::App& command, Values& values) {
    add_output(command, values);
    add_format(command, values);
    add_jobs(command, values);
    add_details(command, values);
}

void add_path(CLI::App& command, Values& values) {
    command.add_option("PATH", values.path)->type_name("")->required();
}

Parser make_parser(const std::string& program_name, Values& values) {
    Parser p;
    p.app = std::make_unique<CLI::App>(std::string(program_about), program_name);
    CLI::App& app = *p.app;
    // On Windows the parser would take "/r" or a path such as /data for an option; they are paths.
    // Subcommands inherit the setting, so it comes before them.
    app.allow_windows_style_options(false);
    app.require_subcommand(1);

    p.folder = app.add_subcommand("folder", std::string(folder_about));
    add_path(*p.folder, values);
    p.folder->add_flag("-r,--recursive", values.recursive, std::string(recursive_help))->disable_flag_override();
    p.folder->add_option("-i,--include", values.include, std::string(include_help))
        ->type_name("glob")
        ->default_str(std::string(default_include))
        ->check(valid_text());
    p.folder->add_option("-x,--exclude", values.exclude, std::string(exclude_help))
        ->type_name("glob")
        ->check(valid_text());
    add_report_options(*p.folder, values);
    p.folder->footer(statuses_block());

    p.file = app.add_subcommand("file", std::string(file_about));
    add_path(*p.file, values);
    add_report_options(*p.file, values);
    p.file->footer(statuses_block());

    p.files_from = app.add_subcommand("files-from", std::string(files_from_about));
    p.files_from->add_option("LIST", values.list, std::string(list_help))->type_name("")->required();
    p.files_from->add_flag("-0,--null", values.null_separated, std::string(null_help))->disable_flag_override();
    add_report_options(*p.files_from, values);
    p.files_from->footer(statuses_block());

    p.help = app.add_subcommand("help", std::string(help_about));
    p.help->add_option("SUBCOMMAND", values.help_topic)->check(CLI::IsMember({"folder", "file", "files-from"}));
    app.set_version_flag("-V,--version", "kestrix " + report::program_version(), std::string(version_help));

    app.footer(examples_block() + "\n\n" + statuses_block());
    return p;
}

// The command whose usage belongs to an error: the deepest one the parse had entered.
const CLI::App* innermost(const CLI::App& app) {
    const CLI::App* at = &app;
    for (auto chosen = at->get_subcommands(); !chosen.empty(); chosen = at->get_subcommands()) at = chosen.front();
    return at;
}

// As usage lines name it: "kestrix folder".
std::string command_name(const CLI::App& command, const std::string& program_name) {
    return command.get_parent() == nullptr ? program_name : program_name + " " + command.get_name();
}

std::string usage_of(const CLI::App& command, const std::string& program_name) {
    return CLI::Formatter().make_usage(&command, command_name(command, program_name));
}

std::string help_page(const CLI::App& command, const std::string& program_name) {
    return command.get_formatter()->make_help(&command, command_name(command, program_name),
                                              CLI::AppFormatMode::Normal);
}

ParseExit parse_failure(const Parser& p, const CLI::Error& e, const std::string& program_name) {
    const CLI::App& at = *innermost(*p.app);
    return ParseExit{parse_error_code, {},
                     std::string(e.what()) + "\n" + usage_of(at, program_name) +
                         "Run with --help for more information.\n"};
}

std::string program_name_of(std::span<const std::string> args) {
    if (args.empty()) return "kestrix";
    // Through the platform layer: on Windows a plain path of our string would read it as ANSI.
    const std::filesystem::path name = platform::path_from_string(args.front()).filename();
    return name.empty() ? std::string("kestrix") : platform::display_text(name);
}

Invocation invocation_of(const Parser& p, const Values& values) {
    Invocation out;
    report::Request& request = out.request;
    request.path = values.path;
    out.details = values.details;
    const CLI::App* command = p.folder;
    if (p.folder->parsed()) {
        request.mode = report::Mode::folder;
        request.include = values.include;
        request.exclude = values.exclude;
        request.recursive = values.recursive;
    } else {
        // A list is checked name by name, each as a file request.
        request.mode = report::Mode::file;
        command = p.file;
        if (p.files_from->parsed()) {
            command = p.files_from;
            out.list_path = values.list;
            out.null_separated = values.null_separated;
        }
    }
    if (command->count("--output") > 0) out.report_path = values.output;
    if (command->count("--jobs") > 0) out.jobs = values.jobs;
    if (command->count("--format") > 0) out.format = report::format_named(values.format);
    return out;
}

// The parser lets a flag take "=true" (and the help flag any value); a flag takes none here.
std::optional<std::string> flag_given_a_value(std::span<const std::string> args) {
    for (std::size_t i = 1; i < args.size() && args[i] != "--"; ++i)
        for (std::string_view flag : {"--recursive", "--details", "--null", "--help", "--version"})
            if (args[i].starts_with(flag) && args[i].size() > flag.size() && args[i][flag.size()] == '=')
                return std::string(flag);
    return std::nullopt;
}

const CLI::App& command_named_by(const Parser& p, std::span<const std::string> args) {
    if (args.size() > 1)
        for (const CLI::App* sub : {p.folder, p.file, p.files_from, p.help})
            if (args[1] == sub->get_name()) return *sub;
    return *p.app;
}

// The parser checks that a subcommand was given before it looks at the words left over, so a
// mistyped one would only hear "A subcommand is required". Its own error for an unexpected
// argument names the word that stands where the subcommand belongs.
std::optional<CLI::ExtrasError> mistyped_subcommand(const Parser& p, const CLI::ParseError& e) {
    if (dynamic_cast<const CLI::RequiredError*>(&e) == nullptr || !p.app->get_subcommands().empty())
        return std::nullopt;
    for (const std::string& word : p.app->remaining())
        if (!word.empty() && !word.starts_with('-')) return CLI::ExtrasError(std::vector<std::string>{word});
    return std::nullopt;
}

std::expected<Invocation, ParseExit> parse_with(Parser& p, Values& values, std::span<const std::string> args,
                                                const std::string& program_name) {
    if (auto flag = flag_given_a_value(args))
        return std::unexpected(ParseExit{parse_error_code, {},
                                         *flag + ": a flag takes no value\n" +
                                             usage_of(command_named_by(p, args), program_name) +
                                             "Run with --help for more information.\n"});
    // The parser takes the arguments after the program path, last first.
    std::vector<std::string> rest;
    for (std::size_t i = args.size(); i > 1; --i) rest.push_back(args[i - 1]);
    try {
        p.app->parse(rest);
    } catch (const CLI::CallForHelp&) {
        return std::unexpected(ParseExit{0, help_page(*innermost(*p.app), program_name), {}});
    } catch (const CLI::CallForVersion& e) {
        return std::unexpected(ParseExit{0, std::string(e.what()) + "\n", {}});
    } catch (const CLI::ParseError& e) {
        if (auto mistyped = mistyped_subcommand(p, e)) return std::unexpected(parse_failure(p, *mistyped, program_name));
        return std::unexpected(parse_failure(p, e, program_name));
    }
    if (p.help->parsed()) {
        const CLI::App* topic = values.help_topic == "folder"       ? p.folder
                                : values.help_topic == "file"       ? p.file
                                : values.help_topic == "files-from" ? p.files_from
                                                                    : p.app.get();
        return std::unexpected(ParseExit{0, help_page(*topic, program_name), {}});
    }
    return invocation_of(p, values);
}

}  // namespace

std::expected<Invocation, ParseExit> parse_arguments(std::span<const std::string> args) {
    const std::string program_name = program_name_of(args);
    try {
        Values values;
        Parser p = make_parser(program_name, values);
        return parse_with(p, values, args, program_name);
    } catch (const std::exception& e) {
        // Only a broken parser definition gets here; report it like any other argument problem.
        return std::unexpected(ParseExit{parse_error_code, {}, std::string(e.what()) + "\n"});
    }
}

}  // namespace kestrix::cli
