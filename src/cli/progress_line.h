#pragma once

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>

namespace kestrix::cli {

/// "kestrix: 12 of 40 files checked" on a terminal's standard error, redrawn in place while a CSV
/// report is written, and erased before the summary. Scripts never see it: it is only drawn on a terminal.
class ProgressLine {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    static constexpr std::chrono::milliseconds interval{250};

    /// A disabled line writes nothing at all.
    ProgressLine(std::FILE* out, bool enabled, Clock clock = std::chrono::steady_clock::now)
        : out_(out), enabled_(enabled), clock_(std::move(clock)) {}

    /// Redraws at most once per interval; the first and the last file always show.
    void update(std::size_t done, std::size_t total);
    /// Leaves the cursor at the start of an empty line.
    void erase();

    [[nodiscard]] static std::string text(std::size_t done, std::size_t total);

private:
    void draw(const std::string& line);

    std::FILE* out_;
    bool enabled_;
    Clock clock_;
    std::chrono::steady_clock::time_point last_{};
    bool drawn_ = false;
    std::size_t width_ = 0;
};

}  // namespace kestrix::cli
