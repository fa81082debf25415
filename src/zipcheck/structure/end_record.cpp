#include "zipcheck/structure/end_record.h"

#include "zipcheck/source/checked_math.h"
#include "zipcheck/structure/le_reader.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kestrix::zipcheck {

namespace {

constexpr std::uint64_t max_directory_offset = std::uint64_t{1} << 63;
// The longest tail that can hold an end record: the record, the longest comment, and one byte more.
constexpr std::uint64_t search_tail_len = end_record_len + max_comment_len + 1;

bool begins_at(std::span<const std::byte> bytes, std::size_t i, const Signature& sig) {
    return starts_with(bytes.subspan(i), sig);
}

// Where the last copy of `sig` in `bytes` begins. Every file's tail is searched, most holding no
// record at all (plain project files are text), so the search runs on the signature's last byte:
// 0x06 never occurs in text, and only a place that holds it is compared in full. glibc's memrchr
// finds it with the machine's widest vectors.
#if defined(__GLIBC__)
std::optional<std::size_t> last_signature(std::span<const std::byte> bytes, const Signature& sig) {
    constexpr std::size_t last_at = std::tuple_size_v<Signature> - 1;
    const auto* const data = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t before = bytes.size();  // the last byte of a copy lies in [last_at, before)
    while (before > last_at) {
        const void* hit = memrchr(data + last_at, std::to_integer<int>(sig.back()), before - last_at);
        if (hit == nullptr) return std::nullopt;
        const auto at = static_cast<std::size_t>(static_cast<const unsigned char*>(hit) - data) - last_at;
        if (begins_at(bytes, at, sig)) return at;
        before = at + last_at;
    }
    return std::nullopt;
}
#else
// Without glibc, sixteen places are tested at once for the first and the last byte, a pair that
// is rare in binary data too, and then eight at once for the first byte.
std::optional<std::size_t> last_signature(std::span<const std::byte> bytes, const Signature& sig) {
    if (bytes.size() < sig.size()) return std::nullopt;
    std::size_t end = bytes.size() - sig.size() + 1;  // where a copy may begin: [0, end)
#if defined(__SSE2__)
    const __m128i first = _mm_set1_epi8(static_cast<char>(sig.front()));
    const __m128i last = _mm_set1_epi8(static_cast<char>(sig.back()));
    for (; end >= 16; end -= 16) {
        // Places end - 16 to end - 1; their last bytes reach bytes.size() - 1 at most.
        const std::size_t block = end - 16;
        const __m128i heads = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data() + block));
        const __m128i tails = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data() + block + sig.size() - 1));
        auto both = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(heads, first), _mm_cmpeq_epi8(tails, last))));
        while (both != 0) {
            const auto at = block + static_cast<std::size_t>(std::bit_width(both) - 1);  // the latest place first
            if (begins_at(bytes, at, sig)) return at;
            both &= ~(1u << (at - block));
        }
    }
#endif
    constexpr std::uint64_t ones = 0x0101010101010101;
    const std::uint64_t first_byte = ones * std::to_integer<std::uint8_t>(sig[0]);
    for (; end >= 8; end -= 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, bytes.data() + end - 8, 8);
        // A byte of `word` equal to the first byte becomes zero here, which sets its top bit below.
        const std::uint64_t x = word ^ first_byte;
        if (((x - ones) & ~x & (ones << 7)) == 0) continue;
        for (std::size_t i = end; i-- > end - 8;)
            if (begins_at(bytes, i, sig)) return i;
    }
    for (std::size_t i = end; i-- > 0;)
        if (begins_at(bytes, i, sig)) return i;
    return std::nullopt;
}
#endif

// Only the last signature in the tail counts: an earlier one is no better evidence, and trying
// each would let a crafted comment pick the record.
std::expected<std::optional<std::uint64_t>, ZipError> find_record(Source& src) {
    const std::uint64_t len = src.len();
    if (len < end_record_len) return std::nullopt;
    std::array<std::byte, end_record_len> last{};
    if (!src.read_exact_at(len - end_record_len, last)) return std::unexpected(ZipError::read_failed);
    if (starts_with(last, end_record_sig)) {
        LeReader r(last);
        r.skip(20);
        if (r.u16() == 0) return len - end_record_len;
    }
    const std::uint64_t tail_len = std::min(len, search_tail_len);
    const auto tail = read_range_view(src, len - tail_len, tail_len);
    if (!tail) return std::unexpected(ZipError::read_failed);
    const std::span<const std::byte> bytes = tail->bytes();
    const auto at = last_signature(bytes, end_record_sig);
    // A signature too close to the end is a cut-off copy, not a record.
    if (!at || bytes.size() - *at < end_record_len) return std::nullopt;
    return len - tail_len + *at;
}

struct Zip64Values {
    std::uint64_t entry_count, directory_size, directory_offset;
};

std::expected<std::optional<Zip64Values>, ZipError> read_zip64(Source& src, std::uint64_t pos) {
    if (pos < zip64_locator_len) return std::nullopt;
    std::array<std::byte, zip64_locator_len> locator{};
    if (!src.read_exact_at(pos - zip64_locator_len, locator)) return std::unexpected(ZipError::read_failed);
    if (!starts_with(locator, zip64_locator_sig)) return std::nullopt;
    LeReader l(locator);
    l.skip(4);
    const std::uint32_t record_disk = l.u32();
    l.skip(8);
    const std::uint32_t total_disks = l.u32();
    if (!l.ok() || record_disk != 0 || total_disks > 1) return std::unexpected(ZipError::damaged_record);
    constexpr std::uint64_t tail = zip64_locator_len + zip64_end_record_len;
    if (pos < tail) return std::unexpected(ZipError::damaged_record);
    std::array<std::byte, zip64_end_record_len> record{};
    if (!src.read_exact_at(pos - tail, record)) return std::unexpected(ZipError::read_failed);
    if (!starts_with(record, zip64_end_record_sig)) return std::unexpected(ZipError::damaged_record);
    LeReader r(record);
    r.skip(32);
    Zip64Values v{.entry_count = r.u64(), .directory_size = r.u64(), .directory_offset = r.u64()};
    return v;
}

}  // namespace

std::expected<std::optional<ZipEnd>, ZipError> locate_end_record(Source& src) {
    auto found = find_record(src);
    if (!found) return std::unexpected(found.error());
    if (!*found) return std::nullopt;
    const std::uint64_t pos = **found;

    std::array<std::byte, end_record_len> record{};
    if (!src.read_exact_at(pos, record)) return std::unexpected(ZipError::read_failed);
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
    if (end.directory_offset >= max_directory_offset) return std::unexpected(ZipError::damaged_record);
    if (end.directory_size > before_record || end.directory_offset > before_record - end.directory_size)
        return std::unexpected(ZipError::damaged_record);
    end.archive_start = before_record - end.directory_size - end.directory_offset;
    end.comment_ends_source = checked_add(pos, end_record_len + std::uint64_t{comment_len}) == src.len();
    return end;
}

}  // namespace kestrix::zipcheck
