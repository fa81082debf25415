#include "zipcheck/archive/name_keys.h"
#include "zipcheck/structure/names.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace kestrix::zipcheck {
namespace {

struct Case {
    std::string_view name;
    std::vector<std::string> names;
    std::vector<bool> want;  // what each insert answers
};

TEST(NameKeys, TellsNamesThatUnpackToOneFileOnWindows) {
    const std::vector<Case> cases = {
        {"case and separators", {"Dir\\File.xml", "dir/file.XML", "dir/file.xml.bak"}, {true, false, true}},
        {"Kelvin sign lower-cases to k", {"K.txt", "\xE2\x84\xAA.txt", "k.TXT"}, {true, false, false}},
        {"beyond ASCII on both sides", {"\xC3\x84rger", "\xC3\xA4RGER", "\xC3\xA4rger2"}, {true, false, true}},
        {"beyond ASCII with backslashes", {"\xC3\x84\\B\\c.txt", "\xC3\xA4/b/C.TXT", "\xC3\xA4/b\\c.txt"},
         {true, false, false}},
        {"different lengths", {"a", "a/", "A\\"}, {true, true, false}},
        {"one folder, differing near the end", {"data/part01.xml", "data/part02.xml", "DATA\\PART01.XML"},
         {true, true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NameKeys keys(c.names.size());
        std::vector<bool> got;
        for (const std::string& n : c.names) got.push_back(keys.insert(n));
        EXPECT_EQ(got, c.want);
    }
}

// The key is built by lower-casing first and turning backslashes after: it must be what turning
// them first would give, also where a letter's lower case depends on what stands beside it (a
// final sigma, where the system's case mapping knows it).
TEST(NameKeys, KeyIsTheNameWithForwardSlashesLowerCased) {
    for (const std::string_view name : {"Dir\\File.XML", "\xC3\x84\\B\\c.txt", "A\xCE\xA3\\x", "\xCE\xA3\\\xCE\xA3",
                                        "\xE2\x84\xAA\\", "\\", ""}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(name_key(name), lower_name(with_forward_slashes(name)));
    }
}

TEST(NameKeys, KeepsEveryKeyWhenTheListGrowsPastItsFlatLimit) {
    for (const std::size_t expected : {std::size_t{0}, NameKeys::flat_limit + 10}) {
        SCOPED_TRACE(expected);
        std::vector<std::string> names;
        for (std::size_t i = 0; i < NameKeys::flat_limit + 8; ++i) names.push_back("Dir/Entry" + std::to_string(i));
        NameKeys keys(expected);
        for (const std::string& n : names) EXPECT_TRUE(keys.insert(n));
        EXPECT_FALSE(keys.insert("dir\\entry3"));
        EXPECT_FALSE(keys.insert("DIR/ENTRY" + std::to_string(NameKeys::flat_limit + 5)));
        EXPECT_TRUE(keys.insert("dir/entry-new"));
        // Beyond ASCII too, once the names have moved out of the flat list.
        EXPECT_TRUE(keys.insert("K.txt"));
        EXPECT_FALSE(keys.insert("\xE2\x84\xAA.TXT"));
        EXPECT_TRUE(keys.insert("\xC3\x84rger"));
        EXPECT_FALSE(keys.insert("\xC3\xA4RGER"));
        EXPECT_TRUE(keys.insert(""));
        EXPECT_FALSE(keys.insert(""));
    }
}

TEST(NameKeys, KeepsEveryKeyAsItsTableGrows) {
    // Expected too few, so that the table grows several times as the names come.
    NameKeys keys(NameKeys::flat_limit + 1);
    std::vector<std::string> names;
    for (int i = 0; i < 5000; ++i) names.push_back("dir/n" + std::to_string(i));
    for (const std::string& n : names) EXPECT_TRUE(keys.insert(n));
    for (int i = 0; i < 5000; i += 499) EXPECT_FALSE(keys.insert("DIR\\N" + std::to_string(i)));
    EXPECT_TRUE(keys.insert("dir/n5000"));
}

}  // namespace
}  // namespace kestrix::zipcheck
