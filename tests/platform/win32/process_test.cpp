/*
 * Starts a child program with awkward arguments and compares what it prints, one line of hex for
 * its own path and for each argument, with the same conversion done here.
 */
#include "platform/os_path.h"
#include "platform/process.h"
#include "text/utf16.h"

#include "child_process.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace kestrix::platform {
namespace {

// Hex keeps each argument on one line of ASCII, whatever it holds. The unsigned type matters: a
// negative char such as ED would widen to ffffffed and be cut to ff.
std::string hex(std::string_view bytes) {
    std::string out;
    char two[3];
    for (const unsigned char c : bytes) {
        std::snprintf(two, sizeof two, "%02x", c);
        out += two;
    }
    return out;
}

TEST(Win32Process, HandsOnEveryArgumentAsUtf16WithoutLoss) {
    auto program = full_path(KESTRIX_ECHO_PROGRAM);
    ASSERT_TRUE(program);
    const std::wstring args[] = {
        L"folder", L"", L"/r", L"D:\\Data\\", L"Stra\x00DF" L"e \x20AC", L"\xD83D\xDE00", L"lone\xD800", L"a \"quoted\" b\\",
    };
    // An argument with spaces that ends in a backslash tests the quoting: undoubled, that
    // backslash would escape the closing quote.
    std::wstring line = testing::quote_argument(program->native());
    for (const auto& a : args) line += L" " + testing::quote_argument(a);

    const auto run = testing::run_child(line);
    ASSERT_EQ(run.exit_code, 0u) << run.err;

    std::string want = hex(string_from_path(*program)) + "\n";
    for (const auto& a : args)
        want += hex(text::bytes_from_wide(std::u16string_view(reinterpret_cast<const char16_t*>(a.data()), a.size()))) + "\n";
    // Line feeds stay single: standard output is not in text mode.
    want += "end\n\n";
    EXPECT_EQ(run.out, want);
}

}  // namespace
}  // namespace kestrix::platform
