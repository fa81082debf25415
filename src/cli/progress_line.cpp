#include "cli/progress_line.h"

#include "report/write_error.h"

namespace kestrix::cli {

std::string ProgressLine::text(std::size_t done, std::size_t total) {
    return "kestrix: " + std::to_string(done) + " of " + std::to_string(total) + " files checked";
}

void ProgressLine::update(std::size_t done, std::size_t total) {
    // A total of 0 with files done: the list is still being made, and there is no count to show.
    if (!enabled_ || total == 0) return;
    const auto now = clock_();
    if (drawn_ && done != total && now - last_ < interval) return;
    last_ = now;
    draw(text(done, total));
}

void ProgressLine::erase() {
    if (!enabled_ || !drawn_) return;
    draw(std::string());
    drawn_ = false;
}

void ProgressLine::draw(const std::string& line) {
    // Carriage return and blanks work on every terminal, unlike escape sequences on older consoles.
    std::string out = "\r" + line;
    if (line.size() < width_) out.append(width_ - line.size(), ' ');
    out += '\r';
    if (line.empty()) width_ = 0;
    else width_ = line.size();
    // The line is a courtesy; a terminal that cannot take it changes nothing about the run.
    (void)report::write_all(out_, out);
    (void)report::flush(out_);
    drawn_ = true;
}

}  // namespace kestrix::cli
