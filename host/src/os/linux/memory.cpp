/*
 * Asks glibc to return free heap memory; with other C libraries it does nothing.
 */
#include "os/memory.hpp"

#include <malloc.h>

namespace cdm::os {

void release_free_memory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

}  // namespace cdm::os
