// Work spread over pool threads: every item done exactly once before the call returns, whatever
// the number of threads; a failure ends the work and the lowest failing item's is the one told.
// A worker pool of a fixed few threads starts one only for a job no waiting thread takes, and
// never more than its number.
#include "core/platform/runtime.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace qm::rt {
namespace {

TEST(Spread, EveryItemOnceBeforeItReturns) {
    for (unsigned threads : {0u, 1u, 2u, 7u, 64u}) {
        for (std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{5}, std::size_t{1000}}) {
            std::vector<std::atomic<int>> done(n);
            std::atomic<std::size_t> running{0}, most{0};
            spread(threads, n, [&](std::size_t i) {
                const std::size_t now = running.fetch_add(1) + 1;
                for (std::size_t seen = most.load(); now > seen && !most.compare_exchange_weak(seen, now);) {
                }
                // Long enough that the threads overlap.
                if (i % 50 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
                done[i].fetch_add(1);
                running.fetch_sub(1);
            });
            // Nothing still runs once it has returned.
            EXPECT_EQ(running.load(), 0u);
            for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(done[i].load(), 1) << threads << " threads, item " << i;
            EXPECT_LE(most.load(), std::max(threads, 1u));
        }
    }
}

TEST(Spread, AFailureEndsTheWorkAndTheLowestIsTold) {
    std::atomic<std::size_t> begun{0};
    try {
        spread(4, 10'000, [&](std::size_t i) {
            begun.fetch_add(1);
            if (i == 300 || i == 900) throw std::runtime_error("item " + std::to_string(i));
            std::this_thread::sleep_for(std::chrono::microseconds(20));
        });
        FAIL() << "no failure was told";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "item 300");
    }
    EXPECT_LT(begun.load(), 10'000u);
}

TEST(WorkerPool, StartsAThreadOnlyForAJobNoWaitingThreadTakes) {
    WorkerPool pool("qm-test-pool", 3);
    std::mutex m;
    std::set<std::thread::id> seen;
    // Jobs one after the other: the thread that ran the first takes every later one.
    for (int i = 0; i < 20; ++i) {
        std::promise<void> done;
        pool.post([&] {
            {
                std::lock_guard lock(m);
                seen.insert(std::this_thread::get_id());
            }
            done.set_value();
        });
        done.get_future().wait();
        // Until the thread waits again, a job would find none waiting: wait for it, however long
        // a busy machine keeps it from its wait.
        while (pool.waiting() == 0) std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    EXPECT_EQ(seen.size(), 1u);

    // Jobs that wait for each other: as many run at once as the pool has threads, never more,
    // and the rest wait their turn in the queue.
    std::condition_variable cv;
    int running = 0, most = 0, finished = 0;
    bool open = false;
    seen.clear();
    for (int i = 0; i < 8; ++i) {
        pool.post([&] {
            std::unique_lock lock(m);
            seen.insert(std::this_thread::get_id());
            most = std::max(most, ++running);
            cv.notify_all();
            cv.wait(lock, [&] { return open; });
            --running;
            ++finished;
            cv.notify_all();
        });
    }
    {
        std::unique_lock lock(m);
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(30), [&] { return running == 3; }));
        open = true;
        cv.notify_all();
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(30), [&] { return finished == 8; }));
    }
    EXPECT_EQ(most, 3);
    EXPECT_EQ(seen.size(), 3u);

    // A job that throws is logged; its thread goes on taking jobs.
    pool.post([] { throw std::runtime_error("a failing job"); });
    std::promise<void> after;
    pool.post([&] { after.set_value(); });
    EXPECT_EQ(after.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
}

}  // namespace
}  // namespace qm::rt
