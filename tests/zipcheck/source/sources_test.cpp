/*
 * Checks how byte sources answer reads, lends of memory and cancellation, using small buffers
 * whose byte values give away their offsets. Sources are stacked by reference, a window or held
 * buffer on top of a guard on top of memory, so a parent is declared before whatever is built on
 * it and outlives it. A read enters at the top of the stack, and its error has to come back with
 * its kind intact. Cancellation goes through one atomic flag that the test sets after the stack is
 * built.
 */
#include "zipcheck/data/held_source.h"
#include "zipcheck/source/source.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace kestrix::zipcheck {
namespace {

// A byte read back names its own offset modulo 256, so a test can tell where a read landed. Below
// 256 bytes no value repeats.
Bytes counting_bytes(std::size_t n) {
    Bytes out(n);
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::byte>(i & 0xff);
    return out;
}

/// Fails every read with the error it was given, to see what the guard makes of it.
class FailingSource final : public Source {
public:
    explicit FailingSource(ReadError error) : error_(error) {}
    // The length must not be zero: read_range clips to it, and an empty source would leave nothing
    // to read and no error to pass on.
    [[nodiscard]] std::uint64_t len() const override { return 100; }
    [[nodiscard]] ReadResult read_exact_at(std::uint64_t, std::span<std::byte>) override {
        return std::unexpected(error_);
    }

private:
    ReadError error_;
};

// The ok field is read by the MemorySource table alone; the window table lists failures and
// asserts them directly.
struct RangeCase {
    std::string_view name;
    std::uint64_t offset;
    std::size_t n;
    bool ok;
};

TEST(MemorySource, ChecksEveryRangeAgainstItsLength) {
    // An empty read may start at 10, the end, but not at 11. Offset 5 plus 6 bytes reaches 11, one
    // too far. UINT64_MAX plus 2 wraps to 1, so a plain sum compared with the length would let
    // that case through.
    const RangeCase cases[] = {
        {"whole buffer", 0, 10, true},
        {"empty read at the end", 10, 0, true},
        {"empty read past the end", 11, 0, false},
        {"one byte too many", 5, 6, false},
        {"offset that overflows with n", UINT64_MAX, 2, false},
    };
    MemorySource src(counting_bytes(10));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes buf(c.n);
        const auto r = src.read_exact_at(c.offset, buf);
        EXPECT_EQ(r.has_value(), c.ok);
        if (!r) {
            EXPECT_EQ(r.error().kind, ReadErrorKind::unexpected_end);
        }
    }
}

TEST(WindowSource, ReadsThroughItsStartAndStopsAtItsEnd) {
    MemorySource parent(counting_bytes(100));
    // The window covers parent bytes 40 to 49.
    WindowSource window(parent, 40, 10);
    EXPECT_EQ(window.len(), 10u);

    Bytes buf(3);
    ASSERT_TRUE(window.read_exact_at(7, buf));
    // Window offset 7 is parent offset 47, and three bytes from there end exactly at the window's
    // end.
    EXPECT_EQ(buf[0], std::byte{47});

    // The parent does hold bytes 48 to 50, so the first case fails only if the window applies its
    // own end. In the last, UINT64_MAX plus 1 wraps to 0.
    const RangeCase past_end[] = {
        {"straddles the window end", 8, 3, false},
        {"starts past the window", 11, 0, false},
        {"n overflows the offset", UINT64_MAX, 1, false},
    };
    for (const auto& c : past_end) {
        SCOPED_TRACE(c.name);
        Bytes b(c.n);
        const auto r = window.read_exact_at(c.offset, b);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().kind, ReadErrorKind::unexpected_end);
    }
}

TEST(WindowSource, RejectsStartThatOverflowsTheParentOffset) {
    MemorySource parent(counting_bytes(10));
    // Offset 5 is within the window's ten bytes, but the start plus 5 wraps to 3, which the parent
    // could serve. The addition itself has to be checked, or bytes from the wrong place would come
    // back.
    WindowSource window(parent, UINT64_MAX - 1, 10);
    Bytes buf(1);
    const auto r = window.read_exact_at(5, buf);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, ReadErrorKind::unexpected_end);
}

TEST(ReadRange, ClipsToWhatTheSourceHolds) {
    struct Case {
        std::string_view name;
        std::uint64_t offset;
        std::uint64_t max;
        std::size_t want_len;
    };
    // Unlike read_exact_at, read_range treats an offset past the end as an empty success. The huge
    // count starting at 10 must give 100 - 10 = 90 bytes, although 10 + UINT64_MAX wraps to 9.
    const Case cases[] = {
        {"512 from a 100-byte file", 0, 512, 100},
        {"offset past the end", 200, 512, 0},
        {"offset at the end", 100, 512, 0},
        {"forged huge count", 10, UINT64_MAX, 90},
        {"zero count", 0, 0, 0},
    };
    MemorySource src(counting_bytes(100));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = read_range(src, c.offset, c.max);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->size(), c.want_len);
        if (!r->empty()) {
            EXPECT_EQ((*r)[0], static_cast<std::byte>(c.offset & 0xff));
        }
    }
}

