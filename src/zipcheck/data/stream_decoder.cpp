#include "zipcheck/data/stream_decoder.h"

#include <algorithm>
#include <memory>

namespace kestrix::zipcheck {

namespace {

// Decoders write into this much space before handing the piece to the sink.
constexpr std::size_t output_piece_len = 65'536;

#if KESTRIX_HAVE_ISAL
// Flag bits that RFC 1952 reserves: zlib refuses a member that sets them, isa-l does not look.
constexpr unsigned gzip_reserved_flags = 0xe0;
constexpr std::size_t gzip_flags_at = 3;

bool has_reserved_gzip_flags(PeekReader& input) {
    const auto head = input.peek(gzip_flags_at + 1);
    return head && head->size() > gzip_flags_at &&
           (std::to_integer<unsigned>((*head)[gzip_flags_at]) & gzip_reserved_flags) != 0;
}
#endif

// Decoders write straight into the sink in steps of at most this much; the last bytes before the
// limit, and what comes after them, go through a piece of their own so that an overrun shows.
constexpr std::size_t direct_step_len = 1 << 20;

// Room lent for a step grows with the output, from this much: the sink lends what is asked, and
// in builds that check every pointer step (the sanitizers') lending and taking back unused room
// is a loop over each byte, a mebibyte twice a step for a stream of a few bytes.
constexpr std::size_t first_step_len = 4096;

std::size_t direct_step(const LimitedSink& output) {
    return std::clamp(output.bytes().size(), first_step_len, direct_step_len);
}

StreamEnd drive(Codec codec, PeekReader& input, LimitedSink& output) {
    const std::unique_ptr<Decoder> made = make_decoder(codec);
    if (!made || !made->ready()) return StreamEnd::error;
    Decoder& decoder = *made;
    Bytes piece;
    // Without a reservation of the caller's, the buffer is reserved as a whole first step would
    // reserve it, so that the smaller first steps do not copy it as it grows.
    if (output.capacity() == 0) output.expect(direct_step_len);
    for (;;) {
        const auto in = input.available();
        if (!in) return StreamEnd::error;
        const bool input_ended = in->empty() && input.at_end();
        std::span<std::byte> out = output.room(direct_step(output));
        const bool direct = !out.empty();
        if (!direct) {
            if (output.alloc_failed()) return StreamEnd::error;
            if (!try_resize(piece, output_piece_len)) return StreamEnd::error;
            out = piece;
        }
        const DecodeStep step = decoder.step(*in, out.first(std::min(out.size(), direct_step_len)), input_ended);
        input.consume(step.consumed);
        if (direct)
            output.commit(step.produced);
        else if (step.produced > 0 && !output.write(std::span(piece).first(step.produced)))
            return StreamEnd::error;
        if (step.status == DecodeStep::Status::end) return StreamEnd::complete;
        if (step.status == DecodeStep::Status::error) return StreamEnd::corrupt;
        // With input and output room given, every decoder moves; standing still means the input
        // ended inside the stream, and looping on would never end.
        if (step.consumed == 0 && step.produced == 0) return StreamEnd::corrupt;
    }
}

}  // namespace

StreamEnd decode_stream(CompressionKind kind, PeekReader& input, LimitedSink& output, Inflater inflater) {
    switch (kind) {
        case CompressionKind::gzip:
            if (inflater == Inflater::zlib) return drive(Codec::gzip_zlib, input, output);
#if KESTRIX_HAVE_ISAL
            if (has_reserved_gzip_flags(input)) return StreamEnd::corrupt;
#endif
            return drive(Codec::gzip_fastest, input, output);
        case CompressionKind::bzip2: return drive(Codec::bzip2, input, output);
        case CompressionKind::xz: return drive(Codec::xz, input, output);
    }
    return StreamEnd::error;
}

}  // namespace kestrix::zipcheck
