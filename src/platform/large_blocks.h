namespace ormelune {

#pragma once

// Blocks of a megabyte or more (decoded pictures, the decoders' buffers) are
// mapped pages of their own, given back to the system the moment they are
// freed. By default the C library raises that bar each time such a block is
// freed, until pictures land in its heaps: freed on another thread than the
// one that decoded them, scattered among small blocks, their memory would
// then stay with the program, and a cache that has cycled through hundreds
// of pictures would hold far more than the pictures it keeps. Does nothing
// where the C library has no such setting.
namespace LargeBlocks {

void giveBackWhenFreed();

// Gives the system back the free pages the C library's heaps still hold, as
// after many pictures' smaller temporary buffers came and went on worker
// threads.
void releaseFreePages();

} // namespace LargeBlocks

} // namespace ormelune
