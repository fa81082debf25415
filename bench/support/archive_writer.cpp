/*
 * Builds the archive front to back without seeking. Each add writes one entry and keeps its name,
 * checksum, size and start, and finish turns those records into the central directory. Both go
 * through write, which advances the running offset. The offset and size fields have 32 bits, so
 * the archive has to stay below 4 GiB.
 */
#include "archive_writer.h"

#include <zlib.h>

#include <algorithm>

namespace kestrix::bench {

void put16(std::string& s, std::uint16_t v) {
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>(v >> 8));
}
void put32(std::string& s, std::uint32_t v) {
    put16(s, v & 0xFFFF);
    put16(s, v >> 16);
}

ArchiveWriter::ArchiveWriter(const std::filesystem::path& path) : out_(path, std::ios::binary | std::ios::trunc) {}

void ArchiveWriter::add(const std::string& name, std::string_view data) {
    const auto crc = static_cast<std::uint32_t>(crc32_z(0, reinterpret_cast<const Bytef*>(data.data()), data.size()));
    const auto size = static_cast<std::uint32_t>(data.size());
    std::string h = "PK\x03\x04";
    put16(h, 10); put16(h, 0); put16(h, 0); put32(h, 0);
    put32(h, crc); put32(h, size); put32(h, size);
    put16(h, static_cast<std::uint16_t>(name.size())); put16(h, 0);
    h += name;
    // Recorded before the header is written, because write moves offset_ on. After a one-letter
    // name with 5 bytes of data, the next entry starts at 30 + 1 + 5 = 36.
    members_.push_back({name, crc, size, offset_});
    write(h);
    write(data);
}

void ArchiveWriter::finish() {
    const std::uint32_t directory = offset_;
    std::string d;
    for (const Member& m : members_) {
        d += "PK\x01\x02";
        put16(d, 10); put16(d, 10); put16(d, 0); put16(d, 0); put32(d, 0);
        put32(d, m.crc); put32(d, m.size); put32(d, m.size);
        put16(d, static_cast<std::uint16_t>(m.name.size())); put16(d, 0); put16(d, 0); put16(d, 0); put16(d, 0);
        put32(d, 0); put32(d, m.offset);
        d += m.name;
    }
    // Capped so that the 16-bit field cannot wrap: 70,000 members give 65,535, not 4,464.
    const auto count = static_cast<std::uint16_t>(std::min<std::size_t>(members_.size(), 0xFFFF));
    std::string e = "PK\x05\x06";
    put16(e, 0); put16(e, 0); put16(e, count); put16(e, count);
    put32(e, static_cast<std::uint32_t>(d.size())); put32(e, directory); put16(e, 0);
    write(d);
    write(e);
    out_.close();
}

void ArchiveWriter::write(std::string_view s) {
    out_.write(s.data(), static_cast<std::streamsize>(s.size()));
    offset_ += static_cast<std::uint32_t>(s.size());
}

}  // namespace kestrix::bench
