/*
 * Runs small compressed inputs, built in memory, through three entry points: decode_layer unpacks
 * one layer, remove_layers peels nested layers and judges what is left, and decompress_head gives
 * a bounded start of the content. Most cases sit in tables that pair an input with the expected
 * bytes and flags, and helpers damage, shorten or nest sound streams to make the inputs. Two
 * Source wrappers add failures that plain memory cannot show: a read error past a chosen offset
 * and a cancel raised between two reads. Where output may stop early, it is compared as a prefix
 * of the content, with separate checks on its length.
 */
#include "zipcheck/data/layers.h"
#include "zipcheck/data/limited_sink.h"
#include "zipcheck/data/peek_reader.h"

#include "zipcheck/data/fixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kestrix::zipcheck {
namespace {

using fixtures::bytes_of;
using fixtures::bzip2;
using fixtures::gzip;
using fixtures::join;
using fixtures::xz;

// Two different texts of 28 bytes each, so joined output shows both that the second stream was
// decoded and that it came after the first.
const Bytes alpha = bytes_of("alpha content, first stream\n");
const Bytes beta = bytes_of("beta content, second stream\n");

// Counts back from the end, 1 being the last byte; 0 would index past the buffer. A gzip member
// ends in a 4-byte CRC and a 4-byte length, so 8 hits the first CRC byte and 2 the third length
// byte. XOR with a nonzero value changes the byte whatever it was.
Bytes corrupt(Bytes b, std::size_t at_from_end) {
    b[b.size() - at_from_end] ^= std::byte{0x55};
    return b;
}

// `drop` must not exceed the size, or the unsigned subtraction wraps to a huge resize. Dropping 8
// bytes from a gzip member removes exactly its trailer and leaves the deflate data whole.
Bytes cut(Bytes b, std::size_t drop) {
    b.resize(b.size() - drop);
    return b;
}

// Each pass compresses the result of the pass before, so the first pass makes the innermost layer.
// With `times` at 0 the content comes back unchanged.
Bytes wrap(Bytes content, int times, const std::function<Bytes(std::span<const std::byte>)>& compress) {
    for (int i = 0; i < times; ++i) content = compress(content);
    return content;
}

struct DecodeCase {
    // Becomes part of the test's name, so it must be unique in its table and made of letters,
    // digits and underscores.
    std::string_view name;
    CompressionKind kind;
    Bytes input;
    // What must come out even when the layer fails: bytes decoded before the damage was met are
    // kept, and an empty value means that nothing could be salvaged.
    Bytes want;
    bool want_failed;
};

// The table's cases run under the suite name Streams/DecodeLayer. The plain TEST(DecodeLayer, ...)
// tests further down form a suite of their own and do not use this fixture.
class DecodeLayer : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeLayer, JoinsStreamsOfOneKindAndReportsDamage) {
    const auto& c = GetParam();
    // The 1 MiB limit is far above every output in the table, so limit_exceeded has to stay false,
    // for damaged input too.
    const LayerOutput out = decode_layer(c.kind, InputStream(std::span<const std::byte>(c.input)), 1 << 20);
    EXPECT_EQ(fixtures::text_of(out.bytes), fixtures::text_of(c.want));
    EXPECT_EQ(out.failed, c.want_failed);
    EXPECT_FALSE(out.limit_exceeded);
}