TEST(ReadRange, PassesOnAReadError) {
    FailingSource src(ReadError{ReadErrorKind::os_error, 5});
    const auto r = read_range(src, 0, 10);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, ReadErrorKind::os_error);
    EXPECT_EQ(r.error().os_code, 5);
}

TEST(GuardedSource, FailsEveryReadOnceCancelledAndMarksIt) {
    MemorySource inner(counting_bytes(100));
    std::atomic<bool> cancel{false};
    GuardedSource guarded(inner, cancel);
    Bytes buf(4);
    // A read that works before the cancel shows that the later failure comes from the flag alone.
    ASSERT_TRUE(guarded.read_exact_at(0, buf));
    EXPECT_FALSE(guarded.saw_cancel());

    cancel = true;
    const auto r = guarded.read_exact_at(0, buf);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, ReadErrorKind::cancelled);
    EXPECT_EQ(describe(r.error().kind), "cancelled");
    EXPECT_TRUE(guarded.saw_cancel());
    Bytes spare;
    // read_held is a second way in, so it has to test the flag as well.
    const auto held = guarded.read_held(0, 4, spare);
    ASSERT_FALSE(held);
    EXPECT_EQ(held.error().kind, ReadErrorKind::cancelled);
    // A cancel is kept apart from I/O failures and leaves no error text behind.
    EXPECT_FALSE(guarded.io_error());
    EXPECT_TRUE(guarded.is_cancelled());
}

TEST(GuardedSource, CancelReachesEverySourceDerivedFromIt) {
    MemorySource inner(counting_bytes(100));
    std::atomic<bool> cancel{false};
    GuardedSource guarded(inner, cancel);
    // This source has no guard beneath it and serves as the control: the flag must not affect it.
    MemorySource unpacked(counting_bytes(50));
    // A held source has its own bytes and could answer without its parent, yet it must ask the
    // parent whether the work was cancelled. derived_of_derived repeats this two levels away from
    // the guard.
    HeldSource derived(counting_bytes(50), guarded);
    WindowSource window(guarded, 10, 20);
    WindowSource window_of_derived(derived, 5, 5);
    HeldSource derived_of_derived(counting_bytes(50), derived);
    cancel = true;

    Source* const sources[] = {&guarded, &derived, &window, &window_of_derived, &derived_of_derived};
    for (Source* s : sources) {
        Bytes buf(2);
        const auto r = s->read_exact_at(0, buf);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().kind, ReadErrorKind::cancelled);
        EXPECT_TRUE(s->is_cancelled());
    }
    EXPECT_FALSE(unpacked.is_cancelled());
    Bytes buf(2);
    EXPECT_TRUE(unpacked.read_exact_at(0, buf));
}

TEST(HeldSource, KeepsItsClaimOnTheBudgetAsLongAsItsBytes) {
    CheckBudget budget(BudgetLimits{.unpacked = 100, .held = 100});
    const MemorySource parent(counting_bytes(1));
    {
        HeldSource held(counting_bytes(40), parent, budget.hold(40));
        EXPECT_EQ(budget.hold_left(), 60u);
        // Releasing moves the bytes out and ends the claim at once: hold_left goes from 60 back to
        // 100 while both held and bytes are still in scope.
        const Bytes bytes = held.release();
        EXPECT_EQ(bytes.size(), 40u);
        EXPECT_EQ(held.len(), 0u);
        EXPECT_EQ(budget.hold_left(), 100u);
    }
    {
        // Without a release, the claim of 40 ends when the source is destroyed at the closing
        // brace.
        const HeldSource held(counting_bytes(40), parent, budget.hold(40));
        EXPECT_EQ(budget.hold_left(), 60u);
    }
    EXPECT_EQ(budget.hold_left(), 100u);
}

