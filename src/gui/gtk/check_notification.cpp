/*
 * Wraps a scan driver so that the end of a long check can raise a desktop notice. The wrapped
 * collect stamps the start time into a value it shares with the wrapped run, which measures from
 * there once the scan returns and asks check_notice whether there is anything to tell. Whether the
 * notice is really sent is decided later, on the UI thread.
 */
#include "gui/gtk/check_notification.h"

#include "gui/gtk/gtk_desktop.h"
#include "gui/notice.h"

#include <chrono>
#include <memory>
#include <optional>

namespace kestrix::gui {

namespace {

// One notice at a time: a newer check's replaces the one before.
constexpr const char* notice_id = "check-finished";

// No status at all ranks as normal, like ok and not_supported. The return after the switch serves
// values outside the enumerators.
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

void send(GApplication* application, const Notice& notice) {
    // Without a default action, a click activates the application.
    GNotification* notification = g_notification_new(notice.title.c_str());
    g_notification_set_body(notification, notice.body.c_str());
    g_notification_set_priority(notification, urgency(notice.worst));
    g_application_send_notification(application, notice_id, notification);
    g_object_unref(notification);
}

}  // namespace

ScanDriver notifying_driver(ScanDriver driver, GApplication* application, GtkWindow* const& window) {
    // A check starts with its discovery; the two steps run one after the other on its thread.
    auto started = std::make_shared<std::chrono::steady_clock::time_point>();
    auto collect = [collect = std::move(driver.collect), started](const auto& request, const auto& cancel) {
        *started = std::chrono::steady_clock::now();
        return collect(request, cancel);
    };
    // window is captured as a reference to the caller's pointer, so that variable must outlive the
    // check and the task it posts.
    auto run = [run = std::move(driver.run), started, application, &window](const auto& list, const auto& on_row,
                                                                           const auto& cancel, bool keep_rows) {
        scan::ScanResult result = run(list, on_row, cancel, keep_rows);
        if (auto notice = check_notice(result, std::chrono::steady_clock::now() - *started)) {
            // run works on the check's thread, while GTK belongs to the UI thread. The window is
            // therefore looked at when the task runs: closed or focused by then, no notice is
            // sent.
            post_to_main_loop([application, &window, notice = std::move(*notice)] {
                if (window != nullptr && gtk_window_is_active(window) == FALSE) send(application, notice);
            });
        }
        return result;
    };
    // Built anew from these two members; any other member of ScanDriver would get its default
    // here.
    return ScanDriver{.collect = std::move(collect), .run = std::move(run)};
}

}  // namespace kestrix::gui
