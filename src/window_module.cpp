#include "gui/window.h"
#include "platform/window_module.h"

#include <string>
#include <type_traits>
#include <vector>

// The one symbol the program looks up when it loads the window module.
extern "C" __attribute__((visibility("default"))) int kestrix_run_window(const char* const* paths, int count) {
    static_assert(std::is_same_v<decltype(&kestrix_run_window), kestrix::platform::window_entry>);
    return kestrix::gui::run_window(std::vector<std::string>(paths, paths + count));
}
