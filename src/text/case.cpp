#include "text/case.h"

#include "text/utf8.h"

#include <unicode/ustring.h>
#include <unicode/utypes.h>

#include <vector>

namespace kestrix::text {

namespace {

using MapFn = int32_t (*)(UChar*, int32_t, const UChar*, int32_t, const char*, UErrorCode*);

std::string map_case(std::string_view utf8, MapFn map) {
    if (utf8.empty()) return {};
    const std::string valid = decode_lossy(utf8);

    UErrorCode err = U_ZERO_ERROR;
    int32_t wide_len = 0;
    u_strFromUTF8(nullptr, 0, &wide_len, valid.data(), static_cast<int32_t>(valid.size()), &err);
    std::vector<UChar> wide(static_cast<std::size_t>(wide_len) + 1);
    err = U_ZERO_ERROR;
    u_strFromUTF8(wide.data(), static_cast<int32_t>(wide.size()), &wide_len, valid.data(),
                  static_cast<int32_t>(valid.size()), &err);
    if (U_FAILURE(err)) return valid;

    // Full mappings can grow a string (ß → SS); ICU reports the size it needs.
    std::vector<UChar> mapped(static_cast<std::size_t>(wide_len) * 3 + 1);
    err = U_ZERO_ERROR;
    int32_t mapped_len = map(mapped.data(), static_cast<int32_t>(mapped.size()), wide.data(), wide_len, "", &err);
    if (err == U_BUFFER_OVERFLOW_ERROR) {
        mapped.resize(static_cast<std::size_t>(mapped_len) + 1);
        err = U_ZERO_ERROR;
        mapped_len = map(mapped.data(), static_cast<int32_t>(mapped.size()), wide.data(), wide_len, "", &err);
    }
    if (U_FAILURE(err)) return valid;

    std::string out(static_cast<std::size_t>(mapped_len) * 3 + 1, '\0');
    int32_t out_len = 0;
    err = U_ZERO_ERROR;
    u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &out_len, mapped.data(), mapped_len, &err);
    if (U_FAILURE(err)) return valid;
    out.resize(static_cast<std::size_t>(out_len));
    return out;
}

}  // namespace

std::string to_upper(std::string_view utf8) { return map_case(utf8, u_strToUpper); }
std::string to_lower(std::string_view utf8) { return map_case(utf8, u_strToLower); }

std::string ascii_lower(std::string_view s) {
    std::string out(s);
    for (auto& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool ascii_iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto fold = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
        if (fold(a[i]) != fold(b[i])) return false;
    }
    return true;
}

}  // namespace kestrix::text
