#pragma once
// The worker pool: one process-wide limit on how much repository work runs at once. Each task of a
// batch operation over many repositories, and each build, test or smoke-script run, holds one
// permit while it runs.
//
// The pool starts with a maximum of 8 (whatever the machine) and is created on first use. The
// runtime's tasks may block (its thread pool grows as they do), so an acquirer that finds no free
// permit simply waits on its own task.
#include <cstddef>
#include <cstdint>
#include <functional>

namespace qm::indexer {

// One permit of the pool, given back when the object goes (or is moved from and then goes).
class WorkerPermit {
public:
    WorkerPermit(WorkerPermit&& other) noexcept : held_(other.held_) { other.held_ = false; }
    WorkerPermit& operator=(WorkerPermit&& other) noexcept;
    WorkerPermit(const WorkerPermit&) = delete;
    WorkerPermit& operator=(const WorkerPermit&) = delete;
    ~WorkerPermit();

private:
    friend WorkerPermit worker_pool_acquire();
    WorkerPermit() = default;
    bool held_ = true;
};

// Waits until a permit is free and takes it.
WorkerPermit worker_pool_acquire();

// Runs `work(i)` for every i below `count`, each call holding one permit, with at most as many
// calls at once as the maximum allows when it starts: the calling thread and up to max - 1 tasks on
// the runtime's pool take the next index in turn. Returns once every call has ended; then rethrows
// the first exception a call threw (the other calls still ran).
void worker_pool_run(std::size_t count, const std::function<void(std::size_t)>& work);

// Sets the maximum: 0 gives 1, above 64 gives 64. Raising it frees the added permits at once (waiting
// acquirers go on). Lowering it takes no permit from its holder; permits given back while more are
// held than the new maximum are retired, so that no more than the maximum are ever handed out anew.
void worker_pool_resize(std::uint64_t n);

// The recorded maximum.
std::uint64_t worker_pool_max();

// Permits held now, and acquirers waiting now (tests and diagnostics).
std::size_t worker_pool_in_use();
std::size_t worker_pool_waiting();

// Back to a maximum of 8 with no holders (tests only; every permit must have been given back).
void reset_worker_pool_for_tests();

}  // namespace qm::indexer
