#include "gui/event_pipe.h"

#include "report/json.h"

#include <utility>

namespace kestrix::gui {

void EventPipe::push(std::string_view event, std::string_view payload) {
    if (closed_) return;
    std::string text = "[" + report::Json(std::string(event)).dump() + ",";
    text += payload;
    text += ']';
    queued_.push_back(std::move(text));
    ++pushed_;
    deliver();
}

void EventPipe::fetch(Answer answer) {
    if (closed_) return;
    waiting_ = std::move(answer);
    deliver();
}

void EventPipe::after_queued(std::function<void()> task) {
    if (delivered_ == pushed_ && after_.empty()) return task();
    after_.emplace_back(pushed_, std::move(task));
}

void EventPipe::close() {
    closed_ = true;
    delivered_ += queued_.size();
    queued_.clear();
    waiting_.reset();
    run_tasks_due();
}

void EventPipe::deliver() {
    if (!waiting_ || queued_.empty()) return;
    std::string events = "[" + std::move(queued_.front());
    queued_.pop_front();
    ++delivered_;
    while (!queued_.empty() && events.size() + queued_.front().size() < answer_budget) {
        events += ',';
        events += queued_.front();
        queued_.pop_front();
        ++delivered_;
    }
    events += ']';
    Answer answer = std::move(*waiting_);
    waiting_.reset();
    answer(std::move(events));
    run_tasks_due();
}

void EventPipe::run_tasks_due() {
    // A task waits for the events before it, not for those that came after.
    while (!after_.empty() && after_.front().first <= delivered_) {
        auto task = std::move(after_.front().second);
        after_.pop_front();
        task();
    }
}

}  // namespace kestrix::gui
