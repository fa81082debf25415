// Prints the data layer's memory and speed figures. Not a test: nothing here passes or fails.
#include "zipcheck/data/layers.h"
#include "zipcheck/data/limited_sink.h"
#include "zipcheck/source/file_source.h"
#include "zipcheck/source/source.h"
#include "zlib_deflate.h"

#include <bzlib.h>
#include <lzma.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace zc = kestrix::zipcheck;
using zc::Bytes;
using Clock = std::chrono::steady_clock;

namespace {

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

double mib(double bytes) { return bytes / (1024.0 * 1024.0); }

/// Counts what is asked of the source it wraps.
class CountingSource final : public zc::Source {
public:
    // Keeps only a reference, so the wrapped source must outlive this object.
    explicit CountingSource(zc::Source& inner) : inner_(inner) {}
    [[nodiscard]] std::uint64_t len() const override { return inner_.len(); }
    [[nodiscard]] zc::ReadResult read_exact_at(std::uint64_t offset, std::span<std::byte> buffer) override {
        // Counted before the call is passed on, so a read that fails is counted too, with the full
        // size that was asked for.
        ++reads;
        bytes += buffer.size();
        return inner_.read_exact_at(offset, buffer);
    }
    std::uint64_t reads = 0;
    std::uint64_t bytes = 0;

private:
    zc::Source& inner_;
};

// Text that compresses about as well as XML: words from a small vocabulary, with numbers.
Bytes xml_like(std::size_t n) {
    static const char* const words[] = {"<entry ", "name=\"", "value=\"", "\"/>\n", "scan", "part", "0.25",
                                        "1024", "layer", "<group>", "</group>\n", "id=\"", "kt"};
    // The fixed seed gives the same text in every run, which keeps figures comparable. The
    // generator's sequence is set by the C++ standard, and a plain remainder adds nothing that
    // varies between libraries.
    std::mt19937 gen(42);
    Bytes out;
    out.reserve(n);
    while (out.size() < n) {
        const char* w = words[gen() % std::size(words)];
        // Both loops stop at n, so the result is exactly n bytes long, even if that cuts a word or
        // a number short.
        for (const char* p = w; *p && out.size() < n; ++p) out.push_back(static_cast<std::byte>(*p));
        if (gen() % 4 == 0) {
            const std::string num = std::to_string(gen() % 100000);
            for (char c : num)
                if (out.size() < n) out.push_back(static_cast<std::byte>(c));
        }
    }
    return out;
}

// Linux: "5" in clear_refs resets the peak resident size, which /proc/self/status then reports as VmHWM.
void reset_peak_rss() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Six characters are the length of the label. stol then skips the blanks and stops at the unit, so
// "VmHWM:   5120 kB" gives 5120. The result is -1 if there is no such line.
long peak_rss_kib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

long current_rss_kib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

// An xz stream of 1 MiB whose block header announces a dictionary of 4 GiB - 1.
Bytes xz_declaring_huge_dictionary() {
    const Bytes content = xml_like(1 << 20);
    // liblzma's bound for a single-call encode, so the output fits even if the content does not
    // compress.
    Bytes b(lzma_stream_buffer_bound(content.size()));
    std::size_t pos = 0;
    if (lzma_easy_buffer_encode(1, LZMA_CHECK_CRC64, nullptr, reinterpret_cast<const std::uint8_t*>(content.data()),
                                content.size(), reinterpret_cast<std::uint8_t*>(b.data()), &pos, b.size()) != LZMA_OK)
        return {};
    b.resize(pos);
    // The block header follows the 12-byte stream header. Its first byte stores the size in units
    // of four bytes, less one: a stored 2 means (2 + 1) * 4 = 12 bytes.
    const std::size_t header_len = (std::to_integer<std::size_t>(b[12]) + 1) * 4;
    // Starts after the size and flags bytes and stays clear of the four CRC bytes at the end. It
    // searches because optional size fields may stand before the filter entry.
    for (std::size_t i = 14; i + 2 < 12 + header_len - 4; ++i) {
        // 0x21 is the LZMA2 filter and 0x01 the length of its properties, so the byte after them
        // is the dictionary size. The value 40 is the format's code for 4 GiB - 1, the largest it
        // can express.
        if (b[i] == std::byte{0x21} && b[i + 1] == std::byte{0x01}) {
            b[i + 2] = std::byte{40};
            break;
        }
    }
    // The header carries its own CRC-32, stored low byte first. Without a new one the decoder
    // would reject the changed header before it looked at the dictionary size.
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(b.data() + 12), static_cast<uInt>(header_len - 4));
    for (std::size_t i = 0; i < 4; ++i) b[12 + header_len - 4 + i] = static_cast<std::byte>(crc >> (8 * i));
    return b;
}

