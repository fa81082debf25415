/*
 * Wraps stream writes and flushes so that failures come back as values with a readable text.
 */
#include "report/write_error.h"

#include <cerrno>
#include <cstring>

namespace kestrix::report {

namespace {

WriteError last_error() {
    const int code = errno;
    return WriteError{code != 0 ? std::strerror(code) : "write failed"};
}

}  // namespace

WriteResult write_all(std::FILE* out, std::string_view bytes) {
    // Cleared first, so that an older error is not reported if the failing call sets none.
    errno = 0;
    if (bytes.empty()) return {};
    if (std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size()) return std::unexpected(last_error());
    return {};
}

WriteResult flush(std::FILE* out) {
    errno = 0;
    if (std::fflush(out) != 0) return std::unexpected(last_error());
    return {};
}

}  // namespace kestrix::report
