// zlib, libdeflate and isa-l on the four kinds of work the engine gives an inflater: the 4-byte
// head of every entry, a whole nested entry of known size, a gzip layer of unknown size streamed
// in 64 KiB pieces, and CRC-32 of stored data. Prints figures; nothing here passes or fails.
// The engine takes, for each kind, the fastest library that keeps its rules (docs/performance.md).
// With containers or folders of them as arguments, it also times the heads of their own
// deflated entries, each from its first 512 bytes, as the engine reads them; with --ours ROUNDS
// first, only our decoder runs, for counting its events per head.
#include "zlib_deflate.h"

#include "zipcheck/data/deflate_head.h"

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <span>
#include <vector>

namespace {

using Buffer = std::vector<unsigned char>;
using Clock = std::chrono::steady_clock;

// `window_bits` follows zlib's convention and has to match what the reader expects: -MAX_WBITS
// gives raw deflate with no header or trailer, as in a zip entry, and 16 + MAX_WBITS wraps the
// stream as gzip.
Buffer deflated(const Buffer& in, int level, int window_bits) {
    const std::string packed = kestrix::bench::zlib_deflate(in, level, window_bits);
    return Buffer(packed.begin(), packed.end());
}

// Project-file text like the corpora's: attribute rows with varying numbers.
Buffer xml_text(std::size_t n, std::mt19937& rng) {
    std::string s = "<?xml version=\"1.0\"?>\n<project>\n";
    while (s.size() < n)
        s += "  <item id=\"" + std::to_string(rng() % 1'000'000) + "\" value=\"0." + std::to_string(rng() % 1'000'000) + "\"/>\n";
    // Rows are appended whole, so the loop overshoots. The cut brings the text to exactly `n`
    // bytes, which callers rely on when they fill fixed ranges, and it usually ends in the middle
    // of a row.
    s.resize(n);
    return Buffer(s.begin(), s.end());
}

// Best of `rounds` rounds of `reps` calls, in microseconds per call.
template <typename Work>
double best_us(Work&& work, int reps, int rounds = 5) {
    double best = 1e300;
    for (int r = 0; r < rounds; ++r) {
        const auto start = Clock::now();
        for (int i = 0; i < reps; ++i) work();
        // The minimum is kept because interruptions and cold caches only ever add time to a round.
        // `reps` divides the result, so it must be at least 1.
        best = std::min(best, std::chrono::duration<double, std::micro>(Clock::now() - start).count() / reps);
    }
    return best;
}

// Every row decodes the same raw level-1 stream into the same four bytes, so the rows differ only
// in the library and in how much set-up falls inside the timed call.
void heads_of(const char* what, const Buffer& text) {
    const Buffer packed = deflated(text, 1, -MAX_WBITS);
    // A text that packs to less than 512 bytes is passed whole, which keeps the reads inside
    // `packed`.
    const std::size_t first_piece = std::min<std::size_t>(512, packed.size());
    unsigned char head[4];
    std::printf("4-byte head of a %s, first 512 bytes of input (us per entry):\n", what);
    std::printf("  zlib, state set up per entry     %6.2f\n", best_us([&] {
                    z_stream z{};
                    // Set-up and tear-down are inside the timed call, so this row includes
                    // allocating and freeing zlib's state for every entry. Decoding itself stops
                    // once the four bytes of room are full.
                    inflateInit2(&z, -MAX_WBITS);
                    z.next_in = const_cast<Bytef*>(packed.data());
                    z.avail_in = static_cast<uInt>(first_piece);
                    z.next_out = head;
                    z.avail_out = sizeof head;
                    inflate(&z, Z_NO_FLUSH);
                    inflateEnd(&z);
                }, 20'000));
    z_stream reused{};
    inflateInit2(&reused, -MAX_WBITS);
    std::printf("  zlib, one state reset            %6.2f\n", best_us([&] {
                    // The previous call stopped in mid-stream, so the state must be reset before
                    // new input. The reset keeps the memory already allocated, which is the saving
                    // this row shows against the one above.
                    inflateReset(&reused);
                    reused.next_in = const_cast<Bytef*>(packed.data());
                    reused.avail_in = static_cast<uInt>(first_piece);
                    reused.next_out = head;
                    reused.avail_out = sizeof head;
                    inflate(&reused, Z_NO_FLUSH);
                }, 20'000));
    inflateEnd(&reused);
    // The state holds its tables and buffers inline and is large, so it lives on the heap. It is
    // allocated once, outside the timing, and only its initialisation is counted per entry.
    const auto state = std::make_unique<inflate_state>();
    std::printf("  isa-l, state set up per entry    %6.2f\n", best_us([&] {
                    isal_inflate_init(state.get());
                    state->next_in = const_cast<unsigned char*>(packed.data());
                    state->avail_in = static_cast<std::uint32_t>(first_piece);
                    state->next_out = head;
                    state->avail_out = sizeof head;
                    isal_inflate(state.get());
                }, 20'000));
    const auto piece = std::as_bytes(std::span(packed).first(first_piece));
    std::printf("  ours, the first piece            %6.2f\n", best_us([&] {
                    const auto got = kestrix::zipcheck::decode_deflate_head(piece, sizeof head);
                    std::memcpy(head, got.bytes.data(), sizeof head);
                }, 20'000));
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    std::printf("  libdeflate, room for 4 bytes     %6.2f\n", best_us([&] {
                    std::size_t in_n = 0, out_n = 0;
                    // libdeflate has no streaming: running out of room is an error result, not a
                    // pause that can be resumed. That outcome is expected here, so the return
                    // value is not looked at.
                    libdeflate_deflate_decompress_ex(d, packed.data(), first_piece, head, sizeof head, &in_n, &out_n);
                }, 20'000));
    Buffer whole(text.size());
    std::printf("  libdeflate, the whole entry      %6.2f\n", best_us([&] {
                    std::size_t n = 0;
                    // Unlike the other rows, this one reads all of `packed` and needs room for all
                    // of the text: it is the price of a head when the entry is unpacked in full.
                    libdeflate_deflate_decompress(d, packed.data(), packed.size(), whole.data(), whole.size(), &n);
                }, 20'000));
    libdeflate_free_decompressor(d);
}

void heads(std::mt19937& rng) {
    heads_of("3 KB text entry", xml_text(3000, rng));
    // Half noise, half text, as measured data with labels: every literal in the first block's code.
    Buffer mixed(6000);
    // Noise fills bytes 0 to 2999 and the text copied below fills 3000 to 5999, so the four bytes
    // decoded come from the noise.
    for (std::size_t i = 0; i < 3000; ++i) mixed[i] = static_cast<unsigned char>(rng());
    const Buffer text = xml_text(3000, rng);
    std::copy(text.begin(), text.end(), mixed.begin() + 3000);
    heads_of("6 KB entry of half noise, half text", mixed);
}

// Each library gets the complete input and an output buffer of exactly the unpacked size, so one
// call does the whole entry. 100,000 bytes of text and 100,000 of noise make the 200 KB.
void whole_entries(std::mt19937& rng) {
    Buffer text = xml_text(100'000, rng);
    Buffer noise(100'000);
    for (auto& b : noise) b = static_cast<unsigned char>(rng());
    text.insert(text.end(), noise.begin(), noise.end());
    const Buffer packed = deflated(text, 1, -MAX_WBITS);
    Buffer out(text.size());
    // This is a count of bytes, not megabytes: bytes divided by microseconds are already MB/s.
    // 200,000 bytes in 100 us, for example, print as 2000.
    const double mb = static_cast<double>(text.size());
    std::printf("whole 200 KB entry of known size, half text, half noise (MB/s of output):\n");
    std::printf("  zlib        %6.0f\n", mb / best_us([&] {
                    z_stream z{};
                    inflateInit2(&z, -MAX_WBITS);
                    z.next_in = const_cast<Bytef*>(packed.data());
                    z.avail_in = static_cast<uInt>(packed.size());
                    z.next_out = out.data();
                    z.avail_out = static_cast<uInt>(out.size());
                    // Z_FINISH tells zlib that all the input and enough room are present, so it
                    // can finish in one call without keeping a sliding window for later ones.
                    inflate(&z, Z_FINISH);
                    inflateEnd(&z);
                }, 200));
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    std::printf("  libdeflate  %6.0f\n", mb / best_us([&] {
                    std::size_t n = 0;
                    libdeflate_deflate_decompress(d, packed.data(), packed.size(), out.data(), out.size(), &n);
                }, 200));
    libdeflate_free_decompressor(d);
    const auto state = std::make_unique<inflate_state>();
    std::printf("  isa-l       %6.0f\n", mb / best_us([&] {
                    isal_inflate_init(state.get());
                    state->next_in = const_cast<unsigned char*>(packed.data());
                    state->avail_in = static_cast<std::uint32_t>(packed.size());
                    state->next_out = out.data();
                    state->avail_out = static_cast<std::uint32_t>(out.size());
                    isal_inflate(state.get());
                }, 200));
}

// 32 parts of 1 MiB make 32 MiB of content. One call takes long enough to time by itself, so each
// row runs three rounds of a single call.
void gzip_layer(std::mt19937& rng) {
    Buffer content;
    for (int i = 0; i < 32; ++i) {
        const Buffer part = xml_text(1 << 20, rng);
        content.insert(content.end(), part.begin(), part.end());
    }
    const Buffer packed = deflated(content, 6, 16 + MAX_WBITS);
    // Each piece overwrites the one before. That works because a streaming inflater keeps the
    // history it needs for back-references in its own state.
    Buffer piece(65'536);
    const double mb = static_cast<double>(content.size());
    std::printf("gzip layer, %zu MiB unpacking to %zu MiB, streamed in 64 KiB pieces (MB/s of output):\n",
                packed.size() >> 20, content.size() >> 20);
    std::printf("  zlib        %6.0f\n", mb / best_us([&] {
                    z_stream z{};
                    inflateInit2(&z, 16 + MAX_WBITS);
                    z.next_in = const_cast<Bytef*>(packed.data());
                    z.avail_in = static_cast<uInt>(packed.size());
                    int rc = Z_OK;
                    // Z_OK means there is more to come. The end of the stream and every error
                    // return something else, so both end the loop. 32 MiB in pieces of 64 KiB
                    // takes at least 512 calls.
                    while (rc == Z_OK) {
                        z.next_out = piece.data();
                        z.avail_out = static_cast<uInt>(piece.size());
                        rc = inflate(&z, Z_NO_FLUSH);
                    }
                    inflateEnd(&z);
                }, 1, 3));
    const auto state = std::make_unique<inflate_state>();
    std::printf("  isa-l       %6.0f\n", mb / best_us([&] {
                    isal_inflate_init(state.get());
                    // This must come after the initialisation, which sets the state to raw
                    // deflate. With this flag isa-l reads the gzip header and checks the trailer
                    // itself.
                    state->crc_flag = ISAL_GZIP;
                    state->next_in = const_cast<unsigned char*>(packed.data());
                    state->avail_in = static_cast<std::uint32_t>(packed.size());
                    int rc = ISAL_DECOMP_OK;
                    // isa-l returns ISAL_DECOMP_OK at the end of the stream as well, so the return
                    // code alone would never end the loop. The block state tells when the member
                    // is finished.
                    while (rc == ISAL_DECOMP_OK && state->block_state != ISAL_BLOCK_FINISH) {
                        state->next_out = piece.data();
                        state->avail_out = static_cast<std::uint32_t>(piece.size());
                        rc = isal_inflate(state.get());
                    }
                }, 1, 3));
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    Buffer whole(content.size());
    std::printf("  libdeflate  %6.0f  (only with the size known in advance, the whole output in memory)\n",
                mb / best_us([&] {
                    std::size_t n = 0;
                    libdeflate_gzip_decompress(d, packed.data(), packed.size(), whole.data(), whole.size(), &n);
                }, 1, 3));
    libdeflate_free_decompressor(d);
}

void crc32_of_stored(std::mt19937& rng) {
    Buffer data(8 << 20);
    for (auto& b : data) b = static_cast<unsigned char>(rng());
    const double mb = static_cast<double>(data.size());
    // Storing each checksum in a volatile keeps the compiler from dropping calls whose results are
    // otherwise unused.
    volatile std::uint32_t sink = 0;
    std::printf("CRC-32 of 8 MiB (MB/s):\n");
    std::printf("  zlib        %6.0f\n", mb / best_us([&] { sink = static_cast<std::uint32_t>(crc32_z(0, data.data(), data.size())); }, 20));
    std::printf("  libdeflate  %6.0f\n", mb / best_us([&] { sink = libdeflate_crc32(0, data.data(), data.size()); }, 20));
    // isa-l has several CRC-32 variants. This one uses the reflected polynomial of gzip and zip,
    // so it does the same work as the two calls above.
    std::printf("  isa-l       %6.0f\n", mb / best_us([&] { sink = crc32_gzip_refl(0, data.data(), data.size()); }, 20));
    (void)sink;
}

// The first 512 bytes of every deflated entry's data that a local header in the file announces.
void collect_heads(const std::filesystem::path& file, std::vector<Buffer>& pieces, std::size_t most) {
    // A file that cannot be opened reads as empty, so it adds no heads and raises no error.
    std::ifstream in(file, std::ios::binary);
    const Buffer bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Reads a little-endian 16-bit field. It checks no bounds: the caller must make sure that `at
    // + 1` is inside the file.
    auto u16 = [&](std::size_t at) { return static_cast<unsigned>(bytes[at] | bytes[at + 1] << 8); };
    // The fixed part of a local header is 30 bytes, so this bound covers every field read below,
    // the last at offsets 28 and 29. Moving on by one byte even after a match also finds the
    // headers of archives stored inside this one.
    for (std::size_t at = 0; at + 30 <= bytes.size() && pieces.size() < most; ++at) {
        // Offset 8 holds the compression method, and 8 is deflate.
        if (std::memcmp(bytes.data() + at, "PK\x03\x04", 4) != 0 || u16(at + 8) != 8) continue;
        // The data follows the name and the extra field, whose lengths are at offsets 26 and 28. A
        // header at 100 with a 9-byte name and no extra field puts the data at 139.
        const std::size_t data = at + 30 + u16(at + 26) + u16(at + 28);
        if (data >= bytes.size()) continue;
        // The entry's packed size is not consulted, so the piece of a short entry runs on into the
        // bytes after it.
        const std::size_t n = std::min<std::size_t>(512, bytes.size() - data);
        pieces.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(data), bytes.begin() + static_cast<std::ptrdiff_t>(data + n));
    }
}

std::vector<Buffer> corpus_pieces(int first, int argc, char** argv) {
    // The limit is shared by all the paths given, and holds the pieces to about 25.6 MB at 512
    // bytes each. Directory order is unspecified, so past the limit the choice of heads can vary
    // between machines.
    constexpr std::size_t most = 50'000;
    std::vector<Buffer> pieces;
    for (int i = first; i < argc; ++i) {
        const std::filesystem::path root(argv[i]);
        if (std::filesystem::is_directory(root)) {
            for (const auto& f : std::filesystem::recursive_directory_iterator(root))
                if (f.is_regular_file()) collect_heads(f.path(), pieces, most);
        } else {
            collect_heads(root, pieces, most);
        }
    }
    return pieces;
}

// Our decoder alone, `rounds` times over every head: for counting events per head (`perf stat`
// with two round counts, the difference divided by heads and rounds).
void ours_only(int rounds, const std::vector<Buffer>& pieces) {
    // Start-up and file reading cost the same for any round count, so they cancel in the
    // difference. With 1000 heads, runs of 10 and 30 rounds differ by 20,000 decodes.
    volatile unsigned sink = 0;
    for (int r = 0; r < rounds; ++r)
        for (const Buffer& p : pieces)
            sink = sink + static_cast<unsigned>(kestrix::zipcheck::decode_deflate_head(std::as_bytes(std::span(p)), 4).produced);
    std::printf("%d rounds over %zu heads\n", rounds, pieces.size());
}

void corpus_heads(const std::vector<Buffer>& pieces) {
    // Both divisions by the number of pieces below need at least one.
    if (pieces.empty()) return;
    std::size_t differ = 0;
    z_stream z{};
    inflateInit2(&z, -MAX_WBITS);
    auto zlib_head = [&](const Buffer& p, unsigned char* out) {
        inflateReset(&z);
        z.next_in = const_cast<Bytef*>(p.data());
        z.avail_in = static_cast<uInt>(p.size());
        z.next_out = out;
        z.avail_out = 4;
        inflate(&z, Z_NO_FLUSH);
        // The room used up is the number of bytes produced, which is below 4 when the entry is
        // shorter or its data does not decode.
        return 4 - z.avail_out;
    };
    for (const Buffer& p : pieces) {
        unsigned char want[4]{};
        const std::size_t n = zlib_head(p, want);
        const auto got = kestrix::zipcheck::decode_deflate_head(std::as_bytes(std::span(p)), 4);
        // The counts are compared first, so memcmp looks only at bytes that both decoders
        // produced. Differences are counted and printed but do not change the exit status.
        if (got.produced != n || std::memcmp(got.bytes.data(), want, n) != 0) ++differ;
    }
    // Keeps a round near 200,000 heads whatever the input: 500 pieces get 400 passes, 50,000 get
    // 4.
    const int reps = static_cast<int>(std::max<std::size_t>(1, 200'000 / pieces.size()));
    // One timed call goes over all the pieces, so its time is scaled to a single entry: 100 us for
    // 500 pieces prints as 0.200.
    const double per = 1.0 / static_cast<double>(pieces.size());
    unsigned char out[4];
    volatile unsigned sink = 0;
    std::printf("4-byte heads of the %zu deflated entries given, first 512 bytes of input (us per entry):\n", pieces.size());
    std::printf("  zlib, one state reset            %6.3f\n", per * best_us([&] {
                    for (const Buffer& p : pieces) sink = sink + static_cast<unsigned>(zlib_head(p, out));
                }, reps));
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    std::printf("  libdeflate, room for 4 bytes     %6.3f\n", per * best_us([&] {
                    for (const Buffer& p : pieces) {
                        std::size_t in_n = 0, out_n = 0;
                        libdeflate_deflate_decompress_ex(d, p.data(), p.size(), out, 4, &in_n, &out_n);
                        sink = sink + static_cast<unsigned>(out_n);
                    }
                }, reps));
    libdeflate_free_decompressor(d);
    std::printf("  ours, the first piece            %6.3f\n", per * best_us([&] {
                    for (const Buffer& p : pieces)
                        sink = sink + static_cast<unsigned>(kestrix::zipcheck::decode_deflate_head(std::as_bytes(std::span(p)), 4).produced);
                }, reps));
    std::printf("  heads that differ from zlib's: %zu\n", differ);
    // `zlib_head` uses this state for the comparison and again in the timed row, so it is released
    // only here.
    inflateEnd(&z);
}

}  // namespace

int main(int argc, char** argv) {
    // inflate_bench --ours ROUNDS DIR...: only our decoder, for event counts.
    if (argc > 2 && std::strcmp(argv[1], "--ours") == 0) {
        ours_only(std::atoi(argv[2]), corpus_pieces(3, argc, argv));
        return 0;
    }
    if (argc > 1) {
        corpus_heads(corpus_pieces(1, argc, argv));
        return 0;
    }
    // The fixed seed gives the same data on every run. The four parts draw from this one generator
    // in turn, so reordering them or changing how much one draws changes the input of those after
    // it.
    std::mt19937 rng(16);
    heads(rng);
    whole_entries(rng);
    gzip_layer(rng);
    crc32_of_stored(rng);
}
