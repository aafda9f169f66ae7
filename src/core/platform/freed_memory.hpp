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

// For a process that lives on and runs many threads (the window, the headless driver serving
// requests): at most a few heaps. The allocator otherwise gives each new thread that meets a busy
// heap one of its own, up to eight a processor, and every heap keeps its own partly used pages;
// in the window most of them held a megabyte or two that a few shared heaps hold once, and each
// status pass over many repositories left each heap a little larger. Call it first thing, before
// other threads.
void share_heaps();

// Hands the memory freed so far back to the system (all of the allocator's free pages, not only
// those at the top of its heaps): for a process that lives on, after a large job.
void give_back_freed_memory();

// For a process that lives on (the window, the headless driver serving requests): from now on,
// every two seconds, what the allocator holds freed beyond 8 MiB goes back to the system. The
// allocator gives back only the free top of each heap by itself, so what a large job freed (a
// status of many files, a report over a long history, a big diff) would otherwise stay with the
// process for the rest of its life. The first call starts a task of the runtime; later ones do
// nothing.
void give_back_freed_memory_regularly();

// For a thread about to allocate some `bytes` a little at a time (a worker of a search that reads
// many objects): the heap it allocates from is made that large in one step. A heap other than the
// first grows by the page or two each allocation lacks, and each step changes the process's
// memory map, which holds every other thread's page faults back meanwhile: a dozen fresh workers
// made some twenty thousand such steps and spent more time waiting on each other than working.
// The memory is freed again at once, never touched; only the heap's size stays. `bytes` is kept
// below the size keep_freed_memory maps on its own (an allocation mapped apart grows no heap).
// Only in a process that called keep_freed_memory: one that lives on has few heaps, grown once.
void grow_thread_heap(std::size_t bytes);

// How much memory the allocator holds that nothing uses (freed, not yet handed back).
std::size_t freed_memory_held();

}  // namespace qm::platform
