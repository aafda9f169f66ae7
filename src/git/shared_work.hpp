#pragma once
// Work on a range of items shared out in small claims between the calling thread and a few
// helper threads. A new thread may take milliseconds to be given a processor while the thread
// that made it is busy; with shares fixed in advance the caller would finish its own and then
// wait for each late helper to begin. Here every thread takes the next claim while any is left,
// so a helper that comes up late finds less to do, or nothing, and the caller never waits for
// one that has not begun: nothing waits for a helper to end, and one that finds nothing left
// ends without touching anything of the caller's. The helpers are tasks of the program's pool,
// so they run on its idle threads where there are some (the reads of one page follow each
// other) rather than each on a thread made for it and ended after it.
//
// Part of the Git engine's readers; no Git in it.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>

#include "core/platform/runtime.hpp"

namespace qm::git {

class SharedWork {
public:
    // What a thread asks for the items to do: the next claim [from, to), false when none is left.
    class Claims {
    public:
        bool next(std::size_t& from, std::size_t& to) {
            const std::size_t at = state_.next.fetch_add(state_.claim, std::memory_order_relaxed);
            if (at >= state_.count) return false;
            from = at;
            to = at + state_.claim < state_.count ? at + state_.claim : state_.count;
            return true;
        }

    private:
        friend class SharedWork;
        struct State;
        explicit Claims(State& state) : state_(state) {}
        State& state_;
    };
    // Called once on each thread that takes part; it asks Claims for items until none is left.
    using Body = std::function<void(Claims&)>;

    // Starts up to `helpers` helpers, which wait for run (fewer when no more threads can be had).
    explicit SharedWork(std::size_t helpers) : state_(std::make_shared<State>()) {
        try {
            for (std::size_t i = 0; i < helpers; ++i) rt::spawn([state = state_] { help(*state); });
        } catch (const std::system_error&) {
            // No more threads to be had: those there are share the work.
        }
    }
    SharedWork(const SharedWork&) = delete;
    SharedWork& operator=(const SharedWork&) = delete;
    // Helpers still waiting (run never called) end without work.
    ~SharedWork() { start(0, 1, nullptr); }

    // Items [0, count) in claims of `claim`, `body` on this thread and on each helper that comes
    // up while claims are left; returns once every claim is done. Once only.
    void run(std::size_t count, std::size_t claim, const Body& body) {
        start(count, claim, &body);
        {
            std::lock_guard lock(state_->mutex);
            ++state_->active;
        }
        Claims claims(*state_);
        std::exception_ptr failed;
        try {
            body(claims);
        } catch (...) {
            failed = std::current_exception();
            state_->next.store(state_->count);  // what is left is not begun by anyone
        }
        finish(*state_);
        // Every claim is taken (this thread's body only returns then); wait for those in hand.
        {
            std::unique_lock lock(state_->mutex);
            state_->idle.wait(lock, [&] { return state_->active == 0; });
        }
        if (failed) std::rethrow_exception(failed);
    }

private:
    struct Claims::State {
        std::mutex mutex;
        std::condition_variable ready_cv, idle;
        bool ready = false;
        std::size_t count = 0, claim = 1;
        const Body* body = nullptr;  // valid while claims are left or a body runs
        std::size_t active = 0;      // threads in body
        std::atomic<std::size_t> next{0};
    };
    using State = Claims::State;

    void start(std::size_t count, std::size_t claim, const Body* body) {
        {
            std::lock_guard lock(state_->mutex);
            if (state_->ready) return;
            state_->count = body ? count : 0;
            state_->claim = claim ? claim : 1;
            state_->body = body;
            state_->ready = true;
        }
        state_->ready_cv.notify_all();
    }

    static void finish(State& state) {
        std::lock_guard lock(state.mutex);
        if (--state.active == 0) state.idle.notify_all();
    }

    static void help(State& state) {
        std::unique_lock lock(state.mutex);
        state.ready_cv.wait(lock, [&] { return state.ready; });
        // Entered only while claims are left: the caller then waits for this body to return.
        if (!state.body || state.next.load(std::memory_order_relaxed) >= state.count) return;
        ++state.active;
        const Body& body = *state.body;
        lock.unlock();
        Claims claims(state);
        try {
            body(claims);
        } catch (...) {
            // A body reports its own failures; what it left undone is the caller's to see.
        }
        finish(state);
    }

    std::shared_ptr<State> state_;
};

}  // namespace qm::git
