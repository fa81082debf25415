#include "zipcheck/data/layers.h"

namespace kestrix::zipcheck {

LayerOutput decode_layer(CompressionKind, InputStream, std::uint64_t) { LayerOutput out;
    out.failed = true;
    return out; }

std::expected<LayerResult, std::string> remove_layers(Source& source) {
    return remove_layers(source, layer_output_cap);
}

std::expected<LayerResult, std::string> remove_layers(Source&, std::uint64_t) { return LayerResult{}; }

Bytes decompress_head(Source&, CompressionKind) { return {}; }

}  // namespace kestrix::zipcheck
