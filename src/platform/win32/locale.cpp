/*
 * Picks the text that separates list items, either from a given decimal point or from the user's
 * Windows settings.
 */
#include "platform/locale.h"

#include "text/utf16.h"

#include <windows.h>

namespace kestrix::platform {

std::string list_separator_for_decimal_point(std::string_view decimal_point) {
    return decimal_point == "," ? ";" : ",";
}

std::string user_list_separator() {
    wchar_t separator[8] = {};  // the system allows at most three characters and the terminator
    const int len = ::GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SLIST, separator, 8);
    // The length counts the terminator, so 1 is an empty separator and 0 a failed call.
    if (len <= 1) return ",";
    return text::utf16_to_utf8(std::u16string_view(reinterpret_cast<const char16_t*>(separator),
                                                   static_cast<std::size_t>(len - 1)));
}

}  // namespace kestrix::platform
