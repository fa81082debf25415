#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <type_traits>
#include <utility>

namespace kestrix::zipcheck {

/// What one step of a decoder did.
struct DecodeStep {
    enum class Status { more, end, error };
    Status status = Status::more;
    std::size_t consumed = 0;
    std::size_t produced = 0;
};

/// One streaming decompressor of one method, the only interface entry data and compression
/// layers decode through. A step consumes from `in` and fills `out` as far as it can;
/// `input_ended` says that no byte follows `in`. Callers treat a step that moves nothing,
/// given input and room, as damaged data: no decoder may stand still otherwise.
class Decoder {
public:
    virtual ~Decoder() = default;
    /// False when the library could not set its state up; such a decoder is not stepped.
    [[nodiscard]] virtual bool ready() const = 0;
    [[nodiscard]] virtual DecodeStep step(std::span<const std::byte> in, std::span<std::byte> out,
                                          bool input_ended) = 0;
    /// Makes the decoder ready for a new stream, keeping what it allocated; false where it
    /// cannot, and then it is not used again.
    [[nodiscard]] virtual bool restart() { return false; }
};

/// Every method the engine decodes. Raw deflate and the LZMA framing are a ZIP entry's; gzip
/// members, bzip2 and xz streams also make compression layers.
enum class Codec {
    raw_deflate,   // zlib
    gzip_zlib,     // one gzip member with its trailer, by zlib: the reference verdict
    gzip_fastest,  // the same by the fastest inflater built in (zlib where there is no other)
    bzip2,
    lzma_alone,  // the .lzma framing a ZIP entry's LZMA data is given
    xz,          // one xz stream
};

/// A decoder for `codec`; none without memory for it. Check `ready()` before use.
[[nodiscard]] std::unique_ptr<Decoder> make_decoder(Codec codec);

/// Whether `Codec::gzip_fastest` is another library than zlib in this build.
[[nodiscard]] bool fast_inflater_built();

/// The fast inflaters (libdeflate, isa-l) agree with zlib on sound streams and only there; on a
/// damaged one zlib's verdict, and the bytes it salvages before the damage, are the reference.
/// So every fast path ends here: `fast` is its result where it finished outright, none where
/// it did not (it must have freed what it decoded by then), and zlib then decodes the same data
/// again, and its result stands.
template <class Fast, class Zlib>
[[nodiscard]] std::invoke_result_t<Zlib> keep_zlib_verdict(Fast fast, Zlib&& zlib) {
    if (fast) return std::move(*fast);
    return zlib();
}

}  // namespace kestrix::zipcheck
