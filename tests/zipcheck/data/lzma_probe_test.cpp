/*
 * Checks how raw LZMA and text-encoded payloads are recognised in data held in memory. The tests
 * go through three layers: the header test on bytes alone, the probe that also judges trial
 * output, and data_check, which returns a risk or nothing. The last two take a source together
 * with its first 512 bytes as a separate head, and the helpers cut that head from the same input
 * so that the two agree. A failed read is kept apart from a finding of no risk.
 */
#include "zipcheck/data/data_check.h"
#include "zipcheck/data/lzma_probe.h"

#include "zipcheck/data/fixtures.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>

namespace kestrix::zipcheck {
namespace {

using fixtures::bytes_of;
using fixtures::join;

// Builds the 13-byte LZMA header plus one zero data byte: properties, the dictionary size in
// little-endian order, then an eight-byte unpacked size. A dictionary of 8u << 20 is 0x00800000
// and is laid down as 00 00 80 00. The size is either 100 or eight 0xff bytes, which stand for
// unknown.
Bytes header(std::uint8_t properties, std::uint32_t dictionary, bool size_unknown) {
    Bytes b(14, std::byte{0});
    b[0] = std::byte{properties};
    for (int i = 0; i < 4; ++i) b[1 + i] = static_cast<std::byte>(dictionary >> (8 * i));
    for (int i = 0; i < 8; ++i) b[5 + i] = size_unknown ? std::byte{0xff} : static_cast<std::byte>(i == 0 ? 100 : 0);
    return b;
}

Bytes cut_to(Bytes b, std::size_t n) {
    b.resize(n);
    return b;
}

// The cases bracket two rules for the dictionary. Powers of two pass at 4,096 and at 128 MiB even
// with a known size; other whole mebibytes pass at 3, 5 and 63 with an unknown size, and 5 fails
// once the size is known or the properties are 0x00. The highest properties byte is 224 because
// its three packed fields give at most (4 * 5 + 4) * 9 + 8.
TEST(LooksLikeLzmaHeader, TestsPropertiesAndDictionary) {
    const struct {
        std::string_view name;
        Bytes input;
        bool want;
    } cases[] = {
        {"xz --format=lzma default", header(0x5d, 8u << 20, true), true},
        {"smallest dictionary", header(0x5d, 4096, false), true},
        {"largest properties", header(224, 1u << 16, false), true},
        {"properties above 224", header(225, 1u << 16, false), false},
        {"dictionary of 4,095", header(0x5d, 4095, false), false},
        {"power of two above 128 MiB", header(0x5d, 256u << 20, false), false},
        {"128 MiB", header(0x5d, 128u << 20, false), true},
        {"5 MiB with unknown size", header(0x5d, 5u << 20, true), true},
        {"5 MiB with 0x5e", header(0x5e, 5u << 20, true), true},
        {"5 MiB with a known size", header(0x5d, 5u << 20, false), false},
        {"5 MiB with other properties", header(0x00, 5u << 20, true), false},
        {"63 MiB", header(0x5d, 63u << 20, true), true},
        {"65 MiB", header(0x5d, 65u << 20, true), false},
        {"3 MiB is the smallest", header(0x5d, 3u << 20, true), true},
        {"not whole mebibytes", header(0x5d, (5u << 20) + 1, true), false},
        {"13 bytes", cut_to(header(0x5d, 1u << 16, false), 13), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(looks_like_lzma_header(c.input), c.want);
    }
}

struct ProbeCase {
    std::string_view name;
    Bytes input;
    bool want;
};

// A read error comes back as false, so the EXPECT_TRUE is what keeps such an error from passing as
// a correct rejection.
bool probe(const Bytes& input) {
    MemorySource src(input);
    const Bytes head(input.begin(), input.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(512, input.size())));
    const auto r = probe_raw_lzma(src, head);
    EXPECT_TRUE(r);
    return r && *r;
}

class ProbeRawLzma : public ::testing::TestWithParam<ProbeCase> {};

TEST_P(ProbeRawLzma, JudgesTheTrialOutput) { EXPECT_EQ(probe(GetParam().input), GetParam().want); }

// Random bytes dressed to get past the header test: 0x5d, then 8 MiB in little-endian order. Byte
// 13 is zeroed because a range-coded LZMA stream starts with a zero byte, which leaves the
// rejection to the trial decoding.
Bytes random_with_lzma_head() {
    Bytes b = fixtures::random_bytes(4096, 7);
    const std::array<std::uint8_t, 5> head = {0x5d, 0x00, 0x00, 0x80, 0x00};
    for (std::size_t i = 0; i < head.size(); ++i) b[i] = std::byte{head[i]};
    b[13] = std::byte{0};
    return b;
}

// Objects in one file are initialised in the order they are defined, so zip has to stay above
// zip_lzma, which packs it.
const Bytes zip = fixtures::tiny_zip();
// As `xz --format=lzma` writes it: properties 0x5d, 8 MiB dictionary, unknown size.
const Bytes zip_lzma = fixtures::lzma_alone(zip, 8u << 20);
const Bytes long_text = fixtures::printable_text(100'000);
const Bytes short_text = fixtures::printable_text(30'000);

INSTANTIATE_TEST_SUITE_P(
    Trials, ProbeRawLzma,
    ::testing::Values(
        ProbeCase{"LzmaOfAZip", zip_lzma, true},
        ProbeCase{"LzmaOfAZipWithBytesAfterTheEndMarker", join({zip_lzma, fixtures::random_bytes(3000, 3)}),
                  true},
        ProbeCase{"LzmaOfTextAbove64KiB", fixtures::lzma_alone(long_text), true},
        ProbeCase{"LzmaOfTextBelow64KiB", fixtures::lzma_alone(short_text), false},
        ProbeCase{"LzmaOfGzip", fixtures::lzma_alone(fixtures::gzip(short_text)), true},
        ProbeCase{"LzmaOfZstdMagic", fixtures::lzma_alone(bytes_of("\x28\xb5\x2f\xfd rest")), true},
        ProbeCase{"LzmaOfBase64Text", fixtures::lzma_alone(bytes_of("begin-base64 644 a\nQUJD\n====\n")), true},
        ProbeCase{"LzmaOfLzma", fixtures::lzma_alone(fixtures::lzma_alone(zip)), true},
        ProbeCase{"LzmaOfRandomBytes", fixtures::lzma_alone(fixtures::random_bytes(5000, 9)), false},
        ProbeCase{"RandomBytesPassingTheHeaderTest", random_with_lzma_head(), false},
        ProbeCase{"NonZeroFirstDataByte",
                  [] {
                      Bytes b = fixtures::lzma_alone(zip);
                      b[13] = std::byte{1};
                      return b;
                  }(),
                  false},
        ProbeCase{"Damaged", [] {
                      Bytes b = fixtures::lzma_alone(long_text);
                      // The whole stream of this text is accepted above, so the missing half alone
                      // turns the answer to false.
                      b.resize(b.size() / 2);
                      return b;
                  }(),
                  false},
        ProbeCase{"TooShortForAHeader", bytes_of("\x5d\x00\x00\x80\x00"), false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ProbeRawLzma, KeepsItsHeaderTestAndStopsAtADamagedStream) {
    // Cut to a quarter, the stream of long text still yields a judged prefix without crashing.
    const Bytes packed = fixtures::lzma_alone(fixtures::printable_text(200'000));
    // The cuts leave the header with one data byte, with seven, a quarter of the stream, and all
    // but its last byte. The answers are dropped; probe() itself checks that a value came back and
    // not an error.
    for (const std::size_t keep : {std::size_t{14}, std::size_t{20}, packed.size() / 4, packed.size() - 1}) {
        SCOPED_TRACE(keep);
        const Bytes cut(packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(keep));
        (void)probe(cut);
    }
}

struct CheckCase {
    std::string_view name;
    Bytes input;
    std::optional<DataRisk> want;
};

// Overwrites part of the text, so the total length stays the same. The block opens with a newline,
// and copying to offset - 1 puts the word begin exactly at offset: for 1,000 the newline is at
// 999. The offset must be at least 1 and the 38-byte block must end within the text.
Bytes text_with_block_at(std::size_t offset, std::size_t total) {
    Bytes text = fixtures::printable_text(total);
    const Bytes block = bytes_of("\nbegin-base64 644 a.bin\nQmFzZTY0\n====\n");
    std::copy(block.begin(), block.end(), text.begin() + static_cast<std::ptrdiff_t>(offset - 1));
    return text;
}

std::optional<DataRisk> check(const Bytes& input) {
    MemorySource src(input);
    const Bytes head(input.begin(), input.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(512, input.size())));
    const auto r = data_check(src, head);
    EXPECT_TRUE(r);
    return r ? *r : std::nullopt;
}

TEST(DataCheck, SearchesTheTextWindowOnlyWhenTheHeadIsText) {
    std::string uu_file = "begin 644 a.bin\nM" + std::string(60, '!') + "\nM\nend\n";
    // Fills the file to exactly 300 bytes, 84 of block and 216 of filler, so the head already
    // holds all of it.
    uu_file += std::string(300 - uu_file.size() - 1, 'z') + "\n";
    Bytes binary_head = text_with_block_at(1000, 4000);
    // The block starts at 1,000, outside the 512-byte head, so this zero byte is what keeps it
    // from being found.
    binary_head[100] = std::byte{0};
    Bytes binary_with_block_in_head = bytes_of("\x01 binary\nbegin 644 a.bin\n#!!!\nM\n");
    const CheckCase cases[] = {
        {"base64 at 100,000 of 1 MiB", text_with_block_at(100'000, 1 << 20), DataRisk::encoded_payload},
        {"base64 at 200,000 of 1 MiB", text_with_block_at(200'000, 1 << 20), std::nullopt},
        {"300 bytes with uuencode", bytes_of(uu_file), DataRisk::encoded_payload},
        {"zero byte in the head keeps the search in the head", binary_head, std::nullopt},
        {"block in a binary head is not text", binary_with_block_in_head, std::nullopt},
        {"raw LZMA", zip_lzma, DataRisk::raw_lzma_payload},
        {"empty", {}, std::nullopt},
        {"plain XML", bytes_of("<?xml version=\"1.0\"?>\n<project name=\"x\"/>\n"), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(check(c.input), c.want);
    }
}

TEST(DataCheck, SearchesAHeadWithAZeroByteForABlockInsideIt) {
    // The block takes the first 23 bytes and the zeros follow, so the head holds both.
    Bytes data = bytes_of("begin 644 a.bin\n#!!!\nM\n");
    const Bytes tail(1000, std::byte{0});
    data.insert(data.end(), tail.begin(), tail.end());
    EXPECT_EQ(check(data), DataRisk::encoded_payload);
}

TEST(DataCheck, FailsAsAReadWhenTheWindowCannotBeRead) {
    MemorySource inner(fixtures::printable_text(10'000));
    std::atomic<bool> cancel{false};
    GuardedSource guarded(inner, cancel);
    const Bytes head = fixtures::printable_text(512);
    // Cancelling before the call makes the guarded read fail. An empty result here would pass for
    // data without risk, hence the check for an error.
    cancel = true;
    const auto r = data_check(guarded, head);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), DataError::read_failed);
}

}  // namespace
}  // namespace kestrix::zipcheck
