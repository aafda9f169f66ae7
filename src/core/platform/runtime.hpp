#pragma once
// The asynchronous runtime: detached tasks and blocking work on an elastic pool of worker
// threads, apart from the GTK main thread, and the status workers, a pool of a fixed few named
// threads. Tasks may block and sleep.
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

// At most a fixed number of threads, each started when a job finds no thread waiting and kept for
// the life of the process, taking jobs in the order they came: work queued on it waits in its
// queue, not on a thread. Each thread carries the pool's name (as the system shows it). A job
// must not throw; an exception that escapes one is logged.
class WorkerPool {
public:
    // `name` at most 15 characters.
    WorkerPool(const char* name, unsigned threads);
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    void post(std::function<void()> job);

    // Waits until a job has run, none is waiting or running, and none has ended for `quiet`.
    // Waits at most `limit` in all.
    void wait_for_lull(std::chrono::milliseconds quiet, std::chrono::milliseconds limit);

    // The most threads it runs.
    unsigned threads() const { return threads_; }

    // How many of its threads wait for a job now.
    unsigned waiting() const;

private:
    struct State;
    std::shared_ptr<State> state_;  // shared with the threads
    unsigned threads_;
};

// The status summaries' workers: as many threads as there may be summaries at once (4), so the
// statuses of ten thousand repositories asked at once start no thread and hold none of the
// elastic pool's. Never destroyed.
WorkerPool& status_workers();

}  // namespace qm::rt
