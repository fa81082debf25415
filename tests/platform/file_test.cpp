/*
 * Checks reading at offsets, the reported size, the error of a failed open, pipes and moves of the
 * open file on every platform. Each test works in a temporary folder of its own and checks that a
 * result holds a value before it uses it.
 */
#include "platform/file.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <cerrno>
#include <string>
#include <utility>

namespace kestrix::platform {
namespace {

TEST(ReadOnlyFile, ReadsAtAnOffsetAndReportsTheEndOfTheFile) {
    testing::TempDir dir;
    const std::string content = "0123456789";
    auto file = ReadOnlyFile::open(dir.write("f.bin", content));
    ASSERT_TRUE(file);
    const auto size = file->size();
    ASSERT_TRUE(size);
    EXPECT_EQ(*size, content.size());

    // A read is all or nothing: offset 7 with 4 bytes wants the bytes 7 to 10 of a file that ends
    // after byte 9, and counts as end_of_file although three bytes are there.
    const struct {
        std::string_view name;
        std::uint64_t offset;
        std::size_t n;
        bool ok;
    } cases[] = {
        {"middle", 3, 4, true},
        {"up to the end", 6, 4, true},
        {"nothing at the end", 10, 0, true},
        {"one byte beyond", 7, 4, false},
        {"starting beyond", 20, 1, false},
        {"offset beyond what a file offset can hold", UINT64_MAX - 1, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string buf(c.n, '\0');
        const auto r = file->read_at(c.offset, std::as_writable_bytes(std::span(buf)));
        ASSERT_EQ(r.has_value(), c.ok);
        if (c.ok) {
            // Evaluated only for the good cases, as substr throws for an offset beyond the size;
            // offset 10 equals the size and gives an empty string.
            EXPECT_EQ(buf, content.substr(c.offset, c.n));
        } else {
            EXPECT_EQ(r.error().kind, FileError::Kind::end_of_file);
        }
    }
}

TEST(ReadOnlyFile, GivesTheSystemErrorWhenOpeningFails) {
    testing::TempDir dir;
    const auto file = ReadOnlyFile::open(dir.path() / "missing");
    ASSERT_FALSE(file);
    EXPECT_EQ(file.error().kind, FileError::Kind::os_error);
    // ENOENT and the Windows code for a missing file are both 2, so one comparison serves both
    // systems.
    EXPECT_EQ(file.error().os_code, ENOENT);
}

TEST(ReadOnlyFile, OpensANamedPipeWithoutWaitingForAWriter) {
#ifdef _WIN32
    GTEST_SKIP() << "named pipes are no files on Windows";
#else
    testing::TempDir dir;
    const auto path = dir.path() / "pipe";
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    // Nobody writes to this pipe, so an open that waits for a writer would hang here instead of
    // failing.
    auto file = ReadOnlyFile::open(path);
    ASSERT_TRUE(file);
    const auto size = file->size();
    ASSERT_TRUE(size);
    EXPECT_EQ(*size, 0u);
#endif
}

TEST(ReadOnlyFile, StaysUsableAfterAMove) {
    testing::TempDir dir;
    auto opened = ReadOnlyFile::open(dir.write("f.bin", "abc"));
    ASSERT_TRUE(opened);
    ReadOnlyFile moved = std::move(*opened);
    auto other = ReadOnlyFile::open(dir.write("g.bin", "xyz"));
    ASSERT_TRUE(other);
    // The target already holds an open file, so this covers move assignment as well as the move
    // construction above; the read must then come from the second file.
    moved = std::move(*other);
    std::string buf(3, '\0');
    ASSERT_TRUE(moved.read_at(0, std::as_writable_bytes(std::span(buf))));
    EXPECT_EQ(buf, "xyz");
}

}  // namespace
}  // namespace kestrix::platform
