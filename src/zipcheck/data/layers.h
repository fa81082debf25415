#pragma once

#include "zipcheck/data/budget.h"
#include "zipcheck/data/compression.h"
#include "zipcheck/data/data_error.h"
#include "zipcheck/data/input_stream.h"
#include "zipcheck/source/source.h"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace kestrix::zipcheck {

inline constexpr std::size_t layer_head_len = 512;
inline constexpr int layer_limit = 8;
/// A layer may unpack to exactly 2 GiB; its sink holds one byte more so that anything longer shows.
inline constexpr std::uint64_t layer_output_cap = 2'147'483'648;
inline constexpr std::uint64_t head_output_cap = 262'144;

/// One decoded layer: every stream of one kind that follows the first, joined.
struct LayerOutput {
    Bytes bytes;
    bool failed = false;          // a stream ended with an error (not the limit), or the output could not grow
    bool limit_exceeded = false;  // the output reached the limit and more was offered
};

/// Decodes one layer of `kind` from `input`, keeping at most `limit` bytes. Never fails as a call.
[[nodiscard]] LayerOutput decode_layer(CompressionKind kind, InputStream input, std::uint64_t limit,
                                       PoolSeat seat = {});

struct LayerResult {
    std::vector<std::string> layers;  // kind names, outermost first
    std::optional<Bytes> content;     // present exactly when a layer was removed
    bool truncated = false;           // the last layer stopped with an error after producing `content`
    std::optional<DataRisk> risk;     // what makes the content a risk
    bool unchecked = false;           // the budget ran out inside the last layer; `content` is absent
};

/// What one removal of layers may spend.
struct LayerRemoval {
    /// The file's budget: every decoded byte is counted, the layer being unpacked is held while
    /// the next one decodes, and a layer that would run past what is left ends the removal as
    /// `unchecked` (noted on the budget). None: a budget of its own.
    CheckBudget* budget = nullptr;
    std::uint64_t layer_cap = layer_output_cap;  // one layer's output; past it the removal fails
};

/// Strips up to 8 compression layers from the whole source and judges what is inside. A layer
/// past the cap fails as `layer_too_large`, a damaged one that gave nothing as `damaged_layer`.
/// The content returned is no longer held: its owner holds it.
[[nodiscard]] std::expected<LayerResult, DataError> remove_layers(Source& source, LayerRemoval removal = {});

/// A bounded preview of a compressed file's content through at most 8 layers, each capped at 256 KiB.
/// Never fails: whatever could be decoded is returned, possibly nothing.
[[nodiscard]] Bytes decompress_head(Source& source, CompressionKind kind);

}  // namespace kestrix::zipcheck
