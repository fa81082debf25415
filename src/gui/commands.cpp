#include "gui/commands.h"

#include "gui/arguments.h"
#include "gui/csv_export.h"
#include "gui/picked_paths.h"
#include "gui/program_name.h"
#include "gui/show_target.h"
#include "gui/start_folder.h"
#include "gui/version.h"
#include "platform/locale.h"
#include "platform/processors.h"
#include "scan/path_text.h"

#include <array>
#include <exception>
#include <string>

namespace kestrix::gui {

namespace {

using report::Json;
using Context = Commands::Context;

CommandResult picked_or_null(PickedPaths& picked, const std::optional<std::filesystem::path>& path) {
    return path ? Json(picked.remember(*path)) : Json(nullptr);
}

void version(Context&, const ArgumentReader&, Reply reply) { reply(Json(app_version())); }

void program(Context& ctx, const ArgumentReader&, Reply reply) {
    const auto& services = ctx.services;
    reply(Json(services->program_name ? services->program_name() : running_program_name()));
}

void cancel_scan(Context& ctx, const ArgumentReader&, Reply reply) {
    ctx.cancel.flag->store(true);
    reply(Json(nullptr));
}

void scan(Context& ctx, const ArgumentReader& args, Reply reply) {
    auto request = args.request("req");
    if (!request) return reply(std::unexpected(request.error()));
    // A page that keeps the rows of the events needs them only once: a large check's rows
    // sent a second time would cost both processes as much again.
    auto rows_in_events = args.flag("rows_in_events");
    if (!rows_in_events) return reply(std::unexpected(rows_in_events.error()));
    // A page that reads rows in columns gets them so (see PackedRows).
    auto packed_rows = args.flag("packed_rows");
    if (!packed_rows) return reply(std::unexpected(packed_rows.error()));
    request->path = ctx.picked->path_for(request->path);

    // A cancel left from an earlier check, or sent while none ran, must not stop this one.
    ctx.cancel.flag->store(false);
    ctx.desktop->run_blocking([desktop = ctx.desktop, services = ctx.services, flag = ctx.cancel.flag,
                               request = std::move(*request), reply = std::move(reply),
                               rows_in_events = *rows_in_events, packed_rows = *packed_rows] {
        // The check may take every processor; the window and its page must still answer at once,
        // above all to "Cancel".
        platform::yield_to_foreground();
        auto sink = packed_rows ? ProgressSink(services->clock, [&desktop](std::string payload, std::string records) {
            desktop->post([desktop, payload = std::move(payload), records = std::move(records)]() mutable {
                desktop->emit_packed("scan-progress", std::move(payload), std::move(records));
            });
        }) : ProgressSink(services->clock, [&desktop](std::string payload) {
            desktop->post([desktop, payload = std::move(payload)]() mutable {
                desktop->emit_text("scan-progress", std::move(payload));
            });
        });
        CommandResult outcome;
        try {
            // Rows that go to the page in the events need not be kept here as well.
            auto result = run_scan_task(request, *flag, services->scan, sink, !rows_in_events);
            if (!result) outcome = std::unexpected(result.error());
            else outcome = rows_in_events ? to_json(*result, sink.sent()) : to_json(*result);
        } catch (const std::exception& e) {
            outcome = std::unexpected(std::string("The check stopped unexpectedly: ") + e.what());
        }
        desktop->post([desktop, reply, outcome = std::move(outcome)]() mutable {
            reply(outcome);
            // A large check's rows, their JSON and its text have gone by now; without this the
            // heap would keep their pages, and every further check would add to them.
            outcome = CommandResult{};
            desktop->release_memory();
        });
    });
}

void pick_folder(Context& ctx, const ArgumentReader& args, Reply reply) {
    auto start = args.text("start");
    if (!start) return reply(std::unexpected(start.error()));
    ctx.desktop->pick_folder(start_folder(ctx.picked->path_for(*start)),
                             [reply, picked = ctx.picked](auto chosen) { reply(picked_or_null(*picked, chosen)); });
}

void pick_file(Context& ctx, const ArgumentReader& args, Reply reply) {
    auto start = args.text("start");
    if (!start) return reply(std::unexpected(start.error()));
    ctx.desktop->pick_file(start_folder(ctx.picked->path_for(*start)),
                           [reply, picked = ctx.picked](auto chosen) { reply(picked_or_null(*picked, chosen)); });
}

void export_csv(Context& ctx, const ArgumentReader& args, Reply reply) {
    auto rows = args.rows("rows");
    if (!rows) return reply(std::unexpected(rows.error()));
    auto start = args.text("start");
    if (!start) return reply(std::unexpected(start.error()));

    auto shared_rows = std::make_shared<const std::vector<report::ResultRow>>(std::move(*rows));
    ctx.desktop->pick_save(start_folder(ctx.picked->path_for(*start)), [desktop = ctx.desktop, services = ctx.services, shared_rows,
                                                  reply](auto chosen) {
        if (!chosen) return reply(std::unexpected(chosen.error()));
        if (!*chosen) return reply(Json(nullptr));
        desktop->run_blocking([desktop, services, shared_rows, reply, path = **chosen] {
            const std::string separator =
                services->list_separator ? services->list_separator() : platform::user_list_separator();
            auto written = export_csv_file(path, *shared_rows, export_delimiter(separator));
            CommandResult outcome = written ? CommandResult(Json(scan::path_text(path)))
                                            : CommandResult(std::unexpected(written.error()));
            desktop->post([reply, outcome = std::move(outcome)] { reply(outcome); });
        });
    });
}

void show_in_folder(Context& ctx, const ArgumentReader& args, Reply reply) {
    auto request = args.request("req");
    if (!request) return reply(std::unexpected(request.error()));
    auto file = args.text("file");
    if (!file) return reply(std::unexpected(file.error()));

    request->path = ctx.picked->path_for(request->path);
    auto target = show_target(*request, *file);
    if (!target) return reply(std::unexpected(target.error()));
    ctx.desktop->show_item(*target, [reply, target = *target](std::expected<void, std::string> shown) {
        reply(shown ? CommandResult(Json(nullptr)) : std::unexpected(cannot_show(target, shown.error())));
    });
}

struct CommandEntry {
    std::string_view name;
    void (*run)(Context&, const ArgumentReader&, Reply);
};

constexpr std::array command_table = {
    CommandEntry{"version", version},
    CommandEntry{"program", program},
    CommandEntry{"scan", scan},
    CommandEntry{"cancel_scan", cancel_scan},
    CommandEntry{"pick_folder", pick_folder},
    CommandEntry{"pick_file", pick_file},
    CommandEntry{"export_csv", export_csv},
    CommandEntry{"show_in_folder", show_in_folder},
};

}  // namespace

std::string reply_text(const CommandResult& result) {
    // Texts from the file system need not be valid UTF-8; the page gets U+FFFD instead of nothing.
    // The envelope is written around the result rather than built around a copy of it: a
    // check's result holds every row.
    const auto text = [](const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); };
    if (!result) return "{\"error\":" + text(Json(result.error())) + "}";
    return "{\"ok\":" + text(*result) + "}";
}

Commands::Commands(std::shared_ptr<Desktop> desktop, Services services)
    : desktop_(std::move(desktop)), services_(std::make_shared<const Services>(std::move(services))) {}

void Commands::dispatch(std::string_view text, Reply reply) {
    auto message = parse_message(text);
    if (!message) return reply(std::unexpected(message.error()));

    for (const auto& entry : command_table) {
        if (entry.name != message->command) continue;
        Context context{.desktop = desktop_, .services = services_, .cancel = cancel_, .picked = picked_};
        const ArgumentReader args(entry.name, message->args);
        try {
            entry.run(context, args, reply);
        } catch (const std::exception& e) {
            // Only allocation can throw here; the window stays up and the page hears why.
            reply(std::unexpected("Command \"" + std::string(entry.name) + "\" failed: " + e.what()));
        }
        return;
    }
    reply(std::unexpected("Unknown command: \"" + message->command + "\""));
}

}  // namespace kestrix::gui
