// Memory the process has freed, given back to the operating system (malloc_trim on
// glibc; on Windows the C runtime's heap and the process heap compacted). Freed
// blocks otherwise stay with the allocator, which keeps them for later requests.
#pragma once

namespace cdm::os {

// Costs a walk over the allocator's free blocks: for after work that freed much.
void release_free_memory();

}  // namespace cdm::os
