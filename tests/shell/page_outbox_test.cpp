// The line from the native side to the page: answers and events reach the page in the order
// they were sent, however the main thread's turns fall.
#include "shell/page_outbox.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace qm::shell {
namespace {

// A main thread whose queued turns the test runs when it chooses.
struct MainLoop {
    std::mutex lock;
    std::vector<std::function<void()>> turns;
    void post(std::function<void()> turn) {
        std::lock_guard hold(lock);
        turns.push_back(std::move(turn));
    }
    void run() {
        for (;;) {
            std::vector<std::function<void()>> now;
            {
                std::lock_guard hold(lock);
                now.swap(turns);
            }
            if (now.empty()) return;
            for (auto& turn : now) turn();
        }
    }
};

TEST(PageOutbox, AnEventSentBetweenTwoAnswersReachesThePageBetweenThem) {
    MainLoop main;
    std::vector<std::string> page;
    PageOutbox<std::string> outbox([&](std::function<void()> turn) { main.post(std::move(turn)); },
                                   [&](std::string& answer) { page.push_back(answer); });
    // A status answered while the main thread is busy queues a turn; the batch's last event and
    // then its answer come before that turn has run.
    outbox.push("status");
    outbox.push_event([&] { page.push_back("batch event"); });
    outbox.push("batch answer");
    main.run();
    EXPECT_EQ(page, (std::vector<std::string>{"status", "batch event", "batch answer"}));

    // Once the line is empty, the next item queues a turn of its own again.
    outbox.push_event([&] { page.push_back("later event"); });
    main.run();
    EXPECT_EQ(page.back(), "later event");
}

TEST(PageOutbox, EachSendersItemsKeepTheirOrderAcrossThreads) {
    MainLoop main;
    std::vector<std::string> page;
    PageOutbox<std::string> outbox([&](std::function<void()> turn) { main.post(std::move(turn)); },
                                   [&](std::string& answer) { page.push_back(answer); });
    std::vector<std::thread> senders;
    for (int t = 0; t < 4; ++t)
        senders.emplace_back([&, t] {
            for (int i = 0; i < 500; ++i) {
                const std::string name = std::to_string(t) + ":" + std::to_string(i);
                if (i % 2) outbox.push_event([&page, name] { page.push_back(name); });
                else outbox.push(name);
            }
        });
    std::thread runner([&] {
        for (int i = 0; i < 200; ++i) main.run();
    });
    for (auto& s : senders) s.join();
    runner.join();
    main.run();
    ASSERT_EQ(page.size(), 2000u);
    std::vector<int> next(4, 0);
    for (const std::string& item : page) {
        const int t = item[0] - '0';
        EXPECT_EQ(item, std::to_string(t) + ":" + std::to_string(next[t])) << "out of order";
        ++next[t];
    }
}

}  // namespace
}  // namespace qm::shell
