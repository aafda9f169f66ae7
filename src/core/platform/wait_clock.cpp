/*
 * Implements the lasting wake-up flag and the steady clock that waits on it.
 */
#include "core/platform/wait_clock.hpp"

namespace qm::timing {

void WakeSignal::wake() {
    {
        std::lock_guard lock(mutex_);
        woken_ = true;
    }
    cv_.notify_all();
}

bool WakeSignal::woken() const {
    std::lock_guard lock(mutex_);
    return woken_;
}

Instant RealClock::now() { return std::chrono::steady_clock::now(); }

bool RealClock::wait_for(std::chrono::milliseconds delay, const std::shared_ptr<WakeSignal>& signal) {
    auto local = signal ? signal : std::make_shared<WakeSignal>();
    std::unique_lock lock(local->mutex_);
    // The flag is tested under the lock before sleeping, so an earlier wake() returns false at
    // once; spurious wake-ups just resume the wait.
    return !local->cv_.wait_for(lock, delay, [&] { return local->woken_; });
}

std::shared_ptr<WaitClock> real_clock() {
    static auto clock = std::make_shared<RealClock>();
    return clock;
}

}  // namespace qm::timing
