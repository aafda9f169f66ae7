// The wait for the window's first screen: work that waits is let go when the shell says the page
// is shown, and by its limit when nothing ever does.
#include "core/platform/first_page.hpp"

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

namespace qm::platform {
namespace {

using namespace std::chrono_literals;

class FirstPageTest : public ::testing::Test {
protected:
    FirstPageTest() { detail::reset_first_page_for_tests(); }
    ~FirstPageTest() override { detail::reset_first_page_for_tests(); }
};

TEST_F(FirstPageTest, AWaiterGoesOnOnlyOnceThePageIsShown) {
    std::atomic<bool> waiting{false}, woke{false}, shown_seen{false};
    std::thread waiter([&] {
        waiting = true;
        shown_seen = wait_for_first_page(1h);
        woke = true;
    });
    while (!waiting) std::this_thread::yield();
    EXPECT_FALSE(first_page_shown());
    EXPECT_FALSE(woke) << "let go before the page was shown";
    mark_first_page_shown();
    waiter.join();
    EXPECT_TRUE(shown_seen);
    EXPECT_TRUE(first_page_shown());
}

TEST_F(FirstPageTest, OnceShownEveryLaterWaitGoesOnAtOnce) {
    mark_first_page_shown();
    mark_first_page_shown();  // said again: nothing changes
    EXPECT_TRUE(wait_for_first_page(1h));
    EXPECT_TRUE(wait_for_first_page(0ms));
}

TEST_F(FirstPageTest, ThePageNeverShownLetsTheWaiterGoByItsLimit) {
    EXPECT_FALSE(wait_for_first_page(20ms)) << "deferred work must still run when no page shows";
    EXPECT_FALSE(first_page_shown());
}

}  // namespace
}  // namespace qm::platform
