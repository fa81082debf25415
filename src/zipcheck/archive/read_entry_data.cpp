#include "zipcheck/archive/entry_data.h"

#include "zipcheck/archive/nesting.h"

#include "zipcheck/data/decoder.h"
#include "zipcheck/data/held_source.h"
#include "zipcheck/data/large_pages.h"

#include "zipcheck/source/checked_math.h"
#include "zipcheck/structure/le_reader.h"

#if KESTRIX_HAVE_LIBDEFLATE
#include <libdeflate.h>
#endif

#include <algorithm>
#include <array>
#include <memory>
#include <new>

namespace kestrix::zipcheck {

namespace {

constexpr std::size_t deflate_input_len = 32 * 1024;
constexpr std::size_t bzip2_input_len = 8 * 1024;
constexpr std::size_t lzma_input_len = 32 * 1024;
constexpr std::size_t lzma_framing_len = 9;  // version (2), properties length (2), properties (5)
constexpr std::size_t lzma_properties_len = 5;
constexpr std::size_t first_output_len = 64 * 1024;
// A read of a few bytes, such as the look at every entry's head, needs only the start of the
// stream: its first piece is this short, and only a decoder that asks for more gets full pieces.
constexpr std::uint64_t short_output_len = 4096;
constexpr std::size_t short_first_input_len = 512;
/// The compressed bytes of one entry, read piece by piece from the source.
class EntryInput {
public:
    EntryInput(Source& src, std::uint64_t begin, std::uint64_t compressed_size, std::size_t piece_len,
               std::uint64_t limit, Bytes prefix = {})
        : src_(src), pos_(begin), end_(std::min(saturating_add(begin, compressed_size), src.len())),
          piece_len_(limit <= short_output_len ? std::min(piece_len, short_first_input_len) : piece_len),
          full_piece_len_(piece_len), buffer_(std::move(prefix)), prefix_pending_(!buffer_.empty()) {}

