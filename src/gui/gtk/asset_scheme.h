#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include <webkit2/webkit2.h>

namespace kestrix::gui {

inline constexpr std::string_view asset_scheme = "kestrix";
/// The page's origin; every asset is served below it.
inline constexpr std::string_view asset_origin = "kestrix://app";

/// Where the page fetches the backend's events: a request that stays open until some wait.
inline constexpr std::string_view events_url = "kestrix://app/events";

/// Scripts, styles, images and fonts only from the page's own assets, inline style attributes
/// allowed, and one connection: the backend's events. Commands go through a message handler.
inline constexpr std::string_view content_security_policy =
    "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self'; font-src 'self'; "
    "connect-src kestrix://app/events";

/// Takes the page's request for events (see EventRequest); called on the UI thread.
using EventsWanted = std::function<void(WebKitURISchemeRequest*)>;

/// The MIME type by which an asset is served, from its extension.
[[nodiscard]] std::string_view asset_content_type(std::string_view path);

/// The resource path of a request's URI path below `prefix`, or nothing when the URI is
/// not one of ours ("/" is the page itself).
[[nodiscard]] std::optional<std::string> asset_resource_path(std::string_view prefix, std::string_view host,
                                                             std::string_view uri_path);

/// Answers `request` with `bytes` (taken) as `content_type`, with `headers` beside the type.
void finish_with_bytes(WebKitURISchemeRequest* request, GBytes* bytes, std::string_view content_type,
                       std::span<const std::pair<const char*, const char*>> headers);

/// Makes the page built into this binary known to GResource; later calls do nothing.
void register_embedded_page();

/// Serves the GResource files below `prefix` on the secure scheme "kestrix", the embedded
/// page registered first, and hands the page's requests for events to `events`.
void register_asset_scheme(WebKitWebContext* context, std::string prefix, EventsWanted events);

}  // namespace kestrix::gui
