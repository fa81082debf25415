#pragma once

#include "zipcheck/structure/le_reader.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace kestrix::zipcheck {

/// One block of an extra area. A block that declares more bytes than the area has left is handed
/// over cut to what is there, marked `cut`, and is the last one: each reader decides what a cut
/// block means to it. A tail too short for a block header holds no block.
struct ExtraBlock {
    std::uint16_t id = 0;
    std::span<const std::byte> data;
    bool cut = false;
};

/// The blocks of an extra area, in order: `while (auto block = fields.next())`.
class ExtraFields {
public:
    explicit ExtraFields(std::span<const std::byte> extra) : reader_(extra) {}

    [[nodiscard]] std::optional<ExtraBlock> next() {
        if (reader_.remaining() < block_header_len) return std::nullopt;
        ExtraBlock block;
        block.id = reader_.u16();
        const std::uint16_t size = reader_.u16();
        block.cut = size > reader_.remaining();
        block.data = reader_.bytes_at_most(size);
        return block;
    }

private:
    static constexpr std::size_t block_header_len = 4;  // id, size; then the data
    LeReader reader_;
};

}  // namespace kestrix::zipcheck