TEST(GuardedSource, RemembersFailuresOtherThanRunningPastTheEnd) {
    struct Case {
        std::string_view name;
        ReadErrorKind kind;
        // Tells whether io_error() must hold a text after the failed read. The caller gets the
        // error in either case.
        bool memo_set;
    };
    const Case cases[] = {
        {"operating-system error", ReadErrorKind::os_error, true},
        {"out of memory", ReadErrorKind::out_of_memory, true},
        {"unexpected end", ReadErrorKind::unexpected_end, false},
    };
    // A read into a buffer of the caller's, and one into the source's own where it keeps one.
    const std::function<std::optional<ReadError>(Source&)> reads[] = {
        [](Source& s) -> std::optional<ReadError> {
            Bytes buf(1);
            const auto r = s.read_exact_at(0, buf);
            return r ? std::nullopt : std::optional(r.error());
        },
        [](Source& s) -> std::optional<ReadError> {
            Bytes spare;
            const auto r = s.read_held(0, 1, spare);
            return r ? std::nullopt : std::optional(r.error());
        },
    };
    // Each pairing gets a new guard, since an error remembered from one case would spoil the check
    // that the next leaves none.
    for (const auto& c : cases) for (const auto& read : reads) {
        SCOPED_TRACE(c.name);
        FailingSource inner(ReadError{c.kind, 5});
        std::atomic<bool> cancel{false};
        GuardedSource guarded(inner, cancel);
        const auto r = read(guarded);
        // The lambdas return the error, so a true value here means that the read failed.
        ASSERT_TRUE(r);
        EXPECT_EQ(r->kind, c.kind);
        EXPECT_EQ(guarded.io_error().has_value(), c.memo_set);
        if (c.memo_set) {
            EXPECT_EQ(*guarded.io_error(), read_error_text(ReadError{c.kind, 5}));
        }
        EXPECT_FALSE(guarded.saw_cancel());
    }
}

}  // namespace
}  // namespace kestrix::zipcheck

namespace kestrix::zipcheck {
namespace {

TEST(SourceView, ShowsMemoryInPlaceThroughWindowsAndGuardsUntilCancelled) {
    MemorySource memory(counting_bytes(100));
    std::atomic<bool> cancel{false};
    GuardedSource guarded(memory, cancel);
    WindowSource window(guarded, 10, 50);
    HeldSource derived(counting_bytes(100), guarded);

    const auto seen = window.view(5, 20);
    ASSERT_TRUE(seen);
    // Window start 10 plus 5 is 15. Comparing addresses rather than contents proves that nothing
    // was copied on the way through window and guard.
    EXPECT_EQ(seen->data(), memory.bytes().data() + 15);
    EXPECT_EQ(seen->size(), 20u);
    // 40 + 11 is 51, one past the window's 50, though the memory below has bytes there.
    EXPECT_FALSE(window.view(40, 11)) << "past the window's end";
    EXPECT_FALSE(memory.view(UINT64_MAX, 2));
    EXPECT_TRUE(derived.view(0, 100));

    cancel = true;  // the caller falls back to a read, which reports the cancel
    EXPECT_FALSE(window.view(5, 20));
    EXPECT_FALSE(derived.view(0, 100));
    // A refused view leaves no mark; saw_cancel() is set by a read that meets the flag.
    EXPECT_FALSE(guarded.saw_cancel());
}

TEST(ReadRangeView, GivesWhatReadRangeGivesInPlaceOrCopied) {
    MemorySource memory(counting_bytes(100));
    // Of the 50 bytes asked for at offset 90, ten exist, so the view is clipped as a read would
    // be.
    const auto in_place = read_range_view(memory, 90, 50);
    ASSERT_TRUE(in_place);
    EXPECT_EQ(in_place->bytes().data(), memory.bytes().data() + 90);
    EXPECT_EQ(in_place->bytes().size(), 10u);
    EXPECT_TRUE(read_range_view(memory, 200, 5)->bytes().empty());

    // A source without a view of its own is copied, and its errors come through.
    FailingSource failing(ReadError{ReadErrorKind::os_error, 5});
    const auto failed = read_range_view(failing, 0, 10);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind, ReadErrorKind::os_error);
    WindowSource window(memory, 0, 100);
    // Forwards length and reads but not view, so the window's ability to lend its memory is hidden
    // and read_range_view has to copy.
    class Opaque final : public Source {
    public:
        explicit Opaque(Source& inner) : inner_(inner) {}
        [[nodiscard]] std::uint64_t len() const override { return inner_.len(); }
        [[nodiscard]] ReadResult read_exact_at(std::uint64_t offset, std::span<std::byte> buffer) override {
            return inner_.read_exact_at(offset, buffer);
        }

    private:
        Source& inner_;
    } opaque(window);
    auto copied = read_range_view(opaque, 20, 5);
    ASSERT_TRUE(copied);
    // After a copy the result owns its bytes, so bytes() must follow them into the new object and
    // not point into the one moved from.
    const RangeBytes moved = std::move(*copied);
    EXPECT_EQ(moved.bytes()[0], std::byte{20});
    EXPECT_EQ(moved.bytes().size(), 5u);
}

}  // namespace
}  // namespace kestrix::zipcheck
