/*
 * Turns error and risk codes into fixed texts, returned as views of string literals that stay
 * valid for the whole run.
 */
#include "zipcheck/data/data_error.h"

namespace kestrix::zipcheck {

std::string_view describe(DataError error) {
    switch (error) {
        case DataError::read_failed: return "read failed";
        case DataError::out_of_memory: return "out of memory";
        case DataError::damaged_stream: return "damaged compressed data";
        case DataError::layer_too_large: return "compression layer too large";
        case DataError::damaged_layer: return "damaged compression layer";
    }
    // Reached only by a value that is none of the enumerators, which gives an empty view.
    return {};
}

std::string_view describe(DataRisk risk) {
    switch (risk) {
        // The 8 is plain text and does not follow a change of the limit.
        case DataRisk::layers_too_deep: return "more than 8 nested compression layers";
        case DataRisk::foreign_format: return "foreign format";
        case DataRisk::encoded_payload: return "encoded payload";
        case DataRisk::raw_lzma_payload: return "raw LZMA (.lzma)";
    }
    return {};
}

}  // namespace kestrix::zipcheck
