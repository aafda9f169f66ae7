#include "core/platform/freed_memory.hpp"

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>

#include "core/platform/runtime.hpp"

namespace qm::platform {
namespace {

// An allocation at least this large is mapped on its own; twice this much free memory at the top
// of a heap is kept.
constexpr int kKeptAllocation = 16 << 20;

// The heaps of a process that lives on.
constexpr int kSharedHeaps = 4;

// How often a process that lives on looks at the memory its allocator holds unused, and how much
// of it it keeps.
constexpr std::chrono::seconds kFreedMemoryCheck{2};
constexpr std::size_t kFreedMemoryKept = std::size_t{8} << 20;

// Whether keep_freed_memory was called.
std::atomic<bool> freed_memory_kept{false};

}  // namespace

void keep_freed_memory() {
    mallopt(M_MMAP_THRESHOLD, kKeptAllocation);
    mallopt(M_TRIM_THRESHOLD, 2 * kKeptAllocation);
    freed_memory_kept.store(true, std::memory_order_relaxed);
}

void share_heaps() { mallopt(M_ARENA_MAX, kSharedHeaps); }

void give_back_freed_memory() { malloc_trim(0); }

void give_back_freed_memory_regularly() {
    static std::once_flag started;
    std::call_once(started, [] {
        rt::spawn([] {
            for (;;) {
                rt::sleep_for(kFreedMemoryCheck);
                if (freed_memory_held() > kFreedMemoryKept) give_back_freed_memory();
            }
        });
    });
}

void grow_thread_heap(std::size_t bytes) {
    // Elsewhere the allocator's defaults hold: such an allocation would be mapped on its own, and
    // its freeing would raise the size from which the allocator maps one and keeps freed memory
    // for the rest of the process's life. Its few heaps grow once and serve every later thread.
    if (!freed_memory_kept.load(std::memory_order_relaxed)) return;
    // Through a volatile pointer: an allocation freed unused may otherwise be left out altogether.
    void* volatile grown = std::malloc(std::min(bytes, static_cast<std::size_t>(kKeptAllocation) / 4 * 3));
    std::free(grown);
}

std::size_t freed_memory_held() { return mallinfo2().fordblks; }

}  // namespace qm::platform
