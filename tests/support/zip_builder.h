#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrix::testing {

using Bytes = std::vector<std::byte>;

[[nodiscard]] Bytes to_bytes(std::string_view s);
[[nodiscard]] std::string to_string(const Bytes& b);

/// Appends little-endian fields, for forging records by hand.
class LeWriter {
public:
    LeWriter& u8(std::uint8_t v);
    LeWriter& u16(std::uint16_t v);
    LeWriter& u32(std::uint32_t v);
    LeWriter& u64(std::uint64_t v);
    LeWriter& raw(std::string_view s);
    LeWriter& raw(const Bytes& b);
    [[nodiscard]] const Bytes& bytes() const { return bytes_; }
    [[nodiscard]] Bytes take() { return std::move(bytes_); }

private:
    Bytes bytes_;
};

/// Extra blocks: ZIP64 values (only those given), and an Info-ZIP Unicode Path.
[[nodiscard]] Bytes zip64_extra(std::vector<std::uint64_t> values);
[[nodiscard]] Bytes unicode_path_extra(std::uint8_t version, std::uint32_t crc, std::string_view path);
[[nodiscard]] std::uint32_t crc32_of(std::string_view s);
[[nodiscard]] std::string deflate_raw(std::string_view s);
[[nodiscard]] std::string gzip(std::string_view s);

/// Writes a ZIP archive field by field. `add` starts an entry; the other entry setters change the
/// last one added, so each test forges exactly the flaw it needs.
class ZipBuilder {
public:
    enum : std::uint16_t { stored = 0, deflate = 8, bzip2 = 12, lzma = 14 };

    /// An entry holding `content`, stored or deflated (other methods: use `raw_data`).
    ZipBuilder& add(std::string name, std::string_view content, std::uint16_t method = stored);
    ZipBuilder& local_name(std::string name);
    ZipBuilder& flags(std::uint16_t f);  // both headers
    ZipBuilder& central_flags(std::uint16_t f);
    ZipBuilder& local_flags(std::uint16_t f);
    ZipBuilder& method(std::uint16_t m);  // both headers; the data stays as written
    ZipBuilder& raw_data(std::string data);  // the bytes after the local header, as they stand
    ZipBuilder& crc(std::uint32_t c);
    ZipBuilder& compressed_size(std::uint32_t n);  // both headers
    ZipBuilder& central_compressed_size(std::uint32_t n);
    ZipBuilder& local_compressed_size(std::uint32_t n);
    ZipBuilder& uncompressed_size(std::uint32_t n);  // both headers
    ZipBuilder& central_extra(Bytes e);
    ZipBuilder& local_extra(Bytes e);
    ZipBuilder& unix_mode(std::uint16_t mode);  // host Unix, mode in the external attributes
    ZipBuilder& version_needed(std::uint8_t v);
    ZipBuilder& local_offset(std::uint32_t offset);  // what the central entry claims
    ZipBuilder& same_offset_as(std::size_t entry);    // a central entry pointing at another's header
    ZipBuilder& central_only();  // listed in the directory without a local header of its own
    ZipBuilder& local_only();    // a local header the directory does not list
    /// Bytes written after the last entry's data, before the next local header or the directory.
    ZipBuilder& gap(std::string bytes);
    /// The directory lists the entries in this order (indices in the order they were added)
    /// rather than the order they lie in.
    ZipBuilder& directory_order(std::vector<std::size_t> order);

    ZipBuilder& prefix(std::string stub);  // before the archive; offsets count from after it
    ZipBuilder& comment(std::string c);
    ZipBuilder& suffix(std::string trailing);  // after the end record's comment
    ZipBuilder& zip64(bool on = true);
    ZipBuilder& zip64_locator_disk(std::uint32_t disk);
    ZipBuilder& zip64_total_disks(std::uint32_t disks);
    ZipBuilder& directory_offset(std::uint64_t offset);  // in the end record (or ZIP64 record)
    ZipBuilder& directory_size(std::uint64_t size);
    ZipBuilder& no_end_record();
    ZipBuilder& corrupt(std::size_t at, std::uint8_t byte);

    [[nodiscard]] Bytes build() const;
    [[nodiscard]] std::string build_string() const { return to_string(build()); }

    /// Where build() put things, in source offsets.
    struct Layout {
        std::vector<std::uint64_t> local_offsets;
        std::vector<std::uint64_t> data_offsets;
        std::uint64_t directory_start = 0;
        std::uint64_t end_record = 0;
    };
    [[nodiscard]] Layout layout() const;

private:
    struct Entry {
        std::string name;
        std::optional<std::string> local_name;
        std::string data;
        std::uint16_t central_flags = 0, local_flags = 0, method = 0;
        std::uint32_t crc = 0, central_compressed = 0, local_compressed = 0, uncompressed = 0;
        Bytes central_extra, local_extra;
        std::uint8_t host = 0, version_needed = 20;
        std::uint32_t external = 0;
        std::optional<std::uint32_t> local_offset;
        std::optional<std::size_t> same_offset_as;
        bool write_local = true, write_central = true;
        std::string gap_after;
    };
    Entry& last();
    Bytes build(Layout* layout) const;

    std::vector<Entry> entries_;
    std::string prefix_, comment_, suffix_;
    bool zip64_ = false, end_record_ = true;
    std::uint32_t locator_disk_ = 0, total_disks_ = 1;
    std::optional<std::uint64_t> directory_offset_, directory_size_;
    std::vector<std::pair<std::size_t, std::uint8_t>> corruptions_;
    std::vector<std::size_t> directory_order_;
};

}  // namespace kestrix::testing
