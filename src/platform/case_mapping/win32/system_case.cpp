#include "platform/case_mapping.h"

// Windows 10 (1903 and later) ships ICU as icu.dll under the unversioned C names; only the
// declarations are taken from ICU's headers, the functions come from the system at run time.
#define U_DISABLE_RENAMING 1
#include <unicode/ustring.h>
#include <unicode/utypes.h>

#include <windows.h>

#include <climits>

namespace kestrix::platform {

namespace {

using IcuMapFn = int32_t (*)(UChar*, int32_t, const UChar*, int32_t, const char*, UErrorCode*);

struct SystemIcu {
    IcuMapFn to_lower = nullptr;
    IcuMapFn to_upper = nullptr;
};

SystemIcu load_system_icu() {
    // Only from the system folder, so that an icu.dll beside a checked file can never be loaded.
    HMODULE dll = ::LoadLibraryExW(L"icu.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (dll == nullptr) return {};
    SystemIcu icu{
        .to_lower = reinterpret_cast<IcuMapFn>(reinterpret_cast<void*>(::GetProcAddress(dll, "u_strToLower"))),
        .to_upper = reinterpret_cast<IcuMapFn>(reinterpret_cast<void*>(::GetProcAddress(dll, "u_strToUpper"))),
    };
    if (icu.to_lower == nullptr || icu.to_upper == nullptr) {
        ::FreeLibrary(dll);
        return {};
    }
    return icu;  // stays loaded for the life of the process
}

const SystemIcu& system_icu() {
    static const SystemIcu icu = load_system_icu();
    return icu;
}

std::u16string map_with_icu(IcuMapFn map, std::u16string_view text) {
    const auto src_len = static_cast<int32_t>(text.size());
    std::u16string out(text.size() * 3, u'\0');
    UErrorCode err = U_ZERO_ERROR;
    int32_t len = map(out.data(), static_cast<int32_t>(out.size()), text.data(), src_len, "", &err);
    if (err == U_BUFFER_OVERFLOW_ERROR) {
        out.assign(static_cast<std::size_t>(len), u'\0');
        err = U_ZERO_ERROR;
        len = map(out.data(), static_cast<int32_t>(out.size()), text.data(), src_len, "", &err);
    }
    if (U_FAILURE(err)) return std::u16string(text);
    out.resize(static_cast<std::size_t>(len));
    return out;
}

// Without icu.dll: the system's linguistic casing, one unit for one unit. CharLowerBuffW would
// be worse still: it ignores the linguistic rules altogether.
std::u16string map_with_system(CaseMapping mapping, std::u16string_view text) {
    const DWORD flags = LCMAP_LINGUISTIC_CASING | (mapping == CaseMapping::upper ? LCMAP_UPPERCASE : LCMAP_LOWERCASE);
    const auto src = reinterpret_cast<LPCWSTR>(text.data());
    const int src_len = static_cast<int>(text.size());
    const int need = ::LCMapStringEx(LOCALE_NAME_INVARIANT, flags, src, src_len, nullptr, 0, nullptr, nullptr, 0);
    if (need <= 0) return std::u16string(text);
    std::u16string out(static_cast<std::size_t>(need), u'\0');
    const int got = ::LCMapStringEx(LOCALE_NAME_INVARIANT, flags, src, src_len, reinterpret_cast<LPWSTR>(out.data()),
                                    need, nullptr, nullptr, 0);
    if (got <= 0) return std::u16string(text);
    out.resize(static_cast<std::size_t>(got));
    return out;
}

}  // namespace

std::u16string map_case(std::u16string_view text, CaseMapping mapping) {
    if (text.empty() || text.size() > INT32_MAX / 3) return std::u16string(text);
    const auto& icu = system_icu();
    if (icu.to_lower != nullptr) return map_with_icu(mapping == CaseMapping::upper ? icu.to_upper : icu.to_lower, text);
    return map_with_system(mapping, text);
}

bool case_mapping_is_full() { return system_icu().to_lower != nullptr; }

}  // namespace kestrix::platform
