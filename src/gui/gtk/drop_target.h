#pragma once

#include "report/json.h"

#include <functional>
#include <string_view>

#include <webkit2/webkit2.h>

namespace kestrix::gui {

/// The page's event while something is dragged over the window: {"over": bool, "files": bool},
/// files telling whether the drag offers paths at all.
inline constexpr std::string_view drop_hover_event_name = "drop-hover";

using PageEvent = std::function<void(std::string_view event, const report::Json& payload)>;

/// Takes drops on the web view away from WebKit, which would navigate to a dropped file or
/// insert dropped text into the page: files and folders from a file manager become an
/// `open-paths` event, anything else a refusal; hovering becomes `drop-hover` events.
/// `send` must stay callable for as long as the view lives.
void accept_drops(WebKitWebView* view, PageEvent send);

}  // namespace kestrix::gui
