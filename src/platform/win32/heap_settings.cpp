#include "platform/heap_settings.h"

namespace kestrix::platform {

// The Windows heap hands a large block back when it is freed already, whatever the work.
void prepare_heap_for(HeapWork) {}

}  // namespace kestrix::platform
