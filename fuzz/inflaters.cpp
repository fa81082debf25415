// The fast inflaters against zlib on the same bytes: the first byte picks the path, the rest is
// the stream. A gzip member must be refused by both or by neither, and a sound one must give the
// same bytes and stop on the same byte. A whole deflated entry of a declared size must give what
// zlib gives wherever zlib decodes it; libdeflate also decodes some streams whose Huffman tables
// zlib refuses (a run of code lengths past their end), which only the entry's CRC-32 then tells
// apart, as the nesting check does: those are not a finding here. The quick look at an entry's
// head may rule a local header out only where zlib's head read does not give one, counting what
// zlib counts.
#include "zipcheck/archive/entry_data.h"
#include "zipcheck/data/limited_sink.h"
#include "zipcheck/data/peek_reader.h"
#include "zipcheck/data/stream_decoder.h"

#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <vector>

using namespace kestrix::zipcheck;

namespace {

constexpr std::uint64_t output_limit = 1 << 20;

struct Member {
    StreamEnd end;
    Bytes bytes;
    std::size_t left;  // bytes the reader still holds after the member
};

Member decode_member(std::span<const std::byte> in, Inflater inflater) {
    PeekReader reader{InputStream(in)};
    LimitedSink sink(output_limit);
    const StreamEnd end = decode_stream(CompressionKind::gzip, reader, sink, inflater);
    const auto rest = reader.peek(in.size());
    return Member{end, sink.take_bytes(), rest ? rest->size() : 0};
}

void compare_gzip(std::span<const std::byte> in) {
    const Member fast = decode_member(in, Inflater::fastest);
    const Member zlib = decode_member(in, Inflater::zlib);
    if ((fast.end == StreamEnd::complete) != (zlib.end == StreamEnd::complete)) std::abort();
    if (zlib.end == StreamEnd::complete && (fast.bytes != zlib.bytes || fast.left != zlib.left)) std::abort();
}

// zlib alone, raw deflate, at most `limit` bytes: what an entry of that declared size reads to.
// Zero-filled rather than left unset: under the sanitizers a buffer the size of the declared
// entry would otherwise be walked byte by byte at every input.
std::optional<std::vector<std::byte>> zlib_entry(std::span<const std::byte> in, std::size_t limit) {
    z_stream z{};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return std::nullopt;
    std::vector<std::byte> out(limit);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<std::byte*>(in.data()));
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int rc = inflate(&z, Z_FINISH);
    const std::size_t produced = out.size() - z.avail_out;
    inflateEnd(&z);
    if (rc != Z_STREAM_END && produced < limit) return std::nullopt;
    out.resize(produced);
    return out;
}

void compare_entry(std::span<const std::byte> in) {
    if (in.size() < 2) return;
    // Declared sizes above the short reads, where the whole-entry path serves.
    const std::size_t declared = 4097 + (std::to_integer<std::size_t>(in[0]) << 8 | std::to_integer<std::size_t>(in[1])) * 16;
    const auto stream = in.subspan(2);
    MemorySource src(stream);
    ZipEntry entry;
    entry.method = static_cast<std::uint16_t>(Method::deflate);
    entry.compressed_size = stream.size();
    entry.uncompressed_size = declared;
    CheckBudget budget;
    const auto got = read_entry_data(src, entry, 0, declared, {.budget = &budget});
    const auto want = zlib_entry(stream, declared);
    if (want && (!got || !std::ranges::equal(*got, *want))) std::abort();
}

void compare_head(std::span<const std::byte> in) {
    MemorySource src(in);
    ZipEntry entry;
    entry.method = static_cast<std::uint16_t>(Method::deflate);
    entry.compressed_size = in.size();
    entry.uncompressed_size = 4;
    HeadInflater quick_heads, zlib_heads;
    CheckBudget quick_budget, zlib_budget;
    const bool ruled_out = rules_out_local_header(src, entry, 0, 4, quick_budget, quick_heads);
    const auto zlib = read_entry_data(src, entry, 0, 4, {.budget = &zlib_budget, .heads = &zlib_heads});
    if (!ruled_out || !zlib) return;
    if (std::ranges::equal(*zlib, std::span(local_header_sig))) std::abort();
    if (quick_budget.unpack_left() != zlib_budget.unpack_left()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const auto in = std::span(reinterpret_cast<const std::byte*>(data), size);
    switch (data[0] % 3) {
        case 0: compare_gzip(in.subspan(1)); break;
        case 1: compare_entry(in.subspan(1)); break;
        default: compare_head(in.subspan(1)); break;
    }
    return 0;
}
