#pragma once

#include "zipcheck/source/source.h"

#include <cstdint>
#include <string_view>

namespace kestrix::zipcheck {

/// Why unpacking or judging data stopped short. Two of them are reasons of their own; for the
/// others the step that gives up names the reason.
enum class DataError : std::uint8_t {
    read_failed,      // the source could not be read (or the check was cancelled)
    out_of_memory,    // a buffer could not grow
    damaged_stream,   // an entry's compressed data was refused by its decoder
    layer_too_large,  // a compression layer unpacks to more than its cap
    damaged_layer,    // a compression layer is damaged before its first byte
};

[[nodiscard]] std::string_view describe(DataError error);

/// The data error a failed read stands for.
[[nodiscard]] constexpr DataError data_error(const ReadError& error) {
    return error.kind == ReadErrorKind::out_of_memory ? DataError::out_of_memory : DataError::read_failed;
}

/// What makes data a risk once its layers are off.
enum class DataRisk : std::uint8_t {
    layers_too_deep,   // more than eight nested compression layers
    foreign_format,    // a compression or archive format NORLITH files never use
    encoded_payload,   // a block of base64, uuencode or the like
    raw_lzma_payload,  // raw LZMA that decodes to something structured
};

[[nodiscard]] std::string_view describe(DataRisk risk);

}  // namespace kestrix::zipcheck
