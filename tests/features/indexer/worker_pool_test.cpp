/*
 * Exercises a shared pool of permits: how many can be held at once, what a resize does to holders
 * and waiters, and how worker_pool_run spreads its items over the permits. The pool is global
 * state, so the fixture resets it around each test. Threads that are meant to block live in
 * Acquirer, while the test thread holds permits through take and watches the pool's counters until
 * the expected state shows up. Checks that something does not happen first wait for the blocked
 * state, then allow a short grace period.
 */
#include "features/indexer/worker_pool.hpp"

#include <atomic>
#include <algorithm>
#include <chrono>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace qm::indexer {
namespace {
using namespace std::chrono_literals;

// Waits (bounded) until `done` holds; false when it never did.
template <class F>
bool eventually(F done) {
    // At most 500 naps of 2 ms, so a condition that never holds costs a second or a little more;
    // one that does hold ends the wait at the next look.
    for (int i = 0; i < 500; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(2ms);
    }
    // One more look after the last nap, so a change during that nap still counts.
    return done();
}

// A thread that takes one permit and keeps it until told to let go.
class Acquirer {
public:
    Acquirer()
        : thread_([this] {
              // Blocks while no permit is free, so got() stays false until one is really held. The
              // permit is local to the thread's function and goes back when that function ends.
              WorkerPermit permit = worker_pool_acquire();
              got_ = true;
              while (!release_) std::this_thread::sleep_for(1ms);
          }) {}
    // The join also waits for an acquire still in progress, so a permit must be obtainable by the
    // time an Acquirer is destroyed.
    ~Acquirer() {
        release_ = true;
        thread_.join();
    }
    bool got() const { return got_; }

private:
    std::atomic<bool> got_{false};
    std::atomic<bool> release_{false};
    // Must stay the last member: members are initialised in declaration order, and the thread uses
    // both flags as soon as it starts.
    std::thread thread_;
};

class WorkerPool : public ::testing::Test {
protected:
    void SetUp() override { reset_worker_pool_for_tests(); }
    void TearDown() override { reset_worker_pool_for_tests(); }

