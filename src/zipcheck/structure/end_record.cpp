#include "zipcheck/structure/end_record.h"

#include "zipcheck/structure/checked_math.h"
#include "zipcheck/structure/le_reader.h"

#include <algorithm>
#include <array>

namespace kestrix::zipcheck {

namespace {

constexpr std::uint64_t max_directory_offset = std::uint64_t{1} << 63;
// The longest tail that can hold an end record: the record, the longest comment, and one byte more.
constexpr std::uint64_t search_tail_len = end_record_len + max_comment_len + 1;

// Only the last signature in the tail counts: an earlier one is no better evidence, and trying
// each would let a crafted comment pick the record.
std::expected<std::optional<std::uint64_t>, std::string> find_record(Source& src) {
    const std::uint64_t len = src.len();
    if (len < end_record_len) return std::nullopt;
    std::array<std::byte, end_record_len> last{};
    if (!src.read_exact_at(len - end_record_len, last)) return std::unexpected(std::string{});
    if (starts_with(last, end_record_sig)) {
        LeReader r(last);
        r.skip(20);
        if (r.u16() == 0) return len - end_record_len;
    }
    const std::uint64_t tail_len = std::min(len, search_tail_len);
    const auto tail = read_range_view(src, len - tail_len, tail_len);
    if (!tail) return std::unexpected(std::string{});
    const std::span<const std::byte> bytes = tail->bytes();
    for (std::size_t i = bytes.size() - end_record_sig.size() + 1; i-- > 0;) {
        if (!starts_with(bytes.subspan(i), end_record_sig)) continue;
        // A signature too close to the end is a cut-off copy, not a record.
        if (bytes.size() - i < end_record_len) return std::nullopt;
        return len - tail_len + i;
    }
    return std::nullopt;
}

struct Zip64Values {
    std::uint64_t entry_count, directory_size, directory_offset;
};

std::expected<std::optional<Zip64Values>, std::string> read_zip64(Source& src, std::uint64_t pos) {
    if (pos < zip64_locator_len) return std::nullopt;
    std::array<std::byte, zip64_locator_len> locator{};
    if (!src.read_exact_at(pos - zip64_locator_len, locator)) return std::unexpected(std::string{});
    if (!starts_with(locator, zip64_locator_sig)) return std::nullopt;
    LeReader l(locator);
    l.skip(4);
    const std::uint32_t record_disk = l.u32();
    l.skip(8);
    const std::uint32_t total_disks = l.u32();
    if (!l.ok() || record_disk != 0 || total_disks > 1) return std::unexpected(std::string{});
    constexpr std::uint64_t tail = zip64_locator_len + zip64_end_record_len;
    if (pos < tail) return std::unexpected(std::string{});
    std::array<std::byte, zip64_end_record_len> record{};
    if (!src.read_exact_at(pos - tail, record) || !starts_with(record, zip64_end_record_sig))
        return std::unexpected(std::string{});
    LeReader r(record);
    r.skip(32);
    Zip64Values v{.entry_count = r.u64(), .directory_size = r.u64(), .directory_offset = r.u64()};
    return v;
}

}  // namespace

std::expected<std::optional<ZipEnd>, std::string> locate_end_record(Source& src) {
    auto found = find_record(src);
    if (!found) return std::unexpected(found.error());
    if (!*found) return std::nullopt;
    const std::uint64_t pos = **found;

    std::array<std::byte, end_record_len> record{};
    if (!src.read_exact_at(pos, record)) return std::unexpected(std::string{});
    LeReader r(record);
    r.skip(10);
    ZipEnd end;
    end.entry_count = r.u16();
    end.directory_size = r.u32();
    end.directory_offset = r.u32();
    const std::uint16_t comment_len = r.u16();

    auto zip64 = read_zip64(src, pos);
    if (!zip64) return std::unexpected(zip64.error());
    std::uint64_t before_record = pos;
    if (*zip64) {
        end.entry_count = (*zip64)->entry_count;
        end.directory_size = (*zip64)->directory_size;
        end.directory_offset = (*zip64)->directory_offset;
        before_record -= zip64_locator_len + zip64_end_record_len;
    }
    if (end.directory_offset >= max_directory_offset) return std::unexpected(std::string{});
    if (end.directory_size > before_record || end.directory_offset > before_record - end.directory_size)
        return std::unexpected(std::string{});
    end.archive_start = before_record - end.directory_size - end.directory_offset;
    end.comment_ends_source = checked_add(pos, end_record_len + std::uint64_t{comment_len}) == src.len();
    return end;
}

}  // namespace kestrix::zipcheck
