#include "platform/window_module.h"

namespace kestrix::platform {

// The Windows window needs Microsoft Edge WebView2, which this build does not carry.
std::expected<int, std::string> run_window_module(std::span<const std::string>) {
    return std::unexpected(std::string("this build has no window (it needs Microsoft Edge WebView2)"));
}

}  // namespace kestrix::platform
