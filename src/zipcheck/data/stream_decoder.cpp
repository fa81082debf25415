#include "zipcheck/data/stream_decoder.h"

#include <bzlib.h>
#include <lzma.h>
#include <zlib.h>

#if KESTRIX_HAVE_ISAL
#include <isa-l/igzip_lib.h>
#endif

#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>

namespace kestrix::zipcheck {

namespace {

// Decoders write into this much space before handing the piece to the sink.
constexpr std::size_t output_piece_len = 65'536;

struct Step {
    enum class Status { more, end, error };
    Status status;
    std::size_t consumed;
    std::size_t produced;
};

Step make_step(Step::Status status, std::size_t in_before, std::size_t in_after, std::size_t out_before,
               std::size_t out_after) {
    return Step{status, in_before - in_after, out_before - out_after};
}

// zlib and libbz2 take their buffers through non-const pointers but never write the input.
template <typename T>
T* input_pointer(std::span<const std::byte> in) {
    return reinterpret_cast<T*>(const_cast<std::byte*>(in.data()));
}

class GzipMember {
public:
    GzipMember() { ready_ = inflateInit2(&z_, 16 + MAX_WBITS) == Z_OK; }  // 16: gzip framing only, with its trailer
    ~GzipMember() {
        if (ready_) inflateEnd(&z_);
    }
    GzipMember(const GzipMember&) = delete;
    GzipMember& operator=(const GzipMember&) = delete;

    [[nodiscard]] bool ready() const { return ready_; }

    Step step(std::span<const std::byte> in, std::span<std::byte> out, bool /*input_ended*/) {
        z_.next_in = input_pointer<Bytef>(in);
        z_.avail_in = static_cast<uInt>(in.size());
        z_.next_out = reinterpret_cast<Bytef*>(out.data());
        z_.avail_out = static_cast<uInt>(out.size());
        const int ret = inflate(&z_, Z_NO_FLUSH);
        const auto status = ret == Z_STREAM_END                  ? Step::Status::end
                            : (ret == Z_OK || ret == Z_BUF_ERROR) ? Step::Status::more
                                                                  : Step::Status::error;
        return make_step(status, in.size(), z_.avail_in, out.size(), z_.avail_out);
    }

private:
    z_stream z_{};
    bool ready_ = false;
};

#if KESTRIX_HAVE_ISAL
// isa-l's streaming inflate, about three times zlib's speed on gzip layers. It checks the member's
// CRC and length trailer and stops on the byte after it, as zlib does; its state is large, so it
// lives on the heap, once per member.
class IsalGzipMember {
public:
    IsalGzipMember() : state_(std::make_unique<inflate_state>()) {
        isal_inflate_init(state_.get());
        state_->crc_flag = ISAL_GZIP;
    }

    [[nodiscard]] bool ready() const { return true; }

    Step step(std::span<const std::byte> in, std::span<std::byte> out, bool /*input_ended*/) {
        inflate_state& s = *state_;
        s.next_in = input_pointer<std::uint8_t>(in);
        s.avail_in = static_cast<std::uint32_t>(in.size());
        s.next_out = reinterpret_cast<std::uint8_t*>(out.data());
        s.avail_out = static_cast<std::uint32_t>(out.size());
        const int ret = isal_inflate(&s);
        const auto status = ret != ISAL_DECOMP_OK                ? Step::Status::error
                            : s.block_state == ISAL_BLOCK_FINISH ? Step::Status::end
                                                                 : Step::Status::more;
        return make_step(status, in.size(), s.avail_in, out.size(), s.avail_out);
    }

private:
    std::unique_ptr<inflate_state> state_;
};

// Flag bits that RFC 1952 reserves: zlib refuses a member that sets them, isa-l does not look.
constexpr unsigned gzip_reserved_flags = 0xe0;
constexpr std::size_t gzip_flags_at = 3;

bool has_reserved_gzip_flags(PeekReader& input) {
    const auto head = input.peek(gzip_flags_at + 1);
    return head && head->size() > gzip_flags_at &&
           (std::to_integer<unsigned>((*head)[gzip_flags_at]) & gzip_reserved_flags) != 0;
}
#endif

class Bzip2Stream {
public:
    Bzip2Stream() { ready_ = BZ2_bzDecompressInit(&bz_, 0, 0) == BZ_OK; }
    ~Bzip2Stream() {
        if (ready_) BZ2_bzDecompressEnd(&bz_);
    }
    Bzip2Stream(const Bzip2Stream&) = delete;
    Bzip2Stream& operator=(const Bzip2Stream&) = delete;

