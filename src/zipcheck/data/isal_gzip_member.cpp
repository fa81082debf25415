#include "zipcheck/data/isal_gzip_member.h"

#if KESTRIX_HAVE_ISAL
#include "zipcheck/data/gzip_blocks.h"
#include "zipcheck/data/library_buffers.h"

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <vector>

namespace kestrix::zipcheck {

namespace {

// isa-l's streaming inflate, about three times zlib's speed on gzip layers, run one deflate block
// at a time. isa-l takes Huffman codes zlib refuses, so every block's header is checked beside it
// by zlib's rules (GzipBlockCheck); where a block starts is known only where the one before it
// ended, and isa-l does not stop between blocks. So each block is made the last one isa-l sees:
// its final bit is set in isa-l's own bit buffer before isa-l reads the header, isa-l stops where
// the block ends, and the check places that end and the next block's header without following
// the symbols between. A block costs a restart of isa-l with the last 32 KiB of output as its
// dictionary, so a member of many small blocks is run on as one stream after a few of them, and
// the check then follows every symbol. The member's header is isa-l's; its trailer is checked
// here against isa-l's CRC-32 of the output and the output's length. A header zlib refuses ends
// the member as damaged, and zlib then decides.
class IsalGzipMember final : public Decoder {
public:
    IsalGzipMember() : state_(new (std::nothrow) inflate_state()) {  // zeroed, then set up
        if (!state_) return;
        isal_inflate_init(state_.get());
        isal_gzip_header_init(&header_);
    }

    [[nodiscard]] bool ready() const override { return state_ != nullptr; }
    DecodeStep step(std::span<const std::byte> in, std::span<std::byte> out, bool /*input_ended*/) override;

private:
    enum class Phase { header, blocks, stored, trailer };
    static constexpr std::size_t history_len = ISAL_DEF_HIST_SIZE;

    struct Run {
        std::span<const std::byte> in;
        std::span<std::byte> out;
        std::size_t used = 0;  // of `in`, taken
        std::size_t made = 0;  // of `out`, written
    };

    bool take(Run& run, std::size_t n);
    [[nodiscard]] std::span<const std::byte> taken_from(std::uint64_t from) const;
    // Where one move through the member leaves the step: to go on, to return until there is more
    // input or room, at the member's end, or at damage.
    enum class Went { on, waits, ended, failed };
    Went advance(Run& run);
    Went read_header(Run& run);
    Went coded_block(Run& run);
    Went stored_block(Run& run);
    Went read_trailer(Run& run);
    [[nodiscard]] std::optional<std::uint64_t> isal_block_end(std::uint64_t now);
    enum class Begun { yes, stored, wants_input, failed };
    Begun begin_block(Run& run);
    enum class Copied { more, block_end, failed };
    Copied copy_stored(Run& run);
    [[nodiscard]] bool block_ended(std::uint64_t end);
    void remember(std::span<const std::byte> made);
    [[nodiscard]] std::span<const std::uint8_t> dictionary(const Run& run);

