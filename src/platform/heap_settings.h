#pragma once

namespace kestrix::platform {

/// What the process does next, as far as its heap's large blocks are concerned.
enum class HeapWork {
    /// A long-lived process (the window) that checks one large folder after another: from
    /// 128 KiB on, every block is a mapping of its own for the rest of the process, so that it
    /// goes back to the system when it is freed. The heap otherwise learns from the first large
    /// block freed to keep such blocks among the small ones, where the next check finds them
    /// scattered and the process grows from one check to the next.
    long_lived,
    /// Lists that grow on several threads: every buffer of a megabyte or more is a mapping of its
    /// own. Without that, what the lists outgrew stays in each thread's heap, tens of megabytes
    /// for a million files.
    growing_lists,
    /// Checks of many files once the lists are made: buffers below 32 MiB come from the heap
    /// again, as a heap that has seen large buffers freed serves them, so that no file maps and
    /// unmaps one of its own. A long-lived process keeps its own rule.
    many_checks,
};

/// Sets the heap up for `work`. Process-wide: the last call holds.
void prepare_heap_for(HeapWork work);

}  // namespace kestrix::platform
