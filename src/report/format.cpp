/*
 * Maps report formats to their option names and back; the lookup compares with what describe
 * returns.
 */
#include "report/format.h"

namespace kestrix::report {

std::string_view describe(Format format) {
    switch (format) {
        case Format::text: return "text";
        case Format::csv: return "csv";
        case Format::jsonl: return "jsonl";
        case Format::sarif: return "sarif";
    }
    return "text";
}

std::optional<Format> format_named(std::string_view name) {
    // A format missing from this list is not found by its name.
    for (const Format f : {Format::text, Format::csv, Format::jsonl, Format::sarif})
        if (describe(f) == name) return f;
    return std::nullopt;
}

}  // namespace kestrix::report
