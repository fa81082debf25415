/*
 * Formats the build's version numbers in two ways, dashed with padding and dotted without.
 */
#include "report/version.h"

namespace kestrix::report {

std::string version_text(unsigned major, unsigned minor, unsigned patch) {
    // Pads only below 10: 8 becomes "08", 12 stays.
    const auto two_digits = [](unsigned n) { return (n < 10 ? "0" : "") + std::to_string(n); };
    return std::to_string(major) + "-" + two_digits(minor) + "-" + two_digits(patch);
}

const std::string& program_version() {
    // Built on the first call; the returned reference stays valid until the program exits.
    static const std::string text = version_text(KESTRIX_VERSION_MAJOR, KESTRIX_VERSION_MINOR, KESTRIX_VERSION_PATCH);
    return text;
}

std::string semantic_version() {
    return std::to_string(KESTRIX_VERSION_MAJOR) + "." + std::to_string(KESTRIX_VERSION_MINOR) + "." +
           std::to_string(KESTRIX_VERSION_PATCH);
}

}  // namespace kestrix::report
