/*
 * Turns a glob pattern into a small program of instructions and offers matching against it. The
 * pattern is decoded to code points, then read once from left to right; each construct appends its
 * instructions, and jump targets are indexes into the program. Literals are held back and written
 * as a lower-cased run before anything else is emitted. Targets inside a group that are not known
 * yet are patched when a later "," or "}" is reached. Texts are lower-cased the same way before
 * they are compared.
 */
#include "scan/glob.h"

#include "scan/fold.h"

#include <optional>

namespace kestrix::scan {

namespace {

using Op = Glob::Instruction::Op;

constexpr std::string_view unclosed_class = "unclosed character class; missing ']'";
constexpr std::string_view unopened_group = "unopened alternate group; missing '{' (maybe escape '}' with '[}]'?)";
constexpr std::string_view unclosed_group = "unclosed alternate group; missing '}' (maybe escape '{' with '[{]'?)";
constexpr std::string_view bad_recursion = "invalid use of **; must be one path component";

std::string invalid_range(char32_t lo, char32_t hi) {
    return "invalid range; '" + to_utf8(std::u32string_view(&lo, 1)) + "' > '" +
           to_utf8(std::u32string_view(&hi, 1)) + "'";
}

// An open {…}: the split that starts its current alternative, and the jumps that leave the
// finished alternatives, patched to the group's end once "}" is seen.
struct Group {
    // Index of the split whose second target is still open; it moves on with each new alternative.
    std::uint32_t split;
    std::vector<std::uint32_t> exits;
};

// Compiles straight into the program while reading the pattern once, so that nesting depth
// costs no recursion and no pattern can blow up into its expansions.
class Compiler {
public:
    // Keeps only a view, so the pattern must outlive the compiler. `run` moves the result out and
    // is meant to be called once.
    explicit Compiler(std::u32string_view pattern) : p_(pattern) {}

    std::expected<Glob::Parts, std::string> run() {
        while (i_ < p_.size()) {
            const char32_t c = p_[i_];
            std::optional<std::string> error;
            if (c == U'?') {
                emit_any();
            } else if (c == U'*') {
                error = star();
            } else if (c == U'[') {
                error = char_class();
            } else if (c == U'{') {
                open_group();
            } else if (c == U',' && !groups_.empty()) {
                // A comma gets here only inside a group; elsewhere it is an ordinary literal.
                next_alternative();
            } else if (c == U'}') {
                if (groups_.empty()) return std::unexpected(std::string(unopened_group));
                close_group();
            } else {
                pending_.push_back(c);
                only_stars_ = false;
                ++i_;
            }
            if (error) return std::unexpected(std::move(*error));
        }
        if (!groups_.empty()) return std::unexpected(std::string(unclosed_group));
        // Literals at the end of the pattern are still pending and must come before the match
        // instruction.
        flush_literals();
        emit(Op::match);
        // An empty pattern also leaves `only_stars_` true, but it must match only the empty text,
        // hence the second test.
        parts_.matches_everything = only_stars_ && !p_.empty();
        return std::move(parts_);
    }

private:
    std::uint32_t pc() const { return static_cast<std::uint32_t>(parts_.program.size()); }

    void emit(Op op, char32_t ch = 0, std::uint32_t x = 0, std::uint32_t y = 0) {
        parts_.program.push_back({.op = op, .ch = ch, .x = x, .y = y});
    }

    // Literals are lower-cased as a run: full case mapping may turn one character into several.
    void flush_literals() {
        if (pending_.empty()) return;
        for (const char32_t c : lower_scalars(to_utf8(pending_))) emit(Op::literal, c);
        pending_.clear();
    }

    void emit_any() {
        flush_literals();
        only_stars_ = false;
        emit(Op::any);
        ++i_;
    }

    // A loop of three instructions: starting at 1, the split at 1 goes to 2 (any) or 4 (past the
    // loop), and the jump at 3 returns to 1. The fixed offsets hold only while these three stay
    // together. Pending literals must be flushed by the caller.
    void emit_any_run() {
        const std::uint32_t loop = pc();
        emit(Op::split, 0, loop + 1, loop + 3);
        emit(Op::any);
        emit(Op::jump, 0, loop);
    }

    bool inside_group() const { return !groups_.empty(); }

    // Braces and commas bound a component only inside a group: "{**,b}" is accepted, while "a,**"
    // is refused because that comma is a literal.
    bool component_starts_before(std::size_t at) const {
        if (at == 0) return true;
        const char32_t prev = p_[at - 1];
        return prev == U'/' || (inside_group() && (prev == U'{' || prev == U','));
    }