void declared_dictionary() {
    std::printf("== xz stream of 1 MiB content declaring a 4 GiB dictionary\n");
    const Bytes packed = xz_declaring_huge_dictionary();
    zc::MemorySource src(packed);
    // Reset only after the stream has been built, because the encoder's own memory would otherwise
    // set the peak.
    reset_peak_rss();
    const long before = current_rss_kib();
    // The output is still held when the peak is read below, so the peak includes the decoded bytes
    // as well as the decoder's working memory.
    const zc::LayerOutput out = zc::decode_layer(zc::CompressionKind::xz, zc::InputStream(src), zc::layer_output_cap + 1);
    std::printf("decoded %zu bytes (failed %d); resident memory %ld KiB before, peak %ld KiB while decoding\n\n",
                out.bytes.size(), out.failed, before, peak_rss_kib());
}

void sink_growth() {
    std::printf("== LimitedSink growth (limit 1,000,000 bytes, 65,536-byte writes)\n");
    // The limit is no multiple of the write size: 15 pieces make 983,040 bytes and the sixteenth
    // would reach 1,048,576. The last write therefore crosses the limit part of the way through.
    zc::LimitedSink sink(1'000'000);
    const Bytes piece(65'536, std::byte{'x'});
    std::size_t last = 0;
    int writes = 0;
    std::string steps;
    for (;;) {
        ++writes;
        const bool ok = sink.write(piece).has_value();
        // Looked at before the result of the write, so that growth caused by the refused write is
        // listed too. Only changes of capacity are recorded.
        if (sink.capacity() != last) {
            steps += (steps.empty() ? "" : " -> ") + std::to_string(sink.capacity());
            last = sink.capacity();
        }
        if (!ok) break;
    }
    std::printf("capacity steps: %s\n", steps.c_str());
    std::printf("writes: %d, held: %zu, largest capacity: %zu, limit_exceeded: %d\n", writes, sink.bytes().size(),
                sink.capacity(), sink.limit_exceeded());

    // A single write about 38 times the limit shows whether the capacity follows the limit or the
    // size of the request.
    zc::LimitedSink one_shot(262'144);
    const Bytes big(10'000'000, std::byte{'y'});
    (void)one_shot.write(big);
    std::printf("one 10,000,000-byte write into a 262,144 limit: held %zu, capacity %zu\n\n", one_shot.bytes().size(),
                one_shot.capacity());
}

void read_range_clipping() {
    std::printf("== read_range clipping (source of 1,000 bytes)\n");
    zc::MemorySource src(Bytes(1000, std::byte{'a'}));
    const struct {
        std::uint64_t offset, max;
    } asks[] = {{0, 512}, {0, UINT64_MAX}, {900, 4'294'967'295ull}, {5000, UINT64_MAX}};
    // The four cases are a range inside the source, one from the start with no real bound, one
    // with only 100 bytes left, and one that starts past the end. In the last, offset plus max
    // would wrap around to 4,999.
    for (const auto& a : asks) {
        const auto r = zc::read_range(src, a.offset, a.max);
        // The reserved column shows whether memory was set aside for what was asked or for what
        // exists. A failed read prints as zero in both columns.
        std::printf("offset %5llu, max %20llu -> %zu bytes, %zu reserved\n", static_cast<unsigned long long>(a.offset),
                    static_cast<unsigned long long>(a.max), r ? r->size() : 0, r ? r->capacity() : 0);
    }
    std::printf("\n");
}

std::filesystem::path write_big_gzip(std::uint64_t content_len) {
    const auto path = std::filesystem::temp_directory_path() / ("kestrix-bench-" + std::to_string(::getpid()) + ".gz");
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    z_stream z{};
    // Adding 16 to the window bits makes zlib write a gzip header and trailer. Level 1 keeps the
    // time for preparing the file short.
    deflateInit2(&z, 1, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // One piece is repeated for the whole content. The copies are 1 MiB apart, beyond deflate's 32
    // KiB window, so they cannot be matched against each other and the file does not shrink to
    // almost nothing.
    const Bytes chunk = xml_like(1 << 20);
    std::vector<unsigned char> packed(1 << 20);
    for (std::uint64_t done = 0; done < content_len; done += chunk.size()) {
        // The content is rounded up to whole chunks. 1 GiB is exactly 1,024 of them, and only the
        // last is sent with Z_FINISH, which ends the stream.
        const bool last = done + chunk.size() >= content_len;
        z.next_in = reinterpret_cast<Bytef*>(const_cast<std::byte*>(chunk.data()));
        z.avail_in = static_cast<uInt>(chunk.size());
        do {
            z.next_out = packed.data();
            z.avail_out = static_cast<uInt>(packed.size());
            deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            out.write(reinterpret_cast<const char*>(packed.data()), static_cast<std::streamsize>(packed.size() - z.avail_out));
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    // The file stream is closed on return, so the caller sees the final size.
    return path;
}

void head_of_big_gzip() {
    std::printf("== decompress_head of a gzip file with 1 GiB of content\n");
    auto start = Clock::now();
    const auto path = write_big_gzip(1ull << 30);
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    std::printf("wrote %s: %.1f MiB compressed, in %.1f s\n", path.c_str(), mib(static_cast<double>(size)),
                seconds_since(start));
    {
        auto file = zc::open_file_source(path);
        if (!file) {
            std::printf("cannot open it\n");
        } else {
            // Two counts are compared here: the reads the decoder asks for, taken by this wrapper,
            // and the positioned reads that the file source makes to serve them.
            CountingSource counted(*file);
            start = Clock::now();
            const Bytes head = zc::decompress_head(counted, zc::CompressionKind::gzip);
            const double took = seconds_since(start);
            std::printf("output %zu bytes; read %llu bytes of %llu (%.3f%%) in %llu reads, %llu positioned; %.2f ms\n\n",
                        head.size(), static_cast<unsigned long long>(counted.bytes),
                        static_cast<unsigned long long>(size), 100.0 * static_cast<double>(counted.bytes) / static_cast<double>(size),
                        static_cast<unsigned long long>(counted.reads),
                        static_cast<unsigned long long>(file->positioned_reads()), took * 1000);
        }
    }
    std::filesystem::remove(path, ec);
}

// The libraries on their own: their streaming interfaces over the whole input in memory, output in
// 65,536-byte pieces kept in a buffer that grows by doubling, as any decoder of unknown output size must.
struct Kept {
    Bytes out;
    std::vector<std::byte> piece = std::vector<std::byte>(65'536);
    void keep(std::size_t n) {
        // Capacity goes 65,536, 131,072, 262,144 and so on. The second argument of max covers the
        // empty buffer, where doubling gives 0. The insert below then never reallocates.
        if (out.capacity() < out.size() + n) out.reserve(std::max(2 * out.capacity(), out.size() + n));
        out.insert(out.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(n));
    }
};

std::size_t bare_gzip(const Bytes& in) {
    Kept kept;
    z_stream z{};
    inflateInit2(&z, 16 + MAX_WBITS);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<std::byte*>(in.data()));
    // zlib counts input in 32 bits, so an input must be smaller than 4 GiB.
    z.avail_in = static_cast<uInt>(in.size());
    int ret = Z_OK;
    // Any code but Z_OK ends the loop: the normal end of the stream, an error, or input that stops
    // short. Only one gzip member is decoded, which is what pack writes.
    while (ret == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(kept.piece.data());
        z.avail_out = static_cast<uInt>(kept.piece.size());
        ret = inflate(&z, Z_NO_FLUSH);
        // Only the part of the piece that was filled is kept, since the last one is usually not
        // full.
        kept.keep(kept.piece.size() - z.avail_out);
    }
    inflateEnd(&z);
    return kept.out.size();
}

// The same loop as for gzip. The input must hold a complete stream, as the loop is left only on a
// return other than BZ_OK.
std::size_t bare_bzip2(const Bytes& in) {
    Kept kept;
    bz_stream bz{};
    BZ2_bzDecompressInit(&bz, 0, 0);
    bz.next_in = reinterpret_cast<char*>(const_cast<std::byte*>(in.data()));
    bz.avail_in = static_cast<unsigned>(in.size());
    int ret = BZ_OK;
    while (ret == BZ_OK) {
        bz.next_out = reinterpret_cast<char*>(kept.piece.data());
        bz.avail_out = static_cast<unsigned>(kept.piece.size());
        ret = BZ2_bzDecompress(&bz);
        kept.keep(kept.piece.size() - bz.avail_out);
    }
    BZ2_bzDecompressEnd(&bz);
    return kept.out.size();
}

std::size_t bare_xz(const Bytes& in) {
    Kept kept;
    lzma_stream lz = LZMA_STREAM_INIT;
    // UINT64_MAX lifts liblzma's memory limit, so that no input is refused for its dictionary
    // size.
    if (lzma_stream_decoder(&lz, UINT64_MAX, 0) != LZMA_OK) return 0;
    lz.next_in = reinterpret_cast<const std::uint8_t*>(in.data());
    lz.avail_in = in.size();
    lzma_ret ret = LZMA_OK;
    while (ret == LZMA_OK) {
        lz.next_out = reinterpret_cast<std::uint8_t*>(kept.piece.data());
        lz.avail_out = kept.piece.size();
        // LZMA_FINISH can be given from the first call, because the whole input is already there.
        // The loop ends with LZMA_STREAM_END or an error.
        ret = lzma_code(&lz, LZMA_FINISH);
        kept.keep(kept.piece.size() - lz.avail_out);
    }
    lzma_end(&lz);
    return kept.out.size();
}

// The ceiling: one call into a buffer of the output's size, known in advance (no layer decoder knows it).
std::size_t presized_gzip(const Bytes& in, Bytes& out) {
    z_stream z{};
    inflateInit2(&z, 16 + MAX_WBITS);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<std::byte*>(in.data()));
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    // With Z_FINISH and room for the whole output, inflate can finish in this one call. The caller
    // must size the buffer to at least the content's length.
    inflate(&z, Z_FINISH);
    const std::size_t n = z.total_out;
    inflateEnd(&z);
    return n;
}

Bytes pack(zc::CompressionKind kind, const Bytes& in) {
    // Room for half as much again plus 64 KiB, as the two buffer encoders below need their space
    // in advance. 32 MiB of content gets 48 MiB and 64 KiB.
    Bytes out(in.size() + in.size() / 2 + (1 << 16));
    if (kind == zc::CompressionKind::gzip) {
        const std::string packed = kestrix::bench::zlib_deflate(
            std::string_view(reinterpret_cast<const char*>(in.data()), in.size()), 6, 16 + MAX_WBITS);
        out.resize(packed.size());
        std::memcpy(out.data(), packed.data(), packed.size());
    } else if (kind == zc::CompressionKind::bzip2) {
        // Goes in as the room available and comes back as the compressed length.
        auto len = static_cast<unsigned>(out.size());
        BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(out.data()), &len,
                                 reinterpret_cast<char*>(const_cast<std::byte*>(in.data())),
                                 static_cast<unsigned>(in.size()), 9, 0, 0);
        out.resize(len);
    } else {
        std::size_t pos = 0;
        // A failed encode gives an empty result, which then shows up as differing output in the
        // throughput table.
        if (lzma_easy_buffer_encode(3, LZMA_CHECK_CRC64, nullptr, reinterpret_cast<const std::uint8_t*>(in.data()),
                                in.size(), reinterpret_cast<std::uint8_t*>(out.data()), &pos, out.size()) != LZMA_OK)
            pos = 0;
        out.resize(pos);
    }
    return out;
}

template <typename F>
double best_of(int runs, F&& f) {
    // The fastest run is the one least disturbed by other work on the machine. Everything f does
    // counts, its setup included.
    double best = 1e9;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        f();
        best = std::min(best, seconds_since(start));
    }
    return best;
}

void layer_throughput() {
    std::printf("== decode_layer against the bare library: same input in memory, best of 3, MiB/s of output\n");
    const Bytes content = xml_like(32u << 20);
    // Pairs each format with its bare loop, so that both sides decode the same packed bytes.
    const struct {
        zc::CompressionKind kind;
        std::size_t (*bare)(const Bytes&);
    } rows[] = {{zc::CompressionKind::gzip, bare_gzip}, {zc::CompressionKind::bzip2, bare_bzip2},
                {zc::CompressionKind::xz, bare_xz}};
    for (const auto& row : rows) {
        const Bytes packed = pack(row.kind, content);
        std::size_t bare_n = 0, ours_n = 0;
        const double bare = best_of(3, [&] { bare_n = row.bare(packed); });
        const double ours = best_of(3, [&] {
            // A new source for each run, since a run reads its input to the end. Creating it is
            // part of the time measured.
            zc::MemorySource src(packed);
            ours_n = zc::decode_layer(row.kind, zc::InputStream(src), zc::layer_output_cap + 1).bytes.size();
        });
        // The percentage compares speeds: bare 0.100 s against 0.125 s gives 100 * (0.8 - 1) =
        // -20%. The warning compares output lengths, not the bytes themselves.
        std::printf("%-6s %5.1f MiB in: bare library %7.1f MiB/s, decode_layer %7.1f MiB/s (%+.1f%%)%s\n",
                    std::string(zc::compression_name(row.kind)).c_str(), mib(static_cast<double>(packed.size())),
                    mib(static_cast<double>(bare_n)) / bare, mib(static_cast<double>(ours_n)) / ours,
                    100.0 * (bare / ours - 1.0), bare_n == ours_n && ours_n == content.size() ? "" : "  OUTPUT DIFFERS");
        if (row.kind == zc::CompressionKind::gzip) {
            // Allocated and filled with zeros before the timing, so its memory pages are already
            // in place and page faults do not count against the ceiling.
            Bytes out(content.size());
            const double ceiling = best_of(3, [&] { (void)presized_gzip(packed, out); });
            std::printf("       ceiling, one inflate call into a warm buffer of the known output size: %7.1f MiB/s\n",
                        mib(static_cast<double>(content.size())) / ceiling);
        }
    }
    std::printf("\n");
}

void block_cache() {
    std::printf("== FileSource block cache over the reads of an archive walk\n");
    // 20,000 entries of 1 KiB each, then their central directory: the walk reads every 46-byte
    // central header in order and, for each, the 30-byte local header and its name at the entry.
    constexpr std::size_t entries = 20'000, entry_len = 1024, central_len = 80;
    const auto path = std::filesystem::temp_directory_path() / ("kestrix-bench-" + std::to_string(::getpid()) + ".zip");
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        // The contents do not matter, because nothing here parses them; only offsets and sizes
        // count. The length is 20,480,000 + 1,600,000 + 22 = 22,080,022 bytes.
        const std::string filler(entries * entry_len + entries * central_len + 22, 'z');
        out.write(filler.data(), static_cast<std::streamsize>(filler.size()));
    }
    auto file = zc::open_file_source(path);
    if (!file) return;
    std::uint64_t reads = 0;
    std::byte buf[46];
    const std::uint64_t cd = entries * entry_len;
    (void)file->read_exact_at(file->len() - 22, std::span(buf, 22));
    ++reads;
    // Each round jumps from the directory near the end of the file to an entry near the start and
    // back. For i = 1 that is offset 20,480,080 and then 1,024. A cache of a single block would
    // have to reload at every jump.
    for (std::size_t i = 0; i < entries; ++i) {
        (void)file->read_exact_at(cd + i * central_len, std::span(buf, 46));
        (void)file->read_exact_at(cd + i * central_len + 46, std::span(buf, 20));
        (void)file->read_exact_at(i * entry_len, std::span(buf, 30));
        (void)file->read_exact_at(i * entry_len + 30, std::span(buf, 20));
        // With the read of the end record this comes to 80,001 reads, the figure to set against
        // the positioned ones.
        reads += 4;
    }
    std::printf("file %.1f MiB: %llu reads of 20 to 46 bytes became %llu positioned reads of up to 64 KiB\n\n",
                mib(static_cast<double>(file->len())), static_cast<unsigned long long>(reads),
                static_cast<unsigned long long>(file->positioned_reads()));
    std::error_code ec;
    std::filesystem::remove(path, ec);
}

}  // namespace

int main() {
    // Must come before anything is printed, because setvbuf has to be called before other
    // operations on the stream. It matters when the output goes to a pipe or file, which would
    // otherwise be fully buffered.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // figures show as each part ends
    // Runs ahead of the parts that allocate far more. Pages their heap use leaves behind could
    // otherwise still be resident and raise the figure before decoding.
    declared_dictionary();
    sink_growth();
    read_range_clipping();
    block_cache();
    layer_throughput();
    head_of_big_gzip();
    return 0;
}
