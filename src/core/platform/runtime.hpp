#pragma once
// The asynchronous runtime: detached tasks and blocking work on an elastic pool of worker
// threads, apart from the GTK main thread. Tasks may block and sleep.
#include <chrono>
#include <cstddef>
#include <functional>
#include <future>
#include <memory>
#include <type_traits>

namespace qm::rt {

// Starts a detached task. An exception that escapes it is logged, never rethrown.
void spawn(std::function<void()> task);

// Runs blocking work on the pool and gives its result (or exception) through a future.
template <class F>
auto spawn_blocking(F&& f) -> std::future<std::invoke_result_t<F>> {
    using R = std::invoke_result_t<F>;
    auto task = std::make_shared<std::packaged_task<R()>>(std::forward<F>(f));
    auto fut = task->get_future();
    spawn([task] { (*task)(); });
    return fut;
}

// Calls work(i) for every i in [0, n), spread over up to `threads` threads (the caller's among
// them), and returns when every item is done. The helpers are tasks of the pool that start one
// another, so the caller starts on the items at once and waits for no helper to start: one that
// starts after the items are taken ends at once. An exception thrown for an item ends the work
// early (items not yet begun are left); the one of the lowest item is rethrown.
void spread(unsigned threads, std::size_t n, const std::function<void(std::size_t)>& work);

void sleep_for(std::chrono::milliseconds d);

// Threads of the pool now alive (for tests and diagnostics).
size_t worker_count();

}  // namespace qm::rt
