#include "platform/heap_blocks.h"

namespace kestrix::platform {

// The Windows heap hands a large block back when it is freed already.
void keep_large_blocks_apart() {}

bool large_blocks_kept_apart() { return false; }

}  // namespace kestrix::platform
