// Patterns come from the user's -i and -x options and from the window's form: compiling any
// text must give a glob or an error, and matching must stay fast whatever the pattern.
#include "scan/filter.h"
#include "scan/fold.h"
#include "scan/glob.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace kestrix::scan;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The input is a pattern, a NUL and a text to match it against.
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto nul = std::min(input.find('\0'), input.size());
    const auto pattern = input.substr(0, nul);
    const auto text = input.substr(std::min(nul + 1, input.size()));

    if (auto glob = Glob::compile(pattern)) {
        const bool plain = glob->matches(text);
        if (glob->matches_everything() && !plain) std::abort();
        if (glob->matches_folded(lower_scalars(text)) != plain) std::abort();
        (void)glob->matches(pattern);
    }

    // The same texts as pattern lists, with an absolute folder for the absolute patterns.
    if (auto filter = compile_filter(pattern, text, "/data/batch")) {
        (void)filter->include.matches("scan.xktc", "sub/scan.xktc");
        (void)filter->exclude.matches(text, text);
    }
    return 0;
}
