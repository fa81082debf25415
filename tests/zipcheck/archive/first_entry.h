#pragma once

#include "support/zip_builder.h"
#include "zipcheck/source/source.h"
#include "zipcheck/structure/central_directory.h"
#include "zipcheck/structure/end_record.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace kestrix::zipcheck::test {

/// A built archive with its first listed entry and where that entry's data begins. The entry's
/// name views the directory, which is kept with the source it was read from.
struct FirstEntry {
    testing::Bytes bytes;
    std::unique_ptr<MemorySource> read_from;
    std::optional<CentralDirectory> directory;
    ZipEntry entry;
    std::uint64_t data_offset = 0;
};

[[nodiscard]] inline FirstEntry first_entry(const testing::ZipBuilder& zip) {
    FirstEntry o{zip.build(), nullptr, std::nullopt, {}, 0};
    o.read_from = std::make_unique<MemorySource>(o.bytes);
    auto end = locate_end_record(*o.read_from);
    o.directory = std::move(*read_central_directory(*o.read_from, **end));
    o.entry = o.directory->front();
    o.data_offset = zip.layout().data_offsets.front();
    return o;
}

}  // namespace kestrix::zipcheck::test
