#include "gui/gtk/check_notification.h"

#include "gui/notice.h"

#include <optional>

namespace kestrix::gui {

namespace {

// One notice at a time: a newer check's replaces the one before.
constexpr const char* notice_id = "check-finished";

GNotificationPriority urgency(const std::optional<report::Status>& worst) {
    if (!worst) return G_NOTIFICATION_PRIORITY_NORMAL;
    switch (*worst) {
        case report::Status::suspicious: return G_NOTIFICATION_PRIORITY_URGENT;
        case report::Status::unreadable: return G_NOTIFICATION_PRIORITY_HIGH;
        case report::Status::not_supported: return G_NOTIFICATION_PRIORITY_NORMAL;
        case report::Status::ok: return G_NOTIFICATION_PRIORITY_NORMAL;
    }
    return G_NOTIFICATION_PRIORITY_NORMAL;
}

}  // namespace

void notify_when_unseen(GApplication* application, GtkWindow* window, const report::Json& result,
                        std::chrono::nanoseconds ran) {
    const auto notice = check_notice(result, ran, gtk_window_is_active(window) != FALSE);
    if (!notice) return;
    // Without a default action, a click activates the application.
    GNotification* notification = g_notification_new(notice->title.c_str());
    g_notification_set_body(notification, notice->body.c_str());
    g_notification_set_priority(notification, urgency(notice->worst));
    g_application_send_notification(application, notice_id, notification);
    g_object_unref(notification);
}

}  // namespace kestrix::gui
