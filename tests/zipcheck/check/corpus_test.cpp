/*
 * Checks real archives from a shared corpus folder, and skips when the folder is absent. The first
 * test runs check_file on the files found there and compares the verdict with the table in
 * corpus_statuses(). The second works below the verdict: it locates the end record, reads the
 * central directory, finds the data of the entries and unpacks it, with each step feeding the
 * next.
 */
#include "zipcheck/check.h"

#include "zipcheck/archive/entry_data.h"
#include "zipcheck/structure/central_directory.h"
#include "zipcheck/structure/crc32.h"
#include "zipcheck/structure/end_record.h"

#include "../structure/outcome_text.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <map>

namespace kestrix::zipcheck {
namespace {

using report::Status;

// Real archives from a public test suite, each checked as a container. Only names and file types
// decide here: none of them nests an archive, so encrypted, AES and zstd entries pass unopened.
const std::map<std::string, Status>& corpus_statuses() {
    // Built on the first call and then shared by reference. The test below compares an iterator
    // from one call with end() from another, which is valid only because both belong to this one
    // map.
    static const std::map<std::string, Status> statuses = {
        {"test_compat_zip_1.zip", Status::ok},
        {"test_compat_zip_3.zip", Status::ok},
        {"test_compat_zip_5.zip", Status::ok},
        {"test_compat_zip_8.zip", Status::suspicious},  // the name arc\test holds a backslash
        {"test_read_format_zip.zip", Status::ok},
        {"test_read_format_zip_7z_lzma.zip", Status::suspicious},  // a symbolic link entry
        {"test_read_format_zip_bzip2.zipx", Status::ok},
        {"test_read_format_zip_comment_stored_2.zip", Status::ok},
        {"test_read_format_zip_encryption_partially.zip", Status::ok},
        {"test_read_format_zip_filename_cp866.zip", Status::ok},
        {"test_read_format_zip_filename_utf8_jp.zip", Status::ok},
        {"test_read_format_zip_high_compression.zip", Status::ok},
        {"test_read_format_zip_jar.jar", Status::ok},
        {"test_read_format_zip_lzma.zipx", Status::ok},
        {"test_read_format_zip_lzma_alone_leak.zipx", Status::unreadable},  // no end record, no valid header
        {"test_read_format_zip_mac_metadata.zip", Status::ok},
        {"test_read_format_zip_malformed1.zip", Status::unreadable},  // no end record, no valid header
        {"test_read_format_zip_msdos.zip", Status::ok},
        {"test_read_format_zip_nofiletype.zip", Status::ok},
        {"test_read_format_zip_padded2.zip", Status::ok},
        {"test_read_format_zip_pkware_unix.zip", Status::ok},
        {"test_read_format_zip_size_exceeds_declared_stored.zip", Status::ok},
        {"test_read_format_zip_symlink.zip", Status::suspicious},  // a symbolic link entry
        {"test_read_format_zip_traditional_encryption_data.zip", Status::ok},
        {"test_read_format_zip_ux.zip", Status::ok},
        {"test_read_format_zip_winzip_aes128.zip", Status::ok},
        {"test_read_format_zip_zip64a.zip", Status::ok},
        {"test_read_format_zip_zstd.zipx", Status::ok},
    };
    return statuses;
}

TEST(Corpus, EveryRealArchiveGetsItsStatus) {
    const auto shared = testing::shared_dir();
    // shared is tested first, so it is dereferenced only when it holds a path.
    if (!shared || !std::filesystem::is_directory(*shared / "corpus/libarchive")) GTEST_SKIP() << "no shared corpus";
    const std::atomic<bool> cancel{false};
    for (const auto& file : std::filesystem::directory_iterator(*shared / "corpus/libarchive")) {
        const std::string name = file.path().filename().string();
        if (name == "README.md") continue;
        SCOPED_TRACE(name);
        // The container flag is true whatever the extension, so .jar and .zipx files are walked as
        // well.
        const CheckOutcome outcome = check_file(file.path(), true, cancel);
        const auto status = verdict(outcome);
        ASSERT_TRUE(status.has_value());
        const auto want = corpus_statuses().find(name);
        // The folder drives the loop, so a file added to the corpus fails until it has a row in
        // the table. The message shows the outcome it got, and continue lets the remaining files
        // be checked.
        if (want == corpus_statuses().end()) { ADD_FAILURE() << "no expected status; got " << test::outcome_text(outcome); continue; }
        EXPECT_EQ(*status, want->second) << test::outcome_text(outcome);
    }
}

// The decoders against real streams: every entry of these methods unpacks to its CRC.
TEST(Corpus, RealEntriesUnpackToTheirCrc) {
    const auto shared = testing::shared_dir();
    if (!shared || !std::filesystem::is_directory(*shared / "corpus/libarchive")) GTEST_SKIP() << "no shared corpus";
    // The symbolic link that makes the 7z archive suspicious above plays no part here, as no
    // verdict is formed.
    for (const std::string_view name : {"test_read_format_zip_bzip2.zipx", "test_read_format_zip_lzma.zipx",
                                        "test_read_format_zip_7z_lzma.zip", "test_read_format_zip_comment_stored_2.zip",
                                        "test_read_format_zip_high_compression.zip", "test_compat_zip_5.zip"}) {
        SCOPED_TRACE(name);
        const auto content = testing::read_file(*shared / "corpus/libarchive" / name);
        ASSERT_TRUE(content.has_value());
        MemorySource src(Bytes(reinterpret_cast<const std::byte*>(content->data()),
                               reinterpret_cast<const std::byte*>(content->data() + content->size())));
        auto end = locate_end_record(src);
        // end tells whether the search went through, *end whether it found a record. Both must
        // hold before **end is used.
        ASSERT_TRUE(end && *end);
        auto entries = read_central_directory(src, **end);
        ASSERT_TRUE(entries.has_value());
        for (const ZipEntry& entry : *entries) {
            SCOPED_TRACE(entry.name);
            const auto data_offset = locate_entry_data(src, entry, std::nullopt);
            // A failed ASSERT ends the whole test, not just this entry; the two traces name the
            // archive and the entry it stopped at.
            ASSERT_TRUE(data_offset.has_value());
            const auto bytes = read_entry_data(src, entry, *data_offset, entry.uncompressed_size);
            ASSERT_TRUE(bytes.has_value());
            EXPECT_EQ(bytes->size(), entry.uncompressed_size);
            // A ZIP records the CRC-32 of the unpacked data, so a match vouches for the decoder's
            // output, which the size alone cannot do.
            EXPECT_EQ(crc32_of(*bytes), entry.crc32);
        }
    }
}

}  // namespace
}  // namespace kestrix::zipcheck
