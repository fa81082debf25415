#pragma once

#include "zipcheck/data/budget.h"
#include "zipcheck/source/source.h"

#include <cstdint>
#include <optional>
#include <span>

namespace kestrix::zipcheck {

/// Bytes a check unpacked or copied out of `parent`, read as a source of their own. It owns the
/// bytes and the budget's claim on them (none for a copy the budget does not count), and its
/// reads fail once the parent is cancelled, as the parent's own would.
class HeldSource final : public Source {
public:
    HeldSource(Bytes bytes, const Source& parent, HeldBytes claim = {})
        : claim_(std::move(claim)), bytes_(std::move(bytes)), parent_(parent) {}
    HeldSource(const HeldSource&) = delete;
    HeldSource& operator=(const HeldSource&) = delete;

    [[nodiscard]] std::uint64_t len() const override { return bytes_.len(); }
    [[nodiscard]] ReadResult read_exact_at(std::uint64_t offset, std::span<std::byte> buffer) override;
    [[nodiscard]] bool is_cancelled() const override { return parent_.is_cancelled(); }
    [[nodiscard]] std::optional<std::span<const std::byte>> view(std::uint64_t offset, std::uint64_t n) override;

    /// Hands the bytes back and ends the claim; the source is empty afterwards.
    [[nodiscard]] Bytes release();

private:
    HeldBytes claim_;  // declared first: it ends after the bytes are freed
    MemorySource bytes_;
    const Source& parent_;
};

}  // namespace kestrix::zipcheck
