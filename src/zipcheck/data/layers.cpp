#include "zipcheck/data/layers.h"

#include "zipcheck/data/data_check.h"
#include "zipcheck/data/held_source.h"
#include "zipcheck/data/peek_reader.h"
#include "zipcheck/data/signatures.h"
#include "zipcheck/data/stream_decoder.h"

#include <algorithm>
#include <array>
#include <span>

namespace kestrix::zipcheck {

namespace {

// Just enough to see whether another stream starts after one ended (the longest magic is xz's).
constexpr std::size_t next_stream_look_ahead = 6;
constexpr std::uint64_t expected_ratio = 4;

// No deflate stream unpacks to more than about 1032 times its length: a trailer that declares
// more is forged, and is not let to reserve more than a real stream could fill.
constexpr std::uint64_t deflate_max_ratio = 1032;
constexpr std::size_t gzip_isize_len = 4;

// How much a layer is expected to unpack to: a compressed layer seldom unpacks to less than it
// takes, mostly to a few times that. A gzip member ends with its length modulo 2^32, which for a
// layer of one member is exact: with it, a layer of a larger ratio is unpacked into one buffer
// made once, not reached by doublings that each copy the whole output into fresh pages (two
// outputs alive at the peak). The trailer is the file's word only, so it just sizes a
// reservation, bounded here by what the layer's input could hold and by the sink by its limit.
std::uint64_t expected_output(CompressionKind kind, const InputStream& input) {
    const std::uint64_t len = input.length();
    const std::uint64_t usual = len > UINT64_MAX / expected_ratio ? UINT64_MAX : len * expected_ratio;
    std::array<std::byte, gzip_isize_len> isize{};
    if (kind != CompressionKind::gzip || len < gzip_isize_len || !input.read_hint(len - gzip_isize_len, isize))
        return usual;
    std::uint64_t declared = 0;
    for (std::size_t i = gzip_isize_len; i-- > 0;) declared = declared << 8 | std::to_integer<std::uint64_t>(isize[i]);
    const std::uint64_t possible = len > UINT64_MAX / deflate_max_ratio ? UINT64_MAX : len * deflate_max_ratio;
    // Room past the end, so that the decoder's last steps, which ask for more than is left,
    // still fit and never grow a full buffer.
    return std::max(usual, std::min(declared, possible) + LimitedSink::spare_room);
}

void skip_xz_padding(PeekReader& reader) {
    for (;;) {
        const auto next = reader.peek(1);
        if (!next || next->size() != 1 || (*next)[0] != std::byte{0}) return;
        reader.consume(1);
    }
}

bool another_stream_follows(CompressionKind kind, PeekReader& reader) {
    if (kind == CompressionKind::xz) skip_xz_padding(reader);
    const auto next = reader.peek(next_stream_look_ahead);
    if (!next || next->empty()) return false;
    return detect_compression(*next) == kind;
}

// The content of the removed layers, readable as a source whose reads stop once the file's check is cancelled.
class LayerContent {
public:
    LayerContent(Source& parent, CheckBudget& budget) : parent_(parent), budget_(budget) {}

    [[nodiscard]] Source& current() { return held_ ? static_cast<Source&>(*held_) : parent_; }

    void replace(Bytes bytes) {
        HeldBytes claim = budget_.hold(bytes.size());  // taken before the old claim ends: both lived a moment
        held_.emplace(std::move(bytes), parent_, std::move(claim));
    }

    [[nodiscard]] std::optional<Bytes> release() {
        if (!held_) return std::nullopt;
        Bytes bytes = held_->release();
        held_.reset();
        return bytes;
    }

private:
    Source& parent_;
    CheckBudget& budget_;
    std::optional<HeldSource> held_;
};

// The first bytes of the source, up to the buffer's size: in place where the source holds them,
// else read into the caller's buffer, so that no layer needs a buffer of its own for them.
std::optional<std::span<const std::byte>> read_head(Source& source, std::span<std::byte> buffer) {
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), source.len()));
    if (n == 0) return buffer.first(0);
    if (const auto held = source.view(0, n)) return *held;
    if (!source.read_exact_at(0, buffer.first(n))) return std::nullopt;
    return buffer.first(n);
}

LayerResult finish(LayerResult result, LayerContent& content) {
    result.content = content.release();
    return result;
}

struct DecodedLayer {
    LayerOutput output;
    bool corrupt = false;  // a decoder refused the data, as opposed to a read or the sink failing
};

