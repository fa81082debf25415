// Our own head decoder against zlib on every input: the first byte gives the room (1 to 4 bytes)
// and how the entry's bytes are served, the rest is the stream. The decoder alone must stop
// where one inflate call over the same bytes stops, with the same bytes; the entry's quick head
// must give the bytes or the refusal zlib's head read gives, and count what it counts.
#include "zipcheck/archive/entry_data.h"
#include "zipcheck/archive/entry_head.h"
#include "zipcheck/data/deflate_head.h"

#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

using namespace kestrix::zipcheck;

namespace {

/// Serves its bytes only by reads, and fails every read that reaches `fail_from`.
class ReadOnlySource final : public Source {
public:
    ReadOnlySource(std::span<const std::byte> bytes, std::uint64_t fail_from) : memory_(bytes), fail_from_(fail_from) {}
    [[nodiscard]] std::uint64_t len() const override { return memory_.len(); }
    [[nodiscard]] ReadResult read_exact_at(std::uint64_t offset, std::span<std::byte> buffer) override {
        if (offset + buffer.size() > fail_from_) return std::unexpected(ReadError{ReadErrorKind::os_error, 5});
        return memory_.read_exact_at(offset, buffer);
    }

private:
    MemorySource memory_;
    std::uint64_t fail_from_;
};

void compare_with_one_inflate(std::span<const std::byte> in, std::size_t limit) {
    z_stream z{};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return;
    std::array<std::byte, deflate_head_max> out{};
    z.next_in = reinterpret_cast<Bytef*>(const_cast<std::byte*>(in.data()));
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(limit);
    const int rc = inflate(&z, Z_NO_FLUSH);
    const std::size_t produced = limit - z.avail_out;
    inflateEnd(&z);
    const HeadEnd want = rc == Z_STREAM_END  ? HeadEnd::stream_end
                         : rc == Z_DATA_ERROR ? HeadEnd::damaged
                         : produced == limit  ? HeadEnd::filled
                                              : HeadEnd::input_short;
    const DeflateHead got = decode_deflate_head(in, limit);
    if (got.end != want || got.produced != produced) std::abort();
    if (!std::ranges::equal(got.out(), std::span(out).first(produced))) std::abort();
}

void compare_with_head_read(Source& src, std::size_t stream_len, std::size_t limit) {
    ZipEntry entry;
    entry.method = static_cast<std::uint16_t>(Method::deflate);
    entry.compressed_size = stream_len;
    entry.uncompressed_size = limit;
    CheckBudget quick_budget, zlib_budget;
    HeadInflater heads;
    const auto quick = quick_deflated_head(src, entry, 0, limit, quick_budget);
    if (!quick) {
        if (quick_budget.unpack_left() != CheckBudget{}.unpack_left()) std::abort();
        return;
    }
    const auto zlib = read_entry_data(src, entry, 0, limit, {.budget = &zlib_budget, .heads = &heads});
    if (quick->refused != !zlib) std::abort();
    if (zlib && !std::ranges::equal(quick->head.out(), *zlib)) std::abort();
    if (quick_budget.unpack_left() != zlib_budget.unpack_left()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t limit = 1 + data[0] % deflate_head_max;
    const auto stream = std::span(reinterpret_cast<const std::byte*>(data), size).subspan(1);
    compare_with_one_inflate(stream, limit);
    compare_with_one_inflate(stream.first(std::min<std::size_t>(stream.size(), head_first_piece_len)), limit);
    MemorySource in_place(stream);
    compare_with_head_read(in_place, stream.size(), limit);
    // By reads, failing from somewhere the byte after the room chose.
    const std::uint64_t fail_from = (data[0] >> 2) == 0 ? UINT64_MAX : std::uint64_t(data[0] >> 2) * 16;
    ReadOnlySource by_reads(stream, fail_from);
    compare_with_head_read(by_reads, stream.size(), limit);
    return 0;
}
