#include "gui/gtk/event_request.h"

#include "gui/gtk/asset_scheme.h"
#include "gui/gtk/gtk_desktop.h"

#include <utility>

namespace kestrix::gui {

namespace {

void finish(WebKitURISchemeRequest* request, std::string* bytes) {
    GBytes* data = g_bytes_new_with_free_func(bytes->data(), bytes->size(),
                                              [](gpointer owned) { delete static_cast<std::string*>(owned); }, bytes);
    // Every answer is new: nothing may answer the next request from a cache.
    const std::pair<const char*, const char*> headers[] = {{"Cache-Control", "no-store"}};
    finish_with_bytes(request, data, "application/octet-stream", headers);
}

void fail(WebKitURISchemeRequest* request) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_CLOSED, "The window is closing");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
}

}  // namespace

EventRequest::EventRequest(WebKitURISchemeRequest* request)
    : request_(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request))) {}

EventRequest::~EventRequest() {
    // A request dropped unanswered fails the page's fetch, which asks again a moment later;
    // WebKit objects go back to the UI thread, whichever thread lets go of this last.
    if (request_ == nullptr) return;
    post_to_main_loop([request = request_] {
        fail(request);
        g_object_unref(request);
    });
}

void EventRequest::answer(std::string bytes) {
    if (request_ == nullptr) return;
    finish(request_, new std::string(std::move(bytes)));
    g_object_unref(request_);
    request_ = nullptr;
}

}  // namespace kestrix::gui
