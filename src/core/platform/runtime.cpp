#include "core/platform/runtime.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include <pthread.h>

#include "core/platform/log.hpp"
#include "core/platform/panic.hpp"

namespace qm::rt {
namespace {

constexpr size_t kMaxThreads = 512;
constexpr auto kIdleTimeout = std::chrono::seconds(10);

class Pool {
public:
    void post(std::function<void()> job) {
        std::unique_lock lock(mutex_);
        queue_.push_back(std::move(job));
        if (idle_ > queue_.size() - 1) {
            cv_.notify_one();
        } else if (threads_ < kMaxThreads) {
            ++threads_;
            std::thread([this] { work(); }).detach();
        } else {
            cv_.notify_one();
        }
    }
    size_t threads() {
        std::lock_guard lock(mutex_);
        return threads_;
    }

private:
    void work() {
        std::unique_lock lock(mutex_);
        for (;;) {
            while (queue_.empty()) {
                ++idle_;
                bool woke = cv_.wait_for(lock, kIdleTimeout, [this] { return !queue_.empty(); });
                --idle_;
                if (!woke) {
                    --threads_;
                    return;
                }
            }
            auto job = std::move(queue_.front());
            queue_.pop_front();
            lock.unlock();
            try {
                job();
            } catch (const std::exception& e) {
                log::logger("quillmoor_lib::runtime").error("task failed: {}", e.what());
                panic::task_panicked(e.what());
            } catch (...) {
                log::logger("quillmoor_lib::runtime").error("task failed: unknown exception");
                panic::task_panicked("unknown exception");
            }
            job = nullptr;
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> queue_;
    size_t threads_ = 0;
    size_t idle_ = 0;
};

Pool& pool() {
    static Pool* p = new Pool();  // detached workers may outlive static destruction
    return *p;
}

}  // namespace

void spawn(std::function<void()> task) { pool().post(std::move(task)); }

namespace {

// The items of one spread and the threads working on them; held by each helper, so that one
// that starts late finds it still there.
struct Spread {
    std::size_t count = 0;
    const std::function<void(std::size_t)>* work = nullptr;  // called only while the caller waits
    std::atomic<std::size_t> next{0};
    std::atomic<int> helpers_left{0};
    // Threads between taking an item and finishing it; the caller waits for none to be left.
    std::atomic<std::size_t> in_flight{0};
    std::atomic<bool> failed{false};
    std::mutex mutex;
    std::condition_variable idle;
    std::size_t first_failed = 0;
    std::exception_ptr failure;

    bool taken() const { return failed.load() || next.load() >= count; }

    void take() {
        for (;;) {
            // Counted before the item is taken: the caller cannot see every item taken and none
            // in flight while this thread is about to begin one.
            in_flight.fetch_add(1);
            const std::size_t i = failed.load() ? count : next.fetch_add(1);
            if (i < count) {
                try {
                    (*work)(i);
                } catch (...) {
                    std::lock_guard lock(mutex);
                    if (!failure || i < first_failed) first_failed = i, failure = std::current_exception();
                    failed.store(true);
                }
            }
            if (in_flight.fetch_sub(1) == 1) {
                std::lock_guard lock(mutex);
                idle.notify_all();
            }
            if (i >= count) return;
        }
    }
};

void start_helper(const std::shared_ptr<Spread>& s) {
    if (s->taken() || s->helpers_left.fetch_sub(1) <= 0) return;
    try {
        spawn([s] {
            start_helper(s);
            s->take();
        });
    } catch (...) {
        // No thread to be had: the threads there are do the work.
    }
}

}  // namespace

void spread(unsigned threads, std::size_t n, const std::function<void(std::size_t)>& work) {
    if (n == 0) return;
    auto s = std::make_shared<Spread>();
    s->count = n;
    s->work = &work;
    s->helpers_left.store(static_cast<int>(std::min<std::size_t>(std::max(threads, 1u), n)) - 1);
    start_helper(s);
    s->take();
    {
        std::unique_lock lock(s->mutex);
        s->idle.wait(lock, [&] { return s->in_flight.load() == 0; });
    }
    if (s->failure) std::rethrow_exception(s->failure);
}

void sleep_for(std::chrono::milliseconds d) { std::this_thread::sleep_for(d); }

size_t worker_count() { return pool().threads(); }

struct WorkerPool::State {
    std::mutex mutex;
    std::condition_variable ready;
    std::condition_variable settled;  // a job ended
    std::deque<std::function<void()>> queue;
    std::size_t unfinished = 0;  // posted and not ended
    std::optional<std::chrono::steady_clock::time_point> ended;  // when the last job ended
    std::string name;
    unsigned most = 0;     // threads it may have
    unsigned started = 0;  // threads it has
    unsigned idle = 0;     // of those, waiting for a job

    void work() {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(mutex);
                ++idle;
                ready.wait(lock, [this] { return !queue.empty(); });
                --idle;
                job = std::move(queue.front());
                queue.pop_front();
            }
            try {
                job();
            } catch (const std::exception& e) {
                log::logger("quillmoor_lib::runtime").error("{} job failed: {}", name, e.what());
            } catch (...) {
                log::logger("quillmoor_lib::runtime").error("{} job failed: unknown exception", name);
            }
            job = nullptr;
            {
                std::lock_guard lock(mutex);
                --unfinished;
                ended = std::chrono::steady_clock::now();
            }
            settled.notify_all();
        }
    }
};

WorkerPool::WorkerPool(const char* name, unsigned threads) : state_(std::make_shared<State>()), threads_(threads) {
    state_->name = name;
    state_->most = std::max(threads, 1u);
}

void WorkerPool::post(std::function<void()> job) {
    bool start = false;
    {
        std::lock_guard lock(state_->mutex);
        state_->queue.push_back(std::move(job));
        ++state_->unfinished;
        // A thread is started only for a job that no waiting thread will take: a process that
        // reads one status starts one.
        start = state_->queue.size() > state_->idle && state_->started < state_->most;
        if (start) ++state_->started;
    }
    if (!start) {
        state_->ready.notify_one();
        return;
    }
    try {
        std::thread worker([state = state_] { state->work(); });
        ::pthread_setname_np(worker.native_handle(), state_->name.substr(0, 15).c_str());
        worker.detach();
    } catch (const std::system_error&) {
        // No thread to be had now: the threads there are take the job, or the next post tries
        // again.
        std::lock_guard lock(state_->mutex);
        --state_->started;
    }
}

unsigned WorkerPool::waiting() const {
    std::lock_guard lock(state_->mutex);
    return state_->idle;
}

void WorkerPool::wait_for_lull(std::chrono::milliseconds quiet, std::chrono::milliseconds limit) {
    State& s = *state_;
    const auto until = std::chrono::steady_clock::now() + limit;
    std::unique_lock lock(s.mutex);
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= until) return;
        if (s.ended && s.unfinished == 0) {
            if (now - *s.ended >= quiet) return;
            s.settled.wait_until(lock, std::min(until, *s.ended + quiet));
        } else {
            s.settled.wait_until(lock, until);
        }
    }
}

WorkerPool& status_workers() {
    // Never destroyed: its detached threads live as long as the process.
    static auto* workers = new WorkerPool("qm-status", 4);
    return *workers;
}

}  // namespace qm::rt
