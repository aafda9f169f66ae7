#include "core/platform/runtime.hpp"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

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

void sleep_for(std::chrono::milliseconds d) { std::this_thread::sleep_for(d); }

size_t worker_count() { return pool().threads(); }

}  // namespace qm::rt
