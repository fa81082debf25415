#pragma once

#include "gui/commands.h"

#include <string_view>

#include <webkit2/webkit2.h>

namespace kestrix::gui {

/// Holds one pending answer to a message of the page; answers once, on the UI thread.
class PendingReply {
public:
    PendingReply(WebKitScriptMessageReply* reply, JSCContext* context);
    PendingReply(const PendingReply&) = delete;
    PendingReply& operator=(const PendingReply&) = delete;
    ~PendingReply();

    /// A command's result or error, in the envelope the bridge unwraps.
    void answer(const CommandResult& result);
    /// Text as it is.
    void answer_text(std::string_view text);

private:
    WebKitScriptMessageReply* reply_;
    JSCContext* context_;
};

}  // namespace kestrix::gui
