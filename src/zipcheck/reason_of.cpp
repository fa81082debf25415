/*
 * Maps the data layer's errors and risks to report codes.
 */
#include "zipcheck/reason_of.h"

namespace kestrix::zipcheck {

UnreadableCode unreadable_code(DataError error, UnreadableCode otherwise) {
    switch (error) {
        // These have no code of their own, so the caller's step names the reason: `damaged_stream`
        // with `check_failed` gives `check_failed`.
        case DataError::read_failed:
        case DataError::out_of_memory:
        case DataError::damaged_stream: return otherwise;
        case DataError::layer_too_large: return UnreadableCode::layer_too_large;
        case DataError::damaged_layer: return UnreadableCode::damaged_layer;
    }
    return otherwise;
}

FindingCode finding_code(DataRisk risk) {
    switch (risk) {
        case DataRisk::layers_too_deep: return FindingCode::layers_too_deep;
        case DataRisk::foreign_format: return FindingCode::foreign_format;
        case DataRisk::encoded_payload: return FindingCode::encoded_payload;
        case DataRisk::raw_lzma_payload: return FindingCode::raw_lzma_payload;
    }
    // Only a value outside the enum gets here; it still yields a code of kind `risk`.
    return FindingCode::encoded_payload;
}

}  // namespace kestrix::zipcheck
