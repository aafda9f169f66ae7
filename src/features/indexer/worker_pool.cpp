#include "features/indexer/worker_pool.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <future>
#include <mutex>
#include <shared_mutex>
#include <vector>

#include "core/platform/runtime.hpp"

namespace qm::indexer {
namespace {

constexpr std::uint64_t kInitialMax = 8;
constexpr std::uint64_t kLowest = 1;
constexpr std::uint64_t kHighest = 64;

struct Pool {
    std::shared_mutex max_lock;  // guards `max`
    std::uint64_t max = kInitialMax;

    // The permits: at most `capacity` are held at once. The capacity follows the maximum, so a
    // lowered maximum is honoured as holders give their permits back instead of leaving surplus
    // permits in circulation for good.
    std::mutex mutex;
    std::condition_variable freed;
    std::uint64_t capacity = kInitialMax;
    std::size_t in_use = 0;
    std::size_t waiting = 0;
};

Pool& pool() {
    static Pool* p = new Pool();  // permits may be dropped by detached tasks during exit
    return *p;
}

void give_back() {
    Pool& p = pool();
    {
        std::lock_guard lock(p.mutex);
        --p.in_use;
    }
    p.freed.notify_one();
}

}  // namespace

WorkerPermit& WorkerPermit::operator=(WorkerPermit&& other) noexcept {
    if (this != &other) {
        if (held_) give_back();
        held_ = other.held_;
        other.held_ = false;
    }
    return *this;
}

WorkerPermit::~WorkerPermit() {
    if (held_) give_back();
}

WorkerPermit worker_pool_acquire() {
    Pool& p = pool();
    std::unique_lock lock(p.mutex);
    ++p.waiting;
    p.freed.wait(lock, [&] { return p.in_use < p.capacity; });
    --p.waiting;
    ++p.in_use;
    return WorkerPermit();
}

void worker_pool_run(std::size_t count, const std::function<void(std::size_t)>& work) {
    if (count == 0) return;
    std::atomic<std::size_t> next{0};
    std::mutex failure_lock;
    std::exception_ptr failure;  // the first one, guarded by `failure_lock`
    auto take_turns = [&] {
        for (std::size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < count;) {
            try {
                WorkerPermit permit = worker_pool_acquire();
                work(i);
            } catch (...) {
                std::lock_guard lock(failure_lock);
                if (!failure) failure = std::current_exception();
            }
        }
    };
    const std::size_t helpers = static_cast<std::size_t>(std::min<std::uint64_t>(worker_pool_max(), count)) - 1;
    std::vector<std::future<void>> running;
    running.reserve(helpers);
    try {
        for (std::size_t h = 0; h < helpers; ++h) running.push_back(rt::spawn_blocking(take_turns));
    } catch (...) {
        // No thread for another helper: the ones started and this thread share the work.
    }
    take_turns();
    for (auto& helper : running) helper.wait();
    if (failure) std::rethrow_exception(failure);
}

void worker_pool_resize(std::uint64_t n) {
    const std::uint64_t clamped = n < kLowest ? kLowest : (n > kHighest ? kHighest : n);
    Pool& p = pool();
    std::unique_lock write(p.max_lock);
    {
        std::lock_guard lock(p.mutex);
        p.capacity = clamped;
    }
    p.freed.notify_all();
    p.max = clamped;
}

std::uint64_t worker_pool_max() {
    Pool& p = pool();
    std::shared_lock read(p.max_lock);
    return p.max;
}

std::size_t worker_pool_in_use() {
    Pool& p = pool();
    std::lock_guard lock(p.mutex);
    return p.in_use;
}

std::size_t worker_pool_waiting() {
    Pool& p = pool();
    std::lock_guard lock(p.mutex);
    return p.waiting;
}

void reset_worker_pool_for_tests() {
    Pool& p = pool();
    std::unique_lock write(p.max_lock);
    std::lock_guard lock(p.mutex);
    p.max = kInitialMax;
    p.capacity = kInitialMax;
}

}  // namespace qm::indexer