// After a sound stream, what follows decides the outcome. Another stream of the same kind is
// appended, and zero padding between xz streams is skipped whether or not its length is a multiple
// of four. Other bytes, even a stream of a different kind, end the layer without failure. A bare
// gzip magic counts as the start of a member, so a member that stops there makes the layer fail,
// with the first one's content kept.
INSTANTIATE_TEST_SUITE_P(
    Streams, DecodeLayer,
    ::testing::Values(
        DecodeCase{"OneGzipMember", CompressionKind::gzip, gzip(alpha), alpha, false},
        DecodeCase{"TwoGzipMembers", CompressionKind::gzip, join({gzip(alpha), gzip(beta)}), join({alpha, beta}), false},
        DecodeCase{"TwoBzip2Streams", CompressionKind::bzip2, join({bzip2(alpha), bzip2(beta)}), join({alpha, beta}),
                   false},
        DecodeCase{"XzStreamsWithZeroPadding", CompressionKind::xz,
                   join({xz(alpha), Bytes(4, std::byte{0}), xz(beta), Bytes(3, std::byte{0})}), join({alpha, beta}),
                   false},
        DecodeCase{"XzPaddingNotAMultipleOfFour", CompressionKind::xz, join({xz(alpha), Bytes(5, std::byte{0}), xz(beta)}),
                   join({alpha, beta}), false},
        DecodeCase{"XzFollowedByOtherBytes", CompressionKind::xz, join({xz(alpha), bytes_of("trailing")}), alpha, false},
        DecodeCase{"GzipThenBzip2KeepsOnlyTheGzip", CompressionKind::gzip, join({gzip(alpha), bzip2(beta)}), alpha,
                   false},
        DecodeCase{"GzipThenArbitraryBytes", CompressionKind::gzip, join({gzip(alpha), bytes_of("junk after it")}),
                   alpha, false},
        DecodeCase{"GzipThenALoneMagic", CompressionKind::gzip, join({gzip(alpha), bytes_of("\x1f\x8b")}), alpha, true},
        DecodeCase{"GzipWithWrongCrc", CompressionKind::gzip, corrupt(gzip(alpha), 8), alpha, true},
        DecodeCase{"GzipWithWrongLength", CompressionKind::gzip, corrupt(gzip(alpha), 2), alpha, true},
        DecodeCase{"GzipWithoutTrailer", CompressionKind::gzip, cut(gzip(alpha), 8), alpha, true},
        DecodeCase{"GzipMagicThenGarbage", CompressionKind::gzip, bytes_of("\x1f\x8bgarbage that is no deflate"), {},
                   true},
        // Its block comes out whole; the missing end-of-stream marker is what fails.
        DecodeCase{"Bzip2CutShort", CompressionKind::bzip2, cut(bzip2(alpha), 6), alpha, true},
        DecodeCase{"Bzip2CutInsideItsBlock", CompressionKind::bzip2, cut(bzip2(alpha), 30), {}, true},
        DecodeCase{"Bzip2MagicThenGarbage", CompressionKind::bzip2, bytes_of("BZh9 no bzip2 stream here at all"), {},
                   true},
        DecodeCase{"XzWithDamagedHeader", CompressionKind::xz, [] {
                       Bytes b = xz(alpha);
                       // Byte 7 lies just after the six magic bytes, in the stream flags that the
                       // header's own CRC covers. The input is still recognisable as xz, but its
                       // header check fails before any content comes out.
                       b[7] ^= std::byte{0x01};
                       return b;
                   }(),
                   {}, true},
        DecodeCase{"XzCutShort", CompressionKind::xz, cut(xz(alpha), 4), alpha, true},
        DecodeCase{"EmptyInput", CompressionKind::gzip, {}, {}, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Overwrites the last four bytes, lowest byte first, so 1 is stored as 01 00 00 00. The member
// must be at least four bytes long. The CRC and the deflate data stay right, so a wrong length is
// the sole damage.
Bytes with_isize(Bytes member, std::uint32_t isize) {
    for (std::size_t i = 0; i < 4; ++i) member[member.size() - 4 + i] = static_cast<std::byte>(isize >> (8 * i));
    return member;
}

struct SizedCase {
    std::string_view name;
    Bytes input;
    Bytes want;
    bool want_failed;
    std::optional<std::size_t> want_capacity;  // none: grown as it goes, as without a trailer
};

// A gzip layer is unpacked into one buffer sized by its trailer, where the trailer is right, and
// decodes as before where it lies: the trailer only sizes a reservation, never past what the
// input could unpack to.
TEST(DecodeLayer, SizesItsBufferByTheGzipTrailerAndDecodesAsBeforeWhereItLies) {
    const Bytes runs(300'000, std::byte{'r'});  // far over four times its packed length
    const Bytes packed = gzip(runs);
    // Deflate expands its input at most about 1032 times, which puts a ceiling on any honest
    // length for this input. A trailer claiming UINT32_MAX bytes must be held to this figure
    // instead of reserving 4 GiB.
    const std::size_t most_possible = 1032 * packed.size() + LimitedSink::spare_room;
    // The ceiling has to lie above the real output; otherwise the buffer would have to grow in the
    // forged-large case and its capacity would no longer show the reservation.
    ASSERT_GT(most_possible, runs.size());
    // In the last case the final trailer says 28 bytes while the two members give 300,028, so a
    // correct trailer can still be too small for the layer. That must cost growth, not content,
    // and must not count as a failure. The two forged trailers do fail, yet still give all 300,000
    // bytes.
    const std::vector<SizedCase> cases = {
        {"TrueTrailer", packed, runs, false, runs.size() + LimitedSink::spare_room},
        {"TrailerForgedLarge", with_isize(packed, UINT32_MAX), runs, true, most_possible},
        {"TrailerForgedSmall", with_isize(packed, 1), runs, true, std::nullopt},
        {"TwoMembersTheLastOfThemSmall", join({packed, gzip(alpha)}), join({runs, alpha}), false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // With the limit at its maximum, the reservation can be bounded by nothing but the trailer
        // and the input's size.
        const LayerOutput out =
            decode_layer(CompressionKind::gzip, InputStream(std::span<const std::byte>(c.input)), UINT64_MAX);
        EXPECT_EQ(out.bytes, c.want);
        EXPECT_EQ(out.failed, c.want_failed);
        // A buffer that had grown on the way would end with another capacity, so equality shows
        // both the size reserved and that it was enough. Cases that must grow name no capacity, as
        // the growth steps are not fixed here.
        if (c.want_capacity) EXPECT_EQ(out.bytes.capacity(), *c.want_capacity);
    }
}

TEST(DecodeLayer, DecodesAStreamThatDeclaresA4GiBDictionary) {
    // The decoder reserves the dictionary as it is declared, but touches only what the output fills.
    const Bytes packed = fixtures::xz_declaring_dictionary(alpha, 40);
    // The 1 MiB here limits the output, not the dictionary: a stream that declares a huge window
    // must still decode when its content is 28 bytes.
    const LayerOutput out = decode_layer(CompressionKind::xz, InputStream(std::span<const std::byte>(packed)), 1 << 20);
    EXPECT_FALSE(out.failed);
    EXPECT_EQ(fixtures::text_of(out.bytes), fixtures::text_of(alpha));
}

/// Holds `bytes`, claims `extra` more, and fails reads of those with an operating-system error.
class FailsPastItsBytes final : public Source {
public:
    FailsPastItsBytes(Bytes bytes, std::uint64_t extra) : bytes_(std::move(bytes)), extra_(extra) {}
    // Reports more than is held, so a caller goes on to read past the edge instead of taking it
    // for the end of the source.
    [[nodiscard]] std::uint64_t len() const override { return bytes_.size() + extra_; }
    [[nodiscard]] ReadResult read_exact_at(std::uint64_t offset, std::span<std::byte> buffer) override {
        // A read that crosses the edge fails as a whole and copies nothing: with 100 bytes held, 8
        // bytes from offset 96 fail although 4 of them exist. A read that ends exactly at the edge
        // succeeds.
        if (offset + buffer.size() > bytes_.size()) return std::unexpected(ReadError{ReadErrorKind::os_error, 5});
        std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), buffer.size(), buffer.begin());
        return {};
    }

private:
    Bytes bytes_;
    std::uint64_t extra_;
};

TEST(DecodeLayer, IgnoresAFailedLookAheadButTheGuardRemembersIt) {
    // The member ends 3 bytes before the first fill's end, so looking 6 bytes ahead needs a second read.
    Bytes member = fixtures::gzip_with_comment(alpha, 0);
    // The first member, built without comment text, is there to measure the fixed size; the second
    // fills the difference with comment, and the assertion below confirms that each comment byte
    // adds one byte.
    member = fixtures::gzip_with_comment(alpha, PeekReader::fill_len - 3 - member.size());
    ASSERT_EQ(member.size(), PeekReader::fill_len - 3);
    // The three bytes of "abc" bring the held data to exactly one fill, so the first read succeeds
    // and the next one fails. They also do not start a gzip member, so the layer ends there.
    FailsPastItsBytes inner(join({member, bytes_of("abc")}), 100);
    std::atomic<bool> cancel{false};
    GuardedSource guarded(inner, cancel);

    const LayerOutput out = decode_layer(CompressionKind::gzip, InputStream(guarded), 1 << 20);
    EXPECT_FALSE(out.failed);
    EXPECT_EQ(fixtures::text_of(out.bytes), fixtures::text_of(alpha));
    // The layer's result gives no sign of the failed read, so a caller that must know of it has to
    // ask the guard.
    EXPECT_TRUE(guarded.io_error());
}

TEST(RemoveLayers, GivesWhatCameBeforeAReadErrorAsTruncated) {
    const Bytes content = fixtures::random_bytes(200'000, 5);
    const Bytes packed = gzip(content);
    // Holds the first 100,000 bytes of the packed data and claims its true full length. Random
    // bytes hardly compress, so the failure falls about halfway through the stream, well after
    // output has begun.
    FailsPastItsBytes inner(Bytes(packed.begin(), packed.begin() + 100'000), packed.size() - 100'000);
    std::atomic<bool> cancel{false};
    GuardedSource guarded(inner, cancel);

    const auto result = remove_layers(guarded);
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->truncated);
    ASSERT_TRUE(result->content);
    // Needed beside the comparison below, which an empty result would pass.
    EXPECT_FALSE(result->content->empty());
    EXPECT_TRUE(std::equal(result->content->begin(), result->content->end(), content.begin()));
    // `truncated` is also what a damaged stream gives; the guard's io_error is what tells a failed
    // read from bad data.
    EXPECT_TRUE(guarded.io_error());
}

// Output that fills the limit exactly is not over it: 300,000 bytes at a limit of 300,000 leave
// limit_exceeded clear, while 299,999 sets it. Stopping at the limit is reported apart from
// failure, and all three decoders must agree on this.
TEST(DecodeLayer, StopsAtItsLimitWithoutFailing) {
    const Bytes content = fixtures::printable_text(300'000);
    const struct {
        std::string_view name;
        std::uint64_t limit;
        bool want_exceeded;
    } cases[] = {
        {"limit equals the output", 300'000, false},
        {"limit one byte short", 299'999, true},
        {"small limit", 1000, true},
    };
    for (const auto kind : {CompressionKind::gzip, CompressionKind::bzip2, CompressionKind::xz}) {
        const Bytes packed = kind == CompressionKind::gzip    ? gzip(content)
                             : kind == CompressionKind::bzip2 ? bzip2(content)
                                                              : xz(content);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(compression_name(kind)) + ": " + std::string(c.name));
            const LayerOutput out = decode_layer(kind, InputStream(std::span<const std::byte>(packed)), c.limit);
            EXPECT_EQ(out.limit_exceeded, c.want_exceeded);
            EXPECT_FALSE(out.failed);
            // The output is filled right up to the limit, not to the last whole block or chunk
            // before it: 300,000, 299,999 and 1000 bytes for the three cases.
            EXPECT_EQ(out.bytes.size(), std::min<std::uint64_t>(c.limit, content.size()));
            EXPECT_TRUE(std::equal(out.bytes.begin(), out.bytes.end(), content.begin()));
        }
    }
}

struct RemoveCase {
    std::string_view name;
    Bytes input;
    // Outermost first: gzip(bzip2(xz(plain))) is expected as gzip, bzip2, xz.
    std::vector<std::string> want_layers;
    // Empty when no layer was removed, which is not the same as a layer that unpacked to nothing:
    // the caller then still has its own source to read.
    std::optional<Bytes> want_content;
    bool want_truncated;
    std::optional<DataRisk> want_risk;
};

class RemoveLayers : public ::testing::TestWithParam<RemoveCase> {};

TEST_P(RemoveLayers, UnpacksUpToEightLayersAndJudgesTheContent) {
    const auto& c = GetParam();
    MemorySource src(c.input);
    const auto result = remove_layers(src);
    ASSERT_TRUE(result) << "error";
    EXPECT_EQ(result->layers, c.want_layers);
    // Stops the test on a mismatch, as the comparison below dereferences both values.
    ASSERT_EQ(result->content.has_value(), c.want_content.has_value());
    if (c.want_content) {
        EXPECT_EQ(fixtures::text_of(*result->content), fixtures::text_of(*c.want_content));
    }
    EXPECT_EQ(result->truncated, c.want_truncated);
    EXPECT_EQ(result->risk, c.want_risk);
}

const Bytes plain = bytes_of("<?xml version=\"1.0\"?><project/>\n");
// The length is given because the bytes contain zeros: taken as a C string, the literal would end
// after five bytes.
const Bytes zstd_frame = bytes_of(std::string_view("\x28\xb5\x2f\xfd\x04\x00\x01\x00\x00", 9));
// The begin-base64 line and the closing ==== are the marks of uuencode's base64 form, which the
// table expects to be judged as an encoded payload.
const Bytes base64_text = bytes_of("begin-base64 644 a.bin\nQmFzZTY0\n====\n");

std::vector<std::string> names(std::string name, std::size_t n) { return std::vector<std::string>(n, name); }

// The eighth layer is still removed but already counts as a risk, even around harmless content;
// seven layers do not. With nine, eight are peeled and the result is gzip(plain), still packed.
// The content is judged even when there was no layer to remove, as for the bare zstd frame. A
// truncated layer still yields its content, but no risk is reported for it.
INSTANTIATE_TEST_SUITE_P(
    Layers, RemoveLayers,
    ::testing::Values(
        RemoveCase{"EmptySource", {}, {}, std::nullopt, false, std::nullopt},
        RemoveCase{"PlainContent", plain, {}, std::nullopt, false, std::nullopt},
        RemoveCase{"TwoGzipMembersAreOneLayer", join({gzip(alpha), gzip(beta)}), {"gzip"}, join({alpha, beta}), false,
                   std::nullopt},
        RemoveCase{"MixedKindsNest", gzip(bzip2(xz(plain))), {"gzip", "bzip2", "xz"}, plain, false, std::nullopt},
        RemoveCase{"SevenLayersAreNoRisk", wrap(plain, 7, gzip), names("gzip", 7), plain, false, std::nullopt},
        RemoveCase{"EightLayersAreARisk", wrap(plain, 8, gzip), names("gzip", 8), plain, false,
                   DataRisk::layers_too_deep},
        RemoveCase{"NineLayersStopAtEight", wrap(plain, 9, gzip), names("gzip", 8), gzip(plain), false,
                   DataRisk::layers_too_deep},
        RemoveCase{"GzipAroundZstd", gzip(zstd_frame), {"gzip"}, zstd_frame, false, DataRisk::foreign_format},
        RemoveCase{"GzipAroundBase64", gzip(base64_text), {"gzip"}, base64_text, false, DataRisk::encoded_payload},
        RemoveCase{"ZstdWithoutLayers", zstd_frame, {}, std::nullopt, false, DataRisk::foreign_format},
        RemoveCase{"WrongTrailerIsTruncated", corrupt(gzip(plain), 8), {"gzip"}, plain, true, std::nullopt},
        RemoveCase{"GzipThenALoneMagicIsTruncated", join({gzip(plain), bytes_of("\x1f\x8b")}), {"gzip"}, plain, true,
                   std::nullopt},
        // Truncated content is handed back as it is, without looking inside.
        RemoveCase{"TruncatedContentIsNotExamined", corrupt(gzip(zstd_frame), 8), {"gzip"}, zstd_frame, true,
                   std::nullopt},
        RemoveCase{"GzipThenJunkIsComplete", join({gzip(plain), bytes_of("junk")}), {"gzip"}, plain, false,
                   std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// The counterpart to truncation: a damaged layer that gave some bytes is a result marked
// truncated, while one that gave none is an error. This holds for an inner layer too, and the
// outer layer's sound content is not handed back in its place.
TEST(RemoveLayers, GivesAnErrorWhenALayerYieldsNothing) {
    const struct {
        std::string_view name;
        Bytes input;
    } cases[] = {
        {"gzip magic then garbage", bytes_of("\x1f\x8b\x08garbage garbage garbage")},
        {"bzip2 magic then garbage", bytes_of("BZh91AY&SY not really")},
        {"xz with a damaged header", [] {
             Bytes b = xz(plain);
             // Byte 6 is the first one after the xz magic, so the input is still taken for an xz
             // layer and fails as one, instead of passing as plain content.
             b[6] ^= std::byte{0x01};
             return b;
         }()},
        {"inner layer damaged from its start", gzip(bytes_of("\x1f\x8b\x08\x00 broken inner member"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MemorySource src(c.input);
        const auto result = remove_layers(src);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), DataError::damaged_layer);
    }
}

TEST(RemoveLayers, AcceptsALayerOfExactlyTheCapAndRejectsOneByteMore) {
    const Bytes content = fixtures::printable_text(10'000);
    MemorySource src(gzip(content));
    const auto exact = remove_layers(src, {.layer_cap = 10'000});
    ASSERT_TRUE(exact);
    EXPECT_EQ(exact->layers, names("gzip", 1));
    // One byte over the cap makes the whole call fail, unlike decode_layer, which returns the
    // bytes up to its limit and sets a flag. The same source serves both calls, since reads name
    // their offset and leave no position behind.
    EXPECT_FALSE(remove_layers(src, {.layer_cap = 9'999}));
}

// The flag is set before the call, so the first read is already refused. saw_cancel confirms that
// this refusal, and not the data, ended the call.
TEST(RemoveLayers, FailsOnTheHeadOnceCancelled) {
    MemorySource inner(gzip(plain));
    std::atomic<bool> cancel{true};
    GuardedSource guarded(inner, cancel);
    EXPECT_FALSE(remove_layers(guarded));
    EXPECT_TRUE(guarded.saw_cancel());
}

TEST(RemoveLayers, ReadsInnerLayersThroughTheCancelFlag) {
    // The flag is set by the outer layer's last read (after the head's): the inner layer's reads must see it.
    class CancelAfterFirstRead final : public Source {
    public:
        CancelAfterFirstRead(Source& inner, std::atomic<bool>& cancel) : inner_(inner), cancel_(cancel) {}
        [[nodiscard]] std::uint64_t len() const override { return inner_.len(); }
        [[nodiscard]] ReadResult read_exact_at(std::uint64_t offset, std::span<std::byte> buffer) override {
            auto r = inner_.read_exact_at(offset, buffer);
            // The first read takes the head and the second the outer layer's bytes. The flag goes
            // up after the second read has been served, so the outer layer still decodes and the
            // cancel can show itself no earlier than in the inner one.
            if (++reads_ == 2) cancel_ = true;
            return r;
        }
        // This source goes on serving reads after the cancel; the flag is visible through this
        // method alone, so code that reads the inner layer from memory has to ask the outer
        // source.
        [[nodiscard]] bool is_cancelled() const override { return cancel_; }

    private:
        Source& inner_;
        std::atomic<bool>& cancel_;
        int reads_ = 0;
    };
    // Two layers are needed: the inner one is read from unpacked memory, where no read of `src`
    // would bring the cancel to light.
    MemorySource inner(gzip(gzip(plain)));
    std::atomic<bool> cancel{false};
    CancelAfterFirstRead src(inner, cancel);
    const auto result = remove_layers(src);
    EXPECT_FALSE(result);  // the head of the first layer's content cannot be read
}

// The given kind names the outermost layer; inner layers are found from the unpacked bytes, up to
// eight in all. Damage and an empty source give empty output here, not an error as in
// remove_layers.
TEST(DecompressHead, CapsEachLayerAt256KiB) {
    const Bytes big = fixtures::printable_text(1 << 20);
    const Bytes prefix(big.begin(), big.begin() + static_cast<std::ptrdiff_t>(head_output_cap));
    const struct {
        std::string_view name;
        Bytes input;
        CompressionKind kind;
        Bytes want;
    } cases[] = {
        {"gzip of 1 MiB gives its first 256 KiB", gzip(big), CompressionKind::gzip, prefix},
        {"damaged gzip gives nothing", bytes_of("\x1f\x8b\x08 garbage"), CompressionKind::gzip, {}},
        {"gzip around bzip2 of small content", gzip(bzip2(plain)), CompressionKind::gzip, plain},
        {"gzip around xz of 1 MiB", gzip(xz(big)), CompressionKind::gzip, prefix},
        {"empty source", {}, CompressionKind::xz, {}},
        {"eight layers are all decoded", wrap(plain, 8, gzip), CompressionKind::gzip, plain},
        {"a ninth layer stays packed", wrap(plain, 9, gzip), CompressionKind::gzip, gzip(plain)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MemorySource src(c.input);
        const Bytes out = decompress_head(src, c.kind);
        // Compared first so that a mismatch prints two sizes; the check after it tells just
        // whether the bytes agree.
        EXPECT_EQ(out.size(), c.want.size());
        EXPECT_TRUE(out == c.want);
    }
}

TEST(DecompressHead, GivesWhatAnInnerStreamCutByTheCapYields) {
    // Random bytes do not compress: the bzip2 stream of 100 kB blocks is longer than 256 KiB and the cap cuts it.
    const Bytes inner_content = fixtures::random_bytes(400'000);
    const Bytes inner = bzip2(inner_content, 1);
    // Without this the cap would cut nothing. It falls at 262,144 bytes, so two blocks of about
    // 100 kB each lie whole before it and the third is cut, giving roughly 200,000 bytes. The
    // lower bound of 150,000 is more than a single block could give.
    ASSERT_GT(inner.size(), head_output_cap);
    MemorySource src(gzip(inner));
    const Bytes out = decompress_head(src, CompressionKind::gzip);
    // The blocks that lie whole before the cut come out.
    EXPECT_GE(out.size(), 150'000u);
    // Shows that the cut did take effect: all 400,000 bytes would mean that the outer layer had
    // not been capped.
    EXPECT_LT(out.size(), inner_content.size());
    EXPECT_TRUE(std::equal(out.begin(), out.end(), inner_content.begin()));
}

}  // namespace
}  // namespace kestrix::zipcheck
