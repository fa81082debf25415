// The events on their way to the page: what an answer holds, and replies that wait for the
// events sent before them.
#include "gui/event_pipe.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrix::gui {
namespace {

// Plays the page's side: passing asker() to fetch asks one question, and what comes back is kept
// in order. The callback holds a pointer to this Page, so the Page must stay in place while a
// question waits.
struct Page {
    std::vector<std::string> answers;
    EventPipe::Answer asker() {
        return [this](std::string events) { answers.push_back(std::move(events)); };
    }
};

TEST(EventPipe, AnswersAtOnceWhatWaitsOrTheNextEventToCome) {
    EventPipe pipe;
    Page page;
    // The payload is JSON text and goes into the answer as it stands, while the name is plain text
    // that the pipe quotes.
    pipe.push("a", R"({"n":1})");
    pipe.push("b", "2");
    pipe.fetch(page.asker());
    ASSERT_EQ(page.answers, (std::vector<std::string>{R"([["a",{"n":1}],["b",2]])"}));

    pipe.fetch(page.asker());
    EXPECT_EQ(page.answers.size(), 1u) << "nothing waits: the page's question waits instead";
    // No fetch follows this push, so the waiting question is answered from within the push itself.
    // The quote in the name must come out escaped.
    pipe.push("c\"", "null");
    ASSERT_EQ(page.answers.size(), 2u);
    EXPECT_EQ(page.answers[1], R"([["c\"",null]])");

    pipe.push("d", "3");
    EXPECT_EQ(page.answers.size(), 2u) << "one answer per question";
}

TEST(EventPipe, KeepsAnAnswerWithinItsBudgetButAlwaysSendsOneEvent) {
    EventPipe pipe;
    Page page;
    // With its two JSON quotes this payload is already over the budget, so it can go only because
    // an answer takes at least one event. The two small ones then share the next answer.
    const std::string big(EventPipe::answer_budget, 'x');
    pipe.push("big", '"' + big + '"');
    pipe.push("small", "1");
    pipe.push("small", "2");
    pipe.fetch(page.asker());
    pipe.fetch(page.asker());
    ASSERT_EQ(page.answers.size(), 2u);
    EXPECT_EQ(page.answers[0], "[[\"big\",\"" + big + "\"]]");
    EXPECT_EQ(page.answers[1], R"([["small",1],["small",2]])");
}

TEST(EventPipe, EndsAnAnswerWithTheEventThatHasATailAndTheTailAfterANewline) {
    EventPipe pipe;
    Page page;
    pipe.push("a", "1");
    // The tail follows the JSON unescaped, and this one has a newline of its own, so only the
    // first newline after the JSON divides the two. The event b must wait for the next answer
    // although the budget has room.
    pipe.push("p", R"({"n":2})", "0,1,,0,3,x\ny");
    pipe.push("b", "3");
    pipe.push("q", "{}", "");
    pipe.fetch(page.asker());
    pipe.fetch(page.asker());
    ASSERT_EQ(page.answers.size(), 2u);
    EXPECT_EQ(page.answers[0], "[[\"a\",1],[\"p\",{\"n\":2}]]\n0,1,,0,3,x\ny");
    EXPECT_EQ(page.answers[1], "[[\"b\",3],[\"q\",{}]]\n") << "an empty tail is still a tail";

    // Here c goes alone, because adding r with its tail would pass the budget. Then r is first in
    // its answer and goes whole.
    const std::string big(EventPipe::answer_budget, 'x');
    pipe.push("c", "4");
    pipe.push("r", "{}", big);
    pipe.fetch(page.asker());
    pipe.fetch(page.asker());
    ASSERT_EQ(page.answers.size(), 4u);
    EXPECT_EQ(page.answers[2], R"([["c",4]])") << "a tail counts toward the budget";
    EXPECT_EQ(page.answers[3], "[[\"r\",{}]]\n" + big);
}

TEST(EventPipe, RunsAReplyOnlyOnceThePageHasTakenTheEventsBeforeIt) {
    EventPipe pipe;
    Page page;
    std::vector<std::string> replies;
    pipe.after_queued([&] { replies.push_back("first"); });
    EXPECT_EQ(replies, (std::vector<std::string>{"first"})) << "no event waits";

    // Fills the first answer alone, so that one fetch leaves the second event queued and the reply
    // must wait longer.
    const std::string big(EventPipe::answer_budget, 'x');
    pipe.push("e", '"' + big + '"');
    pipe.push("e", "1");
    pipe.after_queued([&] { replies.push_back("second"); });
    pipe.push("later", "2");
    pipe.fetch(page.asker());
    EXPECT_EQ(replies.size(), 1u) << "the second event has not gone yet";
    pipe.fetch(page.asker());
    EXPECT_EQ(page.answers.back(), R"([["e",1],["later",2]])");
    EXPECT_EQ(replies.size(), 1u) << "the second event has gone, but the page has not taken it yet";
    // Nothing is queued now: asking again is what confirms the last answer. The question itself
    // stays open, and the push of f below uses it up.
    pipe.fetch(page.asker());
    EXPECT_EQ(replies, (std::vector<std::string>{"first", "second"}))
        << "the page asks again: it has taken them; an event that came after the reply does not hold it back";

    pipe.push("f", "3");
    ASSERT_EQ(page.answers.size(), 3u) << "the question waited, and the event answered it";
    pipe.after_queued([&] { replies.push_back("third"); });
    EXPECT_EQ(replies.size(), 2u) << "nothing waits, but an answer is on its way";
    pipe.fetch(page.asker());
    EXPECT_EQ(replies.back(), "third");
}

TEST(EventPipe, ClosedRunsTheWaitingRepliesAndAnswersNothingMore) {
    EventPipe pipe;
    Page page;
    bool replied = false;
    pipe.push("e", "1");
    pipe.after_queued([&] { replied = true; });
    // The event was never fetched, so the reply could not have run before this. Closing runs it
    // all the same, and the fetch below gets neither the event from before the close nor the one
    // after.
    pipe.close();
    EXPECT_TRUE(replied);
    pipe.push("e", "2");
    pipe.fetch(page.asker());
    EXPECT_TRUE(page.answers.empty());
}

}  // namespace
}  // namespace kestrix::gui
