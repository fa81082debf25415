#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace kestrix::bench {

/// Little-endian fields, for records written by hand.
void put16(std::string& s, std::uint16_t v);
void put32(std::string& s, std::uint32_t v);

/// Writes a ZIP archive of stored entries one by one, so that the generator holds one entry at a time.
class ArchiveWriter {
public:
    explicit ArchiveWriter(const std::filesystem::path& path);
    void add(const std::string& name, std::string_view data);
    /// The central directory and the end record; the file is complete once this returns.
    void finish();

private:
    struct Member {
        std::string name;
        std::uint32_t crc, size, offset;
    };
    void write(std::string_view s);

    std::ofstream out_;
    std::vector<Member> members_;
    std::uint32_t offset_ = 0;
};

}  // namespace kestrix::bench
