/*
 * Checks one directory entry against the local header it points to and returns where that header
 * puts the entry's data. Checks that need only the directory come first, so their findings stand
 * even when the local header is absent or cannot be read. Findings, names seen, header offsets and
 * data ranges gather in the WalkState shared by all entries; the hidden-header scan relies on
 * those offsets and ranges, so it belongs after the last entry.
 */
#include "zipcheck/archive/entry_checks.h"

#include "text/case.h"
#include "zipcheck/archive/entry_data.h"
#include "zipcheck/archive/entry_rules.h"
#include "zipcheck/source/checked_math.h"
#include "zipcheck/structure/local_header.h"
#include "zipcheck/structure/names.h"

namespace kestrix::zipcheck {

namespace {

constexpr std::uint32_t unix_type_mask = 0xF000;
constexpr std::uint32_t unix_directory = 0x4000;
constexpr std::uint32_t unix_regular = 0x8000;

// Links, devices, pipes and sockets do something other than hold data when unpacked.
bool is_special_unix_file(const ZipEntry& entry) {
    if (entry.host_system != host_unix) return false;
    // The Unix mode sits in the upper 16 bits: 0xA1FF0000 gives 0xA1FF, masked to 0xA000, a
    // symbolic link, so the entry is special. Type 0 means no type was recorded and passes.
    const std::uint32_t type = (entry.external_attributes >> 16) & unix_type_mask;
    return type != 0 && type != unix_directory && type != unix_regular;
}

void note_other_name(WalkState& state, const ZipEntry& entry, const std::string& other, FindingCode code) {
    if (other == entry.name) return;
    state.add(entry.name, code);
    check_entry_name(state.findings, other);
}

}  // namespace

std::expected<std::optional<LocalLayout>, ReadError> check_entry_structure(Source& src, const ZipEntry& entry,
                                                                           WalkState& state) {
    check_entry_name(state.findings, entry.name);
    if (auto unicode = find_unicode_path(entry.extra))
        note_other_name(state, entry, *unicode, FindingCode::unicode_name_mismatch);
    if (is_special_unix_file(entry)) state.add(entry.name, FindingCode::unix_special_type);

    // Dir\File.xml and dir/file.XML unpack to one file on Windows.
    if (!state.name_keys.insert(entry.name)) state.add(entry.name, FindingCode::duplicate_name);

    auto valid = read_local_header_into(src, entry.local_header_offset, state.local);
    if (!valid) return std::unexpected(valid.error());
    // Returning here leaves the offset and range unrecorded, so the bytes there never count as a
    // listed entry.
    if (!*valid) {
        state.add(entry.name, FindingCode::missing_local_header);
        return std::nullopt;
    }
    const LocalHeader& h = state.local;
    state.valid_offsets.push_back(entry.local_header_offset);
    state.smallest_valid_offset = std::min(state.smallest_valid_offset, entry.local_header_offset);
    // Half-open, from the header to the end of the data by the directory's size; saturating keeps
    // a huge size from wrapping round to a small end.
    state.ranges.push_back(DataRange{
        entry.local_header_offset,
        saturating_add(saturating_add(entry.local_header_offset, h.total_len()), entry.compressed_size),
    });

    if (!decodes_to(h.name, h.flags, NameDecoding::lenient, entry.name))
        note_other_name(state, entry, *decode_entry_name(h.name, h.flags, NameDecoding::lenient),
                        FindingCode::header_name_mismatch);
    // With a data descriptor the local sizes are zero by design.
    if ((h.flags & flag_data_descriptor) == 0 && h.compressed_size != entry.compressed_size)
        state.add(entry.name, FindingCode::header_size_mismatch);
    if (auto unicode = find_unicode_path(h.extra))
        note_other_name(state, entry, *unicode, FindingCode::unicode_name_mismatch);
    return local_layout(h, entry);
}

}  // namespace kestrix::zipcheck
