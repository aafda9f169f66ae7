#pragma once
// The allocator's handling of freed memory, chosen per process by how long the process lives.
#include <cstddef>

namespace qm::platform {

// For a process that runs one job and ends (a headless command, the history index helper):
// freed memory up to 32 MiB stays with the process instead of going back to the system. Reading
// a history allocates and frees buffers of a file's size over and over (blob texts, the line
// diff's tables); with the allocator's defaults each of them is mapped anew or the freed top of
// the heap given back, and touching it again costs a page fault per page: a third of a blame in
// a fresh process. A process that lives on (the window) keeps the defaults, or it would hold
// on to the peak of its largest job for the rest of its life.
void keep_freed_memory();

// Hands the memory freed so far back to the system (all of the allocator's free pages, not only
// those at the top of its heaps): for a process that lives on, after a large job.
void give_back_freed_memory();

// How much memory the allocator holds that nothing uses (freed, not yet handed back).
std::size_t freed_memory_held();

}  // namespace qm::platform
