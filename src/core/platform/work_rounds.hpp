#pragma once
// A few threads that work through rounds of numbered items together with the calling thread:
// round after round, each item of a round is given to exactly one thread, and the round ends when
// every item is done. Each thread keeps a state of its own between rounds (a repository handle,
// say), made on the thread by `make` when it first works. For walks whose items are judged in
// batches, in order, with an early end between batches.
//
// An exception thrown for an item ends the round early; the one of the lowest item is rethrown by
// run() (as a loop over the items in order would have met it first). Not thread-safe itself: one
// caller runs the rounds.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace qm::platform {

template <class State>
class WorkRounds {
public:
    // `threads` counts the caller too; 1 works on the caller's thread alone.
    WorkRounds(unsigned threads, std::function<std::unique_ptr<State>()> make)
        : make_(std::move(make)), states_(std::max(threads, 1u)) {
        for (unsigned t = 1; t < states_.size(); ++t) helpers_.emplace_back([this, t] { help(t); });
    }
    WorkRounds(const WorkRounds&) = delete;
    WorkRounds& operator=(const WorkRounds&) = delete;
    ~WorkRounds() {
        {
            std::lock_guard lock(mutex_);
            closing_ = true;
        }
        wake_.notify_all();
        for (auto& t : helpers_) t.join();
    }

    unsigned threads() const { return static_cast<unsigned>(states_.size()); }

    // Calls work(state, i) for every i in [0, n), spread over the threads; returns when all are
    // done.
    void run(std::size_t n, const std::function<void(State&, std::size_t)>& work) {
        {
            std::lock_guard lock(mutex_);
            work_ = &work;
            count_ = n;
            next_.store(0);
            failed_.store(false);
            first_failed_ = n;
            failure_ = nullptr;
            busy_ = static_cast<unsigned>(helpers_.size());
            ++round_;
        }
        wake_.notify_all();
        take(0);
        std::unique_lock lock(mutex_);
        done_.wait(lock, [&] { return busy_ == 0; });
        work_ = nullptr;
        if (failure_) std::rethrow_exception(failure_);
    }

private:
    static constexpr std::size_t kBatch = 8;

    void help(unsigned t) {
        std::size_t seen = 0;
        for (;;) {
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [&] { return closing_ || round_ != seen; });
                if (closing_) return;
                seen = round_;
            }
            take(t);
            {
                std::lock_guard lock(mutex_);
                --busy_;
            }
            done_.notify_all();
        }
    }

    void take(unsigned t) {
        for (;;) {
            if (failed_.load(std::memory_order_relaxed)) return;
            const std::size_t begin = next_.fetch_add(kBatch);
            if (begin >= count_) return;
            const std::size_t end = std::min(count_, begin + kBatch);
            for (std::size_t i = begin; i < end; ++i) {
                try {
                    if (!states_[t]) states_[t] = make_();
                    (*work_)(*states_[t], i);
                } catch (...) {
                    std::lock_guard lock(mutex_);
                    if (i < first_failed_) {
                        first_failed_ = i;
                        failure_ = std::current_exception();
                    }
                    failed_.store(true);
                    return;
                }
            }
        }
    }

    std::function<std::unique_ptr<State>()> make_;
    std::vector<std::unique_ptr<State>> states_;
    std::vector<std::thread> helpers_;
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    const std::function<void(State&, std::size_t)>* work_ = nullptr;
    std::size_t count_ = 0;
    std::atomic<std::size_t> next_{0};
    std::atomic<bool> failed_{false};
    std::size_t first_failed_ = 0;
    std::exception_ptr failure_;
    unsigned busy_ = 0;
    std::size_t round_ = 0;
    bool closing_ = false;
};

}  // namespace qm::platform
