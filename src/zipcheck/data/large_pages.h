#pragma once

#include "platform/memory_advice.h"
#include "zipcheck/source/source.h"

#include <span>

namespace kestrix::zipcheck {

/// For a buffer just reserved to be filled by a decoder: its capacity may be backed by large
/// pages, which takes no more memory than the capacity the budget was asked for.
inline void prefer_large_pages(Bytes& buffer) {
    platform::advise_large_pages(std::span<std::byte>(buffer.data(), buffer.capacity()));
}

}  // namespace kestrix::zipcheck
