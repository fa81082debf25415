#pragma once

#include <optional>

namespace kestrix::gui {

inline constexpr int window_width = 1034;
inline constexpr int window_height = 1000;
inline constexpr int window_min_width = 1034;
inline constexpr int window_min_height = 560;

/// What the shell knows of the window and its monitor; sizes in physical pixels.
struct FitInput {
    double work_width = 0;
    double work_height = 0;
    double outer_width = 0;
    double outer_height = 0;
    double inner_width = 0;
    double inner_height = 0;
    double scale = 1;
};

/// A smaller window for a small screen, in logical pixels; the window is then also centred
/// and maximised.
struct FitPlan {
    int min_width = 0;
    int min_height = 0;
    int width = 0;
    int height = 0;

    bool operator==(const FitPlan&) const = default;
};

/// Nothing when the configured inner size fits the monitor's work area.
[[nodiscard]] std::optional<FitPlan> fit_window(const FitInput& in);

}  // namespace kestrix::gui
