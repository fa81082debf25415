/*
 * Tests check_guarded on sources in memory: first which checks it picks from the two flags and the
 * content, then how it treats read errors and cancellation. check() runs the table's inputs with a
 * cancel flag that stays clear. The later tests wrap a MemorySource in TroubledSource, which fails
 * or cancels at a chosen read, and show that a cancel or a read error replaces risks already
 * found.
 */
#include "zipcheck/check_source.h"

#include "../structure/outcome_text.h"
#include "support/zip_builder.h"

#include <gtest/gtest.h>

namespace kestrix::zipcheck {
namespace {

using testing::to_bytes;
using testing::ZipBuilder;

std::string check(const std::string& bytes, bool is_container, bool is_preset = false) {
    MemorySource src(to_bytes(bytes));
    const std::atomic<bool> cancel{false};
    return test::outcome_text(check_guarded(src, is_container, is_preset, cancel));
}

const std::string xml = "<?xml version=\"1.0\"?>\n<settings>plain</settings>\n";
// In uuencoding the letter M announces a line of 45 bytes, which take 60 characters, since three
// bytes become four.
const std::string uu_block = "begin 644 payload.bin\nM" + std::string(60, '!') + "\nM\n";
const std::string evil_zip = ZipBuilder{}.add("../evil", "x").build_string();

struct Case {
    std::string_view name;
    std::string bytes;
    bool is_container;
    bool is_preset;
    std::string_view want;
};

TEST(CheckSource, ChoosesTheChecksByFlagsAndHead) {
    // Without the container flag a ZIP is recognised by a signature at the head or by an end
    // record that, with its comment, closes the file; bytes after it turn the stub row into
    // not_supported. An end record signature in the middle of XML is ignored, yet under the preset
    // flag it is a risk. A gzip layer is looked through before this choice.
    const std::vector<Case> cases = {
        {"empty container", "", true, false, "unreadable:no-zip-structure"},
        {"empty plain file", "", false, false, "not_supported"},
        {"plain XML", xml, false, false, "not_supported"},
        {"XML with a BOM", "\xEF\xBB\xBF" + xml, false, false, "not_supported"},
        {"XML with an encoded payload", xml + uu_block, false, false, "risk:encoded-payload@"},
        {"zstd frame", "\x28\xb5\x2f\xfd" + std::string(40, 'z'), false, false, "risk:foreign-format@"},
        {"plain file starting with a local header", evil_zip, false, false, "risk:name-traversal@../evil"},
        {"plain file starting with an end record", ZipBuilder{}.build_string(), false, false, "findings:"},
        {"ZIP behind a stub", ZipBuilder{}.prefix("stub bytes").add("a.txt", "x").build_string(), false, false, "info:sfx-stub@"},
        {"ZIP behind a stub with bytes after it",
         ZipBuilder{}.prefix("stub bytes").add("a.txt", "x").suffix("trailing").build_string(), false, false,
         "not_supported"},
        {"ZIP behind a stub with a comment", ZipBuilder{}.prefix("stub").add("a", "x").comment("0123456789").build_string(),
         false, false, "info:sfx-stub@"},
        {"container flag walks whatever the head", "just text", true, false, "unreadable:no-zip-structure"},
        {"preset XML without signatures", xml, false, true, "findings:"},
        {"preset XML with an end record signature", xml + "PK\x05\x06" + xml, false, true, "risk:preset-holds-zip@"},
        {"preset XML with a central header signature", xml + "PK\x01\x02", false, true, "risk:preset-holds-zip@"},
        {"preset XML that ends in a ZIP", xml + ZipBuilder{}.add("a", "b").build_string(), false, true, "risk:preset-holds-zip@"},
        {"preset XML gzipped around a signature", testing::gzip(xml + "PK\x03\x04" + xml), false, true, "risk:preset-holds-zip@"},
        {"gzipped XML", testing::gzip(xml), false, false, "not_supported"},
        {"gzipped XML with an encoded payload", testing::gzip(xml + uu_block), false, false, "risk:encoded-payload@"},
        {"gzipped ZIP", testing::gzip(evil_zip), false, false, "info:compression-layers@ | risk:name-traversal@../evil"},
        {"damaged gzip", "\x1f\x8b garbage", false, false, "not_supported"},
        {"ZIP in a non-preset XML", xml + "PK\x05\x06" + xml, false, false, "not_supported"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(check(c.bytes, c.is_container, c.is_preset), c.want);
    }
}

/// Serves a wrapped source, but fails the `visit`-th read at `fail_at` with an operating-system
/// error, or sets the cancel flag once `cancel_after` reads have passed, as another thread would.
class TroubledSource final : public Source {
public:
    TroubledSource(Source& inner, std::uint64_t fail_at, int visit, std::atomic<bool>* cancel = nullptr,
                   int cancel_after = 0)
        : inner_(inner), fail_at_(fail_at), visit_(visit), cancel_(cancel), cancel_after_(cancel_after) {}
    [[nodiscard]] std::uint64_t len() const override { return inner_.len(); }
    [[nodiscard]] ReadResult read_exact_at(std::uint64_t offset, std::span<std::byte> buffer) override {
        // The flag goes up before the read numbered cancel_after is passed on, so that read can
        // still succeed and the caller has to look at the flag to notice.
        if (cancel_ && ++reads_ >= cancel_after_) cancel_->store(true);
        // Counts reads that start exactly at fail_at_, even empty ones. With visit 2 the first
        // passes, the second fails and a third would pass again. A visit of 0 never matches,
        // because the count is raised before the comparison.
        if (offset == fail_at_ && ++visits_ == visit_) return std::unexpected(ReadError{ReadErrorKind::os_error, 5});
        return inner_.read_exact_at(offset, buffer);
    }

private:
    Source& inner_;
    std::uint64_t fail_at_;
    int visit_;
    std::atomic<bool>* cancel_;
    int cancel_after_;
    int reads_ = 0;
    int visits_ = 0;
};

TEST(CheckGuarded, AReadErrorMakesTheFileUnreadableEvenAfterARisk) {
    // The structure checks read the entry's header, its empty extra field ending where the data
    // starts, and find the traversal name; the look at the data's head for a nested archive then
    // fails, and the walk itself shrugs that off.
    const auto zip = ZipBuilder{}.add("a.txt", "x").add("../evil", "yyyy");
    MemorySource plain(zip.build());
    const std::atomic<bool> cancel{false};
    // The first read at this offset is the empty extra field, the second the look for a nested
    // archive. No third comes, so this run shows the outcome without an error.
    TroubledSource once_fine(plain, zip.layout().data_offsets[1], 3);
    EXPECT_EQ(test::outcome_text(check_guarded(once_fine, true, false, cancel)), "risk:name-traversal@../evil");
    TroubledSource failing(plain, zip.layout().data_offsets[1], 2);
    EXPECT_EQ(test::outcome_text(check_guarded(failing, true, false, cancel)), "unreadable:read-error");
}

TEST(CheckGuarded, ACancelDuringTheWalkWinsOverEverything) {
    MemorySource zip(ZipBuilder{}.add("../evil", "x").add("b.txt", "y").build());
    // The check must make at least eight reads of this archive for the last value to work; with
    // fewer, the flag would stay clear and the traversal risk would come back.
    for (const int after : {1, 2, 5, 8}) {
        SCOPED_TRACE(after);
        std::atomic<bool> cancel{false};
        // The largest offset and visit 0 switch the failing read off, so the cancel acts alone.
        TroubledSource cancelling(zip, std::numeric_limits<std::uint64_t>::max(), 0, &cancel, after);
        EXPECT_EQ(test::outcome_text(check_guarded(cancelling, true, false, cancel)), "cancelled");
    }
}

TEST(CheckGuarded, ACancelSetBeforeTheCheckReadsNothing) {
    MemorySource zip(ZipBuilder{}.add("a.txt", "x").build());
    const std::atomic<bool> cancel{true};
    EXPECT_EQ(test::outcome_text(check_guarded(zip, true, false, cancel)), "cancelled");
}

}  // namespace
}  // namespace kestrix::zipcheck
