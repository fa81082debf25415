#pragma once

#include "zipcheck/source/source.h"
#include "zipcheck/structure/records.h"
#include "zipcheck/structure/zip_error.h"

#include <cstddef>
#include <expected>
#include <forward_list>
#include <string>
#include <vector>

namespace kestrix::zipcheck {

/// The entries of one central directory, with what their names and extras are seen in: the
/// directory's bytes (in place where the source holds them, else a copy) and, for the few names
/// that decode or normalize to other text than they are stored as, that text. So an entry costs
/// no allocation of its own. The entries stay valid while this and the source it was read from
/// live; moving this keeps them where they are.
class CentralDirectory {
public:
    [[nodiscard]] const std::vector<ZipEntry>& entries() const { return entries_; }
    [[nodiscard]] std::size_t size() const { return entries_.size(); }
    [[nodiscard]] bool empty() const { return entries_.empty(); }
    [[nodiscard]] const ZipEntry& operator[](std::size_t i) const { return entries_[i]; }
    [[nodiscard]] const ZipEntry& front() const { return entries_.front(); }
    [[nodiscard]] auto begin() const { return entries_.begin(); }
    [[nodiscard]] auto end() const { return entries_.end(); }

private:
    friend std::expected<CentralDirectory, ZipError> read_central_directory(Source& src, const ZipEnd& end);

    RangeBytes bytes_;
    std::forward_list<std::string> texts_;  // its nodes never move, nor the texts in them
    std::vector<ZipEntry> entries_;
};

/// Every central entry in directory order, read in one piece. Any damaged record rejects the
/// whole directory, so the caller falls back to scanning for local headers.
[[nodiscard]] std::expected<CentralDirectory, ZipError> read_central_directory(Source& src, const ZipEnd& end);

/// Replaces the 32-bit sizes and offset that say 0xFFFFFFFF with the values of the ZIP64 extra.
/// False when a block is cut short by the end of the area or a needed value is missing.
[[nodiscard]] bool apply_zip64_extra(std::span<const std::byte> extra, std::uint64_t* uncompressed,
                                     std::uint64_t* compressed, std::uint64_t* local_offset);

}  // namespace kestrix::zipcheck