DecodedLayer decode_layer_with(CompressionKind kind, InputStream input, std::uint64_t limit, Inflater inflater,
                               PoolSeat seat) {
    PeekReader reader(input);
    // Ends with this call: the layer's keeper claims the bytes it keeps for as long as it keeps them.
    GrowingClaim claim(seat);
    LimitedSink sink(limit, seat.pool != nullptr ? &claim : nullptr);
    // A reservation is address space until the decoder writes into it.
    sink.expect(expected_output(kind, input));
    StreamEnd end = StreamEnd::complete;
    for (;;) {
        end = decode_stream(kind, reader, sink, inflater);
        if (end != StreamEnd::complete) break;
        if (sink.limit_exceeded() || !another_stream_follows(kind, reader)) break;
    }
    const bool stream_failed = end != StreamEnd::complete;
    DecodedLayer decoded;
    LayerOutput& out = decoded.output;
    out.limit_exceeded = sink.limit_exceeded();
    out.failed = sink.alloc_failed() || (stream_failed && !out.limit_exceeded);
    decoded.corrupt = end == StreamEnd::corrupt && !out.limit_exceeded && !sink.alloc_failed();
    out.bytes = sink.take_bytes();
    return decoded;
}

}  // namespace

LayerOutput decode_layer(CompressionKind kind, InputStream input, std::uint64_t limit, PoolSeat seat) {
    // Only a stream the fast inflater refused goes to zlib again: a failed read is not retried,
    // it ends the layer as it would have. Two outputs of a damaged bomb never live at once.
    const auto fast = [&]() -> std::optional<LayerOutput> {
        DecodedLayer decoded = decode_layer_with(kind, input, limit, Inflater::fastest, seat);
        if (decoded.corrupt && kind == CompressionKind::gzip && fast_inflater_built()) return std::nullopt;
        return std::move(decoded.output);
    };
    return keep_zlib_verdict(fast(), [&] { return decode_layer_with(kind, input, limit, Inflater::zlib, seat).output; });
}

std::expected<LayerResult, DataError> remove_layers(Source& source, LayerRemoval removal) {
    std::optional<CheckBudget> own;
    CheckBudget& budget = removal.budget != nullptr ? *removal.budget : own.emplace();
    const std::uint64_t layer_cap = removal.layer_cap;
    LayerResult result;
    LayerContent content(source, budget);
    for (int removed = 0;; ++removed) {
        // Eight layers are a risk whatever lies inside the eighth.
        if (removed == layer_limit) {
            result.risk = DataRisk::layers_too_deep;
            return finish(std::move(result), content);
        }
        Source& current = content.current();
        std::array<std::byte, layer_head_len> head_buffer;  // filled by read_head as far as it is used
        const auto head = read_head(current, head_buffer);
        if (!head) return std::unexpected(DataError::read_failed);

        const auto kind = detect_compression(*head);
        if (!kind) {
            if (match_other_format(*head)) {
                result.risk = DataRisk::foreign_format;
                return finish(std::move(result), content);
            }
            const auto payload = data_check(current, *head);
            if (!payload) return std::unexpected(payload.error());
            result.risk = *payload;
            return finish(std::move(result), content);
        }

        // Whichever is smaller binds: past the cap the file is unreadable, past the budget unchecked.
        const std::uint64_t allowance = budget.allowance();
        const bool budget_binds = allowance < layer_cap;
        const std::uint64_t bound = budget_binds ? allowance : layer_cap;
        // One byte over the bound, so that an output of exactly the bound is told apart from a longer one.
        const std::uint64_t sink_limit = bound == UINT64_MAX ? bound : bound + 1;
        LayerOutput out = decode_layer(*kind, InputStream(current), sink_limit, budget.seat());
        budget.count_unpacked(out.bytes.size());
        const bool over = out.limit_exceeded || out.bytes.size() > bound;
        if (over && !budget_binds) return std::unexpected(DataError::layer_too_large);
        result.layers.emplace_back(compression_name(*kind));
        if (over) {
            budget.refuse();
            result.unchecked = true;
            return result;
        }
        if (out.failed) {
            if (out.bytes.empty()) return std::unexpected(DataError::damaged_layer);
            result.content = std::move(out.bytes);
            result.truncated = true;
            return result;
        }
        content.replace(std::move(out.bytes));
    }
}

Bytes decompress_head(Source& source, CompressionKind kind) {
    Bytes current = decode_layer(kind, InputStream(source), head_output_cap).bytes;
    for (int more = 1; more < layer_limit; ++more) {
        const auto inner = detect_compression(current);
        if (!inner) break;
        current = decode_layer(*inner, InputStream(std::span<const std::byte>(current)), head_output_cap).bytes;
    }
    return current;
}

}  // namespace kestrix::zipcheck
