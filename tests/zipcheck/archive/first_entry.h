#pragma once

#include "support/zip_builder.h"
#include "zipcheck/source/source.h"
#include "zipcheck/structure/central_directory.h"
#include "zipcheck/structure/end_record.h"

#include <cstdint>

namespace kestrix::zipcheck::test {

/// A built archive with its first listed entry and where that entry's data begins.
struct FirstEntry {
    testing::Bytes bytes;
    ZipEntry entry;
    std::uint64_t data_offset = 0;
};

[[nodiscard]] inline FirstEntry first_entry(const testing::ZipBuilder& zip) {
    FirstEntry o{zip.build(), {}, 0};
    MemorySource src(o.bytes);
    auto end = locate_end_record(src);
    auto entries = read_central_directory(src, **end);
    o.entry = entries->front();
    o.data_offset = zip.layout().data_offsets.front();
    return o;
}

}  // namespace kestrix::zipcheck::test
