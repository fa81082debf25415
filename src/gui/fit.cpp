#include "gui/fit.h"

#include <algorithm>
#include <cmath>

namespace kestrix::gui {

namespace {

double available(double work, double outer, double inner, double scale) {
    return work / scale - std::max(outer - inner, 0.0) / scale;
}

// A screen smaller than the frame would give a size of zero or less, which the toolkit
// rejects; one pixel keeps the window at least there to be restored.
int ninety_percent(double room) { return static_cast<int>(std::max(std::lround(0.9 * room), 1L)); }

}  // namespace

std::optional<FitPlan> fit_window(const FitInput& in) {
    if (!(in.scale > 0)) return std::nullopt;
    const double room_width = available(in.work_width, in.outer_width, in.inner_width, in.scale);
    const double room_height = available(in.work_height, in.outer_height, in.inner_height, in.scale);
    if (room_width >= window_width && room_height >= window_height) return std::nullopt;

    const int w = ninety_percent(room_width);
    const int h = ninety_percent(room_height);
    return FitPlan{.min_width = std::min(w, window_min_width),
                   .min_height = std::min(h, window_min_height),
                   .width = std::min(w, window_width),
                   .height = std::min(h, window_height)};
}

}  // namespace kestrix::gui
