#pragma once

#include "gui/desktop.h"
#include "gui/picked_paths.h"
#include "gui/progress.h"
#include "gui/scan_task.h"
#include "report/json.h"

#include <atomic>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace kestrix::gui {

using CommandResult = std::expected<report::Json, std::string>;
/// Called once per command, on the UI thread.
using Reply = std::function<void(CommandResult)>;

/// The application's one shared state: the cancel flag of the running check. `scan` clears
/// it, `cancel_scan` sets it, and the check holds it for as long as it runs.
struct Cancel {
    std::shared_ptr<std::atomic<bool>> flag = std::make_shared<std::atomic<bool>>(false);
};

/// What the commands use besides the shell.
struct Services {
    ScanDriver scan;
    Clock clock = [] { return std::chrono::steady_clock::now(); };
    std::function<std::string()> list_separator;
    /// How the command panel names the program; unset, the running program's name.
    std::function<std::string()> program_name;
};

/// The bridge's answer text: {"ok": result} or {"error": text}.
[[nodiscard]] std::string reply_text(const CommandResult& result);

/// The eight commands of the page. `dispatch` runs on the UI thread; commands that wait for
/// a dialog, a check or a file answer later, on the UI thread too.
class Commands {
public:
    Commands(std::shared_ptr<Desktop> desktop, Services services);

    void dispatch(std::string_view message, Reply reply);

    [[nodiscard]] const Cancel& cancel() const { return cancel_; }

    struct Context {
        std::shared_ptr<Desktop> desktop;
        std::shared_ptr<const Services> services;
        Cancel cancel;
        std::shared_ptr<PickedPaths> picked;
    };

private:
    std::shared_ptr<Desktop> desktop_;
    std::shared_ptr<const Services> services_;
    Cancel cancel_;
    std::shared_ptr<PickedPaths> picked_ = std::make_shared<PickedPaths>();
};

}  // namespace kestrix::gui