    std::unique_ptr<inflate_state> state_;
    isal_gzip_header header_{};
    GzipBlockCheck blocks_{GzipBlockCheck::Follow::headers};
    Phase phase_ = Phase::header;
    std::uint64_t taken_ = 0;  // bytes of the member taken, all of them fed to the check
    std::uint64_t block_at_ = 0;  // the bit the next block starts at
    bool block_waits_ = false;    // the next block is not begun yet
    std::uint32_t crc_ = 0;
    std::uint32_t size_ = 0;  // the output's length, modulo 2^32 as gzip counts it
    // Bytes taken before the block began that isa-l must still read, from the member's `again_at_`.
    std::array<std::uint8_t, 16> again_{};
    std::size_t again_len_ = 0;
    std::uint64_t again_at_ = 0;
    // The last bytes taken: a block's first bytes and the trailer's may have been taken before.
    static constexpr std::size_t tail_len = 32;
    std::array<std::byte, 2 * tail_len> tail_{};
    std::size_t tail_have_ = 0;
    // Blocks that gave less output than the dictionary a restart copies, and past how many the
    // member is run on as one stream.
    static constexpr unsigned small_blocks_limit = 16;
    static constexpr std::size_t small_block_len = 4096;
    unsigned small_blocks_ = 0;
    std::uint32_t block_size_at_ = 0;
    bool one_stream_ = false;
    // A stored block, copied here rather than through isa-l's own buffer: the member's next byte
    // of it, its length and check as far as read, and the bytes left.
    std::uint64_t stored_at_ = 0;
    std::array<std::uint8_t, 4> stored_head_{};
    std::size_t stored_head_len_ = 0;
    std::uint32_t stored_left_ = 0;
    std::array<std::uint8_t, 8> trailer_{};
    std::size_t trailer_len_ = 0;
    std::uint64_t trailer_at_ = 0;
    // The output's last bytes, which the next coded block may copy from.
    std::vector<std::uint8_t> history_ = std::vector<std::uint8_t>(history_len);
    std::size_t history_have_ = 0;
    std::vector<std::uint8_t> dict_ = std::vector<std::uint8_t>(history_len);
};

bool IsalGzipMember::take(Run& run, std::size_t n) {
    if (n == 0) return true;
    const auto bytes = run.in.subspan(run.used, n);
    const bool sound = blocks_.feed(bytes);
    run.used += n;
    taken_ += n;
    const auto last = bytes.last(std::min(n, tail_len));
    if (tail_have_ + last.size() > tail_.size()) {
        const std::size_t keep = tail_len - last.size();
        std::memmove(tail_.data(), tail_.data() + tail_have_ - keep, keep);
        tail_have_ = keep;
    }
    std::memcpy(tail_.data() + tail_have_, last.data(), last.size());
    tail_have_ += last.size();
    return sound;
}

std::span<const std::byte> IsalGzipMember::taken_from(std::uint64_t from) const {
    if (from > taken_ || taken_ - from > tail_have_) return {};
    return std::span<const std::byte>(tail_).first(tail_have_).last(static_cast<std::size_t>(taken_ - from));
}

void IsalGzipMember::remember(std::span<const std::byte> made) {
    if (made.size() >= history_len) {
        std::memcpy(history_.data(), made.data() + made.size() - history_len, history_len);
        history_have_ = history_len;
        return;
    }
    const std::size_t keep = std::min(history_have_, history_len - made.size());
    std::memmove(history_.data(), history_.data() + history_have_ - keep, keep);
    if (!made.empty()) std::memcpy(history_.data() + keep, made.data(), made.size());
    history_have_ = keep + made.size();
}

// The output's last 32 KiB: this step's, after those remembered from the steps before.
std::span<const std::uint8_t> IsalGzipMember::dictionary(const Run& run) {
    const auto* made = reinterpret_cast<const std::uint8_t*>(run.out.data());
    if (run.made >= history_len) return {made + run.made - history_len, history_len};
    const std::size_t keep = std::min(history_have_, history_len - run.made);
    std::memcpy(dict_.data(), history_.data() + history_have_ - keep, keep);
    if (run.made > 0) std::memcpy(dict_.data() + keep, made, run.made);
    return {dict_.data(), keep + run.made};
}

IsalGzipMember::Begun IsalGzipMember::begin_block(Run& run) {
    inflate_state& s = *state_;
    const std::uint64_t first = block_at_ / 8;
    const unsigned skip = static_cast<unsigned>(block_at_ % 8);
    // The bytes from the one the block starts in that were taken already, which the check holds.
    std::span<const std::byte> held;
    if (first < taken_) {
        held = taken_from(first);
        if (held.size() != taken_ - first || held.size() > again_.size() + 1) return Begun::failed;
    } else if (first > taken_ || skip != 0) {
        return Begun::failed;
    }
    if (held.empty() && run.used == run.in.size()) return Begun::wants_input;
    std::uint8_t lead = 0;
    std::optional<std::uint8_t> next;
    if (!held.empty()) {
        lead = std::to_integer<std::uint8_t>(held[0]);
        held = held.subspan(1);
        if (!held.empty()) next = std::to_integer<std::uint8_t>(held[0]);
        else if (run.used < run.in.size()) next = std::to_integer<std::uint8_t>(run.in[run.used]);
    } else {
        lead = std::to_integer<std::uint8_t>(run.in[run.used]);
        if (!take(run, 1)) return Begun::failed;
        if (run.used < run.in.size()) next = std::to_integer<std::uint8_t>(run.in[run.used]);
    }
    // A stored block copies nothing from before it; any other may, and so may every block after
    // it where isa-l runs on.
    const unsigned header = (lead >> skip) | (next ? unsigned{*next} << (8 - skip) : 0u);
    const bool type_known = skip <= 5 || next;
    block_size_at_ = size_;
    if (!one_stream_ && type_known && ((header >> 1) & 3) == 0) {
        // Its length and check start at the byte after its three header bits.
        stored_at_ = (block_at_ + 3 + 7) / 8;
        stored_head_len_ = 0;
        block_waits_ = false;
        return Begun::stored;
    }
    isal_inflate_reset(&s);
    s.crc_flag = ISAL_GZIP_NO_HDR;
    s.crc = crc_;
    if (one_stream_ || !type_known || ((header >> 1) & 3) != 0) {
        const auto dict = dictionary(run);
        if (!dict.empty() &&
            isal_inflate_set_dict(&s, const_cast<std::uint8_t*>(dict.data()), static_cast<std::uint32_t>(dict.size())) !=
                COMP_OK)
            return Begun::failed;
    }
    // The block's final bit: isa-l stops at its end. Run on as one stream, the member's own.
    s.read_in = (std::uint64_t{lead} >> skip) | (one_stream_ ? 0u : 1u);
    s.read_in_length = static_cast<std::int32_t>(8 - skip);
    again_len_ = held.size();
    again_at_ = first + 1;
    if (!held.empty()) std::memcpy(again_.data(), held.data(), held.size());
    block_waits_ = false;
    return Begun::yes;
}

// A stored block's bytes go straight from the input to the output; those taken before the block
// began are still in the tail.
IsalGzipMember::Copied IsalGzipMember::copy_stored(Run& run) {
    const auto next_byte = [&]() -> std::optional<std::byte> {
        if (stored_at_ < taken_) {
            const auto held = taken_from(stored_at_);
            if (held.empty()) return std::nullopt;
            return held[0];
        }
        if (run.used == run.in.size()) return std::nullopt;
        const std::byte b = run.in[run.used];
        return take(run, 1) ? std::optional<std::byte>(b) : std::nullopt;
    };
    while (stored_head_len_ < stored_head_.size()) {
        if (stored_at_ >= taken_ && run.used == run.in.size()) return Copied::more;
        const auto b = next_byte();
        if (!b) return Copied::failed;
        stored_head_[stored_head_len_++] = std::to_integer<std::uint8_t>(*b);
        ++stored_at_;
        if (stored_head_len_ == stored_head_.size()) {
            const unsigned len = stored_head_[0] | unsigned{stored_head_[1]} << 8;
            const unsigned check = stored_head_[2] | unsigned{stored_head_[3]} << 8;
            if (len != (~check & 0xffffu)) return Copied::failed;
            stored_left_ = len;
        }
    }
    for (;;) {
        if (stored_left_ == 0) return Copied::block_end;
        if (run.made == run.out.size()) return Copied::more;
        auto* const to = reinterpret_cast<std::uint8_t*>(run.out.data() + run.made);
        std::size_t n = 0;
        if (stored_at_ < taken_) {
            const auto held = taken_from(stored_at_);
            n = std::min({held.size(), std::size_t{stored_left_}, run.out.size() - run.made});
            if (n == 0) return Copied::failed;
            std::memcpy(to, held.data(), n);
        } else {
            n = std::min({run.in.size() - run.used, std::size_t{stored_left_}, run.out.size() - run.made});
            if (n == 0) return Copied::more;
            std::memcpy(to, run.in.data() + run.used, n);
            if (!take(run, n)) return Copied::failed;
        }
        crc_ = crc32_gzip_refl(crc_, to, n);
        run.made += n;
        size_ += static_cast<std::uint32_t>(n);
        stored_at_ += n;
        stored_left_ -= static_cast<std::uint32_t>(n);
    }
}

// The block ended at bit `end`: the next one begins there, or the trailer follows.
bool IsalGzipMember::block_ended(std::uint64_t end) {
    if (one_stream_ || blocks_.member_done()) {
        trailer_at_ = (end + 7) / 8;
        if (trailer_at_ > taken_ || taken_ - trailer_at_ > trailer_.size()) return false;
        const auto held = taken_from(trailer_at_);
        if (held.size() != taken_ - trailer_at_) return false;
        if (!held.empty()) std::memcpy(trailer_.data(), held.data(), held.size());
        trailer_len_ = held.size();
        phase_ = Phase::trailer;
        return true;
    }
    block_at_ = end;
    block_waits_ = true;
    if (size_ - block_size_at_ < small_block_len && ++small_blocks_ > small_blocks_limit) {
        one_stream_ = true;
        blocks_.follow_symbols();
    }
    return true;
}

DecodeStep IsalGzipMember::step(std::span<const std::byte> in, std::span<std::byte> out, bool /*input_ended*/) {
    Run run{in, out};
    for (;;) {
        const Went went = advance(run);
        if (went == Went::on) continue;
        if (went == Went::failed) return DecodeStep{DecodeStep::Status::error, run.used, run.made};
        remember(out.first(run.made));
        return DecodeStep{went == Went::ended ? DecodeStep::Status::end : DecodeStep::Status::more, run.used, run.made};
    }
}

IsalGzipMember::Went IsalGzipMember::advance(Run& run) {
    switch (phase_) {
        case Phase::header: return read_header(run);
        case Phase::blocks: return coded_block(run);
        case Phase::stored: return stored_block(run);
        case Phase::trailer: return read_trailer(run);
    }
    return Went::failed;
}

IsalGzipMember::Went IsalGzipMember::read_header(Run& run) {
    inflate_state& s = *state_;
    const auto rest = run.in.subspan(run.used);
    s.next_in = input_pointer<std::uint8_t>(rest);
    s.avail_in = step_len(rest.size());
    const int ret = isal_read_gzip_header(&s, &header_);
    const auto n = static_cast<std::size_t>(s.next_in - input_pointer<std::uint8_t>(rest));
    if (n > rest.size() || !take(run, n)) return Went::failed;
    if (ret == ISAL_END_INPUT) return Went::waits;
    const auto start = blocks_.deflate_start();
    if (ret != ISAL_DECOMP_OK || !start) return Went::failed;
    block_at_ = *start * 8;
    block_waits_ = true;
    phase_ = Phase::blocks;
    return Went::on;
}

// The trailer's bytes are not the blocks': the check is not fed them.
IsalGzipMember::Went IsalGzipMember::read_trailer(Run& run) {
    const std::size_t n = std::min(trailer_.size() - trailer_len_, run.in.size() - run.used);
    if (n > 0) std::memcpy(trailer_.data() + trailer_len_, run.in.data() + run.used, n);
    trailer_len_ += n;
    run.used += n;
    taken_ += n;
    if (trailer_len_ < trailer_.size()) return Went::waits;
    std::uint32_t crc = 0, size = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        crc |= std::uint32_t{trailer_[i]} << (8 * i);
        size |= std::uint32_t{trailer_[4 + i]} << (8 * i);
    }
    if (crc != crc_ || size != size_ || taken_ != trailer_at_ + trailer_.size()) return Went::failed;
    return Went::ended;
}

IsalGzipMember::Went IsalGzipMember::stored_block(Run& run) {
    const Copied copied = copy_stored(run);
    if (copied == Copied::failed) return Went::failed;
    if (copied == Copied::more) return Went::waits;
    // The check has followed the block to its end by itself: its bytes have all been fed.
    const auto end = blocks_.block_end(stored_at_, 0);
    phase_ = Phase::blocks;
    if (!end || *end != stored_at_ * 8 || !block_ended(*end)) return Went::failed;
    return Went::on;
}

IsalGzipMember::Went IsalGzipMember::coded_block(Run& run) {
    if (block_waits_) {
        const Begun begun = begin_block(run);
        if (begun == Begun::failed) return Went::failed;
        if (begun == Begun::wants_input) return Went::waits;
        if (begun == Begun::stored) {
            phase_ = Phase::stored;
            return Went::on;
        }
    }
    inflate_state& s = *state_;
    // isa-l reads the bytes taken before the block began first, then the step's own.
    const bool again = again_len_ > 0;
    const std::span<const std::byte> source =
        again ? std::as_bytes(std::span(again_).first(again_len_)) : run.in.subspan(run.used);
    const std::uint64_t source_at = again ? again_at_ : taken_;
    s.next_in = input_pointer<std::uint8_t>(source);
    s.avail_in = step_len(source.size());
    auto* const out_at = reinterpret_cast<std::uint8_t*>(run.out.data() + run.made);
    s.next_out = out_at;
    s.avail_out = step_len(run.out.size() - run.made);
    const int ret = isal_inflate(&s);
    const auto produced = static_cast<std::size_t>(s.next_out - out_at);
    run.made += produced;
    size_ += static_cast<std::uint32_t>(produced);
    crc_ = s.crc;
    if (ret != ISAL_DECOMP_OK) return Went::failed;
    // At a block's end isa-l hands back the whole bytes its bit buffer held, which may lie
    // before this call's input: where it stands is counted in the member's bytes.
    const auto moved = static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(s.next_in) -
                                                 reinterpret_cast<std::uintptr_t>(source.data()));
    if (again) {
        const std::uint64_t left = moved > 0 ? static_cast<std::uint64_t>(moved) : 0;
        const auto read = static_cast<std::size_t>(std::min<std::uint64_t>(left, again_len_));
        std::memmove(again_.data(), again_.data() + read, again_len_ - read);
        again_len_ -= read;
        again_at_ += read;
    } else if (moved > 0 && !take(run, static_cast<std::size_t>(moved))) {
        return Went::failed;
    }
    if (s.block_state == ISAL_BLOCK_FINISH) {
        again_len_ = 0;
        const auto end = isal_block_end(source_at + static_cast<std::uint64_t>(moved));
        return end && block_ended(*end) ? Went::on : Went::failed;
    }
    if (produced == 0 && moved <= 0) return Went::waits;
    if (again) return Went::on;
    return run.used == run.in.size() || run.made == run.out.size() ? Went::waits : Went::on;
}

// isa-l finished the block with its input at the member's byte `now`: where the block ended.
std::optional<std::uint64_t> IsalGzipMember::isal_block_end(std::uint64_t now) {
    const auto bits_left = static_cast<unsigned>(std::clamp(state_->read_in_length, 0, 64));
    if (!one_stream_) return blocks_.block_end(now, bits_left);
    // Run on as one stream, the last block was followed to its end, which must be where isa-l ended it.
    if (blocks_.finish() && blocks_.last_end() <= now * 8 &&
        (bits_left == 0 || blocks_.last_end() == now * 8 - bits_left))
        return blocks_.last_end();
    return std::nullopt;
}

}  // namespace

std::unique_ptr<Decoder> make_isal_gzip_member() { return std::unique_ptr<Decoder>(new (std::nothrow) IsalGzipMember); }

}  // namespace kestrix::zipcheck

#endif
