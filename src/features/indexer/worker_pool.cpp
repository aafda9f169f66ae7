#include "features/indexer/worker_pool.hpp"

#include <condition_variable>
#include <mutex>
#include <shared_mutex>

namespace qm::perf {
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

}  // namespace qm::perf