    [[nodiscard]] bool at_end() const { return !prefix_pending_ && pos_ >= end_; }
    [[nodiscard]] std::expected<std::span<const std::byte>, ReadError> next() {
        if (prefix_pending_) {
            prefix_pending_ = false;
            return std::span<const std::byte>(buffer_);
        }
        auto piece = read_range(src_, pos_, std::min<std::uint64_t>(piece_len_, end_ - pos_));
        if (!piece) return std::unexpected(piece.error());
        piece_len_ = full_piece_len_;
        buffer_ = std::move(*piece);
        pos_ += buffer_.size();
        return std::span<const std::byte>(buffer_);
    }

private:
    Source& src_;
    std::uint64_t pos_;
    std::uint64_t end_;
    std::size_t piece_len_;
    std::size_t full_piece_len_;
    Bytes buffer_;
    bool prefix_pending_;
};

// Output up to this length is reserved in one piece before decoding: callers admit such lengths
// against the budget first, and a reservation is address space until the decoder writes into it,
// so a forged size costs nothing real while an honest one is never copied on growth.
constexpr std::uint64_t max_reserved_output = max_nested_in_memory;
// Inside the reservation the output is extended a step at a time, so that no work runs far ahead
// of the data and the source's cancel checks keep their pace. The steps grow with the output from
// a small first one: in builds that check pointers (the sanitizers') extending the size is a step
// per byte, and taking back what went unused another, a mebibyte each for an entry of a few bytes.
constexpr std::size_t output_step_len = 1024 * 1024;
constexpr std::size_t first_step_len = 4096;

bool reserve_output(Bytes& out, std::uint64_t limit) {
    if (!try_reserve(out, static_cast<std::size_t>(std::min(limit, max_reserved_output)))) return false;
    prefer_large_pages(out);
    return true;
}

// Past the reservation the output grows by doubling and never past the limit.
bool grow(Bytes& out, std::uint64_t limit) {
    const std::uint64_t size = out.size();
    const std::uint64_t step = std::clamp<std::uint64_t>(size, first_step_len, output_step_len);
    const std::uint64_t within = std::min<std::uint64_t>(out.capacity(), size + step);
    const std::uint64_t doubled = std::max<std::uint64_t>(first_output_len, 2 * size);
    const std::uint64_t want = std::min<std::uint64_t>(limit, within > size ? within : doubled);
    return try_resize(out, static_cast<std::size_t>(want));
}

// Counts what was decoded when the decoding ends, however it ends.
class UnpackCount {
public:
    explicit UnpackCount(CheckBudget& budget) : budget_(budget) {}
    UnpackCount(const UnpackCount&) = delete;
    UnpackCount& operator=(const UnpackCount&) = delete;
    ~UnpackCount() { budget_.count_unpacked(produced); }
    std::size_t produced = 0;

private:
    CheckBudget& budget_;
};

std::expected<Bytes, DataError> run_decoder(Decoder& decoder, EntryInput& input, std::uint64_t limit,
                                            CheckBudget& budget) {
    if (!decoder.ready()) return std::unexpected(DataError::out_of_memory);
    Bytes out;
    if (!reserve_output(out, limit)) return std::unexpected(DataError::out_of_memory);
    UnpackCount count(budget);
    std::size_t& produced = count.produced;
    std::span<const std::byte> pending;
    while (produced < limit) {
        if (produced == out.size() && !grow(out, limit)) return std::unexpected(DataError::out_of_memory);
        if (pending.empty() && !input.at_end()) {
            auto piece = input.next();
            if (!piece) return std::unexpected(data_error(piece.error()));
            pending = *piece;
        }
        const std::span<std::byte> space = std::span<std::byte>(out).subspan(produced);
        const DecodeStep step = decoder.step(pending, space, pending.empty() && input.at_end());
        pending = pending.subspan(step.consumed);
        produced += step.produced;
        if (step.status == DecodeStep::Status::end) break;
        if (step.status == DecodeStep::Status::error) return std::unexpected(DataError::damaged_stream);
        // With room for output, a step that moves nothing means the input ran out before the
        // stream ended, or the decoder is stuck: both are damaged data.
        if (step.consumed == 0 && step.produced == 0) return std::unexpected(DataError::damaged_stream);
    }
    out.resize(produced);
    return out;
}

std::expected<Bytes, DataError> decode_entry(Codec codec, EntryInput& input, std::uint64_t limit, CheckBudget& budget) {
    const std::unique_ptr<Decoder> decoder = make_decoder(codec);
    if (!decoder) return std::unexpected(DataError::out_of_memory);
    return run_decoder(*decoder, input, limit, budget);
}

std::expected<Bytes, DataError> read_stored(Source& src, const ZipEntry& entry, std::uint64_t data_offset,
                                              std::uint64_t limit) {
    auto bytes = read_range(src, data_offset, std::min(limit, entry.compressed_size));
    if (!bytes) return std::unexpected(data_error(bytes.error()));
    return std::move(*bytes);
}

std::expected<Bytes, DataError> read_lzma(Source& src, const ZipEntry& entry, std::uint64_t data_offset,
                                            std::uint64_t limit, CheckBudget& budget) {
    auto framing = read_range(src, data_offset, std::min<std::uint64_t>(lzma_framing_len, entry.compressed_size));
    if (!framing) return std::unexpected(data_error(framing.error()));
    if (framing->size() != lzma_framing_len) return std::unexpected(DataError::damaged_stream);
    LeReader r(*framing);
    r.skip(2);  // the LZMA SDK version that wrote it
    if (r.u16() != lzma_properties_len) return std::unexpected(DataError::damaged_stream);
    std::array<std::byte, 13> header{};
    std::ranges::copy(r.bytes(lzma_properties_len), header.begin());
    // Output stops at the limit, so no match can reach further back: a larger dictionary than
    // that would only be memory a forged header makes us reserve.
    LeReader props(std::span<const std::byte>(header).subspan(1, 4));
    const std::uint32_t dict_declared = props.u32();
    const std::uint64_t needed = std::max<std::uint64_t>(4096, std::min(limit, entry.uncompressed_size));
    const auto dict = static_cast<std::uint32_t>(std::min<std::uint64_t>(dict_declared, needed));
    for (std::size_t i = 0; i < 4; ++i) header[1 + i] = std::byte(dict >> (8 * i));
    for (std::size_t i = 0; i < 8; ++i) header[5 + i] = std::byte(entry.uncompressed_size >> (8 * i));

    EntryInput input(src, data_offset + lzma_framing_len, entry.compressed_size - lzma_framing_len, lzma_input_len,
                     limit, Bytes(header.begin(), header.end()));
    return decode_entry(Codec::lzma_alone, input, limit, budget);
}

// zlib, piece by piece; also the reference wherever libdeflate does not succeed outright, so
// that a stream that runs past the declared size, stops short or is damaged keeps its verdict.
std::expected<Bytes, DataError> inflate_streaming(Source& src, std::uint64_t data_offset,
                                                  std::uint64_t compressed_size, std::uint64_t limit,
                                                  CheckBudget& budget) {
    EntryInput input(src, data_offset, compressed_size, deflate_input_len, limit);
    return decode_entry(Codec::raw_deflate, input, limit, budget);
}

#if KESTRIX_HAVE_LIBDEFLATE
// A whole entry of known size is inflated in one call by libdeflate, which does it at about 1.6
// times zlib's speed; its compressed bytes are gathered first, in the pieces zlib would read.
// Larger ones stream through zlib: one call is not cancelled, so it is kept to some tens of
// milliseconds, and the input is not held beside the output for long.
constexpr std::uint64_t max_whole_input = 16 * 1024 * 1024;
constexpr std::uint64_t max_whole_output = 64 * 1024 * 1024;

struct LibdeflateFree {
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

// The entry's compressed bytes as zlib would read them, gathered in its pieces, up to the first
// read that fails: `complete` is false then, and zlib meets the end of what was gathered where
// it would have met the failed read.
struct GatheredInput {
    Bytes bytes;
    bool complete = true;
};

// Each piece is read straight into place: the same reads as zlib's input would make, without a
// buffer of their own to copy from.
std::expected<GatheredInput, DataError> gather_input(Source& src, const ZipEntry& entry, std::uint64_t data_offset,
                                                       Bytes into) {
    GatheredInput gathered{.bytes = std::move(into)};
    const std::uint64_t total = std::min(entry.compressed_size, src.len() > data_offset ? src.len() - data_offset : 0);
    if (!try_resize(gathered.bytes, static_cast<std::size_t>(total))) return std::unexpected(DataError::out_of_memory);
    // Only whole entries are gathered, never a short head: every piece is a full one.
    std::size_t done = 0;
    while (done < gathered.bytes.size()) {
        const std::size_t n = std::min(deflate_input_len, gathered.bytes.size() - done);
        if (!src.read_exact_at(data_offset + done, std::span(gathered.bytes).subspan(done, n))) {
            gathered.complete = false;
            break;
        }
        done += n;
    }
    gathered.bytes.resize(done);
    return gathered;
}

// The entry in one call, where libdeflate finishes it outright; none leaves it to zlib.
std::optional<Bytes> inflate_whole(std::span<const std::byte> in, std::uint64_t size, CheckBudget& budget, Bytes out) {
    const std::unique_ptr<libdeflate_decompressor, LibdeflateFree> decompressor(libdeflate_alloc_decompressor());
    if (!decompressor) return std::nullopt;
    out.clear();
    if (!try_resize(out, static_cast<std::size_t>(size))) return std::nullopt;
    prefer_large_pages(out);  // nothing is written yet: the allocator leaves new bytes unset
    std::size_t produced = 0;
    const libdeflate_result result = libdeflate_deflate_decompress_ex(decompressor.get(), in.data(), in.size(),
                                                                      out.data(), out.size(), nullptr, &produced);
    if (result != LIBDEFLATE_SUCCESS) return std::nullopt;
    out.resize(produced);
    budget.count_unpacked(produced);
    return out;
}

bool inflates_whole(const ZipEntry& entry, std::uint64_t limit) {
    return limit == entry.uncompressed_size && limit > short_output_len && limit <= max_whole_output &&
           entry.compressed_size <= max_whole_input;
}

std::expected<Bytes, DataError> read_deflated_whole(Source& src, const ZipEntry& entry, std::uint64_t data_offset,
                                                      std::uint64_t limit, CheckBudget& budget, Bytes into) {
    const std::uint64_t available = src.len() > data_offset ? src.len() - data_offset : 0;
    if (const auto held = src.view(data_offset, std::min(entry.compressed_size, available))) {
        return keep_zlib_verdict(inflate_whole(*held, limit, budget, std::move(into)), [&] {
            return inflate_streaming(src, data_offset, entry.compressed_size, limit, budget);
        });
    }
    SpareBuffers& spares = budget.spares();
    auto gathered = gather_input(src, entry, data_offset, spares.take(SpareBuffers::input_slot));
    if (!gathered) return std::unexpected(gathered.error());
    std::optional<Bytes> whole;
    if (gathered->complete) whole = inflate_whole(gathered->bytes, limit, budget, std::move(into));
    if (whole) spares.keep(SpareBuffers::input_slot, std::move(gathered->bytes));
    return keep_zlib_verdict(std::move(whole), [&] {
        // A copy of what the source gave, cancelled as the source is.
        HeldSource gathered_source(std::move(gathered->bytes), src);
        return inflate_streaming(gathered_source, 0, gathered_source.len(), limit, budget);
    });
}
#endif

}  // namespace

struct HeadInflater::State {
    std::unique_ptr<Decoder> inflate;
    bool ready = false;
    bool used = false;
#if KESTRIX_HAVE_LIBDEFLATE
    std::unique_ptr<libdeflate_decompressor, LibdeflateFree> deflater;
#endif
};

HeadInflater::HeadInflater() = default;
HeadInflater::~HeadInflater() = default;

HeadInflater::State* HeadInflater::state() {
    if (!state_) {
        try {
            state_ = std::make_unique<State>();
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
        state_->inflate = make_decoder(Codec::raw_deflate);
        state_->ready = state_->inflate && state_->inflate->ready();
    }
    return state_.get();
}

HeadInflater::State* HeadInflater::for_new_stream() {
    const bool was_held = state_ != nullptr;
    if (state() == nullptr) return nullptr;
    // A state that cannot be made ready for a new stream is not used again.
    if (was_held && state_->ready && state_->used) state_->ready = state_->inflate->restart();
    state_->used = true;
    return state_->ready ? state_.get() : nullptr;
}

bool rules_out_local_header([[maybe_unused]] Source& src, [[maybe_unused]] const ZipEntry& entry,
                             [[maybe_unused]] std::uint64_t data_offset, [[maybe_unused]] std::uint64_t limit,
                             [[maybe_unused]] CheckBudget& budget, [[maybe_unused]] HeadInflater& heads) {
#if KESTRIX_HAVE_LIBDEFLATE
    // The Huffman tables of a stream's first block are most of a head's cost, and libdeflate
    // builds them about a third faster than zlib. It cannot read on past the first piece, and it
    // accepts a few damaged streams zlib refuses, so it only ever rules a local header out: any
    // head it cannot decode, and every head that is one, goes to zlib as before.
    static_assert(std::ranges::find(local_header_sig, std::byte{0}) == local_header_sig.end());
    if (limit == 0 || limit > local_header_sig.size() || static_cast<Method>(entry.method) != Method::deflate)
        return false;
    HeadInflater::State* state = heads.state();
    if (state == nullptr) return false;
    if (!state->deflater) state->deflater.reset(libdeflate_alloc_decompressor());
    if (!state->deflater) return false;
    // The piece zlib reads first.
    const std::uint64_t end = std::min(saturating_add(data_offset, entry.compressed_size), src.len());
    if (data_offset >= end) return false;
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(short_first_input_len, end - data_offset));
    std::array<std::byte, short_first_input_len> copy;
    std::span<const std::byte> piece;
    if (const auto held = src.view(data_offset, n)) {
        piece = *held;
    } else {
        if (!src.read_exact_at(data_offset, std::span(copy).first(n))) return false;
        piece = std::span(copy).first(n);
    }
    // Zeros where libdeflate wrote nothing (a match it had no room for) never read as a signature.
    Signature head{};
    std::size_t in_n = 0, out_n = 0;
    const libdeflate_result rc = libdeflate_deflate_decompress_ex(
        state->deflater.get(), piece.data(), piece.size(), head.data(), static_cast<std::size_t>(limit), &in_n, &out_n);
    std::size_t produced = 0;
    if (rc == LIBDEFLATE_SUCCESS)
        produced = out_n;
    else if (rc == LIBDEFLATE_INSUFFICIENT_SPACE)
        produced = static_cast<std::size_t>(limit);
    else
        return false;
    if (produced == head.size() && head == local_header_sig) return false;
    budget.count_unpacked(produced);
    return true;
#else
    return false;
#endif
}

bool entry_is_compressed(const ZipEntry& entry) { return entry.method != static_cast<std::uint16_t>(Method::stored); }

std::expected<Bytes, DataError> read_entry_data(Source& src, const ZipEntry& entry, std::uint64_t data_offset,
                                                std::uint64_t limit, EntryRead read) {
    if (limit == 0) return Bytes{};
    std::optional<CheckBudget> own;
    CheckBudget& budget = read.budget != nullptr ? *read.budget : own.emplace();
    switch (static_cast<Method>(entry.method)) {
        case Method::stored: return read_stored(src, entry, data_offset, limit);
        case Method::deflate:
            if (read.heads != nullptr && limit <= short_output_len) {
                HeadInflater::State* state = read.heads->for_new_stream();
                if (state == nullptr) return std::unexpected(DataError::out_of_memory);
                EntryInput input(src, data_offset, entry.compressed_size, deflate_input_len, limit);
                return run_decoder(*state->inflate, input, limit, budget);
            }
#if KESTRIX_HAVE_LIBDEFLATE
            if (inflates_whole(entry, limit))
                return read_deflated_whole(src, entry, data_offset, limit, budget, std::move(read.into));
#endif
            return inflate_streaming(src, data_offset, entry.compressed_size, limit, budget);
        case Method::bzip2: {
            EntryInput input(src, data_offset, entry.compressed_size, bzip2_input_len, limit);
            return decode_entry(Codec::bzip2, input, limit, budget);
        }
        case Method::lzma: return read_lzma(src, entry, data_offset, limit, budget);
    }
    return std::unexpected(DataError::damaged_stream);
}

}  // namespace kestrix::zipcheck
