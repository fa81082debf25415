/*
 * Builds the byte strings that tests feed to scanners and decoders: plain text, noise, and gzip,
 * bzip2, xz, .lzma and ZIP data. Each compressor runs in one call against a buffer sized up front,
 * which is then cut to the bytes written; a stream that did not finish throws std::runtime_error
 * instead of being returned. gzip_with_comment and tiny_zip lay out container bytes by hand and
 * assemble them with join, while xz_declaring_dictionary patches what xz returns. No state is kept
 * between calls.
 */
#include "zipcheck/data/fixtures.h"

#include <bzlib.h>
#include <lzma.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>

namespace kestrix::zipcheck::fixtures {

Bytes bytes_of(std::string_view text) {
    Bytes out(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) out[i] = static_cast<std::byte>(text[i]);
    return out;
}

std::string text_of(std::span<const std::byte> bytes) {
    std::string out(bytes.size(), '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) out[i] = static_cast<char>(bytes[i]);
    return out;
}

Bytes join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

Bytes printable_text(std::size_t n) {
    constexpr std::string_view alphabet = "The quick brown fox jumps over the lazy dog 0123456789 <>/=\"'.,;";
    Bytes out(n);
    // The alphabet has 64 characters and the step of 7 shares no factor with 64, so each full line
    // uses every character once. i / 65 is the line number; with it each line starts 8 places
    // further on, so the pattern repeats after 8 lines, or 520 bytes.
    for (std::size_t i = 0; i < n; ++i)
        out[i] = (i % 65 == 64) ? std::byte{'\n'} : static_cast<std::byte>(alphabet[(i * 7 + i / 65) % alphabet.size()]);
    return out;
}

Bytes random_bytes(std::size_t n, std::uint32_t seed) {
    // The standard fixes mt19937's sequence, so a seed gives the same bytes on every platform, and
    // a shorter result is a prefix of a longer one.
    std::mt19937 gen(seed);
    Bytes out(n);
    for (auto& b : out) b = static_cast<std::byte>(gen() & 0xff);
    return out;
}

Bytes gzip(std::span<const std::byte> data) {
    z_stream z{};
    // Adding 16 to the window bits makes zlib write the gzip header and trailer itself.
    if (deflateInit2(&z, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::runtime_error("zlib");
    Bytes out(deflateBound(&z, data.size()) + 32);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<std::byte*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int ret = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    // The state is freed before ret is checked, so the throw below does not leak it.
    deflateEnd(&z);
    if (ret != Z_STREAM_END) throw std::runtime_error("zlib");
    return out;
}

Bytes gzip_with_comment(std::span<const std::byte> data, std::size_t comment_len) {
    z_stream z{};
    // Negative window bits give raw deflate data with no wrapper, since the header and trailer are
    // added by hand below.
    if (deflateInit2(&z, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::runtime_error("zlib");
    Bytes deflated(deflateBound(&z, data.size()) + 32);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<std::byte*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(deflated.data());
    z.avail_out = static_cast<uInt>(deflated.size());
    const int ret = deflate(&z, Z_FINISH);
    deflated.resize(z.total_out);
    deflateEnd(&z);
    if (ret != Z_STREAM_END) throw std::runtime_error("zlib");

    const auto le32 = [](std::uint32_t v) {
        Bytes b(4);
        for (int i = 0; i < 4; ++i) b[i] = static_cast<std::byte>(v >> (8 * i));
        return b;
    };
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()));
    Bytes comment(comment_len, std::byte{'c'});
    // The header's comment field ends at its first zero byte, so the member is 10 + comment_len +
    // 1 + deflated + 8 bytes long, and one more comment byte moves its end by exactly one.
    comment.push_back(std::byte{0});
    // The length is given because the header holds zero bytes; flag 0x10 announces the comment.
    return join({bytes_of(std::string_view("\x1f\x8b\x08\x10\0\0\0\0\0\x03", 10)), comment, deflated,
                 le32(static_cast<std::uint32_t>(crc)), le32(static_cast<std::uint32_t>(data.size()))});
}

Bytes bzip2(std::span<const std::byte> data, int level) {
    Bytes out(data.size() + data.size() / 100 + 700);
    // Goes in as the buffer's capacity and comes back as the compressed length.
    auto len = static_cast<unsigned>(out.size());
    if (BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(out.data()), &len,
                                 reinterpret_cast<char*>(const_cast<std::byte*>(data.data())),
                                 static_cast<unsigned>(data.size()), level, 0, 0) != BZ_OK)
        throw std::runtime_error("bzip2");
    out.resize(len);
    return out;
}

Bytes xz(std::span<const std::byte> data) {
    Bytes out(lzma_stream_buffer_bound(data.size()));
    std::size_t pos = 0;
    if (lzma_easy_buffer_encode(0, LZMA_CHECK_CRC64, nullptr, reinterpret_cast<const std::uint8_t*>(data.data()),
                                data.size(), reinterpret_cast<std::uint8_t*>(out.data()), &pos, out.size()) != LZMA_OK)
        throw std::runtime_error("xz");
    out.resize(pos);
    return out;
}

Bytes xz_declaring_dictionary(std::span<const std::byte> data, std::uint8_t dictionary_byte) {
    Bytes b = xz(data);
    constexpr std::size_t block_header = 12;  // right after the stream header
    // The size byte counts four-byte units less one: a value of 2 means a header of 12 bytes.
    const std::size_t header_len = (std::to_integer<std::size_t>(b[block_header]) + 1) * 4;
    // The filter flags of LZMA2: its ID 0x21, one property byte, the dictionary byte.
    bool patched = false;
    // Starts past the size and flags bytes and stops before the CRC32 in the header's last four
    // bytes. Empty data has no block, so nothing matches and the function throws.
    for (std::size_t i = block_header + 2; !patched && i + 2 < block_header + header_len - 4; ++i) {
        if (b[i] == std::byte{0x21} && b[i + 1] == std::byte{0x01}) {
            b[i + 2] = std::byte{dictionary_byte};
            patched = true;
        }
    }
    if (!patched) throw std::runtime_error("no LZMA2 filter flags in the block header");
    // The header's CRC32 must match the patched byte, or a decoder would reject the header as
    // corrupt before acting on the dictionary size.
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(b.data() + block_header), static_cast<uInt>(header_len - 4));
    for (std::size_t i = 0; i < 4; ++i) b[block_header + header_len - 4 + i] = static_cast<std::byte>(crc >> (8 * i));
    return b;
}

Bytes lzma_alone(std::span<const std::byte> data, std::uint32_t dictionary) {
    lzma_options_lzma options{};
    lzma_lzma_preset(&options, 6);
    // Set after the preset, which fills in a dictionary size of its own.
    options.dict_size = dictionary;
    lzma_stream lz = LZMA_STREAM_INIT;
    if (lzma_alone_encoder(&lz, &options) != LZMA_OK) throw std::runtime_error("lzma");
    Bytes out(data.size() + data.size() / 2 + 1024);
    lz.next_in = reinterpret_cast<const std::uint8_t*>(data.data());
    lz.avail_in = data.size();
    lz.next_out = reinterpret_cast<std::uint8_t*>(out.data());
    lz.avail_out = out.size();
    const lzma_ret ret = lzma_code(&lz, LZMA_FINISH);
    out.resize(lz.total_out);
    lzma_end(&lz);
    if (ret != LZMA_STREAM_END) throw std::runtime_error("lzma");
    return out;
}

Bytes tiny_zip() {
    // One stored entry "a.txt" holding "hi", with its central directory and end record.
    const std::string_view local("PK\x03\x04\x0a\x00\x00\x00\x00\x00\x00\x00\x00\x00"
                                 "\xac\x2a\x93\xd8\x02\x00\x00\x00\x02\x00\x00\x00\x05\x00\x00\x00"
                                 "a.txthi",
                                 30 + 5 + 2);
    const std::string_view central("PK\x01\x02\x14\x00\x0a\x00\x00\x00\x00\x00\x00\x00\x00\x00"
                                   "\xac\x2a\x93\xd8\x02\x00\x00\x00\x02\x00\x00\x00\x05\x00\x00\x00"
                                   "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00a.txt",
                                   46 + 5);
    // 0x33 is the central directory's 51 bytes and 0x25 its offset, the 37 bytes of the local
    // entry; both must follow any change to those lengths.
    const std::string_view end("PK\x05\x06\x00\x00\x00\x00\x01\x00\x01\x00\x33\x00\x00\x00\x25\x00\x00\x00\x00\x00",
                               22);
    return join({bytes_of(local), bytes_of(central), bytes_of(end)});
}

}  // namespace kestrix::zipcheck::fixtures
