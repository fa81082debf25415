#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace kestrix::gui {

/// The paths the dialogs gave, by the text the page got for them. The bridge carries text,
/// so a name that is not valid UTF-8 reaches the page with U+FFFD in it; a check or a dialog
/// asked for that text must still reach the very file the user picked.
class PickedPaths {
public:
    /// The text for the page; a path that text would not give back is kept.
    [[nodiscard]] std::string remember(const std::filesystem::path& path);
    /// The picked path (one of our path strings) a page's text stands for, else the text itself.
    [[nodiscard]] std::string path_for(const std::string& text) const;

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::string, std::less<>> by_text_;
};

}  // namespace kestrix::gui
