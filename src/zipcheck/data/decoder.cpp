#include "zipcheck/data/decoder.h"

#include "zipcheck/data/library_buffers.h"
#if KESTRIX_HAVE_ISAL
#include "zipcheck/data/isal_gzip_member.h"
#endif

#include <bzlib.h>
#include <lzma.h>
#include <zlib.h>

#include <cstdint>
#include <new>

namespace kestrix::zipcheck {

namespace {

DecodeStep make_step(DecodeStep::Status status, std::size_t in_before, std::size_t in_after, std::size_t out_before,
                     std::size_t out_after) {
    return DecodeStep{status, in_before - in_after, out_before - out_after};
}

class ZlibInflate final : public Decoder {
public:
    explicit ZlibInflate(int window_bits) { ready_ = inflateInit2(&z_, window_bits) == Z_OK; }
    ~ZlibInflate() override {
        if (ready_) inflateEnd(&z_);
    }
    ZlibInflate(const ZlibInflate&) = delete;
    ZlibInflate& operator=(const ZlibInflate&) = delete;

    [[nodiscard]] bool ready() const override { return ready_; }
    DecodeStep step(std::span<const std::byte> in, std::span<std::byte> out, bool /*input_ended*/) override {
        z_.next_in = input_pointer<Bytef>(in);
        z_.avail_in = step_len(in.size());
        z_.next_out = reinterpret_cast<Bytef*>(out.data());
        z_.avail_out = step_len(out.size());
        const uInt in_before = z_.avail_in, out_before = z_.avail_out;
        const int ret = inflate(&z_, Z_NO_FLUSH);
        // Z_BUF_ERROR is zlib saying it could not move this time; the caller tells a stream that
        // stands still from one that waits for more.
        const auto status = ret == Z_STREAM_END                   ? DecodeStep::Status::end
                            : (ret == Z_OK || ret == Z_BUF_ERROR) ? DecodeStep::Status::more
                                                                  : DecodeStep::Status::error;
        return make_step(status, in_before, z_.avail_in, out_before, z_.avail_out);
    }
    // A reset keeps the window zlib allocated.
    bool restart() override { return ready_ && (ready_ = inflateReset(&z_) == Z_OK); }

private:
    z_stream z_{};
    bool ready_ = false;
};

class Bzip2Stream final : public Decoder {
public:
    Bzip2Stream() { ready_ = BZ2_bzDecompressInit(&bz_, 0, 0) == BZ_OK; }
    ~Bzip2Stream() override {
        if (ready_) BZ2_bzDecompressEnd(&bz_);
    }
    Bzip2Stream(const Bzip2Stream&) = delete;
    Bzip2Stream& operator=(const Bzip2Stream&) = delete;

    [[nodiscard]] bool ready() const override { return ready_; }
    DecodeStep step(std::span<const std::byte> in, std::span<std::byte> out, bool /*input_ended*/) override {
        bz_.next_in = input_pointer<char>(in);
        bz_.avail_in = step_len(in.size());
        bz_.next_out = reinterpret_cast<char*>(out.data());
        bz_.avail_out = step_len(out.size());
        const unsigned in_before = bz_.avail_in, out_before = bz_.avail_out;
        const int ret = BZ2_bzDecompress(&bz_);
        const auto status = ret == BZ_STREAM_END ? DecodeStep::Status::end
                            : ret == BZ_OK       ? DecodeStep::Status::more
                                                 : DecodeStep::Status::error;
        return make_step(status, in_before, bz_.avail_in, out_before, bz_.avail_out);
    }

private:
    bz_stream bz_{};
    bool ready_ = false;
};

// liblzma: the .lzma framing of ZIP entries, or one xz stream.
class LzmaStream final : public Decoder {
public:
    explicit LzmaStream(Codec codec) : xz_(codec == Codec::xz) {
        // No memory limit: the dictionary a stream declares is capped by the format, and the
        // pages of it that are touched are bounded by the output the caller accepts.
        ready_ = (xz_ ? lzma_stream_decoder(&lz_, UINT64_MAX, 0) : lzma_alone_decoder(&lz_, UINT64_MAX)) == LZMA_OK;
    }
    ~LzmaStream() override { lzma_end(&lz_); }
    LzmaStream(const LzmaStream&) = delete;
    LzmaStream& operator=(const LzmaStream&) = delete;

    [[nodiscard]] bool ready() const override { return ready_; }
    DecodeStep step(std::span<const std::byte> in, std::span<std::byte> out, bool input_ended) override {
        lz_.next_in = reinterpret_cast<const std::uint8_t*>(in.data());
        lz_.avail_in = in.size();
        lz_.next_out = reinterpret_cast<std::uint8_t*>(out.data());
        lz_.avail_out = out.size();
        // A single xz stream decoder stops right after the footer and never looks at what follows
        // it. An entry's LZMA data ends where its declared size does, so it is never finished.
        const lzma_ret ret = lzma_code(&lz_, xz_ && input_ended ? LZMA_FINISH : LZMA_RUN);
        // An entry's decoder waits on LZMA_BUF_ERROR like zlib; the caller sees it stand still.
        const bool waits = ret == LZMA_OK || (!xz_ && ret == LZMA_BUF_ERROR);
        const auto status = ret == LZMA_STREAM_END ? DecodeStep::Status::end
                            : waits                ? DecodeStep::Status::more
                                                   : DecodeStep::Status::error;
        return make_step(status, in.size(), lz_.avail_in, out.size(), lz_.avail_out);
    }

private:
    lzma_stream lz_ = LZMA_STREAM_INIT;
    bool xz_;
    bool ready_ = false;
};

}  // namespace

std::unique_ptr<Decoder> make_decoder(Codec codec) {
    switch (codec) {
        case Codec::raw_deflate: return std::unique_ptr<Decoder>(new (std::nothrow) ZlibInflate(-MAX_WBITS));
        case Codec::gzip_fastest:
#if KESTRIX_HAVE_ISAL
            return make_isal_gzip_member();
#else
            [[fallthrough]];
#endif
        case Codec::gzip_zlib:  // 16: gzip framing only, with its trailer
            return std::unique_ptr<Decoder>(new (std::nothrow) ZlibInflate(16 + MAX_WBITS));
        case Codec::bzip2: return std::unique_ptr<Decoder>(new (std::nothrow) Bzip2Stream);
        case Codec::lzma_alone:
        case Codec::xz: return std::unique_ptr<Decoder>(new (std::nothrow) LzmaStream(codec));
    }
    return nullptr;
}

bool fast_inflater_built() {
#if KESTRIX_HAVE_ISAL
    return true;
#else
    return false;
#endif
}

}  // namespace kestrix::zipcheck
