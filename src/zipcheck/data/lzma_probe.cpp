/*
 * Decides whether a source is a raw LZMA stream by decoding a little of it and judging what comes
 * out. The header must first look plausible; then a copy of it with a capped dictionary is fed to
 * liblzma, followed by the source's own bytes after the header. Output gathers in a sink limited
 * to 64 KiB, and a decoding error just ends the trial. If the stream ended before the source did,
 * it is decoded again up to that point, and the last trial's output is searched for signs of real
 * content.
 */
#include "zipcheck/data/lzma_probe.h"

#include "zipcheck/data/byte_text.h"
#include "zipcheck/data/compression.h"
#include "zipcheck/data/encoded.h"
#include "zipcheck/data/limited_sink.h"
#include "zipcheck/data/signatures.h"

#include <lzma.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <new>
#include <vector>

namespace kestrix::zipcheck {

namespace {

constexpr std::size_t header_len = 13;  // properties, dictionary size, uncompressed size; then the range coder
constexpr std::size_t header_and_first_byte = header_len + 1;
constexpr unsigned largest_properties = 224;  // (pb 4 * 5 + lp 4) * 9 + lc 8
constexpr std::uint32_t smallest_dictionary = 4'096;
constexpr std::uint32_t largest_dictionary = 134'217'728;
// Some encoders write a dictionary of whole mebibytes that is no power of two.
constexpr std::uint32_t mebibyte = 1'048'576;
constexpr std::uint32_t smallest_mebibyte_dictionary = 3 * mebibyte;
constexpr std::uint32_t largest_mebibyte_dictionary = 63 * mebibyte;

constexpr std::uint32_t trial_dictionary = 65'536;
constexpr std::uint64_t trial_output_limit = 65'536;
constexpr std::size_t trial_read_len = 65'536;
// Four pieces fill the 64 KiB sink exactly; a fifth is refused, which ends the trial.
constexpr std::size_t trial_piece_len = 16'384;

std::uint32_t le32(std::span<const std::byte> b) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i) v |= std::to_integer<std::uint32_t>(b[i]) << (8 * i);
    return v;
}

using TrialHeader = std::array<std::uint8_t, header_len>;

// With at most 64 KiB of output kept, no match inside it reaches further back than a 64 KiB
// dictionary. A header naming 8 MiB (bytes 00 00 80 00) is rewritten to 65536 (00 00 01 00); a
// smaller dictionary and the other nine bytes stay as they are.
TrialHeader make_trial_header(std::span<const std::byte> head) {
    TrialHeader header{};
    for (std::size_t i = 0; i < header_len; ++i) header[i] = std::to_integer<std::uint8_t>(head[i]);
    const std::uint32_t dictionary = std::min(le32(head.subspan(1, 4)), trial_dictionary);
    for (std::size_t i = 0; i < 4; ++i) header[1 + i] = static_cast<std::uint8_t>(dictionary >> (8 * i));
    return header;
}

struct Trial {
    LimitedSink sink{trial_output_limit};
    bool ended_with_input_left = false;
    std::uint64_t consumed = 0;  // header included, so it is also the source offset just past the stream
};

/// Decodes the trial header followed by the source's bytes [13, end). Every decoding failure only ends the
/// trial; what the sink holds by then is what gets judged.
class TrialDecoding {
public:
    // The header is held by reference and read during run(), so it must outlive this object.
    // Source reads start at offset 13 because the rewritten header stands in for the bytes before
    // it.
    TrialDecoding(Source& source, const TrialHeader& header, std::uint64_t end)
        : source_(source), header_(header), next_(header_len), end_(end) {}
    ~TrialDecoding() { lzma_end(&lz_); }
    TrialDecoding(const TrialDecoding&) = delete;
    TrialDecoding& operator=(const TrialDecoding&) = delete;

