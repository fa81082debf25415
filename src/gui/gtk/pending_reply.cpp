#include "gui/gtk/pending_reply.h"

#include "gui/gtk/gtk_desktop.h"

#include <string>

namespace kestrix::gui {

PendingReply::PendingReply(WebKitScriptMessageReply* reply, JSCContext* context)
    : reply_(webkit_script_message_reply_ref(reply)), context_(JSC_CONTEXT(g_object_ref(context))) {}

PendingReply::~PendingReply() {
    // A reply dropped unanswered rejects the page's promise; WebKit objects go back to the UI
    // thread, whichever thread lets go of this last.
    if (reply_ == nullptr) return;
    post_to_main_loop([reply = reply_, context = context_] {
        webkit_script_message_reply_unref(reply);
        g_object_unref(context);
    });
}

void PendingReply::answer(const CommandResult& result) { answer_text(reply_text(result)); }

void PendingReply::answer_text(std::string_view text) {
    if (reply_ == nullptr) return;
    GBytes* bytes = g_bytes_new_static(text.data(), text.size());
    JSCValue* value = jsc_value_new_string_from_bytes(context_, bytes);
    g_bytes_unref(bytes);
    webkit_script_message_reply_return_value(reply_, value);
    g_object_unref(value);
    webkit_script_message_reply_unref(reply_);
    g_object_unref(context_);
    reply_ = nullptr;
    context_ = nullptr;
}

}  // namespace kestrix::gui
