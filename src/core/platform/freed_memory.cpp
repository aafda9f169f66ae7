#include "core/platform/freed_memory.hpp"

#include <malloc.h>

namespace qm::platform {
namespace {

// An allocation at least this large is mapped on its own; twice this much free memory at the top
// of a heap is kept.
constexpr int kKeptAllocation = 16 << 20;

}  // namespace

void keep_freed_memory() {
    mallopt(M_MMAP_THRESHOLD, kKeptAllocation);
    mallopt(M_TRIM_THRESHOLD, 2 * kKeptAllocation);
}

void give_back_freed_memory() { malloc_trim(0); }

std::size_t freed_memory_held() { return mallinfo2().fordblks; }

}  // namespace qm::platform
