/*
 * Compacts the C runtime's heap, then the process's default heap.
 */
#include "os/memory.hpp"

#include "os/windows/win32.hpp"
// After windows.h.
#include <malloc.h>

namespace cdm::os {

void release_free_memory() {
    _heapmin();
    HeapCompact(GetProcessHeap(), 0);
}

}  // namespace cdm::os