    [[nodiscard]] bool ready() const { return ready_; }

    Step step(std::span<const std::byte> in, std::span<std::byte> out, bool /*input_ended*/) {
        bz_.next_in = input_pointer<char>(in);
        bz_.avail_in = static_cast<unsigned>(in.size());
        bz_.next_out = reinterpret_cast<char*>(out.data());
        bz_.avail_out = static_cast<unsigned>(out.size());
        const int ret = BZ2_bzDecompress(&bz_);
        const auto status = ret == BZ_STREAM_END ? Step::Status::end
                            : ret == BZ_OK       ? Step::Status::more
                                                 : Step::Status::error;
        return make_step(status, in.size(), bz_.avail_in, out.size(), bz_.avail_out);
    }

private:
    bz_stream bz_{};
    bool ready_ = false;
};

class XzStream {
public:
    // No memory limit: the dictionary an xz stream declares is capped by the format, and
    // the pages of it that are touched are bounded by the output the sink accepts.
    XzStream() { ready_ = lzma_stream_decoder(&lz_, UINT64_MAX, 0) == LZMA_OK; }
    ~XzStream() { lzma_end(&lz_); }
    XzStream(const XzStream&) = delete;
    XzStream& operator=(const XzStream&) = delete;

    [[nodiscard]] bool ready() const { return ready_; }

    Step step(std::span<const std::byte> in, std::span<std::byte> out, bool input_ended) {
        lz_.next_in = reinterpret_cast<const std::uint8_t*>(in.data());
        lz_.avail_in = in.size();
        lz_.next_out = reinterpret_cast<std::uint8_t*>(out.data());
        lz_.avail_out = out.size();
        // A single-stream decoder stops right after the footer and never looks at what follows it.
        const lzma_ret ret = lzma_code(&lz_, input_ended ? LZMA_FINISH : LZMA_RUN);
        const auto status = ret == LZMA_STREAM_END ? Step::Status::end
                            : ret == LZMA_OK       ? Step::Status::more
                                                   : Step::Status::error;
        return make_step(status, in.size(), lz_.avail_in, out.size(), lz_.avail_out);
    }

private:
    lzma_stream lz_ = LZMA_STREAM_INIT;
    bool ready_ = false;
};

// Decoders write straight into the sink in steps of at most this much; the last bytes before the
// limit, and what comes after them, go through a piece of their own so that an overrun shows.
constexpr std::size_t direct_step_len = 1 << 20;

template <typename Decoder>
StreamEnd drive(PeekReader& input, LimitedSink& output) {
    Decoder decoder;
    if (!decoder.ready()) return StreamEnd::error;
    Bytes piece;
    for (;;) {
        const auto in = input.available();
        if (!in) return StreamEnd::error;
        const bool input_ended = in->empty() && input.at_end();
        std::span<std::byte> out = output.room(direct_step_len);
        const bool direct = !out.empty();
        if (!direct) {
            if (output.alloc_failed()) return StreamEnd::error;
            if (!try_resize(piece, output_piece_len)) return StreamEnd::error;
            out = piece;
        }
        const Step step = decoder.step(*in, out.first(std::min(out.size(), direct_step_len)), input_ended);
        input.consume(step.consumed);
        if (direct)
            output.commit(step.produced);
        else if (step.produced > 0 && !output.write(std::span(piece).first(step.produced)))
            return StreamEnd::error;
        if (step.status == Step::Status::end) return StreamEnd::complete;
        if (step.status == Step::Status::error) return StreamEnd::corrupt;
        // With input and output room given, every decoder moves; standing still means the input
        // ended inside the stream, and looping on would never end.
        if (step.consumed == 0 && step.produced == 0) return StreamEnd::corrupt;
    }
}

}  // namespace

StreamEnd decode_stream(CompressionKind kind, PeekReader& input, LimitedSink& output, [[maybe_unused]] Inflater inflater) {
    switch (kind) {
        case CompressionKind::gzip:
#if KESTRIX_HAVE_ISAL
            if (inflater == Inflater::fastest) {
                if (has_reserved_gzip_flags(input)) return StreamEnd::corrupt;
                return drive<IsalGzipMember>(input, output);
            }
#endif
            return drive<GzipMember>(input, output);
        case CompressionKind::bzip2: return drive<Bzip2Stream>(input, output);
        case CompressionKind::xz: return drive<XzStream>(input, output);
    }
    return StreamEnd::error;
}

bool fast_inflater_built() {
#if KESTRIX_HAVE_ISAL
    return true;
#else
    return false;
#endif
}

}  // namespace kestrix::zipcheck
