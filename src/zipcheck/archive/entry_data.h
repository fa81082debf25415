#pragma once

#include "zipcheck/data/budget.h"
#include "zipcheck/data/data_error.h"
#include "zipcheck/source/source.h"
#include "zipcheck/structure/records.h"

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>

namespace kestrix::zipcheck {

/// What an entry's local header says about where its data lies, kept by the walk that read the
/// header so that finding the data does not read it again.
struct LocalLayout {
    std::uint64_t data_offset = 0;
    bool name_matches = false;  // the local name decodes strictly to the central name
};

/// The layout of a local header read whole from `entry.local_header_offset`.
[[nodiscard]] LocalLayout local_layout(const LocalHeader& h, const ZipEntry& entry);

/// The absolute offset of the entry's data, when its local header is sound, agrees with the
/// central name, the data ends by `bound`, and the entry is unencrypted in a method we decode.
[[nodiscard]] std::optional<std::uint64_t> locate_entry_data(Source& src, const ZipEntry& entry,
                                                             std::optional<std::uint64_t> bound);
/// The same from a layout already read: the source is not read again.
[[nodiscard]] std::optional<std::uint64_t> locate_entry_data(const ZipEntry& entry, const LocalLayout& layout,
                                                             std::optional<std::uint64_t> bound);

/// One inflate state for the heads of one walk's entries: set up at the first deflated entry and
/// reset for each next one, so that thousands of 4-byte looks do not each build zlib's state and
/// window anew.
class HeadInflater {
public:
    HeadInflater();
    ~HeadInflater();
    HeadInflater(const HeadInflater&) = delete;
    HeadInflater& operator=(const HeadInflater&) = delete;

    struct State;
    /// The state, ready for a new raw deflate stream; none when zlib could not set one up.
    [[nodiscard]] State* for_new_stream();
    /// The same state as it stands, set up at the first call; none without memory for it.
    [[nodiscard]] State* state();

private:
    std::unique_ptr<State> state_;
};

/// How one read of an entry's data draws on its check.
struct EntryRead {
    CheckBudget* budget = nullptr;  // counts every byte a decoder produced, also when the stream then
                                    // failed; none: a budget of its own. Stored data is a copy, not
                                    // decoding: the caller asks the budget before it reads.
    Bytes into{};                   // memory the caller is done with, which a whole deflated entry
                                    // decodes into where it is large enough
    HeadInflater* heads = nullptr;  // the walk's inflate state, for reads of a few bytes
};

/// At most `limit` bytes of the entry's uncompressed content (stored, deflate, bzip2 or LZMA).
/// Reads stop where the source is cancelled.
[[nodiscard]] std::expected<Bytes, DataError> read_entry_data(Source& src, const ZipEntry& entry,
                                                              std::uint64_t data_offset, std::uint64_t limit,
                                                              EntryRead read = {});

/// For an entry whose head matters only when it is exactly a local-header signature: true when
/// libdeflate decodes, from the stream's first piece, a head of `limit` (at most 4) bytes that is
/// not one, counted on the budget as zlib would have. False leaves the answer to
/// `read_entry_data`: the head may be one, or only zlib, reading on, can tell.
[[nodiscard]] bool rules_out_local_header(Source& src, const ZipEntry& entry, std::uint64_t data_offset,
                                           std::uint64_t limit, CheckBudget& budget, HeadInflater& heads);

/// Whether reading the entry's content decompresses it, so that it costs the budget.
[[nodiscard]] bool entry_is_compressed(const ZipEntry& entry);

}  // namespace kestrix::zipcheck
