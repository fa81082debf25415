#pragma once

#include "zipcheck/data/compression.h"
#include "zipcheck/data/decoder.h"
#include "zipcheck/data/limited_sink.h"
#include "zipcheck/data/peek_reader.h"

namespace kestrix::zipcheck {

/// `corrupt`: the decoder refused the data or stood still on it; `error`: a read failed or the sink refused.
enum class StreamEnd { complete, error, corrupt };

/// Which library inflates gzip members: the fastest one built in, or zlib, whose verdicts on
/// damaged streams, and the bytes it salvages before them, are the reference.
enum class Inflater { fastest, zlib };

/// Decodes one stream of `kind` (a gzip member, a bzip2 stream, an xz stream) from `input` into `output`,
/// leaving the reader on the first byte after the stream. A read error, a refusal of the sink and every
/// complaint of the decoder end the stream with an error; what was decoded before stays in the sink.
[[nodiscard]] StreamEnd decode_stream(CompressionKind kind, PeekReader& input, LimitedSink& output,
                                      Inflater inflater = Inflater::fastest);

}  // namespace kestrix::zipcheck
