#pragma once

#include "zipcheck/data/compression.h"
#include "zipcheck/data/limited_sink.h"
#include "zipcheck/data/peek_reader.h"

namespace kestrix::zipcheck {

enum class StreamEnd { complete, error };

/// Decodes one stream of `kind` (a gzip member, a bzip2 stream, an xz stream) from `input` into `output`,
/// leaving the reader on the first byte after the stream. A read error, a refusal of the sink and every
/// complaint of the decoder end the stream with an error; what was decoded before stays in the sink.
[[nodiscard]] StreamEnd decode_stream(CompressionKind kind, PeekReader& input, LimitedSink& output);

}  // namespace kestrix::zipcheck
