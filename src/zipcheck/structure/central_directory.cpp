#include "zipcheck/structure/central_directory.h"

#include "text/utf8.h"
#include "zipcheck/source/checked_math.h"
#include "zipcheck/structure/crc32.h"
#include "zipcheck/structure/extra_fields.h"
#include "zipcheck/structure/le_reader.h"
#include "zipcheck/structure/names.h"

#include <algorithm>

namespace kestrix::zipcheck {

namespace {

// Only a value whose 32-bit field says 0xFFFFFFFF is in the ZIP64 block, in this order.
bool take_zip64_value(LeReader& block, std::uint64_t* value) {
    if (value == nullptr || *value != zip64_marker) return true;
    if (block.remaining() < 8) return false;
    *value = block.u64();
    return true;
}

// A Unicode path that claims to belong to this very name (version 1, matching CRC) but is not
// UTF-8 is a forgery aimed at readers that trust it; anything else in the field is ignored, a
// cut block included.
bool unicode_path_is_valid(std::span<const std::byte> extra, std::span<const std::byte> raw_name) {
    ExtraFields fields(extra);
    while (const auto field = fields.next()) {
        if (field->cut) return true;
        if (field->id != extra_unicode_path) continue;
        if (field->data.size() < 5) return false;
        LeReader block(field->data);
        const std::uint8_t version = block.u8();
        const std::uint32_t crc_want = block.u32();
        const std::uint32_t crc_got = crc32_of(raw_name);
        if (version == 1 && crc_want == crc_got && !text::is_valid_utf8(as_chars(block.bytes(block.remaining()))))
            return false;
    }
    return true;
}

using Texts = std::forward_list<std::string>;

std::string_view keep(Texts& texts, std::string text) { return texts.emplace_front(std::move(text)); }

// The name as its bytes where they read as it, else decoded into a text of its own; none when
// strict decoding rejects it.
std::optional<std::string_view> entry_name(std::span<const std::byte> raw, std::uint16_t flags, Texts& texts) {
    if (reads_as_stored(raw, flags)) return as_chars(raw);
    auto name = decode_entry_name(raw, flags, NameDecoding::strict);
    if (!name) return std::nullopt;
    return keep(texts, std::move(*name));
}

// Fills `e` in its place in the list and gives the record's length.
std::expected<std::uint64_t, ZipError> parse_central_header(std::span<const std::byte> at,
                                                               std::uint64_t archive_start, ZipEntry& e,
                                                               Texts& texts) {
    LeReader r(at);
    const auto sig = r.bytes(4);
    r.skip(1);  // the version that made it
    e.host_system = r.u8();
    const std::uint8_t version_needed = r.u8();
    r.skip(1);
    e.flags = r.u16();
    e.method = r.u16();
    r.skip(4);  // modification time and date
    e.crc32 = r.u32();
    e.compressed_size = r.u32();
    e.uncompressed_size = r.u32();
    const std::uint16_t name_len = r.u16();
    const std::uint16_t extra_len = r.u16();
    const std::uint16_t comment_len = r.u16();
    r.skip(4);  // disk number, internal attributes
    e.external_attributes = r.u32();
    e.local_header_offset = r.u32();
    if (!r.ok() || !starts_with(sig, central_header_sig)) return std::unexpected(ZipError::damaged_record);
    const auto raw_name = r.bytes_at_most(name_len);
    const auto extra = r.bytes_at_most(extra_len);

    const auto name = entry_name(raw_name, e.flags, texts);
    if (!name) return std::unexpected(ZipError::damaged_record);
    if (version_needed > max_version_needed) return std::unexpected(ZipError::damaged_record);
    if (!apply_zip64_extra(extra, &e.uncompressed_size, &e.compressed_size, &e.local_header_offset))
        return std::unexpected(ZipError::damaged_record);
    if (!unicode_path_is_valid(extra, raw_name)) return std::unexpected(ZipError::damaged_record);
    const auto absolute = checked_add(e.local_header_offset, archive_start);
    if (!absolute) return std::unexpected(ZipError::damaged_record);
    e.local_header_offset = *absolute;
    e.name = *name;
    e.normalized_name = normalizes_to_itself(*name) ? *name : keep(texts, normalize_entry_name(*name));
    e.extra = extra;
    return central_header_len + std::uint64_t{name_len} + extra_len + comment_len;
}

}  // namespace

bool apply_zip64_extra(std::span<const std::byte> extra, std::uint64_t* uncompressed, std::uint64_t* compressed,
                       std::uint64_t* local_offset) {
    ExtraFields fields(extra);
    while (const auto field = fields.next()) {
        if (field->cut) return false;
        if (field->id != extra_zip64) continue;
        LeReader block(field->data);
        if (!take_zip64_value(block, uncompressed) || !take_zip64_value(block, compressed) ||
            !take_zip64_value(block, local_offset))
            return false;
    }
    return true;
}

std::expected<CentralDirectory, ZipError> read_central_directory(Source& src, const ZipEnd& end) {
    const auto start = checked_add(end.archive_start, end.directory_offset);
    if (!start) return std::unexpected(ZipError::damaged_record);
    auto directory = read_range_view(src, *start, end.directory_size);
    if (!directory) return std::unexpected(ZipError::read_failed);

    CentralDirectory out;
    out.bytes_ = std::move(*directory);
    // The entry count wraps at 65,535 in plain archives and is forged in hostile ones: the
    // directory size alone decides how far we read, and the buffer how much we keep.
    const std::span<const std::byte> bytes = out.bytes_.bytes();
    std::vector<ZipEntry>& entries = out.entries_;
    // As many as the end record claims, but never more than the directory's bytes can hold.
    entries.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(end.entry_count, bytes.size() / central_header_len)));
    std::uint64_t consumed = 0;
    while (consumed < end.directory_size) {
        const std::span<const std::byte> at = consumed < bytes.size() ? bytes.subspan(consumed) : bytes.last(0);
        const auto record_len = parse_central_header(at, end.archive_start, entries.emplace_back(), out.texts_);
        if (!record_len) return std::unexpected(record_len.error());
        consumed = saturating_add(consumed, *record_len);
    }
    return out;
}

}  // namespace kestrix::zipcheck
