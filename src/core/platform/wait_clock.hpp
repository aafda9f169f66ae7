#pragma once
// Waiting for a time or for a wake-up, whichever comes first, on a clock that can be swapped:
// background tasks that poll, debounce or delay take a WaitClock, so that tests drive their time
// by hand (tests/support/manual_clock.hpp) instead of sleeping.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace qm::timing {

using Instant = std::chrono::steady_clock::time_point;

// A wake-up shared by the task that waits and whoever may stop it. Once woken it stays woken, so
// a wake-up that comes before the wait began is not lost.
class WakeSignal {
public:
    void wake();
    bool woken() const;

private:
    friend class RealClock;
    friend class WaitClock;
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    bool woken_ = false;
};

class WaitClock {
public:
    virtual ~WaitClock() = default;
    // Monotonic time.
    virtual Instant now() = 0;
    // Blocks until `delay` has passed (true) or `signal` is woken (false; a signal woken already
    // ends the wait at once). Without a signal only the time ends it.
    virtual bool wait_for(std::chrono::milliseconds delay, const std::shared_ptr<WakeSignal>& signal) = 0;

protected:
    // For clocks of their own: the signal's lock and condition, so that a clock can wake its
    // waiters through them.
    static std::mutex& signal_mutex(WakeSignal& s) { return s.mutex_; }
    static std::condition_variable& signal_cv(WakeSignal& s) { return s.cv_; }
    static bool signal_woken_locked(const WakeSignal& s) { return s.woken_; }
};

// std::chrono::steady_clock and real waits.
class RealClock final : public WaitClock {
public:
    Instant now() override;
    bool wait_for(std::chrono::milliseconds delay, const std::shared_ptr<WakeSignal>& signal) override;
};

// The process's real clock.
std::shared_ptr<WaitClock> real_clock();

}  // namespace qm::timing
