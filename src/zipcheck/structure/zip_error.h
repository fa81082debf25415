#pragma once

#include <cstdint>
#include <string_view>

namespace kestrix::zipcheck {

/// Why a ZIP record could not be used.
enum class ZipError : std::uint8_t {
    read_failed,     // the source could not be read where the record lies
    damaged_record,  // the record's own bytes or what it points to cannot be right
};

[[nodiscard]] constexpr std::string_view describe(ZipError error) {
    switch (error) {
        case ZipError::read_failed: return "read failed";
        case ZipError::damaged_record: return "damaged record";
    }
    return {};
}

}  // namespace kestrix::zipcheck
