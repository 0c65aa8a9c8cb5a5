#include "platform/large_blocks.h"

#include <cstdlib> // tells whether the C library is glibc

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace ormelune {

namespace LargeBlocks {

void giveBackWhenFreed()
{
#if defined(__GLIBC__)
    // A fixed bar also keeps the C library from moving it.
    mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
#endif
}

void releaseFreePages()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

} // namespace LargeBlocks

} // namespace ormelune
