/*
 * Finds where an entry's compressed bytes begin, or gives nothing when its flags, method, name or
 * bound rule that out. A caller that already holds the parsed local header passes its layout;
 * otherwise the header is read from the source and a layout built from it. Both routes end in the
 * same overload, so the same tests decide. Only the header and name are read, never the data.
 */
#include "zipcheck/archive/entry_data.h"

#include "zipcheck/source/checked_math.h"
#include "zipcheck/structure/le_reader.h"
#include "zipcheck/structure/names.h"

#include <array>

namespace kestrix::zipcheck {

namespace {

constexpr std::size_t short_name_len = 256;

constexpr bool is_decoded_method(std::uint16_t method) {
    switch (static_cast<Method>(method)) {
        case Method::stored:
        case Method::deflate:
        case Method::bzip2:
        case Method::lzma: return true;
    }
    return false;
}

}  // namespace

LocalLayout local_layout(const LocalHeader& h, const ZipEntry& entry) {
    // The header was read whole, so its offset plus its length fits.
    return LocalLayout{
        .data_offset = entry.local_header_offset + h.total_len(),
        .name_matches = decodes_to(h.name, h.flags, NameDecoding::strict, entry.name),
    };
}

std::optional<std::uint64_t> locate_entry_data(const ZipEntry& entry, const LocalLayout& layout,
                                               std::optional<std::uint64_t> bound) {
    // The data may end exactly at the bound: offset 100 with 50 bytes passes a bound of 150 and
    // fails 149. Saturating keeps a huge size from wrapping round to a small sum.
    if (bound && saturating_add(layout.data_offset, entry.compressed_size) > *bound) return std::nullopt;
    if ((entry.flags & (flag_patched_data | flag_strong_encryption)) != 0) return std::nullopt;
    if (!layout.name_matches || (entry.flags & flag_encrypted) != 0) return std::nullopt;
    if (!is_decoded_method(entry.method)) return std::nullopt;
    return layout.data_offset;
}

std::optional<std::uint64_t> locate_entry_data(Source& src, const ZipEntry& entry, std::optional<std::uint64_t> bound) {
    std::array<std::byte, local_header_len> fixed{};
    if (!src.read_exact_at(entry.local_header_offset, fixed) || !starts_with(fixed, local_header_sig))
        return std::nullopt;
    LeReader r(fixed);
    r.skip(6);
    // Flags sit at offset 6, the two lengths at 26 and 28. These flags only steer name decoding;
    // the encryption tests use the entry's own.
    const std::uint16_t local_flags = r.u16();
    r.skip(18);
    const std::uint16_t name_len = r.u16();
    const std::uint16_t extra_len = r.u16();

    // The header was read, so its offset plus 30 fits; the two lengths are small.
    const std::uint64_t name_offset = entry.local_header_offset + local_header_len;
    const auto data_offset = checked_add(name_offset, std::uint64_t{name_len} + extra_len);
    if (!data_offset) return std::nullopt;
    // Tested before the name is read, so a failing entry costs no second read.
    if (bound && saturating_add(*data_offset, entry.compressed_size) > *bound) return std::nullopt;

    // Most names fit the buffer on the stack; this runs for every entry.
    std::array<std::byte, short_name_len> short_name{};
    Bytes long_name;
    if (name_len > short_name.size()) long_name.resize(name_len);
    // A name of 256 bytes still uses the stack, 257 the heap. The span is exactly as long as the
    // name, because the read fills all of it.
    const std::span<std::byte> raw_name =
        name_len > short_name.size() ? std::span<std::byte>(long_name) : std::span(short_name).first(name_len);
    if (!src.read_exact_at(name_offset, raw_name)) return std::nullopt;
    const LocalLayout layout{
        .data_offset = *data_offset,
        .name_matches = decodes_to(raw_name, local_flags, NameDecoding::strict, entry.name),
    };
    return locate_entry_data(entry, layout, bound);
}

}  // namespace kestrix::zipcheck
