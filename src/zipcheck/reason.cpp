/*
 * Turns reason codes into the texts and kinds that a report shows. Two constant tables, indexed by
 * the numeric value of a code, hold the texts, while a switch decides the kind of a finding.
 * Assertions at compile time tie tables, enums and switches together, so a lookup can index
 * directly without searching. Adding a code therefore takes three edits that must agree: the
 * enumerator, its row at the same position, and its case in the switch.
 */
#include "zipcheck/reason.h"

#include <array>
#include <cstddef>
#include <optional>

namespace kestrix::zipcheck {

namespace {

// A row of the findings table. The row repeats its own code although its position already implies
// it, because that is what lets `one_row_per_code` compare the two. The kind is not stored here
// but comes from `kind_of_code`.
struct FindingReason {
    FindingCode code;
    ReasonText text;
};

// The same shape for files that could not be checked. It has no kind either: `every_reason` gives
// each of these rows `not_checked`.
struct UnreadableReason {
    UnreadableCode code;
    ReasonText text;
};

// The codes are printed in reports and read back by scripts: once published, a code keeps its text.
inline constexpr std::array finding_reasons = {
    FindingReason{FindingCode::name_empty,
                  {"name-empty", "An entry has no name, so a program unpacking it may write its content to an "
                                 "unexpected place."}},
    FindingReason{FindingCode::name_control_char,
                  {"name-control-char", "An entry name contains invisible control characters, which can hide its "
                                        "real name from you and confuse the programs that unpack it."}},
    FindingReason{FindingCode::name_backslash,
                  {"name-backslash", "An entry name contains backslashes, which Windows reads as folder "
                                     "separators, so the entry may be unpacked somewhere other than it appears."}},
    FindingReason{FindingCode::name_absolute,
                  {"name-absolute", "An entry name starts at the top of the drive, so unpacking could write it "
                                    "anywhere on the computer instead of into the chosen folder."}},
    FindingReason{FindingCode::name_drive_letter,
                  {"name-drive-letter", "An entry name starts with a drive letter, so unpacking could write it to "
                                        "another drive instead of into the chosen folder."}},
    FindingReason{FindingCode::name_stream,
                  {"name-stream", "An entry name contains a colon, which on Windows writes the entry into a "
                                  "hidden part of another file, where you would never see it."}},
    FindingReason{FindingCode::name_traversal,
                  {"name-traversal", "An entry name climbs out of its folder with \"..\", so unpacking could "
                                     "overwrite files outside the chosen folder."}},
    FindingReason{FindingCode::disguised_project_name,
                  {"disguised-project-name", "An entry name contains \".ktp\" without ending in it, so it looks "
                                             "like a project file but is not one; noted only."}},
    FindingReason{FindingCode::dangerous_extension,
                  {"dangerous-extension", "An entry is named like a program or a script, which runs code when "
                                          "opened; noted only."}},
    FindingReason{FindingCode::device_name,
                  {"device-name", "An entry is named like a Windows device such as CON or NUL, which Windows "
                                  "cannot unpack as an ordinary file; noted only."}},
    FindingReason{FindingCode::unicode_name_mismatch,
                  {"unicode-name-mismatch", "An entry carries a second, different name for programs that read "
                                            "Unicode names, so different programs would unpack different files."}},
    FindingReason{FindingCode::header_name_mismatch,
                  {"header-name-mismatch", "An entry's name in front of its data differs from its name in the "
                                           "archive's table of contents, so different programs would unpack "
                                           "different files."}},
    FindingReason{FindingCode::header_size_mismatch,
                  {"header-size-mismatch", "An entry's size in front of its data differs from its size in the "
                                           "archive's table of contents, a sign that the archive was tampered "
                                           "with so that programs read it differently."}},
    FindingReason{FindingCode::missing_local_header,
                  {"missing-local-header", "The archive's table of contents lists an entry whose data is missing "
                                           "or damaged, a sign that the archive was tampered with."}},
    FindingReason{FindingCode::hidden_local_header,
                  {"hidden-local-header", "The archive holds an entry that its table of contents does not list: "
                                          "content that some programs unpack and others never show."}},
    FindingReason{FindingCode::unix_special_type,
                  {"unix-special-type", "An entry is a link or another special Unix file, which when unpacked "
                                        "can point to or change files outside the chosen folder."}},
    FindingReason{FindingCode::duplicate_name,
                  {"duplicate-name", "Two entries have names that differ only in letter case or slashes, so on "
                                     "Windows one would overwrite the other; noted only."}},
    FindingReason{FindingCode::sfx_stub,
                  {"sfx-stub", "The archive starts with other data, such as the program in front of a "
                               "self-extracting archive; noted only."}},
    FindingReason{FindingCode::nested_unverifiable,
                  {"nested-unverifiable", "An archive inside this one cannot be opened or fails its checksum, so "
                                          "its content cannot be verified and may be hiding something."}},
    FindingReason{FindingCode::nested_too_deep,
                  {"nested-too-deep", "Archives are packed inside each other more deeply than any genuine file "
                                      "needs, a trick to hide content from checks like this one."}},
    FindingReason{FindingCode::nested_too_large,
                  {"nested-too-large", "An archive inside this one is too large to open for checking, so its "
                                       "content was not checked."}},
    FindingReason{FindingCode::no_directory_risk,
                  {"no-directory-risk", "The archive's table of contents is missing or damaged, so programs may "
                                        "unpack it differently, and its entries themselves show a risk."}},
    FindingReason{FindingCode::compression_layers,
                  {"compression-layers", "The file is wrapped in compression such as gzip before its real "
                                         "content, which was unpacked and checked; noted only."}},
    FindingReason{FindingCode::truncated_layer,
                  {"truncated-layer", "The file's compression ends early, so only the part that could be "
                                      "unpacked was checked; noted only."}},
    FindingReason{FindingCode::layers_too_deep,
                  {"layers-too-deep", "The content is compressed more than eight times over, a trick to hide it "
                                      "from checks like this one."}},
    FindingReason{FindingCode::foreign_format,
                  {"foreign-format", "The data is in a compression or archive format that NORLITH files never "
                                     "use, so it may be hiding other content from this check."}},
    FindingReason{FindingCode::encoded_payload,
                  {"encoded-payload", "The file contains a block of encoded data such as base64, which can "
                                      "smuggle a program or an archive past checks."}},
    FindingReason{FindingCode::raw_lzma_payload,
                  {"raw-lzma-payload", "The file contains hidden compressed data (raw LZMA), which can smuggle a "
                                       "program or an archive past checks."}},
    FindingReason{FindingCode::preset_holds_zip,
                  {"preset-holds-zip", "This preset should be plain XML but contains a ZIP archive or parts of "
                                       "one, a way to smuggle files inside it."}},
    FindingReason{FindingCode::budget_spent,
                  {"budget-spent", "Checking this file fully would mean unpacking more data than a check allows, "
                                   "so part of it was not checked."}},
};

// Ordered like `UnreadableCode`, from `open_failed` at 0 to `damaged_layer` at 9, since `describe`
// uses the value as the index. Figures in the sentences, such as the 2 GiB below, are plain text
// that nothing in this table ties to a limit in code.
inline constexpr std::array unreadable_reasons = {
    UnreadableReason{UnreadableCode::open_failed,
                     {"open-failed", "The file could not be opened, so it was not checked."}},
    UnreadableReason{UnreadableCode::read_error, {"read-error", "Reading the file failed, so it was not checked."}},
    UnreadableReason{UnreadableCode::check_failed,
                     {"check-failed", "The file's data could not be read to its end, so it was not checked."}},
    UnreadableReason{UnreadableCode::no_zip_structure,
                     {"no-zip-structure", "Neither an archive's table of contents nor any archive entry was found, "
                                          "so there was nothing to check."}},
    UnreadableReason{UnreadableCode::no_end_record,
                     {"no-end-record", "The archive's table of contents is missing and its entries show no risk, "
                                       "so it could not be checked fully."}},
    UnreadableReason{UnreadableCode::damaged_end_record,
                     {"damaged-end-record", "The record that locates the archive's table of contents is damaged, "
                                            "so its entries could not be checked."}},
    UnreadableReason{UnreadableCode::damaged_directory,
                     {"damaged-directory", "The archive's table of contents is damaged, so its entries could not "
                                           "be checked."}},
    UnreadableReason{UnreadableCode::lfs_pointer,
                     {"lfs-pointer", "The file is only a Git LFS pointer, a small stand-in for content stored "
                                     "elsewhere, so the content itself was not checked."}},
    UnreadableReason{UnreadableCode::layer_too_large,
                     {"layer-too-large", "The file's compressed content unpacks to more than 2 GiB, too much "
                                             "to check."}},
    UnreadableReason{UnreadableCode::damaged_layer,
                     {"damaged-layer", "The file's compression is damaged and nothing could be unpacked, so "
                                           "its content could not be checked."}},
};

// A code's kind, by a switch the compiler checks for every code (the pragma makes a missing one
// an error, not a warning): it is also what tells the assertions below how many codes there are.
#pragma GCC diagnostic push
#pragma GCC diagnostic error "-Wswitch"
constexpr std::optional<FindingKind> kind_of_code(FindingCode code) {
    using enum FindingKind;
    // There must be no `default` label here: it would satisfy -Wswitch, and a new enumerator
    // without a case would then compile silently.
    switch (code) {
        // Codes that count against the file. `nested_too_deep` belongs here because deep nesting
        // is taken as a trick, while `nested_too_large` further down only leaves a part unchecked.
        case FindingCode::name_empty:
        case FindingCode::name_control_char:
        case FindingCode::name_backslash:
        case FindingCode::name_absolute:
        case FindingCode::name_drive_letter:
        case FindingCode::name_stream:
        case FindingCode::name_traversal:
        case FindingCode::unicode_name_mismatch:
        case FindingCode::header_name_mismatch:
        case FindingCode::header_size_mismatch:
        case FindingCode::missing_local_header:
        case FindingCode::hidden_local_header:
        case FindingCode::unix_special_type:
        case FindingCode::nested_unverifiable:
        case FindingCode::nested_too_deep:
        case FindingCode::no_directory_risk:
        case FindingCode::layers_too_deep:
        case FindingCode::foreign_format:
        case FindingCode::encoded_payload:
        case FindingCode::raw_lzma_payload:
        case FindingCode::preset_holds_zip: return risk;
        // Harmless by themselves. The sentence of each code in this group ends with "noted only",
        // so moving a code into or out of the group makes its sentence wrong.
        case FindingCode::disguised_project_name:
        case FindingCode::dangerous_extension:
        case FindingCode::device_name:
        case FindingCode::duplicate_name:
        case FindingCode::sfx_stub:
        case FindingCode::compression_layers:
        case FindingCode::truncated_layer: return info;
        // Neither a risk nor a mere note: the sentences of these two say that something was left
        // unchecked, which a reader must not take for a good result.
        case FindingCode::nested_too_large:
        case FindingCode::budget_spent: return not_checked;
    }
    // The enum has a fixed underlying type, so a cast can legally produce such a value, for
    // instance 30 when the last code is 29. `one_row_per_code` does exactly that, and needs this
    // return for its constant evaluation to succeed.
    return std::nullopt;  // a value that names no code
}

// Answers only whether the value names a code, as these codes share one kind. It is a switch for
// the same reason as above: a new enumerator without a case stops the build, so the table's length
// is checked against a complete list.
constexpr bool is_unreadable_code(UnreadableCode code) {
    switch (code) {
        case UnreadableCode::open_failed:
        case UnreadableCode::read_error:
        case UnreadableCode::check_failed:
        case UnreadableCode::no_zip_structure:
        case UnreadableCode::no_end_record:
        case UnreadableCode::damaged_end_record:
        case UnreadableCode::damaged_directory:
        case UnreadableCode::lfs_pointer:
        case UnreadableCode::layer_too_large:
        case UnreadableCode::damaged_layer: return true;
    }
    // Reached by the probe one past the table, value 10 for ten rows, which has to come out as
    // false.
    return false;
}
#pragma GCC diagnostic pop

// Row i is the code of value i, and the value just past the last row names no code: so every
// code has its row, in order, wherever in the enum it was added.
template <class Table, class IsCode>
constexpr bool one_row_per_code(const Table& table, IsCode is_code) {
    using Code = decltype(table[0].code);
    // A row that is missing, doubled or swapped in the middle shows as a shift. If a new code were
    // put right after `name_empty` without a row, `name_control_char` would have value 2 but still
    // sit at index 1, and the check would fail there.
    for (std::size_t i = 0; i < table.size(); ++i)
        if (static_cast<std::size_t>(table[i].code) != i) return false;
    // The loop cannot see a code added at the end of the enum, since the existing rows still
    // match. The probe does: with 30 rows it asks about value 30, and if that names a code, its
    // row is missing. `Code` is the plain enum type, because `decltype` of a member access gives
    // the member's declared type without the table's const.
    return !is_code(static_cast<Code>(table.size()));
}

// Compares the printed code strings, not the enum values, which the row check already keeps apart.
// It catches a row copied for a new reason whose string was left unchanged, which would make two
// reasons indistinguishable to a script.
template <class Table>
constexpr bool codes_unique(const Table& table) {
    // Starting `j` after `i` visits each pair once and never compares a row with itself. The
    // quadratic cost falls on the compiler alone: 435 pairs for 30 rows.
    for (std::size_t i = 0; i < table.size(); ++i)
        for (std::size_t j = i + 1; j < table.size(); ++j)
            if (table[i].text.code == table[j].text.code) return false;
    return true;
}

// The lambda reduces the kind to a yes or no, so that the switch over kinds doubles as the test of
// whether a value names a code.
static_assert(one_row_per_code(finding_reasons, [](FindingCode c) { return kind_of_code(c).has_value(); }),
              "one row per finding code, in the enum's order");
static_assert(one_row_per_code(unreadable_reasons, is_unreadable_code),
              "one row per unreadable code, in the enum's order");
// Each table is compared within itself, not with the other one.
static_assert(codes_unique(finding_reasons) && codes_unique(unreadable_reasons));

}  // namespace

// The index has no range check at run time: the assertions above cover every named code, so
// callers must pass one of those. `name_traversal`, with value 6, gives the seventh row. The
// returned views point at string literals and stay valid for the whole run of the program.
ReasonText describe(FindingCode code) { return finding_reasons[static_cast<std::size_t>(code)].text; }

// The same direct lookup and the same precondition, in the other table; the overload is chosen by
// the enum type, so equal numeric values of the two enums cannot be mixed up.
ReasonText describe(UnreadableCode code) { return unreadable_reasons[static_cast<std::size_t>(code)].text; }

// A value that names no code counts as a risk, so an unexpected value is never played down to a
// note. Unlike `describe`, this is defined for such values too.
FindingKind kind_of(FindingCode code) { return kind_of_code(code).value_or(FindingKind::risk); }

// Builds a new list on every call, in table order, which the assertions make the same as enum
// order.
std::vector<ReasonEntry> every_reason() {
    std::vector<ReasonEntry> out;
    // One allocation holds both tables, 30 and 10 rows, so the loops below do not make the vector
    // grow.
    out.reserve(finding_reasons.size() + unreadable_reasons.size());
    // The kind is asked of `kind_of` rather than written down again, so the list cannot disagree
    // with the kind a finding gets.
    for (const FindingReason& r : finding_reasons) out.push_back({r.text, kind_of(r.code)});
    for (const UnreadableReason& r : unreadable_reasons) out.push_back({r.text, FindingKind::not_checked});
    return out;
}

}  // namespace kestrix::zipcheck
