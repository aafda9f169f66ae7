#pragma once
// The asynchronous runtime: detached tasks and blocking work on an elastic pool of worker
// threads, apart from the GTK main thread. Tasks may block and sleep.
#include <chrono>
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

void sleep_for(std::chrono::milliseconds d);

// Threads of the pool now alive (for tests and diagnostics).
size_t worker_count();

}  // namespace qm::rt
