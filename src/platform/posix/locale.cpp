#include "platform/locale.h"

#include <langinfo.h>
#include <locale.h>

namespace kestrix::platform {

std::string list_separator_for_decimal_point(std::string_view decimal_point) {
    return decimal_point == "," ? ";" : ",";
}

std::string user_list_separator() {
    // A locale object of our own, not setlocale: the process-wide locale changes how every
    // thread formats numbers, and the export runs beside a check on another thread.
    locale_t user = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(nullptr));
    if (user == static_cast<locale_t>(nullptr)) return list_separator_for_decimal_point(".");
    const char* decimal_point = nl_langinfo_l(RADIXCHAR, user);
    std::string separator = list_separator_for_decimal_point(decimal_point != nullptr ? decimal_point : ".");
    freelocale(user);
    return separator;
}

}  // namespace kestrix::platform