    // The returned vector owns the permits, so dropping elements gives permits back. Asking for
    // more than are free blocks the test's own thread.
    static std::vector<WorkerPermit> take(int n) {
        std::vector<WorkerPermit> held;
        for (int i = 0; i < n; ++i) held.push_back(worker_pool_acquire());
        return held;
    }
};

TEST_F(WorkerPool, EightRunAtOnceAndTheNinthWaitsForADroppedPermit) {
    EXPECT_EQ(worker_pool_max(), 8u);
    std::vector<WorkerPermit> held = take(8);
    EXPECT_EQ(worker_pool_in_use(), 8u);

    Acquirer ninth;
    ASSERT_TRUE(eventually([] { return worker_pool_waiting() == 1; }));
    // The ninth is known to be waiting by now; the pause gives a permit handed out too early time
    // to show.
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(ninth.got());

    held.pop_back();
    EXPECT_TRUE(eventually([&] { return ninth.got(); }));
    EXPECT_EQ(worker_pool_in_use(), 8u);
}

TEST_F(WorkerPool, ResizeClampsAndRecords) {
    struct Case {
        std::uint64_t asked;
        std::uint64_t recorded;
    };
    // Requests are recorded within 1 to 64: 0 becomes 1, 65 and UINT64_MAX become 64, and both
    // bounds themselves pass unchanged.
    for (const Case c : {Case{0, 1}, Case{1000, 64}, Case{12, 12}, Case{64, 64}, Case{65, 64}, Case{1, 1},
                         Case{UINT64_MAX, 64}}) {
        worker_pool_resize(c.asked);
        EXPECT_EQ(worker_pool_max(), c.recorded) << c.asked;
    }
}

TEST_F(WorkerPool, RaisingTheMaximumLetsWaitersGoAtOnce) {
    std::vector<WorkerPermit> held = take(8);
    // Built in place because Acquirer, with its atomic members, can be neither copied nor moved.
    std::optional<Acquirer> ninth(std::in_place), tenth(std::in_place);
    ASSERT_TRUE(eventually([] { return worker_pool_waiting() == 2; }));

    worker_pool_resize(12);  // four more permits
    EXPECT_TRUE(eventually([&] { return ninth->got() && tenth->got(); }));
    // 8 held plus 2 former waiters leave exactly 2 of the 12, so this take fills the pool without
    // blocking.
    std::vector<WorkerPermit> more = take(2);
    EXPECT_EQ(worker_pool_in_use(), 12u);
    EXPECT_EQ(worker_pool_waiting(), 0u);
}

TEST_F(WorkerPool, LoweringTheMaximumKeepsHeldPermitsButHandsOutNoMoreThanTheNewMaximum) {
    std::vector<WorkerPermit> held = take(6);
    worker_pool_resize(2);
    EXPECT_EQ(worker_pool_max(), 2u);
    EXPECT_EQ(worker_pool_in_use(), 6u);  // nobody's permit is taken away

    Acquirer waiter;
    ASSERT_TRUE(eventually([] { return worker_pool_waiting() == 1; }));
    held.erase(held.begin() + 2, held.end());  // four given back: still two held, the new maximum
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(waiter.got());
    // One permit held under a maximum of 2 leaves room for the waiter, which brings the count back
    // to 2.
    held.pop_back();
    EXPECT_TRUE(eventually([&] { return waiter.got(); }));
    EXPECT_EQ(worker_pool_in_use(), 2u);
}

TEST_F(WorkerPool, MovedPermitIsGivenBackOnce) {
    {
        WorkerPermit a = worker_pool_acquire();
        // Only b stands for the permit from here on; a must not give it back as well when it is
        // destroyed.
        WorkerPermit b = std::move(a);
        WorkerPermit c = worker_pool_acquire();
        c = std::move(b);  // c's own permit goes back now
        EXPECT_EQ(worker_pool_in_use(), 1u);
    }
    EXPECT_EQ(worker_pool_in_use(), 0u);
}

// Runs `count` items of worker_pool_run, each waiting until `together` of them have run at once
// (at most `patience` 5 ms steps); returns the most that ran at once, after checking that every item
// ran exactly once.
std::size_t most_at_once(std::size_t count, std::size_t together, int patience = 2000) {
    // Guards running, peak and runs, which the items change from several threads.
    std::mutex lock;
    std::size_t running = 0, peak = 0;
    std::vector<int> runs(count, 0);
    worker_pool_run(count, [&](std::size_t i) {
        {
            std::lock_guard hold(lock);
            ++runs[i];
            peak = std::max(peak, ++running);
        }
        // peak never falls, so once enough items have met, later ones pass straight through. The
        // bounded wait keeps a pool that runs too few at once from hanging the test.
        for (int wait = 0; wait < patience; ++wait) {
            {
                std::lock_guard hold(lock);
                if (peak >= together) break;
            }
            std::this_thread::sleep_for(5ms);
        }
        std::lock_guard hold(lock);
        --running;
    });
    for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(runs[i], 1) << "item " << i;
    return peak;
}

TEST_F(WorkerPool, RunDoesEveryItemOnceAsManyAtOnceAsTheMaximum) {
    worker_pool_resize(3);
    EXPECT_EQ(most_at_once(20, 3), 3u);
    EXPECT_EQ(worker_pool_in_use(), 0u);

    worker_pool_resize(8);
    EXPECT_EQ(most_at_once(2, 2), 2u);  // no more workers than items

    bool called = false;
    worker_pool_run(0, [&](std::size_t) { called = true; });
    EXPECT_FALSE(called);
}

TEST_F(WorkerPool, RunSharesThePermitsWithOtherHolders) {
    std::vector<WorkerPermit> held = take(7);
    // Two items can never meet here, so each gives up after 4 steps of 5 ms instead of the long
    // default.
    EXPECT_EQ(most_at_once(6, 2, 4), 1u);  // one permit left: one item at a time
    EXPECT_EQ(worker_pool_in_use(), 7u);
}

TEST_F(WorkerPool, RunFinishesEveryItemBeforeItPassesOnAFailure) {
    std::atomic<int> done{0};
    try {
        worker_pool_run(30, [&](std::size_t i) {
            if (i == 4 || i == 17) throw std::runtime_error("item " + std::to_string(i));
            std::this_thread::sleep_for(1ms);
            ++done;
        });
        ADD_FAILURE() << "no failure passed on";
    } catch (const std::runtime_error& e) {
        // Items 4 and 17 may run in either order on different workers, so either failure may be
        // the one passed on.
        EXPECT_TRUE(std::string(e.what()) == "item 4" || std::string(e.what()) == "item 17") << e.what();
    }
    // The two throwing items leave before the increment: 30 - 2 = 28.
    EXPECT_EQ(done.load(), 28);
    EXPECT_EQ(worker_pool_in_use(), 0u);
}

}  // namespace
}  // namespace qm::indexer
