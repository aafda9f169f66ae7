#pragma once
// A count of the steps of work this process has done: an object read, a commit walked, a part of
// a long diff or inflate, a row written. A helper process (core/platform/helper_process) tells
// the window it is alive only while this count moves, so a job caught in an endless loop or a
// wait that never ends stops answering and is ended, where one busy on a long step is not.
//
// Ticked on hot paths in every process: a relaxed increment, nothing else. Only whether the
// count moved between two looks (or a call is under way, below) matters, never its value.
#include <atomic>
#include <cstdint>

namespace qm::platform {

inline std::atomic<std::uint64_t> g_work_ticks{0};

inline void tick_work() noexcept { g_work_ticks.fetch_add(1, std::memory_order_relaxed); }
inline std::uint64_t work_ticks() noexcept { return g_work_ticks.load(std::memory_order_relaxed); }

// Calls that work out of sight of the count for as long as they take: a step of SQLite, which
// may flush a store to disk (a checkpoint's fsync on a busy disk can take seconds) or wait out
// another process's transaction (a wait with its own bound). While one is under way the process
// counts as working although the count does not move.
inline std::atomic<int> g_calls_under_way{0};

class CallUnderWay {
public:
    CallUnderWay() noexcept { g_calls_under_way.fetch_add(1, std::memory_order_relaxed); }
    ~CallUnderWay() {
        g_calls_under_way.fetch_sub(1, std::memory_order_relaxed);
        tick_work();
    }
    CallUnderWay(const CallUnderWay&) = delete;
    CallUnderWay& operator=(const CallUnderWay&) = delete;
};

inline bool call_under_way() noexcept { return g_calls_under_way.load(std::memory_order_relaxed) > 0; }

}  // namespace qm::platform
