#pragma once

#include <cstdio>

namespace kestrix::platform {

/// True when the stream is an interactive terminal (a console on Windows), not a file or a pipe.
[[nodiscard]] bool is_terminal(std::FILE* stream);

}  // namespace kestrix::platform
