#pragma once

#include <cstdio>
#include <expected>
#include <string>
#include <string_view>

namespace kestrix::report {

/// A failed write or flush; `text` is the operating system's description.
struct WriteError {
    std::string text;
};

using WriteResult = std::expected<void, WriteError>;

/// Writes all bytes to a stream; the error carries the system's text for errno.
[[nodiscard]] WriteResult write_all(std::FILE* out, std::string_view bytes);
[[nodiscard]] WriteResult flush(std::FILE* out);

}  // namespace kestrix::report
