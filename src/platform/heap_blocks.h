#pragma once

namespace kestrix::platform {

/// Keeps the heap's large blocks (from 128 KiB) as mappings of their own for the rest of the
/// process, so that each goes back to the system when it is freed. A long-lived process that
/// does one large piece of work after another wants this: the heap otherwise learns from the
/// first large block freed to keep such blocks among the small ones, where the next piece of
/// work finds them scattered and the process grows from one to the next. The command line,
/// which does its work once, keeps the heap's own rule.
void keep_large_blocks_apart();

}  // namespace kestrix::platform
