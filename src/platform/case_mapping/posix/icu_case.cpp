/*
 * Maps case through ICU, with a second pass into a buffer of the reported length when the first
 * one was too small.
 */
#include "platform/case_mapping.h"

#include <unicode/ustring.h>
#include <unicode/utypes.h>

#include <climits>

namespace kestrix::platform {

std::u16string map_case(std::u16string_view text, CaseMapping mapping) {
    // The limit keeps three times the length within the int32_t that ICU takes for sizes.
    if (text.empty() || text.size() > INT32_MAX / 3) return std::u16string(text);
    const auto map = mapping == CaseMapping::upper ? u_strToUpper : u_strToLower;
    const auto src_len = static_cast<int32_t>(text.size());

    // Full mappings can grow a string (ß → SS); ICU reports the size it needs.
    std::u16string out(text.size() * 3, u'\0');
    UErrorCode err = U_ZERO_ERROR;
    int32_t len = map(out.data(), static_cast<int32_t>(out.size()), text.data(), src_len, "", &err);
    if (err == U_BUFFER_OVERFLOW_ERROR) {
        out.assign(static_cast<std::size_t>(len), u'\0');
        // ICU functions return at once when the error code already holds a failure, so it must be
        // cleared before the second call.
        err = U_ZERO_ERROR;
        len = map(out.data(), static_cast<int32_t>(out.size()), text.data(), src_len, "", &err);
    }
    if (U_FAILURE(err)) return std::u16string(text);
    out.resize(static_cast<std::size_t>(len));
    return out;
}

bool case_mapping_is_full() { return true; }

}  // namespace kestrix::platform
