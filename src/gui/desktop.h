#pragma once

#include "report/json.h"

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kestrix::gui {

/// A chosen path, or nothing when the user cancelled or chose something that is no local file.
using PathAnswer = std::function<void(std::optional<std::filesystem::path>)>;
/// For the save dialog a chosen item that is no local file is an error text.
using SaveAnswer = std::function<void(std::expected<std::optional<std::filesystem::path>, std::string>)>;
using ShowAnswer = std::function<void(std::expected<void, std::string>)>;

/// What the commands need of the window shell. Everything but `post` and `run_blocking` is
/// called on the UI thread, and every answer arrives there.
class Desktop {
public:
    virtual ~Desktop() = default;

    /// Runs `task` on the UI thread; callable from any thread, also while the window closes.
    virtual void post(std::function<void()> task) = 0;
    /// Runs `work` on a worker thread of its own, which nobody waits for.
    virtual void run_blocking(std::function<void()> work) = 0;
    /// Sends an event to the page's listeners; a page that is gone loses it.
    virtual void emit(std::string_view event, const report::Json& payload) = 0;
    /// The same with the payload as JSON text already, which a shell may pass on as it is.
    virtual void emit_text(std::string_view event, std::string payload) {
        emit(event, report::Json::parse(payload, nullptr, false));
    }
    /// The same for a payload of packed rows whose records (see PackedRows) go beside its JSON
    /// text, for the page to read as they are; a shell that cannot carry them so adds them to
    /// the payload as "packed", where the page reads them just as well.
    virtual void emit_packed(std::string_view event, std::string payload, std::string records) {
        report::Json json = report::Json::parse(payload, nullptr, false);
        json["packed"] = std::move(records);
        emit(event, json);
    }

    virtual void pick_folder(const std::optional<std::filesystem::path>& start, PathAnswer answer) = 0;
    virtual void pick_file(const std::optional<std::filesystem::path>& start, PathAnswer answer) = 0;
    virtual void pick_save(const std::optional<std::filesystem::path>& start, SaveAnswer answer) = 0;
    /// Opens the file manager on the folder of `target` with `target` selected; the error is the reason.
    virtual void show_item(const std::filesystem::path& target, ShowAnswer answer) = 0;
    /// A large piece of work has ended and let go of its memory: hand it back to the system.
    virtual void release_memory() {}
};

}  // namespace kestrix::gui
