#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace kestrix::gui {

/// Events on their way to the page, which fetches them rather than being handed a script per
/// event: a script of its own for each batch of rows would be compiled and kept by the page,
/// and its text copied on the way. The page asks again as soon as it has taken what it got, so
/// the events that come meanwhile go together, up to a budget: the answer is copied several
/// times on its way, and the page parses it in one piece. Used on the UI thread only.
class EventPipe {
public:
    /// An answer holds events up to this many bytes, and always one.
    static constexpr std::size_t answer_budget = 64 * 1024;

    /// Gets the events that waited, as the JSON text of an array of [name, payload] pairs; when
    /// the last of them has a tail (see `push`), a newline and the tail follow the array.
    using Answer = std::function<void(std::string events)>;

    /// Queues an event; `payload` is JSON text, which holds no newline as JSON written in one
    /// line never does. A `tail` is text for the page as it is, which it need not parse: its
    /// event is the last of its answer, and the tail comes after the array.
    void push(std::string_view event, std::string_view payload, std::optional<std::string> tail = std::nullopt);

    /// The page asks for events: `answer` gets those that wait at once, or the next to come.
    /// A page asks once at a time; an earlier question still unanswered is dropped. Asking
    /// again also says that the page has taken the answer before.
    void fetch(Answer answer);

    /// Runs `task` once every event queued so far has been taken by the page (it has asked
    /// again after the answer that held the last of them), so that the reply to a command never
    /// overtakes the events sent before it: an answer and a reply reach the page on ways of
    /// their own, and the reply could come first.
    void after_queued(std::function<void()> task);

    /// The page is gone: what waits is dropped, tasks waiting for it run.
    void close();

private:
    void deliver();
    void run_tasks_due();

    struct Queued {
        std::string event;  // "[name,payload]"
        std::optional<std::string> tail;
    };
    std::deque<Queued> queued_;
    std::optional<Answer> waiting_;
    // Tasks in the order they came, each with the count of events pushed before it.
    std::deque<std::pair<std::size_t, std::function<void()>>> after_;
    std::size_t pushed_ = 0;
    std::size_t answered_ = 0;  // in answers given
    std::size_t taken_ = 0;     // in answers that the page has taken
    bool closed_ = false;
};

}  // namespace kestrix::gui