    Trial run() {
        Trial trial;
        // The dictionary is capped in the header, so the decoder needs no memory limit of its own.
        if (lzma_alone_decoder(&lz_, UINT64_MAX) != LZMA_OK) return trial;
        if (!reserve()) return trial;
        lz_.next_in = header_.data();
        lz_.avail_in = header_.size();
        for (;;) {
            if (lz_.avail_in == 0 && next_ < end_ && !refill()) return trial;
            // LZMA_FINISH promises that no input will follow. On a truncated stream liblzma then
            // returns LZMA_BUF_ERROR once it can make no progress, which ends the loop.
            const bool input_ended = lz_.avail_in == 0 && next_ >= end_;
            lz_.next_out = reinterpret_cast<std::uint8_t*>(piece_.data());
            lz_.avail_out = piece_.size();
            const lzma_ret ret = lzma_code(&lz_, input_ended ? LZMA_FINISH : LZMA_RUN);
            const std::size_t produced = piece_.size() - lz_.avail_out;
            // Stored before the return code is examined, so bytes from a step that fails still
            // count.
            if (produced > 0 && !trial.sink.write(std::span(piece_).first(produced))) return trial;
            if (ret == LZMA_STREAM_END) {
                trial.ended_with_input_left = lz_.avail_in > 0 || next_ < end_;
                trial.consumed = lz_.total_in;
                return trial;
            }
            if (ret != LZMA_OK) return trial;
        }
    }

private:
    bool reserve() {
        try {
            piece_.resize(trial_piece_len);
            input_.resize(trial_read_len);
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }

    // Called only when avail_in is 0, since it overwrites the buffer that next_in points into.
    bool refill() {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(trial_read_len, end_ - next_));
        if (!source_.read_exact_at(next_, std::span(input_).first(n))) return false;
        next_ += n;
        lz_.next_in = reinterpret_cast<const std::uint8_t*>(input_.data());
        lz_.avail_in = n;
        return true;
    }

    Source& source_;
    const TrialHeader& header_;
    std::uint64_t next_;
    std::uint64_t end_;
    lzma_stream lz_ = LZMA_STREAM_INIT;
    std::vector<std::byte> piece_;
    std::vector<std::byte> input_;
};

bool shows_structure(std::span<const std::byte> out) {
    if (starts_with(out, "PK")) return true;
    if (detect_compression(out)) return true;
    if (match_other_format(out)) return true;
    if (find_encoded_payload(out)) return true;
    if (looks_like_lzma_header(out) && out[header_len] == std::byte{0}) return true;
    // Plain text counts by itself only when it fills the whole 64 KiB.
    return out.size() == trial_output_limit && is_all_text(out);
}

}  // namespace

// Asks for 14 bytes, not 13, so that after a true result callers may index the byte at header_len.
bool looks_like_lzma_header(std::span<const std::byte> bytes) {
    if (bytes.size() < header_and_first_byte) return false;
    const auto properties = std::to_integer<unsigned>(bytes[0]);
    if (properties > largest_properties) return false;
    const std::uint32_t dictionary = le32(bytes.subspan(1, 4));
    if (dictionary < smallest_dictionary) return false;
    if (dictionary <= largest_dictionary && std::has_single_bit(dictionary)) return true;
    const auto size_field = bytes.subspan(5, 8);
    const bool size_unknown = std::all_of(size_field.begin(), size_field.end(), [](std::byte b) { return b == std::byte{0xff}; });
    // A dictionary that is no power of two needs more evidence: 24 MiB passes with properties 0x5d
    // and a size field of eight 0xff bytes, but fails if the header states a size.
    return (properties == 0x5d || properties == 0x5e) && size_unknown && dictionary >= smallest_mebibyte_dictionary &&
           dictionary <= largest_mebibyte_dictionary && dictionary % mebibyte == 0;
}

std::expected<bool, DataError> probe_raw_lzma(Source& source, std::span<const std::byte> head) {
    if (!looks_like_lzma_header(head) || head[header_len] != std::byte{0}) return false;
    const TrialHeader header = make_trial_header(head);

    Trial trial = TrialDecoding(source, header, source.len()).run();
    // Cut to what the first decoding consumed, the stream ends cleanly at its marker.
    if (trial.ended_with_input_left) trial = TrialDecoding(source, header, trial.consumed).run();

    if (trial.sink.alloc_failed()) return std::unexpected(DataError::out_of_memory);
    return shows_structure(trial.sink.bytes());
}

}  // namespace kestrix::zipcheck
