#include "core/call/frame.hpp"

#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/log.hpp"

namespace qm::call {

void rethrow_job_failure(std::exception_ptr failure, std::string_view command) {
    const std::string prefix = command.empty() ? std::string() : std::string(command) + " ";
    try {
        std::rethrow_exception(failure);
    } catch (const AppError&) {
        throw;
    } catch (const std::exception& e) {
        throw AppError::other(fmt::format("{}join error: {}", prefix, e.what()));
    } catch (...) {
        throw AppError::other(fmt::format("{}join error: the job ended abnormally", prefix));
    }
}

std::counting_semaphore<4>& repo_status_limiter() {
    // Never destroyed: detached tasks may still hold or wait for permits while the process ends.
    static auto* limiter = new std::counting_semaphore<4>(4);
    return *limiter;
}

namespace {

constexpr int kStatusWorkers = 4;  // one per permit of repo_status_limiter

class StatusWorkers {
public:
    StatusWorkers() {
        for (int i = 0; i < kStatusWorkers; ++i) {
            std::thread worker([this] { work(); });
            ::pthread_setname_np(worker.native_handle(), "qm-status");
            worker.detach();
        }
    }

    void post(std::function<void()> job) {
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(std::move(job));
            ++unfinished_;
        }
        ready_.notify_one();
    }

    void wait_for_lull(std::chrono::milliseconds quiet, std::chrono::milliseconds limit) {
        const auto until = std::chrono::steady_clock::now() + limit;
        std::unique_lock lock(mutex_);
        for (;;) {
            const auto now = std::chrono::steady_clock::now();
            if (now >= until) return;
            if (ended_ && unfinished_ == 0) {
                if (now - *ended_ >= quiet) return;
                settled_.wait_until(lock, std::min(until, *ended_ + quiet));
            } else {
                settled_.wait_until(lock, until);
            }
        }
    }

private:
    void work() {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(mutex_);
                ready_.wait(lock, [this] { return !queue_.empty(); });
                job = std::move(queue_.front());
                queue_.pop_front();
            }
            try {
                job();
            } catch (const std::exception& e) {
                log::logger("quillmoor_lib::runtime").error("status job failed: {}", e.what());
            } catch (...) {
                log::logger("quillmoor_lib::runtime").error("status job failed: unknown exception");
            }
            job = nullptr;
            {
                std::lock_guard lock(mutex_);
                --unfinished_;
                ended_ = std::chrono::steady_clock::now();
            }
            settled_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable ready_;
    std::condition_variable settled_;  // a job ended
    std::deque<std::function<void()>> queue_;
    std::size_t unfinished_ = 0;  // posted and not ended
    std::optional<std::chrono::steady_clock::time_point> ended_;  // when the last job ended
};

StatusWorkers& status_workers() {
    // Never destroyed: its detached workers live as long as the process.
    static auto* workers = new StatusWorkers();
    return *workers;
}

}  // namespace

void post_status_job(std::function<void()> job) { status_workers().post(std::move(job)); }

void wait_for_status_lull(std::chrono::milliseconds quiet, std::chrono::milliseconds limit) {
    status_workers().wait_for_lull(quiet, limit);
}

}  // namespace qm::call
