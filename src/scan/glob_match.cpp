/*
 * Runs a compiled glob program over lower-cased text, following every alternative at once instead
 * of backtracking. Two state sets take turns: instructions alive in one are tested against the
 * next character, and those that accept it add their successors to the other.
 */
#include "scan/glob.h"

#include "scan/fold.h"

#include <algorithm>

namespace kestrix::scan {

namespace {

using Op = Glob::Instruction::Op;

bool in_class(const Glob::CharClass& cls, char32_t folded) {
    const auto holds = [&](char32_t c) {
        return std::ranges::any_of(cls.ranges, [c](const Glob::Range& r) { return r.lo <= c && c <= r.hi; });
    };
    // Members keep the case they were written in; the text is lower-cased, so try its upper case too.
    const bool hit = holds(folded) || holds(upper_scalar(folded));
    // With A to Z negated, a folded 'a' hits through 'A', so hit equals negated and the result is
    // false.
    return hit != cls.negated;
}

// The set of program positions alive at one point of the text.
class StateSet {
public:
    explicit StateSet(std::size_t size) : seen_(size, 0) {}

    void clear() {
        states_.clear();
        // Makes every mark in `seen_` stale at once, without rewriting an entry per instruction.
        ++generation_;
    }
    const std::vector<std::uint32_t>& states() const { return states_; }

    // Adds `pc` and everything reachable from it without reading a character.
    void add(const std::vector<Glob::Instruction>& program, std::uint32_t pc) {
        stack_.push_back(pc);
        while (!stack_.empty()) {
            const std::uint32_t at = stack_.back();
            stack_.pop_back();
            // Ends loops of jumps and splits, and keeps a position from being listed twice.
            if (seen_[at] == generation_) continue;
            seen_[at] = generation_;
            const auto& ins = program[at];
            if (ins.op == Op::jump) {
                stack_.push_back(ins.x);
            } else if (ins.op == Op::split) {
                stack_.push_back(ins.y);
                stack_.push_back(ins.x);
            } else {
                states_.push_back(at);
            }
        }
    }

private:
    std::vector<std::uint32_t> states_;
    std::vector<std::uint32_t> stack_;
    std::vector<std::uint32_t> seen_;
    // Starts above the zeros in `seen_`; at 0 a new set would take every position as already
    // added.
    std::uint32_t generation_ = 1;
};

}  // namespace

bool Glob::matches_folded(std::u32string_view folded) const {
    if (parts_.matches_everything) return true;
    const auto& program = parts_.program;
    StateSet current(program.size());
    StateSet next(program.size());
    current.add(program, 0);
    for (const char32_t c : folded) {
        next.clear();
        for (const std::uint32_t pc : current.states()) {
            const auto& ins = program[pc];
            const bool step = (ins.op == Op::literal && ins.ch == c) || ins.op == Op::any ||
                              (ins.op == Op::char_class && in_class(parts_.classes[ins.x], c));
            if (step) next.add(program, pc + 1);
        }
        std::swap(current, next);
        if (current.states().empty()) return false;
    }
    // A match instruction reads no character and dies at the next one, so only a match of the
    // whole text counts.
    return std::ranges::any_of(current.states(), [&](std::uint32_t pc) { return program[pc].op == Op::match; });
}

}  // namespace kestrix::scan
