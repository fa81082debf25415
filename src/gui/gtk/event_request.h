#pragma once

#include <string>

#include <webkit2/webkit2.h>

namespace kestrix::gui {

/// The page's request for the events that wait, which it makes on the page's own scheme and
/// which stays open until there are some. Answered once, on the UI thread; one dropped
/// unanswered fails, as the window that closes under it does.
class EventRequest {
public:
    explicit EventRequest(WebKitURISchemeRequest* request);
    EventRequest(const EventRequest&) = delete;
    EventRequest& operator=(const EventRequest&) = delete;
    ~EventRequest();

    /// The answer's bytes, handed over: WebKit reads them from this buffer as it sends them
    /// on, and nothing of them becomes a script value in this process.
    void answer(std::string bytes);

private:
    WebKitURISchemeRequest* request_;
};

}  // namespace kestrix::gui