    bool component_ends_at(std::size_t at) const {
        if (at >= p_.size()) return true;
        const char32_t next = p_[at];
        return next == U'/' || (inside_group() && (next == U',' || next == U'}'));
    }

    std::optional<std::string> star() {
        flush_literals();
        const bool twice = i_ + 1 < p_.size() && p_[i_ + 1] == U'*';
        if (!twice) {
            emit_any_run();
            ++i_;
            return std::nullopt;
        }
        if (!component_starts_before(i_) || !component_ends_at(i_ + 2)) return std::string(bad_recursion);
        if (i_ + 2 < p_.size() && p_[i_ + 2] == U'/') {
            // "**/" stands for no folder at all or any run of folders: "" or "…/".
            only_stars_ = false;
            const std::uint32_t start = pc();
            // The second target skips the three instructions of the run and the "/" literal: with
            // start 0, they fill 1 to 4 and the split's other arm leads to 5.
            emit(Op::split, 0, start + 1, start + 5);
            emit_any_run();
            emit(Op::literal, U'/');
            i_ += 3;
        } else {
            emit_any_run();
            i_ += 2;
        }
        return std::nullopt;
    }

    std::optional<std::string> char_class() {
        flush_literals();
        only_stars_ = false;
        std::size_t j = i_ + 1;
        Glob::CharClass cls;
        if (j < p_.size() && (p_[j] == U'!' || p_[j] == U'^')) {
            cls.negated = true;
            ++j;
        }
        // A "]" right after the opening (or the negation) is a member, not the end.
        for (bool first = true;; first = false) {
            if (j >= p_.size()) return std::string(unclosed_class);
            const char32_t c = p_[j];
            if (c == U']' && !first) {
                ++j;
                break;
            }
            // A "-" just before the closing "]" makes no range: "[a-]" holds "a" and "-".
            if (j + 2 < p_.size() && p_[j + 1] == U'-' && p_[j + 2] != U']') {
                const char32_t hi = p_[j + 2];
                if (c > hi) return invalid_range(c, hi);
                cls.ranges.push_back({c, hi});
                j += 3;
            } else {
                cls.ranges.push_back({c, c});
                ++j;
            }
        }
        // The index is taken before the class is stored, so it is the position the class is about
        // to get.
        emit(Op::char_class, 0, static_cast<std::uint32_t>(parts_.classes.size()));
        parts_.classes.push_back(std::move(cls));
        i_ = j;
        return std::nullopt;
    }

    void open_group() {
        flush_literals();
        only_stars_ = false;
        // The split's index is recorded before it is emitted; its second target stays 0 until the
        // next "," or the "}" sets it.
        groups_.push_back({.split = pc(), .exits = {}});
        emit(Op::split, 0, pc() + 1, 0);
        ++i_;
    }

    // For "{a,b}", the split at 0 tries "a" at 1, and the jump at 2 leaves the group. The first
    // split's second target becomes 3, where a new split leads to "b" at 4. The jump has to be
    // emitted before that target is read, or the split would point at the jump.
    void next_alternative() {
        flush_literals();
        Group& g = groups_.back();
        g.exits.push_back(pc());
        emit(Op::jump);
        parts_.program[g.split].y = pc();
        g.split = pc();
        emit(Op::split, 0, pc() + 1, 0);
        ++i_;
    }

    void close_group() {
        flush_literals();
        Group& g = groups_.back();
        // The last alternative has no other to try: both arms lead into it.
        parts_.program[g.split].y = g.split + 1;
        // Only now is the end known: in "{a,b}" the jump at 2 gets target 5. This must happen
        // before the group is popped, since `g` refers into the stack.
        for (const std::uint32_t at : g.exits) parts_.program[at].x = pc();
        groups_.pop_back();
        ++i_;
    }

    std::u32string_view p_;
    std::size_t i_ = 0;
    // Literals read but not yet emitted. Whatever emits another instruction or records a position
    // must flush them first, or they would land after it.
    std::u32string pending_;
    std::vector<Group> groups_;
    Glob::Parts parts_;
    bool only_stars_ = true;
};

}  // namespace

std::expected<Glob, std::string> Glob::compile(std::string_view pattern) {
    const std::u32string scalars = to_scalars(pattern);
    // `scalars` is a named local because the compiler only views it while running.
    auto parts = Compiler(scalars).run();
    if (!parts) return std::unexpected(std::move(parts.error()));
    Glob glob;
    glob.parts_ = std::move(*parts);
    return glob;
}

bool Glob::matches(std::string_view text) const {
    // Skips folding the text, which cannot change the answer here.
    if (parts_.matches_everything) return true;
    return matches_folded(lower_scalars(text));
}

}  // namespace kestrix::scan
