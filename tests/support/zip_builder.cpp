/*
 * Builds ZIP archives in memory for tests, including ones whose fields contradict each other.
 * Adding an entry fills in matching sizes and checksum; the entry setters then change the entry
 * added last, so they must follow it, while settings of the whole archive can come at any point.
 * Building writes the local entries, the directory and the end records in that order, without
 * checking that they agree, and overwrites single bytes last.
 */
#include "support/zip_builder.h"

#include <zlib.h>

#include <stdexcept>

namespace kestrix::testing {

Bytes to_bytes(std::string_view s) {
    Bytes out(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) out[i] = std::byte(static_cast<unsigned char>(s[i]));
    return out;
}

std::string to_string(const Bytes& b) {
    return std::string(reinterpret_cast<const char*>(b.data()), b.size());
}

LeWriter& LeWriter::u8(std::uint8_t v) {
    bytes_.push_back(std::byte{v});
    return *this;
}
// Low byte first: 0x1234 is written as 34 12. The wider writers split into halves, low half first,
// and so keep the same order.
LeWriter& LeWriter::u16(std::uint16_t v) { return u8(v & 0xFF).u8(v >> 8); }
LeWriter& LeWriter::u32(std::uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
LeWriter& LeWriter::u64(std::uint64_t v) { return u32(v & 0xFFFFFFFF).u32(v >> 32); }
// A literal passed here is measured up to its first zero byte, so signatures containing one would
// be cut short.
LeWriter& LeWriter::raw(std::string_view s) {
    const Bytes b = to_bytes(s);
    bytes_.insert(bytes_.end(), b.begin(), b.end());
    return *this;
}
LeWriter& LeWriter::raw(const Bytes& b) {
    bytes_.insert(bytes_.end(), b.begin(), b.end());
    return *this;
}

// The length counts the values only, not the four bytes of id and length: two values give a length
// of 16 and 20 bytes in all.
Bytes zip64_extra(std::vector<std::uint64_t> values) {
    LeWriter w;
    w.u16(0x0001).u16(static_cast<std::uint16_t>(8 * values.size()));
    for (const auto v : values) w.u64(v);
    return w.take();
}

// The 5 stands for the version byte and the four checksum bytes before the path. The checksum is
// the caller's, so it need not match any name.
Bytes unicode_path_extra(std::uint8_t version, std::uint32_t crc, std::string_view path) {
    LeWriter w;
    w.u16(0x7075).u16(static_cast<std::uint16_t>(5 + path.size())).u8(version).u32(crc).raw(path);
    return w.take();
}

std::uint32_t crc32_of(std::string_view s) {
    return static_cast<std::uint32_t>(crc32_z(0, reinterpret_cast<const Bytef*>(s.data()), s.size()));
}

namespace {

// window_bits picks the wrapping as zlib defines it: negative for a bare deflate stream, 16 added
// for a gzip header and trailer.
std::string zlib_deflate(std::string_view s, int window_bits) {
    z_stream z{};
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, window_bits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    // Room for the worst case, so that a single call with Z_FINISH can complete the stream.
    std::string out(deflateBound(&z, s.size()) + 64, '\0');
    z.next_in = const_cast<Bytef*>(reinterpret_cast<const Bytef*>(s.data()));
    z.avail_in = static_cast<uInt>(s.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int rc = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    // Checked only after deflateEnd, so that zlib's state is freed before the throw too.
    if (rc != Z_STREAM_END) throw std::runtime_error("deflate");
    return out;
}

}  // namespace

std::string deflate_raw(std::string_view s) { return zlib_deflate(s, -MAX_WBITS); }
std::string gzip(std::string_view s) { return zlib_deflate(s, MAX_WBITS + 16); }

// The entry setters go through here, so calling one before the first add throws.
ZipBuilder::Entry& ZipBuilder::last() {
    if (entries_.empty()) throw std::logic_error("ZipBuilder: add an entry first");
    return entries_.back();
}

ZipBuilder& ZipBuilder::add(std::string name, std::string_view content, std::uint16_t method) {
    Entry e;
    e.name = std::move(name);
    e.method = method;
    // Any method other than deflate stores the content as it is, while the headers still carry the
    // number given. Checksum and uncompressed size come from the content before compression.
    e.data = method == deflate ? deflate_raw(content) : std::string(content);
    e.crc = crc32_of(content);
    e.central_compressed = e.local_compressed = static_cast<std::uint32_t>(e.data.size());
    e.uncompressed = static_cast<std::uint32_t>(content.size());
    entries_.push_back(std::move(e));
    return *this;
}

ZipBuilder& ZipBuilder::local_name(std::string name) { last().local_name = std::move(name); return *this; }
ZipBuilder& ZipBuilder::flags(std::uint16_t f) { last().central_flags = last().local_flags = f; return *this; }
ZipBuilder& ZipBuilder::central_flags(std::uint16_t f) { last().central_flags = f; return *this; }
ZipBuilder& ZipBuilder::local_flags(std::uint16_t f) { last().local_flags = f; return *this; }
// Changes only the number in the headers; the data stays as add made it.
ZipBuilder& ZipBuilder::method(std::uint16_t m) { last().method = m; return *this; }
// Both compressed sizes follow the new data, but the checksum and the uncompressed size stay those
// of the content passed to add.
ZipBuilder& ZipBuilder::raw_data(std::string data) {
    Entry& e = last();
    e.data = std::move(data);
    e.central_compressed = e.local_compressed = static_cast<std::uint32_t>(e.data.size());
    return *this;
}
ZipBuilder& ZipBuilder::crc(std::uint32_t c) { last().crc = c; return *this; }
ZipBuilder& ZipBuilder::compressed_size(std::uint32_t n) {
    last().central_compressed = last().local_compressed = n;
    return *this;
}
ZipBuilder& ZipBuilder::central_compressed_size(std::uint32_t n) { last().central_compressed = n; return *this; }
ZipBuilder& ZipBuilder::local_compressed_size(std::uint32_t n) { last().local_compressed = n; return *this; }
ZipBuilder& ZipBuilder::uncompressed_size(std::uint32_t n) { last().uncompressed = n; return *this; }
ZipBuilder& ZipBuilder::central_extra(Bytes e) { last().central_extra = std::move(e); return *this; }
ZipBuilder& ZipBuilder::local_extra(Bytes e) { last().local_extra = std::move(e); return *this; }
// Host 3 means Unix in the ZIP format, where the mode sits in the upper half of the external
// attributes: 0x81A4 becomes 0x81A40000.
ZipBuilder& ZipBuilder::unix_mode(std::uint16_t mode) {
    last().host = 3;
    last().external = std::uint32_t{mode} << 16;
    return *this;
}
ZipBuilder& ZipBuilder::version_needed(std::uint8_t v) { last().version_needed = v; return *this; }
ZipBuilder& ZipBuilder::local_offset(std::uint32_t offset) { last().local_offset = offset; return *this; }
// The entry gets no local part; its directory record points at the other entry's. The index is
// looked up while building and must then name an existing entry.
ZipBuilder& ZipBuilder::same_offset_as(std::size_t entry) {
    last().same_offset_as = entry;
    last().write_local = false;
    return *this;
}
ZipBuilder& ZipBuilder::central_only() { last().write_local = false; return *this; }
ZipBuilder& ZipBuilder::local_only() { last().write_central = false; return *this; }
// Indices of entries in the order added. One may be left out or repeated; an empty list means the
// order of adding.
ZipBuilder& ZipBuilder::directory_order(std::vector<std::size_t> order) {
    directory_order_ = std::move(order);
    return *this;
}
// Adds to the gap already there, whereas the other setters replace their value.
ZipBuilder& ZipBuilder::gap(std::string bytes) { last().gap_after += bytes; return *this; }
ZipBuilder& ZipBuilder::prefix(std::string stub) { prefix_ = std::move(stub); return *this; }
ZipBuilder& ZipBuilder::comment(std::string c) { comment_ = std::move(c); return *this; }
ZipBuilder& ZipBuilder::suffix(std::string trailing) { suffix_ = std::move(trailing); return *this; }
ZipBuilder& ZipBuilder::zip64(bool on) { zip64_ = on; return *this; }
ZipBuilder& ZipBuilder::zip64_locator_disk(std::uint32_t disk) { locator_disk_ = disk; return *this; }
ZipBuilder& ZipBuilder::zip64_total_disks(std::uint32_t disks) { total_disks_ = disks; return *this; }
ZipBuilder& ZipBuilder::directory_offset(std::uint64_t offset) { directory_offset_ = offset; return *this; }
ZipBuilder& ZipBuilder::directory_size(std::uint64_t size) { directory_size_ = size; return *this; }
ZipBuilder& ZipBuilder::no_end_record() { end_record_ = false; return *this; }
// The position counts from the start of the finished bytes, prefix included.
ZipBuilder& ZipBuilder::corrupt(std::size_t at, std::uint8_t byte) {
    corruptions_.emplace_back(at, byte);
    return *this;
}

Bytes ZipBuilder::build() const { return build(nullptr); }

// Runs a whole build and keeps only the positions, so they match what build returns.
ZipBuilder::Layout ZipBuilder::layout() const {
    Layout layout;
    (void)build(&layout);
    return layout;
}

Bytes ZipBuilder::build(Layout* layout) const {
    LeWriter w;
    w.raw(prefix_);
    // Offsets written into the archive count from the end of the prefix, those in the layout from
    // the very start. With a prefix of 100 bytes the first entry has 0 in the archive and 100 in
    // the layout.
    const std::uint64_t base = prefix_.size();
    std::vector<std::uint32_t> offsets(entries_.size(), 0);
    Layout where;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const Entry& e = entries_[i];
        offsets[i] = static_cast<std::uint32_t>(w.bytes().size() - base);
        where.local_offsets.push_back(w.bytes().size());
        // An entry without a local part still gets a place in both offset lists, so that indices
        // keep matching the entries.
        if (e.write_local) {
            const std::string& name = e.local_name ? *e.local_name : e.name;
            w.raw("PK\x03\x04").u16(e.version_needed).u16(e.local_flags).u16(e.method).u32(0);
            w.u32(e.crc).u32(e.local_compressed).u32(e.uncompressed);
            w.u16(static_cast<std::uint16_t>(name.size())).u16(static_cast<std::uint16_t>(e.local_extra.size()));
            w.raw(name).raw(e.local_extra);
            where.data_offsets.push_back(w.bytes().size());
            w.raw(e.data);
        } else {
            where.data_offsets.push_back(0);
        }
        w.raw(e.gap_after);
    }
    const std::uint64_t directory_start = w.bytes().size();
    where.directory_start = directory_start;
    std::uint64_t count = 0;
    std::vector<std::size_t> order = directory_order_;
    if (order.empty())
        for (std::size_t i = 0; i < entries_.size(); ++i) order.push_back(i);
    // An index outside the entries throws through at().
    for (const std::size_t i : order) {
        const Entry& e = entries_.at(i);
        if (!e.write_central) continue;
        // Counts the records written, not the entries: a repeated index counts twice, a local-only
        // entry not at all.
        ++count;
        std::uint32_t offset = offsets[i];
        if (e.same_offset_as) offset = offsets[*e.same_offset_as];
        // An offset set by hand wins over one shared with another entry.
        if (e.local_offset) offset = *e.local_offset;
        w.raw("PK\x01\x02").u8(20).u8(e.host).u8(e.version_needed).u8(0).u16(e.central_flags).u16(e.method).u32(0);
        w.u32(e.crc).u32(e.central_compressed).u32(e.uncompressed);
        w.u16(static_cast<std::uint16_t>(e.name.size())).u16(static_cast<std::uint16_t>(e.central_extra.size()));
        w.u16(0).u16(0).u16(0).u32(e.external).u32(offset);
        w.raw(e.name).raw(e.central_extra);
    }
    // Values set by hand replace the measured ones here and so reach both kinds of end record.
    const std::uint64_t size = directory_size_.value_or(w.bytes().size() - directory_start);
    const std::uint64_t dir_offset = directory_offset_.value_or(directory_start - base);
    if (end_record_) {
        if (zip64_) {
            const std::uint64_t record_at = w.bytes().size() - base;
            // 44 is the record's length without its signature and this length field, 12 bytes
            // together.
            w.raw("PK\x06\x06").u64(44).u16(45).u16(45).u32(0).u32(0).u64(count).u64(count).u64(size).u64(dir_offset);
            w.raw("PK\x06\x07").u32(locator_disk_).u64(record_at).u32(total_disks_);
        }
        where.end_record = w.bytes().size();
        // With ZIP64 on, the older record holds only the all-ones markers that send a reader to
        // the ZIP64 record for the real values.
        const auto small = [&](std::uint64_t v, std::uint32_t marker) {
            return zip64_ ? marker : static_cast<std::uint32_t>(v);
        };
        w.raw("PK\x05\x06").u16(0).u16(0);
        w.u16(static_cast<std::uint16_t>(small(count, 0xFFFF))).u16(static_cast<std::uint16_t>(small(count, 0xFFFF)));
        w.u32(small(size, 0xFFFFFFFF)).u32(small(dir_offset, 0xFFFFFFFF));
        w.u16(static_cast<std::uint16_t>(comment_.size())).raw(comment_);
    }
    // Lies behind the comment and is not counted in the comment's length.
    w.raw(suffix_);
    Bytes out = w.take();
    // Done last, so no size or offset above takes the changed bytes into account. Positions past
    // the end are ignored, and of two changes to one byte the later wins.
    for (const auto& [at, byte] : corruptions_)
        if (at < out.size()) out[at] = std::byte{byte};
    if (layout) *layout = std::move(where);
    return out;
}

}  // namespace kestrix::testing
