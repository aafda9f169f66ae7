#pragma once
// A count of the steps of work this process has done: an object read, a commit walked, a part of
// a long diff or inflate, a row written. A helper process (core/platform/helper_process) tells
// the window it is alive only while this count moves, so a job caught in an endless loop or a
// wait that never ends stops answering and is ended, where one busy on a long step is not.
//
// Ticked on hot paths in every process: a relaxed increment, nothing else. Only whether the
// count moved between two looks matters, never its value.
#include <atomic>
#include <cstdint>

namespace qm::platform {

inline std::atomic<std::uint64_t> g_work_ticks{0};

inline void tick_work() noexcept { g_work_ticks.fetch_add(1, std::memory_order_relaxed); }
inline std::uint64_t work_ticks() noexcept { return g_work_ticks.load(std::memory_order_relaxed); }

}  // namespace qm::platform
