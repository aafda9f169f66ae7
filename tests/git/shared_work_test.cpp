#include "git/shared_work.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <cstddef>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace qm::git {
namespace {

// Every item is done once, by whichever threads came up in time, for any claim size.
TEST(SharedWork, EachItemIsDoneExactlyOnce) {
    struct Case {
        std::size_t helpers, count, claim;
    };
    for (const Case c : {Case{0, 100, 7}, Case{3, 1000, 1}, Case{3, 1000, 64}, Case{3, 5, 64}, Case{2, 0, 8}, Case{8, 257, 16}}) {
        SCOPED_TRACE(testing::Message() << c.helpers << " helpers, " << c.count << " items in claims of " << c.claim);
        std::vector<std::atomic<int>> done(c.count);
        std::mutex mutex;
        std::set<std::thread::id> threads;
        SharedWork work(c.helpers);
        work.run(c.count, c.claim, [&](SharedWork::Claims& claims) {
            {
                std::lock_guard lock(mutex);
                threads.insert(std::this_thread::get_id());
            }
            for (std::size_t from = 0, to = 0; claims.next(from, to);) {
                EXPECT_LE(to - from, c.claim);
                for (std::size_t i = from; i < to; ++i) ++done[i];
                std::this_thread::sleep_for(std::chrono::microseconds(50));
            }
        });
        for (std::size_t i = 0; i < c.count; ++i) EXPECT_EQ(done[i].load(), 1) << "item " << i;
        EXPECT_LE(threads.size(), c.helpers + 1);
    }
}

// A helper still in its body keeps run from returning: nothing it writes comes after run.
TEST(SharedWork, RunReturnsOnlyWhenEveryClaimTakenIsDone) {
    for (int round = 0; round < 20; ++round) {
        std::atomic<int> in_body{0};
        std::atomic<bool> returned{false};
        bool late_write = false;
        {
            SharedWork work(3);
            work.run(64, 1, [&](SharedWork::Claims& claims) {
                ++in_body;
                for (std::size_t from = 0, to = 0; claims.next(from, to);) {
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                    if (returned) late_write = true;
                }
                --in_body;
            });
            returned = true;
            EXPECT_EQ(in_body.load(), 0);
        }
        EXPECT_FALSE(late_write);
    }
}

// The caller's failure reaches it once the helpers are out, and what was left is begun by no one.
TEST(SharedWork, ACallersFailureWaitsForTheHelpers) {
    std::atomic<int> in_body{0};
    std::atomic<std::size_t> done{0};
    SharedWork work(2);
    const std::thread::id caller = std::this_thread::get_id();
    EXPECT_THROW(work.run(10'000, 1,
                          [&](SharedWork::Claims& claims) {
                              ++in_body;
                              for (std::size_t from = 0, to = 0; claims.next(from, to);) {
                                  if (std::this_thread::get_id() == caller && from >= 2) {
                                      --in_body;
                                      throw std::runtime_error("stop");
                                  }
                                  ++done;
                                  std::this_thread::sleep_for(std::chrono::microseconds(100));
                              }
                              --in_body;
                          }),
                 std::runtime_error);
    EXPECT_EQ(in_body.load(), 0);
    EXPECT_LT(done.load(), 10'000u);
}

// Helpers that are never given work end on their own.
TEST(SharedWork, HelpersWithoutWorkEnd) {
    for (int i = 0; i < 50; ++i) SharedWork unused(3);
}

}  // namespace
}  // namespace qm::git
