#pragma once

#include "zipcheck/source/source.h"

#include <array>
#include <cstddef>
#include <utility>

namespace kestrix::zipcheck {

/// Buffers that one file's check has finished with, kept for the next decoding of the same kind:
/// sibling nested archives then decode into memory that is already mapped instead of each
/// faulting in fresh pages, which for archives of some hundred KiB costs a tenth of the check.
/// A kept buffer holds no bytes anybody reads and is no longer counted as held, so only small
/// ones are kept: at most `slots` × `kept_capacity` bytes lie idle per file.
class SpareBuffers {
public:
    static constexpr std::size_t kept_capacity = 256 * 1024;
    /// One for the compressed input gathered for a whole entry, then one per depth of nested copies.
    static constexpr std::size_t slots = 5;
    static constexpr std::size_t input_slot = 0;
    [[nodiscard]] static constexpr std::size_t copy_slot(unsigned depth) {
        return depth + 1 < slots ? depth + 1 : slots - 1;
    }

    /// An empty buffer, with the capacity the slot's last buffer had.
    [[nodiscard]] Bytes take(std::size_t slot) {
        Bytes b = std::move(kept_[slot]);
        b.clear();
        return b;
    }
    /// Keeps `b` for the slot's next `take` where it is small enough; else it is freed here.
    void keep(std::size_t slot, Bytes b) {
        if (b.capacity() <= kept_capacity && b.capacity() > kept_[slot].capacity()) kept_[slot] = std::move(b);
    }

private:
    std::array<Bytes, slots> kept_;
};

}  // namespace kestrix::zipcheck
