// Work spread over pool threads: every item done exactly once before the call returns, whatever
// the number of threads; a failure ends the work and the lowest failing item's is the one told.
#include "core/platform/runtime.hpp"

#include <atomic>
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

}  // namespace
}  // namespace qm::rt
