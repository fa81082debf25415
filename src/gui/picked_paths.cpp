#include "gui/picked_paths.h"

#include "platform/os_path.h"
#include "scan/path_text.h"

namespace kestrix::gui {

std::string PickedPaths::remember(const std::filesystem::path& path) {
    std::string text = scan::path_text(path);
    std::string real = platform::string_from_path(path);
    if (real == text) return text;
    // The latest pick of two names that look alike is the one the user means now.
    const std::lock_guard lock(mutex_);
    by_text_.insert_or_assign(text, std::move(real));
    return text;
}

std::string PickedPaths::path_for(const std::string& text) const {
    const std::lock_guard lock(mutex_);
    const auto found = by_text_.find(text);
    return found == by_text_.end() ? text : found->second;
}

}  // namespace kestrix::gui
