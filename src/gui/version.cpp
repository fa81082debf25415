/*
 * Passes both version calls on to the report namespace and adds no formatting of its own.
 */
#include "gui/version.h"

#include "report/version.h"

namespace kestrix::gui {

std::string version_text(unsigned major, unsigned minor, unsigned patch) {
    return report::version_text(major, minor, patch);
}

const std::string& app_version() { return report::program_version(); }

}  // namespace kestrix::gui
