#pragma once
// A WaitClock whose time moves only when the test advances it: every wait ends when the advanced
// time reaches its deadline or its signal is woken. Tests synchronise with the tasks that wait on
// it through waits_started() and wait_until_waits(), never by sleeping a guessed time.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "core/platform/wait_clock.hpp"

namespace qm::test {

class ManualClock final : public timing::WaitClock {
public:
    timing::Instant now() override {
        std::lock_guard lock(mutex_);
        return now_;
    }

    bool wait_for(std::chrono::milliseconds delay, const std::shared_ptr<timing::WakeSignal>& signal) override {
        auto local = signal ? signal : std::make_shared<timing::WakeSignal>();
        timing::Instant deadline;
        {
            std::lock_guard lock(mutex_);
            deadline = now_ + delay;
            waiters_.push_back(local);
            ++waits_started_;
            ++blocked_;
        }
        changed_.notify_all();
        bool timed = false;
        {
            std::unique_lock lock(signal_mutex(*local));
            signal_cv(*local).wait(lock, [&] {
                if (signal_woken_locked(*local)) return true;
                timed = now() >= deadline;
                return timed;
            });
            timed = !signal_woken_locked(*local) && timed;
        }
        {
            std::lock_guard lock(mutex_);
            auto it = std::find(waiters_.begin(), waiters_.end(), local);
            if (it != waiters_.end()) waiters_.erase(it);
            --blocked_;
        }
        changed_.notify_all();
        return timed;
    }

    // Moves the time on and wakes every waiter whose deadline it reached.
    void advance(std::chrono::milliseconds by) {
        std::vector<std::shared_ptr<timing::WakeSignal>> waiters;
        {
            std::lock_guard lock(mutex_);
            now_ += by;
            waiters = waiters_;
        }
        for (auto& w : waiters) {
            { std::lock_guard lock(signal_mutex(*w)); }
            signal_cv(*w).notify_all();
        }
    }

    // How many waits have begun so far.
    std::size_t waits_started() {
        std::lock_guard lock(mutex_);
        return waits_started_;
    }
    // How many tasks are waiting right now.
    std::size_t blocked() {
        std::lock_guard lock(mutex_);
        return blocked_;
    }

    // Blocks (real time, at most `limit`) until at least `count` waits have begun; false when the
    // limit ran out first.
    bool wait_until_waits(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return waits_started_ >= count; });
    }

    // Advances by `by`, then waits until one more wait has begun than before (a polling task has
    // finished its cycle and waits again). False when none began within the limit.
    bool step(std::chrono::milliseconds by) {
        const std::size_t before = waits_started();
        advance(by);
        return wait_until_waits(before + 1);
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    timing::Instant now_{};
    std::vector<std::shared_ptr<timing::WakeSignal>> waiters_;
    std::size_t waits_started_ = 0;
    std::size_t blocked_ = 0;
};

}  // namespace qm::test
