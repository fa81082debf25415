/*
 * Queues events for the page and hands them out in batches, at most one per fetch. Three running
 * counts carry the order: taken_ <= answered_ <= pushed_, and a task filed under a count runs once
 * taken_ reaches it. Callbacks may call back into the pipe, so its state is settled before each
 * one runs.
 */
#include "gui/event_pipe.h"

#include "report/json.h"

#include <utility>

namespace kestrix::gui {

void EventPipe::push(std::string_view event, std::string_view payload, std::optional<std::string> tail) {
    if (closed_) return;
    std::string text = "[" + report::Json(std::string(event)).dump() + ",";
    text += payload;
    text += ']';
    queued_.push_back(Queued{.event = std::move(text), .tail = std::move(tail)});
    ++pushed_;
    deliver();
}

void EventPipe::fetch(Answer answer) {
    if (closed_) return;
    taken_ = answered_;
    run_tasks_due();
    if (closed_) return;  // a task may close the window
    waiting_ = std::move(answer);
    deliver();
}

void EventPipe::after_queued(std::function<void()> task) {
    // While due tasks run, a new one still queues behind those left, which keeps their order.
    if (taken_ == pushed_ && after_.empty()) return task();
    after_.emplace_back(pushed_, std::move(task));
}

void EventPipe::close() {
    closed_ = true;
    answered_ += queued_.size();
    taken_ = answered_;
    queued_.clear();
    waiting_.reset();
    run_tasks_due();
}

void EventPipe::deliver() {
    if (!waiting_ || queued_.empty()) return;
    const auto size = [](const Queued& q) { return q.event.size() + (q.tail ? q.tail->size() + 1 : 0); };
    std::string events;
    std::optional<std::string> tail;
    // The first event goes in whatever its size. Two of 40,000 bytes each need two answers, as
    // 80,001 is over the budget of 65,536.
    do {
        events += events.empty() ? '[' : ',';
        events += queued_.front().event;
        tail = std::move(queued_.front().tail);
        queued_.pop_front();
        ++answered_;
    } while (!tail && !queued_.empty() && events.size() + size(queued_.front()) < answer_budget);
    events += ']';
    if (tail) {
        events += '\n';
        events += *tail;
    }
    // Emptied before the call: the answer may fetch again at once, and that new question must not
    // be wiped.
    Answer answer = std::move(*waiting_);
    waiting_.reset();
    answer(std::move(events));
}

void EventPipe::run_tasks_due() {
    // A task waits for the events before it, not for those that came after.
    while (!after_.empty() && after_.front().first <= taken_) {
        // Off the queue before it runs, as the task may add others or close the pipe, which enters
        // this loop again.
        auto task = std::move(after_.front().second);
        after_.pop_front();
        task();
    }
}

}  // namespace kestrix::gui
