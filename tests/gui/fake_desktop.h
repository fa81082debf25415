#pragma once

#include "gui/commands.h"
#include "gui/desktop.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kestrix::testing {

/// A desktop without a window: the test's thread plays the UI thread and runs what is posted
/// to it; dialogs and the file manager answer as the test says.
class FakeDesktop final : public gui::Desktop {
public:
    struct Event {
        std::string name;
        report::Json payload;
    };

    /// Waits for the workers and drops what they left to run: call it before the last owner
    /// lets go, because the workers and the queued tasks hold the desktop too.
    void finish() {
        for (auto& worker : workers_) worker.join();
        workers_.clear();
        std::lock_guard lock(mutex_);
        tasks_.clear();
    }

    void post(std::function<void()> task) override {
        {
            std::lock_guard lock(mutex_);
            tasks_.push_back(std::move(task));
        }
        wake_.notify_all();
    }

    ~FakeDesktop() override {
        // Only reached on a worker when a test stopped early without finish().
        for (auto& worker : workers_)
            if (worker.get_id() == std::this_thread::get_id()) worker.detach();
            else worker.join();
    }

    void run_blocking(std::function<void()> work) override { workers_.emplace_back(std::move(work)); }

    void emit(std::string_view event, const report::Json& payload) override {
        events.push_back({std::string(event), payload});
    }

    void pick_folder(const std::optional<std::filesystem::path>& start, gui::PathAnswer answer) override {
        dialog_starts.push_back(start);
        answer(path_answer);
    }
    void pick_file(const std::optional<std::filesystem::path>& start, gui::PathAnswer answer) override {
        dialog_starts.push_back(start);
        answer(path_answer);
    }
    void pick_save(const std::optional<std::filesystem::path>& start, gui::SaveAnswer answer) override {
        dialog_starts.push_back(start);
        answer(save_answer);
    }
    void show_item(const std::filesystem::path& target, gui::ShowAnswer answer) override {
        shown.push_back(target);
        answer(show_answer);
    }

    /// Runs posted tasks on this thread until `done` holds.
    void pump_until(const std::function<bool()>& done) {
        while (!done()) {
            std::function<void()> task;
            {
                std::unique_lock lock(mutex_);
                wake_.wait_for(lock, std::chrono::milliseconds(10), [&] { return !tasks_.empty(); });
                if (tasks_.empty()) continue;
                task = std::move(tasks_.front());
                tasks_.pop_front();
            }
            task();
        }
    }

    /// Dispatches one message and waits for its answer.
    gui::CommandResult call(gui::Commands& commands, std::string_view message) {
        std::optional<gui::CommandResult> result;
        commands.dispatch(message, [&result](gui::CommandResult r) { result = std::move(r); });
        pump_until([&] { return result.has_value(); });
        return *result;
    }

    std::vector<Event> events;
    std::vector<std::optional<std::filesystem::path>> dialog_starts;
    std::vector<std::filesystem::path> shown;
    std::optional<std::filesystem::path> path_answer;
    std::expected<std::optional<std::filesystem::path>, std::string> save_answer;
    std::expected<void, std::string> show_answer;

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
    std::vector<std::thread> workers_;
};

}  // namespace kestrix::testing
