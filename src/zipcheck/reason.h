#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace kestrix::zipcheck {

enum class FindingKind : std::uint8_t { risk, info, not_checked };

/// Why a finding was made. Each code has one kind, so the status follows from the codes alone.
enum class FindingCode : std::uint8_t {
    name_empty,
    name_control_char,
    name_backslash,
    name_absolute,
    name_drive_letter,
    name_stream,
    name_traversal,
    disguised_project_name,
    dangerous_extension,
    device_name,
    unicode_name_mismatch,
    header_name_mismatch,
    header_size_mismatch,
    missing_local_header,
    hidden_local_header,
    unix_special_type,
    duplicate_name,
    sfx_stub,
    nested_unverifiable,
    nested_too_deep,
    nested_too_large,
    no_directory_risk,
    compression_layers,
    truncated_layer,
    layers_too_deep,
    foreign_format,
    encoded_payload,
    raw_lzma_payload,
    preset_holds_zip,
    budget_spent,
};

/// Why a file could not be checked at all.
enum class UnreadableCode : std::uint8_t {
    open_failed,
    read_error,
    check_failed,
    no_zip_structure,
    no_end_record,
    damaged_end_record,
    damaged_directory,
    lfs_pointer,
    layer_too_large,
    damaged_layer,
};

/// The stable code a report prints, and one sentence for whoever decides whether to open the file.
struct ReasonText {
    std::string_view code;
    std::string_view sentence;
};

[[nodiscard]] ReasonText describe(FindingCode code);
[[nodiscard]] ReasonText describe(UnreadableCode code);
[[nodiscard]] FindingKind kind_of(FindingCode code);

/// A reason a report can name, with the kind its findings have; a reason why a file could not be
/// checked at all counts as a part not checked.
struct ReasonEntry {
    ReasonText text;
    FindingKind kind;
};

/// Every reason: those of `FindingCode` in its order, then those of `UnreadableCode`.
[[nodiscard]] std::vector<ReasonEntry> every_reason();

}  // namespace kestrix::zipcheck
