/*
 * Checks the two steps that lead to an entry's content: finding where its data begins behind the
 * local header, and decoding that data up to a limit. The decoding tests take the offset from the
 * builder's own layout, so they do not depend on the locating step. Compressed streams are made
 * here with the real libraries, or damaged by hand, and placed in the archive as raw data. The
 * last test covers locating alone, through both overloads of `locate_entry_data`.
 */
#include "zipcheck/archive/entry_data.h"

#include "first_entry.h"
#include "support/zip_builder.h"
#include "zipcheck/structure/central_directory.h"
#include "zipcheck/structure/end_record.h"
#include "zipcheck/structure/local_header.h"

#include <bzlib.h>
#include <lzma.h>

#include <gtest/gtest.h>

#include <limits>

namespace kestrix::zipcheck {
namespace {

using testing::ZipBuilder;

std::string bzip2(std::string_view s) {
    // Leaves room for input that does not shrink: bzip2 can add up to 1% and 600 bytes.
    std::string out(s.size() + s.size() / 100 + 600, '\0');
    // Holds the buffer's capacity before the call and the compressed size after it, which the
    // resize then uses.
    auto len = static_cast<unsigned>(out.size());
    if (BZ2_bzBuffToBuffCompress(out.data(), &len, const_cast<char*>(s.data()), static_cast<unsigned>(s.size()), 9, 0,
                                 0) != BZ_OK)
        return {};
    out.resize(len);
    return out;
}

// ZIP's LZMA framing: version, properties length 5, the properties, then the raw stream
// (the .lzma header without its 8-byte size).
std::string zip_lzma(std::string_view s) {
    lzma_options_lzma options;
    lzma_lzma_preset(&options, 6);
    lzma_stream strm = LZMA_STREAM_INIT;
    if (lzma_alone_encoder(&strm, &options) != LZMA_OK) return {};
    std::string alone(s.size() + 1024, '\0');
    strm.next_in = reinterpret_cast<const std::uint8_t*>(s.data());
    strm.avail_in = s.size();
    strm.next_out = reinterpret_cast<std::uint8_t*>(alone.data());
    strm.avail_out = alone.size();
    // The result is kept so that the encoder can be released before it is judged. If the output
    // did not fit, the code would not be LZMA_STREAM_END and the caller would get an empty string.
    const lzma_ret rc = lzma_code(&strm, LZMA_FINISH);
    alone.resize(strm.total_out);
    lzma_end(&strm);
    if (rc != LZMA_STREAM_END) return {};
    // The .lzma header is 13 bytes, 5 of properties and 8 of size, so the raw stream starts at 13.
    // The explicit length 4 keeps the zero byte that would otherwise end the literal.
    return std::string("\x10\x02\x05\x00", 4) + alone.substr(0, 5) + alone.substr(13);
}

std::expected<std::string, DataError> read(const ZipBuilder& zip, std::uint64_t limit) {
    // Must outlive the read, since the entry's name views the directory kept inside it.
    const test::FirstEntry o = test::first_entry(zip);
    MemorySource src(o.bytes);
    auto got = read_entry_data(src, o.entry, o.data_offset, limit);
    if (!got) return std::unexpected(got.error());
    return std::string(reinterpret_cast<const char*>(got->data()), got->size());
}

TEST(EntryData, DecodesEveryMethodWeSupport) {
    const std::string text = std::string(5000, 'a') + "the end";
    struct Case {
        std::string_view name;
        ZipBuilder zip;
    };
    const std::vector<Case> cases = {
        {"stored", ZipBuilder{}.add("a", text)},
        {"deflate", ZipBuilder{}.add("a", text, ZipBuilder::deflate)},
        {"bzip2", ZipBuilder{}.add("a", text).method(ZipBuilder::bzip2).raw_data(bzip2(text))},
        {"lzma", ZipBuilder{}.add("a", text).method(ZipBuilder::lzma).raw_data(zip_lzma(text))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(read(c.zip, text.size()), text);
        // A limit below the entry's size gives the first bytes and no error.
        EXPECT_EQ(read(c.zip, 4), "aaaa");
        // A limit far past any real output still decodes: the output is reserved only up to a cap.
        EXPECT_EQ(read(c.zip, std::numeric_limits<std::uint64_t>::max()), text);
    }
}

// Raw deflate that spends 5 bytes on each empty stored block before the stream that holds `text`.
std::string deflate_after_empty_blocks(const std::string& text, int empty_blocks) {
    std::string out;
    // Each block is a header byte of 0 (stored, not the last), a length of 0 and its complement
    // 0xFFFF, and yields no output. 300 of them put 1500 bytes before the first decoded one.
    for (int i = 0; i < empty_blocks; ++i) out.append("\x00\x00\x00\xff\xff", 5);
    return out + testing::deflate_raw(text);
}

// Text that compresses poorly but is the same on every run, since the seed is fixed. The upper
// bits are used because the low bits of such a generator repeat quickly. The first step gives `x
// >> 16` = 54236, a multiple of 26, so the text starts with 'a'.
std::string scrambled_text(std::size_t n) {
    std::string s(n, ' ');
    std::uint32_t x = 12345;
    for (char& c : s) {
        x = x * 1103515245 + 12345;
        c = static_cast<char>('a' + (x >> 16) % 26);
    }
    return s;
}

TEST(EntryData, HeadReadsGoOnWhereTheStreamStartsLaterThanAShortRead) {
    const std::string text = scrambled_text(6000);
    const std::string late_deflate = deflate_after_empty_blocks(text, 300);
    ASSERT_GT(late_deflate.size(), 1500u);
    struct Case {
        std::string_view name;
        ZipBuilder zip;
    };
    const std::vector<Case> cases = {
        {"deflate behind empty blocks", ZipBuilder{}.add("a", text).method(ZipBuilder::deflate).raw_data(late_deflate)},
        {"bzip2", ZipBuilder{}.add("a", text).method(ZipBuilder::bzip2).raw_data(bzip2(text))},
        {"lzma", ZipBuilder{}.add("a", text).method(ZipBuilder::lzma).raw_data(zip_lzma(text))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Even for 4 bytes of output the reader has to take in more input until the stream yields
        // some; an early stop would return too little.
        EXPECT_EQ(read(c.zip, 4), text.substr(0, 4));
        EXPECT_EQ(read(c.zip, 4096), text.substr(0, 4096));
        EXPECT_EQ(read(c.zip, text.size()), text);
    }
}

TEST(EntryData, DamagedStreamsAreErrors) {
    const std::string text(3000, 'q');
    const std::string deflated = testing::deflate_raw(text);
    struct Case {
        std::string_view name;
        ZipBuilder zip;
    };
    // In the garbage case the first three bits are all set, which means a last block of the
    // reserved type 3, so decoding fails at once. The wrong properties length is 4 where 5 is
    // required.
    const std::vector<Case> cases = {
        {"deflate cut short", ZipBuilder{}.add("a", text).method(ZipBuilder::deflate).raw_data(deflated.substr(0, 5))},
        {"deflate garbage", ZipBuilder{}.add("a", text).method(ZipBuilder::deflate).raw_data("\xff\xff\xff\xff")},
        {"bzip2 cut short", ZipBuilder{}.add("a", text).method(ZipBuilder::bzip2).raw_data(bzip2(text).substr(0, 20))},
        {"lzma with a wrong properties length",
         ZipBuilder{}.add("a", text).method(ZipBuilder::lzma).raw_data(std::string("\x10\x02\x04\x00", 4) + "xxxxxxxx")},
        {"lzma framing cut short", ZipBuilder{}.add("a", text).method(ZipBuilder::lzma).raw_data("\x10\x02")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A stream that breaks off must be an error, not a shorter result that passes for the
        // whole content.
        EXPECT_FALSE(read(c.zip, text.size()).has_value());
    }
}

TEST(EntryData, ALimitOfZeroReadsNothing) {
    // The result is a successful empty string, not an error.
    EXPECT_EQ(read(ZipBuilder{}.add("a", "data", ZipBuilder::deflate), 0), "");
}

TEST(EntryData, AForgedLzmaDictionaryReservesNothingBeyondTheOutput) {
    std::string framed = zip_lzma("small");
    // Four bytes of framing and one byte of packed properties come first, so the dictionary size
    // is at offsets 5 to 8.
    framed.replace(5, 4, "\xff\xff\xff\xff");  // a 4 GiB dictionary
    EXPECT_EQ(read(ZipBuilder{}.add("a", "small").method(ZipBuilder::lzma).raw_data(framed), 100), "small");
}

struct LocateCase {
    std::string_view name;
    ZipBuilder zip;
    // The offset that the entry's data may not run past; without a value there is no such check.
    // For "a.txt" holding "hi" the data ends at 30 header bytes + 5 of name + 2 of data = 37, so
    // 37 passes and 36 fails.
    std::optional<std::uint64_t> bound;
    bool located;
};

TEST(EntryData, LocatesDataOnlyBehindASoundLocalHeader) {
    const std::vector<LocateCase> cases = {
        {"plain", ZipBuilder{}.add("a.txt", "hi"), std::nullopt, true},
        {"within its bound", ZipBuilder{}.add("a.txt", "hi"), 37, true},
        {"past its bound", ZipBuilder{}.add("a.txt", "hi"), 36, false},
        {"local name differs", ZipBuilder{}.add("a.txt", "hi").local_name("b.txt"), std::nullopt, false},
        {"local name invalid UTF-8", ZipBuilder{}.add("a", "hi").local_name("\xff").local_flags(1u << 11), std::nullopt, false},
        {"encrypted", ZipBuilder{}.add("a.txt", "hi").flags(1), std::nullopt, false},
        {"patched data", ZipBuilder{}.add("a.txt", "hi").flags(1u << 5), std::nullopt, false},
        {"strong encryption", ZipBuilder{}.add("a.txt", "hi").flags(1u << 6), std::nullopt, false},
        {"method 99 (AES)", ZipBuilder{}.add("a.txt", "hi").method(99), std::nullopt, false},
        {"no local header", ZipBuilder{}.add("a.txt", "hi").central_only(), std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto bytes = c.zip.build();
        MemorySource src(bytes);
        auto end = locate_end_record(src);
        auto entries = read_central_directory(src, **end);
        ASSERT_TRUE(entries.has_value());
        const ZipEntry& entry = entries->front();
        const auto located = locate_entry_data(src, entry, c.bound);
        EXPECT_EQ(located.has_value(), c.located);
        // The walk keeps the layout of a header it read whole; finding the data from it agrees.
        auto local = read_local_header(src, entry.local_header_offset);
        ASSERT_TRUE(local.has_value());
        // The outer result tells whether reading worked, the inner one whether a header was there.
        // The entry with only a central record has none, so there is no layout to compare.
        if (*local) {
            EXPECT_EQ(locate_entry_data(entry, local_layout(**local, entry), c.bound), located);
        }
    }
}

}  // namespace
}  // namespace kestrix::zipcheck
