#include "zipcheck/structure/local_header.h"

#include "zipcheck/structure/central_directory.h"
#include "zipcheck/source/checked_math.h"
#include "zipcheck/structure/le_reader.h"

#include <array>

namespace kestrix::zipcheck {

std::expected<std::optional<LocalHeader>, ReadError> read_local_header(Source& src, std::uint64_t offset) {
    LocalHeader h;
    auto valid = read_local_header_into(src, offset, h);
    if (!valid) return std::unexpected(valid.error());
    if (!*valid) return std::nullopt;
    return h;
}

std::expected<bool, ReadError> read_local_header_into(Source& src, std::uint64_t offset, LocalHeader& h) {
    const std::uint64_t len = src.len();
    if (!range_inside(offset, local_header_len, len)) return false;
    std::array<std::byte, local_header_len> fixed{};
    if (auto read = src.read_exact_at(offset, fixed); !read) return std::unexpected(read.error());
    if (!starts_with(fixed, local_header_sig)) return false;

    LeReader r(fixed);
    r.skip(6);
    h.flags = r.u16();
    h.method = r.u16();
    r.skip(4);  // modification time and date
    h.crc32 = r.u32();
    h.compressed_size = r.u32();
    h.uncompressed_size = r.u32();
    const std::uint16_t name_len = r.u16();
    const std::uint16_t extra_len = r.u16();
    if (name_len == 0 || name_len > max_local_name_len) return false;
    const std::uint64_t variable_len = std::uint64_t{name_len} + extra_len;
    if (!range_inside(offset + local_header_len, variable_len, len)) return false;

    // Straight into the header's own buffers: most reads hit the source's cache, an allocation would not.
    h.name.resize(name_len);
    h.extra.resize(extra_len);
    if (auto read = src.read_exact_at(offset + local_header_len, h.name); !read) return std::unexpected(read.error());
    if (auto read = src.read_exact_at(offset + local_header_len + name_len, h.extra); !read)
        return std::unexpected(read.error());
    // A damaged ZIP64 field here is no reason to distrust the header; what it held is used.
    (void)apply_zip64_extra(h.extra, &h.uncompressed_size, &h.compressed_size, nullptr);
    return true;
}

}  // namespace kestrix::zipcheck
