#pragma once

namespace kestrix::platform {

/// Where a large block begins for `keep_large_blocks_apart`.
inline constexpr int large_block_bytes = 128 * 1024;

/// Keeps the heap's large blocks (from `large_block_bytes`) as mappings of their own for the rest of the
/// process, so that each goes back to the system when it is freed. A long-lived process that
/// does one large piece of work after another wants this: the heap otherwise learns from the
/// first large block freed to keep such blocks among the small ones, where the next piece of
/// work finds them scattered and the process grows from one to the next. The command line,
/// which does its work once, keeps the heap's own rule.
void keep_large_blocks_apart();

/// Whether `keep_large_blocks_apart` was called: work that moves the heap's threshold for a
/// while puts it back there rather than at the heap's own.
[[nodiscard]] bool large_blocks_kept_apart();

}  // namespace kestrix::platform
